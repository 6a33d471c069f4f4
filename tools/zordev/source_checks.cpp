// Checks of the generate commands' paths and of the databases read; the
// settings file's warning.
#include "source_checks.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli.h"
#include "zordev/host/host_fio.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"
#include "zordev/zordev_flash_ini.h"
#include "zordev/zordev_flash_manager.h"

namespace zordev_cli {

// An empty reason from fio_read_error is the only sign of success. check_generate_paths passes the
// status on unchanged, so it must stay 0 for a readable source and non-zero otherwise.
int check_readable(const std::string& source) {
  const std::string reason = fio_read_error(source.c_str());
  if (reason.empty()) return 0;
  std::fprintf(stderr, "zordev: cannot read %s: %s\n", source.c_str(), reason.c_str());
  return kExitInternalError;
}

std::string read_failure(const std::string& path, QWORD largest, const char* kind, std::vector<BYTE>& bytes,
                         FileLength length) {
  FIO_FILE_READER file(path.c_str());
  if (!file.opened()) {
    // The reason is asked for only after the open has failed, by a second look at the path. That
    // look may find nothing wrong, hence the fallback words.
    const std::string reason = fio_read_error(path.c_str());
    return "cannot read " + path + ": " + (reason.empty() ? "it does not open" : reason);
  }
  // A file of exactly `largest` bytes passes. Up to here `bytes` is untouched, so these early
  // failures leave the caller's old content in it.
  if (file.size() > largest)
    return path + " is larger than " + kind + " can be (" + std::to_string(largest) + " bytes at most); not read";
  bytes.clear();
  // The size is at most `largest` by now, so the narrowing loses nothing as long as the caller's
  // `largest` itself fits a DWORD.
  const DWORD size = static_cast<DWORD>(file.size());
  // With FileLength::AsRead a short read counts as success. With Stated it is a failure, and
  // `bytes` is then not to be used, as its old content is already gone.
  if (file.read(bytes, size) != size && length == FileLength::Stated) return "cannot read " + path + " whole";
  return "";
}

bool read_whole_file(const std::string& path, QWORD largest, const char* kind, std::vector<BYTE>& bytes) {
  // Leaves the length at its default, FileLength::Stated, so a file that gives less than its
  // stated size is refused here.
  const std::string failure = read_failure(path, largest, kind, bytes);
  if (!failure.empty()) std::fprintf(stderr, "zordev: %s\n", failure.c_str());
  return failure.empty();
}

int check_generate_paths(const std::string& source, const std::string& target) {
  // Must come before the open below, which would wait on a FIFO.
  if (const int status = check_readable(source)) return status;
  // Saved so by an editor, it is no source the generators read (the first
  // column name would begin with it).
  zor_host::drovak_ifstream input(source.c_str(), std::ios_base::binary);
  char head[3] = {};
  input.read(head, sizeof head);
  // A source shorter than three bytes cannot hold the mark and goes on to the next check. The view
  // is given its length because `head` has no terminating zero.
  if (input.gcount() == 3 && std::string_view(head, 3) == "\xEF\xBB\xBF") {
    std::fprintf(stderr,
                 "zordev: %s begins with a UTF-8 byte-order mark, which the generator refuses: save it without one\n",
                 source.c_str());
    return kExitInternalError;
  }
  if (const std::string reason = fio_write_error(target.c_str()); !reason.empty()) {
    std::fprintf(stderr, "zordev: cannot write %s: %s; not generated\n", target.c_str(), reason.c_str());
    return kExitInternalError;
  }
  // Through another spelling or a link as well: the source would be lost.
  if (fio_same_file(source.c_str(), target.c_str())) {
    std::fprintf(stderr, "zordev: %s is the source %s itself; not generated\n", target.c_str(), source.c_str());
    // The two names given are at fault here, not a file's state, so the status is the usage one
    // (64) and not the 2 of the checks above.
    return kExitUsage;
  }
  return 0;
}

namespace {

// The first bytes of the files a dump must not write over: the two compiled
// databases' magics and the settings file's tag.
constexpr std::string_view kKeptMagics[] = {"ZORIO_FM", "ZORIO_DM", "ZORDEV_FLASH_INI"};

// The magic that `path` begins with; "" when it begins with none (or is no
// regular file that reads).
std::string_view kept_magic(const std::string& path) {
  FIO_FILE_READER file(path.c_str());
  std::vector<BYTE> head;
  // 16 is the length of the longest entry of kKeptMagics, ZORDEV_FLASH_INI; a longer one added
  // there needs a longer read here.
  file.read(head, 16);
  // The size test keeps std::equal inside `head`: ten bytes can match one of the 8-byte magics but
  // never the 16-byte one. The view returned points at the constant, not at `head`, so it outlives
  // this call.
  for (const std::string_view magic : kKeptMagics)
    if (head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin())) return magic;
  return "";
}

}  // namespace

int check_dump_output(const std::string& out, const std::string& database) {
  // The order decides the wording: when the dumped database is also an installed one, the first
  // entry matches and the message calls it the database it dumps.
  const struct {
    std::string path;
    const char* what;
  } kept[] = {{database, "the database it dumps"},
              {ZORDEV_FLASH_MANAGER::database_path(), "the installed flash database"},
              {ZORDEV_DEV_INFO_MANAGER::database_path(), "the installed device database"},
              {ZORDEV_FLASH_INI::settings_path(), "the settings file zor_flash.ini"}};
  for (const auto& file : kept)
    if (fio_same_file(out.c_str(), file.path.c_str())) {
      std::fprintf(stderr, "zordev: %s is %s; a dump never writes over it\n", out.c_str(), file.what);
      return kExitUsage;
    }
  // Paths alone miss a copy of a database kept elsewhere, so the content is looked at too. An OUT
  // that does not exist yet yields no magic and passes.
  const std::string_view magic = kept_magic(out);
  if (!magic.empty()) {
    // Index 2 is the settings file's tag, so the order of kKeptMagics matters to this message.
    std::fprintf(stderr, "zordev: %s holds %s; a dump never writes over it\n", out.c_str(),
                 magic == kKeptMagics[2] ? "a settings file" : "a compiled database");
    return kExitUsage;
  }
  return 0;
}

int check_database(DatabaseFault fault_of, const std::string& path, bool installed) {
  // The caller picks the kind of database by the function it passes; this code only turns the
  // answer into a message and a status.
  const std::string fault = fault_of(FIO_PATH(path));
  if (fault.empty()) return 0;
  std::fprintf(stderr, "zordev: cannot read %s: %s%s\n", path.c_str(), fault.c_str(),
               installed ? " (--db-dir or ZOR_DEVICE_DB_DIR sets the device-database directory)" : "");
  return kExitInternalError;
}

void warn_if_set_aside(const std::string& set_aside) {
  if (set_aside.empty()) return;
  std::fprintf(stderr, "zordev: warning: zor_flash.ini failed its check; kept as %s before it was rewritten\n",
               set_aside.c_str());
}

// The status is the same in both branches; they differ only so that no colon is left hanging when
// there is no reason.
int settings_write_failed(const std::string& failure) {
  if (failure.empty())
    std::fprintf(stderr, "zordev: cannot rewrite zor_flash.ini; it is unchanged\n");
  else
    std::fprintf(stderr, "zordev: cannot rewrite zor_flash.ini: %s; it is unchanged\n", failure.c_str());
  return kExitInternalError;
}

}  // namespace zordev_cli
