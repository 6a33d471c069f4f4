// The flash definition: the codec of the INI string and its password, and the
// user-defined flash read from the definition setting.
//
// Raw INI text: per definition "@f0@f1@...@f32@", "#", a 16-letter password
// and ";". INI string: the zlib stream of the raw text, six bits per
// character (least significant bits first) over a 64-character alphabet.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"
#include "zordev/host/host_gen.h"
#include "zordev/host/host_msg.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_manager_internal.h"

using zordev::flash::kFile;
using zordev::flash::print_stdout;

namespace {

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

// URL- and shell-safe: the string lives in a setting.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// The array also holds the terminating NUL, hence the minus one. Both codec loops work in six-bit
// groups, so exactly the values 0 to 63 need a character.
static_assert(sizeof kAlphabet - 1 == 64);

// Builds the inverse of kAlphabet at compile time. All 256 byte values have an entry, so decoding
// can index with any character; -1 marks those outside the alphabet. 'A' maps to 0 and '_' to 63.
constexpr std::array<int, 256> make_alphabet_values() {
  std::array<int, 256> values{};
  for (int& value : values) value = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}
constexpr std::array<int, 256> kAlphabetValues = make_alphabet_values();

// A definition string from the dialogue holds at most three definitions and
// stays far below this; a longer setting is refused before anything is
// allocated for it.
constexpr size_t kMaxIniStringLength = 16384;
// The raw text is at most this many times the packed bytes.
constexpr QWORD kInflateCapacityFactor = 20;

// Two letters for each of the kSliceCount slices, 2 * 8 = 16; the two constants must change
// together or cmp_ini_password refuses every password.
constexpr size_t kPasswordLength = 16;
constexpr DWORD kSliceCount = 8;

// The definition setting's name, one entry per character: character i
// (from 1) is the low byte of the entry rotated right by i, plus 'A'.
constexpr DWORD kDefinitionSettingTable[] = {
    0xA5CD6832, 0xCA9D343B, 0x34F06889, 0x513271E6, 0xD4748294, 0x171FC483, 0x45978209,
    0x3F0811D2, 0x5F203D12, 0x63A01460, 0xEE485AEC, 0x19800953, 0x208241DB, 0x9741FA38,
    0xA70F40F3, 0x750336F6, 0xA0081332, 0x8C145802, 0x3843781B, 0x40D6B0D5, 0x61023C41,
    0xC4CF6705, 0x840B9C7B, 0x0E8D116E, 0x1AD95A94,
};

// A count of 0 is handled apart because the left shift would then be by 32, which is undefined for
// a 32-bit value.
DWORD rotate_right(DWORD value, unsigned count) {
  count %= 32;
  return count == 0 ? value : (value >> count) | (value << (32 - count));
}

// The version text's key: a definition is tied to the version, service pack
// and build that produced it.
WORD version_key() {
  // The low 8 bits are the service pack and the next 16 the build: 0x000A02 gives SP 2, build 10.
  // The exact text, spaces included, feeds the CRC, so rewording it changes the key and with it
  // the passwords of existing definitions.
  const DWORD version_index = ver_get_current_version_index_number();
  const DWORD service_pack = version_index & 0xFF;
  const DWORD build = (version_index >> 8) & 0xFFFF;
  std::string text = "zordev version " + ver_get_version() + " ";
  if (service_pack != 0) text += "SP " + std::to_string(service_pack) + " ";
  text += "Build " + std::to_string(build);
  return ZOR_COMMON::crc16_xmodem(reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
}

// Capital letters pass unchanged and other bytes are folded onto A to Z: 200 gives 200 % 26 = 18,
// which is 'S'.
char password_letter(BYTE value) {
  if (value >= 'A' && value <= 'Z') return static_cast<char>(value);
  return static_cast<char>('A' + value % 26);
}

bool index_in_chain(BYTE index) { return index < 3; }

}  // namespace

// What a user-defined flash must look like to be accepted. The manufacturer
// ID is always compared by the mapping, so its index must name a real
// position (255 is refused, unlike for the memory type): a definition that
// skipped it would shadow, from slot 0, the compiled records of every maker.
bool zordev::flash::plausible(const ZORDEV_SFL_FLASH_INFO& info) {
  using zordev::flash::kMaxProtectionDivision;
  using zordev::flash::kNoDivision;
  using zordev::flash::kNoPosition;
  const bool type_index_ok = info.memory_type_index == kNoPosition ||
                             (index_in_chain(info.memory_type_index) && info.memory_type_index != info.memory_id_index);
  const bool mfc_index_ok = index_in_chain(info.mfc_id_index) && info.mfc_id_index != info.memory_id_index &&
                            (info.memory_type_index == kNoPosition || info.mfc_id_index != info.memory_type_index);
  // Texts as the definer takes them: no control byte (which would split the
  // tables that show the flash), a voltage the tools select records by.
  const auto printable = [](const std::string& text) {
    return zordev::byte_stream::first_control_byte(text) == std::string::npos;
  };
  const bool texts_ok = printable(info.manufacturer_name) && printable(info.device_name) && printable(info.ini) &&
                        std::find(std::begin(ZORDEV_AS_VOLTAGES), std::end(ZORDEV_AS_VOLTAGES), info.asc_voltage) !=
                            std::end(ZORDEV_AS_VOLTAGES);
  constexpr BYTE kSuiteCodes[] = {16, 18, 20, 21, 22, 24, 25, 32};
  bool known_code = false;
  for (const BYTE code : kSuiteCodes) known_code = known_code || info.drovak_id == code;
  return texts_ok && info.memory_id != 0 && index_in_chain(info.memory_id_index) && type_index_ok && mfc_index_ok &&
         known_code && info.die_count != 0 && info.device_bit_size != 0 && info.device_bit_size % 1048576 == 0 &&
         info.device_sector_byte != 0 && info.device_sector_byte % 1024 == 0 && info.bulk_erase_time >= 1 &&
         info.bulk_erase_time <= 900 && info.sec_erase_time >= 1 && info.sec_erase_time <= 60 &&
         info.program_utime >= 1000 && info.program_utime <= 1000000 &&
         (info.protection_division <= kMaxProtectionDivision || info.protection_division == kNoDivision);
}

std::string ZORDEV_FLASH_MANAGER::definition_setting() {
  std::string name;
  unsigned position = 1;
  for (const DWORD entry : kDefinitionSettingTable)
    name += static_cast<char>((rotate_right(entry, position++) & 0xFF) + 'A');
  return name;
}

// Returns "" on failure, which encode_checked takes as the refusal. An empty raw text, or one
// whose doubled size does not fit a DWORD, leaves the buffer empty and fails before zlib is
// called. `produced` goes in as the capacity and comes back as the compressed length.
std::string ZORDEV_FLASH_MANAGER::encode_ini(std::string raw) {
  const QWORD capacity = 2 * QWORD(raw.size());
  std::vector<BYTE> compressed(capacity <= 0xFFFFFFFFull ? capacity : 0);
  DWORD produced = static_cast<DWORD>(compressed.size());
  if (compressed.empty() || zlib_compress(compressed.data(), &produced, reinterpret_cast<const BYTE*>(raw.data()),
                                          static_cast<DWORD>(raw.size())) != ZLIB_OK) {
    print_stdout("Fail to generate INI because of compression failure\n");
    return "";
  }
  // Rounded up to whole characters: 10 bytes are 80 bits, and (80 + 5) / 6 gives 14 characters.
  const QWORD encoded_size = (8 * QWORD(produced) + 5) / 6;
  std::string encoded_ini;
  encoded_ini.reserve(encoded_size);
  DWORD pending = 0;
  unsigned pending_bits = 0;
  for (DWORD i = 0; i < produced; ++i) {
    // New bits go in above those still waiting, and characters are taken from the bottom. A first
    // byte 0x78 gives 0x78 & 63 = 56, the character '4', and leaves two bits with the value 1 for
    // the next one.
    pending |= DWORD(compressed[i]) << pending_bits;
    for (pending_bits += 8; pending_bits >= 6; pending_bits -= 6, pending >>= 6) encoded_ini += kAlphabet[pending & 63];
  }
  // The last 2 or 4 bits get a character of their own, with zeros in its upper bits.
  if (pending_bits > 0) encoded_ini += kAlphabet[pending & 63];
  ZORDEV_CHECK(kFile, encoded_ini.size() == encoded_size, "encoded_ini.size() == encoded_size");
  return encoded_ini;
}

// Undoes encode_ini: characters to six-bit values, values to bytes, bytes through zlib. It returns
// "" for a string that is too long, holds a foreign character or does not decompress.
std::string ZORDEV_FLASH_MANAGER::decode_ini(std::string ini) {
  if (ini.size() > kMaxIniStringLength) {
    print_stdout("Invalid INI decoding\n");
    return "";
  }
  // Rounded up, so the padding bits of the last character can add a zero byte behind the stream:
  // 10 packed bytes become 14 characters, which decode to 11 bytes.
  const DWORD decoded_size = static_cast<DWORD>((6 * QWORD(ini.size()) + 7) / 8);
  std::vector<BYTE> packed(decoded_size);
  DWORD decoded_index = 0;
  DWORD pending = 0;
  unsigned pending_bits = 0;
  auto store = [&](BYTE value) {
    ZORDEV_CHECK(kFile, decoded_index < decoded_size, "decoded_index < decoded_size");
    packed[decoded_index++] = value;
  };
  for (const char c : ini) {
    // The cast keeps a character with a negative char value from indexing before the table. Blanks
    // are not skipped; they refuse the whole string.
    const int value = kAlphabetValues[static_cast<unsigned char>(c)];
    if (value < 0) {
      print_stdout("Invalid INI decoding\n");
      return "";
    }
    pending |= DWORD(value) << pending_bits;
    for (pending_bits += 6; pending_bits >= 8; pending_bits -= 8, pending >>= 8) store(pending & 0xFF);
  }
  if (pending_bits > 0) store(pending & 0xFF);
  ZORDEV_CHECK(kFile, decoded_index == decoded_size, "decoded_index == decoded_size");

  // With the length limit above, the packed bytes are at most 12288 and this buffer at most 245760
  // bytes. An empty string gives an empty buffer and is refused before zlib is called.
  std::vector<BYTE> raw(kInflateCapacityFactor * decoded_size);
  DWORD produced = static_cast<DWORD>(raw.size());
  if (raw.empty() || zlib_uncompress(raw.data(), &produced, packed.data(), decoded_size) != ZLIB_OK) {
    print_stdout("Fail to generate INI because of decompression failure\n");
    return "";
  }
  const std::string text(reinterpret_cast<const char*>(raw.data()), produced);
  // Cuts at the first NUL; without one, find returns npos and the whole text is kept.
  return text.substr(0, text.find('\0'));
}

// Spreads the text over eight interleaved slices, XORs it with the version key and turns each
// slice's CRC into two letters. For 20 characters sector_size is 3: slice 0 takes positions 0, 8
// and 16, slice 4 takes 4 and 12 plus one zero. An empty text fails the check, so callers must
// rule it out.
std::string ZORDEV_FLASH_MANAGER::gen_ini_password(std::string text) {
  const QWORD total_size = text.size();
  ZORDEV_CHECK(kFile, total_size > 0, "total_size > 0");
  const QWORD sector_size = (total_size + kSliceCount - 1) / kSliceCount;
  ZORDEV_CHECK(kFile, sector_size > 0, "sector_size > 0");
  const WORD key = version_key();
  std::string password;
  std::vector<BYTE> slice(sector_size);
  for (DWORD s = 0; s < kSliceCount; ++s) {
    // The buffer is reused and the CRC covers its full length, so a shorter slice would otherwise
    // include a byte of the slice before it.
    std::fill(slice.begin(), slice.end(), BYTE{0});
    for (QWORD k = 0, position = s; position < total_size; ++k, position += kSliceCount) {
      const BYTE key_byte = position % 2 == 0 ? static_cast<BYTE>(key & 0xFF) : static_cast<BYTE>(key >> 8);
      slice[k] = static_cast<BYTE>(text[position]) ^ key_byte;
    }
    const WORD crc = ZOR_COMMON::crc16_xmodem(slice.data(), static_cast<DWORD>(sector_size));
    password += password_letter(static_cast<BYTE>(crc & 0xFF));
    password += password_letter(static_cast<BYTE>(crc >> 8));
  }
  return password;
}

// The password is recomputed with the running version's key. `text` must be exactly what was
// signed: the fields with their outer '@' signs, without the '#'.
bool ZORDEV_FLASH_MANAGER::cmp_ini_password(std::string text, std::string password) {
  if (password.size() != kPasswordLength) return false;
  return gen_ini_password(text) == password;
}

// Leaves `position` on the closing '@', which also opens the next field. In "@A@B@" the calls give
// "A" with position 2, then "B" with position 4, then false. A failed call clears the field but
// keeps the position.
bool ZORDEV_FLASH_MANAGER::get_string_from_ini(std::string text, std::string* field, std::uint64_t& position) {
  field->clear();
  const size_t open = text.find('@', position);
  if (open == std::string::npos) return false;
  const size_t close = text.find('@', open + 1);
  if (close == std::string::npos) return false;
  *field = text.substr(open + 1, close - open - 1);
  gen_ascii_toupper(*field);
  position = close;
  return true;
}

// Exactly "1" or "0" is accepted. The result is also false for a refused text, so callers must
// look at `valid` first.
bool ZORDEV_FLASH_MANAGER::get_boolean_from_string(std::string text, bool& valid) {
  valid = text == "1" || text == "0";
  return text == "1";
}

DWORD ZORDEV_FLASH_MANAGER::get_number_from_string(std::string text, DWORD maximum, bool& valid) {
  // atoi's reading (white space, sign, digits up to the first other
  // character) without its undefined overflow: the 32 bits of the value.
  const DWORD number = static_cast<DWORD>(std::strtoll(text.c_str(), nullptr, 10));
  // The comparison is unsigned: "-1" becomes 0xFFFFFFFF, which is refused for a maximum of 0xFF
  // and accepted for 0xFFFFFFFF. Text without leading digits reads as a valid 0.
  valid = number <= maximum;
  return number;
}

// Writes straight into m_ini_info and stops at the first bad field, leaving earlier members
// changed. Callers must clean up: definition_loads restores its copy, parse_ext_flash_info clears
// the record.
bool ZORDEV_FLASH_MANAGER::assign_ini(std::string* fields) {
  bool valid = true;
  zordev::flash::visit_members(m_ini_info, [&](DWORD number, const char*, auto& member) {
    // The visitor cannot be left early, so the remaining members are skipped one by one; this also
    // keeps a later good field from setting `valid` back to true.
    if (!valid) return;
    const std::string& field = fields[number];
    using T = std::remove_cvref_t<decltype(member)>;
    if constexpr (std::is_same_v<T, std::string>) {
      member = field;
    } else if constexpr (std::is_same_v<T, bool>) {
      const bool value = get_boolean_from_string(field, valid);
      if (valid) member = value;
    } else {
      const DWORD value = get_number_from_string(field, std::is_same_v<T, BYTE> ? 0xFF : 0xFFFFFFFF, valid);
      if (valid) member = static_cast<T>(value);
    }
  });
  return valid;
}

bool ZORDEV_FLASH_MANAGER::fields_into_ini_info(const std::string& field_text, bool debug, std::string& refusal) {
  std::string fields[TOTAL_DATABASE_MEMBER];
  std::uint64_t position = 0;
  for (DWORD i = 0; i < TOTAL_DATABASE_MEMBER; ++i) {
    const bool extracted = get_string_from_ini(field_text, &fields[i], position);
    if (debug) print_stdout("Status " + std::to_string(i) + " : " + (extracted ? "1" : "0") + "\n");
    if (!extracted) {
      refusal = "its definition has " + std::to_string(i) + " of the " + std::to_string(TOTAL_DATABASE_MEMBER) +
                " fields";
      return false;
    }
  }
  if (!assign_ini(fields)) {
    refusal = "a field of its definition is not a value of its kind";
    return false;
  }
  if (!zordev::flash::plausible(m_ini_info)) {
    if (debug) print_stdout("Fail to check the validity of the INI\n");
    refusal = "its definition breaks the rules a user-defined flash must keep to load";
    return false;
  }
  return true;
}

void ZORDEV_FLASH_MANAGER::parse_ext_flash_info() {
  const std::string setting = definition_setting();
  // Why the setting's value gives no flash; "" when it gives one.
  const auto refusal = [&](const std::string& value) -> std::string {
    const std::string raw = decode_ini(value);
    if (raw.empty()) return "it does not decode as an INI string";
    const bool debug = cfg_is_on(setting + "_DEBUG", false);
    if (debug) print_stdout(raw + "\n");
    // Only the first definition counts; the rest of the text is ignored.
    const size_t separator = raw.find('#');
    const size_t terminator = raw.find(';');
    std::string field_text;
    std::string password;
    if (separator != std::string::npos && terminator != std::string::npos && terminator > separator) {
      password = raw.substr(separator + 1, terminator - separator - 1);
      field_text = raw.substr(0, separator);
      if (debug) print_stdout(field_text + "\n" + password + "\n");
    }
    if (field_text.empty() || password.empty()) return "it holds no definition followed by its password";
    std::string fault;
    if (!fields_into_ini_info(field_text, debug, fault)) return fault;
    if (!cmp_ini_password(field_text, password)) {
      if (debug) print_stdout("Fail to compare INI password\n");
      return "its password is not this version's and build's: define the flash again";
    }
    return "";
  };
  const std::string value = cfg_get_value(setting);
  m_definition_refusal = value.empty() ? "" : refusal(value);
  if (!value.empty() && m_definition_refusal.empty()) {
    if (m_print_mode != 0) print_ini_database();
    return;
  }
  null_info_database(&m_ini_info);
}

// Strings print as they are; the other members are widened to unsigned to match %X, so a density
// of 128 Mbit shows as 8000000.
void ZORDEV_FLASH_MANAGER::print_ini_database() {
  zordev::flash::visit_members(m_ini_info, [](DWORD, const char* name, const auto& member) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, std::string>)
      msg_local_debug(kZordevModule, MSG_D_LEVEL_2, "3rd party SPI support - %s : %s", name, member.c_str());
    else
      msg_local_debug(kZordevModule, MSG_D_LEVEL_2, "3rd party SPI support - %s : %X", name,
                      static_cast<unsigned>(member));
  });
}
