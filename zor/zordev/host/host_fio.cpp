// Paths, file status and the native form the file streams open.
#include "zordev/host/host_fio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "zordev/host/host_platform.h"

using zor_host::platform::path_from_utf8;
using zor_host::platform::utf8_of;

namespace {

#ifndef _WIN32
// An absolute path of plain components only (no empty, "." or ".." one, no
// trailing separator) is its own absolute, normal form; the loaders' paths
// are such, and std::filesystem would take far longer to say so.
bool is_plain_absolute(std::string_view path) {
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  for (size_t begin = 1; begin < path.size();) {
    const size_t end = std::min(path.find('/', begin), path.size());
    const std::string_view component = path.substr(begin, end - begin);
    if (component.empty() || component == "." || component == "..") return false;
    begin = end + 1;
  }
  return true;
}
#endif

std::string full_path_of(const std::string& path) {
  if (path.empty()) return path;
#ifndef _WIN32
  if (is_plain_absolute(path)) return path;
#endif
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path_from_utf8(path), error);
  if (error) return path;
  return utf8_of(absolute.lexically_normal());
}

// The status of a file by its UTF-8 name; false when it cannot be queried.
#ifdef _WIN32
using FileStatus = struct _stat64;
bool query_status(const char* path, FileStatus* info) {
  return _wstat64(path_from_utf8(path).c_str(), info) == 0;
}
bool is_regular(const FileStatus& info) { return (info.st_mode & _S_IFMT) == _S_IFREG; }
#else
using FileStatus = struct stat;
bool query_status(const char* path, FileStatus* info) { return ::stat(path, info) == 0; }
bool is_regular(const FileStatus& info) { return S_ISREG(info.st_mode); }
#endif

// The file system's calls behind fio_read_file.
#ifdef _WIN32
int open_for_reading(const char* path) {
  return _wopen(zor_host::fio_native_path(path).c_str(), _O_RDONLY | _O_BINARY);
}
bool regular_size(int descriptor, QWORD* size) {
  struct _stat64 info{};
  if (_fstat64(descriptor, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG || info.st_size < 0) return false;
  *size = static_cast<QWORD>(info.st_size);
  return true;
}
long long read_some(int descriptor, BYTE* into, DWORD count) {
  return _read(descriptor, into, count > 0x40000000u ? 0x40000000u : count);
}
void close_descriptor(int descriptor) { _close(descriptor); }
#else
// The native path is the full path's bytes as they are. Non-blocking, so
// that a FIFO in the file's place cannot stall the open; it is then refused
// as not a regular file. Regular files read as ever.
int open_for_reading(const char* path) {
  return ::open(full_path_of(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}
bool regular_size(int descriptor, QWORD* size) {
  struct stat info{};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
  *size = static_cast<QWORD>(info.st_size);
  return true;
}
long long read_some(int descriptor, BYTE* into, DWORD count) { return ::read(descriptor, into, count); }
void close_descriptor(int descriptor) { ::close(descriptor); }
#endif

class Descriptor {
 public:
  explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
  ~Descriptor() {
    if (m_descriptor >= 0) close_descriptor(m_descriptor);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_descriptor; }

 private:
  int m_descriptor;
};

// Up to `count` bytes; fewer only at the end of the file or on an error.
DWORD read_fully(int descriptor, BYTE* into, DWORD count) {
  DWORD done = 0;
  while (done < count) {
    const long long got = read_some(descriptor, into + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<DWORD>(got);
  }
  return done;
}

}  // namespace

FIO_PATH::FIO_PATH(const std::string& path) : m_fullpath(full_path_of(path)) {}

FIO_PATH::~FIO_PATH() = default;

bool FIO_FILE_SYSTEM::exists(const char* path) {
  FileStatus info{};
  return path && query_status(path, &info) && is_regular(info);
}

bool FIO_FILE_SYSTEM::status(const char* path, struct _stat64i32* result) {
  FileStatus info{};
  if (!path || !result || !query_status(path, &info)) return false;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > 0xFFFFFFFFULL) return false;
  result->st_size = static_cast<DWORD>(info.st_size);
  return true;
}

std::wstring fio_get_unc_full_path(const char* path) { return zor_host::fio_native_path(path).wstring(); }

std::filesystem::path zor_host::fio_native_path(const char* path) {
  return path_from_utf8(full_path_of(path ? path : ""));
}

FIO_FILE_CONTENT fio_read_file(const char* path) {
  FIO_FILE_CONTENT content;
  if (!path) return content;
  const Descriptor file(open_for_reading(path));
  if (file.get() < 0) {
    // Missing is told from present but unreadable as the status query
    // followed by an open tells them.
    struct _stat64i32 info{};
    content.found = FIO_FILE_SYSTEM::exists(path) && FIO_FILE_SYSTEM::status(path, &info);
    content.size = content.found ? static_cast<DWORD>(info.st_size) : 0;
    return content;
  }
  QWORD size = 0;
  if (!regular_size(file.get(), &size) || size > 0xFFFFFFFFull) return content;
  content.found = true;
  content.opened = true;
  content.size = static_cast<DWORD>(size);
  content.bytes.resize(content.size);
  content.bytes.resize(read_fully(file.get(), content.bytes.data(), content.size));
  return content;
}
