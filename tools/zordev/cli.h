// The zordev CLI: every command group registers itself here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace zordev_cli {

// Exit statuses of every command.
inline constexpr int EXIT_FOUND = 0;
inline constexpr int EXIT_NOT_FOUND = 1;
inline constexpr int EXIT_INTERNAL_ERROR = 2;
inline constexpr int EXIT_USAGE = 64;

// A command group adds its subcommands to the app. A subcommand's callback
// stores its exit status in `status` (EXIT_FOUND when it leaves it alone).
using Registrar = std::function<void(CLI::App& app, int& status)>;

// Called from a static initialiser in each cmd_*.cpp:
//   static const bool registered = zordev_cli::register_group("name", add_name_commands);
bool register_group(const std::string& name, Registrar registrar);

// Parses "0x1F" or "31" as an unsigned number; false when it is neither.
bool parse_number(const std::string& text, unsigned long long* value);

}  // namespace zordev_cli
