// The SFDP parser. Layout (JESD216): an 8-byte header ("SFDP", minor and
// major revision, number of parameter headers - 1, access protocol), then
// 8-byte parameter headers (ID low byte, minor, major, length in DWORDs,
// 24-bit table pointer, ID high byte), each pointing at a table of
// little-endian DWORDs. JEDEC's own tables have the high ID byte FFh and a
// low ID byte of even parity (00h basic, 81h sector map, 84h 4-byte address
// instructions); vendor tables carry their maker's JEP106 code, which has odd
// parity, so the two never meet even where a vendor also writes FFh above it.
#include "zordev/zordev_sfdp.h"

#include <algorithm>
#include <optional>

#include "zordev/zordev_cursor.h"
#include "zordev/zordev_flash_match_internal.h"
#include "zordev/zordev_hex.h"
#include "zordev/zordev_maker_tables.h"

namespace {

using zordev::SoftCursor;

constexpr const char* kFile = "zordev_sfdp";

constexpr DWORD kSignature = 0x50444653;  // "SFDP"
constexpr DWORD kHeaderBytes = 8;
constexpr DWORD kParameterHeaderBytes = 8;
constexpr WORD kBasicTableId = 0xFF00;
constexpr WORD kSectorMapId = 0xFF81;
constexpr WORD kFourByteTableId = 0xFF84;
constexpr BYTE kSectorEraseOpcode = 0xD8;
constexpr BYTE kSectorErase4ByteOpcode = 0xDC;
constexpr QWORD kThreeByteLimit = QWORD(1) << 24;  // 16 MiB
constexpr DWORD kErase4ByteSupportShift = 9;      // 4-byte table DWORD 1, bits 9 to 12
// Larger than any serial flash; bounds the arithmetic.
constexpr QWORD kLargestSize = QWORD(1) << 35;

// DWORDs of the basic table by the revisions that define them.
struct BasicRevision {
  BYTE minor;
  DWORD dwords;
  const char* standard;
};
constexpr BasicRevision kBasicRevisions[] = {
    {0, 9, "JESD216"},   {5, 16, "JESD216A"}, {6, 16, "JESD216B"},
    {7, 20, "JESD216C"}, {8, 20, "JESD216D"}, {9, 23, "JESD216F"},
};
// The basic table's least length (density and erase types), the length
// holding the times and the page size (DWORDs 10 and 11), the most any
// revision defines.
constexpr DWORD kBasicDwordsLeast = 9;
constexpr DWORD kTimesDwords = 11;
constexpr DWORD kBasicDwordsMost = 23;

struct ParameterHeader {
  DWORD number;
  WORD id;
  BYTE minor;
  BYTE major;
  DWORD dwords;
  DWORD pointer;
};

struct EraseType {
  DWORD bytes = 0;  // 0: absent
  BYTE opcode = 0;
  BYTE opcode_4byte = 0xFF;
};

std::string revision_text(BYTE major, BYTE minor) { return std::to_string(major) + "." + std::to_string(minor); }

std::string hex_id(WORD id) { return zordev::hex::digits(id, 4) + "h"; }

class Parser {
 public:
  Parser(const BYTE* data, DWORD size, ZORDEV_SFDP_FIELDS& fields)
      : m_data(data), m_size(size), m_fields(fields) {}

  bool parse(std::string& refusal) {
    const bool parsed = read_headers() && read_basic_table() && read_four_byte_table() && read_sector_map() &&
                        choose_sector() && read_times();
    if (!parsed) {
      refusal = m_refusal;
      return false;
    }
    fill_not_given();
    return true;
  }

 private:
  bool refuse(const std::string& reason) {
    m_refusal = reason;
    return false;
  }

  // `count` DWORDs of a table at `offset`, all inside the dump.
  bool read_dwords(DWORD offset, DWORD count, std::vector<DWORD>& dwords, const std::string& what) {
    SoftCursor in(m_data, m_size, offset);
    if (count > 0xFF || !in.fits(4 * count))
      return refuse(what + " (" + std::to_string(count) + " DWORDs at offset " + std::to_string(offset) +
                    ") lies outside the dump of " + std::to_string(m_size) + " bytes");
    dwords.clear();
    while (dwords.size() < count) dwords.push_back(in.take_le(4));
    return true;
  }

