/*
 * Registers the `dump` and `diff` subcommands on a group and leaves everything specific to one
 * kind of database to the functions in DatabaseCommands. Registration only stores callbacks; CLI11
 * runs them during the parse, and each reports its outcome through the shared `status`. Both have
 * a database checked before it is read further, and stop at the first check that does not give
 * kExitFound.
 */
#include "database_commands.h"

#include <cstdio>
#include <memory>

#include "cli.h"
#include "source_checks.h"
#include "zordev/host/host_fio.h"

namespace zordev_cli {

namespace {

// "[PCF] [-o OUT.csv]": the database (the installed one when none is given)
// as its source CSV, on stdout or, through the host's replacement, in OUT.
void add_dump(CLI::App& group, int& status, const DatabaseCommands& commands) {
  CLI::App* command = group.add_subcommand("dump", commands.dump_help);
  auto database = std::make_shared<std::string>();
  auto out = std::make_shared<std::string>();
  command->add_option("PCF", *database, "The database (default: the installed one)");
  command->add_option("-o,--output", *out, "The CSV file to write (default: standard output)");
  command->footer(commands.dump_notes);
  command->callback([&status, &commands, database, out] {
    const std::string path = database->empty() ? commands.installed() : *database;
    if (!out->empty()) {
      // Tested before the database is read, with its path at hand, so an unsuitable output ends
      // the command before anything is converted.
      status = check_dump_output(*out, path);
      if (status != kExitFound) return;
    }
    status = check_database(commands.fault_of, path, database->empty());
    if (status != kExitFound) return;
    std::string error;
    const std::string source = commands.source(path, error);
    // Success is judged by the reason being empty, not by the text.
    if (!error.empty()) {
      std::fprintf(stderr, "zordev: %s cannot be written as a source CSV: %s\n", path.c_str(), error.c_str());
      status = kExitInternalError;
      return;
    }
    status = kExitFound;
    if (out->empty()) {
      // Csv: binary, with nothing else on stdout meanwhile.
      Output(Format::Csv).text(source);
    } else if (!fio_replace_file(out->c_str(), reinterpret_cast<const BYTE*>(source.data()), source.size())) {
      std::fprintf(stderr, "zordev: cannot write %s: %s; it is unchanged\n", out->c_str(),
                   fio_replace_failure().c_str());
      status = kExitInternalError;
    } else {
      print_line("wrote " + *out);
    }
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
    // Both files must pass before compare() loads either; when A fails, B is not looked at and A's
    // status stands.
    for (const std::string* database : {before.get(), after.get()}) {
      status = check_database(commands.fault_of, *database, false);
      if (status != kExitFound) return;
    }
    status = print_differences(out, commands.compare(*before, *after));
  });
}

}  // namespace

// The callbacks keep references to `status` and `commands`, so both must outlive the parse and
// `commands` cannot be a temporary.
void add_database_commands(CLI::App& group, int& status, const DatabaseCommands& commands) {
  add_dump(group, status, commands);
  add_diff(group, status, commands);
}

}  // namespace zordev_cli
