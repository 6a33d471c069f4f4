// The diagnosis of identification bytes that match no flash record.
#include "zordev/zordev_flash_diagnosis.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "zordev/zordev_flash_capacity_internal.h"
#include "zordev/zordev_flash_check.h"
#include "zordev/zordev_flash_manager_internal.h"
#include "zordev/zordev_flash_match.h"
#include "zordev/zordev_flash_match_internal.h"
#include "zordev/zordev_hex.h"
#include "zordev/zordev_id_bytes.h"
#include "zordev/zordev_maker_tables.h"

namespace {

using zordev::makers::jep106_name;

constexpr BYTE kContinuation = 0x7F;
// The memory type byte follows the maker code, the capacity byte the type.
constexpr DWORD kTypeOffset = 1;
// The capacity byte follows the maker code and the memory type byte.
constexpr DWORD kCapacityOffset = 2;

using zordev::makers::flash_makers_of;
using zordev::hex::byte;

std::string hex_byte(BYTE value) { return "0x" + byte(value); }

bool all_bytes_are(const BYTE* id, DWORD count, BYTE value) {
  // The count test is needed because std::all_of is true for an empty range; without it no bytes
  // would count as both stuck low and stuck high.
  return count > 0 && std::all_of(id, id + count, [value](BYTE each) { return each == value; });
}

// A JEP106 code carries odd parity in bit 7.
bool parity_right(BYTE code) { return std::popcount(static_cast<unsigned>(code)) % 2 == 1; }
// Flipping bit 7 changes the number of set bits by one, so even parity becomes odd while the seven
// code bits stay: 0x6F has six set bits and becomes 0xEF with seven.
BYTE with_parity_corrected(BYTE code) { return static_cast<BYTE>(code ^ 0x80); }

std::string joined(const std::vector<std::string>& names, const char* separator) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
  return text;
}

void diagnose_maker(ZORDEV_FLASH_DIAGNOSIS_REPORT& report, BYTE code) {
  report.maker_code = hex_byte(code);
  report.flash_makers = flash_makers_of(code);
  // Banks count from 1: no continuation byte is bank 1, two of them are bank 3. diagnose() must
  // have counted them before this runs.
  const DWORD bank = report.continuation_bytes + 1;
  const std::string where = "bank " + std::to_string(bank) + ", code " + report.maker_code;
  std::string jep106;
  if (parity_right(code)) {
    if (const char* name = jep106_name(bank, code)) {
      report.jep106_bank = bank;
      report.jep106_name = name;
      jep106 = "JEP106 gives " + where + " to " + report.jep106_name;
    } else {
      jep106 = "JEP106 names no maker at " + where;
    }
  } else {
    // A code with wrong parity is still tried with bit 7 flipped, and the text says that the name
    // rests on a corrected byte. report.maker_code keeps the byte as read. The bank and name
    // fields stay 0 and empty when neither lookup finds a maker.
    const BYTE corrected = with_parity_corrected(code);
    jep106 = report.maker_code + " has even parity, so it is no JEP106 code";
    if (const char* name = jep106_name(bank, corrected)) {
      report.jep106_bank = bank;
      report.jep106_name = name;
      jep106 += "; with its parity bit corrected (" + hex_byte(corrected) + ") it is " + report.jep106_name +
                " in bank " + std::to_string(bank);
    }
  }
  const std::string flash = report.flash_makers.empty()
                                ? "no flash maker known to use " + report.maker_code + " as its ID code"
                                : "the flash maker of ID code " + report.maker_code + " is " +
                                      joined(report.flash_makers, " or ");
  // Flash IDs often carry a maker's code without its continuation bytes, so
  // the flash makers come first and JEP106 second.
  report.maker = flash + "; " + jep106;
}

std::string size_text(unsigned exponent) {
  static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB"};
  const unsigned unit = std::min(exponent / 10, 3u);
  return std::to_string((QWORD(1) << exponent) >> (10 * unit)) + " " + kUnits[unit];
}

