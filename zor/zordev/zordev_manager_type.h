// Type tags of the database byte stream shared by both compiled databases,
// and the buffer that each manager's stream operations work in.
#pragma once

#include <cstdint>

#include "zordev/host/host_types.h"

enum ZORDEV_MANAGER_TYPE : BYTE {
  ZORDEV_MANAGER_DEVID_ENUM = 0,
  ZORDEV_MANAGER_DEVID_STR = 1,
  ZORDEV_MANAGER_STRING = 2,
  ZORDEV_MANAGER_BOOL = 3,
  ZORDEV_MANAGER_BYTE = 4,
  ZORDEV_MANAGER_WORD = 5,
  ZORDEV_MANAGER_DWORD = 6,
  ZORDEV_MANAGER_ENUM = 7,
  ZORDEV_MANAGER_FAMILY_TBL = 8,
  ZORDEV_MANAGER_DEVICE_TBL = 10,
  ZORDEV_MANAGER_PART_TBL = 11,
};

class ZORDEV_STREAM_SCOPE;

// The buffer a manager's stream operations work in. They receive only a
// pointer into it (BYTE* for readers, BYTE** for writers), so the buffer
// itself is named by a ZORDEV_STREAM_SCOPE, and nothing is read or written
// past its end. A copied manager works in no buffer of its source.
class ZORDEV_STREAM_BUFFER {
 public:
  ZORDEV_STREAM_BUFFER() = default;
  ZORDEV_STREAM_BUFFER(const ZORDEV_STREAM_BUFFER&) {}
  ZORDEV_STREAM_BUFFER& operator=(const ZORDEV_STREAM_BUFFER&) {
    m_begin = nullptr;
    m_size = 0;
    return *this;
  }


 private:
  friend class ZORDEV_STREAM_SCOPE;
  friend class ZORDEV_DEV_INFO_MANAGER;
  friend class ZORDEV_FLASH_MANAGER;

  // Bytes from `data` to the end of the buffer. A pointer outside it, or no
  // buffer at all, is reported ("data inside the stream buffer") with the
  // file name `file`. Inline: a loader asks for every record.
  DWORD room(const BYTE* data, const char* file) const {
    // Compared as addresses, unsigned: a pointer before the buffer (or any
    // pointer but null when there is none) wraps past its end.
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(data) - reinterpret_cast<std::uintptr_t>(m_begin);
    if (offset > m_size) outside(file);
    return m_size - static_cast<DWORD>(offset);
  }
  [[noreturn]] static void outside(const char* file);

  BYTE* m_begin = nullptr;
  DWORD m_size = 0;
};

// Names `size` bytes at `data` as the stream buffer of a manager while it
// lives; the buffer named before comes back afterwards. The manager keeps its
// buffer in a member m_stream and befriends this class.
class ZORDEV_STREAM_SCOPE {
 public:
  template <typename Manager>
  ZORDEV_STREAM_SCOPE(Manager& manager, BYTE* data, DWORD size) : ZORDEV_STREAM_SCOPE(manager.m_stream, data, size) {}
  ZORDEV_STREAM_SCOPE(ZORDEV_STREAM_BUFFER& buffer, BYTE* data, DWORD size)
      : m_buffer(buffer), m_saved_begin(buffer.m_begin), m_saved_size(buffer.m_size) {
    buffer.m_begin = data;
    buffer.m_size = size;
  }
  ~ZORDEV_STREAM_SCOPE() {
    m_buffer.m_begin = m_saved_begin;
    m_buffer.m_size = m_saved_size;
  }
  ZORDEV_STREAM_SCOPE(const ZORDEV_STREAM_SCOPE&) = delete;
  ZORDEV_STREAM_SCOPE& operator=(const ZORDEV_STREAM_SCOPE&) = delete;

 private:
  ZORDEV_STREAM_BUFFER& m_buffer;
  BYTE* m_saved_begin;
  DWORD m_saved_size;
};
