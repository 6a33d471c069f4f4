// The host services the library relies on.
#include <sys/stat.h>
#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/host/host_msg.h"
#include "zordev/host/host_testing.h"

#ifdef _WIN32
// Windows' runtime sets variables through _putenv_s; an empty value removes one.
static int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
static int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

namespace {

using zordev_test::TempDir;

// Splits at space, tab, newline and comma; the two tests below differ only in what becomes of
// empty fields.
std::vector<std::string> tokens(const std::string& line, bool keep_empty) {
  return LINE_TOKENIZER(" \t\n,", keep_empty, "", "", "", false).tokenize(line);
}

// With empty fields kept, n delimiters give n + 1 fields: "a,b," has two commas and so three
// fields, the last one empty. The empty line follows the same rule and gives one empty field, not
// none.
TEST(LineTokenizer, KeepsEmptyFieldsWhenAsked) {
  using Fields = std::vector<std::string>;
  EXPECT_EQ((Fields{"a", "", "b"}), tokens("a,,b", true));
  EXPECT_EQ((Fields{"a", "b", ""}), tokens("a,b,", true));
  EXPECT_EQ((Fields{""}), tokens("", true));
  EXPECT_EQ((Fields{"", ""}), tokens(",", true));
  // A tab next to a space is two delimiters with an empty field between them; neighbouring blanks
  // are not merged.
  EXPECT_EQ((Fields{"x", "", "y"}), tokens("x\t y", true));
}

// Here a run of delimiters acts as one and delimiters at either end add nothing, so a line made
// only of delimiters gives an empty vector.
TEST(LineTokenizer, DropsEmptyFieldsOtherwise) {
  using Fields = std::vector<std::string>;
  EXPECT_EQ((Fields{"a", "b"}), tokens("a,,b", false));
  EXPECT_EQ((Fields{"a", "b"}), tokens(" a , b ,", false));
  EXPECT_TRUE(tokens("", false).empty());
  EXPECT_TRUE(tokens(" ,\t", false).empty());
}

// One conversion and its expected outcome. The value is expected both as the return value and
// through the output pointer, and it is 0 for refused text.
struct DwordCase {
  const char* text;
  bool trim;
  bool ok;
  DWORD value;
};

TEST(ConvertStringToDword, DecimalAndHexadecimal) {
  // The limits come in pairs: 4294967295 is the largest DWORD and passes, while one more is
  // refused instead of wrapping to 0. Hexadecimal has the same pair in 0xFFFFFFFF and 0x100000000.
  const DwordCase cases[] = {
      {"0", false, true, 0},
      {"123", false, true, 123},
      {"4294967295", false, true, 0xFFFFFFFFu},
      {"4294967296", false, false, 0},
      {"0x1F", false, true, 31},
      {"0xfF", false, true, 255},
      {"0XfF", false, false, 0},  // only a lower-case x makes the prefix
      {"0X10", false, false, 0},
      {"0xFFFFFFFF", false, true, 0xFFFFFFFFu},
      {"0x100000000", false, false, 0},
      {"0x", false, false, 0},
      {"", false, false, 0},
      {"12a", false, false, 0},
      {"1F", false, false, 0},
      {"-1", false, false, 0},
      {" 12 ", false, false, 0},
      {" 12 ", true, true, 12},
      {"\t0x10\n", true, true, 16},
  };
  for (const auto& c : cases) {
    // Both outputs start out wrong, ok as the opposite of the expected flag and value as a number
    // no case expects, so a call that leaves either unwritten fails, also for refused text.
    bool ok = !c.ok;
    DWORD value = 12345;
    const DWORD result = ZOR_COMMON::convert_string_to_dword(c.text, c.trim, &ok, &value, true);
    EXPECT_EQ(c.ok, ok) << '"' << c.text << '"';
    EXPECT_EQ(c.value, result) << '"' << c.text << '"';
    EXPECT_EQ(c.value, value) << '"' << c.text << '"';
  }
  // With the last argument false the prefixed text gives 0 where true would give 16. Both output
  // pointers may be null.
  EXPECT_EQ(0u, ZOR_COMMON::convert_string_to_dword("0x10", false, nullptr, nullptr, false));
}

TEST(Checks, StandardCheckValues) {
  const std::string check = "123456789";
  const auto* bytes = reinterpret_cast<const BYTE*>(check.data());
  // 0x31C3 is the published XMODEM check value for the nine digits "123456789".
  EXPECT_EQ(0x31C3u, ZOR_COMMON::crc16_xmodem(bytes, 9));
  // The same bits four bits into the buffer take the bitwise path.
  std::vector<BYTE> shifted(10, 0);
  // Each byte's high half goes into the low half of its own place and its low half into the top of
  // the next. For '1' '2', 0x31 0x32, the buffer begins 0x03 0x13 0x20. The plain assignment to i
  // + 1 must come first there, since the next round ORs into that byte.
  for (int i = 0; i < 9; ++i) {
    shifted[i] = static_cast<BYTE>(shifted[i] | (bytes[i] >> 4));
    shifted[i + 1] = static_cast<BYTE>(bytes[i] << 4);
  }
  // Each byte's bits in the other order, read least significant first.
  std::vector<BYTE> reversed(9, 0);
  // Bit 0 moves to bit 7 and so on: '1' is 0x31 and becomes 0x8C. Reading that byte from its least
  // significant bit gives the original bit order again.
  for (int i = 0; i < 9; ++i)
    for (int bit = 0; bit < 8; ++bit)
      reversed[i] = static_cast<BYTE>(reversed[i] | (((bytes[i] >> bit) & 1) << (7 - bit)));
  // Unreflected 32-bit CRCs, before their final xor.
  const struct {
    const char* name;
    DWORD init;
    DWORD poly;
    // The routine returns the bare register, so the test applies the final xor itself. The first
    // two cases differ only in this: 0xFC891918 ^ 0xFFFFFFFF is 0x0376E6E7.
    DWORD xorout;
    DWORD check;
  } cases[] = {
      {"CRC-32/BZIP2", 0xFFFFFFFFu, 0x04C11DB7u, 0xFFFFFFFFu, 0xFC891918u},
      {"CRC-32/MPEG-2", 0xFFFFFFFFu, 0x04C11DB7u, 0, 0x0376E6E7u},
      {"CRC-32/CKSUM", 0, 0x04C11DB7u, 0xFFFFFFFFu, 0x765E7680u},
      {"CRC-32/AIXM", 0, 0x814141ABu, 0, 0x3010BF7Fu},
      {"CRC-32/XFER", 0, 0x000000AFu, 0, 0xBD0BE338u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Offset and length are counted in bits, hence 8 * 9 for nine bytes. The last argument selects
    // the bit order within a byte: true starts at the most significant bit.
    EXPECT_EQ(c.check, c.xorout ^ ZOR_COMMON::msb_calculate_crc32(bytes, 0, 8 * 9, c.init, c.poly, true));
    EXPECT_EQ(c.check, c.xorout ^ ZOR_COMMON::msb_calculate_crc32(shifted.data(), 4, 8 * 9, c.init, c.poly, true));
    EXPECT_EQ(c.check, c.xorout ^ ZOR_COMMON::msb_calculate_crc32(reversed.data(), 0, 8 * 9, c.init, c.poly, false));
  }
}

// Whole bytes are taken eight at a time: every length around a block of
// eight, and a long buffer from each start, agree with the register fed bit
// by bit (the same bytes one bit into the buffer).
// The whole-byte routine (tables, and folded blocks where the processor
// multiplies without carries) against the register fed bit by bit: every
// length up to a few folding steps, long runs from several starts, and
// registers other than all ones.
TEST(Checks, Crc32OfWholeBytesAgreesWithTheBitwiseRegister) {
  // 4133 is 516 * 8 + 5, so a run over the whole buffer ends in a partial block of eight.
  std::vector<BYTE> bytes(4133);
  DWORD seed = 0x2545F491u;
  // A linear congruential generator that wraps at 32 bits, so the bytes are the same on every run.
  // The shift takes bits 23 to 30, because the low bits of such a generator repeat after short
  // periods.
  for (BYTE& byte : bytes) byte = static_cast<BYTE>((seed = seed * 1103515245u + 12345u) >> 23);
  // One byte longer than the source, to hold the last bit pushed out by the shift.
  std::vector<BYTE> shifted(bytes.size() + 1, 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    shifted[i] = static_cast<BYTE>(shifted[i] | (bytes[i] >> 1));
    shifted[i + 1] = static_cast<BYTE>(bytes[i] << 7);
  }
  // Start and count are in bytes. The second call reads the same bits from an offset of 8 * start
  // + 1, which is never a byte boundary, so the two results come from different routes through the
  // function.
  const auto both_ways = [&](DWORD start, DWORD count, DWORD init) {
    SCOPED_TRACE(testing::Message() << "start " << start << ", count " << count << ", register " << init);
    const DWORD whole = ZOR_COMMON::msb_calculate_crc32(bytes.data(), 8 * start, 8 * count, init, 0x04C11DB7u, true);
    const DWORD bitwise =
        ZOR_COMMON::msb_calculate_crc32(shifted.data(), 8 * start + 1, 8 * count, init, 0x04C11DB7u, true);
    EXPECT_EQ(bitwise, whole);
  };
  for (const DWORD init : {0xFFFFFFFFu, 0u, 0x80000001u}) {
    // Count 0 is included: with nothing to read, both routes must still agree on the register.
    // Taking count % 5 as the start varies the alignment along with the length.
    for (DWORD count = 0; count <= 300; ++count) both_ways(count % 5, count, init);
    // These runs go from each of the first nine bytes to the end of the buffer, 4133 down to 4125
    // bytes.
    for (DWORD start = 0; start < 9; ++start) both_ways(start, static_cast<DWORD>(bytes.size()) - start, init);
  }
}

// The FIPS 180-4 examples: one block, padding that needs a second block, no
// bytes, and many blocks fed in one call.
TEST(Checks, Sha256KnownAnswers) {
  // The 56-byte message needs a second block because 56 bytes, the 0x80 marker and the 8-byte
  // length make 65, one more than a 64-byte block. The million bytes fill exactly 15625 blocks, so
  // their padding takes a block of its own.
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // The caller owns the returned array, which the unique_ptr frees with delete[]. The last
    // argument is the digest's size in bytes.
    std::unique_ptr<BYTE[]> digest(ZOR_COMMON::get_block_sha(reinterpret_cast<const BYTE*>(c.message.data()),
                                                              static_cast<DWORD>(c.message.size()), 32));
    ASSERT_TRUE(digest);
    std::string hex;
    for (int k = 0; k < 32; ++k) {
      // Two hexadecimal digits and the terminator.
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02x", digest[k]);
      hex += pair;
    }
    EXPECT_EQ(c.digest, hex) << c.message.size() << " bytes";
  }
  // A digest size of 20 is answered with null instead of a digest.
  EXPECT_EQ(nullptr, ZOR_COMMON::get_block_sha(nullptr, 0, 20));
}

TEST(Zlib, RoundTripAndErrors) {
  std::vector<BYTE> input(5000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<BYTE>(i * 7 % 13);
  std::vector<BYTE> packed(6000);
  // The size goes in as the room available and comes back as the bytes written, so it has to be
  // set again before a buffer is reused.
  DWORD packed_size = static_cast<DWORD>(packed.size());
  ASSERT_EQ(ZLIB_OK, zlib_compress(packed.data(), &packed_size, input.data(), static_cast<DWORD>(input.size())));
  // 0x78 opens a zlib stream: deflate with a 32 KB window.
  EXPECT_EQ(0x78, packed[0]);
  std::vector<BYTE> output(input.size());
  DWORD output_size = static_cast<DWORD>(output.size());
  ASSERT_EQ(ZLIB_OK, zlib_uncompress(output.data(), &output_size, packed.data(), packed_size));
  EXPECT_EQ(input, output);
  // Too small a destination is an error, not a silent truncation.
  DWORD small = 100;
  EXPECT_NE(ZLIB_OK, zlib_uncompress(output.data(), &small, packed.data(), packed_size));
  // Breaks the header check, by which the first two bytes, read as a big-endian number, must be a
  // multiple of 31. For example 0x789C is 31 * 996, but 0x7863 leaves a remainder of 5.
  packed[1] ^= 0xFF;
  output_size = static_cast<DWORD>(output.size());
  EXPECT_NE(ZLIB_OK, zlib_uncompress(output.data(), &output_size, packed.data(), packed_size));
}

// compressBound gives the worst-case size, so compress cannot run out of room, and the vector is
// then cut to the real length. The check is an EXPECT because ASSERT does not compile in a
// function that returns a value.
std::vector<BYTE> zlib_stream_of(const std::vector<BYTE>& bytes) {
  std::vector<BYTE> packed(compressBound(static_cast<uLong>(bytes.size())));
  uLongf size = packed.size();
  EXPECT_EQ(Z_OK, compress(packed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())));
  packed.resize(size);
  return packed;
}

// What an inflation into `room` bytes gave: its code, its length and the
// room's bytes, with one more to show a write past it.
struct Inflated {
  int result;
  // What the call left in its length argument. It is compared for failed calls too, since callers
  // can see it.
  DWORD size;
  std::vector<BYTE> bytes;
};

// The reference result from zlib itself. Bytes the call never touches keep the filler 0xAA, and
// the extra byte at index room also keeps the output pointer valid when room is 0.
Inflated inflated_by_zlib(const std::vector<BYTE>& stream, DWORD room) {
  std::vector<BYTE> bytes(room + 1, 0xAA);
  uLongf size = room;
  const int result = uncompress(bytes.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
  return {result, static_cast<DWORD>(size), bytes};
}

// Set up exactly like the reference, so the two results can be compared field by field.
Inflated inflated_by_host(const std::vector<BYTE>& stream, DWORD room) {
  std::vector<BYTE> bytes(room + 1, 0xAA);
  DWORD size = room;
  const int result = zlib_uncompress(bytes.data(), &size, stream.data(), static_cast<DWORD>(stream.size()));
  return {result, size, bytes};
}

// zlib_uncompress gives zlib's own uncompress results (code, length, bytes)
// for sound, short, damaged and padded streams and for every room from none
// to more than enough.
TEST(Zlib, UncompressAgreesWithZlibs) {
  std::vector<BYTE> input(5000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<BYTE>(i * i % 251);
  const std::vector<BYTE> packed = zlib_stream_of(input);
  // Flips one bit in a copy. At index 1 this alters the header value by 16, which cannot leave it
  // a multiple of 31; at the last index it hits the low byte of the Adler-32, which is stored
  // big-endian at the end.
  const auto changed = [&packed](size_t at) {
    std::vector<BYTE> bytes = packed;
    bytes[at] ^= 0x10;
    return bytes;
  };
  std::vector<BYTE> padded = packed;
  padded.insert(padded.end(), {1, 2, 3});
  const std::vector<std::pair<const char*, std::vector<BYTE>>> streams = {
      {"sound", packed},
      {"padded", padded},
      {"half", std::vector<BYTE>(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2))},
      {"one short", std::vector<BYTE>(packed.begin(), packed.end() - 1)},
      {"two bytes", std::vector<BYTE>(packed.begin(), packed.begin() + 2)},
      {"nothing", {}},
      {"header", changed(1)},
      {"middle", changed(packed.size() / 2)},
      {"check value", changed(packed.size() - 1)},
      {"empty content", zlib_stream_of({})},
      {"one byte", zlib_stream_of({7})},
  };
  for (const auto& [what, stream] : streams) {
    // The content is 5000 bytes for most streams, so the rooms cover none, far too little, one
    // short, exact, one spare and plenty. For the empty and one-byte contents, 0 and 1 are the
    // exact fits.
    for (const DWORD room : {0u, 1u, 100u, 4999u, 5000u, 5001u, 6000u}) {
      SCOPED_TRACE(std::string(what) + ", room " + std::to_string(room));
      const Inflated expected = inflated_by_zlib(stream, room);
      const Inflated inflated = inflated_by_host(stream, room);
      EXPECT_EQ(expected.result, inflated.result);
      EXPECT_EQ(expected.size, inflated.size);
      // Compares the whole buffer, including what a failed call wrote before it stopped and the
      // guard byte.
      EXPECT_EQ(expected.bytes, inflated.bytes);
    }
  }
}

// zlib's message for a stream it refuses.
std::string zlib_refusal(const std::vector<BYTE>& stream, size_t room) {
  std::vector<BYTE> output(room + 1);
  // Zeroed fields select zlib's default allocators. The input fields must also be set before
  // inflateInit, which may read them.
  z_stream inflater{};
  inflater.next_in = const_cast<Bytef*>(stream.data());
  inflater.avail_in = static_cast<uInt>(stream.size());
  inflater.next_out = output.data();
  inflater.avail_out = static_cast<uInt>(output.size());
  EXPECT_EQ(Z_OK, inflateInit(&inflater));
  inflate(&inflater, Z_FINISH);
  // msg stays null when zlib has no complaint. The text is copied before inflateEnd releases the
  // stream's state.
  const std::string message = inflater.msg ? inflater.msg : "";
  inflateEnd(&inflater);
  return message;
}

// Streams damaged at random, with room to spare and with too little: the
// code, length and bytes are zlib's, but for the malformed streams that
// libdeflate takes and zlib does not (host_common.h).
TEST(Zlib, DamagedStreamsAgreeWithZlibs) {
  // The fixed seed repeats the same streams on every run, so the trial number in a failure is
  // enough to find its stream again.
  std::mt19937 random(20270103);
  std::vector<std::vector<BYTE>> sound;
  for (const size_t length : {300u, 3000u}) {
    std::vector<BYTE> text(length);
    // About three bytes in four come from the letters a to e and the rest are arbitrary, so the
    // text compresses but still has many different symbols.
    for (BYTE& byte : text) byte = static_cast<BYTE>(random() % 4 ? 'a' + random() % 5 : random());
    sound.push_back(zlib_stream_of(text));
  }
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<BYTE> stream = sound[static_cast<size_t>(trial) % sound.size()];
    // The limit is drawn anew on each pass. The first change always happens, the second with a
    // chance of 2 in 3 and the third, if reached, of 1 in 3, so there are one to three changes.
    // The xor value runs from 1 to 255 and is never 0, so each change alters its byte.
    for (unsigned change = 0; change <= random() % 3; ++change)
      stream[random() % stream.size()] ^= static_cast<BYTE>(1 + random() % 255);
    // Every fifth stream is also cut, to a length between one byte and its full size, so it is
    // never empty.
    if (trial % 5 == 0) stream.resize(1 + random() % stream.size());
    // Odd trials use the 3000-byte text and get 4000 bytes of room. Even trials use the 300-byte
    // text with 0 to 399, which is sometimes enough and sometimes not.
    const DWORD room = trial % 2 ? 4000 : random() % 400;
    SCOPED_TRACE("trial " + std::to_string(trial));
    const Inflated expected = inflated_by_zlib(stream, room);
    const Inflated inflated = inflated_by_host(stream, room);
    // Only this direction is tolerated: the host accepts what zlib refuses, and only for the three
    // refusals named below. A stream that zlib accepts and the host refuses goes on to the
    // comparisons and fails there.
    if (inflated.result == ZLIB_OK && expected.result != Z_OK) {
      const std::string refusal = zlib_refusal(stream, room);
      EXPECT_TRUE(refusal == "invalid bit length repeat" || refusal == "invalid distance code" ||
                  refusal == "invalid code lengths set")
          << refusal;
      continue;
    }
    EXPECT_EQ(expected.result, inflated.result);
    EXPECT_EQ(expected.size, inflated.size);
    // Only the bytes within the reported length are compared; unlike in the test above, what lies
    // beyond it may differ.
    EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.begin() + expected.size, inflated.bytes.begin()));
  }
}

