#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"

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

void put_le32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> zlib_stream(const uint8_t* data, size_t size) {
  // compressBound's formula, with room to spare.
  std::vector<uint8_t> stream(size + size / 1000 + 64);
  DWORD produced = static_cast<DWORD>(stream.size());
  if (zlib_compress(stream.data(), &produced, data, static_cast<DWORD>(size)) != ZLIB_OK)
    finding("the harness could not compress a payload");
  stream.resize(produced);
  return stream;
}

// What a compressed blob inflates to, when it does within 1 MiB.
DWORD inflated_length(const uint8_t* data, size_t size, DWORD fallback) {
  constexpr DWORD kLimit = 1 << 20;
  std::vector<uint8_t> out(kLimit);
  DWORD produced = kLimit;
  return zlib_uncompress(out.data(), &produced, data, static_cast<DWORD>(size)) == ZLIB_OK ? produced : fallback;
}

// The naming blobs' check value: CRC-32/BZIP2 of every byte before it, least
// significant byte first.
void set_check_value(std::vector<uint8_t>& image) {
  if (image.size() < 4) return;
  const DWORD covered = static_cast<DWORD>(image.size() - 4);
  const DWORD crc = ~ZOR_COMMON::msb_calculate_crc32(image.data(), 0, covered * 8, 0xFFFFFFFFu, 0x04C11DB7u, true);
  for (DWORD i = 0; i < 4; ++i) image[covered + i] = static_cast<uint8_t>(crc >> (8 * i));
}

}  // namespace

void install_throwing_handler() {
  static const bool installed = (MSG_INTERNAL_ERROR::set_handler(throwing_report_handler()), true);
  (void)installed;
}

void finding(const std::string& what) {
  std::fprintf(stderr, "zordev fuzz finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

const std::string& scratch_dir() {
  static const ScratchDir dir;
  return dir.path;
}

std::string scratch_subdir(const std::string& subdirectory) {
  const std::filesystem::path path = std::filesystem::path(scratch_dir()) / subdirectory;
  std::filesystem::create_directories(path);
  return path.string();
}

GenerationPaths generation_paths(const std::string& source_name, const std::string& target_name) {
  silence_stdout();
  const std::string& dir = scratch_dir();
  cfg_set_value("ZOR_DEVICE_DB_DIR", dir);
  return {dir + "/" + source_name, scratch_subdir("programmer") + "/" + target_name};
}

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (size != 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  write_bytes(path, bytes.data(), bytes.size());
}

std::string shipped_share_dir() { return ZORDEV_SHARE_DIR_BUILT; }
std::string shipped_data_dir() { return ZORDEV_DATA_DIR; }

void silence_stdout() {
#ifdef _WIN32
  static const bool silenced = std::freopen("NUL", "w", stdout) != nullptr;
#else
  static const bool silenced = std::freopen("/dev/null", "w", stdout) != nullptr;
#endif
  (void)silenced;
}

ModedInput split_mode(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  return {data[0], data + 1, size - 1};
}

std::vector<uint8_t> compiled_database(std::string_view magic, std::string_view identifier, const uint8_t* payload,
                                       size_t size) {
  std::vector<uint8_t> file(magic.begin(), magic.end());
  file.insert(file.end(), identifier.begin(), identifier.end());
  put_le32(file, static_cast<uint32_t>(size));
  const std::vector<uint8_t> stream = zlib_stream(payload, size);
  file.insert(file.end(), stream.begin(), stream.end());
  file.push_back(0);
  file.push_back(0);
  return file;
}

NamingBlob naming_blob(const ModedInput& input) {
  if ((input.mode & 1) != 0) {
    std::vector<uint8_t> image(input.data, input.data + input.size);
    if ((input.mode & 2) != 0) set_check_value(image);
    return {zlib_stream(image.data(), image.size()), static_cast<DWORD>(image.size())};
  }
  const DWORD adjustment = (input.mode >> 2) & 3;
  const DWORD length = inflated_length(input.data, input.size, static_cast<DWORD>(input.size));
  return {std::vector<uint8_t>(input.data, input.data + input.size), length + adjustment - 1};
}

std::string definition_of(const std::string& field_text) {
  if (field_text.empty()) return "";
  FlashProbe probe;
  return probe.encode_ini(field_text + "#" + probe.gen_ini_password(field_text) + ";");
}

const std::string& valid_definition() {
  static const std::string definition = definition_of(
      "@MICRON@FUZZ_FLASH@0@24@2@186@1@32@0@32@1@NONE@0@0@0@0@0@0@1@134217728@65536@0@0@120@3@1000@0@0@0@255@0@0@"
      "3.3V@");
  return definition;
}

}  // namespace zordev_fuzz
