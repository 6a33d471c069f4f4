// zordev flash match: what a miss prints.
#pragma once

#include <vector>

#include "zordev/zordev_flash_manager.h"

namespace zordev_cli {

// Prints the diagnosis of identification bytes that matched no record of
// `manager`: `member = value` lines, or one JSON document.
void print_flash_miss(const ZORDEV_FLASH_MANAGER& manager, const std::vector<BYTE>& id, bool json);

}  // namespace zordev_cli
