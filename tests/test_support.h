// Shared test helpers: internal-error reports become exceptions, temporary
// directories, and file helpers.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zordev/host/host_msg.h"
#include "zordev/host/host_types.h"

// Runs `statement` and expects an internal-error report whose condition text
// is exactly `text`.
#define EXPECT_REPORT(statement, text)                                       \
  do {                                                                       \
    try {                                                                    \
      statement;                                                             \
      ADD_FAILURE() << "expected the report \"" << (text) << "\"";           \
    } catch (const ZorInternalError& error_) {                               \
      EXPECT_EQ(std::string(text), error_.condition());                      \
      EXPECT_EQ("ZORDEV", error_.module());                                  \
    }                                                                        \
  } while (false)

namespace zordev_test {

// A fresh directory under the system temporary directory, removed with the
// object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::string file(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

std::vector<BYTE> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<BYTE>& bytes);
void write_text(const std::string& path, const std::string& text);
std::string read_text(const std::string& path);
// The names in `directory`, sorted.
std::vector<std::string> directory_entries(const std::filesystem::path& directory);

#ifndef _WIN32
// What `check` answers without root's right to write any file: run here, or,
// when the tests run as root, in a forked child that has become the user
// nobody (65534). Empty when the child cannot change its user; the caller
// then skips. Whatever `check` touches must be reachable by that user.
std::optional<bool> as_unprivileged_user(const std::function<bool()>& check);

// Kills a writer at a random moment, `rounds` times. Each round forks a child
// that calls `write(n)` for n = 0, 1, ... (bounded) until it is killed, then
// runs `check(round)` here; a fatal failure in `check` ends the rounds.
void kill_writer_rounds(int rounds, const std::function<void(int)>& write, const std::function<void(int)>& check);
#endif

// The build tree's generated data directory (share/zordev).
std::string built_share_dir();

#ifndef _WIN32
// What one run of a command-line tool left: its exit status (-1 when it did
// not exit) and what it wrote to stdout and stderr.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// The built zordev tool.
std::string built_cli();

// Runs `tool` with `arguments` through the shell, `prefix` in front of it
// (e.g. "env -u NAME"), and `input` on its standard input.
CliRun run_tool(const std::string& tool, const std::string& arguments, const std::string& prefix = "",
                const std::string& input = "");

// A shell prefix that keeps a tool's memory within `megabytes`, for a run
// that would read without end if a bound were missing: a limit of the
// address space, or, under AddressSanitizer (whose shadow memory takes a vast
// address space), of the largest allocation.
std::string memory_bound(unsigned megabytes);

// How often `what` stands in `text`.
size_t count_of(const std::string& text, const std::string& what);

// Copies the built tool and its libraries into bin/ and lib/ of `root`, so
// that zor_flash.ini beside the library there is the caller's; returns the
// copied tool.
std::string copy_tool_tree(const std::filesystem::path& root);

// Expects `GROUP dump DATABASE -o OUT.csv` then `GROUP generate OUT.csv X.pcf`
// to give back the bytes of DATABASE; `run` runs the tool with arguments,
// `scratch` receives the files.
void expect_dump_regenerates(const std::function<CliRun(const std::string&)>& run, const std::string& group,
                             const std::string& database, const TempDir& scratch);
#endif

// Captures what the code under test writes to stdout (printf and std::cout).
class CaptureStdout {
 public:
  CaptureStdout();
  ~CaptureStdout();
  // Stops capturing (if still capturing) and returns what was written.
  std::string text();

 private:
  int m_saved_fd;
  std::string m_path;
  bool m_done = false;
  std::string m_text;
};

}  // namespace zordev_test
