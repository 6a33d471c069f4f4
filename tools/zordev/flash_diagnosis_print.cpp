// zordev flash match: the diagnosis of a miss, plainly or as JSON.
#include "flash_diagnosis_print.h"

#include <cstdio>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "zordev/zordev_flash_diagnosis.h"

namespace zordev_cli {
namespace {

template <typename T>
void print_member(const char* name, const T& member) {
  if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (member.empty()) std::printf("%s = (none)\n", name);
    for (const std::string& item : member) std::printf("%s = %s\n", name, item.c_str());
  } else if constexpr (std::is_same_v<T, std::string>) {
    std::printf("%s = %s\n", name, member.c_str());
  } else if constexpr (std::is_same_v<T, bool>) {
    std::printf("%s = %s\n", name, member ? "true" : "false");
  } else {
    std::printf("%s = %llu\n", name, static_cast<unsigned long long>(member));
  }
}

}  // namespace

void print_flash_miss(const ZORDEV_FLASH_MANAGER& manager, const std::vector<BYTE>& id, bool json) {
  const ZORDEV_FLASH_DIAGNOSIS_REPORT report =
      ZORDEV_FLASH_DIAGNOSIS::diagnose(manager, id.data(), static_cast<DWORD>(id.size()));
  if (json) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
#define ZORDEV_CLI_DIAGNOSIS_JSON(type, name) document[#name] = report.name;
    ZORDEV_FLASH_DIAGNOSIS_MEMBERS(ZORDEV_CLI_DIAGNOSIS_JSON)
#undef ZORDEV_CLI_DIAGNOSIS_JSON
    std::printf("%s\n", document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return;
  }
#define ZORDEV_CLI_DIAGNOSIS_PLAIN(type, name) print_member(#name, report.name);
  ZORDEV_FLASH_DIAGNOSIS_MEMBERS(ZORDEV_CLI_DIAGNOSIS_PLAIN)
#undef ZORDEV_CLI_DIAGNOSIS_PLAIN
}

}  // namespace zordev_cli