// The check value: every length up to 70 and around the lengths after which
// an Adler-32 routine must reduce its sums (5 552 and its multiples), of
// bytes that make the sums large, inflates when sound and is refused with
// any bit of its check value changed.
TEST(Zlib, CheckValueOfEveryLength) {
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 70; ++length) lengths.push_back(length);
  // Each centre contributes 35 lengths, 17 on either side. The ranges around 5536 and 5552
  // overlap, which only repeats a few lengths.
  for (const size_t around : {5536u, 5552u, 11072u, 100000u})
    for (size_t length = around - 17; length <= around + 17; ++length) lengths.push_back(length);
  for (const size_t length : lengths) {
    SCOPED_TRACE(length);
    std::vector<BYTE> input(length);
    // Six bytes in seven are 0xFD to 0xFF, which drives the sums close to the most they can reach
    // for a given length.
    for (size_t i = 0; i < length; ++i) input[i] = static_cast<BYTE>(i % 7 == 0 ? i * 31 : 0xFF - i % 3);
    std::vector<BYTE> stream = zlib_stream_of(input);
    // One byte more than the content, so that length 0 still has a buffer to point at.
    std::vector<BYTE> output(length + 1);
    DWORD size = static_cast<DWORD>(output.size());
    ASSERT_EQ(ZLIB_OK, zlib_uncompress(output.data(), &size, stream.data(), static_cast<DWORD>(stream.size())));
    ASSERT_EQ(length, size);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin()));
    // Bits count from the lowest bit of the stream's last byte. Bit 13 is bit 5 of the byte before
    // it (13 / 8 = 1, 13 % 8 = 5), and bit 31 is the top bit of the first of the four check bytes.
    for (const int bit : {0, 13, 31}) {
      std::vector<BYTE> damaged = stream;
      damaged[damaged.size() - 1 - static_cast<size_t>(bit / 8)] ^= static_cast<BYTE>(1u << (bit % 8));
      size = static_cast<DWORD>(output.size());
      // The compressed data itself is intact and there is room enough, so the error can only come
      // from comparing the check value.
      EXPECT_EQ(Z_DATA_ERROR,
                zlib_uncompress(output.data(), &size, damaged.data(), static_cast<DWORD>(damaged.size())));
    }
  }
}