  bool read_headers() {
    SoftCursor in(m_data, m_size);
    if (!in.fits(kHeaderBytes))
      return refuse("shorter than the SFDP header (" + std::to_string(kHeaderBytes) + " bytes)");
    if (in.take_le(4) != kSignature) return refuse("wrong signature: not an SFDP dump");
    const BYTE minor = in.take_byte();
    const BYTE major = in.take_byte();
    const DWORD count = DWORD(in.take_byte()) + 1;
    m_fields.sfdp_revision = revision_text(major, minor);
    if (major != 1) return refuse("SFDP revision " + m_fields.sfdp_revision + ": only major revision 1 is known");
    // Headers beyond the declared count are not read: real dumps hold stale
    // ones there that point anywhere.
    for (DWORD number = 0; number < count; ++number) {
      SoftCursor at(m_data, m_size, kHeaderBytes + number * kParameterHeaderBytes);
      if (!at.fits(kParameterHeaderBytes))
        return refuse("parameter header " + std::to_string(number + 1) + " of " + std::to_string(count) +
                      " lies past the end of the dump");
      ParameterHeader header{};
      header.number = number + 1;
      const BYTE id_low = at.take_byte();
      header.minor = at.take_byte();
      header.major = at.take_byte();
      header.dwords = at.take_byte();
      header.pointer = at.take_le(3);
      // The first revision left the high ID byte unused (FFh), which reads as
      // the JEDEC tables' FFh.
      header.id = static_cast<WORD>(at.take_byte() << 8 | id_low);
      m_headers.push_back(header);
    }
    for (const ParameterHeader& header : m_headers)
      if (!SoftCursor(m_data, m_size, header.pointer).fits(4 * header.dwords))
        return refuse("parameter header " + std::to_string(header.number) + " (table " + hex_id(header.id) +
                      ") points outside the dump");
    if (m_headers.front().id != kBasicTableId)
      return refuse("the first parameter header is not the basic flash parameter table's");
    return true;
  }

  // The header of a JEDEC table of this ID with the highest revision.
  const ParameterHeader* table(WORD id) const {
    const ParameterHeader* best = nullptr;
    for (const ParameterHeader& header : m_headers)
      if (header.id == id && (best == nullptr || header.major > best->major ||
                              (header.major == best->major && header.minor > best->minor)))
        best = &header;
    return best;
  }

  // DWORDs that the revision defines.
  static DWORD dwords_defined(BYTE minor) {
    DWORD defined = kBasicRevisions[0].dwords;
    for (const BasicRevision& revision : kBasicRevisions)
      if (minor >= revision.minor) defined = revision.dwords;
    return defined;
  }

  // The table is read to the length its header states, whatever its
  // revision: parts label longer tables with the first revision and carry
  // valid times in them. What the length cannot hold is not given.
  bool read_basic_table() {
    const ParameterHeader& header = *table(kBasicTableId);
    m_fields.basic_table_revision = revision_text(header.major, header.minor);
    m_fields.basic_table_dwords = header.dwords;
    if (header.major != 1)
      return refuse("basic flash parameter table revision " + m_fields.basic_table_revision + " is unknown");
    if (header.dwords < kBasicDwordsLeast)
      return refuse("the basic flash parameter table has " + std::to_string(header.dwords) +
                    " DWORDs; it needs at least " + std::to_string(kBasicDwordsLeast) +
                    " (density and erase types)");
    const DWORD defined = dwords_defined(header.minor);
    const DWORD read = std::min(header.dwords, kBasicDwordsMost);
    if (header.dwords != defined)
      m_fields.notes.push_back("the basic flash parameter table of revision " + m_fields.basic_table_revision +
                               " states " + std::to_string(header.dwords) + " DWORDs where its revision defines " +
                               std::to_string(defined) + ": " + std::to_string(read) + " are read");
    if (!read_dwords(header.pointer, read, m_basic, "the basic flash parameter table")) return false;
    m_has_times = read >= kTimesDwords;
    return read_density() && read_addressing() && read_erase_types();
  }

