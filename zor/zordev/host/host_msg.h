// Internal-error reports and debug messages.
#pragma once

#include <cstdarg>
#include <functional>
#include <stdexcept>
#include <string>

#include "zordev/host/host_export.h"

enum MSG_D_LEVEL : int {
  MSG_D_LEVEL_0 = 0,
  MSG_D_LEVEL_1 = 1,
  MSG_D_LEVEL_2 = 2,
  MSG_D_LEVEL_3 = 3,
};

class ZOR_HOST_API MSG_INTERNAL_ERROR {
 public:
  // What a report handler receives. The handler must not return: the default
  // one prints a line to stderr and ends the process; tests install one that
  // throws ZorInternalError.
  using Handler = std::function<void(const char* condition, const char* module,
                                     const char* file, int line)>;

  // Reports a violated expectation and never returns.
  [[noreturn]] static void report(const char* condition, const char* module,
                                  const char* file, int line);
  // Formats a message, prints it to stderr and returns.
  static void report_varg(const char* module, const char* file, int line,
                          const char* format, ...)
      __attribute__((format(printf, 4, 5)));

  // Replaces the handler; returns the previous one. An empty handler restores
  // the default.
  static Handler set_handler(Handler handler);
};

// The exception thrown by throwing_report_handler().
class ZOR_HOST_API ZorInternalError : public std::runtime_error {
 public:
  ZorInternalError(std::string condition, std::string module, std::string file,
                   int line);
  const std::string& condition() const { return m_condition; }
  const std::string& module() const { return m_module; }
  const std::string& file() const { return m_file; }
  int line() const { return m_line; }

 private:
  std::string m_condition;
  std::string m_module;
  std::string m_file;
  int m_line;
};

// A handler that throws ZorInternalError, for tests and fuzzers.
ZOR_HOST_API MSG_INTERNAL_ERROR::Handler throwing_report_handler();

// Installs a handler for the lifetime of the object and restores the previous
// one afterwards.
class ZOR_HOST_API ScopedReportHandler {
 public:
  explicit ScopedReportHandler(MSG_INTERNAL_ERROR::Handler handler);
  ~ScopedReportHandler();
  ScopedReportHandler(const ScopedReportHandler&) = delete;
  ScopedReportHandler& operator=(const ScopedReportHandler&) = delete;

 private:
  MSG_INTERNAL_ERROR::Handler m_previous;
};

// Writes one debug message (to stderr when ZOR_DEBUG_LEVEL >= level, and to
// the debug sink when one is installed). Returns the number of characters.
ZOR_HOST_API int msg_local_vdebug(const char* module, MSG_D_LEVEL level,
                                  const char* format, va_list args);
ZOR_HOST_API int msg_local_debug(const char* module, MSG_D_LEVEL level,
                                 const char* format, ...)
    __attribute__((format(printf, 3, 4)));
