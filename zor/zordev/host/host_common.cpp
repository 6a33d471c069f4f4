// Programmer-wide routines: compression, checks, digests, conversion,
// comparison and notifications.
#include "zordev/host/host_common.h"

#include <zlib.h>
#if defined(ZOR_HOST_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZOR_HOST_CARRYLESS_CRC 1
#endif

#include "zordev/host/host_cfg.h"
#include "zordev/host/host_gen.h"
#include "zordev/host/host_platform.h"
#include "zordev/host/host_testing.h"

using zor_host::platform::path_from_utf8;
using zor_host::platform::utf8_of;

namespace {

// One of zlib's one-shot routines, compress or uncompress, with our lengths.
int zlib_one_shot(int (*routine)(Bytef*, uLongf*, const Bytef*, uLong), BYTE* dest, DWORD* dest_len, const BYTE* src,
                  DWORD src_len) {
  uLongf produced = *dest_len;
  const int result = routine(dest, &produced, src, src_len);
  *dest_len = static_cast<DWORD>(produced);
  return result;
}

#if defined(ZOR_HOST_LIBDEFLATE)
// Whether libdeflate inflated the whole stream into `dest` (its check value
// compared); `dest_len` then holds the length.
bool libdeflate_inflated(BYTE* dest, DWORD* dest_len, const BYTE* src, DWORD src_len) {
  const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!inflater) return false;
  size_t consumed = 0;  // asking for it lets bytes follow the stream, as zlib does
  size_t produced = 0;
  if (libdeflate_zlib_decompress_ex(inflater.get(), src, src_len, dest, *dest_len, &consumed, &produced) !=
      LIBDEFLATE_SUCCESS)
    return false;
  *dest_len = static_cast<DWORD>(produced);
  return true;
}
#endif

}  // namespace

int zlib_compress(BYTE* dest, DWORD* dest_len, const BYTE* src, DWORD src_len) {
  return zlib_one_shot(compress, dest, dest_len, src, src_len);
}

int zlib_uncompress(BYTE* dest, DWORD* dest_len, const BYTE* src, DWORD src_len) {
#if defined(ZOR_HOST_LIBDEFLATE)
  if (libdeflate_inflated(dest, dest_len, src, src_len)) return ZLIB_OK;
#endif
  // zlib answers for every stream libdeflate refuses: with its error code
  // and the length it reached (or, for the rare stream only zlib takes, such
  // as an empty one with no room, its success).
  return zlib_one_shot(uncompress, dest, dest_len, src, src_len);
}

namespace {

// Our own CRCs: the formats check MSB-first ones, which zlib's reflected crc32 is not.
// The one CRC step of both checks: feeds the low `bit_count` bits of `input`,
// most significant first, into an MSB-first CRC register of `width` bits
// (16 or 32) with polynomial `poly`. The initial value is the caller's `crc`.
DWORD crc_msb_feed(DWORD crc, DWORD input, unsigned bit_count, unsigned width, DWORD poly) {
  const DWORD top = DWORD{1} << (width - 1);
  const DWORD mask = top | (top - 1);
  for (unsigned bit = bit_count; bit-- > 0;) {
    const bool feedback = ((crc & top) != 0) != (((input >> bit) & 1u) != 0);
    crc = (crc << 1) & mask;
    if (feedback) crc ^= poly;
  }
  return crc;
}

using Crc32Table = std::array<DWORD, 256>;

// Entry b: the register after feeding byte b into a zero register.
Crc32Table make_msb_table(DWORD poly) {
  Crc32Table table{};
  for (DWORD byte = 0; byte < 256; ++byte) table[byte] = crc_msb_feed(0, byte, 8, 32, poly);
  return table;
}

DWORD crc32_msb_step(const Crc32Table& table, DWORD crc, BYTE byte) {
  return (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFFu];
}

// x^n modulo the register's polynomial x^32 + poly.
DWORD power_of_x(unsigned n, DWORD poly) {
  DWORD power = 1;
  for (unsigned step = 0; step < n; ++step) power = (power & 0x80000000u) != 0 ? (power << 1) ^ poly : power << 1;
  return power;
}

// Slicing by eight: table k holds the register after byte b and then k zero
// bytes, so eight bytes take eight independent lookups in place of a chain of
// eight. The naming data's 400 KiB check dominated a one-question process
// (bench/cli) at one table step per byte. Where the processor multiplies
// without carries, runs of sixteen-byte blocks are folded first (below).
class Crc32Slices {
 public:
  explicit Crc32Slices(DWORD poly)
      : m_fold_by_one{power_of_x(128, poly), power_of_x(192, poly)},
        m_fold_by_four{power_of_x(512, poly), power_of_x(576, poly)} {
    m_tables[0] = make_msb_table(poly);
    for (size_t k = 1; k < m_tables.size(); ++k)
      for (DWORD byte = 0; byte < 256; ++byte)
        m_tables[k][byte] = crc32_msb_step(m_tables[0], m_tables[k - 1][byte], 0);
  }

