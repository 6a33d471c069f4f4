// Programmer-wide routines: compression, checks, digests, number conversion,
// name comparison, the line tokenizer, version and notifications.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_export.h"
#include "zordev/host/host_types.h"

inline constexpr int ZLIB_OK = 0;

// One-shot zlib (RFC 1950) compress and uncompress. `dest_len` holds the
// capacity on entry and the produced length on return. 0 (ZLIB_OK) on
// success, otherwise a zlib error code; a destination too small is an error.
// zlib_uncompress gives the results of zlib's uncompress; where the build
// has libdeflate, that inflates first (two to three times as fast), and zlib
// answers for the streams it refuses. On every stream a conforming deflater
// writes the two agree. libdeflate also takes a few malformed streams that
// zlib refuses: a code-length repeat that runs past the count of lengths, a
// distance code of 30 or 31, a code-length code of a single codeword; its
// output is still held to the stream's check value. After a failure, the
// bytes of `dest` past the returned length are unspecified.
ZOR_HOST_API int zlib_compress(BYTE* dest, DWORD* dest_len, const BYTE* src, DWORD src_len);
ZOR_HOST_API int zlib_uncompress(BYTE* dest, DWORD* dest_len, const BYTE* src, DWORD src_len);

// Roles of the developer e-mail addresses a notification can go to.
enum ZOR_COMMON_INI_EMAIL_ADDR_ENUM : int {
  ZOR_COMMON_INI_EMAIL_ADDR_DEVELOPERS = 0,
  ZOR_COMMON_INI_EMAIL_ADDR_TESTERS = 1,
  ZOR_COMMON_INI_EMAIL_ADDR_RELEASE = 2,
  ZOR_COMMON_INI_EMAIL_ADDR_DEVICE_DATA = 3,
  ZOR_COMMON_INI_EMAIL_ADDR_PROGRAMMER = 4,
  ZOR_COMMON_INI_EMAIL_ADDR_MAX = 5,
};

namespace ZOR_COMMON {

// CRC-32 over `bit_count` bits starting at bit `first_bit`, most significant
// bit of each byte first when `msb_first` (else least significant first),
// without final complement. (data, 0, 8n, 0xFFFFFFFF, 0x04C11DB7, true),
// complemented, is CRC-32/BZIP2.
ZOR_HOST_API DWORD msb_calculate_crc32(const BYTE* data, DWORD first_bit, DWORD bit_count,
                                       DWORD init, DWORD poly, bool msb_first);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no complement).
ZOR_HOST_API WORD crc16_xmodem(const BYTE* data, DWORD length);

// SHA-256 of the block. `digest_length` must be 32; any other value gives
// null. The caller releases the result with delete[].
ZOR_HOST_API BYTE* get_block_sha(const BYTE* data, DWORD length, DWORD digest_length);

// The DWORD that `text` denotes: decimal digits, or "0x" (lower-case x) then
// hex digits (only when `allow_hex`). `trim_white_space`: leading and trailing white space
// is ignored first. Anything else, an empty text or a value above 0xFFFFFFFF
// is not a number: the result is 0 and *ok (when given) false. `value`, when
// given, receives the result as well.
ZOR_HOST_API DWORD convert_string_to_dword(std::string text, bool trim_white_space, bool* ok,
                                           DWORD* value, bool allow_hex);

// True when the names are equal; `case_sensitive` false ignores ASCII case.
ZOR_HOST_API bool compare_string(std::string a, std::string b, bool case_sensitive);

// Sends a notification: a one-line notice on stderr and, when ZOR_NOTIFY_DIR
// names a directory, one RFC 5322 message file in it. `html`, `sender`,
// `attachments` and `cc` are accepted and ignored.
ZOR_HOST_API void send_auto_email_file(std::vector<ZOR_COMMON_INI_EMAIL_ADDR_ENUM> roles,
                                       std::string title, std::string body, bool html,
                                       std::string sender, std::vector<std::string> attachments,
                                       std::vector<std::string> cc);

// The address a role names (made-up addresses of the suite's developers).
ZOR_HOST_API const char* email_address_of(ZOR_COMMON_INI_EMAIL_ADDR_ENUM role);

}  // namespace ZOR_COMMON

// Splits a line at any of the delimiter characters.
//   keep_empty_fields true: every delimiter ends a field, so n delimiters give
//     n + 1 fields, empty ones included. False: empty fields are dropped.
//   The three texts and the last flag are accepted for the suite's interface;
//   quoting is not supported, so they must be "" and false.
class ZOR_HOST_API LINE_TOKENIZER {
 public:
  LINE_TOKENIZER(const std::string& delimiters, bool keep_empty_fields,
                 const std::string& quote_open, const std::string& quote_close,
                 const std::string& escape, bool keep_quotes);
  std::vector<std::string> tokenize(const std::string& line) const;

 private:
  bool is_delimiter(char c) const;
  std::string m_delimiters;
  bool m_keep_empty_fields;
};

// The running suite's version text, e.g. "1.0.0".
ZOR_HOST_API std::string ver_get_version();
// Bits 0 to 7: the service pack (0 for none); bits 8 to 23: the build number.
ZOR_HOST_API DWORD ver_get_current_version_index_number();
