// The host's full paths and its whole-file read: a path that is already
// absolute and normal is taken as it is, every other one is normalised; a
// file is read with one open and one size query, and what is not a readable
// regular file is told apart as the status query tells it.
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "zordev/host/host_fio.h"

namespace {

using zordev_test::TempDir;

TEST(FullPath, IsTheAbsoluteNormalFormWhateverThePathLooksLike) {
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
  EXPECT_EQ("", FIO_PATH("").fullpath());
}

TEST(ReadFile, ReadsARegularFileWhole) {
  TempDir dir;
  std::vector<BYTE> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = BYTE(i * 31);
  zordev_test::write_file(dir.file("data.bin"), bytes);
  const FIO_FILE_CONTENT content = fio_read_file(dir.file("data.bin").c_str());
  EXPECT_TRUE(content.found);
  EXPECT_TRUE(content.opened);
  EXPECT_EQ(bytes.size(), content.size);
  EXPECT_EQ(bytes, content.bytes);

  // Opened through its full path, as the file streams open it.
  const FIO_FILE_CONTENT relative = fio_read_file((dir.path() / "sub" / ".." / "data.bin").string().c_str());
  EXPECT_EQ(bytes, relative.bytes);

  zordev_test::write_file(dir.file("empty.bin"), {});
  const FIO_FILE_CONTENT empty = fio_read_file(dir.file("empty.bin").c_str());
  EXPECT_TRUE(empty.found && empty.opened);
  EXPECT_EQ(0u, empty.size);
  EXPECT_TRUE(empty.bytes.empty());
}

TEST(ReadFile, WhatIsNoRegularFileIsNotFound) {
  TempDir dir;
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
  EXPECT_FALSE(fio_read_file(nullptr).found);
}

#ifndef _WIN32
TEST(ReadFile, AFileThatDoesNotOpenIsFoundButNotOpened) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens files without read permission";
  TempDir dir;
  zordev_test::write_file(dir.file("locked.bin"), std::vector<BYTE>(47, 1));
  ASSERT_EQ(0, ::chmod(dir.file("locked.bin").c_str(), 0));
  const FIO_FILE_CONTENT content = fio_read_file(dir.file("locked.bin").c_str());
  EXPECT_TRUE(content.found);
  EXPECT_FALSE(content.opened);
  EXPECT_EQ(47u, content.size);
  EXPECT_TRUE(content.bytes.empty());
}
#endif

}  // namespace
