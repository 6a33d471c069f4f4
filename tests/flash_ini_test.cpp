// Typed parameter images and the converters of ZORDEV_FLASH_INI.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ini/ini_fixture.h"
#include "test_support.h"
#include "zordev/zordev_flash_ini.h"

namespace {

using zordev_ini_test::append_le;

// Checks how typed values are packed into a byte image and read back, and how numbers and text are
// converted into each other. The packing tests share one record whose parallel arrays of kinds and
// pointers drive the library calls: sizes are summed first, a buffer of that size is filled, and
// the decoder then walks the image with a position that it advances. The expected bytes come from
// a separate builder, so a mistake made alike in writing and reading still shows. The converter
// tests use tables and single calls to pin results, limits and error texts.
constexpr QWORD kQwordMax = std::numeric_limits<QWORD>::max();

// One value of every kind, with its storage.
struct AllKinds {
  // Thirteen characters, so fourteen bytes in the image once the closing zero is added.
  std::string text = "QZF-128 rev B";
  bool flag = true;
  BYTE byte = 0xA5;
  WORD word = 0xBEEF;
  DWORD dword = 0xDEADBEEF;
  // The eight bytes all differ, so a swapped or dropped byte changes the image.
  QWORD qword = 0x0123456789ABCDEFull;
  std::string empty;

