// Paths, file status and the native form the file streams open.
#include "zordev/host/host_fio.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>

#include "zordev/host/host_platform.h"

using zor_host::platform::path_from_utf8;
using zor_host::platform::utf8_of;

namespace {

std::string full_path_of(const std::string& path) {
  if (path.empty()) return path;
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
