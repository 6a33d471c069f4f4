// Internal-error reports and debug messages.
#include "zordev/host/host_msg.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "zordev/host/host_cfg.h"
#include "zordev/host/host_testing.h"

namespace {

// Reports internal errors and prints debug messages, with replaceable hooks for both. A fatal
// report goes to the installed handler and, if that is empty or returns, to a default that ends
// the process. Debug messages are formatted once, then printed to stderr if the configured level
// admits them and passed to the sink if there is one. The handler and the sink live in
// function-local statics, so they are built on first use.
std::mutex& handler_mutex() {
  static std::mutex mutex;
  return mutex;
}

MSG_INTERNAL_ERROR::Handler& current_handler() {
  static MSG_INTERNAL_ERROR::Handler handler;
  return handler;
}

DebugSink& current_sink() {
  static DebugSink sink;
  return sink;
}

[[noreturn]] void default_report(const char* condition, const char* file, int line) {
  // _Exit need not flush stdio buffers, so pending standard output is written out before the error
  // line.
  std::fflush(stdout);
  std::fprintf(stderr, "ZORDEV internal error: %s (%s:%d)\n", condition, file, line);
  std::fflush(stderr);
  // _Exit: no core dump, no static destructors of a process in a broken state.
  std::_Exit(EXIT_FAILURE);
}

std::string vformat(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<size_t>(length));
}

// Unset gives -1, which is below MSG_D_LEVEL_0, so nothing is printed. Text that is not a number
// becomes 0 through atoi and admits level 0.
int debug_level() {
  const std::string text = cfg_get_value("ZOR_DEBUG_LEVEL");
  if (text.empty()) return -1;
  return std::atoi(text.c_str());
}

}  // namespace

void MSG_INTERNAL_ERROR::report(const char* condition, const char* module, const char* file,
                                int line) {
  Handler handler;
  {
    // The handler is copied under the lock and called after its release, so a handler may itself
    // call set_handler without deadlocking on this mutex.
    std::lock_guard<std::mutex> lock(handler_mutex());
    handler = current_handler();
  }
  if (handler) handler(condition, module, file, line);
  // A handler that returns is treated like the default one.
  default_report(condition, file, line);
}

// Bypasses the handler, so it can print details just before a call to report, which does not
// return.
void MSG_INTERNAL_ERROR::report_varg(const char* module, const char* file, int line,
                                     const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  std::fprintf(stderr, "%s error: %s (%s:%d)\n", module, text.c_str(), file, line);
}

MSG_INTERNAL_ERROR::Handler MSG_INTERNAL_ERROR::set_handler(Handler handler) {
  std::lock_guard<std::mutex> lock(handler_mutex());
  Handler previous = std::move(current_handler());
  current_handler() = std::move(handler);
  return previous;
}

// The base class is initialised before the members, so the message is built while condition and
// file still hold their text; only then are they moved from.
ZorInternalError::ZorInternalError(std::string condition, std::string module, std::string file,
                                   int line)
    : std::runtime_error(condition + " (" + file + ":" + std::to_string(line) + ")"),
      m_condition(std::move(condition)),
      m_module(std::move(module)),
      m_file(std::move(file)),
      m_line(line) {}

MSG_INTERNAL_ERROR::Handler throwing_report_handler() {
  return [](const char* condition, const char* module, const char* file, int line) {
    throw ZorInternalError(condition, module, file, line);
  };
}

// Nested scopes must end in reverse order of creation, since each one puts back the handler it
// found.
ScopedReportHandler::ScopedReportHandler(MSG_INTERNAL_ERROR::Handler handler)
    : m_previous(MSG_INTERNAL_ERROR::set_handler(std::move(handler))) {}

ScopedReportHandler::~ScopedReportHandler() { MSG_INTERNAL_ERROR::set_handler(std::move(m_previous)); }

int msg_local_vdebug(const char* module, MSG_D_LEVEL level, const char* format, va_list args) {
  // Formatting comes before the level test because the sink and the returned length need the text
  // even when nothing is printed.
  const std::string text = vformat(format, args);
  // A setting of 2 prints levels 0, 1 and 2 but not 3.
  if (debug_level() >= static_cast<int>(level)) {
    std::fprintf(stderr, "%s debug: %s", module, text.c_str());
    if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
  }
  if (const DebugSink& sink = current_sink()) sink(level, text);
  // Counts only the formatted text, without the module prefix or the added newline.
  return static_cast<int>(text.size());
}

int msg_local_debug(const char* module, MSG_D_LEVEL level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = msg_local_vdebug(module, level, format, args);
  va_end(args);
  return written;
}

void msg_set_debug_sink(DebugSink sink) { current_sink() = std::move(sink); }