  static constexpr DWORD kCount = 7;
  // Entry i gives the kind of the storage that values[i] points to. The two arrays must keep the
  // same order and length, because the library sees only a void pointer and relies on the kind to
  // know what is behind it.
  static constexpr ZORDEV_PARAM_TYPE kKinds[kCount] = {ZORDEV_PARAM_STRING, ZORDEV_PARAM_BOOL,  ZORDEV_PARAM_BYTE,
                                                       ZORDEV_PARAM_WORD,   ZORDEV_PARAM_DWORD, ZORDEV_PARAM_QWORD,
                                                       ZORDEV_PARAM_STRING};
  // These pointers lead to this object's own members. A plain copy of the record copies the
  // pointers too, so the copy's array still leads to the original; use only the named members of a
  // copy.
  void* values[kCount] = {&text, &flag, &byte, &word, &dword, &qword, &empty};
};

// The image as the format defines it, built independently of the library.
std::vector<BYTE> expected_image(const AllKinds& record) {
  // Values follow each other with no padding, in the order of kKinds. For the default record they
  // end at 14, 15, 16, 18, 22, 30 and 31, so the whole image has 31 bytes.
  std::vector<BYTE> image(record.text.begin(), record.text.end());
  image.push_back(0);
  image.push_back(record.flag ? 1 : 0);
  append_le(image, record.byte, 1);
  append_le(image, record.word, 2);
  append_le(image, record.dword, 4);
  append_le(image, record.qword, 8);
  image.push_back(0);  // the empty string
  return image;
}

// Two passes over the same values: the first only adds up sizes, the second writes. The writer is
// given no buffer size, so the sum has to be complete before the buffer is made.
std::vector<BYTE> encode(const AllKinds& record) {
  DWORD size = 0;
  for (DWORD i = 0; i < AllKinds::kCount; ++i)
    ZORDEV_FLASH_INI::calculate_flash_ini_data_size(size, AllKinds::kKinds[i], record.values[i]);
  std::vector<BYTE> image(size, 0);
  DWORD index = 0;
  for (DWORD i = 0; i < AllKinds::kCount; ++i)
    ZORDEV_FLASH_INI::fillup_flash_ini_data(image.data(), index, AllKinds::kKinds[i], record.values[i]);
  // The write position must land exactly on the computed size; a difference means that the two
  // library functions disagree about the length of some kind.
  EXPECT_EQ(size, index);
  return image;
}

TEST(FlashIniParams, RecordOfEveryKindRoundTrips) {
  const AllKinds written;
  const std::vector<BYTE> image = encode(written);
  EXPECT_EQ(expected_image(written), image);

  AllKinds read;
  // Every member starts with something other than its written value, so a value the decoder
  // skipped cannot pass as decoded.
  read.text = "old";
  read.flag = false;
  read.byte = read.word = 0;
  read.dword = 0;
  read.qword = 0;
  read.empty = "not empty";
  DWORD index = 0;
  ASSERT_TRUE(ZORDEV_FLASH_INI::assign_flash_ini_data(image.data(), index, static_cast<DWORD>(image.size()),
                                                      AllKinds::kCount, AllKinds::kKinds, read.values));
  // Decoding has to use up the image to its last byte, not merely succeed.
  EXPECT_EQ(image.size(), index);
  EXPECT_EQ(written.text, read.text);
  EXPECT_EQ(written.flag, read.flag);
  EXPECT_EQ(written.byte, read.byte);
  EXPECT_EQ(written.word, read.word);
  EXPECT_EQ(written.dword, read.dword);
  EXPECT_EQ(written.qword, read.qword);
  EXPECT_EQ("", read.empty);
}

// Cuts the 31-byte image at each length from 0 to 30 and checks three things for each cut:
// decoding fails, whole values before the cut are stored, and the position stops behind the last
// of them.
TEST(FlashIniParams, DecodingStopsAtEveryTruncation) {
  const AllKinds written;
  const std::vector<BYTE> image = encode(written);
  // Where each value ends in the image, so that a cut tells which are whole.
  std::vector<DWORD> ends;
  // The size function adds to its argument, so this running sum is also the end offset of the
  // value just counted.
  DWORD end = 0;
  for (DWORD i = 0; i < AllKinds::kCount; ++i) {
    ZORDEV_FLASH_INI::calculate_flash_ini_data_size(end, AllKinds::kKinds[i], written.values[i]);
    ends.push_back(end);
  }
  for (DWORD cut = 0; cut < image.size(); ++cut) {
    SCOPED_TRACE("image cut to " + std::to_string(cut) + " bytes");
    AllKinds read;
    read.text = read.empty = "untouched";
    read.flag = false;
    read.byte = 1;
    read.word = 2;
    read.dword = 3;
    read.qword = 4;
    // Taken before the decoder runs, as the reference for members that must stay as they were.
    // Only its named members serve for this, since its pointer array still leads into `read`.
    const AllKinds before = read;
    DWORD index = 0;
    EXPECT_FALSE(ZORDEV_FLASH_INI::assign_flash_ini_data(image.data(), index, cut, AllKinds::kCount, AllKinds::kKinds,
                                                         read.values));
    // Counts the values that fit completely. With a cut at 17 the ends 14, 15 and 16 fit but 18
    // does not, so whole is 3: text, flag and byte are new, the word and all after it are old, and
    // the position is 16.
    DWORD whole = 0;
    while (whole < AllKinds::kCount && ends[whole] <= cut) ++whole;
    // Values before the cut are stored; the cut one and those after are not.
    EXPECT_EQ(whole > 0 ? written.text : before.text, read.text);
    EXPECT_EQ(whole > 1 ? written.flag : before.flag, read.flag);
    EXPECT_EQ(whole > 2 ? written.byte : before.byte, read.byte);
    EXPECT_EQ(whole > 3 ? written.word : before.word, read.word);
    EXPECT_EQ(whole > 4 ? written.dword : before.dword, read.dword);
    EXPECT_EQ(whole > 5 ? written.qword : before.qword, read.qword);
    // No condition is needed here: the last value ends at 31, and the longest cut is 30 bytes.
    EXPECT_EQ(before.empty, read.empty);
    // The position stays at the end of the last whole value: the cut one
    // moves it no further.
    EXPECT_EQ(whole > 0 ? ends[whole - 1] : 0u, index);
  }
}

TEST(FlashIniParams, DecodingEdges) {
  const std::vector<BYTE> dword_image = {0x78, 0x56, 0x34, 0x12};
  const ZORDEV_PARAM_TYPE dword_kind[] = {ZORDEV_PARAM_DWORD};
  DWORD value = 0;
  void* values[] = {&value};

  // Count 0: nothing to do, even past the end.
  DWORD index = 9;
  // The position 9 lies beyond the 4 bytes of the image, yet with no value to decode it is neither
  // rejected nor changed.
  EXPECT_TRUE(ZORDEV_FLASH_INI::assign_flash_ini_data(dword_image.data(), index, 4, 0, dword_kind, values));
  EXPECT_EQ(9u, index);

  // A DWORD ending exactly at size decodes; starting one byte in, it does not.
  index = 0;
  EXPECT_TRUE(ZORDEV_FLASH_INI::assign_flash_ini_data(dword_image.data(), index, 4, 1, dword_kind, values));
  // The bytes 78 56 34 12 are stored lowest first.
  EXPECT_EQ(0x12345678u, value);
  EXPECT_EQ(4u, index);
  // Cleared so that the next check can tell a refused value from the one decoded above. From
  // position 1 a DWORD would end at 5, past the size of 4.
  value = 0;
  index = 1;
  EXPECT_FALSE(ZORDEV_FLASH_INI::assign_flash_ini_data(dword_image.data(), index, 4, 1, dword_kind, values));
  EXPECT_EQ(0u, value);

  // More values asked for than the image holds.
  const ZORDEV_PARAM_TYPE two_dwords[] = {ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD};
  DWORD second = 0;
  void* two_values[] = {&value, &second};
  index = 0;
  // The first DWORD uses all four bytes and is stored before the second one fails, so a false
  // result does not mean that the outputs are unchanged.
  EXPECT_FALSE(ZORDEV_FLASH_INI::assign_flash_ini_data(dword_image.data(), index, 4, 2, two_dwords, two_values));
  EXPECT_EQ(0x12345678u, value);

  // A bool is any non-zero byte.
  const std::vector<BYTE> flag_image = {0x7F};
  bool flag = false;
  void* flag_value[] = {&flag};
  const ZORDEV_PARAM_TYPE bool_kind[] = {ZORDEV_PARAM_BOOL};
  index = 0;
  EXPECT_TRUE(ZORDEV_FLASH_INI::assign_flash_ini_data(flag_image.data(), index, 1, 1, bool_kind, flag_value));
  EXPECT_TRUE(flag);

  // Kinds outside 1-6 do not decode.
  for (const DWORD kind : {0u, 7u}) {
    index = 0;
    const ZORDEV_PARAM_TYPE unknown[] = {static_cast<ZORDEV_PARAM_TYPE>(kind)};
    EXPECT_FALSE(ZORDEV_FLASH_INI::assign_flash_ini_data(dword_image.data(), index, 4, 1, unknown, values));
  }
}

// Hex output is upper case, prefixed with 0x and padded to the full width of the kind: 2, 4, 8 or
// 16 digits. Decimal output has no padding. The hex flag makes no difference to the text of a
// string, and a true bool is still a word with it set.
TEST(FlashIniParams, Printing) {
  const std::string text = "QSPI_128";
  const bool no = false, yes = true;
  const BYTE byte = 200;
  const WORD word = 0x1F;
  const DWORD dword = 0xABCDEF;
  // This is 2^32, whose low 32 bits are all zero, so printing only a DWORD's worth of it would
  // give 0.
  const QWORD qword = 0x100000000ull;
  struct Case {
    ZORDEV_PARAM_TYPE kind;
    bool hex;
    const void* value;
    const char* expected;
  };
  const Case cases[] = {
      {ZORDEV_PARAM_STRING, true, &text, "QSPI_128"},
      {ZORDEV_PARAM_BOOL, false, &no, "False"},
      {ZORDEV_PARAM_BOOL, true, &yes, "True"},
      {ZORDEV_PARAM_BYTE, false, &byte, "200"},
      {ZORDEV_PARAM_BYTE, true, &byte, "0xC8"},
      {ZORDEV_PARAM_WORD, true, &word, "0x001F"},
      {ZORDEV_PARAM_WORD, false, &word, "31"},
      {ZORDEV_PARAM_DWORD, true, &dword, "0x00ABCDEF"},
      {ZORDEV_PARAM_QWORD, true, &qword, "0x0000000100000000"},
      {ZORDEV_PARAM_QWORD, false, &qword, "4294967296"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, ZORDEV_FLASH_INI::print_flash_ini_data(c.kind, c.hex, c.value));
}

// Each function that takes a kind reports an unknown one, and the running size and write position
// must not move when it does.
TEST(FlashIniParams, UnknownKindsAndZeroBytesAreReported) {
  const DWORD value = 1;
  for (const DWORD number : {0u, 7u}) {
    const auto kind = static_cast<ZORDEV_PARAM_TYPE>(number);
    DWORD size = 0;
    BYTE buffer[8] = {};
    DWORD index = 0;
    EXPECT_REPORT(ZORDEV_FLASH_INI::calculate_flash_ini_data_size(size, kind, &value), "Unsupport param type");
    EXPECT_REPORT(ZORDEV_FLASH_INI::fillup_flash_ini_data(buffer, index, kind, &value), "Unsupport param type");
    EXPECT_REPORT(ZORDEV_FLASH_INI::print_flash_ini_data(kind, true, &value), "Unsupport param type");
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0u, index);
  }
  // A zero byte inside a string would end it early and shift what follows.
  const std::string broken("QZ\0F", 4);
  // The string above is built with an explicit length of 4; without it, construction would end at
  // the zero byte and leave nothing for this check to find.
  DWORD size = 0;
  EXPECT_REPORT(ZORDEV_FLASH_INI::calculate_flash_ini_data_size(size, ZORDEV_PARAM_STRING, &broken),
                "string.find('\\0') == std::string::npos");
}

TEST(FlashIniConverters, FixedWidthHex) {
  // The count is the exact number of digits, taken from the low end: 0x12345 in four digits loses
  // its leading 1. Shorter numbers are filled with zeros, and the 0x prefix is not counted.
  EXPECT_EQ("2345", ZORDEV_FLASH_INI::convert_qword_to_hex_string(0x12345, 4, false));
  EXPECT_EQ("0x005", ZORDEV_FLASH_INI::convert_dword_to_hex_string(5, 3, true));
  EXPECT_EQ("FFFFFFFFFFFFFFFF", ZORDEV_FLASH_INI::convert_qword_to_hex_string(kQwordMax, 16, false));
  EXPECT_EQ("0xDEADBEEF", ZORDEV_FLASH_INI::convert_dword_to_hex_string(0xDEADBEEF, 8, true));
  EXPECT_EQ("F", ZORDEV_FLASH_INI::convert_dword_to_hex_string(0xDEADBEEF, 1, false));
  // The allowed counts run from 1 to the number of hex digits in the type, 8 for a DWORD and 16
  // for a QWORD; the calls below try the nearest count outside each end.
  EXPECT_REPORT(ZORDEV_FLASH_INI::convert_dword_to_hex_string(1, 0, false), "count != 0 && count <= 8");
  EXPECT_REPORT(ZORDEV_FLASH_INI::convert_dword_to_hex_string(1, 9, false), "count != 0 && count <= 8");
  EXPECT_REPORT(ZORDEV_FLASH_INI::convert_qword_to_hex_string(1, 0, false), "count != 0 && count <= 16");
  EXPECT_REPORT(ZORDEV_FLASH_INI::convert_qword_to_hex_string(1, 17, false), "count != 0 && count <= 16");
  EXPECT_EQ("0", ZORDEV_FLASH_INI::convert_qword_to_string(0));
  EXPECT_EQ("18446744073709551615", ZORDEV_FLASH_INI::convert_qword_to_string(kQwordMax));
}

// With a pointer for `ok`, bad text gives false there and the value 0; with a null pointer the
// same text is reported instead.
TEST(FlashIniConverters, PlainStringToQword) {
  struct Case {
    const char* text;
    bool ok;
    QWORD value;
  };
  // Hex needs a lower-case 0x, while its digits may be in either case. Empty text and a bare 0x
  // count as 0. Signs and spaces are refused. Leading zeros do not count towards the 64-bit limit,
  // so length alone does not make a number too large.
  const Case cases[] = {
      {"0x1f", true, 31},
      {"0x1F", true, 31},
      {"1f", false, 0},
      {"0X1F", false, 0},
      {"", true, 0},
      {"0x", true, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"-1", false, 0},
      {"007", true, 7},
      {"18446744073709551615", true, kQwordMax},
      {"0xFFFFFFFFFFFFFFFF", true, kQwordMax},
      // Past 64 bits the digits are still a number, held at the largest value
      // rather than wrapped to a small one.
      {"18446744073709551616", true, kQwordMax},
      {"99999999999999999999999", true, kQwordMax},
      {"0x10000000000000000", true, kQwordMax},
      {"0x1ffffffffffffffff", true, kQwordMax},
      {"0x0000000000000000001", true, 1},
      {"000000000000000000000018446744073709551615", true, kQwordMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    // Starts as the opposite of the expected answer, so a call that never sets it fails the check.
    bool ok = !c.ok;
    EXPECT_EQ(c.value, ZORDEV_FLASH_INI::convert_string_to_qword(c.text, false, &ok));
    EXPECT_EQ(c.ok, ok);
  }
  // The second argument forbids empty text; with false, as in the table, empty text is 0.
  EXPECT_REPORT(ZORDEV_FLASH_INI::convert_string_to_qword("", true, nullptr), "!no_empty || !string.empty()");
  EXPECT_REPORT(ZORDEV_FLASH_INI::convert_string_to_qword("1f", false, nullptr),
                "Invalid string to integer conversion");
  EXPECT_EQ(12u, ZORDEV_FLASH_INI::convert_string_to_qword("12", true, nullptr));
  // Without `ok` too an overlong number is a number, not a report.
  EXPECT_EQ(kQwordMax, ZORDEV_FLASH_INI::convert_string_to_qword("18446744073709551616", true, nullptr));
  EXPECT_EQ(kQwordMax, ZORDEV_FLASH_INI::convert_string_to_qword("0x10000000000000000", false, nullptr));
}

TEST(FlashIniConverters, ValidatedStringToQword) {
  // The first element is the number of pairs, then come the lowest and highest value of each, both
  // included: here 1 to 4 and 10 to 20, so 4 and 10 pass but 5 does not.
  static const DWORD kRanges[] = {2, 1, 4, 10, 20};
  // A list with no pairs accepts no number, unlike a null pointer, which turns the range check
  // off.
  static const DWORD kNoRanges[] = {0};
  static const DWORD kMbits[] = {1, 1, 2048};
  // The first element is again the number of pairs, here of a mask and the value refused under it.
  // 0x1000000 masked with 0xFFFFFF is 0 and hits the first pair; 0x123456 matches neither.
  static const DWORD kInvalids[] = {2, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF};
  struct Case {
    ZORDEV_PARAM_TYPE kind;
    const char* text;
    bool hex;
    bool power_of_two;
    const DWORD* ranges;
    const DWORD* invalids;
    bool exponent;
    DWORD multiple;
    QWORD value;  // when accepted
    const char* error;  // "" when accepted
  };
  constexpr auto B = ZORDEV_PARAM_BYTE;
  constexpr auto W = ZORDEV_PARAM_WORD;
  constexpr auto D = ZORDEV_PARAM_DWORD;
  constexpr auto Q = ZORDEV_PARAM_QWORD;
  const char* const kInvalid = "Invalid QWORD conversion";
  // For the number as entered, before any exponent or multiplier: 256 for a BYTE.
  const char* const kOverflow = "Conversion overflow compare to type";
  const char* const kPower = "Input must be power of 2";
  const char* const kRange = "Input is out of range";
  const char* const kHit = "Input is invalid (hit)";
  // For the result after the exponent or multiplier: 8 fits a BYTE, but 2^8 does not.
  const char* const kCalc = "Calculation overflow compare to type";
  // The text -1 stands for the largest value of the kind. It is not used as an exponent, but it
  // does meet the multiplier: a BYTE gives 255 with multiplier 1 and overflows with 2. Other
  // exponent input ignores the multiplier, so 3 with 1000 gives 8. For a DWORD times 1024 the
  // limit lies between 4194303, which gives 0xFFFFFC00, and 4194304, which gives 2^32. String and
  // bool kinds pass every check unused and give 0.
  const Case cases[] = {
      {B, "255", false, false, nullptr, nullptr, false, 1, 255, ""},
      {B, "256", false, false, nullptr, nullptr, false, 1, 0, kOverflow},
      {W, "65536", false, false, nullptr, nullptr, false, 1, 0, kOverflow},
      {B, "-1", false, false, nullptr, nullptr, false, 1, 255, ""},
      {Q, "-1", false, false, nullptr, nullptr, false, 1, kQwordMax, ""},
      {B, "-1", false, true, nullptr, nullptr, false, 1, 0, kPower},
      {D, "1F", true, false, nullptr, nullptr, false, 1, 31, ""},
      {D, "0x1F", true, false, nullptr, nullptr, false, 1, 31, ""},
      {D, "0x1F", false, false, nullptr, nullptr, false, 1, 31, ""},
      {D, "1F", false, false, nullptr, nullptr, false, 1, 0, kInvalid},
      {D, "", false, false, nullptr, nullptr, false, 1, 0, ""},
      // Digits past 64 bits are a number too large for every kind.
      {B, "18446744073709551616", false, false, nullptr, nullptr, false, 1, 0, kOverflow},
      {W, "18446744073709551617", false, false, nullptr, nullptr, false, 1, 0, kOverflow},
      {D, "10000000000000000", true, false, nullptr, nullptr, false, 1, 0, kOverflow},
      {Q, "18446744073709551616", false, false, nullptr, nullptr, false, 1, 0, kOverflow},
      {Q, "0x10000000000000000", false, false, nullptr, nullptr, false, 1, 0, kOverflow},
      {Q, "18446744073709551615", false, false, nullptr, nullptr, false, 1, kQwordMax, ""},
      {Q, "FFFFFFFFFFFFFFFF", true, false, nullptr, nullptr, false, 1, kQwordMax, ""},
      {Q, "1x", false, false, nullptr, nullptr, false, 1, 0, kInvalid},
      {W, "1024", false, true, nullptr, nullptr, false, 1, 1024, ""},
      {W, "0", false, true, nullptr, nullptr, false, 1, 0, kPower},
      {W, "6", false, true, nullptr, nullptr, false, 1, 0, kPower},
      {D, "4", false, false, kRanges, nullptr, false, 1, 4, ""},
      {D, "15", false, false, kRanges, nullptr, false, 1, 15, ""},
      {D, "1", false, false, kRanges, nullptr, false, 1, 1, ""},
      {D, "20", false, false, kRanges, nullptr, false, 1, 20, ""},
      {D, "5", false, false, kRanges, nullptr, false, 1, 0, kRange},
      {D, "21", false, false, kRanges, nullptr, false, 1, 0, kRange},
      {D, "1", false, false, kNoRanges, nullptr, false, 1, 0, kRange},
      // A QWORD above 32 bits is in no 32-bit range, whatever its low bits.
      {Q, "4294967297", false, false, kMbits, nullptr, false, 1, 0, kRange},
      {D, "0", true, false, nullptr, kInvalids, false, 1, 0, kHit},
      {D, "FFFFFF", true, false, nullptr, kInvalids, false, 1, 0, kHit},
      {D, "1000000", true, false, nullptr, kInvalids, false, 1, 0, kHit},
      {D, "123456", true, false, nullptr, kInvalids, false, 1, 0x123456, ""},
      {D, "3", false, false, nullptr, nullptr, true, 1000, 8, ""},
      {B, "7", false, false, nullptr, nullptr, true, 1, 128, ""},
      // 2^v must fit the kind; a shift count taken modulo 64 would give 1.
      {B, "8", false, false, nullptr, nullptr, true, 1, 0, kCalc},
      {Q, "64", false, false, nullptr, nullptr, true, 1, 0, kCalc},
      {Q, "63", false, false, nullptr, nullptr, true, 1, 0x8000000000000000ull, ""},
      {B, "-1", false, false, nullptr, nullptr, true, 1, 255, ""},
      {B, "-1", false, false, nullptr, nullptr, true, 2, 0, kCalc},
      {D, "4", false, false, nullptr, nullptr, false, 1024, 4096, ""},
      {D, "4194304", false, false, nullptr, nullptr, false, 1024, 0, kCalc},
      {D, "4194303", false, false, nullptr, nullptr, false, 1024, 0xFFFFFC00u, ""},
      // A QWORD product must not wrap into range.
      {Q, "-1", false, false, nullptr, nullptr, false, 2, 0, kCalc},
      {Q, "9223372036854775808", false, false, nullptr, nullptr, false, 2, 0, kCalc},
      // Checks look at the number as entered, before the multiplier.
      {Q, "2048", false, true, kMbits, nullptr, false, 1024 * 1024, 2048ull * 1024 * 1024, ""},
      {ZORDEV_PARAM_STRING, "anything", false, true, kNoRanges, nullptr, false, 0, 0, ""},
      {ZORDEV_PARAM_BOOL, "Y", false, true, kNoRanges, nullptr, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + ", text \"" + c.text + "\"");
    // The starting value and error are leftovers on purpose: an accepted input must overwrite the
    // first and empty the second. The value is compared only on acceptance, so this test promises
    // nothing about it after a refusal.
    QWORD value = 12345;
    std::string error = "stale";
    const bool accepted = ZORDEV_FLASH_INI::convert_string_to_qword(
        c.kind, value, c.hex, c.text, c.power_of_two, c.ranges, c.invalids, c.exponent, c.multiple, error);
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(std::string(c.error).empty(), accepted);
    if (accepted) {
      EXPECT_EQ(c.value, value);
    }
  }
}

// The multiplier must not be 0 when a plain number reaches the multiplication. With the exponent
// flag, 4 becomes 2^4 = 16 without it, so 0 goes unnoticed.
TEST(FlashIniConverters, ZeroMultiplierIsReportedOnlyWhenUsed) {
  QWORD value = 0;
  std::string error;
  EXPECT_REPORT(ZORDEV_FLASH_INI::convert_string_to_qword(ZORDEV_PARAM_DWORD, value, false, "4", false, nullptr,
                                                          nullptr, false, 0, error),
                "multiple != 0");
  EXPECT_TRUE(ZORDEV_FLASH_INI::convert_string_to_qword(ZORDEV_PARAM_DWORD, value, false, "4", false, nullptr, nullptr,
                                                        true, 0, error));
  EXPECT_EQ(16u, value);
  // A rejected answer never reaches the multiplier.
  EXPECT_FALSE(ZORDEV_FLASH_INI::convert_string_to_qword(ZORDEV_PARAM_BYTE, value, false, "300", false, nullptr,
                                                         nullptr, false, 0, error));
  EXPECT_EQ("Conversion overflow compare to type", error);
}

}  // namespace
