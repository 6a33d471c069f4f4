#include "command_line.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "suggest.h"
#include "zordev/host/host_fio.h"

namespace zordev_cli {

namespace {

constexpr size_t kDefaultWidth = 80;
// Narrower terminals still get lines this long: the help stays readable.
constexpr size_t kNarrowestWidth = 40;

bool is_option(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

const CLI::Option* option_named(const CLI::App& command, const std::string& name) {
  for (const CLI::App* at = &command; at != nullptr; at = at->get_parent())
    for (const CLI::Option* option : options_of(*at))
      if (!option->get_positional() && option->check_name(name)) return option;
  return nullptr;
}

// Whether `word` is an option of `command` that takes the next word as its
// value.
bool takes_next(const CLI::App& command, const std::string& word) {
  const CLI::Option* option = option_named(command, word);
  return option != nullptr && option->get_type_size_max() > 0;
}

const CLI::App* subcommand_named(const CLI::App& command, const std::string& name) {
  for (const CLI::App* sub : subcommands_of(command))
    if (sub->get_name() == name) return sub;
  return nullptr;
}

std::vector<std::string> names_of(const std::vector<const CLI::App*>& commands) {
  std::vector<std::string> names;
  for (const CLI::App* command : commands) names.push_back(command->get_name());
  return names;
}

bool takes_positionals(const CLI::App& command) {
  for (const CLI::Option* option : command.get_options())
    if (option->get_positional()) return true;
  return false;
}

// "zordev flash list"
std::string path_of(const CLI::App& command) {
  std::string path;
  for (const CLI::App* at = &command; at->get_parent() != nullptr; at = at->get_parent())
    path = " " + at->get_name() + path;
  return "zordev" + path;
}

// The options a hint lists: their long names.
std::vector<std::string> long_option_names(const CLI::App& command) {
  std::vector<std::string> names = option_names_of(command);
  std::erase_if(names, [](const std::string& name) { return !name.starts_with("--"); });
  return names;
}

// Where a command line goes wrong by its words alone: the command it
// reaches, and the unknown command or option met on the way ("" when none).
struct Walk {
  const CLI::App* command;
  std::string unknown;
};

Walk walk(const CLI::App& app, const std::vector<std::string>& arguments) {
  const CLI::App* command = &app;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--") break;
    if (is_option(word)) {
      const std::string name = word.substr(0, word.find('='));
      const CLI::Option* option = option_named(*command, name);
      if (option == nullptr) return {command, unknown_word("option", name, long_option_names(*command))};
      if (takes_next(*command, word)) ++i;
      continue;
    }
    if (const CLI::App* sub = subcommand_named(*command, word)) {
      command = sub;
      continue;
    }
    const std::vector<const CLI::App*> subs = subcommands_of(*command);
    if (!subs.empty() && !takes_positionals(*command)) return {command, unknown_word("command", word, names_of(subs))};
  }
  return {command, ""};
}

std::string help_hint(const CLI::App& command) {
  std::string path = path_of(command);
  path.replace(0, 6, "zordev help");
  return "Run '" + path + "' for its usage.";
}

// Where the description of a help line starts: after the first gap of two
// or more blanks that follows the line's first word; 0 when there is none
// near the start.
size_t description_column(const std::string& line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  const size_t gap = line.find("  ", start);
  if (gap == std::string::npos) return 0;
  const size_t column = line.find_first_not_of(' ', gap);
  return column == std::string::npos || column > 40 ? 0 : column;
}

std::string wrap_line(const std::string& line, size_t width) {
  if (line.size() <= width) return line;
  size_t indent = description_column(line);
  if (indent == 0) indent = line.find_first_not_of(' ');
  if (indent == std::string::npos || indent + kNarrowestWidth / 2 > width) indent = 0;
  std::string text;
  std::string rest = line;
  while (rest.size() > width) {
    size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut <= indent) cut = rest.find(' ', width);
    if (cut == std::string::npos) break;
    text += rest.substr(0, cut) + "\n";
    const size_t next = rest.find_first_not_of(' ', cut);
    rest = next == std::string::npos ? "" : std::string(indent, ' ') + rest.substr(next);
  }
  return text + rest;
}

class WrappingFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    return wrap_help(CLI::Formatter::make_help(app, std::move(name), mode), help_width());
  }

  // CLI11 writes a positional of 1 to N words as "NAME(1x)"; it reads as
  // "NAME...", as an unbounded one does.
  std::string make_option_usage(const CLI::Option* option) const override {
    if (option->get_expected_max() <= 1 || option->get_expected_min() == option->get_expected_max())
      return CLI::Formatter::make_option_usage(option);
    const std::string usage = make_option_name(option, true) + "...";
    return option->get_required() ? usage : "[" + usage + "]";
  }
};

}  // namespace