  DWORD update(const BYTE* data, DWORD count, DWORD crc) const {
#if defined(ZOR_HOST_CARRYLESS_CRC)
    if (count >= kFoldedAtLeast && carryless_multiply()) {
      const DWORD folded = count & ~DWORD{15};
      crc = update_folded(data, folded, crc);
      data += folded;
      count -= folded;
    }
#endif
    return update_sliced(data, count, crc);
  }

 private:
  DWORD update_sliced(const BYTE* data, DWORD count, DWORD crc) const {
    const auto& t = m_tables;
    for (; count >= 8; data += 8, count -= 8) {
      const DWORD high = crc ^ (DWORD(data[0]) << 24 | DWORD(data[1]) << 16 | DWORD(data[2]) << 8 | data[3]);
      crc = t[7][high >> 24] ^ t[6][(high >> 16) & 0xFFu] ^ t[5][(high >> 8) & 0xFFu] ^ t[4][high & 0xFFu] ^
            t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    }
    for (; count > 0; ++data, --count) crc = crc32_msb_step(t[0], crc, *data);
    return crc;
  }

#if defined(ZOR_HOST_CARRYLESS_CRC)
  // Four blocks of sixteen bytes at a time, and a few blocks to fold them.
  static constexpr DWORD kFoldedAtLeast = 128;

  static bool carryless_multiply() {
    static const bool present = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return present;
  }

  // The register after `count` bytes (a multiple of sixteen, at least 64),
  // by folding: each block, read most significant byte first, is a
  // polynomial, and A * x^128 = H * x^192 + L * x^128 (A's halves H and L)
  // is congruent to H * (x^192 mod P) + L * (x^128 mod P), 96 bits at most.
  // Four running blocks, folded over 512 bits each step, keep the
  // multiplier busy; folded into one at the end, it is a 16-byte message
  // congruent to the whole, whose register the tables give. The register
  // before the bytes adds to their first 32 bits. About four times the
  // tables' speed on the naming data's 400 KiB (bench/cli).
  [[gnu::target("pclmul,ssse3")]] DWORD update_folded(const BYTE* data, DWORD count, DWORD crc) const {
    const __m128i by_one = _mm_set_epi64x(m_fold_by_one[1], m_fold_by_one[0]);
    const __m128i by_four = _mm_set_epi64x(m_fold_by_four[1], m_fold_by_four[0]);
    __m128i running[4] = {
        _mm_xor_si128(block_at(data), _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(crc)), 12)),
        block_at(data + 16), block_at(data + 32), block_at(data + 48)};
    DWORD at = 64;
    for (; at + 64 <= count; at += 64)
      for (DWORD k = 0; k < 4; ++k) running[k] = _mm_xor_si128(fold(running[k], by_four), block_at(data + at + 16 * k));
    __m128i whole = running[0];
    for (DWORD k = 1; k < 4; ++k) whole = _mm_xor_si128(fold(whole, by_one), running[k]);
    for (; at < count; at += 16) whole = _mm_xor_si128(fold(whole, by_one), block_at(data + at));
    alignas(16) BYTE message[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(message), reversed_bytes(whole));
    return update_sliced(message, 16, 0);
  }

  [[gnu::target("pclmul,ssse3")]] static __m128i reversed_bytes(__m128i block) {
    return _mm_shuffle_epi8(block, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
  }
  // Sixteen bytes as a polynomial, the first byte's top bit the highest term.
  [[gnu::target("pclmul,ssse3")]] static __m128i block_at(const BYTE* at) {
    return reversed_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  }
  // block * x^n, congruent: `by` holds x^(n+64) and x^n modulo the polynomial.
  [[gnu::target("pclmul,ssse3")]] static __m128i fold(__m128i block, __m128i by) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, by, 0x11), _mm_clmulepi64_si128(block, by, 0x00));
  }
#endif

  std::array<Crc32Table, 8> m_tables{};
  // x^128, x^192 and x^512, x^576 modulo the polynomial.
  std::array<QWORD, 2> m_fold_by_one;
  std::array<QWORD, 2> m_fold_by_four;
};