TEST(Settings, OverlayShadowsEnvironment) {
  ::setenv("ZORDEV_TEST_SETTING", "from-environment", 1);
  EXPECT_EQ("from-environment", cfg_get_value("ZORDEV_TEST_SETTING"));
  {
    // An empty overlay value still hides the environment; it does not count as absent.
    ScopedSetting overlay("ZORDEV_TEST_SETTING", "");
    EXPECT_EQ("", cfg_get_value("ZORDEV_TEST_SETTING"));
    {
      ScopedSetting inner("ZORDEV_TEST_SETTING", "inner");
      EXPECT_EQ("inner", cfg_get_value("ZORDEV_TEST_SETTING"));
    }
    // Ending the inner scope brings back the outer overlay's value, not the environment's.
    EXPECT_EQ("", cfg_get_value("ZORDEV_TEST_SETTING"));
  }
  EXPECT_EQ("from-environment", cfg_get_value("ZORDEV_TEST_SETTING"));
  ::unsetenv("ZORDEV_TEST_SETTING");
  // A variable set nowhere reads as the empty string.
  EXPECT_EQ("", cfg_get_value("ZORDEV_TEST_SETTING"));
}

// Each recognised word is paired with the opposite default, so it cannot pass by falling back.
// Empty and unknown values give the default, and " on" counts as unknown because blanks are not
// trimmed.
TEST(Settings, IsOnReadsTheUsualWords) {
  const struct {
    const char* value;
    bool default_value;
    bool on;
  } cases[] = {{"1", false, true},   {"ON", false, true},   {"True", false, true}, {"yes", false, true},
               {"0", true, false},   {"off", true, false},  {"FALSE", true, false}, {"No", true, false},
               {"", false, false},   {"", true, true},      {"2", false, false},   {"maybe", true, true},
               {" on", false, false}};
  for (const auto& c : cases) {
    ScopedSetting setting("ZORDEV_TEST_FLAG", c.value);
    EXPECT_EQ(c.on, cfg_is_on("ZORDEV_TEST_FLAG", c.default_value)) << '"' << c.value << '"';
  }
}