  bool read_density() {
    const DWORD density = m_basic[1];
    if (density == 0 || density == 0xFFFFFFFF) return refuse("the density DWORD is 0 or all FF");
    QWORD bits = 0;
    if (density & 0x80000000) {
      const DWORD exponent = density & 0x7FFFFFFF;
      if (exponent < 3 || exponent > 38) return refuse("density 2^" + std::to_string(exponent) + " bits is no flash size");
      bits = QWORD(1) << exponent;
    } else {
      bits = QWORD(density) + 1;
    }
    if (bits % 8 != 0 || bits / 8 > kLargestSize) return refuse("density " + std::to_string(bits) + " bits is no flash size");
    m_fields.size_bytes = bits / 8;
    return true;
  }

  bool read_addressing() {
    static constexpr const char* kAddressing[] = {"3-byte only", "3-byte or 4-byte", "4-byte only"};
    const DWORD code = (m_basic[0] >> 17) & 3;
    if (code == 3) return refuse("the address bytes field holds the reserved value 3");
    m_fields.addressing = kAddressing[code];
    m_fields.byte4_addressing = code == 2 || m_fields.size_bytes > kThreeByteLimit;
    if (code == 0 && m_fields.byte4_addressing)
      m_fields.notes.push_back("the table says 3-byte addressing only, but above 16 MiB a part is addressed with 4 bytes");
    return true;
  }

  bool read_erase_types() {
    for (DWORD type = 0; type < 4; ++type) {
      const DWORD dword = m_basic[7 + type / 2];
      const DWORD shift = 16 * (type % 2);
      const BYTE exponent = static_cast<BYTE>(dword >> shift);
      m_erase[type].opcode = static_cast<BYTE>(dword >> (shift + 8));
      if (exponent == 0) continue;
      if (exponent == 0xFF || exponent > 31)
        return refuse("erase type " + std::to_string(type + 1) + " has the size exponent " + std::to_string(exponent));
      m_erase[type].bytes = DWORD(1) << exponent;
      if (m_fields.size_bytes % m_erase[type].bytes != 0)
        return refuse("erase type " + std::to_string(type + 1) + " (" + std::to_string(m_erase[type].bytes) +
                      " bytes) does not divide the size (" + std::to_string(m_fields.size_bytes) + " bytes)");
      m_fields.erase_sizes.push_back(m_erase[type].bytes);
    }
    if (m_fields.erase_sizes.empty()) return refuse("the basic flash parameter table lists no erase type");
    return true;
  }

  bool read_four_byte_table() {
    const ParameterHeader* header = table(kFourByteTableId);
    if (header == nullptr) return true;
    m_fields.four_byte_instruction_table = true;
    if (header->dwords < 2)
      return refuse("the 4-byte address instruction table has " + std::to_string(header->dwords) +
                    " DWORDs; it needs 2");
    std::vector<DWORD> dwords;
    if (!read_dwords(header->pointer, 2, dwords, "the 4-byte address instruction table")) return false;
    for (DWORD type = 0; type < 4; ++type)
      if (dwords[0] >> (kErase4ByteSupportShift + type) & 1)
        m_erase[type].opcode_4byte = static_cast<BYTE>(dwords[1] >> (8 * type));
    return true;
  }

