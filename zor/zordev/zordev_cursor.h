// Internal: the one bounded cursor every binary format of the library reads
// through. A cursor carries its buffer, its position and, for a soft one,
// whether a read has failed; no read leaves the buffer. What a failure does
// is the cursor's policy:
//   Report  the failed read reports its check through the internal-error
//           path (the compiled databases, the naming data) and never returns;
//   Soft    the failed read returns a neutral value (0, an empty view),
//           moves nothing and is noted; every later read fails too, so a
//           caller reads a whole structure and asks ok() once (the settings
//           file and the typed parameter images, where damage reads as "not
//           found"; SFDP dumps, which are refused with a reason).
// The reads are inline, as the loaders decode thousands of values per file;
// every report leaves through one cold function.
#pragma once

#include <span>
#include <string_view>

#include "zordev/host/host_types.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_coding.h"

namespace zordev {

enum class OnFailure { Report, Soft };

namespace cursor_detail {

// Static and apart from the cursor, so that a cursor's address never
// escapes: a decoder keeps a local cursor in registers while it stores
// bytes, which may alias anything (BM_DevInfoPaired, BM_FlashPaired <= 1.5).
[[noreturn, gnu::cold, gnu::noinline]] inline void report(const char* file, const char* text, unsigned line) {
  MSG_INTERNAL_ERROR::report(text, kZordevModule, file, static_cast<int>(line));
}

}  // namespace cursor_detail

template <OnFailure policy>
class BoundedCursor {
 public:
  // The check a reporting cursor's read past the end reports, unless its
  // format names its own.
  static constexpr const char* kBoundsText = "index + count <= size";

  // A reporting cursor from `index` on; its reports carry `file` and, for a
  // read past the end, `bounds_text`.
  BoundedCursor(const BYTE* data, DWORD size, DWORD index, const char* file, const char* bounds_text = kBoundsText)
    requires(policy == OnFailure::Report)
      : m_data(data), m_size(size), m_index(index), m_file(file), m_bounds_text(bounds_text) {}
  // A soft cursor from `index` on.
  BoundedCursor(const BYTE* data, DWORD size, DWORD index = 0)
    requires(policy == OnFailure::Soft)
      : m_data(data), m_size(size), m_index(index) {}

  DWORD index() const { return m_index; }
  DWORD size() const { return m_size; }
  bool at_end() const { return m_index >= m_size; }
  // Whether every read so far succeeded; always, for a reporting cursor.
  bool ok() const {
    if constexpr (policy == OnFailure::Soft) return !m_failed;
    return true;
  }
  // Whether `count` more bytes lie inside the buffer; safe against
  // wrap-around at any position.
  ZORDEV_STREAM_INLINE bool fits(QWORD count) const { return m_index <= m_size && count <= m_size - m_index; }

  // A check of the format's own, failed as a read fails: a reporting cursor
  // reports `text` (naming the line of the call), a soft one notes it. True
  // while the cursor is sound.
  ZORDEV_STREAM_INLINE bool expect(bool condition, const char* text, unsigned line = __builtin_LINE()) {
    if (!condition) [[unlikely]]
      fail(text, line);
    return ok();
  }

  ZORDEV_STREAM_INLINE BYTE take_byte() {
    if (!claim(1)) return 0;
    return m_data[m_index++];
  }
  // The little-endian value of the next `count` bytes, at most the size of
  // Value.
  template <typename Value = DWORD>
  ZORDEV_STREAM_INLINE Value take_le(unsigned count) {
    if (count > sizeof(Value)) [[unlikely]] {
      fail("count <= sizeof(value)", __LINE__);
      return 0;
    }
    if (!claim(count)) return 0;
    const BYTE* at = m_data + m_index;
    m_index += count;
    return coding::load_le<Value>(at, count);
  }
  // A view of the next `count` bytes; empty when they do not fit.
  ZORDEV_STREAM_INLINE std::span<const BYTE> take_bytes(QWORD count) {
    if (!claim(count)) return {};
    const std::span<const BYTE> bytes(m_data + m_index, static_cast<size_t>(count));
    m_index += static_cast<DWORD>(count);
    return bytes;
  }
  // The characters up to the next zero byte, which is taken too; empty when
  // no zero byte is left.
  std::string_view take_text() {
    if (ok() && m_index < m_size)
      for (DWORD end = m_index; end < m_size; ++end) {
        if (m_data[end] != 0) continue;
        const std::string_view text(reinterpret_cast<const char*>(m_data + m_index), end - m_index);
        m_index = end + 1;
        return text;
      }
    fail(m_bounds_text, __LINE__);
    return {};
  }
  ZORDEV_STREAM_INLINE void skip(QWORD count) {
    if (claim(count)) m_index += static_cast<DWORD>(count);
  }

  // The next `count` bytes, untaken, for a caller that decodes them itself
  // (BlockReader); null when they do not lie inside the buffer. Nothing is
  // noted.
  ZORDEV_STREAM_INLINE const BYTE* peek(DWORD count) const {
    return ok() && fits(count) ? m_data + m_index : nullptr;
  }

 private:
  // Whether `count` more bytes may be read: they fit, and (soft) nothing
  // failed before.
  ZORDEV_STREAM_INLINE bool claim(QWORD count) {
    if (ok() && fits(count)) [[likely]]
      return true;
    fail(m_bounds_text, __LINE__);
    return false;
  }
  ZORDEV_STREAM_INLINE void fail(const char* text, unsigned line) {
    if constexpr (policy == OnFailure::Report)
      cursor_detail::report(m_file, text, line);
    else
      m_failed = true;
  }

  const BYTE* m_data;
  DWORD m_size;
  DWORD m_index;
  const char* m_file = nullptr;
  const char* m_bounds_text = kBoundsText;
  bool m_failed = false;
};

using ReportingCursor = BoundedCursor<OnFailure::Report>;
using SoftCursor = BoundedCursor<OnFailure::Soft>;

}  // namespace zordev