TEST(Paths, SettingsOrModuleRelativeShare) {
  TempDir dir;
  // The override is given with a trailing slash and must be returned without it.
  gen_set_module_path_for_testing((dir.path() / "lib").string() + "/");
  EXPECT_EQ((dir.path() / "lib").string(), gen_get_module_path());
  const std::string share = (dir.path() / "share" / "zordev").string();
  {
    // Empty settings count as not set here, so both paths fall back to share/zordev next to the
    // module's directory.
    ScopedSetting db("ZOR_DEVICE_DB_DIR", "");
    ScopedSetting root("ZOR_SUITE_ROOT", "");
    EXPECT_EQ(share, gen_get_device_db_fullpath());
    EXPECT_EQ(share, gen_get_morvale_path());
  }
  {
    // A setting that has a value wins over the module's location, and its trailing slash is
    // dropped.
    ScopedSetting db("ZOR_DEVICE_DB_DIR", "/data/db/");
    ScopedSetting root("ZOR_SUITE_ROOT", "/opt/suite");
    EXPECT_EQ("/data/db", gen_get_device_db_fullpath());
    EXPECT_EQ("/opt/suite", gen_get_morvale_path());
  }
  gen_set_module_path_for_testing("");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(gen_get_module_path())));
}

TEST(Paths, ModulePathIsTheDirectoryOfTheAnchoredModule) {
  // This program links the libraries' objects: the address zor_dev
  // registered lies in it, and so does zor_host's own. (The shipped shape,
  // zor_flash.ini beside libzor_dev and not beside the tool, is the CLI
  // tests'.)
  const std::string program = std::string(ZORDEV_BINARY_DIR) + "/bin";
  const std::string loaded = gen_get_module_path();
  // equivalent compares the directories themselves, so a different spelling or a link to the same
  // place does not matter.
  EXPECT_TRUE(std::filesystem::equivalent(loaded, program)) << loaded;
  // The call returns the anchor it replaces, which is kept to be put back at the end. With null
  // passed, the path must still lead to this program.
  const void* registered = gen_set_module_anchor(nullptr);
  ASSERT_NE(nullptr, registered);
  EXPECT_TRUE(std::filesystem::equivalent(gen_get_module_path(), program)) << gen_get_module_path();

#ifndef _WIN32
  // An address in another module gives that module's directory: zlib's,
  // which the system keeps elsewhere.
  const void* in_zlib = reinterpret_cast<const void*>(&zlibVersion);
  Dl_info info{};
  ASSERT_NE(0, ::dladdr(in_zlib, &info));
  gen_set_module_anchor(in_zlib);
  // canonical resolves links in the library's file name first, so the parent is that of the real
  // file.
  EXPECT_TRUE(std::filesystem::equivalent(gen_get_module_path(),
                                          std::filesystem::canonical(info.dli_fname).parent_path()))
      << gen_get_module_path();
  EXPECT_FALSE(std::filesystem::equivalent(gen_get_module_path(), program));
#endif

  // The test override comes first.
  TempDir dir;
  // Set while the anchor from the steps above is still in place, which shows that the override
  // outranks it.
  gen_set_module_path_for_testing(dir.path().string());
  EXPECT_EQ(dir.path().string(), gen_get_module_path());
  gen_set_module_path_for_testing("");

  // The override is cleared before this, or the last comparison would not show that the anchor is
  // back. Later tests in this process depend on both being restored.
  gen_set_module_anchor(registered);
  EXPECT_EQ(loaded, gen_get_module_path());
}

