// User-defined HPS flash records: their rules, their section and their
// addition under the settings file's lock.
#include "zordev/zordev_hps_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_coding.h"
#include "zordev/zordev_id_bytes.h"

namespace {

constexpr DWORD kNotAllZerosOrOnes[] = {2, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF};
constexpr DWORD kSiidMasks[] = {2, 0xFFFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
constexpr DWORD kExtMasks[] = {2, 0, 0, 0xFF, 0xFF};
constexpr DWORD kMbits[] = {1, 1, 2048};
constexpr DWORD kKbytes[] = {1, 1, 1024};
constexpr DWORD kBulkEraseSeconds[] = {1, 1, 900};
constexpr DWORD kIntervalSeconds[] = {1, 2, 10};
constexpr DWORD kSectorEraseSeconds[] = {1, 1, 60};
constexpr DWORD kPageProgramMicroseconds[] = {1, 1000, 1000000};
constexpr DWORD kPollingSeconds[] = {1, 1, 5};
constexpr DWORD kDies[] = {3, 1, 1, 2, 2, 4, 4};
constexpr DWORD kOpcodes[] = {1, 1, 0xFE};
// NAND identification codes are bytes; 0 and FF are what an absent chip reads.
constexpr DWORD kIdBytes[] = {1, 1, 0xFE};
constexpr DWORD kMbytes64k[] = {1, 1, 65536};
constexpr DWORD kMega = 1024 * 1024;
constexpr DWORD kKilo = 1024;

constexpr const char* kNoZerosOrOnes = "all 0s or all 1s in its low 24 bits";

// Densities, sector and page sizes are powers of two: erase and program
// addressing depends on it.
constexpr ZORDEV_HPS_RULE kSpiRules[ZORDEV_HPS_SPI_PARAM_COUNT] = {
    {true, false, nullptr, kNotAllZerosOrOnes, 1, nullptr, kNoZerosOrOnes, 4},  // siid: EF,40,18 is 0x1840EF
    {true, false, kSiidMasks, nullptr, 1},                                   // mask
    {true, false, nullptr, nullptr, 1},                                      // ext_siid
    {true, false, kExtMasks, nullptr, 1},                                    // ext_mask
    {},                                                                      // manufacturer
    {},                                                                      // name
    {false, true, kMbits, nullptr, kMega, "Mbit"},                           // flash_bit_size
    {false, true, kKbytes, nullptr, kKilo, "Kbyte"},                         // sector_byte_size
    {false, true, nullptr, nullptr, 1, "bytes"},                             // page_byte_size
    {false, false, kBulkEraseSeconds, nullptr, 1, "seconds"},
    {false, false, kIntervalSeconds, nullptr, 1, "seconds"},
    {false, false, kSectorEraseSeconds, nullptr, 1, "seconds"},
    {false, false, kPageProgramMicroseconds, nullptr, 1, "microseconds"},
    {false, false, kPollingSeconds, nullptr, 1, "seconds"},
    {false, false, kDies, nullptr, 1},
    {},                                                                      // speed_mode
    {true, false, kOpcodes, nullptr, 1},
    {true, false, kOpcodes, nullptr, 1},
    {true, false, kOpcodes, nullptr, 1},
};

constexpr ZORDEV_HPS_RULE kNandRules[ZORDEV_HPS_NAND_PARAM_COUNT] = {
    {true, false, kIdBytes, nullptr, 1, nullptr, nullptr, 1},
    {true, false, kIdBytes, nullptr, 1, nullptr, nullptr, 1},
    {false, true, kMbytes64k, nullptr, kMega, "MByte"},
};

std::string number_text(bool hex, DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, hex ? "%X" : "%u", value);
  return text;
}

// "1, 2 or 4".
std::string alternatives(const std::vector<std::string>& values) {
  if (values.empty()) return "";
  std::string text = values.back();
  for (size_t i = values.size() - 1; i-- > 0;) text = values[i] + (i + 2 == values.size() ? " or " : ", ") + text;
  return text;
}

void store_number(ZORDEV_PARAM_TYPE kind, void* target, QWORD value) {
  switch (kind) {
    case ZORDEV_PARAM_BYTE: *static_cast<BYTE*>(target) = static_cast<BYTE>(value); break;
    case ZORDEV_PARAM_WORD: *static_cast<WORD*>(target) = static_cast<WORD>(value); break;
    case ZORDEV_PARAM_DWORD: *static_cast<DWORD*>(target) = static_cast<DWORD>(value); break;
    default: *static_cast<QWORD*>(target) = value; break;
  }
}

// Identification bytes as the hexadecimal number of the record: the first
// byte lowest, as the HPS reads the answer into a word.
bool packed_id(const std::string& answer, DWORD most, std::string& number) {
  std::vector<BYTE> bytes;
  std::string error;
  if (!ZORDEV_ID_BYTES::parse(answer, bytes, error) || bytes.size() > most || bytes.size() > sizeof(QWORD))
    return false;
  const QWORD value = zordev::coding::load_le<QWORD>(bytes.data(), static_cast<unsigned>(bytes.size()));
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  number = text;
  return true;
}

// Every record's values decode from the image, for the check of a section.
template <typename Record>
bool whole_records(const ZORDEV_HPS_RECORD_FORM& form, const BYTE* data, DWORD size) {
  Record scratch;
  DWORD index = ZORDEV_HPS_INI_TAG_SIZE;
  while (index < size)
    if (!ZORDEV_FLASH_INI::assign_flash_ini_data(data, index, size, form.count, form.kinds, scratch.param_ptr))
      return false;
  return true;
}

}  // namespace

