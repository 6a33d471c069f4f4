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

constexpr DWORD kHeaderBytes = 8;
constexpr WORD kBasicTableId = 0xFF00;
constexpr WORD kSectorMapId = 0xFF81;
constexpr WORD kFourByteTableId = 0xFF84;
constexpr BYTE kSectorEraseOpcode = 0xD8;
constexpr BYTE kSectorErase4ByteOpcode = 0xDC;
constexpr QWORD kThreeByteLimit = QWORD(1) << 24;  // 16 MiB
// Larger than any serial flash; bounds the arithmetic.
constexpr QWORD kLargestSize = QWORD(1) << 35;
constexpr DWORD kEraseTypes = 4;

// Bits `high` to `low` of a DWORD, as the tables' layouts number them.
constexpr DWORD bits(DWORD value, unsigned high, unsigned low) {
  const unsigned width = high - low + 1;
  return width == 32 ? value : value >> low & ((DWORD(1) << width) - 1);
}

// The SFDP header's two DWORDs.
struct SfdpHeader {
  static constexpr DWORD kSignature = 0x50444653;  // DWORD 1: "SFDP"
  DWORD signature;
  DWORD revisions;
  BYTE minor() const { return static_cast<BYTE>(bits(revisions, 7, 0)); }   // DWORD 2 bits 7:0
  BYTE major() const { return static_cast<BYTE>(bits(revisions, 15, 8)); }  // DWORD 2 bits 15:8
  // DWORD 2 bits 23:16: the number of parameter headers - 1.
  DWORD header_count() const { return bits(revisions, 23, 16) + 1; }
};

// A parameter header's two DWORDs. The first revision left the ID's high
// byte unused (FFh), which reads as the JEDEC tables' FFh.
struct ParameterHeaderDwords {
  DWORD first;
  DWORD second;
  WORD id() const {  // DWORD 2 bits 31:24 above DWORD 1 bits 7:0
    return static_cast<WORD>(bits(second, 31, 24) << 8 | bits(first, 7, 0));
  }
  BYTE minor() const { return static_cast<BYTE>(bits(first, 15, 8)); }  // DWORD 1 bits 15:8
  BYTE major() const { return static_cast<BYTE>(bits(first, 23, 16)); }  // DWORD 1 bits 23:16
  DWORD length() const { return bits(first, 31, 24); }                   // DWORD 1 bits 31:24, in DWORDs
  DWORD pointer() const { return bits(second, 23, 0); }                  // DWORD 2 bits 23:0, a byte offset
};

// A typical time of the basic table: count + 1 units, the unit chosen by a
// code from the field's own list of units.
struct TimeField {
  DWORD count;
  DWORD unit;
  template <typename Unit, size_t N>
  Unit typical(const Unit (&units)[N]) const {
    return static_cast<Unit>(count + 1) * units[unit];
  }
};

// An erase type's size exponent (0: no such type) and instruction.
struct EraseTypeField {
  BYTE exponent;
  BYTE opcode;
};

// The basic flash parameter table's fields by their DWORD (numbered from 1)
// and bits. It holds at least kBasicDwordsLeast DWORDs; the times (DWORDs
// 10 and 11) only where has_times().
class BasicTable {
 public:
  void assign(std::vector<DWORD> dwords) { m_dwords = std::move(dwords); }
  bool has_times() const { return m_dwords.size() >= kTimesDwords; }
  DWORD dword(DWORD number) const { return m_dwords[number - 1]; }

