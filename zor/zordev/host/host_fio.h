// Paths, file status and the file streams every library file goes through.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "zordev/host/host_export.h"
#include "zordev/host/host_types.h"

// File status as the suite reads it: only the size is used. Windows has the
// structure in its runtime already.
#ifdef _WIN32
#include <sys/stat.h>
#else
struct _stat64i32 {
  DWORD st_size;
};
#endif

class ZOR_HOST_API FIO_PATH {
 public:
  explicit FIO_PATH(const std::string& path);
  FIO_PATH(const FIO_PATH&) = default;
  FIO_PATH& operator=(const FIO_PATH&) = default;
  ~FIO_PATH();
  // The absolute, normalised text of the path, used for every test and open.
  const std::string& fullpath() const { return m_fullpath; }

 private:
  std::string m_fullpath;
};

class ZOR_HOST_API FIO_FILE_SYSTEM {
 public:
  // True when `path` names an existing regular file.
  static bool exists(const char* path);
  // The file's length as the formats hold it, unsigned 32 bits. False when
  // the file cannot be queried or is 4 GiB or larger.
  static bool size(const char* path, DWORD* result);
  // The suite's form of the same query: st_size is the length. Windows'
  // structure holds it signed, so a length of 2 GiB or more reads back right
  // only as DWORD; size() hands it so on every platform.
  static bool status(const char* path, struct _stat64i32* result);
};

// A whole file as the loaders of the compiled databases read it: one open
// (the full path of `path`, binary input, as drovak_ifstream opens it), one
// size query on the open file and one read of that many bytes.
struct FIO_FILE_CONTENT {
  // An existing regular file whose status could be read, below 4 GiB: what
  // FIO_FILE_SYSTEM::exists and status accept.
  bool found = false;
  // It opened for reading (never true when not found).
  bool opened = false;
  // Its size by the status query; 0 when not found.
  DWORD size = 0;
  // What the read gave: `size` bytes, fewer when the file shrank meanwhile.
  std::vector<BYTE> bytes;
};
ZOR_HOST_API FIO_FILE_CONTENT fio_read_file(const char* path);

// A file opened for reading as fio_read_file opens it, read piece by piece:
// a reader checks a format's first bytes (its magic) and the size the format
// allows before it reads the rest, so that a large file of another kind is
// never read whole. Closed when the object goes.
class ZOR_HOST_API FIO_FILE_READER {
 public:
  explicit FIO_FILE_READER(const char* path);
  ~FIO_FILE_READER();
  FIO_FILE_READER(const FIO_FILE_READER&) = delete;
  FIO_FILE_READER& operator=(const FIO_FILE_READER&) = delete;
  // It opened as a regular file (a FIFO, a device or a directory does not).
  bool opened() const { return m_descriptor >= 0; }
  // Its size by the status query on the open file, whatever it is (4 GiB
  // and more too); 0 when it did not open.
  QWORD size() const { return m_size; }
  // Appends up to `count` more bytes to `into` and returns how many; fewer
  // only at the end of the file or on a read error.
  DWORD read(std::vector<BYTE>& into, DWORD count);

 private:
  int m_descriptor = -1;
  QWORD m_size = 0;
};

// The setting that bounds how long a writer waits for a lock another holds:
// seconds, a decimal number with at most three places after the point ("0"
// tries once). Unset, the wait is FIO_DEFAULT_LOCK_WAIT.
inline constexpr const char* FIO_LOCK_TIMEOUT_SETTING = "ZOR_LOCK_TIMEOUT";
inline constexpr std::chrono::milliseconds FIO_DEFAULT_LOCK_WAIT{5000};
// The wait a text of that setting gives; none when it is no such number.
ZOR_HOST_API std::optional<std::chrono::milliseconds> fio_lock_wait_of(const std::string& text);

// An exclusive advisory lock that serialises the writers of one file, across
// processes and across threads of one process (each lock opens the lock file
// anew, so two threads exclude each other as two processes do). It is taken
// on "<target>.lock" beside the file, where <target> is `path` with its
// symbolic links followed, so that the rename that replaces the file keeps
// the lock meaningful; the lock file stays (removing it would race with a
// writer that has just opened it). Never on anything else: when the lock
// file cannot be opened (a symbolic link in its place, another user's that
// may not be read, a directory that may not be written), no lock is held, as
// the file itself or another that a rename replaces would lock nothing.
// When another holds it, waits up to the bound of FIO_LOCK_TIMEOUT_SETTING,
// saying on stderr after a second that it waits and for which file; no lock
// is held when the time runs out. held() is false when no lock could be
// taken, and failure() says why. Released when the object goes. A lock that
// the same thread takes again while it holds one on that file is held at
// once and releases nothing (so a caller may hold the lock around a library
// call that takes it too).
class ZOR_HOST_API FIO_FILE_LOCK {
 public:
  explicit FIO_FILE_LOCK(const char* path);
  ~FIO_FILE_LOCK();
  FIO_FILE_LOCK(const FIO_FILE_LOCK&) = delete;
  FIO_FILE_LOCK& operator=(const FIO_FILE_LOCK&) = delete;
  bool held() const { return m_handle != kNoHandle; }
  // Why no lock is held, naming the lock file ("" when held): it cannot be
  // opened (and the system's reason), or the wait ran out.
  const std::string& failure() const { return m_failure; }
  // Whether no lock is held because another held it for the whole wait.
  bool timed_out() const { return m_timed_out; }
  // The file the lock guards: the path's full form with its links followed.
  const std::filesystem::path& target() const { return m_target; }

