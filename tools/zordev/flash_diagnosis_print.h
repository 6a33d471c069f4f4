// zordev flash match and identify: what a miss prints, and why a record
// matched.
#pragma once

#include <string>
#include <type_traits>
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

// A list as one field: for programs an array of each item's `json_of`, for
// people one text of each item's `text_of` separated by "; " ("(none)" when
// empty).
template <typename Item, typename Json, typename Text>
Field list_field(const std::string& name, const std::vector<Item>& items, Json&& json_of, Text&& text_of) {
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  std::string text;
  for (const Item& item : items) {
    values.push_back(json_of(item));
    text += (text.empty() ? "" : "; ") + text_of(item);
  }
  return {name, values, text.empty() ? "(none)" : text};
}

// A list of texts as one field.
Field list_field(const std::string& name, const std::vector<std::string>& items);

// A member of a library record as JSON: texts as json_text reads them, the
// rest as they are.
template <typename T>
nlohmann::ordered_json member_json(const T& member) {
  if constexpr (std::is_same_v<T, std::string>)
    return json_text(member);
  else
    return member;
}

}  // namespace zordev_cli
