#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zordev_fuzz {

namespace {

struct ScratchDir {
  std::string path;
  ScratchDir() {
    const auto base = std::filesystem::temp_directory_path() / ("zordev-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base);
    path = base.string();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& scratch_dir() {
  static const ScratchDir dir;
  return dir.path;
}

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace zordev_fuzz
