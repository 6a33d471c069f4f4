// The zordev CLI: what the command groups share, and the entry function of
// each group, which main's command table calls.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace zordev_cli {

// Exit statuses of every command.
inline constexpr int kExitFound = 0;
inline constexpr int kExitNotFound = 1;
inline constexpr int kExitInternalError = 2;
// flash identify: a record found that the flash's own SFDP table contradicts.
inline constexpr int kExitContradicted = 3;
inline constexpr int kExitUsage = 64;

// Parses "0x1F" or "31" as an unsigned number; false when it is neither.
bool parse_number(const std::string& text, unsigned long long* value);

// Each fills the group's subcommand (made by main, with the table's help)
// with its commands. A command's callback stores its exit status in
// `status` (kExitFound when it leaves it alone).
void add_catalogue_commands(CLI::App& group, int& status);
void add_devinfo_commands(CLI::App& group, int& status);
void add_enum_commands(CLI::App& group, int& status);
void add_flash_commands(CLI::App& group, int& status);
void add_hps_commands(CLI::App& group, int& status);
void add_ini_commands(CLI::App& group, int& status);
void add_name_commands(CLI::App& group, int& status);
void add_opn_commands(CLI::App& group, int& status);
// `zordev completion SHELL`: a script from the whole command tree of `app`.
void add_completion_command(CLI::App& app, int& status);

}  // namespace zordev_cli
