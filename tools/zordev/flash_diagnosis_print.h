// zordev flash match and identify: what a miss prints, and why a record
// matched.
#pragma once

#include <vector>

#include "output.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_match.h"

namespace zordev_cli {

// Prints the diagnosis of identification bytes that matched no record of
// `manager`, as one record of the output layer.
void print_flash_miss(Output& out, const ZORDEV_FLASH_MANAGER& manager, const std::vector<BYTE>& id);

// The fields of a diagnosis of a miss, in member order.
Record diagnosis_fields(const ZORDEV_FLASH_MANAGER& manager, const std::vector<BYTE>& id);

// Why the record matched, as one field "match": for people its sentence,
// for programs an object of every member of the explanation.
Field match_field(const ZORDEV_FLASH_MATCH_REPORT& report);

// A list as one field: an array for programs, one text for people with its
// items separated by "; " ("(none)" when empty).
Field list_field(const std::string& name, const std::vector<std::string>& items);

}  // namespace zordev_cli
