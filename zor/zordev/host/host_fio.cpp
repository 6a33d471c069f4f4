// Paths, file status and the native form the file streams open.
#include "zordev/host/host_fio.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

std::string full_path_of(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

}  // namespace

FIO_PATH::FIO_PATH(const std::string& path) : m_fullpath(full_path_of(path)) {}

FIO_PATH::~FIO_PATH() = default;

bool FIO_FILE_SYSTEM::exists(const char* path) {
  struct stat info{};
  return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool FIO_FILE_SYSTEM::status(const char* path, struct _stat64i32* result) {
  struct stat info{};
  if (!path || !result || ::stat(path, &info) != 0) return false;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > 0xFFFFFFFFULL) return false;
  result->st_size = static_cast<DWORD>(info.st_size);
  return true;
}

std::wstring fio_get_unc_full_path(const char* path) {
  return std::filesystem::path(full_path_of(path ? path : "")).wstring();
}

std::string zor_host::fio_native_path(const char* path) {
  return std::filesystem::path(fio_get_unc_full_path(path)).string();
}
