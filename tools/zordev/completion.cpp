// zordev completion bash|zsh|fish: a completion script generated from the
// command table (commands, options, the choices of their checks) and from
// the shipped data (catalogue names, flash makers and parts).
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue_keys.h"
#include "cli.h"
#include "command_line.h"
#include "output.h"
#include "suggest.h"
#include "zordev/host/host_fio.h"
#include "zordev/zordev_flash_manager.h"

namespace zordev_cli {

namespace {

// What the script knows, by key: "zordev flash" for a command, "zordev
// flash list --maker" for an option's value, "zordev ini read #1" for the
// first positional argument. Values are words.
struct Tables {
  std::map<std::string, std::vector<std::string>> commands;  // subcommands of a command
  std::map<std::string, std::vector<std::string>> options;   // options of a command
  std::map<std::string, std::vector<std::string>> takes;     // its options that take a value
  std::map<std::string, std::vector<std::string>> values;    // words of an option or a positional
};

// Reads the stored records anew on each call. A database that cannot be read costs a warning on
// stderr and an empty list, so the rest of the script is still generated.
std::vector<ZORDEV_SFL_FLASH_INFO> shipped_flash() {
  const std::string path = ZORDEV_FLASH_MANAGER::database_path();
  const std::string reason = fio_read_error(path.c_str());
  if (!reason.empty()) {
    std::fprintf(stderr, "zordev: warning: cannot read %s: %s; no flash names to complete\n", path.c_str(),
                 reason.c_str());
    return {};
  }
  return ZORDEV_FLASH_MANAGER(false, 1, true, false).read_stored_records(FIO_PATH(path));
}

// Words a shell takes as they are, inside double quotes and case labels.
bool plain_word(const std::string& word) {
  if (word.empty()) return false;
  for (const char c : word) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // A space, a quote, `$` or `*` fails here: "AB 12" is refused because the shell would split it
    // into AB and 12.
    if (!letter && std::string("_.,:+/@%-").find(c) == std::string::npos) return false;
  }
  return true;
}

// Drops without a message a word that is not plain, and one already listed, since several records
// can carry the same maker.
void add_unique(std::vector<std::string>& words, const std::string& word) {
  if (plain_word(word) && std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
}

// Words from the shipped data, by the argument that takes them.
struct DataWords {
  const char* key;
  std::function<std::vector<std::string>()> words;
};

// `catalogue` and `flash` make closures that run only when tables_of calls words(). The catalogue
// one holds a reference to its kind, which has to live until then; the flash one copies the member
// pointer that picks maker or device name.
std::vector<DataWords> data_words() {
  const auto catalogue = [](const CatalogueKind& kind) { return [&kind] { return catalogue_names(kind); }; };
  const auto flash = [](std::string ZORDEV_SFL_FLASH_INFO::*member) {
    return [member] {
      std::vector<std::string> words;
      for (const ZORDEV_SFL_FLASH_INFO& record : shipped_flash()) add_unique(words, record.*member);
      return words;
    };
  };
  return {
      {"zordev catalogue family #1", catalogue(family_kind())},
      {"zordev catalogue device #1", catalogue(device_kind())},
      {"zordev catalogue part #1", catalogue(part_kind())},
      {"zordev catalogue list --family", catalogue(family_kind())},
      {"zordev devinfo show --family", catalogue(family_kind())},
      {"zordev devinfo show --device", catalogue(device_kind())},
      {"zordev devinfo show --part", catalogue(part_kind())},
      {"zordev opn enum #1", catalogue(part_kind())},
      {"zordev opn hash #1", catalogue(part_kind())},
      {"zordev flash list --maker", flash(&ZORDEV_SFL_FLASH_INFO::manufacturer_name)},
      {"zordev flash list --name", flash(&ZORDEV_SFL_FLASH_INFO::device_name)},
  };
}

// The choices a check of the option knows ("format", "section", ...).
std::vector<std::string> checked_choices(CLI::Option& option) {
  // CLI11's get_validator throws OptionNotFound when the option carries no check of that name, so
  // the exception just means trying the next one. The first match wins.
  for (const auto& [what, choices] : remembered_choices()) {
    try {
      option.get_validator(what);
      return choices;
    } catch (const CLI::OptionNotFound&) {
    }
  }
  return {};
}

Tables tables_of(const CLI::App& app) {
  Tables tables;
  for_each_command(app, [&tables](const std::string& path, const CLI::App& command) {
    const std::string key = path.empty() ? "zordev" : "zordev " + path;
    for (const CLI::App* sub : subcommands_of(command)) tables.commands[key].push_back(sub->get_name());
    tables.options[key] = option_names_of(command);
    // Counts the command's own positionals from 1, those without choices too, so `#2` stays the
    // second argument even when the first has no words.
    size_t position = 0;
    // Climbs through the parents so that their options are recorded under this command's key too.
    // Their positionals are passed over and must not shift the count.
    for (const CLI::App* at = &command; at != nullptr; at = at->get_parent()) {
      for (CLI::Option* option : options_of(*at)) {
        const std::vector<std::string> choices = checked_choices(*option);
        if (option->get_positional()) {
          if (at != &command) continue;
          ++position;
          if (!choices.empty()) tables.values[key + " #" + std::to_string(position)] = choices;
          continue;
        }
        // A flag has a largest type size of 0: no word follows it, so it has no place in `takes`.
        if (option->get_type_size_max() <= 0) continue;
        for (const std::string& name : option->get_lnames()) {
          tables.takes[key].push_back("--" + name);
          if (!choices.empty()) tables.values[key + " --" + name] = choices;
        }
      }
    }
  });
  // `zordev help flash list` walks the same commands.
  std::map<std::string, std::vector<std::string>> help;
  // "zordev" is 6 characters long, so "zordev flash" becomes "zordev help flash". The new keys are
  // gathered apart: put straight into the map being walked, they would be met again and yield
  // "zordev help help flash" and so on without end.
  for (const auto& [key, subs] : tables.commands)
    if (key != "zordev help") help["zordev help" + key.substr(6)] = subs;
  for (const auto& [key, subs] : help) tables.commands[key] = subs;
  for (const DataWords& data : data_words()) tables.values[data.key] = data.words();
  return tables;
}

std::string joined(const std::vector<std::string>& words, const char* separator) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
  return text;
}

// The keys of each list of words: a list many keys share (the part names)
// is written once.
std::map<std::vector<std::string>, std::vector<std::string>> keys_by_words(
    const std::map<std::string, std::vector<std::string>>& table) {
  // The list itself is the map key, so lists are shared only when their order agrees as well. The
  // generated lookup prints nothing for a key without words.
  std::map<std::vector<std::string>, std::vector<std::string>> keys;
  for (const auto& [key, words] : table)
    if (!words.empty()) keys[words].push_back(key);
  return keys;
}

// A function of bash or zsh that prints the words of its key.
std::string sh_lookup(const char* name, const std::map<std::string, std::vector<std::string>>& table) {
  std::string text = std::string(name) + "() {\n  case \"$1\" in\n";
  // The separator closes one quoted key and opens the next: keys K1 and K2 with words a and b give
  // `"K1"|"K2") echo "a b" ;;`.
  for (const auto& [words, keys] : keys_by_words(table))
    text += "    \"" + joined(keys, "\"|\"") + "\") echo \"" + joined(words, " ") + "\" ;;\n";
  return text + "  esac\n}\n";
}

std::string fish_lookup(const char* name, const std::map<std::string, std::vector<std::string>>& table) {
  std::string text = std::string("function ") + name + "\n  switch \"$argv[1]\"\n";
  // fish splits command output at newlines and not at spaces, so each word is printed on a line of
  // its own; `contains` in the fish script depends on that.
  for (const auto& [words, keys] : keys_by_words(table))
    text += "    case '" + joined(keys, "' '") + "'\n      printf '%s\\n' " + joined(words, " ") + "\n";
  return text + "  end\nend\n";
}

std::string lookups(const Tables& tables, const std::function<std::string(const char*, const std::map<std::string,
                                                                                std::vector<std::string>>&)>& lookup) {
  return lookup("_zordev_commands", tables.commands) + lookup("_zordev_options", tables.options) +
         lookup("_zordev_takes", tables.takes) + lookup("_zordev_values", tables.values);
}

// The command path and the place of the word being completed, from the
// words before it: the same walk in every shell.
constexpr const char* kShFunction = R"SH(_zordev() {
  local cur=${@W@[@C@]} prev=${@W@[@C@-1]}
  local at=zordev positional=0 i word
  for ((i = @F@; i < @C@; i++)); do
    word=${@W@[i]}
    if [[ $word == -* ]]; then
      [[ $word != *=* && " $(_zordev_takes "$at") " == *" $word "* ]] && ((i++))
      continue
    fi
    if [[ " $(_zordev_commands "$at") " == *" $word "* ]]; then
      at="$at $word"
      positional=0
    else
      ((positional++))
    fi
  done
  local candidates
  if [[ $prev == -* && " $(_zordev_takes "$at") " == *" $prev "* ]]; then
    candidates=$(_zordev_values "$at $prev")
  elif [[ $cur == -* ]]; then
    candidates=$(_zordev_options "$at")
  else
    candidates="$(_zordev_commands "$at") $(_zordev_values "$at #$((positional + 1))")"
  fi
)SH";

