// The host's full paths, its whole-file read and its file replacement: a
// path that is already absolute and normal is taken as it is, every other one
// is normalised; a file is read with one open and one size query, and what is
// not a readable regular file is told apart as the status query tells it; a
// file is replaced so that it always holds its old or its new content.
#include <sys/stat.h>
#ifdef _WIN32
#include <process.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_fio.h"

namespace {

using zordev_test::TempDir;

// The expected value is computed with std::filesystem rather than written out, so the cases hold
// in whatever directory the tests run. lexically_normal() works on the text alone: none of these
// paths has to exist and no link is resolved. For example "/a/../b" becomes "/b", "/.." becomes
// "/", and "/a/b/." becomes "/a/b/" with its trailing separator kept.
TEST(FullPath, IsTheAbsoluteNormalFormWhateverThePathLooksLike) {
  // Used for a path that is absolute but not normal: cwd + "/../x" has to lose its last directory,
  // so starting with a separator is not enough to be taken as it is.
  const std::string cwd = std::filesystem::current_path().string();
  const std::string paths[] = {
      // Already absolute and normal.
      "/work/share/zordev/programmer/zor_flash.pcf", "/a", "/a.b/c..d/.e/f.",
      // Not: empty, "." and ".." components, doubled and trailing separators.
      "/a/./b", "/a/../b", "/a//b", "//a/b", "/a/b/", "/a/b/.", "/a/b/..", "/..", "/.", "/",
      // Relative.
      "a/b", "./a", "../a", ".", cwd + "/../x",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(std::filesystem::absolute(path).lexically_normal().string(), FIO_PATH(path).fullpath());
  }
  // Kept out of the loop because an empty path is expected to stay empty, not to turn into the
  // current directory.
  EXPECT_EQ("", FIO_PATH("").fullpath());
}

TEST(ReadFile, ReadsARegularFileWhole) {
  TempDir dir;
  std::vector<BYTE> bytes(70000);
  // As 31 is odd, 256 neighbouring bytes all differ: index 9 gives 279, stored as 23. A shifted or
  // repeated piece of the file therefore shows in the comparison, unless the shift is a multiple
  // of 256.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = BYTE(i * 31);
  zordev_test::write_file(dir.file("data.bin"), bytes);
  const FIO_FILE_CONTENT content = fio_read_file(dir.file("data.bin").c_str());
  EXPECT_TRUE(content.found);
  EXPECT_TRUE(content.opened);
  EXPECT_EQ(bytes.size(), content.size);
  EXPECT_EQ(bytes, content.bytes);

  // Opened through its full path, as the file streams open it.
  const FIO_FILE_CONTENT relative = fio_read_file((dir.path() / "sub" / ".." / "data.bin").string().c_str());
  // The directory "sub" is never created, so a POSIX system would not open this path as spelled.
  // The read succeeds only if ".." is removed from the text first.
  EXPECT_EQ(bytes, relative.bytes);

  // An empty file and a missing one both give size 0 and no bytes. Only the two flags tell them
  // apart, so a caller has to look at found and opened, not at the bytes.
  zordev_test::write_file(dir.file("empty.bin"), {});
  const FIO_FILE_CONTENT empty = fio_read_file(dir.file("empty.bin").c_str());
  EXPECT_TRUE(empty.found && empty.opened);
  EXPECT_EQ(0u, empty.size);
  EXPECT_TRUE(empty.bytes.empty());
}

TEST(ReadFile, WhatIsNoRegularFileIsNotFound) {
  TempDir dir;
  // Three ways of not being there: a name that does not exist, a directory, and a name below a
  // component that does not exist.
  std::vector<std::string> paths = {dir.file("absent"), dir.path().string(), dir.file("absent/below")};
#ifndef _WIN32
  // A FIFO must not stall the read: it is refused like a directory.
  ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
  paths.push_back(dir.file("fifo"));
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const FIO_FILE_CONTENT content = fio_read_file(path.c_str());
    EXPECT_FALSE(content.found);
    EXPECT_FALSE(content.opened);
    EXPECT_EQ(0u, content.size);
    EXPECT_TRUE(content.bytes.empty());
  }
  // The loop builds its arguments from std::string and so can never pass a null pointer; that case
  // needs a call of its own.
  EXPECT_FALSE(fio_read_file(nullptr).found);
}

#ifndef _WIN32
// Asking for a file's status needs no read permission on the file, while opening it does. That is
// why the size of 47 is expected here although no bytes are: after a failed open, size and
// bytes.size() differ, and size must not be used as the length of bytes.
TEST(ReadFile, AFileThatDoesNotOpenIsFoundButNotOpened) {
  TempDir dir;
  const std::string locked = dir.file("locked.bin");
  zordev_test::write_file(locked, std::vector<BYTE>(47, 1));
  ASSERT_EQ(0, ::chmod(locked.c_str(), 0));
  // Root opens files without read permission.
  const auto found_not_opened = zordev_test::as_unprivileged_user([&] {
    const FIO_FILE_CONTENT content = fio_read_file(locked.c_str());
    return content.found && !content.opened && content.size == 47 && content.bytes.empty();
  });
  // The helper's result has three outcomes: empty means the check could not run and the test is
  // skipped, otherwise the value inside is the verdict. Testing only the optional would let a
  // false result pass.
  if (!found_not_opened) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*found_not_opened);
}
#endif

