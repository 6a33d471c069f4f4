/*
 * Sets up the state that the fuzz targets share across runs and shapes their raw input. The report
 * handler, the stdout redirection, the scratch directory and the valid definition are
 * function-local statics, made on first use and then kept. The database paths build on the scratch
 * directory and point ZOR_DEVICE_DB_DIR at it. split_mode cuts the mode byte off the body, which
 * naming_blob turns into a compressed blob with a claimed length.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"

namespace zordev_fuzz {

namespace {

struct ScratchDir {
  std::string path;
  ScratchDir() {
    // The process ID in the name keeps fuzzing processes that run side by side out of each other's
    // files.
    const auto base = std::filesystem::temp_directory_path() / ("zordev-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base);
    path = base.string();
  }
  ~ScratchDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would end the process.
    std::filesystem::remove_all(path, ignored);
  }
};

// What a compressed blob inflates to, when it does within 1 MiB.
DWORD inflated_length(const uint8_t* data, size_t size, DWORD fallback) {
  const std::optional<zordev_packed::Bytes> inflated = zordev_packed::inflate(data, size, 1 << 20);
  return inflated ? static_cast<DWORD>(inflated->size()) : fallback;
}

}  // namespace

void install_throwing_handler() {
  // The comma expression drops the result of set_handler and yields true, so the static's
  // initialiser installs the handler just once.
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

std::string compiled_database_path(const std::string& name) {
  silence_stdout();
  cfg_set_value("ZOR_DEVICE_DB_DIR", scratch_dir());
  return scratch_subdir("programmer") + "/" + name;
}

GenerationPaths generation_paths(const std::string& source_name, const std::string& target_name) {
  const std::string target = compiled_database_path(target_name);
  return {scratch_dir() + "/" + source_name, target};
}

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // An empty body may come with a null pointer; the file is still created or truncated.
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

NamingBlob naming_blob(const ModedInput& input) {
  if ((input.mode & 1) != 0) {
    std::vector<uint8_t> image(input.data, input.data + input.size);
    // Must precede the compression below, since it changes the image that gets compressed.
    if ((input.mode & 2) != 0) zordev_packed::set_check_value(image);
    return zordev_packed::naming_blob(image);
  }
  const DWORD adjustment = (input.mode >> 2) & 3;
  const DWORD length = inflated_length(input.data, input.size, static_cast<DWORD>(input.size));
  // Bits 2-3 move the claim by -1 to +2: for a blob inflating to 100 bytes, mode 0 claims 99, mode
  // 4 the exact 100 and mode 12 claims 102.
  return {std::vector<uint8_t>(input.data, input.data + input.size), length + adjustment - 1};
}

std::string definition_of(const std::string& field_text) {
  if (field_text.empty()) return "";
  FlashProbe probe;
  // The password is computed over the field text alone, before "#" and ";" are added.
  return probe.encode_ini(field_text + "#" + probe.gen_ini_password(field_text) + ";");
}

const std::string& valid_definition() {
  static const std::string definition = definition_of(
      "@MICRON@FUZZ_FLASH@0@24@2@186@1@32@0@32@1@NONE@0@0@0@0@0@0@1@134217728@65536@0@0@120@3@1000@0@0@0@255@0@0@"
      "3.3V@");
  return definition;
}

}  // namespace zordev_fuzz