// The function of bash or zsh: their arrays of words differ, and how the
// candidates are handed over.
std::string sh_function(const std::string& words, const std::string& current, const std::string& first,
                        const std::string& reply) {
  std::string text = kShFunction;
  // The marks stand where the shells differ: `${@W@[@C@]}` becomes `${COMP_WORDS[COMP_CWORD]}` in
  // bash and `${words[CURRENT]}` in zsh. The search for a mark resumes behind the text just
  // inserted.
  for (const auto& [mark, with] : {std::pair<std::string, std::string>{"@W@", words}, {"@C@", current}, {"@F@", first}})
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
      text.replace(at, mark.size(), with);
  // The template stops before the function's closing brace; `reply` has to supply it.
  return text + reply;
}

// compgen keeps the candidates that begin with the current word. When none do, `-o default` lets
// readline complete file names.
const std::string kBashReply = R"SH(  COMPREPLY=($(compgen -W "$candidates" -- "$cur"))
}
complete -o default -F _zordev zordev
)SH";

// With neither commands nor values the candidates are a single space, hence the test with spaces
// removed. zsh does not split an unquoted variable, so `${=...}` asks for it. The last line is
// needed because compinit autoloads the file as the function's body.
const std::string kZshReply = R"SH(  [[ -n ${candidates// } ]] && compadd -- ${=candidates} || _files
}
_zordev "$@"
)SH";