// A DWORD ends at 0xFFFFFFFF, the largest length accepted here. Cut to 32 bits, 0x100000001 would
// read as a file of 1 byte, so from 0x100000000 on both queries have to fail instead of giving a
// small, believable number.
TEST(FileSize, IsUnsigned32BitsAndRefusedFrom4GiB) {
  TempDir dir;
  const std::string file = dir.file("sparse.bin");
  // Lengths around the signed and the unsigned 32-bit limits.
  const struct {
    QWORD length;
    bool accepted;
  } cases[] = {{0, true},           {0x7FFFFFFF, true},  {0x80000000, true}, {0xC0000000, true},
               {0xFFFFFFFF, true},  {0x100000000, false}, {0x100000001, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::error_code error;
    // Emptied before each resize, so every length is reached by growing from zero and nothing of
    // the previous case remains.
    zordev_test::write_file(file, {});
    // Sparse: no disk space is taken.
    std::filesystem::resize_file(file, c.length, error);
    if (error) GTEST_SKIP() << "no sparse file of " << c.length << " bytes here: " << error.message();
    // Starts at 1, not 0, so that the case of length 0 proves that the query wrote its result.
    DWORD size = 1;
    EXPECT_EQ(c.accepted, FIO_FILE_SYSTEM::size(file.c_str(), &size));
    struct _stat64i32 info{};
    EXPECT_EQ(c.accepted, FIO_FILE_SYSTEM::status(file.c_str(), &info));
    // After a refusal neither output is looked at; only the return value counts.
    if (!c.accepted) continue;
    EXPECT_EQ(c.length, size);
    // In the Windows structure of this name st_size is a signed 32-bit value, where a length of
    // 0x80000000 reads as negative. The cast to DWORD gives the unsigned length back before it is
    // compared.
    EXPECT_EQ(c.length, static_cast<DWORD>(info.st_size));
  }
  DWORD size = 0;
  EXPECT_FALSE(FIO_FILE_SYSTEM::size(dir.file("absent").c_str(), &size));
  EXPECT_FALSE(FIO_FILE_SYSTEM::size(nullptr, &size));
}

// ---- fio_replace_file

bool replace(const std::string& path, const std::vector<BYTE>& bytes) {
  // Taking a vector lets the tests write contents as brace lists such as {2, 3}. Only success or
  // failure comes back; the reason for a failure has to be fetched from fio_replace_failure().
  return fio_replace_file(path.c_str(), bytes.data(), bytes.size());
}

// The id is that of the process that makes the call, so for process 1234 "kept.bin" gives
// "kept.bin.1234.tmp". Called in a forked child it would name a different file than in the parent.
std::string temporary_of(const std::string& path) { return path + "." + std::to_string(::getpid()) + ".tmp"; }

TEST(ReplaceFile, CreatesAndReplacesAFileWhole) {
  TempDir dir;
  const std::string file = dir.file("settings.bin");
  const std::vector<BYTE> first(5000, 0x11);
  ASSERT_TRUE(replace(file, first));
  EXPECT_EQ(first, zordev_test::read_file(file));

  // Shorter content leaves nothing of the longer one behind.
  const std::vector<BYTE> second = {1, 2, 3};
  ASSERT_TRUE(replace(file, second));
  EXPECT_EQ(second, zordev_test::read_file(file));

  // Through the full path, as the file streams open it.
  const std::vector<BYTE> third = {9};
  ASSERT_TRUE(replace((dir.path() / "sub" / ".." / "settings.bin").string(), third));
  EXPECT_EQ(third, zordev_test::read_file(file));

  // A null pointer is accepted together with length 0 and empties the file without removing it.
  // With any other length it is a contradiction, which AFailureLeavesTheOldFileAndNoTemporary
  // expects to be refused.
  ASSERT_TRUE(fio_replace_file(file.c_str(), nullptr, 0));
  EXPECT_TRUE(zordev_test::read_file(file).empty());
  EXPECT_TRUE(FIO_FILE_SYSTEM::exists(file.c_str()));
  // The whole directory is listed, so a left-over temporary under any name would fail the test. It
  // also shows that a replacement by path leaves no ".lock" file, unlike one made under a
  // FIO_FILE_LOCK.
  EXPECT_EQ(std::vector<std::string>{"settings.bin"}, zordev_test::directory_entries(dir.path()));
}

TEST(ReplaceFile, AFailureLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string file = dir.file("kept.bin");
  const std::vector<BYTE> old_content = {7, 7, 7};
  const std::vector<BYTE> new_content(100, 0x42);
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> entries;  // of the directory afterwards
    std::string reason;                // fio_replace_failure()
  };
  // A directory where the one temporary name of old was is left alone.
  std::filesystem::create_directory(temporary_of(file));
  // A directory in the target's place is not replaced.
  std::filesystem::create_directories(dir.file("taken/inside"));
  const std::string kept_temporary = std::filesystem::path(temporary_of(file)).filename().string();
  // The lists are compared in order and so are written sorted by name: "kept.bin" comes before the
  // longer name that starts with it, and "taken" last. The directory made at the temporary's name
  // belongs in each list because it has to survive.
  const Case cases[] = {
      {"target is a directory", dir.file("taken"), {"kept.bin", kept_temporary, "taken"}, "Is a directory"},
      {"missing directory", dir.file("no/such/dir/x.bin"), {"kept.bin", kept_temporary, "taken"},
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zordev_test::write_file(file, old_content);
    EXPECT_FALSE(replace(c.path, new_content));
    // The text describes the latest replacement, so it is read before another one runs; the end of
    // this test shows that a success clears it.
    EXPECT_EQ(c.reason, fio_replace_failure());
    EXPECT_EQ(old_content, zordev_test::read_file(file));
    EXPECT_EQ(c.entries, zordev_test::directory_entries(dir.path()));
  }
  // The child directory is still there, so the refused target was not emptied on the way either.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken/inside")));

  EXPECT_FALSE(fio_replace_file(nullptr, new_content.data(), new_content.size()));
  EXPECT_FALSE(fio_replace_file("", new_content.data(), new_content.size()));
  // Three bytes are promised but there is no data to take them from. The call has to fail before
  // it creates anything, which the next check confirms.
  EXPECT_FALSE(fio_replace_file(dir.file("other.bin").c_str(), nullptr, 3));
  EXPECT_FALSE(std::filesystem::exists(dir.file("other.bin")));
  // A success leaves no reason behind.
  EXPECT_TRUE(replace(dir.file("other.bin"), new_content));
  EXPECT_EQ("", fio_replace_failure());
}

#ifdef _WIN32
TEST(ReplaceFile, AReadOnlyFileIsNotReplaced) {
  TempDir dir;
  const std::string file = dir.file("locked.bin");
  zordev_test::write_file(file, {5, 5});
  // Without its write permissions the file has the read-only attribute.
  const auto writable = std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                        std::filesystem::perms::others_write;
  std::filesystem::permissions(file, writable, std::filesystem::perm_options::remove);
  EXPECT_FALSE(replace(file, {6, 6, 6}));
  // An ordinary delete on Windows refuses a file with the read-only attribute, so the attribute is
  // taken off again once the refusal has been seen.
  std::filesystem::permissions(file, writable, std::filesystem::perm_options::add);
  EXPECT_EQ((std::vector<BYTE>{5, 5}), zordev_test::read_file(file));
  EXPECT_EQ(std::vector<std::string>{"locked.bin"}, zordev_test::directory_entries(dir.path()));
}
#endif

// Permissions, processes and file-size limits as POSIX has them.
#ifndef _WIN32

mode_t mode_of(const std::string& path) {
  // Zeroed first because EXPECT_EQ lets the function go on after a failed stat(); it then returns
  // 0, not an undefined value. A link is followed, so the mode is that of the file it leads to.
  struct stat status{};
  EXPECT_EQ(0, ::stat(path.c_str(), &status));
  // Drops the file type and keeps the nine permission bits with the set-id and sticky bits:
  // 0100644 becomes 0644.
  return status.st_mode & 07777;
}

TEST(ReplaceFile, KeepsTheOldFilesPermissions) {
  TempDir dir;
  const std::string file = dir.file("mode.bin");
  // The set-id and sticky bits too: a change of owner after them would
  // clear the set-id ones.
  for (const mode_t mode : {0604u, 0640u, 0755u, 04755u, 02755u, 06750u, 01755u}) {
    SCOPED_TRACE(mode);
    zordev_test::write_file(file, {1});
    ASSERT_EQ(0, ::chmod(file.c_str(), mode));
    ASSERT_TRUE(replace(file, {2, 3}));
    // 0755 has execute bits, which a file created with 0666 cannot have under any mask. A match
    // therefore means that the mode was carried over from the old file.
    EXPECT_EQ(mode, mode_of(file));
  }
  // A user's own file (root keeps set-id bits through a change of owner).
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0777));
  for (const mode_t mode : {04755u, 02755u}) {
    SCOPED_TRACE(mode);
    const auto kept = zordev_test::as_unprivileged_user([&] {
      const std::string own = dir.file("own.bin");
      // Only the owner or root may chmod a file, so a copy left by the round before is removed and
      // the file is created afresh by the user who is running this. Creating and removing it needs
      // the directory's 0777 set above.
      std::filesystem::remove(own);
      zordev_test::write_file(own, {1});
      return ::chmod(own.c_str(), mode) == 0 && replace(own, {2}) && mode_of(own) == mode;
    });
    if (!kept) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_TRUE(*kept);
  }
  // A new file gets what the process's mask leaves of 0666.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_TRUE(replace(dir.file("new.bin"), {4}));
  // umask() gives the current mask only by setting another, hence the pair of calls above, which
  // puts it back at once. With a mask of 022 the expected mode is 0666 & ~022 = 0644.
  EXPECT_EQ(0666u & ~mask, mode_of(dir.file("new.bin")));
}

