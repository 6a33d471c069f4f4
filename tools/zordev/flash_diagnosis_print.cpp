// zordev flash match: the diagnosis of a miss, one record of the output
// layer (a list is an array for programs and one text for people, its items
// separated by "; ").
#include "flash_diagnosis_print.h"

#include <string>
#include <type_traits>
#include <utility>

#include "zordev/zordev_flash_diagnosis.h"

namespace zordev_cli {

Field list_field(const std::string& name, const std::vector<std::string>& items) {
  return list_field(name, items, json_text, [](const std::string& item) { return item; });
}

namespace {

// The nearest records: an object of each for programs; for people
// "WINBOND W25Q64JV (EF 40 17, 1 of 3 ID bytes agree)", separated by "; ".
Field nearest_field(const char* name, const std::vector<ZORDEV_FLASH_NEAREST_RECORD>& records) {
  const auto json_of = [](const ZORDEV_FLASH_NEAREST_RECORD& each) {
    nlohmann::ordered_json members = nlohmann::ordered_json::object();
#define ZORDEV_CLI_NEAREST_MEMBER(type, member) members[#member] = member_json(each.member);
    ZORDEV_FLASH_NEAREST_MEMBERS(ZORDEV_CLI_NEAREST_MEMBER)
#undef ZORDEV_CLI_NEAREST_MEMBER
    return members;
  };
  return list_field(name, records, json_of, [](const ZORDEV_FLASH_NEAREST_RECORD& each) {
    return each.manufacturer_name + " " + each.device_name + " (" + each.id_bytes + ", " +
           std::to_string(each.agreeing_bytes) + " of " + std::to_string(each.compared_bytes) + " ID bytes agree)";
  });
}

// A field of a report member.
template <typename T>
Field report_field(const char* name, const T& member) {
  if constexpr (std::is_same_v<T, std::vector<ZORDEV_FLASH_NEAREST_RECORD>>) {
    return nearest_field(name, member);
  } else if constexpr (std::is_same_v<T, std::vector<DWORD>>) {
    return list_field(name, member, [](DWORD item) { return item; },
                      [](DWORD item) { return std::to_string(item); });
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return list_field(name, member);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return {name, json_text(member), member};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {name, member, member ? "true" : "false"};
  } else {
    return plain_field(name, member);
  }
}

// The next step for people at the command line: defining the flash names
// the commands that do it and the page that tells how.
std::string next_step_text(const ZORDEV_FLASH_DIAGNOSIS_REPORT& report) {
  if (report.next_step != ZORDEV_FLASH_NEXT_STEP::define_flash) return ZORDEV_FLASH_DIAGNOSIS::step_text(report);
  return "define the flash from its own SFDP table (zordev flash define --sfdp DUMP --id " + report.id_bytes +
         ") or from answers by field name (zordev flash define --from ANSWERS.json); see docs/user-flash.md";
}

// A field of a diagnosis member: the next step as the CLI says it.
template <typename T>
Field diagnosis_field(const char* name, const T& member, const ZORDEV_FLASH_DIAGNOSIS_REPORT& report) {
  if constexpr (std::is_same_v<T, ZORDEV_FLASH_NEXT_STEP>) {
    const std::string text = next_step_text(report);
    return {name, json_text(text), text};
  } else {
    return report_field(name, member);
  }
}

}  // namespace

Record diagnosis_fields(const ZORDEV_FLASH_MANAGER& manager, const std::vector<BYTE>& id) {
  const ZORDEV_FLASH_DIAGNOSIS_REPORT report =
      ZORDEV_FLASH_DIAGNOSIS::diagnose(manager, id.data(), static_cast<DWORD>(id.size()));
  Record record;
#define ZORDEV_CLI_DIAGNOSIS_FIELD(type, name) record.push_back(diagnosis_field(#name, report.name, report));
  ZORDEV_FLASH_DIAGNOSIS_MEMBERS(ZORDEV_CLI_DIAGNOSIS_FIELD)
#undef ZORDEV_CLI_DIAGNOSIS_FIELD
  if (report.capacity_guess_bytes != 0)
    for (Field& field : record)
      if (field.name == "capacity_guess_bytes")
        field.text += " (" + human_bytes(report.capacity_guess_bytes) + ")";
  return record;
}

void print_flash_miss(Output& out, const ZORDEV_FLASH_MANAGER& manager, const std::vector<BYTE>& id) {
  out.record(diagnosis_fields(manager, id));
}

Field match_field(const ZORDEV_FLASH_MATCH_REPORT& report) {
  nlohmann::ordered_json members = nlohmann::ordered_json::object();
#define ZORDEV_CLI_MATCH_MEMBER(type, name) members[#name] = report_field(#name, report.name).value;
  ZORDEV_FLASH_MATCH_MEMBERS(ZORDEV_CLI_MATCH_MEMBER)
#undef ZORDEV_CLI_MATCH_MEMBER
  return {"match", members, report.why};
}

}  // namespace zordev_cli
