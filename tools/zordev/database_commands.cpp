#include "database_commands.h"

#include <cstdio>
#include <memory>

#include "cli.h"
#include "zordev/host/host_fio.h"

namespace zordev_cli {

namespace {

// "[PCF] OUT.csv": the database (the installed one when only OUT is given)
// and the CSV to write, through the host's replacement.
void add_dump(CLI::App& group, int& status, const DatabaseCommands& commands) {
  CLI::App* command = group.add_subcommand("dump", commands.dump_help);
  auto paths = std::make_shared<std::vector<std::string>>();
  command->add_option("FILES", *paths, "[PCF] OUT.csv: the database (default: the installed one), the CSV to write")
      ->required()
      ->expected(1, 2);
  command->footer(commands.dump_notes);
  command->callback([&status, &commands, paths] {
    const std::string database = paths->size() == 2 ? paths->front() : commands.installed();
    status = check_database(commands.fault_of, database, paths->size() != 2);
    if (status != kExitFound) return;
    std::string error;
    const std::string source = commands.source(database, error);
    if (!error.empty()) {
      std::fprintf(stderr, "zordev: %s cannot be written as a source CSV: %s\n", database.c_str(), error.c_str());
      status = kExitInternalError;
      return;
    }
    if (!fio_replace_file(paths->back().c_str(), reinterpret_cast<const BYTE*>(source.data()), source.size())) {
      std::fprintf(stderr, "zordev: cannot write %s\n", paths->back().c_str());
      status = kExitInternalError;
      return;
    }
    status = kExitFound;
  });
}

void add_diff(CLI::App& group, int& status, const DatabaseCommands& commands) {
  CLI::App* command = group.add_subcommand("diff", commands.diff_help);
  auto before = std::make_shared<std::string>();
  auto after = std::make_shared<std::string>();
  command->add_option("A.pcf", *before, "The database before")->required();
  command->add_option("B.pcf", *after, "The database after")->required();
  const auto format = std::make_shared<FormatOption>(*command, Format::Kv);
  command->footer(std::string("Exit status: 0 equal, 1 different, 2 a damaged file.\nExample: ") +
                  commands.diff_example);
  command->callback([&status, &commands, before, after, format] {
    Output out(format->format());
    for (const std::string* database : {before.get(), after.get()}) {
      status = check_database(commands.fault_of, *database, false);
      if (status != kExitFound) return;
    }
    status = print_differences(out, commands.compare(*before, *after));
  });
}

}  // namespace

void add_database_commands(CLI::App& group, int& status, const DatabaseCommands& commands) {
  add_dump(group, status, commands);
  add_diff(group, status, commands);
}

}  // namespace zordev_cli