const ZORDEV_HPS_RECORD_FORM& ZORDEV_HPS_RECORDS::spi() {
  static const ZORDEV_HPS_RECORD_FORM form{ZORDEV_FLASH_INI_ENUM::HPS_SPI, ZORDEV_HPS_SPI_INI_TAG,
                                           ZORDEV_HPS_SPI_PARAM_COUNT,     ZORDEV_HPS_SPI_KEY_NAMES,
                                           ZORDEV_HPS_SPI_PARAM_TYPES,     kSpiRules};
  return form;
}

const ZORDEV_HPS_RECORD_FORM& ZORDEV_HPS_RECORDS::nand() {
  static const ZORDEV_HPS_RECORD_FORM form{ZORDEV_FLASH_INI_ENUM::HPS_NAND, ZORDEV_HPS_NAND_INI_TAG,
                                           ZORDEV_HPS_NAND_PARAM_COUNT,     ZORDEV_HPS_NAND_KEY_NAMES,
                                           ZORDEV_HPS_NAND_PARAM_TYPES,     kNandRules};
  return form;
}

std::string ZORDEV_HPS_RECORDS::rule_words(const ZORDEV_HPS_RECORD_FORM& form, DWORD index) {
  const ZORDEV_PARAM_TYPE kind = form.kinds[index];
  const ZORDEV_HPS_RULE& rule = form.rules[index];
  if (kind == ZORDEV_PARAM_STRING) return "text without control characters, not empty";
  if (rule.id_bytes > 1)
    return "1 to " + std::to_string(rule.id_bytes) + " identification bytes as the flash answers them (" +
           ZORDEV_ID_BYTES::forms() + ")" + (rule.refuses == nullptr ? "" : std::string(", not ") + rule.refuses);
  if (kind == ZORDEV_PARAM_BOOL) return "Y or N";
  std::vector<std::string> values;
  for (DWORD pair = 0; rule.ranges != nullptr && pair < rule.ranges[0]; ++pair) {
    const DWORD low = rule.ranges[1 + 2 * pair];
    const DWORD high = rule.ranges[2 + 2 * pair];
    values.push_back(low == high ? number_text(rule.hex, low)
                                 : number_text(rule.hex, low) + " to " + number_text(rule.hex, high));
  }
  if (values.empty() && !rule.power_of_two) {
    const std::string number = rule.hex ? "a hexadecimal number" : "a number";
    return rule.refuses == nullptr ? number : number + " other than " + rule.refuses;
  }
  std::string words = rule.power_of_two ? "a power of two" : "";
  if (!values.empty()) words += (words.empty() ? "" : " from ") + alternatives(values);
  if (rule.hex || rule.unit != nullptr) words += std::string(" (") + (rule.hex ? "hex" : rule.unit) + ")";
  return words;
}

