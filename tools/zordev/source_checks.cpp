// Checks of the generate commands' paths; the settings file's warning.
#include "source_checks.h"

#include <cstdio>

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
  // Through another spelling or a link as well: the source would be lost.
  if (fio_same_file(source.c_str(), target.c_str())) {
    std::fprintf(stderr, "zordev: %s is the source %s itself; not generated\n", target.c_str(), source.c_str());
    return kExitUsage;
  }
  return 0;
}

std::string settings_file() { return FIO_PATH(gen_get_module_path() + "/zor_flash.ini").fullpath(); }

void warn_if_set_aside(const std::string& set_aside) {
  if (set_aside.empty()) return;
  std::fprintf(stderr, "zordev: warning: zor_flash.ini failed its check; kept as %s before it was rewritten\n",
               set_aside.c_str());
}

int settings_write_failed(const std::string& failure) {
  if (failure.empty())
    std::fprintf(stderr, "zordev: cannot rewrite zor_flash.ini; it is unchanged\n");
  else
    std::fprintf(stderr, "zordev: cannot rewrite zor_flash.ini: %s; it is unchanged\n", failure.c_str());
  return kExitInternalError;
}

}  // namespace zordev_cli
