// Paths, file status, the native form the file streams open, the whole-file
// read and the atomic file replacement.
#include "zordev/host/host_fio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "zordev/host/host_cfg.h"
#include "zordev/host/host_platform.h"

using zor_host::platform::path_from_utf8;
using zor_host::platform::utf8_of;

namespace {

#ifndef _WIN32
// An absolute path of plain components only (no empty, "." or ".." one, no
// trailing separator) is its own absolute, normal form; the loaders' paths
// are such, and std::filesystem would take far longer to say so.
bool is_plain_absolute(std::string_view path) {
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  for (size_t begin = 1; begin < path.size();) {
    const size_t end = std::min(path.find('/', begin), path.size());
    const std::string_view component = path.substr(begin, end - begin);
    if (component.empty() || component == "." || component == "..") return false;
    begin = end + 1;
  }
  return true;
}
#endif

std::string full_path_of(const std::string& path) {
  if (path.empty()) return path;
#ifndef _WIN32
  if (is_plain_absolute(path)) return path;
#endif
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

// The file system's calls behind fio_read_file.
#ifdef _WIN32
int open_for_reading(const char* path) {
  return _wopen(zor_host::fio_native_path(path).c_str(), _O_RDONLY | _O_BINARY);
}
bool regular_size(int descriptor, QWORD* size) {
  struct _stat64 info{};
  if (_fstat64(descriptor, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG || info.st_size < 0) return false;
  *size = static_cast<QWORD>(info.st_size);
  return true;
}
long long read_some(int descriptor, BYTE* into, DWORD count) {
  return _read(descriptor, into, count > 0x40000000u ? 0x40000000u : count);
}
void close_descriptor(int descriptor) { _close(descriptor); }
#else
// The native path is the full path's bytes as they are. Non-blocking, so
// that a FIFO in the file's place cannot stall the open; it is then refused
// as not a regular file. Regular files read as ever.
int open_for_reading(const char* path) {
  return ::open(full_path_of(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}
bool regular_size(int descriptor, QWORD* size) {
  struct stat info{};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
  *size = static_cast<QWORD>(info.st_size);
  return true;
}
long long read_some(int descriptor, BYTE* into, DWORD count) { return ::read(descriptor, into, count); }
void close_descriptor(int descriptor) { ::close(descriptor); }
#endif

class Descriptor {
 public:
  explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
  ~Descriptor() {
    if (m_descriptor >= 0) close_descriptor(m_descriptor);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_descriptor; }

 private:
  int m_descriptor;
};

// Up to `count` bytes; fewer only at the end of the file or on an error.
DWORD read_fully(int descriptor, BYTE* into, DWORD count) {
  DWORD done = 0;
  while (done < count) {
    const long long got = read_some(descriptor, into + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<DWORD>(got);
  }
  return done;
}

// The file system's calls behind fio_replace_file and FIO_FILE_LOCK.
#ifdef _WIN32
// Fails with EEXIST when the name is taken, so that no two writers share it.
int create_exclusively(const std::filesystem::path& file) {
  return _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int open_existing_for_writing(const std::filesystem::path& file) {
  return _wopen(file.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}
bool truncate_to(int descriptor, size_t size) { return _chsize_s(descriptor, static_cast<long long>(size)) == 0; }
long long write_some(int descriptor, const BYTE* from, size_t count) {
  return _write(descriptor, from, static_cast<unsigned>(std::min<size_t>(count, 0x40000000u)));
}
bool sync_descriptor(int descriptor) { return _commit(descriptor) == 0; }
bool close_checked(int descriptor) { return _close(descriptor) == 0; }
void remove_file(const std::filesystem::path& file) { _wunlink(file.c_str()); }
int process_id() { return _getpid(); }
bool is_running(int process) { return zor_host::platform::process_is_running(process); }
bool is_write_protected(const std::filesystem::path& file) { return zor_host::platform::is_read_only(file); }
// The file that is replaced is writable, so its permissions are a new file's;
// Windows files carry no owner that a writer would change.
bool take_owner_and_permissions(int /*descriptor*/, const std::filesystem::path& /*from*/) { return true; }
bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  return zor_host::platform::move_file_replacing(from, to);
}
// The move was written through; there is no directory to sync.
void sync_directory(const std::filesystem::path& /*directory*/) {}
long long open_lock_handle(const std::filesystem::path& lock_file, std::string& failure) {
  void* handle = zor_host::platform::open_lock_file(lock_file, failure);
  return handle ? static_cast<long long>(reinterpret_cast<intptr_t>(handle)) : -1;
}
void* handle_of(long long handle) { return reinterpret_cast<void*>(static_cast<intptr_t>(handle)); }
int try_lock(long long handle, std::string& failure) { return zor_host::platform::try_lock(handle_of(handle), failure); }
void close_lock_handle(long long handle) { zor_host::platform::close_lock_file(handle_of(handle)); }
void release_lock(long long handle) { zor_host::platform::unlock(handle_of(handle)); }
bool utc_time(std::time_t now, std::tm* parts) { return gmtime_s(parts, &now) == 0; }
#else
// Not through a link in the temporary's place, which would redirect the
// write elsewhere; fails with EEXIST when the name is taken, so that no two
// writers share it.
int create_exclusively(const std::filesystem::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
}
int open_existing_for_writing(const std::filesystem::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
}
bool truncate_to(int descriptor, size_t size) { return ::ftruncate(descriptor, static_cast<off_t>(size)) == 0; }
long long write_some(int descriptor, const BYTE* from, size_t count) {
  return ::write(descriptor, from, std::min<size_t>(count, 0x40000000u));
}
bool sync_descriptor(int descriptor) { return ::fsync(descriptor) == 0; }
bool close_checked(int descriptor) { return ::close(descriptor) == 0; }
void remove_file(const std::filesystem::path& file) { ::unlink(file.c_str()); }
int process_id() { return static_cast<int>(::getpid()); }
// A process that exists but belongs to another user still runs.
bool is_running(int process) { return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM; }
// An existing file that this process may not open for writing; a missing one
// may be created.
bool is_write_protected(const std::filesystem::path& file) {
  return ::access(file.c_str(), W_OK) != 0 && errno != ENOENT;
}
// A missing file leaves the new one with the default owner and permissions.
// The owner first (a change of owner clears the set-id bits), and only where
// the process may: root keeps both, a member of the group keeps the group.
bool take_owner_and_permissions(int descriptor, const std::filesystem::path& from) {
  struct stat info{};
  if (::stat(from.c_str(), &info) != 0) return errno == ENOENT;
  if (::fchown(descriptor, info.st_uid, info.st_gid) != 0 &&
      ::fchown(descriptor, static_cast<uid_t>(-1), info.st_gid) != 0) {
    // The writer's own owner and group it is, then.
  }
  return ::fchmod(descriptor, info.st_mode & 07777) == 0;
}
bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}
// Makes the rename itself durable. Some file systems refuse to sync a
// directory; the new file is in place all the same.
void sync_directory(const std::filesystem::path& directory) {
  const Descriptor opened(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() >= 0) ::fsync(opened.get());
}
// The lock file, made when missing; another user's for reading (a lock
// needs no more). Never through a link, which a rename could make point
// elsewhere, and never blocking on a FIFO in its place.
long long open_lock_handle(const std::filesystem::path& lock_file, std::string& failure) {
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int descriptor = ::open(lock_file.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
  if (descriptor < 0 && errno == EACCES) descriptor = ::open(lock_file.c_str(), O_RDONLY | kFlags);
  if (descriptor < 0) failure = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
  return descriptor;
}
int try_lock(long long handle, std::string& failure) {
  for (;;) {
    if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno == EWOULDBLOCK) return 0;
    if (errno != EINTR) break;
  }
  failure = std::strerror(errno);
  return -1;
}
void close_lock_handle(long long handle) { ::close(static_cast<int>(handle)); }
// Closing the descriptor releases its lock.
void release_lock(long long handle) { ::close(static_cast<int>(handle)); }
bool utc_time(std::time_t now, std::tm* parts) { return ::gmtime_r(&now, parts) != nullptr; }
#endif

bool write_fully(int descriptor, const BYTE* from, size_t count) {
  size_t done = 0;
  while (done < count) {
    const long long wrote = write_some(descriptor, from + done, count - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Seconds as a setting gives them: "5", "0.5", "2.25".
std::string seconds_text(std::chrono::milliseconds wait) {
  std::string text = std::to_string(wait.count() / 1000);
  if (const long long thousandths = wait.count() % 1000; thousandths != 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03lld", thousandths);
    text += fraction;
    while (text.back() == '0') text.pop_back();
  }
  return text;
}

// The wait in force; an unusable setting is told and the default taken.
std::chrono::milliseconds lock_wait() {
  const std::string text = cfg_get_value(FIO_LOCK_TIMEOUT_SETTING);
  if (text.empty()) return FIO_DEFAULT_LOCK_WAIT;
  if (const std::optional<std::chrono::milliseconds> wait = fio_lock_wait_of(text)) return *wait;
  std::fprintf(stderr, "zordev: warning: %s='%s' is not a number of seconds; waiting %s s for a lock\n",
               FIO_LOCK_TIMEOUT_SETTING, text.c_str(), seconds_text(FIO_DEFAULT_LOCK_WAIT).c_str());
  return FIO_DEFAULT_LOCK_WAIT;
}

// The lock of `lock_file`, waiting the bounded time for another holder to
// let it go: polled, since no system call waits for a lock with a time-out.
// Says on stderr, once, after a second, that it waits and for which file.
long long take_lock(const std::filesystem::path& lock_file, std::string& failure, bool& timed_out) {
  const std::string name = utf8_of(lock_file);
  std::string reason;
  const long long handle = open_lock_handle(lock_file, reason);
  if (handle < 0) {
    failure = "cannot open the lock file " + name + ": " + reason;
    return -1;
  }
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kTellAfter{1000};
  constexpr std::chrono::milliseconds kLongestPause{10};
  const std::chrono::milliseconds wait = lock_wait();
  const Clock::time_point start = Clock::now();
  std::chrono::milliseconds pause{1};
  bool told = false;
  for (;;) {
    const int state = try_lock(handle, reason);
    if (state > 0) return handle;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (state < 0 || waited >= wait) break;
    if (!told && waited >= kTellAfter) {
      std::fprintf(stderr, "zordev: waiting for the lock file %s, which another writer holds (up to %s s)\n",
                   name.c_str(), seconds_text(wait).c_str());
      std::fflush(stderr);
      told = true;
    }
    std::this_thread::sleep_for(std::min(pause, wait - waited));
    pause = std::min(pause * 2, kLongestPause);
  }
  close_lock_handle(handle);
  timed_out = reason.empty();
  failure = !reason.empty() ? "cannot lock the lock file " + name + ": " + reason
                            : "timed out after " + seconds_text(wait) + " s waiting for the lock file " + name +
                                  ", which another writer holds (" + FIO_LOCK_TIMEOUT_SETTING + " sets the wait)";
  return -1;
}

// `path` with its symbolic links followed to the file they end at (which may
// be missing); a loop of links stops after as many as the systems follow.
std::filesystem::path link_target(std::filesystem::path path) {
  constexpr int kMostLinks = 40;
  for (int followed = 0; followed < kMostLinks; ++followed) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) break;
    const std::filesystem::path link = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = link.is_absolute() ? link : (path.parent_path() / link).lexically_normal();
  }
  return path;
}

// 64 random bits in hex, for names that no other writer picks.
std::string random_part() {
  std::random_device source;
  const unsigned long long value = (static_cast<unsigned long long>(source()) << 32) ^ source();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", value);
  return text;
}

// The process id in a temporary's name "<file>.<pid>.<random>.tmp" (or the
// older "<file>.<pid>.tmp"), 0 when `name` is no temporary of `file`.
int temporary_writer(const std::string& name, const std::string& file) {
  const std::string_view suffix = ".tmp";
  if (name.size() <= file.size() + 1 + suffix.size() || name.compare(0, file.size(), file) != 0 ||
      name[file.size()] != '.' || !name.ends_with(suffix))
    return 0;
  std::string_view middle(name);
  middle = middle.substr(file.size() + 1, middle.size() - file.size() - 1 - suffix.size());
  const size_t dot = middle.find('.');
  const std::string_view pid = middle.substr(0, dot);
  const std::string_view random = dot == std::string_view::npos ? std::string_view() : middle.substr(dot + 1);
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto is_hex = [&](char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); };
  if (pid.empty() || pid.size() > 9 || !std::all_of(pid.begin(), pid.end(), is_digit)) return 0;
  if (dot != std::string_view::npos && (random.empty() || !std::all_of(random.begin(), random.end(), is_hex)))
    return 0;
  return std::stoi(std::string(pid));
}

// How long a temporary must have been left alone before it counts as stale.
constexpr std::chrono::hours kStaleAfter{1};

// Whether nothing has written `file` for kStaleAfter. A process id names a
// process of this machine only: in a directory that several machines share,
// another machine's writer can hold a number that is free here, but not
// leave its temporary untouched for that long while it writes.
bool left_alone(const std::filesystem::directory_entry& file) {
  std::error_code error;
  const std::filesystem::file_time_type written = file.last_write_time(error);
  return !error && std::filesystem::file_time_type::clock::now() - written > kStaleAfter;
}

// Removes the temporaries of `target` whose writer process is gone and that
// nothing has written for a while: no one can be in the middle of writing
// those. A reused process id keeps one.
void remove_stale_temporaries(const std::filesystem::path& target) {
  const std::string file = utf8_of(target.filename());
  const int self = process_id();
  std::error_code error;
  for (std::filesystem::directory_iterator entry(target.parent_path(), error), end; !error && entry != end;
       entry.increment(error)) {
    const int writer = temporary_writer(utf8_of(entry->path().filename()), file);
    if (writer > 0 && writer != self && !is_running(writer) && left_alone(*entry)) remove_file(entry->path());
  }
}

// The file the new content is written to: closed, and removed unless it was
// put in place, when the object goes. Its name is new: created exclusively,
// with another random part when one is taken.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    constexpr int kTries = 8;
    for (int tried = 0; tried < kTries && m_descriptor < 0; ++tried) {
      m_file = target;
      m_file += "." + std::to_string(process_id()) + "." + random_part() + ".tmp";
      m_descriptor = create_exclusively(m_file);
      if (m_descriptor < 0 && errno != EEXIST) break;
    }
    m_created = m_descriptor >= 0;
    m_error = m_created ? 0 : errno;
    m_refused = !m_created && (errno == EACCES || errno == EPERM);
  }
  ~TemporaryFile() {
    if (m_descriptor >= 0) close_descriptor(m_descriptor);
    if (m_created && !m_kept) remove_file(m_file);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The directory's permissions forbade creating it.
  bool refused() const { return m_refused; }
  // The content on the disk with the owner and permissions of `model`;
  // false when any of it fails. The file is closed either way. The owner and
  // permissions last: a write by a process that is not root clears the
  // set-id bits.
  bool write(const BYTE* data, size_t size, const std::filesystem::path& model) {
    if (m_descriptor < 0) return false;
    const bool written = write_fully(m_descriptor, data, size) && take_owner_and_permissions(m_descriptor, model) &&
                         sync_descriptor(m_descriptor);
    m_error = written ? 0 : errno;
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    const bool closed = close_checked(descriptor);
    if (written && !closed) m_error = errno;
    return closed && written;
  }
  // The errno of the step that failed: the creation or the write.
  int error() const { return m_error; }
  const std::filesystem::path& path() const { return m_file; }
  void keep() { m_kept = true; }

 private:
  std::filesystem::path m_file;
  int m_descriptor = -1;
  bool m_created = false;
  bool m_refused = false;
  bool m_kept = false;
  int m_error = 0;
};

// The one path that is not atomic (see fio_replace_file): an existing file
// in a directory we may not write.
bool rewrite_in_place(const std::filesystem::path& target, const BYTE* data, size_t size) {
  const int descriptor = open_existing_for_writing(target);
  if (descriptor < 0) return false;
  const bool written =
      write_fully(descriptor, data, size) && truncate_to(descriptor, size) && sync_descriptor(descriptor);
  return close_checked(descriptor) && written;
}

bool exists_as_file(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}

// A device, a FIFO or a directory in the target's place is never replaced
// (as root, a rename would put a file where /dev/null was).
bool is_other_than_file(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

// What stands in a regular file's place, as fio_read_error says it.
std::string other_than_file_text(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_directory(file, error) ? std::strerror(EISDIR) : "not a regular file";
}

// fio_write_error of a target whose links are followed.
std::string placement_error(const std::filesystem::path& target) {
  if (is_other_than_file(target)) return other_than_file_text(target);
  std::error_code error;
  if (!std::filesystem::is_directory(target.parent_path(), error))
    return std::strerror(std::filesystem::exists(target.parent_path(), error) ? ENOTDIR : ENOENT);
  return "";
}

// fio_replace_failure() of this thread, in a fixed buffer: MinGW's
// destructors of thread-local objects can deadlock threads that end together.
struct ReplaceFailure {
  char text[1024];
  void set(const std::string& reason) {
    const size_t length = std::min(reason.size(), sizeof text - 1);
    std::memcpy(text, reason.data(), length);
    text[length] = '\0';
  }
  void clear() { text[0] = '\0'; }
};
ReplaceFailure& replace_failure() {
  thread_local ReplaceFailure failure{};
  return failure;
}

// False, with the reason noted.
bool failed(const std::string& reason) {
  replace_failure().set(reason);
  return false;
}
bool failed_with(int error) { return failed(std::strerror(error != 0 ? error : EIO)); }

// `held` is the caller's lock on `target`, or null: the in-place rewrite,
// which is not atomic, then takes one of its own.
// `model` is the file whose owner and permissions the new one takes.
bool replace(const std::filesystem::path& target, const BYTE* data, size_t size, const FIO_FILE_LOCK* held,
             const std::filesystem::path& model) {
  replace_failure().clear();
  if (const std::string placement = placement_error(target); !placement.empty()) return failed(placement);
  // A rename would replace a file whose own permissions forbid writing it.
  if (is_write_protected(target)) return failed_with(EACCES);
  remove_stale_temporaries(target);
  TemporaryFile file(target);
  if (file.refused() && exists_as_file(target)) {
    if (held) return rewrite_in_place(target, data, size) || failed_with(errno);
    const FIO_FILE_LOCK lock(utf8_of(target).c_str());
    if (!lock.held()) return failed(lock.failure());
    return rewrite_in_place(target, data, size) || failed_with(errno);
  }
  if (!file.write(data, size, model)) return failed_with(file.error());
  if (!rename_over(file.path(), target)) return failed_with(errno);
  file.keep();
  sync_directory(target.parent_path());
  return true;
}

// "20261218T193005Z"; "" when the clock cannot be read.
std::string utc_timestamp() {
  std::tm parts{};
  if (!utc_time(std::time(nullptr), &parts)) return "";
  char text[32];
  return std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts) ? text : "";
}

}  // namespace

FIO_PATH::FIO_PATH(const std::string& path) : m_fullpath(full_path_of(path)) {}

FIO_PATH::~FIO_PATH() = default;

bool FIO_FILE_SYSTEM::exists(const char* path) {
  FileStatus info{};
  return path && query_status(path, &info) && is_regular(info);
}

bool FIO_FILE_SYSTEM::size(const char* path, DWORD* result) {
  FileStatus info{};
  if (!path || !result || !query_status(path, &info)) return false;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > 0xFFFFFFFFULL) return false;
  *result = static_cast<DWORD>(info.st_size);
  return true;
}

bool FIO_FILE_SYSTEM::status(const char* path, struct _stat64i32* result) {
  DWORD length = 0;
  if (!result || !size(path, &length)) return false;
  // Windows' structure holds the size signed: 2 GiB and more read back as
  // DWORD.
  result->st_size = static_cast<decltype(result->st_size)>(length);
  return true;
}

std::wstring fio_get_unc_full_path(const char* path) { return zor_host::fio_native_path(path).wstring(); }

std::filesystem::path zor_host::fio_native_path(const char* path) {
  return path_from_utf8(full_path_of(path ? path : ""));
}

FIO_FILE_READER::FIO_FILE_READER(const char* path) {
  if (!path) return;
  m_descriptor = open_for_reading(path);
  if (m_descriptor >= 0 && !regular_size(m_descriptor, &m_size)) {
    close_descriptor(m_descriptor);
    m_descriptor = -1;
  }
}

FIO_FILE_READER::~FIO_FILE_READER() {
  if (m_descriptor >= 0) close_descriptor(m_descriptor);
}

DWORD FIO_FILE_READER::read(std::vector<BYTE>& into, DWORD count) {
  if (m_descriptor < 0 || count == 0) return 0;
  const size_t before = into.size();
  into.resize(before + count);
  const DWORD got = read_fully(m_descriptor, into.data() + before, count);
  into.resize(before + got);
  return got;
}

FIO_FILE_CONTENT fio_read_file(const char* path) {
  FIO_FILE_CONTENT content;
  if (!path) return content;
  FIO_FILE_READER file(path);
  if (!file.opened()) {
    // Missing is told from present but unreadable as the status query
    // followed by an open tells them.
    DWORD size = 0;
    content.found = FIO_FILE_SYSTEM::exists(path) && FIO_FILE_SYSTEM::size(path, &size);
    content.size = content.found ? size : 0;
    return content;
  }
  if (file.size() > 0xFFFFFFFFull) return content;
  content.found = true;
  content.opened = true;
  content.size = static_cast<DWORD>(file.size());
  file.read(content.bytes, content.size);
  return content;
}

namespace {
// The targets whose lock each thread holds: a nested lock of one of them
// holds it already (a second lock of the same file would wait for itself).
// Process-wide under a mutex, not thread_local: MinGW's destructors of
// thread-local objects can deadlock threads that end together.
class HeldLocks {
 public:
  static HeldLocks& instance() {
    static HeldLocks locks;
    return locks;
  }
  bool held_by_this_thread(const std::filesystem::path& target) {
    const std::lock_guard<std::mutex> guard(m_mutex);
    return std::find(m_held.begin(), m_held.end(), Entry{std::this_thread::get_id(), target}) != m_held.end();
  }
  void add(const std::filesystem::path& target) {
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_held.emplace_back(std::this_thread::get_id(), target);
  }
  void remove(const std::filesystem::path& target) {
    const std::lock_guard<std::mutex> guard(m_mutex);
    const auto entry = std::find(m_held.begin(), m_held.end(), Entry{std::this_thread::get_id(), target});
    if (entry != m_held.end()) m_held.erase(entry);
  }

 private:
  using Entry = std::pair<std::thread::id, std::filesystem::path>;
  std::mutex m_mutex;
  std::vector<Entry> m_held;
};
}  // namespace

FIO_FILE_LOCK::FIO_FILE_LOCK(const char* path)
    : m_target(link_target(zor_host::fio_native_path(path))) {
  if (path == nullptr || *path == '\0') {
    m_failure = "no file to lock";
    return;
  }
  if (HeldLocks::instance().held_by_this_thread(m_target)) {
    m_handle = kNested;
    return;
  }
  std::filesystem::path lock_file = m_target;
  lock_file += ".lock";
  m_handle = take_lock(lock_file, m_failure, m_timed_out);
  if (held()) HeldLocks::instance().add(m_target);
}

FIO_FILE_LOCK::~FIO_FILE_LOCK() {
  if (!held() || m_handle == kNested) return;
  release_lock(m_handle);
  HeldLocks::instance().remove(m_target);
}

std::optional<std::chrono::milliseconds> fio_lock_wait_of(const std::string& text) {
  constexpr size_t kMostWholeDigits = 7;
  constexpr size_t kMostPlaces = 3;
  const size_t point = std::min(text.find('.'), text.size());
  const std::string whole = text.substr(0, point);
  const std::string places = point < text.size() ? text.substr(point + 1) : "";
  const auto digits = [](const std::string& part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || whole.size() > kMostWholeDigits || places.size() > kMostPlaces || !digits(whole) ||
      !digits(places) || (point < text.size() && places.empty()))
    return std::nullopt;
  long long thousandths = std::stoll(whole) * 1000;
  for (size_t place = 0, scale = 100; place < places.size(); ++place, scale /= 10)
    thousandths += (places[place] - '0') * static_cast<long long>(scale);
  return std::chrono::milliseconds(thousandths);
}

bool fio_replace_file(const char* path, const BYTE* data, size_t size) {
  if (path == nullptr || *path == '\0') return failed("no file named");
  if (data == nullptr && size != 0) return failed("no data");
  const std::filesystem::path target = link_target(zor_host::fio_native_path(path));
  return replace(target, data, size, nullptr, target);
}

bool fio_replace_file(const FIO_FILE_LOCK& lock, const BYTE* data, size_t size) {
  if (!lock.held()) return failed(lock.failure());
  if (data == nullptr && size != 0) return failed("no data");
  return replace(lock.target(), data, size, &lock, lock.target());
}

bool fio_replace_file(const FIO_FILE_LOCK& lock, const BYTE* data, size_t size, const char* model) {
  if (!lock.held()) return failed(lock.failure());
  if (model == nullptr || (data == nullptr && size != 0)) return failed("no data");
  return replace(lock.target(), data, size, &lock, zor_host::fio_native_path(model));
}

bool fio_remove_file(const FIO_FILE_LOCK& lock) {
  replace_failure().clear();
  if (!lock.held()) return failed(lock.failure());
  if (is_other_than_file(lock.target())) return failed(other_than_file_text(lock.target()));
  std::error_code error;
  std::filesystem::remove(lock.target(), error);
  if (error) return failed(error.message());
  sync_directory(lock.target().parent_path());
  return true;
}

std::string fio_replace_failure() { return replace_failure().text; }

std::string fio_set_aside(const FIO_FILE_LOCK& lock, const char* label) {
  const std::string stamp = utc_timestamp();
  if (!lock.held() || label == nullptr || stamp.empty()) return "";
  std::filesystem::path base = lock.target();
  base += std::string(".") + label + "-" + stamp;
  constexpr int kMostNames = 100;
  for (int number = 1; number <= kMostNames; ++number) {
    std::filesystem::path aside = base;
    if (number > 1) aside += "-" + std::to_string(number);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(aside, error))) continue;
    std::filesystem::rename(lock.target(), aside, error);
    return error ? "" : utf8_of(aside);
  }
  return "";
}

std::string fio_write_error(const char* path) {
  if (path == nullptr || *path == '\0') return std::strerror(ENOENT);
  return placement_error(link_target(zor_host::fio_native_path(path)));
}

bool fio_same_file(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  std::error_code error;
  const bool same = std::filesystem::equivalent(zor_host::fio_native_path(a), zor_host::fio_native_path(b), error);
  return !error && same;
}

std::string fio_read_error(const char* path) {
  if (path == nullptr) return std::strerror(ENOENT);
  const Descriptor file(open_for_reading(path));
  const int error = errno;
  QWORD size = 0;
  if (file.get() >= 0 && regular_size(file.get(), &size)) return "";
  std::error_code ignored;
  // Windows refuses to open a directory as a file with "Permission denied".
  if (std::filesystem::is_directory(zor_host::fio_native_path(path), ignored)) return std::strerror(EISDIR);
  return file.get() < 0 ? std::strerror(error) : "not a regular file";
}

unsigned fio_terminal_columns() {
#ifdef _WIN32
  return 0;
#else
  winsize size{};
  if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
#endif
}
