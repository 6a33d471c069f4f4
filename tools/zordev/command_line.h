// What main does around CLI11's parse: `zordev help COMMAND...`, help text
// wrapped to the terminal, and usage errors that name the unknown word and
// suggest the nearest known ones.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace zordev_cli {

// The width help wraps to: the terminal's, 80 when stdout is no terminal.
size_t help_width();

// Help text wrapped to `width`: a line too long continues under its
// description column (an option's help, a command's summary).
std::string wrap_help(const std::string& text, size_t width);

// A formatter that wraps CLI11's help to help_width().
std::shared_ptr<CLI::FormatterBase> wrapping_formatter();

// The words of the command line after the program name.
std::vector<std::string> arguments_of(int argc, char** argv);

// `help [COMMAND...]` as `COMMAND... --help`; the arguments unchanged when
// they do not start with help. False, with the message on stderr, when help
// names a command that does not exist.
bool rewrite_help(const CLI::App& app, std::vector<std::string>& arguments);

// The message of a usage error: the command it happened in, the unknown
// command or option and its nearest known ones when the command line has
// one, else CLI11's own message; and where to read the usage.
std::string usage_message(const CLI::App& app, const std::vector<std::string>& arguments,
                          const CLI::ParseError& error);

// Calls visit(path, command) for every command in the tree below `app`
// (option groups left out), parents before their children; `path` holds the
// names from the program's first word down ("flash list").
void for_each_command(const CLI::App& app, const std::function<void(const std::string&, const CLI::App&)>& visit);

// A command's own subcommands (option groups left out) and the names of its
// options, those it inherits from its parents included ("--maker", "-h").
std::vector<const CLI::App*> subcommands_of(const CLI::App& command);
// A command's own options, those of its option groups included.
std::vector<CLI::Option*> options_of(const CLI::App& command);
std::vector<std::string> option_names_of(const CLI::App& command);

}  // namespace zordev_cli