  // DWORD 1 bits 18:17: 0 3-byte only, 1 3-byte or 4-byte, 2 4-byte only.
  DWORD address_bytes() const { return bits(dword(1), 18, 17); }
  // DWORD 2 bit 31: the density is 2^N bits, N in bits 30:0; else it is bits
  // 30:0 + 1 bits.
  bool density_is_exponent() const { return bits(dword(2), 31, 31) != 0; }
  DWORD density_value() const { return bits(dword(2), 30, 0); }
  // Erase type n (1 to 4): DWORD 8 for types 1 and 2, 9 for 3 and 4; the
  // size exponent in bits 7:0 and the instruction in bits 15:8, or bits
  // 23:16 and 31:24 for the even types.
  EraseTypeField erase_type(DWORD n) const {
    const DWORD dword = this->dword(8 + (n - 1) / 2);
    const unsigned low = 16 * ((n - 1) % 2);
    return {static_cast<BYTE>(bits(dword, low + 7, low)), static_cast<BYTE>(bits(dword, low + 15, low + 8))};
  }
  // DWORD 10 bits 3:0 (N): an erase takes at most 2(N + 1) times its typical time.
  DWORD erase_max_factor() const { return 2 * (bits(dword(10), 3, 0) + 1); }
  // DWORD 10, erase type n's typical time in the 7 bits from 4 + 7(n - 1):
  // bits 4:0 of them the count, 6:5 the unit (1, 16, 128 ms, 1 s).
  TimeField erase_time(DWORD n) const {
    const unsigned low = 4 + 7 * (n - 1);
    return {bits(dword(10), low + 4, low), bits(dword(10), low + 6, low + 5)};
  }
  // DWORD 11 bits 3:0 (N): page program and chip erase take at most 2(N + 1)
  // times their typical times.
  DWORD program_max_factor() const { return 2 * (bits(dword(11), 3, 0) + 1); }
  // DWORD 11 bits 7:4: the page is 2^N bytes.
  DWORD page_size_exponent() const { return bits(dword(11), 7, 4); }
  // DWORD 11 bits 13:8, the typical page program time: bits 12:8 the count,
  // bit 13 the unit (8, 64 us).
  TimeField page_program_time() const { return {bits(dword(11), 12, 8), bits(dword(11), 13, 13)}; }
  // DWORD 11 bits 30:24, the typical chip erase time: bits 28:24 the count,
  // bits 30:29 the unit (16 ms, 256 ms, 4 s, 64 s).
  TimeField chip_erase_time() const { return {bits(dword(11), 28, 24), bits(dword(11), 30, 29)}; }

  // The table's least length (density and erase types) and the length
  // holding the times and the page size.
  static constexpr DWORD kBasicDwordsLeast = 9;
  static constexpr DWORD kTimesDwords = 11;

 private:
  std::vector<DWORD> m_dwords;
};

constexpr DWORD kEraseUnitsMs[] = {1, 16, 128, 1000};
constexpr DWORD kPageProgramUnitsUs[] = {8, 64};
constexpr QWORD kChipEraseUnitsMs[] = {16, 256, 4000, 64000};

// The 4-byte address instruction table's first two DWORDs.
struct FourByteTable {
  static constexpr DWORD kDwordsRead = 2;
  DWORD support;
  DWORD erase_opcodes;
  // DWORD 1 bits 9 to 12: erase type n has a 4-byte instruction.
  bool erase_supported(DWORD n) const { return bits(support, 8 + n, 8 + n) != 0; }
  // DWORD 2 bits 8n-1:8(n-1): erase type n's 4-byte instruction.
  BYTE erase_opcode(DWORD n) const { return static_cast<BYTE>(bits(erase_opcodes, 8 * n - 1, 8 * (n - 1))); }
};

// The sector map table: descriptors, each a configuration detection command
// (two DWORDs) or a map (its first DWORD, then a DWORD per region).
namespace sector_map {
constexpr DWORD kCommandDwords = 2;
// A descriptor's first DWORD, bit 1: a map, not a command.
bool is_map(DWORD descriptor) { return bits(descriptor, 1, 1) != 0; }
// A map's first DWORD, bits 23:16: its regions - 1.
DWORD region_count(DWORD descriptor) { return bits(descriptor, 23, 16) + 1; }
// A region's DWORD, bits 31:8: its size in 256-byte units - 1.
QWORD region_bytes(DWORD region) { return (QWORD(bits(region, 31, 8)) + 1) * 256; }
// A region's DWORD, bits 3:0: the erase types it takes, bit n-1 for type n.
BYTE region_erase_types(DWORD region) { return static_cast<BYTE>(bits(region, 3, 0)); }
}  // namespace sector_map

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
// The most DWORDs any revision defines.
constexpr DWORD kBasicDwordsMost = 23;

