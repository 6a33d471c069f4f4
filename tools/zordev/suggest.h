// Naming a word the tool does not know: the valid choices when they are few,
// the nearest ones by edit distance when they are many.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace CLI {
class Validator;
}  // namespace CLI

namespace zordev_cli {

// Edits (insert, delete, replace, swap of neighbours) from a to b, letter
// case ignored.
size_t edit_distance(const std::string& a, const std::string& b);

// The choices nearest to `word`, nearest first, at most `most`; none when
// even the nearest is too far to be a slip of the keyboard.
std::vector<std::string> nearest(const std::string& word, const std::vector<std::string>& choices, size_t most = 3);

// What follows "unknown WHAT 'WORD'": "; choose one of a, b or c" when
// the choices are few, "; did you mean x or y?" when some are near, else "".
std::string choices_hint(const std::string& word, const std::vector<std::string>& choices);

// "unknown WHAT 'WORD'" and its hint.
std::string unknown_word(const std::string& what, const std::string& word, const std::vector<std::string>& choices);

// "a, b or c".
std::string either(const std::vector<std::string>& words);

// A check of an argument against its choices (letter case ignored when
// `ignore_case`), whose refusal names the word and its choices. The
// validator carries `what` as its name, and the choices stay known under
// it for shell completion.
CLI::Validator choice_of(const std::string& what, const std::vector<std::string>& choices, bool ignore_case = false);

// Choices by what they are ("format", "section"), as choice_of and
// remember_choices left them.
void remember_choices(const std::string& what, const std::vector<std::string>& choices);
const std::map<std::string, std::vector<std::string>>& remembered_choices();

}  // namespace zordev_cli
