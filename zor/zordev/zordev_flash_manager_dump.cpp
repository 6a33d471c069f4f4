// Stored flash records written back as a Flash Info CSV: every value spelled
// as the generator reads it, so that a dump compiles to the same records.
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zordev/host/host_gen.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_manager_internal.h"

namespace {

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

// Rows 2 to 7 of a Flash Info CSV are not read; 4, 5 and 6 must still hold
// one field per member.
constexpr const char* kSourceNotes[] = {
    "# Flash Info CSV written by zordev flash dump. Rows 0 and 1 give the kind and the name of every column; "
    "records start at row 8, one flash record per row.",
    "# Spaces, tabs and commas all separate values, so no value may hold one. Rows 4, 5 and 6 give the unit, the "
    "range and the meaning of every column.",
    "text,text,flag,byte,position,byte,position,byte,position,code,flag,word,flag,flag,flag,flag,flag,flag,dies,"
    "bits,bytes,flag,flag,seconds,seconds,microseconds,bits,bits,bits,divisor,bit_mask,flag,volts",
    "1-255_chars,1-255_chars,TRUE|FALSE,0x00-0xFF,0-2,0x00-0xFF,0-2|255=not_compared,0x00-0xFF,0-2,0-255,"
    "TRUE|FALSE,NONE|setting_suffix,TRUE|FALSE,TRUE|FALSE,TRUE|FALSE,TRUE|FALSE,TRUE|FALSE,TRUE|FALSE,1-255,"
    "0-0xFFFFFFFF,0-0xFFFFFFFF,TRUE|FALSE,TRUE|FALSE,0-0xFFFFFFFF,0-0xFFFFFFFF,0-0xFFFFFFFF,0x00-0xFF,0x00-0xFF,"
    "0x00-0xFF,0-31|255=none,0|2^bit|0=none,TRUE|FALSE,1-255_chars",
    "maker,part_name,silicon_id,memory_id,memory_id_position,memory_type,memory_type_position,manufacturer_id,"
    "manufacturer_id_position,suite_flash_code,default_record_of_its_name,ZOR_ALLOW_<word>_or_NONE,extended_mode,"
    "micron_flow,spansion_flow,protected_after_power_up,aai_mode,flag_status,dies,capacity,sector_size,half_size,"
    "four_byte_addresses,bulk_erase_time,sector_erase_time,page_program_time,protect_bits,protect_pattern,"
    "unprotect_pattern,protection_divisor,bottom_bit_mask,sdm_support,as_configuration_voltage",
    "# One row per stored record, in stored order.",
};

// Members written in hex, as datasheets give ID bytes, masks and sizes.
constexpr std::string_view kHexMembers[] = {
    "memory_id",       "memory_type",  "mfc_id",          "protection_mask",    "protection_value",
    "unprotect_value", "bottom_value", "device_bit_size", "device_sector_byte",
};

bool is_hex_member(std::string_view name) {
  for (const std::string_view hex : kHexMembers)
    if (hex == name) return true;
  return false;
}

// Why the generator cannot read `text` back as it is; empty when it can.
std::string text_problem(const std::string& text) {
  if (text.empty()) return "is empty";
  if (text.size() > 255) return "is longer than 255 bytes";
  for (const char c : text)
    if (c == ' ' || c == ',' || gen_is_control_byte(c)) return "holds a separator or a control byte";
  return "";
}

template <typename T>
std::string source_value(std::string_view name, const T& member) {
  if constexpr (std::is_same_v<T, std::string>) {
    return member;
  } else if constexpr (std::is_same_v<T, bool>) {
    return member ? "TRUE" : "FALSE";
  } else {
    const auto value = static_cast<unsigned long long>(member);
    if (!is_hex_member(name)) return std::to_string(value);
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", value);
    return text;
  }
}

std::string joined(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : ",") + field;
  return line + "\n";
}

}  // namespace

std::string ZORDEV_FLASH_MANAGER::source_text(const std::vector<ZORDEV_SFL_FLASH_INFO>& records, std::string& error) {
  std::vector<std::string> kinds;
  std::vector<std::string> names;
  for (DWORD i = 0; i < TOTAL_DATABASE_MEMBER; ++i) {
    kinds.push_back(zordev::flash::kKindTokens[static_cast<int>(zordev::flash::kMemberKinds[i])]);
    std::string upper(zordev::flash::kMemberNames[i]);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    names.push_back(upper);
  }
  std::string text = joined(kinds) + joined(names);
  for (const char* note : kSourceNotes) text += std::string(note) + "\n";
  for (size_t slot = 0; slot < records.size(); ++slot) {
    std::vector<std::string> fields;
    zordev::flash::visit_members(records[slot], [&](DWORD, const char* name, const auto& member) {
      if constexpr (std::is_same_v<std::decay_t<decltype(member)>, std::string>) {
        const std::string problem = text_problem(member);
        if (!problem.empty() && error.empty())
          error = "record " + std::to_string(slot) + ": " + std::string(name) + " " + problem;
      }
      fields.push_back(source_value(name, member));
    });
    text += joined(fields);
  }
  return error.empty() ? text : "";
}
