// Internal: the number codings the library's files share, in one place: the
// little-endian loads and stores of every binary format, the base-128
// numbers of the naming data's OPN table, and the most a deflate stream can
// inflate to. Header-only, as the data generator uses it too.
#pragma once

#include <bit>
#include <cstring>

#include "zordev/host/host_types.h"

// The loads are forced inline: a record's decoder calls them dozens of times,
// where the compiler's size heuristics would otherwise keep them out of line
// (BM_DevInfoPaired and BM_FlashPaired <= 1.5).
#if defined(__GNUC__)
#define ZORDEV_STREAM_INLINE [[gnu::always_inline]] inline
#else
#define ZORDEV_STREAM_INLINE inline
#endif

namespace zordev::coding {

// The little-endian value of the `count` bytes at `at`, at most the size of
// Value. On a little-endian host the bytes are already the value's.
template <typename Value = DWORD>
ZORDEV_STREAM_INLINE Value load_le(const BYTE* at, unsigned count) {
  Value value = 0;
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(&value, at, count);
  else
    for (unsigned i = 0; i < count; ++i) value |= Value(at[i]) << (8 * i);
  return value;
}

// The low `count` (at most 8) bytes of `value` at `at`, lowest first.
inline void store_le(BYTE* at, QWORD value, unsigned count) {
  for (unsigned i = 0; i < count; ++i, value >>= 8) at[i] = static_cast<BYTE>(value);
}

// The same bytes appended to a byte container.
template <typename Bytes>
void append_le(Bytes& out, QWORD value, unsigned count) {
  for (unsigned i = 0; i < count; ++i, value >>= 8) out.push_back(static_cast<BYTE>(value));
}

// An OPN table number: groups of seven bits, lowest first, each in a byte
// whose high bit says that another group follows.
inline constexpr BYTE kOpnMoreFollows = 0x80;

template <typename Bytes>
void append_opn_number(Bytes& out, DWORD value) {
  while (value >= kOpnMoreFollows) {
    out.push_back(static_cast<BYTE>(value | kOpnMoreFollows));
    value >>= 7;
  }
  out.push_back(static_cast<BYTE>(value));
}

// One OPN table number, its bytes fed in order by `next_byte`: its value and
// the bits its groups took, 7 a byte. Groups past 64 bits are dropped; such a
// number is too wide for a DWORD anyway, as `bits` tells.
struct OpnNumber {
  QWORD value = 0;
  QWORD bits = 0;
};

template <typename NextByte>
OpnNumber decode_opn_number(NextByte next_byte) {
  OpnNumber number;
  BYTE byte = 0;
  do {
    byte = next_byte();
    if (number.bits < 64) number.value |= QWORD(byte & 0x7F) << number.bits;
    number.bits += 7;
  } while ((byte & kOpnMoreFollows) != 0);
  return number;
}

// Deflate expands at most about 1032:1; a larger claim is forged.
inline constexpr QWORD kMaxInflateRatio = 1032;

// The largest zlib stream zlib's compress can produce for `count` bytes
// (compressBound's formula), with room to spare: the most a file can need
// for a payload of that length.
inline constexpr QWORD compress_capacity(QWORD count) {
  return count + (count >> 12) + (count >> 14) + (count >> 25) + 64;
}

}  // namespace zordev::coding