// Whole bytes, most significant bit first.
DWORD crc32_msb_bytes(const BYTE* data, DWORD count, DWORD crc, DWORD poly) {
  static const DWORD kCommonPoly = 0x04C11DB7u;
  if (poly == kCommonPoly) {
    static const Crc32Slices common(kCommonPoly);
    return common.update(data, count, crc);
  }
  const Crc32Table table = make_msb_table(poly);
  for (DWORD i = 0; i < count; ++i) crc = crc32_msb_step(table, crc, data[i]);
  return crc;
}

}  // namespace

DWORD ZOR_COMMON::msb_calculate_crc32(const BYTE* data, DWORD first_bit, DWORD bit_count,
                                      DWORD init, DWORD poly, bool msb_first) {
  if (msb_first && first_bit % 8 == 0 && bit_count % 8 == 0)
    return crc32_msb_bytes(data + first_bit / 8, bit_count / 8, init, poly);
  DWORD crc = init;
  for (QWORD i = first_bit; i < QWORD(first_bit) + bit_count; ++i) {
    const BYTE byte = data[i / 8];
    const unsigned shift = msb_first ? 7 - static_cast<unsigned>(i % 8) : static_cast<unsigned>(i % 8);
    crc = crc_msb_feed(crc, (byte >> shift) & 1u, 1, 32, poly);
  }
  return crc;
}

WORD ZOR_COMMON::crc16_xmodem(const BYTE* data, DWORD length) {
  DWORD crc = 0;
  for (DWORD i = 0; i < length; ++i) crc = crc_msb_feed(crc, data[i], 8, 16, 0x1021u);
  return static_cast<WORD>(crc);
}

namespace {

// SHA-256 (FIPS 180-4) into `digest` (32 bytes).
// Our own: libmd and nettle load within 0.1 ms (bench/cli), but MinGW has a package of neither.
class Sha256 {
 public:
  void update(const BYTE* data, size_t length) {
    m_length += length;
    while (length > 0) {
      const size_t taken = std::min(length, m_block.size() - m_filled);
      std::memcpy(m_block.data() + m_filled, data, taken);
      m_filled += taken;
      data += taken;
      length -= taken;
      if (m_filled == m_block.size()) compress();
    }
  }

  void finish(BYTE* digest) {
    const std::uint64_t bits = m_length * 8;
    const BYTE one = 0x80;
    update(&one, 1);
    const BYTE zero = 0;
    while (m_filled != 56) update(&zero, 1);
    BYTE length[8];
    for (int k = 0; k < 8; ++k) length[k] = static_cast<BYTE>(bits >> (56 - 8 * k));
    update(length, 8);
    for (int word = 0; word < 8; ++word)
      for (int k = 0; k < 4; ++k) digest[4 * word + k] = static_cast<BYTE>(m_state[word] >> (24 - 8 * k));
  }

 private:
  static std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