TEST(Files, StatusAndFullPath) {
  TempDir dir;
  const std::string file = dir.file("data.bin");
  zordev_test::write_file(file, std::vector<BYTE>(1234, 7));
  EXPECT_TRUE(FIO_FILE_SYSTEM::exists(file.c_str()));
  // A directory does not count as an existing file.
  EXPECT_FALSE(FIO_FILE_SYSTEM::exists(dir.path().string().c_str()));
  EXPECT_FALSE(FIO_FILE_SYSTEM::exists(dir.file("absent").c_str()));
  struct _stat64i32 info{};
  ASSERT_TRUE(FIO_FILE_SYSTEM::status(file.c_str(), &info));
  EXPECT_EQ(1234u, static_cast<DWORD>(info.st_size));
  EXPECT_FALSE(FIO_FILE_SYSTEM::status(dir.file("absent").c_str(), &info));

  // This test creates no directory named sub, so "sub/.." has to be cancelled in the text of the
  // path and not looked up on disk.
  const FIO_PATH path(dir.path().string() + "/sub/../data.bin");
  EXPECT_EQ(file, path.fullpath());
  zor_host::drovak_ifstream in(path.fullpath().c_str(), std::ios::binary);
  EXPECT_TRUE(in.is_open());
}

#ifndef _WIN32
// The process's locale as a scope: LC_CTYPE set to a Latin-1 locale built
// into a temporary directory, restored afterwards. active() is false when
// no such locale can be made here.
class ScopedLatin1Locale {
 public:
  ScopedLatin1Locale() {
    const std::string made = m_dir.file("de_DE.ISO-8859-1");
    const std::string command = "localedef -i de_DE -f ISO-8859-1 '" + made + "' >/dev/null 2>&1";
    // A negative result means the command could not be run at all. Otherwise the output's presence
    // decides, since localedef may report warnings through its exit code and still write the
    // locale. Returning here leaves m_previous empty, which tells the destructor that no locale
    // was changed.
    if (std::system(command.c_str()) < 0 || !std::filesystem::exists(made)) return;
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    m_previous = std::setlocale(LC_CTYPE, nullptr);
    ::setenv("LOCPATH", m_dir.path().c_str(), 1);
    // glibc searches LOCPATH for the locale's name, so the variable has to be set first and the
    // directory built above has to bear this same name.
    m_active = std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") != nullptr;
  }
  // The locale is switched back in the body, before the member m_dir that holds its files is
  // destroyed.
  ~ScopedLatin1Locale() {
    if (!m_previous.empty()) std::setlocale(LC_CTYPE, m_previous.c_str());
    ::unsetenv("LOCPATH");
  }
  // A copy would restore the locale a second time.
  ScopedLatin1Locale(const ScopedLatin1Locale&) = delete;
  ScopedLatin1Locale& operator=(const ScopedLatin1Locale&) = delete;
  bool active() const { return m_active; }