 private:
  static constexpr long long kNoHandle = -1;
  static constexpr long long kNested = -2;
  std::filesystem::path m_target;
  std::string m_failure;
  bool m_timed_out = false;
  long long m_handle = kNoHandle;
};

// Replaces the file at `path` (taken through its full path, as the file
// streams take it; the file may be missing) with `size` bytes of `data`. The
// file on disk is at every moment either its old or its new content, whatever
// happens meanwhile (a crash, a kill, a full disk): the bytes go to a
// temporary file beside it ("<target>.<process id>.<random>.tmp", created
// exclusively, so that no two writers, threads of one process included, ever
// share one), which is synced to the disk, given the old file's owner and
// group (where the process may change them, as root may) and its permissions,
// and renamed over the old file; the directory is synced last. Temporaries of
// that pattern whose writer is gone (killed) are removed first. A symbolic
// link is followed: its target is replaced and the link stays.
// Concurrent writers do not wait for each other (the last rename wins); a
// read-modify-write takes the file's FIO_FILE_LOCK and calls the overload
// below.
// One path is not atomic: when the directory may not be written but the file
// may (an administrator made one file writable for users), the file is
// rewritten in place under its lock (whose file the administrator then
// provides too), truncated to the new size and synced; a crash in the middle
// leaves it partly written.
// False, with the old file untouched and the temporary removed, when any step
// fails, and before anything is written when the file exists but may not be
// opened for writing (read-only) or is not a regular file (a device, a FIFO,
// a directory); also for a null or empty path, or null data with a size.
ZOR_HOST_API bool fio_replace_file(const char* path, const BYTE* data, size_t size);
// The same under the caller's lock, held around a longer read-modify-write:
// replaces the lock's target. False when the lock is not held.
ZOR_HOST_API bool fio_replace_file(const FIO_FILE_LOCK& lock, const BYTE* data, size_t size);
// The same, the new file taking the owner, group and permissions of `model`
// (as the old file's are kept): a file that was moved aside keeps them so.
ZOR_HOST_API bool fio_replace_file(const FIO_FILE_LOCK& lock, const BYTE* data, size_t size, const char* model);

// Removes the lock's target (not through a link: the file it ends at), so
// that no empty file is left where a reader would find one. True when it is
// gone, or was missing; false when the lock is not held or the system
// refuses (a directory that may not be written), the file then untouched.
ZOR_HOST_API bool fio_remove_file(const FIO_FILE_LOCK& lock);

// Why the last fio_replace_file or fio_remove_file of this thread returned
// false: the system's text of the step that failed ("No space left on
// device", "Permission denied"), or what stands in the file's place ("Is a
// directory", "not a regular file"). "" after one that succeeded.
ZOR_HOST_API std::string fio_replace_failure();

// Moves the lock's target aside to "<target>.<label>-<UTC time>" (as
// 20261218T193005Z; "-2", "-3" ... added when that name is taken) and returns
// the new path; "" when the file could not be moved (it is then where it was).
ZOR_HOST_API std::string fio_set_aside(const FIO_FILE_LOCK& lock, const char* label);

// Why `path` cannot be read as a regular file: the system's text of the
// open's failure (as "No such file or directory"), "Is a directory", or "not
// a regular file". "" when it opens for reading.
ZOR_HOST_API std::string fio_read_error(const char* path);

// The width in columns of the terminal that standard output writes to; 0
// when it writes to a file or a pipe (and on Windows, where the tools keep
// to 80 columns).
ZOR_HOST_API unsigned fio_terminal_columns();

// Why a file cannot be put at `path` by fio_replace_file, as far as it can
// be told before writing: "Is a directory", "not a regular file", or the
// system's reason that the directory it goes in is not there ("No such file
// or directory"). "" when it may be tried (a full disk tells only then).
ZOR_HOST_API std::string fio_write_error(const char* path);

// True when both paths name one existing file (device and inode; the
// volume and file index on Windows), through links and differing spellings.
// False when either is missing or cannot be queried.
ZOR_HOST_API bool fio_same_file(const char* a, const char* b);

// The full path with which the file streams open a file (wide on Windows).
ZOR_HOST_API std::wstring fio_get_unc_full_path(const char* path);

namespace zor_host {

// Native path of fio_get_unc_full_path's result, as the standard streams take
// it (wide on Windows, so any file name opens).
ZOR_HOST_API std::filesystem::path fio_native_path(const char* path);

class drovak_ifstream : public std::ifstream {
 public:
  drovak_ifstream() = default;
  explicit drovak_ifstream(const char* path, std::ios_base::openmode mode = std::ios_base::in) {
    open(path, mode);
  }
  // Always adds the input mode.
  void open(const char* path, std::ios_base::openmode mode = std::ios_base::in) {
    std::ifstream::open(fio_native_path(path), mode | std::ios_base::in);
  }
};

class drovak_ofstream : public std::ofstream {
 public:
  drovak_ofstream() = default;
  explicit drovak_ofstream(const char* path, std::ios_base::openmode mode = std::ios_base::out) {
    open(path, mode);
  }
  // Always adds the output mode.
  void open(const char* path, std::ios_base::openmode mode = std::ios_base::out) {
    std::ofstream::open(fio_native_path(path), mode | std::ios_base::out);
  }
};

}  // namespace zor_host
