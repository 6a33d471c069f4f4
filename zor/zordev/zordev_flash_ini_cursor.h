// Internal: the bounds-checked reader of the flash settings file and of
// typed parameter images. It fails softly, as these formats ask (a damaged
// file reads as "not found", never as a report): a read that does not fit
// the buffer returns false, reads nothing and leaves the position where it
// was. The compiled databases and the naming data read through the
// reporting Reader of zordev_byte_stream.h.
#pragma once

#include <string>

#include "zordev/host/host_types.h"

namespace zordev::flash_ini {

// The file name every report of the settings-file subsystem carries.
inline constexpr const char* kFile = "zordev_flash_ini";

class SoftCursor {
 public:
  SoftCursor(const BYTE* data, DWORD size, DWORD index = 0) : m_data(data), m_size(size), m_index(index) {}

  DWORD index() const { return m_index; }
  bool at_end() const { return m_index >= m_size; }
  // Whether `count` more bytes lie inside the buffer; safe against wrap-around.
  bool fits(DWORD count) const { return m_index <= m_size && count <= m_size - m_index; }

  // `width` bytes (1 to 8), little-endian.
  bool read_le(DWORD width, QWORD& value) {
    if (width == 0 || width > 8 || !fits(width)) return false;
    QWORD result = 0;
    for (DWORD i = width; i-- > 0;) result = (result << 8) | m_data[m_index + i];
    m_index += width;
    value = result;
    return true;
  }

  bool read_dword(DWORD& value) {
    QWORD wide = 0;
    if (!read_le(4, wide)) return false;
    value = static_cast<DWORD>(wide);
    return true;
  }

  // The characters up to a zero byte, which is consumed too.
  bool read_text(std::string& value) {
    for (DWORD end = m_index; end < m_size; ++end) {
      if (m_data[end] != 0) continue;
      value.assign(reinterpret_cast<const char*>(m_data + m_index), end - m_index);
      m_index = end + 1;
      return true;
    }
    return false;
  }

  // A view of the next `count` bytes.
  bool read_bytes(DWORD count, const BYTE*& view) {
    if (!fits(count)) return false;
    view = m_data + m_index;
    m_index += count;
    return true;
  }

 private:
  const BYTE* m_data;
  DWORD m_size;
  DWORD m_index;
};

}  // namespace zordev::flash_ini
