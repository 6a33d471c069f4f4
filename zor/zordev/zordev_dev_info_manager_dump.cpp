// The loaded device records written back as Dev Info CSV rows: every value
// spelled as the generator reads it, so that a dump compiles to the same
// records.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zordev/host/host_gen.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"
#include "zordev/zordev_dev_info_manager_internal.h"

using zordev::dev_info::kEnumNames;
using zordev::dev_info::kFile;
using zordev::dev_info::kMembers;
using zordev::dev_info::kSourceTypeNames;
using zordev::dev_info::MemberDescriptor;

namespace {

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

// Several enumeration names share a value; the one that fits the member is
// written, so that a dump reads as its source did.
std::string_view enum_prefix(std::string_view member) {
  if (member == "ekp_alg_family") return "DEV_FAMILY_";
  if (member == "default_prog_mode") return "ZORIO_";
  return "NPCF_BLOCK_";
}

std::string enum_name(std::string_view member, DWORD value) {
  std::string_view fallback;
  bool found = false;
  for (const auto& entry : kEnumNames) {
    if (entry.value != value) continue;
    if (entry.name.empty() || entry.name.starts_with(enum_prefix(member))) return std::string(entry.name);
    if (!found) fallback = entry.name;
    found = true;
  }
  ZORDEV_CHECK(kFile, found, "spelled");
  return std::string(fallback);
}

// The field splitter of the generator takes spaces, tabs and commas as
// separators, and lines end at a line feed.
std::string text_field(const std::string& text) {
  for (const char c : text) ZORDEV_CHECK(kFile, !gen_is_control_byte(c) && c != ' ' && c != ',', "spelled");
  return text;
}

}  // namespace

std::vector<std::vector<std::string>> ZORDEV_DEV_INFO_MANAGER::source_rows() {
  std::vector<std::vector<std::string>> rows(2);
  for (const MemberDescriptor& member : kMembers) {
    rows[0].push_back(kSourceTypeNames[member.type]);
    rows[1].push_back(member.name);
  }
  for (const ZORDEV_DEVICE_INFO& record : m_device_database) {
    std::vector<std::string> row;
    zordev::dev_info::for_each_member(record, [&](const MemberDescriptor& member, const auto& value) {
      using Value = std::decay_t<decltype(value)>;
      if constexpr (std::is_same_v<Value, std::string>) {
        row.push_back(text_field(value));
      } else if constexpr (std::is_same_v<Value, bool>) {
        row.push_back(value ? "TRUE" : "FALSE");
      } else if (member.type == ZORDEV_MANAGER_DEVID_ENUM) {
        row.push_back(convert_id_enum_to_string(member.name, static_cast<DWORD>(value)));
      } else if (member.type == ZORDEV_MANAGER_ENUM) {
        row.push_back(enum_name(member.name, static_cast<DWORD>(value)));
      } else {
        row.push_back(std::to_string(static_cast<DWORD>(value)));
      }
    });
    rows.push_back(std::move(row));
  }
  return rows;
}
