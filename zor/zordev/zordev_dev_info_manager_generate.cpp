// The device information database from its sources: checking the Dev Info
// CSV, writing its rows as records, the parts list, the index tables with
// their fall-backs, the name tables, and writing zor_dev_info.pcf.
//
// Dev Info CSV: non-empty lines (trimmed) split at single commas into 86
// fields each; the first gives every member's source type, the second its
// name (any case), then one row per record whose first four fields hold
// exactly one key (family, pcf, device or part).
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "zordev/host/host_common.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"
#include "zordev/zordev_dev_info_manager_internal.h"

using zordev::byte_stream::Writer;
using zordev::dev_info::is_text;
using zordev::dev_info::kFile;
using zordev::dev_info::kFixedRecordSize;
using zordev::dev_info::kHeaderSize;
using zordev::dev_info::kMagic;
using zordev::dev_info::kMembers;
using zordev::dev_info::kSourceTypeNames;
using zordev::dev_info::kVersion;
using zordev::dev_info::ZORDEV_DEV_INFO_CSV_MD5;

namespace {

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

// Version, record count and member count; and "END2".
constexpr DWORD kPayloadHeaderSize = 12;
constexpr DWORD kDatabaseEndSize = 4;

constexpr const char* kNotificationTitle = "ZORDEV Dev Info Manager notification";

// ---- name tables

using zordev::dev_info::kEnumNames;
using zordev::dev_info::NameEntry;
using NameTable = std::span<const NameEntry>;

constexpr NameEntry kDeviceNames[] = {{"GENERIC", DEV_DEVICE_GENERIC}, {"", DEV_DEVICE_INVALID}};

NameTable part_names() {
  static const NameEntry table[] = {{"GENERIC", DWORD(DEV_PART_GENERIC)}, {"", DWORD(DEV_PART_INVALID)}};
  return table;
}

// The catalogue's family names in upper case, by value; then "" for
// DEV_FAMILY_INVALID.
NameTable family_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> upper;
    for (int family = DEV_FAMILY_INVALID + 1; family < DEV_FAMILY_MAX; ++family) {
      std::string name = family == DEV_FAMILY_GENERIC ? "GENERIC"
                                                      : dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(family));
      stl_toupper(name);
      upper.push_back(name);
    }
    return upper;
  }();
  static const std::vector<NameEntry> table = [] {
    std::vector<NameEntry> entries;
    for (size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], DWORD(DEV_FAMILY_INVALID + 1 + i)});
    entries.push_back({"", DEV_FAMILY_INVALID});
    return entries;
  }();
  return table;
}

// The table of dump_enum_to_database's type names; "" is the "ENUM" members'.
NameTable enum_table(const std::string& type_name) {
  if (type_name == "family") return family_names();
  if (type_name == "device") return kDeviceNames;
  if (type_name == "part") return part_names();
  ZORDEV_CHECK(kFile, type_name.empty(), "type_name.empty()");
  return kEnumNames;
}

const NameEntry* find_by_name(NameTable table, std::string_view name) {
  for (const NameEntry& entry : table)
    if (entry.name == name) return &entry;
  return nullptr;
}

const NameEntry* find_by_value(NameTable table, DWORD value) {
  for (const NameEntry& entry : table)
    if (entry.value == value) return &entry;
  return nullptr;
}

// ---- source lines

std::vector<std::string> split_fields(const std::string& line) {
  static const LINE_TOKENIZER tokenizer(" \t\n,", true, "", "", "", false);
  return tokenizer.tokenize(line);
}

// Calls `line` with every line of the text file that is not empty once
// trimmed, and its number in the file (from 1), until it returns false.
// False when the file does not open.
bool for_each_line(const std::string& path, const std::function<bool(const std::string&, DWORD)>& line) {
  zor_host::drovak_ifstream input(path.c_str());
  if (!input.is_open()) return false;
  std::string text;
  for (DWORD number = 1; std::getline(input, text); ++number) {
    const std::string trimmed = gen_remove_leading_and_trailing_white_spaces(text);
    if (!trimmed.empty() && !line(trimmed, number)) break;
  }
  return true;
}

// The messages of a type row that does not name the expected type.
constexpr const char* kTypeMismatchTexts[] = {
    "svec.at(i) == \"DEVID_ENUM\"", "svec.at(i) == \"DEVID_STR\"", "svec.at(i) == \"STL_STRING\"",
    "svec.at(i) == \"bool\"",       "svec.at(i) == \"BYTE\"",      "svec.at(i) == \"WORD\"",
    "svec.at(i) == \"DWORD\"",      "svec.at(i) == \"ENUM\"",
};

