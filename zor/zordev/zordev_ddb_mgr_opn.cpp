// The naming data's OPN table: the part numbers of the OPN enumerations,
// decoded from their base-128 numbers, and its lookups.
#include <algorithm>
#include <memory>
#include <vector>

#include "zordev/zordev_check.h"
#include "zordev/zordev_ddb_mgr_internal.h"

namespace {

constexpr DWORD kOpnCountOffset = zordev::ddb::kMagicLength;
constexpr DWORD kOpnFirstEntry = zordev::ddb::kMagicLength + 4;

// The naming data's checks of a read past its end.
constexpr const char* kInside = "index < data_size";

}  // namespace

using zordev::ddb::kCheckLength;
using zordev::ddb::kFile;
using zordev::ddb::reader_of;
using zordev::byte_stream::Reader;

ZORDEV_DDB_OPN_TABLE::ZORDEV_DDB_OPN_TABLE(const BYTE* blob, DWORD cmp_length, DWORD length) {
  const ZORDEV_DDB_BYTES data = zordev::ddb::inflate_verified(blob, cmp_length, length, zordev::ddb::kOpnTexts);
  const DWORD data_size = static_cast<DWORD>(data.size());
  M_MAP = std::make_unique<std::vector<DWORD>>();
  // The count sits before the check value: data_size >= 14 was checked.
  const Reader in = reader_of(data, data_size);
  DWORD enum_count = 0;
  for (DWORD k = 0; k < 4; ++k) enum_count |= DWORD(in.byte_at(kOpnCountOffset + k, kInside)) << (8 * k);
  ZORDEV_CHECK(kFile, enum_count > 0, "enum_count > 0");
  // Every entry takes at least one byte, so this bounds the reservation.
  M_MAP->reserve(std::min<DWORD>(enum_count, data_size));
  const Reader numbers = reader_of(data, data_size - kCheckLength);
  DWORD index = kOpnFirstEntry;
  for (DWORD i = 0; i < enum_count; ++i) {
    QWORD dev_enum = 0;
    QWORD shift = 0;
    BYTE byte = 0;
    do {
      ZORDEV_CHECK(kFile, numbers.fits(index, 1), "index < (data_size - 4)");
      byte = numbers.byte_at(index++, kInside);
      // Bits past the 64-bit accumulator are dropped; such a number fails
      // the length check below anyway.
      if (shift < 64) dev_enum |= QWORD(byte & 0x7F) << shift;
      shift += 7;
    } while (byte & 0x80);
    ZORDEV_CHECK(kFile, shift <= 35, "shift <= 35");
    ZORDEV_CHECK(kFile, dev_enum <= QWORD(0xFFFFFFFF), "dev_enum <= QWORD(0xFFFFFFFF)");
    M_MAP->push_back(static_cast<DWORD>(dev_enum));
  }
  ZORDEV_CHECK(kFile, index == numbers.size(), "index == (data_size - 4)");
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