size_t help_width() {
  const size_t columns = fio_terminal_columns();
  return columns == 0 ? kDefaultWidth : std::max(columns, kNarrowestWidth);
}

std::string wrap_help(const std::string& text, size_t width) {
  std::string wrapped;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    wrapped += wrap_line(text.substr(start, end - start), width);
    if (!last) wrapped += "\n";
    start = end + 1;
  }
  return wrapped;
}

std::shared_ptr<CLI::FormatterBase> wrapping_formatter() { return std::make_shared<WrappingFormatter>(); }

std::vector<std::string> arguments_of(int argc, char** argv) { return {argv + std::min(argc, 1), argv + argc}; }

std::vector<const CLI::App*> subcommands_of(const CLI::App& command) {
  return command.get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); });
}

std::vector<CLI::Option*> options_of(const CLI::App& command) {
  // CLI11 hands out its options only from a command it may change.
  CLI::App& app = const_cast<CLI::App&>(command);
  std::vector<CLI::Option*> options = app.get_options();
  for (CLI::App* group : app.get_subcommands([](CLI::App* sub) { return sub->get_name().empty(); }))
    for (CLI::Option* option : group->get_options()) options.push_back(option);
  return options;
}

std::vector<std::string> option_names_of(const CLI::App& command) {
  std::vector<std::string> names;
  // A parent's --help is the command's own.
  const auto add = [&names](const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  const auto add_all = [&add](const CLI::App& at) {
    for (const CLI::Option* option : options_of(at)) {
      if (option->get_positional()) continue;
      for (const std::string& name : option->get_lnames()) add("--" + name);
      for (const std::string& name : option->get_snames()) add("-" + name);
    }
  };
  for (const CLI::App* at = &command; at != nullptr; at = at->get_parent()) add_all(*at);
  return names;
}

void for_each_command(const CLI::App& app, const std::function<void(const std::string&, const CLI::App&)>& visit) {
  const std::function<void(const std::string&, const CLI::App&)> descend = [&](const std::string& path,
                                                                              const CLI::App& command) {
    visit(path, command);
    for (const CLI::App* sub : subcommands_of(command))
      descend(path.empty() ? sub->get_name() : path + " " + sub->get_name(), *sub);
  };
  descend("", app);
}

bool rewrite_help(const CLI::App& app, std::vector<std::string>& arguments) {
  // The first word that is neither an option nor an option's value.
  auto first = arguments.begin();
  while (first != arguments.end() && is_option(*first))
    first += takes_next(app, *first) && first + 1 != arguments.end() ? 2 : 1;
  if (first == arguments.end() || *first != "help") return true;
  // `help --help` is the help of help itself.
  if (std::all_of(first + 1, arguments.end(), is_option)) {
    if (std::any_of(first + 1, arguments.end(), [](const std::string& word) { return word == "--help" || word == "-h"; }))
      return true;
  }
  std::vector<std::string> words(arguments.begin(), first);
  const CLI::App* command = &app;
  for (auto word = first + 1; word != arguments.end(); ++word) {
    if (is_option(*word)) continue;
    const CLI::App* sub = subcommand_named(*command, *word);
    if (sub == nullptr) {
      std::fprintf(stderr, "%s: %s\n%s\n", path_of(*command).c_str(),
                   unknown_word("command", *word, names_of(subcommands_of(*command))).c_str(),
                   help_hint(*command).c_str());
      return false;
    }
    command = sub;
    words.push_back(*word);
  }
  words.push_back("--help");
  arguments = words;
  return true;
}

std::string usage_message(const CLI::App& app, const std::vector<std::string>& arguments,
                          const CLI::ParseError& error) {
  const Walk found = walk(app, arguments);
  std::string message = found.unknown;
  if (message.empty()) {
    const std::vector<const CLI::App*> subs = subcommands_of(*found.command);
    if (error.get_name() == "RequiredError" && !subs.empty() && found.command->get_require_subcommand_min() > 0 &&
        std::string(error.what()).find("subcommand") != std::string::npos)
      message = "a command is needed; choose " + either(names_of(subs));
    else
      message = error.what();
  }
  return path_of(*found.command) + ": " + message + "\n" + help_hint(*found.command) + "\n";
}

}  // namespace zordev_cli