// Renaming over a file needs write permission on the directory, not on the file, so a rename alone
// would replace a 0444 file without complaint. The refusal expected here has to come from a check
// of the file's own mode. The open file is the control: its success shows that the directory and
// the other user are no obstacle.
TEST(ReplaceFile, AReadOnlyFileIsNotReplaced) {
  TempDir dir;
  // Anyone may write the directory: only the file's own permissions differ.
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0777));
  const std::string open_file = dir.file("open.bin");
  const std::string locked_file = dir.file("locked.bin");
  zordev_test::write_file(open_file, {1});
  zordev_test::write_file(locked_file, {5, 5});
  ASSERT_EQ(0, ::chmod(open_file.c_str(), 0666));
  ASSERT_EQ(0, ::chmod(locked_file.c_str(), 0444));
  const auto open_replaced = zordev_test::as_unprivileged_user([&] { return replace(open_file, {2}); });
  const auto locked_replaced = zordev_test::as_unprivileged_user([&] { return replace(locked_file, {6, 6, 6}); });
  if (!open_replaced || !locked_replaced) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*open_replaced);
  EXPECT_EQ(std::vector<BYTE>{2}, zordev_test::read_file(open_file));
  EXPECT_FALSE(*locked_replaced);
  EXPECT_EQ((std::vector<BYTE>{5, 5}), zordev_test::read_file(locked_file));
  EXPECT_EQ(0444u, mode_of(locked_file));
  EXPECT_EQ((std::vector<std::string>{"locked.bin", "open.bin"}), zordev_test::directory_entries(dir.path()));
}

