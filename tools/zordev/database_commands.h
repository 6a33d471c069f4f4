// The commands both compiled databases offer: dump (the source CSV back)
// and diff (what changed from one file to another).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "output.h"
#include "source_checks.h"

namespace zordev_cli {

struct DatabaseCommands {
  std::string (*installed)();  // the installed database's full path
  DatabaseFault fault_of;      // why a file cannot be loaded as one
  const char* dump_help;       // one line
  const char* dump_notes;      // footer of dump's help, ending with its example
  // The source text of the database at a path; empty (with the reason) when
  // no source can express it.
  std::function<std::string(const std::string& database, std::string& error)> source;
  const char* diff_help;
  const char* diff_example;
  std::function<std::vector<Difference>(const std::string& before, const std::string& after)> compare;
};

// Adds "dump [PCF] [-o OUT.csv]" and "diff A.pcf B.pcf [--format F]" to `group`.
void add_database_commands(CLI::App& group, int& status, const DatabaseCommands& commands);

}  // namespace zordev_cli
