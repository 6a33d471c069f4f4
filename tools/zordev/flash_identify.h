// zordev flash identify: the step a person runs at a board. The record the
// library picks for the flash's answer and why, and, with the flash's SFDP
// table, each member the table states against the record.
#pragma once

#include <string>
#include <vector>

#include "output.h"

namespace zordev_cli {

struct FlashIdentifyOptions {
  std::vector<std::string> id;  // ID_BYTES as given (empty: from --sysfs)
  std::string sfdp;             // --sfdp DUMP
  std::string sysfs;            // --sysfs DIR: a Linux spi-nor device directory
};

// Runs the command; the exit status: 0 identified (and agreeing with the
// table when there is one), 1 no record matches, 3 the table contradicts
// the record, 2 a file could not be read or the table is no SFDP table, 64
// the options do not fit.
int run_flash_identify(const FlashIdentifyOptions& options, Format format);

}  // namespace zordev_cli