TEST(ReplaceFile, ALinkInTheOldTemporarysPlaceIsNeitherFollowedNorRemoved) {
  TempDir dir;
  const std::string file = dir.file("target.bin");
  const std::string elsewhere = dir.file("elsewhere.bin");
  zordev_test::write_file(file, {1});
  zordev_test::write_file(elsewhere, {2});
  ASSERT_EQ(0, ::symlink(elsewhere.c_str(), temporary_of(file).c_str()));
  // The link takes the name built from this process's id, so the replacement has to succeed
  // without using that name. Were the link followed, the new bytes would land in elsewhere.bin.
  EXPECT_TRUE(replace(file, {3, 3, 3}));
  EXPECT_EQ((std::vector<BYTE>{3, 3, 3}), zordev_test::read_file(file));
  EXPECT_EQ(std::vector<BYTE>{2}, zordev_test::read_file(elsewhere));
  EXPECT_TRUE(std::filesystem::is_symlink(temporary_of(file)));
}

TEST(ReplaceFile, AWriteThatFailsHalfWayLeavesTheOldFile) {
  TempDir dir;
  const std::string file = dir.file("limited.bin");
  const std::vector<BYTE> old_content(50, 0x33);
  zordev_test::write_file(file, old_content);
  // A file-size limit makes the write fail half-way, as a full disk would,
  // and holds for root too. It is set in a child so the test keeps its own.
  const pid_t child = ::fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 100 bytes, well under the 4096 to be written, yet above the 50
    // of the old content. SIGXFSZ is ignored beforehand because its default action would end the
    // child before the write could return EFBIG.
    const struct rlimit limit = {100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code carries the verdict to the parent: 1 for a success that should not be, 2 for a
    // failure with the wrong reason, 0 for the expected one. _exit() leaves at once, so the child
    // neither goes on with the parent's test nor flushes its copied output.
    if (replace(file, std::vector<BYTE>(4096, 0x5A))) ::_exit(1);
    ::_exit(fio_replace_failure() == "File too large" ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  // Checked first because WEXITSTATUS means something only for a child that exited by itself and
  // was not ended by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(1, WEXITSTATUS(status)) << "the failed write reported success";
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the failure is not told as EFBIG";
  EXPECT_EQ(old_content, zordev_test::read_file(file));
  EXPECT_EQ(std::vector<std::string>{"limited.bin"}, zordev_test::directory_entries(dir.path()));
}

TEST(ReplaceFile, AKilledWriterLeavesTheOldOrTheNewContent) {
  TempDir dir;
  const std::string file = dir.file("contended.bin");
  // The two contents differ in length and in their fill byte, so a cut-off file shows by its size
  // and a mixed one by its bytes.
  const std::vector<BYTE> old_content(3000, 0xA1);
  const std::vector<BYTE> new_content(7000, 0xB2);
  ASSERT_TRUE(replace(file, old_content));

  int new_seen = 0;
  // The writer alternates the two contents until killed.
  zordev_test::kill_writer_rounds(
      200, [&](int write) { replace(file, write % 2 == 0 ? new_content : old_content); },
      [&](int round) {
        const std::vector<BYTE> bytes = zordev_test::read_file(file);
        // Inside a lambda a failed ASSERT returns only from the lambda, not from the test. Other
        // entries in the directory are not checked, since a killed process has no chance to remove
        // its temporary.
        ASSERT_TRUE(bytes == old_content || bytes == new_content)
            << "round " << round << ": the file holds " << bytes.size() << " bytes of neither content";
        if (bytes == new_content) ++new_seen;
      });
  // Which content a kill leaves is chance; both are whole.
  RecordProperty("rounds_ending_with_new_content", new_seen);
}

// A dead process's id: a child that has exited and been waited for.
int dead_process_id() {
  // The wait is what makes the id dead. Until its parent has waited for it, an exited child
  // remains as a zombie, and a signal check still finds it. Afterwards the system may hand the
  // number out again, so it should be used soon.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<int>(child);
}

TEST(ReplaceFile, RemovesTheTemporariesOfWritersThatAreGone) {
  TempDir dir;
  const std::string file = dir.file("settings.bin");
  zordev_test::write_file(file, {1});
  const std::string dead = std::to_string(dead_process_id());
  // The parent outlives this test and its id differs from getpid(), so it stands for another
  // writer that is still running.
  const std::string alive = std::to_string(::getppid());
  // The same age is given to files that must go and to files that must stay, so between those only
  // the name and the process decide. The one file written without an old time shows that age
  // counts as well.
  const auto two_hours_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  // Of this file and a writer that is gone, untouched for two hours:
  // removed, in both name forms.
  for (const std::string& name : {"settings.bin." + dead + ".tmp", "settings.bin." + dead + ".0123abcd0123abcd.tmp"}) {
    zordev_test::write_file(dir.file(name), std::vector<BYTE>(1000, 9));
    std::filesystem::last_write_time(dir.file(name), two_hours_ago);
  }
  // A live writer's, another file's, and names of other shapes: kept.
  const std::vector<std::string> kept = {"other.bin." + dead + ".tmp",
                                         "settings.bin." + alive + ".0123abcd0123abcd.tmp",
                                         "settings.bin.x" + dead + ".tmp",
                                         "settings.bin." + dead + ".XYZ.tmp",
                                         "settings.bin." + dead + ".tmp.orig"};
  // Each name breaks one rule: another file's prefix, a living process, an "x" before the id, XYZ
  // where hexadecimal digits belong, and text after ".tmp". A match on only the start and the end
  // of the name would delete three of them.
  for (const std::string& name : kept) {
    zordev_test::write_file(dir.file(name), {2});
    std::filesystem::last_write_time(dir.file(name), two_hours_ago);
  }
  // Written a moment ago under a number that names no process here, as a
  // writer on another machine sharing the directory would: kept.
  const std::string recent = "settings.bin." + dead + ".fedcba9876543210.tmp";
  zordev_test::write_file(dir.file(recent), {4});
  std::vector<std::string> expected = kept;
  expected.push_back(recent);
  // The clean-up is not called on its own: it happens in the course of an ordinary replacement of
  // the file the temporaries belong to.
  ASSERT_TRUE(replace(file, {3}));
  expected.push_back("settings.bin");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, zordev_test::directory_entries(dir.path()));
}

TEST(ReplaceFile, KeepsTheTemporaryOfAnotherUsersLiveWriter) {
  // This process runs as another user than the writer below: its signal
  // check is refused (EPERM), which says the process lives.
  TempDir dir;
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0777));
  const std::string file = dir.file("settings.bin");
  zordev_test::write_file(file, {1});
  ASSERT_EQ(0, ::chmod(file.c_str(), 0666));
  const std::string live = dir.file("settings.bin." + std::to_string(::getpid()) + ".0123abcd0123abcd.tmp");
  zordev_test::write_file(live, {2});
  // Old enough that age does not protect it. What keeps this file is only that the process in its
  // name, this one, is alive.
  std::filesystem::last_write_time(live, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  if (::geteuid() != 0) GTEST_SKIP() << "no other user's process to name";
  const auto replaced = zordev_test::as_unprivileged_user([&] { return replace(file, {3}); });
  if (!replaced) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*replaced);
  EXPECT_EQ(std::vector<BYTE>{3}, zordev_test::read_file(file));
  EXPECT_TRUE(std::filesystem::exists(live));
}