void check_type_row(const std::vector<std::string>& svec) {
  for (DWORD i = 0; i < TOTAL_DEVICE_DATABASE_MEMBER; ++i) {
    const ZORDEV_MANAGER_TYPE type = kMembers[i].type;
    ZORDEV_CHECK(kFile, svec[i] == kSourceTypeNames[type], kTypeMismatchTexts[type]);
  }
}

void check_name_row(const std::vector<std::string>& svec) {
  for (DWORD i = 0; i < TOTAL_DEVICE_DATABASE_MEMBER; ++i) {
    std::string temp = svec[i];
    stl_tolower(temp);
    ZORDEV_CHECK(kFile, temp == kMembers[i].name, "temp == m_db_name_list[i]");
  }
}

// The stream bytes the writer produces for one data row.
DWORD record_size(const std::vector<std::string>& svec) {
  DWORD size = kFixedRecordSize;
  for (DWORD i = 0; i < TOTAL_DEVICE_DATABASE_MEMBER; ++i)
    if (is_text(kMembers[i].type)) size += static_cast<DWORD>(svec[i].size());
  return size;
}

bool has_one_key(const std::vector<std::string>& svec) {
  int keys = 0;
  for (DWORD i = 0; i < 4; ++i) keys += svec[i].empty() ? 0 : 1;
  return keys == 1;
}

void write_marker(BYTE* data, DWORD capacity, DWORD& index, std::string_view marker) {
  Writer(data, capacity, kFile).put_text_bytes(index, std::string(marker));
}

}  // namespace

// ---- the source file

DWORD ZORDEV_DEV_INFO_MANAGER::check_device_file(FIO_PATH source_file, DWORD& device_count) {
  device_count = 0;
  DWORD length = 0;
  DWORD row = 0;
  bool status = true;
  const bool opened = for_each_line(source_file.fullpath(), [&](const std::string& line, DWORD line_number) {
    const std::vector<std::string> svec = split_fields(line);
    ZORDEV_CHECK(kFile, DWORD(svec.size()) == TOTAL_DEVICE_DATABASE_MEMBER,
                 "DWORD(svec.size()) == TOTAL_DEVICE_DATABASE_MEMBER");
    if (row == 0) {
      check_type_row(svec);
    } else if (row == 1) {
      check_name_row(svec);
    } else {
      // Numbers that the writer would cut down and texts with control bytes
      // are refused here, naming the line and the member.
      zordev::byte_stream::check_source_row(
          kFile, svec, line_number,
          [](DWORD i) {
            const ZORDEV_MANAGER_TYPE type = kMembers[i].type;
            const DWORD width = type == ZORDEV_MANAGER_BYTE ? 1 : type == ZORDEV_MANAGER_WORD ? 2 : 0;
            return zordev::byte_stream::SourceMember{kMembers[i].name, is_text(type), width};
          },
          [this](const std::string& text, bool* ok) { return get_dword_from_string(text, ok); });
      length += record_size(svec);
      status = has_one_key(svec);
      ++device_count;
    }
    ++row;
    return status;
  });
  ZORDEV_CHECK(kFile, opened && device_count == TOTAL_DATABASE_DEVICE, "device_count == TOTAL_DATABASE_DEVICE");
  ZORDEV_CHECK(kFile, status, "status");
  return length + kPayloadHeaderSize + kDatabaseEndSize;
}

// ---- generation

