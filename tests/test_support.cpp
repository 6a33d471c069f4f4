/*
 * Supports the tests with scratch directories, whole-file reads and writes, child processes and
 * captured standard output. A tool run goes through the shell with its three standard streams tied
 * to files in a TempDir, and the results are read back before that directory goes away. The fork
 * helpers pass results back only through exit statuses or files, since a child's memory is its
 * own.
 */
#include "test_support.h"

#include <unistd.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace zordev_test {

// create_directory returns false for a name already taken, so the loop draws another number; a
// real failure throws and ends it.
TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    m_path = base / ("zordev-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(m_path)) break;
  }
}

// Gives the owner's rights back first, because a directory without them cannot be emptied. The
// error_code overloads keep the destructor from throwing.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(m_path, ignored);
}

// A file that cannot be opened reads as empty, the same as a file of no bytes.
std::vector<BYTE> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> directory_entries(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so sorting makes the names comparable.
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32
// Root passes ordinary permission checks, so under root the check runs in a forked child that
// gives up its rights. An empty result means no answer was obtained.
std::optional<bool> as_unprivileged_user(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  constexpr int kTrue = 10, kFalse = 11, kNoUser = 12;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // The group must change first: once the user is no longer root, setgid would be refused. _exit
    // keeps the child from running the parent's exit handlers or flushing its copied buffers.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(kNoUser);
    ::_exit(check() ? kTrue : kFalse);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    ADD_FAILURE() << "the unprivileged check did not end normally";
    return std::nullopt;
  }
  if (WEXITSTATUS(status) == kTrue) return true;
  if (WEXITSTATUS(status) == kFalse) return false;
  if (WEXITSTATUS(status) != kNoUser) ADD_FAILURE() << "the unprivileged check exited with " << WEXITSTATUS(status);
  return std::nullopt;
}

// The fixed seed repeats the same delays, 0 to 2999 microseconds, though not the exact point where
// the kill lands.
void kill_writer_rounds(int rounds, const std::function<void(int)>& write, const std::function<void(int)>& check) {
  std::mt19937 random(20240607);
  for (int round = 0; round < rounds; ++round) {
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      for (int n = 0; n < 100000; ++n) write(n);
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(random() % 3000));
    ::kill(child, SIGKILL);
    int status = 0;
    // Reaping the child first means its writing has ended when check looks at what it left.
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    check(round);
    // A fatal assertion inside check returns only from check, so the loop has to stop itself.
    if (testing::Test::HasFatalFailure()) return;
  }
}
#endif

std::string built_share_dir() { return std::string(ZORDEV_BINARY_DIR) + "/share/zordev"; }

#ifndef _WIN32
std::string built_cli() { return std::string(ZORDEV_BINARY_DIR) + "/bin/zordev"; }

CliRun run_tool(const std::string& tool, const std::string& arguments, const std::string& prefix,
                const std::string& input) {
  const TempDir dir;
  const std::string in = dir.file("in"), out = dir.file("out"), err = dir.file("err");
  write_text(in, input);
  // The prefix and arguments are unquoted shell text, which lets a prefix hold whole commands such
  // as those from memory_bound.
  const std::string command =
      prefix + " '" + tool + "' " + arguments + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
}

std::string copy_tool_tree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const fs::path built = ZORDEV_BINARY_DIR;
  fs::create_directories(root / "bin");
  fs::create_directories(root / "lib");
  fs::copy_file(built / "bin" / "zordev", root / "bin" / "zordev");
  for (const char* library : {"libzor_dev.so.1", "libzor_host.so.1"})
    fs::copy_file(built / "lib" / library, root / "lib" / library);
  return (root / "bin" / "zordev").string();
}

// Dumping to CSV and generating again must give back the database byte for byte.
void expect_dump_regenerates(const std::function<CliRun(const std::string&)>& run, const std::string& group,
                             const std::string& database, const TempDir& scratch) {
  SCOPED_TRACE(group + " dump " + database);
  const CliRun dump = run(group + " dump '" + database + "' -o '" + scratch.file("dump.csv") + "'");
  ASSERT_EQ(0, dump.status) << dump.err;
  const CliRun generate =
      run(group + " generate '" + scratch.file("dump.csv") + "' '" + scratch.file("again.pcf") + "'");
  ASSERT_EQ(0, generate.status) << generate.err;
  EXPECT_EQ(read_file(database), read_file(scratch.file("again.pcf")));
}

#if defined(__SANITIZE_ADDRESS__)
#define ZORDEV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORDEV_TEST_ASAN 1
#endif
#endif

// AddressSanitizer reserves far more address space than a ulimit would allow, so there the bound
// applies to each single allocation. Otherwise ulimit counts in KiB: 64 becomes 65536.
std::string memory_bound(unsigned megabytes) {
#ifdef ZORDEV_TEST_ASAN
  return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=" + std::to_string(megabytes) +
         "\"; export ASAN_OPTIONS; ";
#else
  return "ulimit -v " + std::to_string(megabytes * 1024ull) + "; ";
#endif
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t count = 0;
  // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}
#endif

// Redirects the descriptor itself, so printf, cout and child processes are all caught. Flushing
// first sends earlier output to the old target.
CaptureStdout::CaptureStdout() {
  std::fflush(stdout);
  std::cout.flush();
  char name[] = "/tmp/zordev-stdout-XXXXXX";
  const int fd = mkstemp(name);
  m_path = name;
  m_saved_fd = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

// The first call ends the capture, flushing before the descriptor is restored so buffered text
// still reaches the file; later calls return the kept text.
std::string CaptureStdout::text() {
  if (!m_done) {
    std::fflush(stdout);
    std::cout.flush();
    dup2(m_saved_fd, STDOUT_FILENO);
    close(m_saved_fd);
    m_text = read_text(m_path);
    std::remove(m_path.c_str());
    m_done = true;
  }
  return m_text;
}

CaptureStdout::~CaptureStdout() { text(); }

}  // namespace zordev_test
