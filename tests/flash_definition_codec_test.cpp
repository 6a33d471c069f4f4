// The flash definition codec: the INI string, the INI password and the field
// conversions.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/host/host_common.h"
#include "zordev/host/host_testing.h"
#include "zordev/zordev_flash_manager.h"

namespace {

using flash_test::FlashProbe;
using flash_test::make_record;
using zordev_test::CaptureStdout;

// A character's place in this string is the value it stands for: 'A' is 0, 'a' 26, '0' 52, '-' 62
// and '_' 63. Changing the order changes what packed() writes, not just the set of characters
// allowed.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The reference stream that encode_ini must reproduce once it is packed. The room of twice the
// text plus 64 bytes leaves space for the zlib header and checksum even when a short text does not
// shrink.
std::vector<BYTE> zlib_of(const std::string& text) {
  std::vector<BYTE> compressed(text.size() * 2 + 64);
  // Goes in as the capacity of the buffer and comes back as the length of the stream, which the
  // resize below relies on.
  DWORD produced = DWORD(compressed.size());
  EXPECT_EQ(ZLIB_OK, zlib_compress(compressed.data(), &produced, reinterpret_cast<const BYTE*>(text.data()),
                                   DWORD(text.size())));
  compressed.resize(produced);
  return compressed;
}

// Six bits per character, bit by bit: bit i of the stream is bit i % 8 of
// byte i / 8, and character j holds bits 6j to 6j + 5, lowest first.
std::string packed(const std::vector<BYTE>& bytes) {
  std::string text;
  const size_t bits = bytes.size() * 8;
  // The last character may cover fewer than six real bits, and its upper bits then stay zero. One
  // byte, for instance, gives two characters: bits 0 to 5, then bits 6 and 7 with four zero bits
  // above them.
  for (size_t first = 0; first < bits; first += 6) {
    unsigned value = 0;
    for (size_t bit = first; bit < first + 6 && bit < bits; ++bit)
      value |= ((bytes[bit / 8] >> (bit % 8)) & 1u) << (bit - first);
    text += kAlphabet[value];
  }
  return text;
}

// One definition, two joined ones, and a text that has the '#', password and ';' ending but no '@'
// fields. The last shows that the string codec works on plain text and does not look at the
// fields.
std::vector<std::string> realistic_raw_texts() {
  ZORDEV_SFL_FLASH_INFO second = make_record("MX25L25645G", 0xC2, 0x20, 0x19);
  second.byte4_addressing = true;
  // This is 2 to the power 31, the first size that no longer fits a signed 32-bit number.
  second.device_bit_size = 0x80000000;
  return {flash_test::raw_definition(make_record("N25Q128A", 0x20, 0xBA, 0x18)),
          flash_test::raw_definition(make_record("N25Q128A", 0x20, 0xBA, 0x18)) + flash_test::raw_definition(second),
          std::string(60, 'x') + "#ABCDEFGHIJKLMNOP;"};
}

TEST(FlashDefinitionCodec, RoundTripsRealisticDefinitions) {
  FlashProbe probe = flash_test::unloaded();
  for (const std::string& raw : realistic_raw_texts()) {
    const std::string ini = probe.encode_ini(raw);
    ASSERT_FALSE(ini.empty());
    EXPECT_EQ(std::string::npos, ini.find_first_not_of(kAlphabet));
    // A round trip alone would also pass if encoder and decoder shared the same mistake, so the
    // string is compared with an independent packing of the zlib stream too.
    EXPECT_EQ(packed(zlib_of(raw)), ini);
    EXPECT_EQ(raw, probe.decode_ini(ini));
  }
}

// The size formula is 8n / 6 rounded up. What matters is n % 3: remainder 0 fills the characters
// exactly, 1 leaves four padding bits and 2 leaves two. For n = 5, 40 bits need (40 + 5) / 6 = 7
// characters.
TEST(FlashDefinitionCodec, PacksEightBitsIntoSixPerCharacter) {
  FlashProbe probe = flash_test::unloaded();
  bool seen[3] = {false, false, false};
  for (size_t length = 40; length < 120; ++length) {
    std::string raw;
    for (size_t i = 0; i < length; ++i) raw += static_cast<char>('A' + (i * 7 + i / 5) % 26);
    const size_t n = zlib_of(raw).size();
    seen[n % 3] = true;
    EXPECT_EQ((8 * n + 5) / 6, probe.encode_ini(raw).size()) << "compressed length " << n;
  }
  // Without this check a change in the compressed lengths could drop one of the three padding
  // cases from the loop unnoticed.
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
  // 3 bytes are 4 characters, 4 bytes 6: the packing by itself.
  EXPECT_EQ(4u, packed({1, 2, 3}).size());
  EXPECT_EQ(6u, packed({1, 2, 3, 4}).size());
  EXPECT_EQ("BAAA", packed({1, 0, 0}));
  // The set bit is bit 8 of the stream. Character 1 holds bits 6 to 11, so it lands at place 2
  // there, giving value 4, which is 'E'.
  EXPECT_EQ("AEAA", packed({0, 1, 0}));
}

TEST(FlashDefinitionCodec, RefusesCharactersOutsideTheAlphabet) {
  FlashProbe probe = flash_test::unloaded();
  const std::string ini = probe.encode_ini(realistic_raw_texts()[0]);
  // '\0' must not be taken for the end of the string, and '\x80' is negative where char is signed,
  // so it must not be used directly as a table index.
  for (const char bad : {' ', '+', '/', '=', '\0', '\x80', '@'}) {
    // Inserting at ini.size() appends, so a bad character after a complete string is refused as
    // well.
    for (const size_t at : {size_t(0), ini.size() / 2, ini.size()}) {
      std::string damaged = ini;
      damaged.insert(at, 1, bad);
      CaptureStdout capture;
      EXPECT_EQ("", probe.decode_ini(damaged));
      EXPECT_EQ("Invalid INI decoding\n", capture.text());
    }
  }
}

TEST(FlashDefinitionCodec, FailuresPrintTheirMessageAndGiveNothing) {
  FlashProbe probe = flash_test::unloaded();
  struct FailureCase {
    const char* what;
    std::function<std::string()> run;
    const char* message;
  };
  const std::string ini = probe.encode_ini(realistic_raw_texts()[0]);
  // The "HelloWorld" text and the 20000 'A's consist of alphabet characters, so they pass the
  // character check. The first is then refused by the decompression and the second for its length,
  // which is why their messages differ.
  const FailureCase cases[] = {
      {"a raw text too short to compress", [&] { return probe.encode_ini("abc"); },
       "Fail to generate INI because of compression failure\n"},
      {"an empty raw text", [&] { return probe.encode_ini(""); },
       "Fail to generate INI because of compression failure\n"},
      {"not a zlib stream", [&] { return probe.decode_ini("HelloWorldHelloWorld"); },
       "Fail to generate INI because of decompression failure\n"},
      {"an empty INI string", [&] { return probe.decode_ini(""); },
       "Fail to generate INI because of decompression failure\n"},
      {"a string beyond any definition", [&] { return probe.decode_ini(std::string(20000, 'A')); },
       "Invalid INI decoding\n"},
      // Inflating far beyond twenty times its packed size.
      {"a decompression bomb", [&] { return probe.decode_ini(packed(zlib_of(std::string(1 << 20, 'A')))); },
       "Fail to generate INI because of decompression failure\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureStdout capture;
    EXPECT_EQ("", c.run());
    // Compared as a whole, so a second message or any extra output fails the case too.
    EXPECT_EQ(c.message, capture.text());
  }
  // A string cut anywhere, from nothing up to one missing character, must give no text rather than
  // the part that could be inflated. The message is left open here; the capture keeps it out of
  // the test log.
  for (size_t length = 0; length < ini.size(); ++length) {
    CaptureStdout capture;
    EXPECT_EQ("", probe.decode_ini(ini.substr(0, length))) << "prefix " << length;
  }
}

// The slices of the password, recomputed byte by byte.
std::string expected_password(const std::string& text, const std::string& version_text) {
  // The key depends on the version text alone, so the same definition has another password under
  // another build.
  const WORD key = ZOR_COMMON::crc16_xmodem(reinterpret_cast<const BYTE*>(version_text.data()),
                                            DWORD(version_text.size()));
  // Rounded up, so the eight slices are equally long. Nine characters give slices of two bytes:
  // slice 0 holds positions 0 and 8, and the others hold one character and a zero.
  const size_t slice_length = (text.size() + 7) / 8;
  std::string password;
  for (size_t s = 0; s < 8; ++s) {
    std::vector<BYTE> slice(slice_length, 0);
    for (size_t k = 0; 8 * k + s < text.size(); ++k) {
      const size_t position = 8 * k + s;
      // Since 8k + s is even exactly when s is, a slice is masked with a single key byte: the low
      // one for even slices, the high one for odd. The zero filling is not masked but does enter
      // the CRC.
      slice[k] = static_cast<BYTE>(text[position]) ^ (position % 2 == 0 ? key & 0xFF : key >> 8);
    }
    const WORD crc = ZOR_COMMON::crc16_xmodem(slice.data(), DWORD(slice.size()));
    // Low byte first. A byte that already is a capital letter is kept and others are folded into
    // the range: 0x41 stays 'A', while 0xFF gives 255 % 26 = 21, which is 'V'. Eight slices of two
    // letters make the 16 characters.
    for (const BYTE half : {BYTE(crc & 0xFF), BYTE(crc >> 8)})
      password += half >= 'A' && half <= 'Z' ? char(half) : char('A' + half % 26);
  }
  return password;
}

class FlashDefinitionPassword : public testing::Test {
 protected:
  // The version numbers are set through a free function and outlive the fixture. Resetting them in
  // the destructor also covers a test that a failed ASSERT ends early.
  ~FlashDefinitionPassword() override { ver_set_for_testing(-1, -1); }
  FlashProbe m_probe = flash_test::unloaded();
};

TEST_F(FlashDefinitionPassword, SlicesTheTextUnderTheVersionKey) {
  const std::string version = "zordev version " + ver_get_version() + " ";
  // With service pack 0 the version text has no "SP" part at all; the second setting below shows
  // it placed before the build number.
  ver_set_for_testing(1234, 0);
  EXPECT_EQ(expected_password("@AB@12@C@", version + "Build 1234"), m_probe.gen_ini_password("@AB@12@C@"));
  ver_set_for_testing(77, 3);
  const std::string text = flash_test::field_text(make_record("N25Q128A", 0x20, 0xBA, 0x18));
  const std::string password = m_probe.gen_ini_password(text);
  EXPECT_EQ(expected_password(text, version + "SP 3 Build 77"), password);
  EXPECT_EQ(16u, password.size());
  EXPECT_EQ(std::string::npos, password.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  // An empty text has nothing to slice and breaks a precondition, which is reported instead of
  // yielding a password.
  EXPECT_REPORT(m_probe.gen_ini_password(""), "total_size > 0");
}

TEST_F(FlashDefinitionPassword, ComparesTheWholePassword) {
  const std::string text = flash_test::field_text(make_record("N25Q128A", 0x20, 0xBA, 0x18));
  const std::string password = m_probe.gen_ini_password(text);
  EXPECT_TRUE(m_probe.cmp_ini_password(text, password));
  EXPECT_FALSE(m_probe.cmp_ini_password(text, password.substr(0, 15)));
  EXPECT_FALSE(m_probe.cmp_ini_password(text, password + "A"));
  std::string lower = password;
  // This arithmetic needs a capital letter at place 3, which the folding of the CRC bytes
  // guarantees.
  lower[3] = static_cast<char>(lower[3] - 'A' + 'a');
  EXPECT_FALSE(m_probe.cmp_ini_password(text, lower));
  ver_set_for_testing(1, 0);
  // A password made under one build does not fit the same text under another, so a definition is
  // tied to the version it was generated with.
  EXPECT_NE(password, m_probe.gen_ini_password(text));
}

// The position enters on a field's opening '@' and leaves on its closing one, which also opens the
// next field, so calls can be chained. In "@ab@cd@" the markers stand at 0, 3 and 6. On failure
// the field is emptied and the position stays put, even when it lies past the end.
TEST(FlashDefinitionFields, ExtractsFieldsBetweenMarkers) {
  FlashProbe probe = flash_test::unloaded();
  std::string field = "old";
  std::uint64_t position = 0;
  EXPECT_TRUE(probe.get_string_from_ini("@ab@cd@", &field, position));
  EXPECT_EQ("AB", field);
  EXPECT_EQ(3u, position);
  EXPECT_TRUE(probe.get_string_from_ini("@ab@cd@", &field, position));
  EXPECT_EQ("CD", field);
  EXPECT_EQ(6u, position);
  EXPECT_FALSE(probe.get_string_from_ini("@ab@cd@", &field, position));
  EXPECT_EQ("", field);
  EXPECT_EQ(6u, position);
  position = 100;
  EXPECT_FALSE(probe.get_string_from_ini("@ab@cd@", &field, position));
  EXPECT_EQ(100u, position);
}

TEST(FlashDefinitionFields, ConvertsFlagsAndNumbers) {
  FlashProbe probe = flash_test::unloaded();
  struct BoolCase {
    const char* text;
    bool value, valid;
  };
  for (const BoolCase& c : {BoolCase{"1", true, true}, BoolCase{"0", false, true}, BoolCase{"Y", false, false},
                            BoolCase{"", false, false}, BoolCase{"01", false, false}}) {
    // Preset to the opposite of what is expected, so a conversion that forgets to write the flag
    // fails.
    bool valid = !c.valid;
    EXPECT_EQ(c.value, probe.get_boolean_from_string(c.text, valid)) << c.text;
    EXPECT_EQ(c.valid, valid) << c.text;
  }
  struct NumberCase {
    const char* text;
    DWORD maximum, value;
    bool valid;
  };
  // The conversion skips leading blanks, stops at the first non-digit and gives 0 without digits.
  // The limit is applied to the unsigned result, so "-1" exceeds 255 but passes the full range. A
  // refused value is still returned, and 99999999999 keeps just its low 32 bits, 1215752191.
  const NumberCase numbers[] = {
      {"255", 255, 255, true},          {"256", 255, 256, false},
      {" 12x", 255, 12, true},          {"", 255, 0, true},
      {"abc", 255, 0, true},            {"-1", 255, 0xFFFFFFFF, false},
      {"-1", 0xFFFFFFFF, 0xFFFFFFFF, true}, {"-2147483648", 0xFFFFFFFF, 0x80000000, true},
      {"4294967295", 0xFFFFFFFF, 0xFFFFFFFF, true}, {"99999999999", 0xFFFFFFFF, DWORD(99999999999ull), true},
  };
  for (const NumberCase& c : numbers) {
    bool valid = !c.valid;
    EXPECT_EQ(c.value, probe.get_number_from_string(c.text, c.maximum, valid)) << c.text;
    EXPECT_EQ(c.valid, valid) << c.text;
  }
}

// Every member assigned is compared by FlashDefinitionSetting, which loads
// this record and others through the whole setting.
TEST(FlashDefinitionFields, AssignsAllFieldsOrStopsAtTheFirstInvalid) {
  ZORDEV_SFL_FLASH_INFO record = make_record("N25Q256A", 0x20, 0xBA, 0x19);
  record.device_bit_size = 0x80000000;
  record.memory_type_index = 255;
  record.flag_status = true;
  std::vector<std::string> fields = flash_test::fields_of(flash_test::field_text(record));
  // assign_ini receives a bare pointer without a count, so a shorter list would be read past its
  // end.
  ASSERT_EQ(33u, fields.size());
  FlashProbe probe = flash_test::unloaded();
  ASSERT_TRUE(probe.assign_ini(fields.data()));
  EXPECT_EQ("N25Q256A", probe.m_ini_info.device_name);

  struct FieldCase {
    size_t field;
    const char* text;
    bool valid;
  };
  // Index 255 means no index, but the text "-1" is refused in field 6 because it converts to
  // 0xFFFFFFFF. An empty field 19 passes as the number 0.
  for (const FieldCase& c : {FieldCase{3, "256", false}, FieldCase{6, "-1", false}, FieldCase{19, "", true},
                             FieldCase{2, "Y", false}, FieldCase{29, "255", true}, FieldCase{30, "300", false}}) {
    std::vector<std::string> changed = fields;
    changed[c.field] = c.text;
    // A new probe for each case, so values left by an earlier assignment cannot hide where this
    // one stopped.
    FlashProbe fresh = flash_test::unloaded();
    EXPECT_EQ(c.valid, fresh.assign_ini(changed.data())) << "field " << c.field << " = " << c.text;
    EXPECT_EQ("N25Q256A", fresh.m_ini_info.device_name);
    if (!c.valid) {
      // The voltage is the last of the 33 fields, so it stays empty if assignment stopped earlier.
      // The device name, field 1, precedes all the changed fields and is therefore set in either
      // case.
      EXPECT_EQ("", fresh.m_ini_info.asc_voltage) << "assignment went on past field " << c.field;
    }
  }
}

}  // namespace
