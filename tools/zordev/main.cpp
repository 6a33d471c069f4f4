// zordev: the developer tool of the device databases.
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"
#include "command_line.h"
#include "output.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_msg.h"

namespace zordev_cli {

namespace {

// Every command group: its name, the function that adds its commands and its
// one-line help. `zordev GROUP ...` builds only that group.
struct CommandGroup {
  const char* name;
  void (*add)(CLI::App& group, int& status);
  const char* help;
};

constexpr CommandGroup kCommandGroups[] = {
    {"catalogue", add_catalogue_commands, "Look up a family, device or part of the device catalogue"},
    {"devinfo", add_devinfo_commands, "The device information database (zor_dev_info.pcf)"},
    {"enum", add_enum_commands, "Enumerated names: blocks, flash regions, option bits, settings"},
    {"flash", add_flash_commands, "Generate, list, match, dump and compare the serial flash database"},
    {"hps", add_hps_commands, "HPS descriptions and the HPS boot-flash lists"},
    {"ini", add_ini_commands, "Read, write or remove a section of zor_flash.ini"},
    {"name", add_name_commands, "Convert a device name with the name grammar"},
    {"opn", add_opn_commands, "Ordering part numbers: enumerations and 48-bit hashes"},
};

// `zordev help [COMMAND...]` is read as `COMMAND... --help` before parsing;
// the command is there for the list of commands and for completion.
void add_help_command(CLI::App& app) {
  CLI::App* help = app.add_subcommand("help", "The usage of a command: zordev help flash list");
  help->add_option("COMMAND", "The command, e.g. flash list")->expected(0, -1);
  help->footer("Example: zordev help flash list");
}

// Global options that take a value (as a separate argument or after "=").
constexpr const char* kValueOptions[] = {"--db-dir", "--suite-root", "--lock-timeout"};

bool takes_value(const std::string& argument) {
  for (const char* option : kValueOptions)
    if (argument == option) return true;
  return false;
}

// The group the command line names: its first argument that is neither an
// option nor an option's value; null when that names no group (help, a
// mistyped group), and then every group is built.
const CommandGroup* named_group(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (takes_value(argument)) {
      ++i;
      continue;
    }
    if (argument.starts_with("-")) continue;
    for (const CommandGroup& group : kCommandGroups)
      if (argument == group.name) return &group;
    return nullptr;
  }
  return nullptr;
}

[[noreturn]] void cli_report(const char* condition, const char* /*module*/, const char* file, int line) {
  std::fflush(stdout);
  std::fprintf(stderr, "zordev: internal error: %s (%s:%d)\n", condition, file, line);
  std::fflush(stderr);
  std::_Exit(kExitInternalError);
}

// A run's exit status: output that did not arrive makes it a failure.
int finished(int status) {
  const std::string failure = standard_output_failure();
  if (failure.empty()) return status;
  std::fprintf(stderr, "zordev: cannot write standard output: %s\n", failure.c_str());
  return kExitInternalError;
}

void add_group(CLI::App& app, const CommandGroup& group, int& status) {
  group.add(*app.add_subcommand(group.name, group.help), status);
}

}  // namespace

bool parse_number(const std::string& text, unsigned long long* value) {
  if (text.empty()) return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) return false;
  unsigned long long result = 0;
  for (const char c : digits) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    const unsigned base = hex ? 16 : 10;
    if (result > (~0ULL - digit) / base) return false;
    result = result * base + digit;
  }
  *value = result;
  return true;
}

}  // namespace zordev_cli

int main(int argc, char** argv) {
  using namespace zordev_cli;
  guard_standard_streams();
  MSG_INTERNAL_ERROR::set_handler(cli_report);

  CLI::App app{"zordev: generate, query and report the zor programmer's device databases"};
  app.name("zordev");
  app.formatter(wrapping_formatter());
  app.set_version_flag("--version", std::string("zordev ") + ZORDEV_VERSION_TEXT);
  app.require_subcommand(1);
  // CLI11 reads "/x" as an option on Windows; paths start with "/" too.
  app.allow_windows_style_options(false);
  app.footer(
      "Exit status: 0 done or found, 1 looked up and not found (or refused), 2 failure (a file "
      "missing, unreadable or damaged, output that could not be written; the message on stderr "
      "names the file and why), 64 usage error. Numbers are decimal or 0x-prefixed hexadecimal.\n"
      "Settings from the environment: ZOR_DEVICE_DB_DIR, ZOR_SUITE_ROOT, ZOR_DEBUG_LEVEL, "
      "ZOR_NOTIFY_DIR, ZOR_ALLOW_<ini>, ZOR_USER_FLASH_DEFINITION, ZORDEV_ENABLE_GRAMMAR_DEBUG, "
      "ZOR_LOCK_TIMEOUT.\n"
      "Each command has its own --help; the manual page is zordev(1).");
  app.fallthrough();
  // Applied while parsing, so they hold before any command runs.
  // An empty directory (an unset variable in a script) would quietly mean
  // the installed one.
  const auto a_directory = [](const std::string& dir) { return dir.empty() ? "a directory, not ''" : ""; };
  app.add_option_function<std::string>(
         "--db-dir", [](const std::string& dir) { cfg_set_value("ZOR_DEVICE_DB_DIR", dir); },
         "Device-database directory (sets ZOR_DEVICE_DB_DIR)")
      ->check(a_directory)
      ->trigger_on_parse();
  app.add_option_function<std::string>(
         "--suite-root", [](const std::string& dir) { cfg_set_value("ZOR_SUITE_ROOT", dir); },
         "Suite installation directory, parts list under h/ (sets ZOR_SUITE_ROOT)")
      ->check(a_directory)
      ->trigger_on_parse();
  app.add_option_function<std::string>(
         "--lock-timeout", [](const std::string& seconds) { cfg_set_value(FIO_LOCK_TIMEOUT_SETTING, seconds); },
         "Seconds a write of zor_flash.ini waits for another writer's lock, default 5 (sets ZOR_LOCK_TIMEOUT)")
      ->type_name("SECONDS")
      ->check([](const std::string& seconds) {
        return fio_lock_wait_of(seconds) ? std::string() : "seconds with at most three places, e.g. 2.5";
      })
      ->trigger_on_parse();

  int status = kExitFound;
  if (const CommandGroup* group = named_group(argc, argv))
    add_group(app, *group, status);
  else
    for (const CommandGroup& each : kCommandGroups) add_group(app, each, status);
  add_help_command(app);
  add_completion_command(app, status);

  std::vector<std::string> arguments = arguments_of(argc, argv);
  if (!rewrite_help(app, arguments)) return kExitUsage;
  try {
    // CLI11 takes the words last first.
    app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
  } catch (const CLI::CallForHelp& help) {
    return finished(app.exit(help));
  } catch (const CLI::CallForAllHelp& help) {
    return finished(app.exit(help));
  } catch (const CLI::CallForVersion& version) {
    return finished(app.exit(version));
  } catch (const CLI::ParseError& error) {
    std::fputs(usage_message(app, arguments, error).c_str(), stderr);
    return kExitUsage;
  } catch (const std::exception& error) {
    // Whatever a command meets that is not a report (memory, a library
    // exception) still ends with one of the four statuses.
    std::fflush(stdout);
    std::fprintf(stderr, "zordev: internal error: %s\n", error.what());
    return kExitInternalError;
  }
  return finished(status);
}