// One parameter header, decoded. The number counts from 1 because it appears only in refusal
// texts; dwords comes from a single byte, so a table is at most 255 DWORDs (1020 bytes) long.
struct ParameterHeader {
  DWORD number;
  WORD id;
  BYTE minor;
  BYTE major;
  DWORD dwords;
  DWORD pointer;
};

// One of the four erase types, filled in two stages: size and opcode from the basic table, then
// the 4-byte opcode from its own table. The opcode is stored even for an absent type, so test
// bytes before relying on it. The FFh default of opcode_4byte cannot match DCh, so a type without
// a 4-byte instruction is never taken for a sector erase on that ground.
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
    // The order matters, and && stops at the first refusal, so m_refusal holds that step's reason.
    // The headers locate every table; the basic table gives the size and erase types that the
    // other steps use; the 4-byte opcodes must be in place before choose_sector looks for DCh; the
    // sector map supplies its regions; and read_times needs the chosen sector to find the matching
    // erase time.
    const bool parsed = read_headers() && read_basic_table() && read_four_byte_table() && read_sector_map() &&
                        choose_sector() && read_times();
    if (!parsed) {
      refusal = m_refusal;
      return false;
    }
    // Reached only on success, so a refused dump gets no list of missing items.
    fill_not_given();
    return true;
  }

 private:
  // Returns false so that a step can record its reason and fail in a single return statement.
  bool refuse(const std::string& reason) {
    m_refusal = reason;
    return false;
  }

  // `count` DWORDs of a table at `offset`, all inside the dump.
  bool read_dwords(DWORD offset, DWORD count, std::vector<DWORD>& dwords, const std::string& what) {
    SoftCursor in(m_data, m_size, offset);
    dwords.assign(count, 0);
    for (DWORD& dword : dwords) dword = in.take_le(4);
    if (!in.ok())
      return refuse(what + " (" + std::to_string(count) + " DWORDs at offset " + std::to_string(offset) +
                    ") lies outside the dump of " + std::to_string(m_size) + " bytes");
    return true;
  }

  bool read_headers() {
    SoftCursor in(m_data, m_size);
    const SfdpHeader sfdp{in.take_le(4), in.take_le(4)};
    if (!in.ok()) return refuse("shorter than the SFDP header (" + std::to_string(kHeaderBytes) + " bytes)");
    if (sfdp.signature != SfdpHeader::kSignature) return refuse("wrong signature: not an SFDP dump");
    m_fields.sfdp_revision = revision_text(sfdp.major(), sfdp.minor());
    if (sfdp.major() != 1) return refuse("SFDP revision " + m_fields.sfdp_revision + ": only major revision 1 is known");
    // The parameter headers follow the SFDP header. Those beyond the declared
    // count are not read: real dumps hold stale ones there that point
    // anywhere.
    const DWORD count = sfdp.header_count();
    for (DWORD number = 1; number <= count; ++number) {
      const ParameterHeaderDwords dwords{in.take_le(4), in.take_le(4)};
      if (!in.ok())
        return refuse("parameter header " + std::to_string(number) + " of " + std::to_string(count) +
                      " lies past the end of the dump");
      m_headers.push_back({number, dwords.id(), dwords.minor(), dwords.major(), dwords.length(), dwords.pointer()});
    }
    // Every table a header names lies inside the dump, whether it is read or not.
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
    // On equal revisions the earlier header wins, as only a strictly higher one replaces it. The
    // pointer returned refers into m_headers, which must not grow while it is in use; nothing is
    // added after read_headers.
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
    if (header.dwords < BasicTable::kBasicDwordsLeast)
      return refuse("the basic flash parameter table has " + std::to_string(header.dwords) +
                    " DWORDs; it needs at least " + std::to_string(BasicTable::kBasicDwordsLeast) +
                    " (density and erase types)");
    const DWORD defined = dwords_defined(header.minor);
    const DWORD read = std::min(header.dwords, kBasicDwordsMost);
    if (header.dwords != defined)
      m_fields.notes.push_back("the basic flash parameter table of revision " + m_fields.basic_table_revision +
                               " states " + std::to_string(header.dwords) + " DWORDs where its revision defines " +
                               std::to_string(defined) + ": " + std::to_string(read) + " are read");
    std::vector<DWORD> dwords;
    if (!read_dwords(header.pointer, read, dwords, "the basic flash parameter table")) return false;
    m_basic.assign(std::move(dwords));
    return read_density() && read_addressing() && read_erase_types();
  }

  bool read_density() {
    if (m_basic.dword(2) == 0 || m_basic.dword(2) == 0xFFFFFFFF) return refuse("the density DWORD is 0 or all FF");
    QWORD density = 0;  // bits
    if (m_basic.density_is_exponent()) {
      const DWORD exponent = m_basic.density_value();
      if (exponent < 3 || exponent > 38) return refuse("density 2^" + std::to_string(exponent) + " bits is no flash size");
      density = QWORD(1) << exponent;
    } else {
      density = QWORD(m_basic.density_value()) + 1;
    }
    if (density % 8 != 0 || density / 8 > kLargestSize)
      return refuse("density " + std::to_string(density) + " bits is no flash size");
    m_fields.size_bytes = density / 8;
    return true;
  }

  bool read_addressing() {
    static constexpr const char* kAddressing[] = {"3-byte only", "3-byte or 4-byte", "4-byte only"};
    const DWORD code = m_basic.address_bytes();
    if (code == 3) return refuse("the address bytes field holds the reserved value 3");
    m_fields.addressing = kAddressing[code];
    m_fields.byte4_addressing = code == 2 || m_fields.size_bytes > kThreeByteLimit;
    if (code == 0 && m_fields.byte4_addressing)
      m_fields.notes.push_back("the table says 3-byte addressing only, but above 16 MiB a part is addressed with 4 bytes");
    return true;
  }

  bool read_erase_types() {
    for (DWORD n = 1; n <= kEraseTypes; ++n) {
      const EraseTypeField field = m_basic.erase_type(n);
      EraseType& type = erase(n);
      type.opcode = field.opcode;
      if (field.exponent == 0) continue;
      if (field.exponent == 0xFF || field.exponent > 31)
        return refuse("erase type " + std::to_string(n) + " has the size exponent " + std::to_string(field.exponent));
      type.bytes = DWORD(1) << field.exponent;
      if (m_fields.size_bytes % type.bytes != 0)
        return refuse("erase type " + std::to_string(n) + " (" + std::to_string(type.bytes) +
                      " bytes) does not divide the size (" + std::to_string(m_fields.size_bytes) + " bytes)");
      m_fields.erase_sizes.push_back(type.bytes);
    }
    if (m_fields.erase_sizes.empty()) return refuse("the basic flash parameter table lists no erase type");
    return true;
  }

  bool read_four_byte_table() {
    const ParameterHeader* header = table(kFourByteTableId);
    if (header == nullptr) return true;
    m_fields.four_byte_instruction_table = true;
    if (header->dwords < FourByteTable::kDwordsRead)
      return refuse("the 4-byte address instruction table has " + std::to_string(header->dwords) +
                    " DWORDs; it needs " + std::to_string(FourByteTable::kDwordsRead));
    std::vector<DWORD> dwords;
    if (!read_dwords(header->pointer, FourByteTable::kDwordsRead, dwords, "the 4-byte address instruction table"))
      return false;
    const FourByteTable four_byte{dwords[0], dwords[1]};
    for (DWORD n = 1; n <= kEraseTypes; ++n)
      if (four_byte.erase_supported(n)) erase(n).opcode_4byte = four_byte.erase_opcode(n);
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
      if (!sector_map::is_map(descriptor)) {
        at += sector_map::kCommandDwords;
        continue;
      }
      const DWORD regions = sector_map::region_count(descriptor);
      if (at + 1 + regions > map.size()) return refuse("a map of the sector map table runs past the table's end");
      QWORD covered = 0;
      for (DWORD r = 0; r < regions; ++r) {
        const DWORD region = map[at + 1 + r];
        covered += sector_map::region_bytes(region);
        m_regions.push_back({sector_map::region_bytes(region), sector_map::region_erase_types(region)});
      }
      if (covered != m_fields.size_bytes)
        return refuse("the sector map covers " + std::to_string(covered) + " bytes, not the size (" +
                      std::to_string(m_fields.size_bytes) + ")");
      return true;
    }
    return refuse("the sector map table holds no map");
  }

  // Erase type n, 1 to 4.
  EraseType& erase(DWORD n) { return m_erase[n - 1]; }
  const EraseType& erase(DWORD n) const { return m_erase[n - 1]; }

  bool carries_sector_erase(DWORD n) const {
    return erase(n).bytes != 0 &&
           (erase(n).opcode == kSectorEraseOpcode || erase(n).opcode_4byte == kSectorErase4ByteOpcode);
  }

  // The largest erase type among `types` (bit n-1 for type n) that `pick`
  // accepts and that divides `bytes`; 0 when none does.
  template <typename Pick>
  DWORD largest(BYTE types, QWORD bytes, Pick&& pick) const {
    DWORD best = 0;
    for (DWORD n = 1; n <= kEraseTypes; ++n)
      if ((types >> (n - 1) & 1) && erase(n).bytes != 0 && pick(n) && bytes % erase(n).bytes == 0)
        best = std::max(best, erase(n).bytes);
    return best;
  }

  bool choose_sector() {
    const auto sector_erase = [this](DWORD n) { return carries_sector_erase(n); };
    const auto any = [](DWORD) { return true; };
    DWORD carrying = 0;
    for (DWORD n = 1; n <= kEraseTypes; ++n) carrying += carries_sector_erase(n) ? 1 : 0;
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

  // The typical times of the basic table (DWORDs 10 and 11) with their
  // maximums, and the page size.
  bool read_times() {
    if (!m_basic.has_times()) return true;
    if (m_basic.dword(10) == 0xFFFFFFFF || m_basic.dword(11) == 0xFFFFFFFF)
      return refuse("the erase or program time DWORD of the basic flash parameter table is all FF");
    for (DWORD n = 1; n <= kEraseTypes; ++n) {
      if (erase(n).bytes != m_fields.sector_bytes) continue;
      m_fields.sector_erase_typical_ms = m_basic.erase_time(n).typical(kEraseUnitsMs);
      m_fields.sector_erase_max_ms = m_fields.sector_erase_typical_ms * m_basic.erase_max_factor();
      break;
    }
    m_fields.page_bytes = DWORD(1) << m_basic.page_size_exponent();
    if (m_fields.page_bytes > m_fields.sector_bytes)
      return refuse("the page (" + std::to_string(m_fields.page_bytes) + " bytes) is larger than the sector");
    m_fields.page_program_typical_us = m_basic.page_program_time().typical(kPageProgramUnitsUs);
    m_fields.page_program_max_us = m_fields.page_program_typical_us * m_basic.program_max_factor();
    m_fields.chip_erase_typical_ms = m_basic.chip_erase_time().typical(kChipEraseUnitsMs);
    m_fields.chip_erase_max_ms = m_fields.chip_erase_typical_ms * m_basic.program_max_factor();
    return true;
  }

  void fill_not_given() {
    std::vector<std::string>& not_given = m_fields.not_given;
    if (m_fields.page_bytes == 0) not_given.push_back("page size (the basic table is too short to hold it)");
    if (!m_basic.has_times())
      not_given.push_back("erase and program times: bulk_erase_time, sec_erase_time, program_utime (the basic "
                          "table is too short to hold them)");
    if (m_fields.sector_erase_max_ms == 0 && m_basic.has_times())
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
    BYTE types;  // bit n-1 for erase type n
  };

  const BYTE* m_data;
  DWORD m_size;
  ZORDEV_SFDP_FIELDS& m_fields;
  std::string m_refusal;
  std::vector<ParameterHeader> m_headers;
  BasicTable m_basic;
  EraseType m_erase[kEraseTypes];
  std::vector<Region> m_regions;
};

}  // namespace

