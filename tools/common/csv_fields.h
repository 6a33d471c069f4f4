// The fields of one CSV line, shared by the build-time generator and the
// reference tools: fields separated by commas, a field in double quotes may
// hold commas and doubled quotes.
#pragma once

#include <string>
#include <vector>

namespace zordev_tools {

// `unterminated` (when given) tells whether the line ended inside quotes.
inline std::vector<std::string> csv_fields(const std::string& line, bool* unterminated = nullptr) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (unterminated) *unterminated = quoted;
  return fields;
}

}  // namespace zordev_tools