  void compress() {
    static constexpr std::array<std::uint32_t, 64> kRound = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i)
      w[i] = std::uint32_t(m_block[4 * i]) << 24 | std::uint32_t(m_block[4 * i + 1]) << 16 |
             std::uint32_t(m_block[4 * i + 2]) << 8 | std::uint32_t(m_block[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = m_state;  // a b c d e f g h
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
      const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const std::uint32_t t1 = v[7] + s1 + choice + kRound[i] + w[i];
      const std::uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
      const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      v = {t1 + s0 + majority, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (int i = 0; i < 8; ++i) m_state[i] += v[i];
    m_filled = 0;
  }

  std::array<std::uint32_t, 8> m_state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<BYTE, 64> m_block{};
  size_t m_filled = 0;
  std::uint64_t m_length = 0;  // bytes hashed
};

}  // namespace

BYTE* ZOR_COMMON::get_block_sha(const BYTE* data, DWORD length, DWORD digest_length) {
  if (digest_length != 32) return nullptr;
  auto digest = std::make_unique<BYTE[]>(32);
  Sha256 sha;
  sha.update(data, length);
  sha.finish(digest.get());
  return digest.release();
}

namespace {

bool parse_digits(const std::string& text, size_t first, int base, QWORD* value) {
  if (first >= text.size()) return false;
  QWORD result = 0;
  for (size_t i = first; i < text.size(); ++i) {
    const int digit = gen_digit_value(text[i], base);
    if (digit < 0) return false;
    result = result * static_cast<QWORD>(base) + static_cast<QWORD>(digit);
    if (result > 0xFFFFFFFFull) return false;
  }
  *value = result;
  return true;
}

}  // namespace

DWORD ZOR_COMMON::convert_string_to_dword(std::string text, bool trim_white_space, bool* ok,
                                          DWORD* value, bool allow_hex) {
  if (trim_white_space) text = gen_remove_leading_and_trailing_white_spaces(text);
  const bool hex = allow_hex && text.size() > 2 && text[0] == '0' && text[1] == 'x';
  QWORD number = 0;
  const bool converted = parse_digits(text, hex ? 2 : 0, hex ? 16 : 10, &number);
  const DWORD result = converted ? static_cast<DWORD>(number) : 0;
  if (ok) *ok = converted;
  if (value) *value = result;
  return result;
}

bool ZOR_COMMON::compare_string(std::string a, std::string b, bool case_sensitive) {
  if (case_sensitive) return a == b;
  return a.size() == b.size() && gen_stricmp(a.c_str(), b.c_str()) == 0;
}

const char* ZOR_COMMON::email_address_of(ZOR_COMMON_INI_EMAIL_ADDR_ENUM role) {
  static const char* const kAddresses[ZOR_COMMON_INI_EMAIL_ADDR_MAX] = {
      "zor-developers@zordev.invalid", "zor-testers@zordev.invalid", "zor-release@zordev.invalid",
      "zor-device-data@zordev.invalid", "zor-programmer@zordev.invalid"};
  if (role < 0 || role >= ZOR_COMMON_INI_EMAIL_ADDR_MAX) return "";
  return kAddresses[role];
}

namespace {

std::string recipients_of(const std::vector<ZOR_COMMON_INI_EMAIL_ADDR_ENUM>& roles) {
  std::string to;
  for (const auto role : roles) {
    const std::string address = ZOR_COMMON::email_address_of(role);
    if (address.empty()) continue;
    if (!to.empty()) to += ", ";
    to += address;
  }
  return to;
}

// Header values must stay on one line.
std::string single_line(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

std::string rfc5322_date() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return text;
}

void write_message_file(const std::string& directory, const std::string& to, const std::string& title,
                        const std::string& body) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  const std::filesystem::path file = path_from_utf8(directory) /
      ("zordev-notification-" + std::to_string(stamp) + "-" + std::to_string(counter++) + ".eml");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "From: zordev@zordev.invalid\r\n"
      << "To: " << single_line(to) << "\r\n"
      << "Subject: " << single_line(title) << "\r\n"
      << "Date: " << rfc5322_date() << "\r\n"
      << "\r\n"
      << body << "\r\n";
  if (!out) std::fprintf(stderr, "zordev: cannot write notification file %s\n", utf8_of(file).c_str());
}

}  // namespace

void ZOR_COMMON::send_auto_email_file(std::vector<ZOR_COMMON_INI_EMAIL_ADDR_ENUM> roles, std::string title,
                                      std::string body, bool /*html*/, std::string /*sender*/,
                                      std::vector<std::string> /*attachments*/,
                                      std::vector<std::string> /*cc*/) {
  const std::string to = recipients_of(roles);
  std::fprintf(stderr, "zordev notification to %s: %s\n", to.c_str(), single_line(title).c_str());
  const std::string directory = cfg_get_value("ZOR_NOTIFY_DIR");
  std::error_code error;
  if (!directory.empty() && std::filesystem::is_directory(path_from_utf8(directory), error))
    write_message_file(directory, to, title, body);
}

LINE_TOKENIZER::LINE_TOKENIZER(const std::string& delimiters, bool keep_empty_fields,
                               const std::string& /*quote_open*/, const std::string& /*quote_close*/,
                               const std::string& /*escape*/, bool /*keep_quotes*/)
    : m_delimiters(delimiters), m_keep_empty_fields(keep_empty_fields) {}

bool LINE_TOKENIZER::is_delimiter(char c) const { return m_delimiters.find(c) != std::string::npos; }

std::vector<std::string> LINE_TOKENIZER::tokenize(const std::string& line) const {
  std::vector<std::string> fields;
  std::string field;
  for (const char c : line) {
    if (!is_delimiter(c)) {
      field += c;
      continue;
    }
    if (m_keep_empty_fields || !field.empty()) fields.push_back(field);
    field.clear();
  }
  if (m_keep_empty_fields || !field.empty()) fields.push_back(field);
  return fields;
}

namespace {

std::atomic<int> g_build_override{-1};
std::atomic<int> g_service_pack_override{-1};

}  // namespace

std::string ver_get_version() { return ZORDEV_VERSION_TEXT; }

DWORD ver_get_current_version_index_number() {
  const int build = g_build_override >= 0 ? g_build_override.load() : ZORDEV_BUILD_NUMBER;
  const int service_pack = g_service_pack_override >= 0 ? g_service_pack_override.load() : ZORDEV_SERVICE_PACK;
  return (DWORD(build & 0xFFFF) << 8) | DWORD(service_pack & 0xFF);
}

void ver_set_for_testing(int build, int service_pack) {
  g_build_override = build;
  g_service_pack_override = service_pack;
}