TEST(ReplaceFile, ThreadsWritingAtOnceNeverMixTheirBytes) {
  TempDir dir;
  const std::string file = dir.file("shared.bin");
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  // Every thread has its own length and fill byte: thread 0 writes 200000 bytes of 0x10, thread 7
  // writes 207000 of 0x17. Bytes of two threads in one file cannot look like any single content.
  // All are built before the first thread starts and only read afterwards.
  std::vector<std::vector<BYTE>> contents;
  for (int thread = 0; thread < kThreads; ++thread)
    contents.emplace_back(200000 + 1000 * thread, static_cast<BYTE>(0x10 + thread));
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  // The index is captured by value, because the loop changes it while the threads already started
  // are still running.
  for (int thread = 0; thread < kThreads; ++thread)
    writers.emplace_back([&, thread] {
      for (int round = 0; round < kRounds; ++round)
        if (!replace(file, contents[thread])) ++failures;
    });
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(0, failures.load());
  const std::vector<BYTE> result = zordev_test::read_file(file);
  // Which thread wrote last is open, so any one of the eight contents will do as long as it is
  // whole.
  EXPECT_NE(contents.end(), std::find(contents.begin(), contents.end(), result))
      << "a mix of " << result.size() << " bytes";
  EXPECT_EQ(std::vector<std::string>{"shared.bin"}, zordev_test::directory_entries(dir.path()));
}