  // The regions of the first map of the sector map table: a part with several
  // configurations tells which one it runs through detection commands that a
  // dump cannot run, and its first map is the one described first.
  bool read_sector_map() {
    const ParameterHeader* header = table(kSectorMapId);
    if (header == nullptr) return true;
    m_fields.sector_map_table = true;
    std::vector<DWORD> map;
    if (!read_dwords(header->pointer, header->dwords, map, "the sector map table")) return false;
    DWORD at = 0;
    while (at < map.size()) {
      const DWORD descriptor = map[at];
      const bool is_map = descriptor & 2;
      if (!is_map) {  // a configuration detection command: two DWORDs
        at += 2;
        continue;
      }
      const DWORD regions = ((descriptor >> 16) & 0xFF) + 1;
      if (at + 1 + regions > map.size()) return refuse("a map of the sector map table runs past the table's end");
      QWORD covered = 0;
      for (DWORD r = 0; r < regions; ++r) {
        const DWORD region = map[at + 1 + r];
        const QWORD bytes = (QWORD(region >> 8) + 1) * 256;
        covered += bytes;
        m_regions.push_back({bytes, static_cast<BYTE>(region & 0xF)});
      }
      if (covered != m_fields.size_bytes)
        return refuse("the sector map covers " + std::to_string(covered) + " bytes, not the size (" +
                      std::to_string(m_fields.size_bytes) + ")");
      return true;
    }
    return refuse("the sector map table holds no map");
  }

  bool carries_sector_erase(DWORD type) const {
    return m_erase[type].bytes != 0 &&
           (m_erase[type].opcode == kSectorEraseOpcode || m_erase[type].opcode_4byte == kSectorErase4ByteOpcode);
  }

  // The largest erase type among `types` (a bit per type) that `pick`
  // accepts and that divides `bytes`; 0 when none does.
  template <typename Pick>
  DWORD largest(BYTE types, QWORD bytes, Pick&& pick) const {
    DWORD best = 0;
    for (DWORD type = 0; type < 4; ++type)
      if ((types >> type & 1) && m_erase[type].bytes != 0 && pick(type) && bytes % m_erase[type].bytes == 0)
        best = std::max(best, m_erase[type].bytes);
    return best;
  }

  bool choose_sector() {
    const auto sector_erase = [this](DWORD type) { return carries_sector_erase(type); };
    const auto any = [](DWORD) { return true; };
    DWORD carrying = 0;
    for (DWORD type = 0; type < 4; ++type) carrying += carries_sector_erase(type) ? 1 : 0;
    if (!m_regions.empty()) {
      const auto main = std::max_element(m_regions.begin(), m_regions.end(),
                                         [](const Region& a, const Region& b) { return a.bytes < b.bytes; });
      m_fields.sector_bytes = largest(main->types, main->bytes, sector_erase);
      m_fields.sector_basis = "the D8h/DCh erase type of the main array in the sector map";
      if (m_fields.sector_bytes == 0) {
        m_fields.sector_bytes = largest(main->types, main->bytes, any);
        m_fields.sector_basis = "the largest erase type of the main array in the sector map";
      }
    } else if (carrying > 0) {
      m_fields.sector_bytes = largest(0xF, m_fields.size_bytes, sector_erase);
      m_fields.sector_basis = carrying == 1 ? "the erase type of instruction D8h/DCh"
                                            : "the largest erase type of instruction D8h/DCh (uniform array)";
    }
    if (m_fields.sector_bytes == 0) {
      m_fields.sector_bytes = largest(0xF, m_fields.size_bytes, any);
      m_fields.sector_basis = "no erase type carries D8h/DCh: the largest erase type";
    }
    if (m_fields.sector_bytes == 0) return refuse("no erase type fits the sector map's main array");
    return true;
  }

