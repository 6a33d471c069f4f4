// The reader and printer of identification bytes.
#include "zordev/zordev_id_bytes.h"

#include "zordev/host/host_gen.h"
#include "zordev/zordev_hex.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_mark(char c) { return c == ',' || c == ':' || c == '-'; }

int digit_of(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool has_hex_prefix(const std::string& word) { return word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'); }

// The bytes of one word of hexadecimal digits: one or two digits make one
// byte; a longer run holds two digits per byte, so its length must be even.
bool read_word(std::string word, bool alone, std::vector<BYTE>& bytes) {
  if (has_hex_prefix(word)) word.erase(0, 2);
  if (word.empty()) return false;
  for (const char c : word)
    if (digit_of(c) < 0) return false;
  if (word.size() <= 2) {
    BYTE value = 0;
    for (const char c : word) value = static_cast<BYTE>(value * 16 + digit_of(c));
    bytes.push_back(value);
    return true;
  }
  if (!alone || word.size() % 2 != 0) return false;
  for (size_t i = 0; i < word.size(); i += 2)
    bytes.push_back(static_cast<BYTE>(digit_of(word[i]) * 16 + digit_of(word[i + 1])));
  return true;
}

// Splits at separators: a run of white space with at most one comma, colon
// or dash in it. False for an empty word (two marks in a row, a mark at an
// end).
bool split(const std::string& text, std::vector<std::string>& words) {
  size_t at = 0;
  while (at < text.size() && is_space(text[at])) ++at;
  size_t end = text.size();
  while (end > at && is_space(text[end - 1])) --end;
  if (at == end) return false;
  std::string word;
  while (at < end) {
    if (!is_space(text[at]) && !is_mark(text[at])) {
      word += text[at++];
      continue;
    }
    bool marked = false;
    for (; at < end && (is_space(text[at]) || is_mark(text[at])); ++at) {
      if (!is_mark(text[at])) continue;
      if (marked) return false;
      marked = true;
    }
    if (word.empty() || at == end) return false;
    words.push_back(word);
    word.clear();
  }
  if (word.empty()) return false;
  words.push_back(word);
  return true;
}

}  // namespace

const char* ZORDEV_ID_BYTES::forms() { return "EF,40,18, 'EF 40 18', EF4018, 0xEF4018, ef:40:18 or EF-40-18"; }

bool ZORDEV_ID_BYTES::parse(const std::string& text, std::vector<BYTE>& bytes, std::string& error) {
  bytes.clear();
  error.clear();
  std::vector<std::string> words;
  bool read = split(text, words);
  for (size_t i = 0; read && i < words.size(); ++i) read = read_word(words[i], words.size() == 1, bytes);
  if (read && !bytes.empty() && bytes.size() <= MAX_BYTES) return true;
  bytes.clear();
  error = "'" + gen_echo_text(text) + "' is no identification bytes: give 1 to " + std::to_string(MAX_BYTES) +
          " hexadecimal bytes, e.g. " + forms();
  return false;
}

bool ZORDEV_ID_BYTES::parse(const std::vector<std::string>& words, std::vector<BYTE>& bytes, std::string& error) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return parse(text, bytes, error);
}

std::string ZORDEV_ID_BYTES::text(const BYTE* id, DWORD count) {
  std::string text;
  for (DWORD i = 0; i < count; ++i) text += (i == 0 ? "" : " ") + zordev::hex::byte(id[i]);
  return text;
}
