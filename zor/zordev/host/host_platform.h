// Internal: the host's narrow texts (paths, settings) are UTF-8 on every
// platform. These turn them into the forms the operating system takes and
// back: wide (UTF-16) strings on Windows, the bytes as they are elsewhere.
// The Windows system calls live behind this header too, so that <windows.h>,
// whose BYTE, WORD and DWORD differ from ours, meets no other header.
#pragma once

#include <filesystem>
#include <string>

namespace zor_host::platform {

#ifdef _WIN32
// Invalid UTF-8 or UTF-16 converts with replacement characters, never fails.
std::wstring wide_from_utf8(const std::string& text);
std::string utf8_from_wide(const std::wstring& text);

inline std::filesystem::path path_from_utf8(const std::string& text) {
  return std::filesystem::path(wide_from_utf8(text));
}
inline std::string utf8_of(const std::filesystem::path& path) { return utf8_from_wide(path.wstring()); }

// The file of the loaded module (DLL or program) that holds `address`; empty
// when the system cannot tell.
std::filesystem::path module_file_containing(const void* address);

// True when `file` exists with the read-only attribute, which keeps it from
// being opened for writing.
bool is_read_only(const std::filesystem::path& file);

// Renames `from` over `to`, replacing an existing `to`, and returns once the
// move is on the disk; false when the system refuses.
bool move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The lock file of an exclusive lock (LockFileEx): created when missing, or
// an existing one (another user's) opened for reading. Null, with the
// system's reason in `failure`, when neither opens.
void* open_lock_file(const std::filesystem::path& file, std::string& failure);
// Takes the exclusive lock without waiting: 1 taken, 0 held by another
// handle, -1 the system refused (the reason in `failure`).
int try_lock(void* handle, std::string& failure);
// Releases a lock that try_lock took and closes the handle.
void unlock(void* handle);
// Closes a handle that holds no lock.
void close_lock_file(void* handle);

// True while the process with that identifier runs (or cannot be asked).
bool process_is_running(int process);

#else
inline std::filesystem::path path_from_utf8(const std::string& text) { return std::filesystem::path(text); }
inline std::string utf8_of(const std::filesystem::path& path) { return path.string(); }
#endif

}  // namespace zor_host::platform
