// Paths, file status, the native form the file streams open, the whole-file
// read and the atomic file replacement.
#include "zordev/host/host_fio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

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

// The file system's calls behind fio_replace_file.
#ifdef _WIN32
int create_for_writing(const std::filesystem::path& file) {
  return _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long long write_some(int descriptor, const BYTE* from, size_t count) {
  return _write(descriptor, from, static_cast<unsigned>(std::min<size_t>(count, 0x40000000u)));
}
bool sync_descriptor(int descriptor) { return _commit(descriptor) == 0; }
bool close_checked(int descriptor) { return _close(descriptor) == 0; }
void remove_file(const std::filesystem::path& file) { _wunlink(file.c_str()); }
int process_id() { return _getpid(); }
bool is_write_protected(const std::filesystem::path& file) { return zor_host::platform::is_read_only(file); }
// The file that is replaced is writable, so its permissions are a new file's.
bool take_permissions(int /*descriptor*/, const std::filesystem::path& /*from*/) { return true; }
bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  return zor_host::platform::move_file_replacing(from, to);
}
// The move was written through; there is no directory to sync.
void sync_directory(const std::filesystem::path& /*directory*/) {}
#else
// Not through a link in the temporary's place, which would redirect the
// write elsewhere.
int create_for_writing(const std::filesystem::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
}
long long write_some(int descriptor, const BYTE* from, size_t count) {
  return ::write(descriptor, from, std::min<size_t>(count, 0x40000000u));
}
bool sync_descriptor(int descriptor) { return ::fsync(descriptor) == 0; }
bool close_checked(int descriptor) { return ::close(descriptor) == 0; }
void remove_file(const std::filesystem::path& file) { ::unlink(file.c_str()); }
int process_id() { return static_cast<int>(::getpid()); }
// An existing file that this process may not open for writing; a missing one
// may be created.
bool is_write_protected(const std::filesystem::path& file) {
  return ::access(file.c_str(), W_OK) != 0 && errno != ENOENT;
}
// A missing file leaves the new one with the default permissions.
bool take_permissions(int descriptor, const std::filesystem::path& from) {
  struct stat info{};
  if (::stat(from.c_str(), &info) != 0) return errno == ENOENT;
  return ::fchmod(descriptor, info.st_mode & 07777) == 0;
}
bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}
// Makes the rename itself durable. Some file systems refuse to sync a
// directory; the new file is in place all the same.
void sync_directory(const std::filesystem::path& directory) {
  const Descriptor opened(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() >= 0) ::fsync(opened.get());
}
#endif

bool write_fully(int descriptor, const BYTE* from, size_t count) {
  size_t done = 0;
  while (done < count) {
    const long long wrote = write_some(descriptor, from + done, count - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// The file the new content is written to: closed, and removed unless it was
// put in place, when the object goes.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path file)
      : m_file(std::move(file)), m_descriptor(create_for_writing(m_file)), m_created(m_descriptor >= 0) {}
  ~TemporaryFile() {
    if (m_descriptor >= 0) close_descriptor(m_descriptor);
    if (m_created && !m_kept) remove_file(m_file);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The content on the disk with the permissions of `model`; false when any
  // of it fails. The file is closed either way.
  bool write(const BYTE* data, size_t size, const std::filesystem::path& model) {
    if (m_descriptor < 0) return false;
    const bool written = take_permissions(m_descriptor, model) && write_fully(m_descriptor, data, size) &&
                         sync_descriptor(m_descriptor);
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    return close_checked(descriptor) && written;
  }
  const std::filesystem::path& path() const { return m_file; }
  void keep() { m_kept = true; }

 private:
  std::filesystem::path m_file;
  int m_descriptor;
  bool m_created;
  bool m_kept = false;
};

}  // namespace

FIO_PATH::FIO_PATH(const std::string& path) : m_fullpath(full_path_of(path)) {}

FIO_PATH::~FIO_PATH() = default;

bool FIO_FILE_SYSTEM::exists(const char* path) {
  FileStatus info{};
  return path && query_status(path, &info) && is_regular(info);
}

bool FIO_FILE_SYSTEM::size(const char* path, DWORD* result) {
  FileStatus info{};
  if (!path || !result || !query_status(path, &info)) return false;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > 0xFFFFFFFFULL) return false;
  *result = static_cast<DWORD>(info.st_size);
  return true;
}

bool FIO_FILE_SYSTEM::status(const char* path, struct _stat64i32* result) {
  DWORD length = 0;
  if (!result || !size(path, &length)) return false;
  // Windows' structure holds the size signed: 2 GiB and more read back as
  // DWORD.
  result->st_size = static_cast<decltype(result->st_size)>(length);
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
    DWORD size = 0;
    content.found = FIO_FILE_SYSTEM::exists(path) && FIO_FILE_SYSTEM::size(path, &size);
    content.size = content.found ? size : 0;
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

bool fio_replace_file(const char* path, const BYTE* data, size_t size) {
  if (path == nullptr || *path == '\0' || (data == nullptr && size != 0)) return false;
  const std::filesystem::path target = zor_host::fio_native_path(path);
  // A rename would replace a file whose own permissions forbid writing it.
  if (is_write_protected(target)) return false;
  std::filesystem::path temporary = target;
  temporary += "." + std::to_string(process_id()) + ".tmp";
  TemporaryFile file(temporary);
  if (!file.write(data, size, target) || !rename_over(file.path(), target)) return false;
  file.keep();
  sync_directory(target.parent_path());
  return true;
}
