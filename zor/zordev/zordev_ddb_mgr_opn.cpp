// The naming data's OPN table: the part numbers of the OPN enumerations,
// decoded from their base-128 numbers, and its lookups.
#include <algorithm>
#include <memory>
#include <vector>

#include "zordev/zordev_check.h"
#include "zordev/zordev_coding.h"
#include "zordev/zordev_cursor.h"
#include "zordev/zordev_ddb_mgr_internal.h"

namespace {

constexpr DWORD kOpnCountOffset = zordev::ddb::kMagicLength;
constexpr DWORD kOpnFirstEntry = zordev::ddb::kMagicLength + 4;

}  // namespace

using zordev::ddb::kCheckLength;
using zordev::ddb::kFile;

ZORDEV_DDB_OPN_TABLE::ZORDEV_DDB_OPN_TABLE(const BYTE* blob, DWORD cmp_length, DWORD length) {
  const ZORDEV_DDB_BYTES data = zordev::ddb::inflate_verified(blob, cmp_length, length, zordev::ddb::kOpnTexts);
  const DWORD data_size = static_cast<DWORD>(data.size());
  M_MAP = std::make_unique<std::vector<DWORD>>();
  // The count sits before the check value: data_size >= 14 was checked.
  zordev::ReportingCursor count(data.data(), data_size, kOpnCountOffset, kFile, "index < data_size");
  const DWORD enum_count = count.take_le(4);
  ZORDEV_CHECK(kFile, enum_count > 0, "enum_count > 0");
  // Every entry takes at least one byte, so this bounds the reservation.
  M_MAP->reserve(std::min<DWORD>(enum_count, data_size));
  zordev::ReportingCursor numbers(data.data(), data_size - kCheckLength, kOpnFirstEntry, kFile,
                                  "index < (data_size - 4)");
  for (DWORD i = 0; i < enum_count; ++i) {
    const zordev::coding::OpnNumber number =
        zordev::coding::decode_opn_number([&numbers] { return numbers.take_byte(); });
    ZORDEV_CHECK(kFile, number.bits <= 35, "shift <= 35");
    ZORDEV_CHECK(kFile, number.value <= QWORD(0xFFFFFFFF), "dev_enum <= QWORD(0xFFFFFFFF)");
    M_MAP->push_back(static_cast<DWORD>(number.value));
  }
  ZORDEV_CHECK(kFile, numbers.at_end(), "index == (data_size - 4)");
}

int ZORDEV_DDB_OPN_TABLE::entry(DWORD index) const {
  ZORDEV_CHECK(kFile, M_MAP != nullptr, "M_MAP != NULL");
  return index < M_MAP->size() ? static_cast<int>((*M_MAP)[index]) : -1;
}

int ZORDEV_DDB_OPN_TABLE::index_of(int part) const {
  ZORDEV_CHECK(kFile, M_MAP != nullptr, "M_MAP != NULL");
  const auto found = std::find(M_MAP->begin(), M_MAP->end(), static_cast<DWORD>(part));
  return found == M_MAP->end() ? -1 : static_cast<int>(found - M_MAP->begin());
}

DWORD ZORDEV_DDB_OPN_TABLE::size() const {
  ZORDEV_CHECK(kFile, M_MAP != nullptr, "M_MAP != NULL");
  return static_cast<DWORD>(M_MAP->size());
}
