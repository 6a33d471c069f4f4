// The one reader of identification bytes as people and tools write them, and
// the one form they are printed in. Every command and binding that takes the
// bytes a flash answered reads them here, so that whatever one prints
// another takes back.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"

class ZORDEV_API ZORDEV_ID_BYTES {
 public:
  // The most bytes one text gives: six identification bytes behind up to
  // ten continuation codes (0x7F), more than any maker's answer holds.
  static constexpr DWORD MAX_BYTES = 16;

  // The accepted forms, for messages: "EF,40,18, 'EF 40 18', EF4018,
  // 0xEF4018, ef:40:18 or EF-40-18".
  static const char* forms();

  // Reads hexadecimal bytes in answer order, any letter case: bytes of one
  // or two digits (each may carry "0x") separated by commas, colons, dashes
  // or white space (white space may also surround the others), or one run of
  // an even number of digits with or without "0x". One to MAX_BYTES bytes.
  // False, with `bytes` empty and a message naming the accepted forms in
  // `error`, for anything else (the text quoted as gen_echo_text quotes it:
  // a message is one readable line).
  static bool parse(const std::string& text, std::vector<BYTE>& bytes, std::string& error);
  // The same for words given apart ("EF" "40" "18"): read as one text with a
  // space between the words.
  static bool parse(const std::vector<std::string>& words, std::vector<BYTE>& bytes, std::string& error);

  // The bytes as every output prints them, upper case with spaces: "EF 40 18".
  static std::string text(const BYTE* id, DWORD count);
  static std::string text(const std::vector<BYTE>& id) { return text(id.data(), static_cast<DWORD>(id.size())); }

  ZORDEV_ID_BYTES() = delete;
};