// The sizes the data check lets a record of this maker and type carry the
// capacity byte for: the JEDEC 2^n and the maker's own code, which may both
// fit (Spansion's type 0x02 has parts of either).
void guess_capacity(ZORDEV_FLASH_DIAGNOSIS_REPORT& report, BYTE maker, BYTE type, BYTE value) {
  report.capacity_byte = hex_byte(value);
  if (zordev::flash_capacity::is_device_code(maker, type)) {
    report.capacity = "no guess: maker " + hex_byte(maker) + " puts a device code in that byte, no capacity";
    return;
  }
  const std::vector<unsigned> exponents = zordev::flash_capacity::exponents_of(maker, type, value);
  if (exponents.empty()) {
    report.capacity = "no guess: " + report.capacity_byte +
                      " is no capacity under the JEDEC 2^n convention nor a known maker's own code";
    return;
  }
  report.capacity_guess_bytes = QWORD(1) << exponents.front();
  std::string sizes;
  std::string basis;
  for (unsigned exponent : exponents) {
    const char* separator = sizes.empty() ? "" : " or ";
    sizes += separator + size_text(exponent);
    basis += separator + ("2^" + std::to_string(exponent) + " bytes") +
             (exponent == value ? "" : " by the maker's own code");
  }
  report.capacity = "about " + sizes + " (a guess from the capacity byte " + report.capacity_byte + ": " + basis + ")";
}

// The answer behind its continuation codes, and a record's positions behind
// the codes it is written behind: a maker's records are its nearest whatever
// bank prefix the answer or the record carries.
struct Core {
  const BYTE* id;
  DWORD count;

  // Whether the answer holds `expected` where the record compares
  // `position`; a position the answer does not reach agrees with nothing.
  bool agrees(BYTE position, DWORD record_codes, BYTE expected) const {
    if (position == zordev::flash::kNoPosition || position < record_codes) return false;
    const DWORD at = position - record_codes;
    return at < count && id[at] == expected;
  }
  // How far the answer's byte is from `expected`; 256 past its end.
  int distance(BYTE position, DWORD record_codes, BYTE expected) const {
    if (position == zordev::flash::kNoPosition || position < record_codes || position - record_codes >= count)
      return 256;
    return std::abs(int(id[position - record_codes]) - int(expected));
  }
};

struct Candidate {
  DWORD slot;
  DWORD agreeing;
  DWORD compared;
  int distance;  // of the capacity bytes
};

// An answer that selects the record, behind the continuation codes it is
// written behind: "EF 40 17", "01 20 18 00 00".
std::string record_id_text(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, DWORD slot) {
  const std::vector<BYTE> answer = ZORDEV_FLASH_MATCH::answer_of(records, count, slot);
  const DWORD codes = zordev::flash::codes_written(records[slot]);
  return ZORDEV_ID_BYTES::text(answer.data() + codes, static_cast<DWORD>(answer.size()) - codes);
}

// Device-ID records of the maker the answer names (its manufacturer byte
// agrees), most agreeing bytes first, then the nearest capacity byte; at
// most MAX_NEAREST. Silicon-ID records compare no maker and are left out.
void find_nearest(ZORDEV_FLASH_DIAGNOSIS_REPORT& report, const ZORDEV_FLASH_MANAGER& manager, const Core& core) {
  const ZORDEV_SFL_FLASH_INFO* records = manager.get_flash_database();
  std::vector<Candidate> candidates;
  for (DWORD slot = 0; records != nullptr && slot < manager.get_flash_count(); ++slot) {
    const ZORDEV_SFL_FLASH_INFO& record = records[slot];
    const DWORD codes = zordev::flash::codes_written(record);
    if (record.silicon_id || !core.agrees(record.mfc_id_index, codes, record.mfc_id)) continue;
    const bool typed = record.memory_type_index != zordev::flash::kNoPosition;
    const DWORD type = typed && core.agrees(record.memory_type_index, codes, record.memory_type) ? 1 : 0;
    const DWORD memory = core.agrees(record.memory_id_index, codes, record.memory_id) ? 1 : 0;
    candidates.push_back({slot, 1 + type + memory, typed ? 3u : 2u,
                          core.distance(record.memory_id_index, codes, record.memory_id)});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.agreeing != b.agreeing ? a.agreeing > b.agreeing : a.distance < b.distance;
  });
  if (candidates.size() > ZORDEV_FLASH_DIAGNOSIS::MAX_NEAREST) candidates.resize(ZORDEV_FLASH_DIAGNOSIS::MAX_NEAREST);
  for (const Candidate& candidate : candidates) {
    const ZORDEV_SFL_FLASH_INFO& record = records[candidate.slot];
    report.nearest_records.push_back({record.manufacturer_name, record.device_name, candidate.slot,
                                      record_id_text(records, manager.get_flash_count(), candidate.slot),
                                      candidate.agreeing, candidate.compared});
  }
}

}  // namespace