bool ZORDEV_HPS_RECORDS::accept(const ZORDEV_HPS_RECORD_FORM& form, DWORD index, const std::string& answer,
                                void* target, std::string& error) {
  const ZORDEV_PARAM_TYPE kind = form.kinds[index];
  const ZORDEV_HPS_RULE& rule = form.rules[index];
  error = (answer.empty() ? std::string("no answer") : "'" + gen_echo_text(answer) + "'") + " is not " +
          rule_words(form, index);
  if (kind == ZORDEV_PARAM_STRING) {
    // As the generators of the databases refuse them in a name.
    if (answer.empty() || std::any_of(answer.begin(), answer.end(), gen_is_control_byte)) return false;
    *static_cast<std::string*>(target) = answer;
    return true;
  }
  if (kind == ZORDEV_PARAM_BOOL) {
    const bool yes = gen_stricmp(answer.c_str(), "Y") == 0 || gen_stricmp(answer.c_str(), "yes") == 0;
    const bool no = gen_stricmp(answer.c_str(), "N") == 0 || gen_stricmp(answer.c_str(), "no") == 0;
    if (!yes && !no) return false;
    *static_cast<bool*>(target) = yes;
    return true;
  }
  QWORD value = 0;
  std::string reason;
  std::string number = answer;
  if (rule.id_bytes != 0 && !packed_id(answer, rule.id_bytes, number)) return false;
  if (!ZORDEV_FLASH_INI::convert_string_to_qword(kind, value, rule.hex, number, rule.power_of_two, rule.ranges,
                                                 rule.invalids, false, rule.multiple, reason))
    return false;
  store_number(kind, target, value);
  return true;
}

std::vector<BYTE> ZORDEV_HPS_RECORDS::silicon_id_bytes(QWORD siid, QWORD mask) {
  std::vector<BYTE> bytes;
  zordev::coding::append_le(bytes, siid, mask > 0xFFFFFF ? 4 : 3);
  return bytes;
}

bool ZORDEV_HPS_RECORDS::current_section(const ZORDEV_HPS_RECORD_FORM& form, std::vector<BYTE>& section) {
  DWORD size = 0;
  const std::unique_ptr<BYTE[]> data(ZORDEV_FLASH_INI::read_flash_ini_data(form.section, size));
  if (!data) {
    section.assign(form.tag, form.tag + ZORDEV_HPS_INI_TAG_SIZE);
    return true;
  }
  if (size < ZORDEV_HPS_INI_TAG_SIZE || std::memcmp(data.get(), form.tag, ZORDEV_HPS_INI_TAG_SIZE) != 0) return false;
  const bool whole = form.section == ZORDEV_FLASH_INI_ENUM::HPS_SPI
                         ? whole_records<ZORDEV_HPS_SPI_STRUCTURE>(form, data.get(), size)
                         : whole_records<ZORDEV_HPS_NAND_STRUCTURE>(form, data.get(), size);
  if (!whole) return false;
  section.assign(data.get(), data.get() + size);
  return true;
}

std::vector<BYTE> ZORDEV_HPS_RECORDS::record_image(const ZORDEV_HPS_RECORD_FORM& form, void* const* params) {
  DWORD size = 0;
  for (DWORD i = 0; i < form.count; ++i) ZORDEV_FLASH_INI::calculate_flash_ini_data_size(size, form.kinds[i], params[i]);
  std::vector<BYTE> image(size, 0);
  DWORD index = 0;
  for (DWORD i = 0; i < form.count; ++i) ZORDEV_FLASH_INI::fillup_flash_ini_data(image.data(), index, form.kinds[i], params[i]);
  return image;
}

bool ZORDEV_HPS_RECORDS::append(const ZORDEV_HPS_RECORD_FORM& form, void* const* params,
                                ZORDEV_FLASH_INI_WRITE_REPORT& report) {
  const FIO_FILE_LOCK lock(ZORDEV_FLASH_INI::settings_path().c_str());
  if (!lock.held()) {
    report.failure = lock.failure();
    return false;
  }
  std::vector<BYTE> section;
  if (!current_section(form, section)) {
    const std::string name = ZORDEV_FLASH_INI_NAMES[static_cast<DWORD>(form.section)];
    report.failure = "the " + name + " section is not a list of " + name + " records";
    return false;
  }
  const std::vector<BYTE> image = record_image(form, params);
  section.insert(section.end(), image.begin(), image.end());
  if (section.size() > 0xFFFFFFFFu) {
    report.failure = "the section would pass 4 GiB";
    return false;
  }
  return ZORDEV_FLASH_INI::write_flash_ini_data(form.section, section.data(), static_cast<DWORD>(section.size()),
                                                report);
}