  // Typical times of the basic table (DWORDs 10 and 11), with their maximums.
  bool read_times() {
    if (!m_has_times) return true;
    const DWORD erase_times = m_basic[9];
    const DWORD program_times = m_basic[10];
    if (erase_times == 0xFFFFFFFF || program_times == 0xFFFFFFFF)
      return refuse("the erase or program time DWORD of the basic flash parameter table is all FF");
    const DWORD erase_factor = 2 * ((erase_times & 0xF) + 1);
    const DWORD program_factor = 2 * ((program_times & 0xF) + 1);
    static constexpr DWORD kEraseUnitsMs[] = {1, 16, 128, 1000};
    for (DWORD type = 0; type < 4; ++type) {
      if (m_erase[type].bytes != m_fields.sector_bytes) continue;
      const DWORD field = erase_times >> (4 + 7 * type) & 0x7F;
      m_fields.sector_erase_typical_ms = ((field & 0x1F) + 1) * kEraseUnitsMs[field >> 5];
      m_fields.sector_erase_max_ms = m_fields.sector_erase_typical_ms * erase_factor;
      break;
    }
    m_fields.page_bytes = DWORD(1) << (program_times >> 4 & 0xF);
    if (m_fields.page_bytes > m_fields.sector_bytes)
      return refuse("the page (" + std::to_string(m_fields.page_bytes) + " bytes) is larger than the sector");
    const DWORD program_field = program_times >> 8 & 0x3F;
    m_fields.page_program_typical_us = ((program_field & 0x1F) + 1) * (program_field & 0x20 ? 64 : 8);
    m_fields.page_program_max_us = m_fields.page_program_typical_us * program_factor;
    static constexpr QWORD kChipUnitsMs[] = {16, 256, 4000, 64000};
    const DWORD chip_field = program_times >> 24 & 0x7F;
    m_fields.chip_erase_typical_ms = ((chip_field & 0x1F) + 1) * kChipUnitsMs[chip_field >> 5 & 3];
    m_fields.chip_erase_max_ms = m_fields.chip_erase_typical_ms * program_factor;
    return true;
  }

  void fill_not_given() {
    std::vector<std::string>& not_given = m_fields.not_given;
    if (m_fields.page_bytes == 0) not_given.push_back("page size (the basic table is too short to hold it)");
    if (!m_has_times)
      not_given.push_back("erase and program times: bulk_erase_time, sec_erase_time, program_utime (the basic "
                          "table is too short to hold them)");
    if (m_fields.sector_erase_max_ms == 0 && m_has_times)
      not_given.push_back("sec_erase_time (no time for the chosen erase type)");
    not_given.push_back("protection layout: protection_mask, protection_value, unprotect_value, "
                        "protection_division, bottom_bit");
    not_given.push_back("maker flows: extended_mode, micron_flow, spansion_flow, startup_protected, aai_mode, "
                        "flag_status, sdm_support");
    not_given.push_back("names: manufacturer_name, device_name");
    not_given.push_back("die_count");
    not_given.push_back("asc_voltage (the AS configuration voltage: the tables state no voltage)");
  }

  struct Region {
    QWORD bytes;
    BYTE types;  // a bit per erase type
  };

  const BYTE* m_data;
  DWORD m_size;
  ZORDEV_SFDP_FIELDS& m_fields;
  std::string m_refusal;
  std::vector<ParameterHeader> m_headers;
  std::vector<DWORD> m_basic;
  EraseType m_erase[4];
  std::vector<Region> m_regions;
  bool m_has_times = false;
};

}  // namespace

bool ZORDEV_SFDP::parse(const BYTE* data, DWORD size, ZORDEV_SFDP_FIELDS& fields, std::string& refusal) {
  fields = ZORDEV_SFDP_FIELDS{};
  refusal.clear();
  return Parser(data, size, fields).parse(refusal);
}