TEST(ReplaceFile, ALinkIsFollowedAndStays) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  const std::string target = dir.file("real/settings.bin");
  zordev_test::write_file(target, {1});
  ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
  // A relative link to a link: both stay, the file at the end is replaced.
  ASSERT_EQ(0, ::symlink("real/settings.bin", dir.file("link.bin").c_str()));
  // The chain is link2.bin, link.bin, real/settings.bin, each target read relative to the
  // directory of its link. A rename onto link2.bin itself would put a file in the link's place, so
  // the end of the chain has to be found first.
  ASSERT_EQ(0, ::symlink("link.bin", dir.file("link2.bin").c_str()));
  ASSERT_TRUE(replace(dir.file("link2.bin"), {4, 5}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.bin")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link2.bin")));
  EXPECT_EQ((std::vector<BYTE>{4, 5}), zordev_test::read_file(target));
  EXPECT_EQ(0640u, mode_of(target));
  EXPECT_EQ(std::vector<std::string>{"settings.bin"}, zordev_test::directory_entries(dir.file("real")));
  // A dangling link gets its file.
  ASSERT_EQ(0, ::symlink("real/new.bin", dir.file("dangling.bin").c_str()));
  ASSERT_TRUE(replace(dir.file("dangling.bin"), {6}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling.bin")));
  EXPECT_EQ(std::vector<BYTE>{6}, zordev_test::read_file(dir.file("real/new.bin")));
}

TEST(ReplaceFile, KeepsTheOwnerWhereTheProcessMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  const std::string file = dir.file("owned.bin");
  zordev_test::write_file(file, {1});
  ASSERT_EQ(0, ::chown(file.c_str(), 65534, 65534));
  // A file newly made by root belongs to root, so the old owner and group survive only if they are
  // carried over to the new content.
  ASSERT_TRUE(replace(file, {2}));
  struct stat status{};
  ASSERT_EQ(0, ::stat(file.c_str(), &status));
  EXPECT_EQ(65534u, status.st_uid);
  EXPECT_EQ(65534u, status.st_gid);
}

TEST(ReplaceFile, AFileInADirectoryThatMayNotBeWrittenIsRewrittenInPlace) {
  TempDir dir;
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
  const std::string file = dir.file("shared.bin");
  zordev_test::write_file(file, std::vector<BYTE>(100, 1));
  ASSERT_EQ(0, ::chmod(file.c_str(), 0666));
  // The lock that keeps other writers out needs its file there.
  zordev_test::write_file(file + ".lock", {});
  ASSERT_EQ(0, ::chmod((file + ".lock").c_str(), 0666));
  // Closed only after both files exist: with 0555 an ordinary user can neither create a temporary
  // here nor rename one over the file, which leaves writing into the file itself.
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0555));
  const auto shorter = zordev_test::as_unprivileged_user([&] { return replace(file, {7, 7, 7}); });
  const auto locked = zordev_test::as_unprivileged_user([&] {
    const FIO_FILE_LOCK lock(file.c_str());
    return lock.held() && fio_replace_file(lock, std::vector<BYTE>(9, 8).data(), 9);
  });
  ::chmod(dir.path().c_str(), 0755);
  // Skipping returns from the test, so the directory is made writable again before this line, not
  // after it.
  if (!shorter || !locked) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*shorter);
  EXPECT_TRUE(*locked);
  // The file went from 100 bytes to 3 and then to 9. Writing in place has to cut the old length
  // off; otherwise 100 bytes would still be here.
  EXPECT_EQ(std::vector<BYTE>(9, 8), zordev_test::read_file(file));
  EXPECT_EQ(0666u, mode_of(file));
  EXPECT_EQ((std::vector<std::string>{"shared.bin", "shared.bin.lock"}), zordev_test::directory_entries(dir.path()));
}