 private:
  zordev_test::TempDir m_dir;
  std::string m_previous;
  bool m_active = false;
};

TEST(Text, CaseIsFoldedForAsciiLettersOnlyWhateverTheLocale) {
  const ScopedLatin1Locale latin1;
  if (!latin1.active()) GTEST_SKIP() << "no Latin-1 locale can be built here (Debian package locales)";
  // Without this the test could pass for the wrong reason, in a locale that leaves these bytes
  // alone anyway.
  ASSERT_EQ(0xE4, std::tolower(0xC4)) << "the locale itself folds A with diaeresis";
  EXPECT_NE(0, gen_stricmp("M\xC4RZ", "M\xE4RZ"));
  // ASCII letters still fold around a byte above 0x7F, which has to match exactly.
  EXPECT_EQ(0, gen_stricmp("M\xC4rz", "m\xC4RZ"));
  EXPECT_FALSE(ZOR_COMMON::compare_string("\xC4", "\xE4", false));
  EXPECT_TRUE(ZOR_COMMON::compare_string("qz\xC4", "QZ\xC4", false));
}
#endif

TEST(Text, AnEchoIsOneReadableLine) {
  EXPECT_EQ("name", gen_echo_text("name"));
  // The explicit length of 10 keeps the final NUL in the string. Control bytes and 0x7F come out
  // as \x and two upper-case digits, and the printable "[2J" stays as it is.
  EXPECT_EQ("A\\x0AB\\x1B[2J\\x7F\\x0D\\x00", gen_echo_text(std::string("A\nB\x1B[2J\x7F\r\0", 10)));
  EXPECT_EQ("\xC4", gen_echo_text("\xC4"));  // bytes from 0x80 on are the text's encoding
  const std::string long_key(10 * 1024 * 1024, 'k');
  // The default limit is 64 bytes, and the note gives the full size, 10 * 1024 * 1024. Text of
  // exactly 64 bytes is not cut and gets no note.
  EXPECT_EQ(std::string(64, 'k') + "... (10485760 bytes)", gen_echo_text(long_key));
  EXPECT_EQ(std::string(64, 'k'), gen_echo_text(std::string(64, 'k')));
  EXPECT_EQ("ab... (3 bytes)", gen_echo_text("abc", 2));
}