void ZORDEV_DEV_INFO_MANAGER::generate_device_database(FIO_PATH source, FIO_PATH target) {
  DWORD device_count = 0;
  const DWORD pure_memory_size = check_device_file(source, device_count);
  ZORDEV_CHECK(kFile, pure_memory_size > 0, "pure_memory_size > 0");
  const DWORD memory_size = get_table_size() + pure_memory_size;
  const DWORD buffer_size = kHeaderSize + memory_size;
  auto buffer = std::make_unique<BYTE[]>(buffer_size);
  BYTE* data = buffer.get();
  const STREAM_SCOPE scope(*this, data, buffer_size);

  DWORD index = 0;
  write_marker(data, buffer_size, index, kMagic);
  write_marker(data, buffer_size, index, ZORDEV_DEV_INFO_CSV_MD5);
  dump_dword_database(&data, index, memory_size);
  dump_dword_database(&data, index, kVersion);
  dump_dword_database(&data, index, device_count);
  dump_dword_database(&data, index, TOTAL_DEVICE_DATABASE_MEMBER);

  DWORD line_number = 0;
  const bool status = for_each_line(source.fullpath(), [&](const std::string& line, DWORD) {
    // The type row and the name row carry no record.
    if (line_number++ < 2) return true;
    dump_to_database(&data, index, split_fields(line));
    write_marker(data, buffer_size, index, "END1");
    return true;
  });
  ZORDEV_CHECK(kFile, status, "status");
  write_marker(data, buffer_size, index, "END2");

  parse_database(data + kHeaderSize, true);
  m_csv_memory_size = pure_memory_size;
  parse_zor_parts();
  print_table(&data, index);
  ZORDEV_CHECK(kFile, index == buffer_size, "index == memory_size");

  DWORD new_count = 0;
  const auto compressed = compress_data(data, kHeaderSize, buffer_size, new_count);
  zordev::database_file::write(target.fullpath(), compressed.get(), new_count, kFile);
}

void ZORDEV_DEV_INFO_MANAGER::dump_to_database(BYTE** data, DWORD& index, std::vector<std::string> svec) {
  // The source may have changed since it was checked.
  ZORDEV_CHECK(kFile, DWORD(svec.size()) == TOTAL_DEVICE_DATABASE_MEMBER,
               "DWORD(svec.size()) == TOTAL_DEVICE_DATABASE_MEMBER");
  for (DWORD i = 0; i < TOTAL_DEVICE_DATABASE_MEMBER; ++i) {
    const std::string& field = svec[i];
    switch (kMembers[i].type) {
      case ZORDEV_MANAGER_DEVID_ENUM:
        dump_enum_to_database(data, index, field, kMembers[i].name);
        break;
      case ZORDEV_MANAGER_DEVID_STR:
      case ZORDEV_MANAGER_STRING:
        dump_string_to_database(data, index, true, field, kMembers[i].type);
        break;
      case ZORDEV_MANAGER_BOOL:
        dump_bool_to_database(data, index, field);
        break;
      case ZORDEV_MANAGER_BYTE:
        dump_value_to_database(data, index, field, 1);
        break;
      case ZORDEV_MANAGER_WORD:
        dump_value_to_database(data, index, field, 2);
        break;
      case ZORDEV_MANAGER_DWORD:
        dump_value_to_database(data, index, field, 4);
        break;
      default:  // ZORDEV_MANAGER_ENUM: the member list holds no other type
        dump_enum_to_database(data, index, field, "");
        break;
    }
  }
}

void ZORDEV_DEV_INFO_MANAGER::dump_enum_to_database(BYTE** data, DWORD& index, std::string value,
                                                    std::string type_name) {
  const NameEntry* entry = find_by_name(enum_table(type_name), value);
  ZORDEV_CHECK(kFile, entry != nullptr, "found");
  Writer(*data, m_stream.room(*data, kFile), kFile).write_enum(index, entry->value);
}

std::string ZORDEV_DEV_INFO_MANAGER::convert_id_enum_to_string(std::string type_name, DWORD id) {
  NameTable table;
  if (type_name == "family") {
    ZORDEV_CHECK(kFile, id < DWORD(DEV_FAMILY_MAX), "id < DWORD(DEV_FAMILY_MAX)");
    table = family_names();
  } else if (type_name == "device") {
    ZORDEV_CHECK(kFile, id < DWORD(DEV_DEVICE_MAX), "id < DWORD(DEV_DEVICE_MAX)");
    table = kDeviceNames;
  } else {
    ZORDEV_CHECK(kFile, type_name == "part", "Unsupported type name");
    ZORDEV_CHECK(kFile, id < DWORD(DEV_PART_MAX), "id < DWORD(DEV_PART_MAX)");
    table = part_names();
  }
  const NameEntry* entry = find_by_value(table, id);
  ZORDEV_CHECK(kFile, entry != nullptr, "found");
  return std::string(entry->name);
}