// `commandline -opc` leaves out the word being typed, so `$tokens[-1]` is the one before it, and
// `skip` passes over an option's value. After `zordev flash list --maker` the walk ends with
// "zordev flash list" in `at` and prints the values of "zordev flash list --maker".
constexpr const char* kFishScript = R"SH(function __zordev_complete
  set -l tokens (commandline -opc)
  set -l cur (commandline -ct)
  set -l at zordev
  set -l positional 0
  set -l skip 0
  for word in $tokens[2..-1]
    if test $skip = 1
      set skip 0
      continue
    end
    if string match -q -- '-*' $word
      if not string match -q -- '*=*' $word; and contains -- $word (_zordev_takes $at)
        set skip 1
      end
      continue
    end
    if contains -- $word (_zordev_commands $at)
      set at "$at $word"
      set positional 0
    else
      set positional (math $positional + 1)
    end
  end
  set -l prev $tokens[-1]
  if string match -q -- '-*' $prev; and contains -- $prev (_zordev_takes $at)
    _zordev_values "$at $prev"
  else if string match -q -- '-*' $cur
    _zordev_options $at
  else
    _zordev_commands $at
    _zordev_values "$at #"(math $positional + 1)
  end
end
complete -c zordev -f -a '(__zordev_complete)'
)SH";

std::string script(const std::string& shell, const Tables& tables) {
  const std::string head = "# zordev completion for " + shell + ", generated by 'zordev completion " + shell +
                           "' from the command table and the shipped data.\n";
  if (shell == "bash") return head + lookups(tables, sh_lookup) + sh_function("COMP_WORDS", "COMP_CWORD", "1", kBashReply);
  // compinit looks for `#compdef` on the first line, so it goes ahead of the head. zsh arrays
  // count from 1 and the program name comes first, so the walk begins at 2, in bash at 1.
  if (shell == "zsh")
    return "#compdef zordev\n" + head + lookups(tables, sh_lookup) + sh_function("words", "CURRENT", "2", kZshReply);
  return head + lookups(tables, fish_lookup) + kFishScript;
}

}  // namespace

void add_completion_command(CLI::App& app, int& status) {
  CLI::App* command = app.add_subcommand("completion", "Print a completion script for bash, zsh or fish");
  // The callback runs during the parse, after this function has returned; the shared pointer it
  // captures keeps the string alive.
  auto shell = std::make_shared<std::string>();
  command->add_option("SHELL", *shell, "bash, zsh or fish")->required()->check(choice_of("shell", {"bash", "zsh", "fish"}));
  command->footer(
      "The package installs the scripts where the shells look for them. To try one:\n"
      "  source <(zordev completion bash)\n"
      "Example: zordev completion zsh > ~/.zsh/completions/_zordev");
  command->callback([&app, &status, shell] {
    Output out(Format::Kv);
    // The command tree is read when the command runs, so commands registered after this one are in
    // the script too.
    const std::string text = script(*shell, tables_of(app));
    out.line(text.substr(0, text.size() - 1));
    status = kExitFound;
  });
}

}  // namespace zordev_cli