TEST(Text, Helpers) {
  EXPECT_EQ("a b", gen_remove_leading_and_trailing_white_spaces(" \t a b \r\n"));
  EXPECT_EQ("", gen_remove_leading_and_trailing_white_spaces(" \t "));
  EXPECT_EQ(0, gen_stricmp("Qz7y", "qZ7Y"));
  EXPECT_NE(0, gen_stricmp("QZ7", "QZ7Y"));
  std::string text = "Mixed_9-case";
  stl_toupper(text);
  EXPECT_EQ("MIXED_9-CASE", text);
  stl_tolower(text);
  EXPECT_EQ("mixed_9-case", text);
  std::string number;
  // The smallest int, whose magnitude does not fit an int, so it cannot be converted by simply
  // negating it. It is written as a subtraction because 2147483648 is not an int literal either.
  gen_itoa(-2147483647 - 1, number, 10);
  EXPECT_EQ("-2147483648", number);
  // The previous text in number is replaced, not extended.
  gen_itoa(255, number, 16);
  EXPECT_EQ("ff", number);
  EXPECT_EQ(0u, gen_local_strtoQWORD("", nullptr, 10));
  EXPECT_EQ(18446744073709551615ull, gen_local_strtoQWORD("FFFFFFFFFFFFFFFF", nullptr, 16));
  EXPECT_EQ(1099511627776ull, gen_local_strtoQWORD("1099511627776", nullptr, 10));
  // Past 64 bits the value is held at the largest one, never wrapped.
  EXPECT_EQ(18446744073709551615ull, gen_local_strtoQWORD("18446744073709551616", nullptr, 10));
  // This is 2^64 + 1, which would come out as 1 if it wrapped.
  EXPECT_EQ(18446744073709551615ull, gen_local_strtoQWORD("10000000000000001", nullptr, 16));
  EXPECT_EQ(18446744073709551615ull, gen_local_strtoQWORD("99999999999999999999999", nullptr, 10));
  std::string out = "abc";
  // The target is also read by two of the arguments, so the result has to be complete before the
  // old text is replaced.
  MEM_DETAIL::stl_raw_sprintf(&out, "%s-%s (%d)", out.c_str(), out.c_str(), 7);
  EXPECT_EQ("abc-abc (7)", out);
  EXPECT_TRUE(ZOR_COMMON::compare_string("QZ7Y114", "qz7y114", false));
  EXPECT_FALSE(ZOR_COMMON::compare_string("QZ7Y114", "QZ7Y11", false));
  EXPECT_FALSE(ZOR_COMMON::compare_string("QZ7Y114", "qz7y114", true));
}