// Clears both outputs first, so nothing from an earlier dump survives. On false, refusal says why
// and fields may be partly filled; they are not to be used as a result.
bool ZORDEV_SFDP::parse(const BYTE* data, DWORD size, ZORDEV_SFDP_FIELDS& fields, std::string& refusal) {
  fields = ZORDEV_SFDP_FIELDS{};
  refusal.clear();
  return Parser(data, size, fields).parse(refusal);
}

namespace {

constexpr QWORD kMegabitBytes = QWORD(1) << 17;
constexpr QWORD kKilobyte = 1024;
constexpr DWORD kIdBytesUsed = 3;
// The ranges of the record's times (seconds, seconds, microseconds).
constexpr QWORD kLongestBulkErase = 900;
constexpr QWORD kLongestSectorErase = 60;
constexpr QWORD kShortestProgramUs = 1000;
constexpr QWORD kLongestProgramUs = 1000000;

// Rounds up, so that a wait is never shorter than the tables' maximum: 3840 ms in units of 1000
// becomes 4 s, where plain division would give 3.
QWORD ceiling(QWORD value, QWORD unit) { return (value + unit - 1) / unit; }

// The first flash maker of the maker byte, shortened to its first name.
std::string default_maker(BYTE code) {
  const std::vector<std::string> makers = zordev::makers::flash_makers_of(code);
  if (makers.empty()) return "UNKNOWN";
  // When no separator is found, find_first_of gives the largest size_t, so the minimum leaves the
  // limit of 19 characters in force.
  return makers.front().substr(0, std::min(makers.front().find_first_of("/ ("), size_t(19)));
}

// A size as a whole number of its field's unit; one that is none is left
// out of the answers and said.
void add_size(ZORDEV_SFDP_DEFINITION& made, const char* field, QWORD bytes, QWORD unit) {
  if (bytes % unit == 0)
    made.answers[field] = std::to_string(bytes / unit);
  else
    made.unheld.push_back({field, bytes, unit});
}

// A time of the tables in the record's unit and range. Waiting longer than
// the part needs is safe, so a time below the range is raised to its start;
// one above it is cut to its end, the longest the record can carry (said, as
// the programmer may then give up early on a slow part).
void add_time(ZORDEV_SFDP_DEFINITION& made, const char* field, QWORD value, QWORD unit, const char* unit_name,
              QWORD shortest, QWORD longest) {
  if (value == 0) return;
  const QWORD in_units = ceiling(value, unit);
  const QWORD kept = std::clamp(in_units, shortest, longest);
  made.answers[field] = std::to_string(kept);
  if (kept != in_units)
    made.defaults.push_back({field, std::to_string(kept),
                             "the tables' maximum (" + std::to_string(in_units) + " " + unit_name +
                                 ") lies outside what the record holds"});
}

void add_times(const ZORDEV_SFDP_FIELDS& fields, ZORDEV_SFDP_DEFINITION& made) {
  add_time(made, "bulk_erase_time", fields.chip_erase_max_ms, 1000, "s", 1, kLongestBulkErase);
  add_time(made, "sec_erase_time", fields.sector_erase_max_ms, 1000, "s", 1, kLongestSectorErase);
  add_time(made, "program_utime", fields.page_program_max_us, 1, "us", kShortestProgramUs, kLongestProgramUs);
}

}  // namespace

ZORDEV_SFDP_DEFINITION ZORDEV_SFDP::definition(const ZORDEV_SFDP_FIELDS& fields, const BYTE* id, DWORD count) {
  ZORDEV_SFDP_DEFINITION made;
  ZORDEV_FLASH_ANSWERS& answers = made.answers;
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
  add_size(made, "memory_density_mbit", fields.size_bytes, kMegabitBytes);
  add_size(made, "sector_size_kbyte", fields.sector_bytes, kKilobyte);
  answers["byte4_addressing"] = fields.byte4_addressing ? "Y" : "N";
  add_times(fields, made);

  const auto stated = [&](const char* field, const std::string& value, const char* why) {
    answers[field] = value;
    made.defaults.push_back({field, value, why});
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
  return made;
}