TEST(ReplaceFile, AnythingButARegularFileIsNotReplaced) {
  TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0666));
  EXPECT_FALSE(replace(fifo, {1}));
  EXPECT_EQ("not a regular file", fio_replace_failure());
  EXPECT_FALSE(std::filesystem::is_regular_file(fifo));
  // As root a rename would have put a file in the place of the device.
  ASSERT_EQ(0, ::symlink("/dev/null", dir.file("null").c_str()));
  // The link leads to a character device, so the kind of file has to be judged at the end of the
  // link, not at the link.
  EXPECT_FALSE(replace(dir.file("null"), {1}));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(FileLock, SerialisesReadModifyWritesOfProcessesAndThreads) {
  TempDir dir;
  const std::string file = dir.file("counter.bin");
  constexpr int kProcesses = 4;
  constexpr int kThreads = 2;
  constexpr int kRounds = 50;
  // Each round reads the count, adds one and replaces the file.
  const auto count_up = [&] {
    for (int round = 0; round < kRounds; ++round) {
      // Held from before the read until after the replacement. If it covered only the write, two
      // writers could both read 7 and both store 8, and one step would be lost.
      const FIO_FILE_LOCK lock(file.c_str());
      if (!lock.held()) return false;
      std::vector<BYTE> count = zordev_test::read_file(file);
      // The file does not exist before the first round. Filling up to four zero bytes makes that
      // count start at 0 and keeps the indexing below in bounds.
      count.resize(4, 0);
      // Lowest byte first: the final count of 400 is 0x190 and is stored as 90 01 00 00. The top
      // byte is cast before its shift because as an int it could reach the sign bit.
      DWORD value = count[0] | count[1] << 8 | count[2] << 16 | static_cast<DWORD>(count[3]) << 24;
      ++value;
      const BYTE next[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
      // The nested lock of the replacement holds at once.
      if (!fio_replace_file(lock, next, 4)) return false;
    }
    return true;
  };
  std::vector<pid_t> children;
  for (int process = 0; process < kProcesses; ++process) {
    // The children are forked while this test has started no threads, and each starts its own
    // afterwards, since fork() copies only the calling thread.
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      std::atomic<bool> all{true};
      std::vector<std::thread> threads;
      for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back([&] { all = count_up() && all; });
      for (std::thread& thread : threads) thread.join();
      ::_exit(all ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<BYTE> count = zordev_test::read_file(file);
  ASSERT_EQ(4u, count.size());
  EXPECT_EQ(DWORD{kProcesses * kThreads * kRounds},
            count[0] | count[1] << 8 | count[2] << 16 | static_cast<DWORD>(count[3]) << 24);
  EXPECT_EQ((std::vector<std::string>{"counter.bin", "counter.bin.lock"}), zordev_test::directory_entries(dir.path()));
}

TEST(FileLock, WaitsABoundedTimeForAnotherHolder) {
  TempDir dir;
  const std::string file = dir.file("settings.bin");
  // taken makes sure that the holder has tried for the lock before this thread does; release keeps
  // its lock object alive until the attempts below are over. Both sides are threads of one
  // process, so the lock has to exclude threads too.
  std::promise<void> taken;
  std::promise<void> release;
  std::thread holder([&] {
    const FIO_FILE_LOCK lock(file.c_str());
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();
  for (const std::string bound : {"0", "0.25"}) {
    SCOPED_TRACE(bound);
    // Set before the lock is built, because the constructor does the waiting. The failure text is
    // expected to repeat the bound as written, "0.25" and not 250 ms.
    const ScopedSetting setting(FIO_LOCK_TIMEOUT_SETTING, bound);
    const FIO_FILE_LOCK lock(file.c_str());
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(lock.timed_out());
    EXPECT_EQ("timed out after " + bound + " s waiting for the lock file " + file +
                  ".lock, which another writer holds (ZOR_LOCK_TIMEOUT sets the wait)",
              lock.failure());
  }
  release.set_value();
  // The holder's lock ends with its lambda, so only the join guarantees that it is free. The next
  // attempt has a bound of 0 and could not wait for it.
  holder.join();
  const ScopedSetting setting(FIO_LOCK_TIMEOUT_SETTING, "0");
  const FIO_FILE_LOCK lock(file.c_str());
  EXPECT_TRUE(lock.held());
  EXPECT_FALSE(lock.timed_out());
  EXPECT_EQ("", lock.failure());
}

TEST(FileLock, IsTakenOnItsOwnLockFileOrNotAtAll) {
  TempDir dir;
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0777));
  const std::string file = dir.file("settings.bin");
  zordev_test::write_file(file, {1});
  const std::string lock_file = file + ".lock";
  const struct {
    const char* name;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"dangling link", [&] { ASSERT_EQ(0, ::symlink(dir.file("nowhere").c_str(), lock_file.c_str())); },
       "it is a symbolic link"},
      {"link to the file", [&] { ASSERT_EQ(0, ::symlink(file.c_str(), lock_file.c_str())); },
       "it is a symbolic link"},
      {"directory", [&] { std::filesystem::create_directory(lock_file); }, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the obstacle of the case before. For a symbolic link this removes the link and not
    // its target, so settings.bin survives the case that links to it.
    std::filesystem::remove_all(lock_file);
    c.make();
    const FIO_FILE_LOCK lock(file.c_str());
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.timed_out());
    EXPECT_EQ("cannot open the lock file " + lock_file + ": " + c.reason, lock.failure());
    // A lock object that is not held gives no right to write: the replacement is refused and the
    // content stays.
    EXPECT_FALSE(fio_replace_file(lock, std::vector<BYTE>{2}.data(), 1));
    EXPECT_EQ(std::vector<BYTE>{1}, zordev_test::read_file(file));
  }

  // Another user's lock file: one it may read is locked through reading;
  // one it may not (a root's 0600 file under umask 077) is not, and the
  // file it guards is not locked in its place.
  std::filesystem::remove_all(lock_file);
  zordev_test::write_file(lock_file, {});
  for (const mode_t mode : {0644u, 0600u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(0, ::chmod(lock_file.c_str(), mode));
    const auto held = zordev_test::as_unprivileged_user([&] { return FIO_FILE_LOCK(file.c_str()).held(); });
    if (!held) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(mode == 0644u, *held);
  }
}

// Accepted are digits with an optional point and one to three more digits. The fraction is filled
// up to three places, so 2.25 is 2250, not 2025. The whole part ends at 9999999, whose 9999999000
// milliseconds no longer fit 32 bits, hence the long long.
TEST(FileLock, TheBoundIsSecondsWithAtMostThreePlaces) {
  const struct {
    const char* text;
    long long milliseconds;  // -1: not a bound
  } cases[] = {{"5", 5000}, {"0", 0},     {"0.5", 500}, {"2.25", 2250}, {"1.001", 1001}, {"9999999", 9999999000},
               {"", -1},    {"-1", -1},   {"1.", -1},   {".5", -1},     {"1.0001", -1},  {"10000000", -1},
               {"1e3", -1}, {" 1", -1},   {"1,5", -1},  {"0x10", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::chrono::milliseconds> wait = fio_lock_wait_of(c.text);
    // A refused text is mapped to -1, which cannot be confused with a bound because negative ones
    // are not accepted.
    EXPECT_EQ(c.milliseconds, wait ? wait->count() : -1);
  }
}

TEST(SetAside, MovesTheFileToATimestampedName) {
  TempDir dir;
  const std::string file = dir.file("zor_flash.ini");
  zordev_test::write_file(file, {1, 2});
  const FIO_FILE_LOCK lock(file.c_str());
  const std::string first = fio_set_aside(lock, "damaged");
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ((std::vector<BYTE>{1, 2}), zordev_test::read_file(first));
  const std::string name = std::filesystem::path(first).filename().string();
  // "zor_flash.ini.damaged-" then 20261218T193005Z.
  ASSERT_EQ(22u + 16u, name.size()) << name;
  EXPECT_EQ("zor_flash.ini.damaged-", name.substr(0, 22));
  // The prefix is 13 characters of "zor_flash.ini" and 9 of ".damaged-", 22 in all. Eight digits
  // of date follow at 22 to 29, so the T stands at 30; six digits of time and the Z make up the
  // 16.
  EXPECT_EQ('T', name[30]);
  EXPECT_EQ('Z', name.back());
  // A second one within the same second gets a name of its own.
  zordev_test::write_file(file, {3});
  // The same lock serves again: it is held on a lock file of its own, which moving settings aside
  // does not touch.
  const std::string second = fio_set_aside(lock, "damaged");
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(std::vector<BYTE>{3}, zordev_test::read_file(second));
  // Nothing to move.
  EXPECT_EQ("", fio_set_aside(lock, "damaged"));
}

TEST(SameFile, TellsOneFileThroughLinksAndSpellings) {
  TempDir dir;
  const std::string file = dir.file("source.csv");
  zordev_test::write_text(file, "x");
  // Same text as source.csv on purpose, so that a comparison by content would wrongly call the two
  // files one.
  zordev_test::write_text(dir.file("other.csv"), "x");
  ASSERT_EQ(0, ::symlink("source.csv", dir.file("link.csv").c_str()));
  ASSERT_EQ(0, ::link(file.c_str(), dir.file("hard.csv").c_str()));
  EXPECT_TRUE(fio_same_file(file.c_str(), file.c_str()));
  EXPECT_TRUE(fio_same_file(file.c_str(), (dir.path() / "sub" / ".." / "source.csv").string().c_str()));
  EXPECT_TRUE(fio_same_file(file.c_str(), dir.file("link.csv").c_str()));
  EXPECT_TRUE(fio_same_file(file.c_str(), dir.file("hard.csv").c_str()));
  EXPECT_FALSE(fio_same_file(file.c_str(), dir.file("other.csv").c_str()));
  EXPECT_FALSE(fio_same_file(file.c_str(), dir.file("missing.csv").c_str()));
  // Two equal spellings of a missing file are not the same file, so the call cannot stand in for a
  // comparison of paths.
  EXPECT_FALSE(fio_same_file(dir.file("missing.csv").c_str(), dir.file("missing.csv").c_str()));
  EXPECT_FALSE(fio_same_file(nullptr, file.c_str()));
}

TEST(WriteError, SaysWhatStandsInTheWayBeforeAnythingIsWritten) {
  TempDir dir;
  zordev_test::write_text(dir.file("file.csv"), "x");
  ASSERT_EQ(0, ::mkfifo(dir.file("pipe").c_str(), 0666));
  EXPECT_EQ("", fio_write_error(dir.file("file.csv").c_str()));
  // A file that does not exist yet is no obstacle as long as its directory is there.
  EXPECT_EQ("", fio_write_error(dir.file("new.pcf").c_str()));
  EXPECT_EQ("Is a directory", fio_write_error(dir.path().string().c_str()));
  EXPECT_EQ("not a regular file", fio_write_error(dir.file("pipe").c_str()));
  EXPECT_EQ("No such file or directory", fio_write_error(dir.file("no/such/new.pcf").c_str()));
  EXPECT_EQ("Not a directory", fio_write_error(dir.file("file.csv/new.pcf").c_str()));
  EXPECT_EQ("No such file or directory", fio_write_error(""));
  // Each is what the replacement then fails with.
  for (const char* name : {"pipe", "no/such/new.pcf", "file.csv/new.pcf"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    EXPECT_FALSE(fio_replace_file(path.c_str(), reinterpret_cast<const BYTE*>("y"), 1));
    // Both have to give the same text, so a caller that asks beforehand can report the very reason
    // the replacement would fail with.
    EXPECT_EQ(fio_write_error(path.c_str()), fio_replace_failure());
  }
}

TEST(ReadError, SaysWhyAFileCannotBeRead) {
  TempDir dir;
  zordev_test::write_text(dir.file("file.csv"), "x");
  ASSERT_EQ(0, ::mkfifo(dir.file("pipe").c_str(), 0666));
  EXPECT_EQ("", fio_read_error(dir.file("file.csv").c_str()));
  EXPECT_EQ("No such file or directory", fio_read_error(dir.file("missing.csv").c_str()));
  EXPECT_EQ("Is a directory", fio_read_error(dir.path().string().c_str()));
  EXPECT_EQ("not a regular file", fio_read_error(dir.file("pipe").c_str()));
  // This device never reaches an end, so it has to be refused by its kind before anything is read
  // from it.
  EXPECT_EQ("not a regular file", fio_read_error("/dev/zero"));
  // A file its owner made unreadable, read by another user (root reads all).
  if (::geteuid() != 0) return;
  // The other user must be able to pass through the directory; otherwise "Permission denied" could
  // come from there and not from the file's 0600.
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
  ASSERT_EQ(0, ::chmod(dir.file("file.csv").c_str(), 0600));
  const auto refused = zordev_test::as_unprivileged_user(
      [&] { return fio_read_error(dir.file("file.csv").c_str()) == "Permission denied"; });
  if (!refused) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*refused);
}

#endif  // !_WIN32

}  // namespace