void ZORDEV_DEV_INFO_MANAGER::print_table(BYTE** data, DWORD& index) {
  ZORDEV_CHECK(kFile, has_records(), "m_device_database != NULL");
  const DEV_PART_MANAGER catalogue;
  const auto put_marker = [&](BYTE marker) { Writer(*data, m_stream.room(*data, kFile), kFile).put_byte(index, marker); };

  // A family without a record takes the generic family's.
  put_marker(ZORDEV_MANAGER_FAMILY_TBL);
  dump_dword_database(data, index, DEV_FAMILY_MAX);
  for (int i = 0; i < DEV_FAMILY_MAX; ++i) {
    const auto family = static_cast<DEV_FAMILY_ENUM>(i);
    if (!search_family(family, true) && family != DEV_FAMILY_INVALID) {
      ZORDEV_CHECK(kFile, family != DEV_FAMILY_GENERIC, "DEV_FAMILY_ENUM(i) != DEV_FAMILY_GENERIC");
      notify_missing_family(family);
      search_family(DEV_FAMILY_GENERIC, true);
      ZORDEV_CHECK(kFile, m_index != DWORD(-1) && m_index < TOTAL_DATABASE_DEVICE,
                   "m_index != DWORD(-1) && m_index < TOTAL_DATABASE_DEVICE");
    }
    m_family_table[i] = m_index;
    dump_dword_database(data, index, m_index);
  }

  // A device without a record takes its pcf's, else its family's (which every
  // family has by now).
  put_marker(ZORDEV_MANAGER_DEVICE_TBL);
  dump_dword_database(data, index, DEV_DEVICE_MAX);
  for (int i = 0; i < DEV_DEVICE_MAX; ++i) {
    const auto device = static_cast<DEV_DEVICE_ENUM>(i);
    if (!search_device(device, true) && device != DEV_DEVICE_INVALID && !search_pcf_for_device(device)) {
      const DEV_FAMILY_ENUM family = catalogue.get_family_of(device);
      ZORDEV_CHECK(kFile, family != DEV_FAMILY_INVALID && family < DEV_FAMILY_MAX,
                   "family != DEV_FAMILY_INVALID && family < DEV_FAMILY_MAX");
      m_index = m_family_table[family];
    }
    m_device_table[i] = m_index;
    dump_dword_database(data, index, m_index);
  }

  // A part without a record takes its device's.
  put_marker(ZORDEV_MANAGER_PART_TBL);
  dump_dword_database(data, index, DEV_PART_MAX);
  for (int part = 0; part < DEV_PART_MAX; ++part) {
    if (!search_part(part, true) && part != DEV_PART_INVALID) {
      const DEV_DEVICE_ENUM device = catalogue.get_device_of(part);
      ZORDEV_CHECK(kFile, device != DEV_DEVICE_INVALID && device < DEV_DEVICE_MAX,
                   "device != DEV_DEVICE_INVALID && device < DEV_DEVICE_MAX");
      m_index = m_device_table[device];
    }
    m_part_table[part] = m_index;
    dump_dword_database(data, index, m_index);
  }
}

void ZORDEV_DEV_INFO_MANAGER::notify_missing_family(DEV_FAMILY_ENUM family) {
  std::string text;
  MEM_DETAIL::stl_raw_sprintf(&text, "%s (%d)", dstr_get_user_string(family), static_cast<int>(family));
  stl_toupper(text);
  const std::string body = "Missing family " + text + " from Dev Info CSV.\n\n" +
                           "Forcing this family to use Generic database.\n\n" +
                           "Please add the family support as soon as possible.\n";
  ZOR_COMMON::send_auto_email_file({ZOR_COMMON_INI_EMAIL_ADDR_DEVELOPERS, ZOR_COMMON_INI_EMAIL_ADDR_DEVICE_DATA,
                                    ZOR_COMMON_INI_EMAIL_ADDR_PROGRAMMER},
                                   kNotificationTitle, body, false, "", {}, {});
}

// ---- the parts list

void ZORDEV_DEV_INFO_MANAGER::parse_zor_parts() {
  m_part_pcf_list.clear();
  const std::string path = FIO_PATH(gen_get_morvale_path() + "/h/zor_parts.txt").fullpath();
  // Without the list every device falls back to its family.
  for_each_line(path, [&](const std::string& line, DWORD) {
    if (line.starts_with("//")) return true;
    const std::vector<std::string> fields = split_fields(line);
    // Header or trailer lines not written as comments carry no part.
    if (fields.size() < 7) return true;
    m_part_pcf_list.push_back({dstr_get_dev_part_enum_by_string(fields[0].c_str()),
                               dstr_get_dev_device_enum_by_string(fields[1].c_str()), fields[6]});
    return true;
  });
}