TEST(Reports, HandlerThrowsAndRestores) {
  try {
    MSG_INTERNAL_ERROR::report("x > 0", "ZORDEV", "zordev_test", 42);
    // Reached only if report returns, which would let a caller run on past a failed condition.
    FAIL();
  } catch (const ZorInternalError& error) {
    EXPECT_EQ("x > 0", error.condition());
    EXPECT_EQ("zordev_test", error.file());
    EXPECT_EQ(42, error.line());
  }
  int calls = 0;
  {
    ScopedReportHandler counting([&](const char*, const char*, const char*, int) {
      ++calls;
      throw std::logic_error("counted");
    });
    // An exception from the handler passes through report unchanged. Once the scope ends, the
    // handler from before it answers again.
    EXPECT_THROW(MSG_INTERNAL_ERROR::report("a", "ZORDEV", "f", 1), std::logic_error);
  }
  EXPECT_EQ(1, calls);
  EXPECT_THROW(MSG_INTERNAL_ERROR::report("a", "ZORDEV", "f", 1), ZorInternalError);
}

TEST(Reports, DefaultHandlerEndsTheProcess) {
  // The block runs in a child process, so clearing the handler there does not affect the tests
  // that follow. The message is matched as a regular expression against standard error, hence the
  // escaped parentheses.
  EXPECT_EXIT(
      {
        MSG_INTERNAL_ERROR::set_handler({});
        MSG_INTERNAL_ERROR::report("m_data != NULL", "ZORDEV", "zordev_test", 7);
      },
      testing::ExitedWithCode(EXIT_FAILURE), "ZORDEV internal error: m_data != NULL \\(zordev_test:7\\)");
}

TEST(Debug, SinkSeesEveryMessage) {
  std::vector<std::string> seen;
  msg_set_debug_sink([&](MSG_D_LEVEL, const std::string& text) { seen.push_back(text); });
  msg_local_debug("ZORDEV", MSG_D_LEVEL_2, "mapped %d to %s\n", 3, "slot");
  // The sink holds a reference to seen and must be removed before that vector goes out of scope.
  msg_set_debug_sink({});
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("mapped 3 to slot\n", seen[0]);
}

TEST(Notification, WritesOneMessageFile) {
  TempDir dir;
  ScopedSetting notify("ZOR_NOTIFY_DIR", dir.path().string());
  // The title carries a line break that would start a header line of its own; it has to arrive as
  // a space within the subject.
  ZOR_COMMON::send_auto_email_file({ZOR_COMMON_INI_EMAIL_ADDR_DEVELOPERS, ZOR_COMMON_INI_EMAIL_ADDR_DEVICE_DATA},
                                   "Title\nInjected: header", "Missing family X (3)", false, "", {}, {});
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files.push_back(entry.path());
  // Two recipients still give one file, with both on its To line. The check is an ASSERT because
  // files[0] is read next.
  ASSERT_EQ(1u, files.size());
  const std::string text = zordev_test::read_text(files[0].string());
  EXPECT_NE(std::string::npos, text.find("To: zor-developers@zordev.invalid, zor-device-data@zordev.invalid\r\n"));
  EXPECT_NE(std::string::npos, text.find("Subject: Title Injected: header\r\n"));
  // The blank line ends the headers, so this also shows that the text begins the body.
  EXPECT_NE(std::string::npos, text.find("\r\n\r\nMissing family X (3)"));
}

TEST(Version, PacksBuildAndServicePack) {
  ver_set_for_testing(0x1234, 5);
  // The service pack fills the low eight bits below the build number: 0x1234 * 256 + 5 is
  // 0x123405.
  EXPECT_EQ(0x123405u, ver_get_current_version_index_number());
  ver_set_for_testing(-1, -1);
  EXPECT_FALSE(ver_get_version().empty());
}

}  // namespace
