// zordev flash define: definitions from SFDP, from a file of answers by field
// name, or from --set, beside the interactive dialogue.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_types.h"

namespace zordev_cli {

struct FlashDefineOptions {
  std::string from;                // --from FILE: JSON, one object or an array
  std::string sfdp;                // --sfdp FILE: an SFDP dump
  std::vector<BYTE> id;            // --id BYTES, with --sfdp
  std::string name;                // --name MAKER,DEVICE
  std::vector<std::string> sets;   // --set FIELD=VALUE
  // Which options were given, empty values too.
  bool from_given = false;
  bool sfdp_given = false;
  bool id_given = false;
  bool name_given = false;
};

// Runs the define command: the dialogue when no option is given (an option
// given an empty value is a usage error, never the dialogue). Returns the
// exit status: 0 an INI string was printed, 1 the answers or the SFDP dump
// were refused, 2 a file could not be read, 64 the options do not fit.
int run_flash_define(const FlashDefineOptions& options);

}  // namespace zordev_cli
