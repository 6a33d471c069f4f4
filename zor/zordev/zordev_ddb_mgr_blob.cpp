// The naming data's blobs: inflating one into a fresh buffer and verifying
// its length, magic and check value.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "zordev/host/host_common.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_coding.h"
#include "zordev/zordev_ddb_mgr_internal.h"

namespace zordev::ddb {

namespace {

constexpr DWORD kSlack = 100;  // room beyond the expected length, so a longer stream is seen as such

// Maps the whole pages of a fresh buffer that inflating `cmp_length` bytes
// can write, in one system call where Linux can: the first write of each
// page is otherwise a fault of its own, some 2 us apiece here, and the
// grammar's buffer spans over a hundred pages (bench/cli). A kernel that
// cannot leaves the pages to fault as they are written.
void map_pages_of(ZORDEV_DDB_BYTES& buffer, DWORD cmp_length) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const QWORD writable = std::min<QWORD>(buffer.size(), zordev::coding::kMaxInflateRatio * cmp_length);
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + writable) & ~(page - 1);
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)buffer;
  (void)cmp_length;
#endif
}

}  // namespace

ZORDEV_DDB_BYTES inflate_verified(const BYTE* blob, DWORD cmp_length, DWORD length, const BlobTexts& texts) {
  ZORDEV_DDB_BYTES data(QWORD(length) + kSlack);
  map_pages_of(data, cmp_length);
  DWORD data_size = static_cast<DWORD>(data.size());
  ZORDEV_CHECK(kFile, zlib_uncompress(data.data(), &data_size, blob, cmp_length) == ZLIB_OK, texts.uncompress);
  ZORDEV_CHECK(kFile, data_size == length, texts.length);
  // Our own guard: the magic and the check value must both fit.
  ZORDEV_CHECK(kFile, data_size >= kMagicLength + kCheckLength, "data_size >= 14");
  data.resize(data_size);
  ZORDEV_CHECK(kFile, std::memcmp(data.data(), "ZORDEV_DDB", kMagicLength) == 0,
               "memcmp(data, \"ZORDEV_DDB\", 10) == 0");
  const DWORD covered = data_size - kCheckLength;
  const DWORD crc32 =
      ~ZOR_COMMON::msb_calculate_crc32(data.data(), 0, covered * 8, 0xFFFFFFFFu, 0x04C11DB7u, true);
  ZORDEV_CHECK(kFile, BYTE(crc32) == data[data_size - 4], "BYTE(crc32) == data[data_size-4]");
  ZORDEV_CHECK(kFile, BYTE(crc32 >> 8) == data[data_size - 3], "BYTE(crc32 >> 8) == data[data_size-3]");
  ZORDEV_CHECK(kFile, BYTE(crc32 >> 16) == data[data_size - 2], "BYTE(crc32 >> 16) == data[data_size-2]");
  ZORDEV_CHECK(kFile, BYTE(crc32 >> 24) == data[data_size - 1], "BYTE(crc32 >> 24) == data[data_size-1]");
  return data;
}

}  // namespace zordev::ddb
