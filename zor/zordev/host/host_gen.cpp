// Directories of the suite and small text helpers.
#include "zordev/host/host_gen.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "zordev/host/host_cfg.h"
#include "zordev/host/host_platform.h"
#include "zordev/host/host_testing.h"

using zor_host::platform::path_from_utf8;
using zor_host::platform::utf8_of;

namespace {

// Works out where the suite's files live and supplies small text routines that do not depend on
// the locale for letter case. The directory getters first honour a setting, then fall back to a
// share directory computed relative to the loaded module. The module directory comes from a test
// override guarded by a mutex, or else from looking up which module holds an anchor address kept
// in an atomic. Nothing is cached, so a new anchor or override takes effect on the next call.
std::mutex& module_override_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& module_override() {
  static std::string directory;
  return directory;
}

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// A root ("/", "C:\\") keeps its separator.
std::string without_trailing_separator(std::string path) {
  while (path.size() > 1 && is_separator(path.back()) && path[path.size() - 2] != ':') path.pop_back();
  return path;
}

// Constant-initialised, so zor_dev may register before any other static
// object of this library is built.
std::atomic<const void*> g_module_anchor{nullptr};

// The file of the module that holds the anchor; of this one when none is
// registered (zor_host is installed beside zor_dev).
std::filesystem::path loaded_module_file() {
  const void* anchor = g_module_anchor.load();
  if (anchor == nullptr) anchor = reinterpret_cast<const void*>(&gen_get_module_path);
#ifdef _WIN32
  return zor_host::platform::module_file_containing(anchor);
#else
  Dl_info info{};
  // An empty path tells loaded_module_directory that the lookup failed, and it then answers ".".
  if (dladdr(anchor, &info) == 0 || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname);
#endif
}

std::string loaded_module_directory() {
  const std::filesystem::path file = loaded_module_file();
  if (file.empty()) return ".";
  std::error_code error;
  // Resolving symbolic links first means a module reached through a link yields the directory of
  // the real file, so the "../share" step starts from the actual installation.
  std::filesystem::path module = std::filesystem::canonical(file, error);
  if (error) module = std::filesystem::absolute(file);
  return without_trailing_separator(utf8_of(module.parent_path()));
}

std::string default_share_directory() {
  // The ".." is folded textually, without touching the disk: a module in /opt/suite/lib gives
  // /opt/suite/share/zordev. The result need not exist.
  const std::filesystem::path share = path_from_utf8(gen_get_module_path()) / ".." / "share" / "zordev";
  return without_trailing_separator(utf8_of(share.lexically_normal()));
}

std::string setting_or_default_share(const char* setting) {
  // An empty setting counts as unset, so the default directory applies in both cases.
  const std::string value = cfg_get_value(setting);
  if (!value.empty()) return without_trailing_separator(value);
  return default_share_directory();
}

// The cast is required because isspace is undefined for negative values, which bytes from 0x80 up
// become where char is signed.
bool is_white_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string gen_get_device_db_fullpath() { return setting_or_default_share("ZOR_DEVICE_DB_DIR"); }

std::string gen_get_module_path() {
  {
    // The lock covers only the test and the copy of the override, and is released before the
    // slower file system lookup.
    std::lock_guard<std::mutex> lock(module_override_mutex());
    if (!module_override().empty()) return module_override();
  }
  return loaded_module_directory();
}

std::string gen_get_morvale_path() { return setting_or_default_share("ZOR_SUITE_ROOT"); }

// The exchange stores the new anchor and fetches the old one in one atomic step, so a caller can
// put the previous anchor back later.
const void* gen_set_module_anchor(const void* address) { return g_module_anchor.exchange(address); }

void gen_set_module_path_for_testing(const std::string& directory) {
  std::lock_guard<std::mutex> lock(module_override_mutex());
  module_override() = without_trailing_separator(directory);
}

// Narrows the half-open range [first, last) from both ends. Text made only of white space ends
// with first equal to last and gives an empty string.
std::string gen_remove_leading_and_trailing_white_spaces(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && is_white_space(text[first])) ++first;
  while (last > first && is_white_space(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string gen_echo_text(const std::string& text, size_t most) {
  std::string echo;
  size_t taken = 0;
  for (; taken < text.size() && taken < most; ++taken) {
    if (!gen_is_control_byte(text[taken])) {
      echo += text[taken];
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[taken]);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    echo += std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
  }
  if (taken < text.size()) echo += "... (" + std::to_string(text.size()) + " bytes)";
  return echo;
}

int gen_stricmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int left = gen_ascii_folded(*a);
    const int right = gen_ascii_folded(*b);
    // Folded bytes compare as unsigned values, so bytes from 0x80 up sort after ASCII. A shorter
    // text meets its NUL first: "ab" against "ABC" compares 0 with 'c' and gives -1.
    if (left != right) return left < right ? -1 : 1;
    // Both bytes are equal here, so one NUL means both texts have ended.
    if (left == 0) return 0;
  }
}

void stl_tolower(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void stl_toupper(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void gen_ascii_toupper(std::string& text) { stl_toupper(text); }

void gen_itoa(int value, std::string& out, int radix) {
  out.clear();
  // The output is already cleared, so an unsupported radix leaves it empty.
  if (radix < 2 || radix > 36) return;
  const bool negative = value < 0;
  // Widen first: the magnitude of INT_MIN does not fit in an int.
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(value))
                                          : static_cast<unsigned long long>(value);
  // Digits come out lowest first and are each inserted at the front. The body runs at least once,
  // so 0 gives "0"; -255 in radix 16 has magnitude 255 and gives "-ff".
  do {
    const int digit = static_cast<int>(magnitude % static_cast<unsigned>(radix));
    out.insert(out.begin(), static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
    magnitude /= static_cast<unsigned>(radix);
  } while (magnitude != 0);
  if (negative) out.insert(out.begin(), '-');
}

char* gen_strcat(char* dest, const char* src) { return std::strcat(dest, src); }

QWORD gen_local_strtoQWORD(const char* text, char** end, int base) {
  QWORD value = 0;
  const char* cursor = text;
  for (; *cursor; ++cursor) {
    const int digit = gen_digit_value(*cursor, base);
    if (digit < 0) break;
    // Past 64 bits the value stays at the largest one: wrapping would make a
    // huge number pass for a small one.
    const QWORD radix = static_cast<QWORD>(base);
    // Dividing the limit avoids overflowing in the test itself. In base 10, 1844674407370955161
    // followed by 5 still fits exactly, while a following 6 lowers the bound to
    // 1844674407370955160 and saturates. Later digits keep the value there but are still consumed,
    // so the end position is past the whole number.
    const QWORD largest = ~QWORD{0};
    value = value > (largest - static_cast<QWORD>(digit)) / radix ? largest
                                                                   : value * radix + static_cast<QWORD>(digit);
  }
  if (end) *end = const_cast<char*>(cursor);
  return value;
}

void MEM_DETAIL::stl_raw_sprintf(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  // Formatting consumes a va_list, so the measuring pass works on a copy and leaves the original
  // for the second pass.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // Format into a separate buffer: `out` may be one of the arguments.
  std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  // The explicit length leaves out the terminating NUL; a formatting error, reported as a negative
  // length, gives an empty text.
  out->assign(buffer.data(), static_cast<size_t>(length > 0 ? length : 0));
}

MEM_INITIALIZER::MEM_INITIALIZER(const char* /*module*/) {}