namespace {

constexpr QWORD kMegabit = QWORD(1) << 20;
constexpr DWORD kIdBytesUsed = 3;
// The ranges of the record's times (seconds, seconds, microseconds).
constexpr QWORD kLongestBulkErase = 900;
constexpr QWORD kLongestSectorErase = 60;
constexpr QWORD kShortestProgramUs = 1000;
constexpr QWORD kLongestProgramUs = 1000000;


QWORD ceiling(QWORD value, QWORD unit) { return (value + unit - 1) / unit; }

// A whole number of `unit` as decimal text; otherwise a text the answer's
// rule refuses as no number, with the bytes in it.
std::string whole_units(QWORD bytes, QWORD unit) {
  return bytes % unit == 0 ? std::to_string(bytes / unit) : std::to_string(bytes) + "_bytes";
}

// The first flash maker of the maker byte, shortened to its first name.
std::string default_maker(BYTE code) {
  const std::vector<std::string> makers = zordev::makers::flash_makers_of(code);
  if (makers.empty()) return "UNKNOWN";
  return makers.front().substr(0, std::min(makers.front().find_first_of("/ ("), size_t(19)));
}

// A time of the tables in the record's unit and range. Waiting longer than
// the part needs is safe, so a time below the range is raised to its start;
// one above it is cut to its end, the longest the record can carry (said, as
// the programmer may then give up early on a slow part).
void add_time(ZORDEV_FLASH_ANSWERS& answers, std::vector<std::string>& defaults, const char* field, QWORD value,
              QWORD unit, const char* unit_name, QWORD shortest, QWORD longest) {
  if (value == 0) return;
  const QWORD in_units = ceiling(value, unit);
  const QWORD kept = std::clamp(in_units, shortest, longest);
  answers[field] = std::to_string(kept);
  if (kept != in_units)
    defaults.push_back(std::string(field) + " = " + std::to_string(kept) + ": the tables' maximum (" +
                       std::to_string(in_units) + " " + unit_name + ") lies outside what the record holds");
}

void add_times(const ZORDEV_SFDP_FIELDS& fields, ZORDEV_FLASH_ANSWERS& answers, std::vector<std::string>& defaults) {
  add_time(answers, defaults, "bulk_erase_time", fields.chip_erase_max_ms, 1000, "s", 1, kLongestBulkErase);
  add_time(answers, defaults, "sec_erase_time", fields.sector_erase_max_ms, 1000, "s", 1, kLongestSectorErase);
  add_time(answers, defaults, "program_utime", fields.page_program_max_us, 1, "us", kShortestProgramUs,
           kLongestProgramUs);
}

}  // namespace

ZORDEV_FLASH_ANSWERS ZORDEV_SFDP::answers(const ZORDEV_SFDP_FIELDS& fields, const BYTE* id, DWORD count,
                                          std::vector<std::string>& defaults) {
  ZORDEV_FLASH_ANSWERS answers;
  defaults.clear();
  // A definition compares the three bytes behind the continuation codes of
  // a later bank: the mapping reaches it behind them by its maker's name.
  const DWORD codes = id == nullptr ? 0 : zordev::flash::continuation_codes(id, count);
  id += codes;
  count -= codes;
  static constexpr const char* kIdFields[kIdBytesUsed][2] = {
      {"mfc_id", "mfc_id_index"}, {"memory_type", "memory_type_index"}, {"memory_id", "memory_id_index"}};
  for (DWORD i = 0; i < std::min(count, kIdBytesUsed); ++i) {
    answers[kIdFields[i][0]] = zordev::hex::byte(id[i]);
    answers[kIdFields[i][1]] = std::to_string(i);
  }
  answers["memory_density_mbit"] = whole_units(fields.size_bytes * 8, kMegabit);
  answers["sector_size_kbyte"] = whole_units(fields.sector_bytes, 1024);
  answers["byte4_addressing"] = fields.byte4_addressing ? "Y" : "N";
  add_times(fields, answers, defaults);

  const auto stated = [&](const char* field, const std::string& value, const char* why) {
    answers[field] = value;
    defaults.push_back(std::string(field) + " = " + value + ": " + why);
  };
  stated("manufacturer_name", default_maker(count > 0 ? id[0] : 0), "the flash maker of the first ID byte");
  std::string device = "SFDP_";
  for (DWORD i = 0; i < std::min(count, kIdBytesUsed); ++i) device += zordev::hex::byte(id[i]);
  stated("device_name", device, "from the ID bytes");
  for (const char* flow : {"extended_mode", "micron_flow", "spansion_flow", "startup_protected", "aai_mode",
                           "flag_status", "sdm_support"})
    stated(flow, "N", "SFDP does not state maker flows");
  stated("die_count", "1", "SFDP describes the part as one array");
  for (const char* protection : {"protection_mask", "protection_value", "unprotect_value"})
    stated(protection, "0", "SFDP does not state the protection layout: no protection bits are touched");
  stated("protection_division", "-1", "no protection divisor");
  stated("bottom_bit", "-1", "no bottom bit");
  return answers;
}
