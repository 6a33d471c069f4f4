/*
 * Turns a mistyped word into a message that offers the valid choices. choice_of builds a validator
 * that accepts a listed word and otherwise returns unknown_word's text, whose hint comes from
 * nearest, which ranks the choices by edit_distance. The choices are also kept in one map shared
 * by the whole process, which remember_choices fills and remembered_choices reads.
 */
#include "suggest.h"

#include <algorithm>
#include <utility>

#include <CLI/CLI.hpp>

#include "zordev/host/host_gen.h"

namespace zordev_cli {

namespace {

// Choices listed whole up to this many.
constexpr size_t kFewChoices = 8;

// ASCII letters only, whatever the locale; other bytes are compared as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The most edits still taken for a slip: one in short words, a third of
// the word in longer ones.
size_t slip_limit(const std::string& word) { return std::max<size_t>(1, (word.size() + 1) / 3); }

}  // namespace

size_t edit_distance(const std::string& a, const std::string& b) {
  // Optimal string alignment: three rows of the table.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  // Row 0: an empty start of `a` becomes the first j letters of `b` by j inserts.
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
      // A swap of neighbours costs one edit, counted from two rows up. For "josn" and "json" at i
      // = 3, j = 3, before[1] is 0, so the result is 1 where two replacements would give 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    // The two swaps rotate the rows without copying: `current` gets the oldest one, to be
    // overwritten in the next round.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  // The last finished row was swapped into `previous`. With an empty `a` that is still row 0,
  // giving b.size().
  return previous[b.size()];
}

std::vector<std::string> nearest(const std::string& word, const std::vector<std::string>& choices, size_t most) {
  std::vector<std::pair<size_t, const std::string*>> ranked;
  const size_t limit = slip_limit(word);
  for (const std::string& choice : choices) {
    // Each letter past the choice's length is an edit: a far longer word is
    // not measured (a key of megabytes would take seconds).
    if (word.size() > choice.size() + limit) continue;
    // A word that begins a choice is near whatever is left out.
    const bool begins = word.size() >= 3 && choice.size() > word.size() &&
                        edit_distance(word, choice.substr(0, word.size())) == 0;
    // "mark" is four inserts from "markdown", over its limit of (4 + 1) / 3 = 1; counted as 1 it
    // passes, since no limit is below 1.
    const size_t distance = begins ? 1 : edit_distance(word, choice);
    if (distance <= limit) ranked.emplace_back(distance, &choice);
  }
  // Stable, so equally near choices keep the order of the caller's list.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (const auto& [distance, choice] : ranked) {
    if (names.size() == most) break;
    // A repeated choice is named once and does not use up one of the `most` places.
    if (std::find(names.begin(), names.end(), *choice) == names.end()) names.push_back(*choice);
  }
  return names;
}

std::string either(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // Two words give "a or b", three "a, b or c"; a single word stands alone and an empty list
    // gives "".
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

std::string choices_hint(const std::string& word, const std::vector<std::string>& choices) {
  const std::vector<std::string> near = nearest(word, choices);
  const bool few = !choices.empty() && choices.size() <= kFewChoices;
  if (near.empty()) return few ? "; choose " + either(choices) : "";
  const std::string guess = "; did you mean " + either(near) + "?";
  return few ? guess + " (choose " + either(choices) + ")" : guess;
}

std::string unknown_word(const std::string& what, const std::string& word, const std::vector<std::string>& choices) {
  // Only the quoted word goes through gen_echo_text; the hint measures the word as it was typed.
  return "unknown " + what + " '" + gen_echo_text(word) + "'" + choices_hint(word, choices);
}

namespace {

std::map<std::string, std::vector<std::string>>& choices_by_what() {
  static std::map<std::string, std::vector<std::string>> choices;
  return choices;
}

}  // namespace

void remember_choices(const std::string& what, const std::vector<std::string>& choices) {
  // A later call with the same `what` replaces the earlier list.
  choices_by_what()[what] = choices;
}

const std::map<std::string, std::vector<std::string>>& remembered_choices() { return choices_by_what(); }

CLI::Validator choice_of(const std::string& what, const std::vector<std::string>& choices, bool ignore_case) {
  // Done when the validator is built, not when it runs, so the choices are known before any
  // argument is checked.
  remember_choices(what, choices);
  // The captures are copies because the validator outlives this call. CLI11 takes "" as accepted
  // and any other text as the error. `value` is left as typed, so with `ignore_case` its reader
  // must ignore case too.
  return CLI::Validator(
      [what, choices, ignore_case](std::string& value) -> std::string {
        for (const std::string& choice : choices)
          if (value == choice || (ignore_case && gen_stricmp(value.c_str(), choice.c_str()) == 0)) return "";
        return unknown_word(what, value, choices);
      },
      "", what);
}

}  // namespace zordev_cli