ZORDEV_FLASH_DIAGNOSIS_REPORT ZORDEV_FLASH_DIAGNOSIS::diagnose(const ZORDEV_FLASH_MANAGER& manager, const BYTE* id,
                                                               DWORD count) {
  ZORDEV_FLASH_DIAGNOSIS_REPORT report;
  report.id_bytes = ZORDEV_ID_BYTES::text(id, count);
  const bool stuck_low = all_bytes_are(id, count, 0x00);
  const bool stuck_high = all_bytes_are(id, count, 0xFF);
  report.flash_answered = count > 0 && !stuck_low && !stuck_high;
  if (!report.flash_answered) {
    report.bus = count == 0 ? "no ID bytes were read"
                            : std::string("no flash answered (bus stuck ") + (stuck_low ? "low" : "high") + ")";
    report.next_step = ZORDEV_FLASH_NEXT_STEP::read_again;
    return report;
  }
  while (report.continuation_bytes < count && id[report.continuation_bytes] == kContinuation)
    ++report.continuation_bytes;
  const DWORD code_at = report.continuation_bytes;
  if (code_at < count) {
    diagnose_maker(report, id[code_at]);
  } else {
    report.maker = "only continuation bytes (0x7F): the maker code was not read";
  }
  if (code_at + kCapacityOffset < count)
    guess_capacity(report, id[code_at], id[code_at + kTypeOffset], id[code_at + kCapacityOffset]);
  else
    report.capacity = "no guess: the capacity byte was not read";
  find_nearest(report, manager, Core{id + code_at, count - code_at});
  const zordev::flash::GatedClaimText gated = zordev::flash::gated_claim_text(manager, id, count);
  if (!gated.record.empty()) {
    report.gated_record = gated.record;
    report.gated_setting = gated.setting;
    report.gated = gated.why;
    report.next_step = ZORDEV_FLASH_NEXT_STEP::enable_setting;
    return report;
  }
  report.next_step = ZORDEV_FLASH_NEXT_STEP::define_flash;
  return report;
}

const char* ZORDEV_FLASH_DIAGNOSIS::step_name(ZORDEV_FLASH_NEXT_STEP step) {
  switch (step) {
    case ZORDEV_FLASH_NEXT_STEP::read_again:
      return "read_again";
    case ZORDEV_FLASH_NEXT_STEP::enable_setting:
      return "enable_setting";
    case ZORDEV_FLASH_NEXT_STEP::define_flash:
      break;
  }
  return "define_flash";
}

std::string ZORDEV_FLASH_DIAGNOSIS::step_text(const ZORDEV_FLASH_DIAGNOSIS_REPORT& report) {
  switch (report.next_step) {
    case ZORDEV_FLASH_NEXT_STEP::read_again:
      return "check the flash's supply, wiring and chip select, then read its ID again";
    case ZORDEV_FLASH_NEXT_STEP::enable_setting:
      return "if the flash is that part, set " + report.gated_setting + " (it loads the record) and map again";
    case ZORDEV_FLASH_NEXT_STEP::define_flash:
      break;
  }
  return "define the flash from its own SFDP table or from answers by field name";
}
