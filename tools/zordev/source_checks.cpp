// Checks of the generate commands' paths and of the databases read; the
// settings file's warning.
#include "source_checks.h"

#include <cstdio>
#include <string_view>

#include "cli.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"

namespace zordev_cli {

int check_generate_paths(const std::string& source, const std::string& target) {
  const std::string reason = fio_read_error(source.c_str());
  if (!reason.empty()) {
    std::fprintf(stderr, "zordev: cannot read %s: %s\n", source.c_str(), reason.c_str());
    return kExitInternalError;
  }
  // Saved so by an editor, it is no source the generators read (the first
  // column name would begin with it).
  zor_host::drovak_ifstream input(source.c_str(), std::ios_base::binary);
  char head[3] = {};
  input.read(head, sizeof head);
  if (input.gcount() == 3 && std::string_view(head, 3) == "\xEF\xBB\xBF") {
    std::fprintf(stderr,
                 "zordev: %s begins with a UTF-8 byte-order mark, which the generator refuses: save it without one\n",
                 source.c_str());
    return kExitInternalError;
  }
  // Through another spelling or a link as well: the source would be lost.
  if (fio_same_file(source.c_str(), target.c_str())) {
    std::fprintf(stderr, "zordev: %s is the source %s itself; not generated\n", target.c_str(), source.c_str());
    return kExitUsage;
  }
  return 0;
}

int check_database(DatabaseFault fault_of, const std::string& path, bool installed) {
  const std::string fault = fault_of(FIO_PATH(path));
  if (fault.empty()) return 0;
  std::fprintf(stderr, "zordev: cannot read %s: %s%s\n", path.c_str(), fault.c_str(),
               installed ? " (--db-dir or ZOR_DEVICE_DB_DIR sets the device-database directory)" : "");
  return kExitInternalError;
}

std::string settings_file() { return FIO_PATH(gen_get_module_path() + "/zor_flash.ini").fullpath(); }

void warn_if_set_aside(const std::string& set_aside) {
  if (set_aside.empty()) return;
  std::fprintf(stderr, "zordev: warning: zor_flash.ini failed its check; kept as %s before it was rewritten\n",
               set_aside.c_str());
}

}  // namespace zordev_cli
