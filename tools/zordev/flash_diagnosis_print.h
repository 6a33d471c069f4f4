// zordev flash match: what a miss prints.
#pragma once

#include <vector>

#include "output.h"
#include "zordev/zordev_flash_manager.h"

namespace zordev_cli {

// Prints the diagnosis of identification bytes that matched no record of
// `manager`, as one record of the output layer.
void print_flash_miss(Output& out, const ZORDEV_FLASH_MANAGER& manager, const std::vector<BYTE>& id);

}  // namespace zordev_cli
