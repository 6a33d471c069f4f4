// Shared by the fuzz targets: every internal-error report is a clean
// rejection of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zordev/host/host_msg.h"

namespace zordev_fuzz {

// Installs the throwing report handler (once) and runs `body`; a report ends
// it as a rejection. Anything else escapes and is a finding.
template <typename Body>
void run_rejecting(Body&& body) {
  static const bool installed = (MSG_INTERNAL_ERROR::set_handler(throwing_report_handler()), true);
  (void)installed;
  try {
    body();
  } catch (const ZorInternalError&) {
  }
}

// A private scratch directory for targets that need files, made once per
// process and emptied at exit.
const std::string& scratch_dir();
void write_bytes(const std::string& path, const uint8_t* data, size_t size);

}  // namespace zordev_fuzz
