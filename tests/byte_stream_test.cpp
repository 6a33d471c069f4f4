// The database byte stream shared by both compiled databases, in both
// dialects: writers, readers, end markers, bounds and compression; and the
// bounded cursor and number codings every binary format reads with.
//
// The library keeps the stream hidden behind its managers, so the test
// binary builds the stream's source itself (tests/CMakeLists.txt) to reach it
// directly.
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_coding.h"
#include "zordev/zordev_cursor.h"
#include "zordev/zordev_database_file.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using zordev::byte_stream::Dialect;
using zordev::byte_stream::Cursor;
using zordev::byte_stream::Writer;

constexpr const char* kFile = "byte_stream_test";

// Writes with one call into a buffer of `capacity` bytes and returns the
// bytes written.
template <typename Write>
std::vector<BYTE> written(Write write, DWORD capacity = 300) {
  // The buffer gets its full size before the Writer takes its pointer, because the Writer keeps
  // that pointer across calls and growing the vector could move the bytes away from it. The
  // default of 300 leaves room for the longest text: a tag, a length byte and 255 characters make
  // 257.
  std::vector<BYTE> buffer(capacity);
  Writer writer(buffer.data(), capacity, kFile);
  DWORD index = 0;
  write(writer, index);
  // The index starts at 0 and the writer moves it past what it stores, so its final value is the
  // length of the output.
  buffer.resize(index);
  return buffer;
}

// A reporting cursor over the whole of `bytes`.
Cursor cursor_over(const std::vector<BYTE>& bytes) { return Cursor(bytes.data(), DWORD(bytes.size()), 0, kFile); }

// The text the cursor reads next.
std::string text_at(Cursor& in, Dialect dialect, bool allow_empty) {
  std::string text = "stale";
  zordev::byte_stream::read_string(in, dialect, allow_empty, text);
  return text;
}

TEST(ByteStream, Bools) {
  const struct {
    Dialect dialect;
    const char* text;
    int stored;  // -1: refused
  } cases[] = {
      {Dialect::Device, "", 0},       {Dialect::Device, "FALSE", 0}, {Dialect::Device, "TRUE", 1},
      {Dialect::Device, "true", -1},  {Dialect::Device, "1", -1},    {Dialect::Flash, "TRUE", 1},
      {Dialect::Flash, "FALSE", 0},   {Dialect::Flash, "", -1},      {Dialect::Flash, "true", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto write = [&](Writer& w, DWORD& i) { w.write_bool(i, c.text, c.dialect); };
    if (c.stored < 0) {
      EXPECT_REPORT(written(write), c.dialect == Dialect::Device
                                        ? "string == \"\" || string == \"FALSE\" || string == \"TRUE\""
                                        : "string == \"FALSE\" || string == \"TRUE\"");
      continue;
    }
    const std::vector<BYTE> bytes = written(write);
    EXPECT_EQ((std::vector<BYTE>{ZORDEV_MANAGER_BOOL, BYTE(c.stored)}), bytes);
    Cursor in = cursor_over(bytes);
    EXPECT_EQ(c.stored == 1, zordev::byte_stream::read_bool(in));
  }
  const std::vector<BYTE> two_bytes = {ZORDEV_MANAGER_BOOL, 2};
  Cursor two = cursor_over(two_bytes);
  EXPECT_REPORT(zordev::byte_stream::read_bool(two), "value == 0 || value == 1");
}

TEST(ByteStream, Texts) {
  // An empty text is the tag and a 0 length byte.
  EXPECT_EQ((std::vector<BYTE>{ZORDEV_MANAGER_STRING, 0}), written([](Writer& w, DWORD& i) {
              w.write_string(i, "", Dialect::Device, true, ZORDEV_MANAGER_STRING);
            }));
  EXPECT_EQ((std::vector<BYTE>{ZORDEV_MANAGER_DEVID_STR, 2, 'a', 'b'}), written([](Writer& w, DWORD& i) {
              w.write_string(i, "ab", Dialect::Device, false, ZORDEV_MANAGER_DEVID_STR);
            }));
  // The flash dialect always tags 2.
  EXPECT_EQ((std::vector<BYTE>{ZORDEV_MANAGER_STRING, 1, 'x'}), written([](Writer& w, DWORD& i) {
              w.write_string(i, "x", Dialect::Flash, false, ZORDEV_MANAGER_DEVID_STR);
            }));
  EXPECT_REPORT(written([](Writer& w, DWORD& i) { w.write_string(i, "", Dialect::Device, false, ZORDEV_MANAGER_STRING); }),
                "string.size() > 0 || allow_empty");
  EXPECT_REPORT(written([](Writer& w, DWORD& i) { w.write_string(i, "a", Dialect::Device, true, ZORDEV_MANAGER_BOOL); }),
                "type == ZORDEV_MANAGER_DEVID_STR || type == ZORDEV_MANAGER_STRING");
  EXPECT_REPORT(written([](Writer& w, DWORD& i) { w.write_string(i, "", Dialect::Flash, true, ZORDEV_MANAGER_STRING); }),
                "string.size() > 0");
  // The length byte holds at most 255: longer texts are refused, not cut.
  EXPECT_EQ(257u, written([](Writer& w, DWORD& i) {
              w.write_string(i, std::string(255, 'a'), Dialect::Device, true, ZORDEV_MANAGER_STRING);
            }).size());
  EXPECT_REPORT(written([](Writer& w, DWORD& i) {
                  w.write_string(i, std::string(256, 'a'), Dialect::Flash, true, ZORDEV_MANAGER_STRING);
                }),
                "string.size() <= 255");

  const std::vector<BYTE> empty_devid = {ZORDEV_MANAGER_DEVID_STR, 0};
  const std::vector<BYTE> empty_string = {ZORDEV_MANAGER_STRING, 0};
  Cursor in = cursor_over(empty_devid);
  EXPECT_EQ("", text_at(in, Dialect::Device, true));
  EXPECT_EQ(2u, in.index());
  in = cursor_over(empty_devid);
  EXPECT_REPORT(text_at(in, Dialect::Device, false), "allow_empty");
  in = cursor_over(empty_string);
  EXPECT_EQ("", text_at(in, Dialect::Flash, false));
  in = cursor_over(empty_devid);
  EXPECT_REPORT(text_at(in, Dialect::Flash, true), "type == ZORDEV_MANAGER_STRING");
  const std::vector<BYTE> not_text = {ZORDEV_MANAGER_DWORD, 0};
  in = cursor_over(not_text);
  EXPECT_REPORT(text_at(in, Dialect::Device, true),
                "type == ZORDEV_MANAGER_DEVID_STR || type == ZORDEV_MANAGER_STRING");
}

TEST(ByteStream, NumbersAreLittleEndianAndKeepTheirLowBytes) {
  const struct {
    DWORD value;
    DWORD count;
    std::vector<BYTE> bytes;
  } cases[] = {
      {511, 1, {ZORDEV_MANAGER_BYTE, 0xFF}},
      {70000, 2, {ZORDEV_MANAGER_WORD, 0x70, 0x11}},  // 4464
      {0x12345678, 4, {ZORDEV_MANAGER_DWORD, 0x78, 0x56, 0x34, 0x12}},
  };
  for (const auto& c : cases) {
    const std::vector<BYTE> bytes = written([&](Writer& w, DWORD& i) { w.write_number(i, c.value, c.count); });
    EXPECT_EQ(c.bytes, bytes);
  }
  EXPECT_REPORT(written([](Writer& w, DWORD& i) { w.write_number(i, 1, 3); }),
                "count == 1 || count == 2 || count == 4");
  EXPECT_EQ((std::vector<BYTE>{ZORDEV_MANAGER_ENUM, 0xFF, 0xFF, 0xFF, 0xFF}),
            written([](Writer& w, DWORD& i) { w.write_enum(i, INVALID_DWORD); }));

  const std::vector<BYTE> word = {ZORDEV_MANAGER_WORD, 0x70, 0x11};
  Cursor in = cursor_over(word);
  EXPECT_EQ(4464, zordev::byte_stream::read_word(in));
  in = cursor_over(word);
  EXPECT_REPORT(zordev::byte_stream::read_byte(in), "type == ZORDEV_MANAGER_BYTE");
  in = cursor_over(word);
  EXPECT_REPORT(zordev::byte_stream::read_bool(in), "type == ZORDEV_MANAGER_BOOL");
  const std::vector<BYTE> byte = {ZORDEV_MANAGER_BYTE, 9};
  in = cursor_over(byte);
  EXPECT_REPORT(zordev::byte_stream::read_word(in), "type == ZORDEV_MANAGER_WORD");
}

TEST(ByteStream, DwordTagsPerDialect) {
  const struct {
    BYTE tag;
    bool device;
    bool flash;
  } cases[] = {
      {ZORDEV_MANAGER_DEVID_ENUM, true, false}, {ZORDEV_MANAGER_DWORD, true, true},
      {ZORDEV_MANAGER_ENUM, true, false},       {ZORDEV_MANAGER_WORD, false, false},
      {ZORDEV_MANAGER_BOOL, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.tag));
    const std::vector<BYTE> bytes = {c.tag, 1, 2, 3, 4};
    for (const Dialect dialect : {Dialect::Device, Dialect::Flash}) {
      Cursor in = cursor_over(bytes);
      if (dialect == Dialect::Device ? c.device : c.flash) {
        EXPECT_EQ(0x04030201u, zordev::byte_stream::read_dword(in, dialect));
        EXPECT_EQ(5u, in.index());
      } else {
        EXPECT_REPORT(zordev::byte_stream::read_dword(in, dialect),
                      dialect == Dialect::Device ? "type == ZORDEV_MANAGER_DEVID_ENUM || type == "
                                                   "ZORDEV_MANAGER_DWORD || type == ZORDEV_MANAGER_ENUM"
                                                 : "type == ZORDEV_MANAGER_DWORD");
      }
    }
  }
}

TEST(ByteStream, EndMarkers) {
  const struct {
    const char* bytes;
    char last;
    const char* report;  // nullptr: accepted
    DWORD index_after;
  } cases[] = {
      {"END1", '1', nullptr, 4},
      {"END2", '2', nullptr, 4},
      {"END1", '2', "data[index++] == '2'", 4},  // fails at the fourth byte, already consumed
      {"END2", '1', "data[index++] == '1'", 4},
      {"XND1", '1', "data[index++] == 'E'", 1},
      {"EXD1", '1', "data[index++] == 'N'", 2},
      {"ENX2", '2', "data[index++] == 'D'", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Cursor in(reinterpret_cast<const BYTE*>(c.bytes), 4, 0, kFile);
    if (c.report)
      EXPECT_REPORT(zordev::byte_stream::confirm_end(in, c.last), c.report);
    else
      zordev::byte_stream::confirm_end(in, c.last);
    EXPECT_EQ(c.index_after, in.index());
  }
  Cursor short_marker(reinterpret_cast<const BYTE*>("END"), 3, 0, kFile);
  EXPECT_REPORT(zordev::byte_stream::confirm_end(short_marker, '1'), "index + count <= size");
}

// A stream of every kind of value, read back whole and from every prefix:
// a prefix always ends in a bounds report, never in a read past its end.
TEST(ByteStream, EveryPrefixOfAStreamIsCaught) {
  const std::vector<BYTE> stream = written([](Writer& w, DWORD& i) {
    w.write_untagged_dword(i, 78);
    w.write_bool(i, "TRUE", Dialect::Device);
    w.write_number(i, 200, 1);
    w.write_number(i, 1000, 2);
    w.write_number(i, 123456, 4);
    w.write_enum(i, 37);
    w.write_string(i, "text", Dialect::Device, true, ZORDEV_MANAGER_STRING);
    w.put_text_bytes(i, "END1");
  });
  const auto read_all = [](const std::vector<BYTE>& bytes) {
    using namespace zordev::byte_stream;
    Cursor in = cursor_over(bytes);
    EXPECT_EQ(78u, read_untagged_dword(in));
    EXPECT_TRUE(read_bool(in));
    EXPECT_EQ(200, read_byte(in));
    EXPECT_EQ(1000, read_word(in));
    EXPECT_EQ(123456u, read_dword(in, Dialect::Device));
    EXPECT_EQ(37u, read_dword(in, Dialect::Device));
    EXPECT_EQ("text", text_at(in, Dialect::Device, false));
    confirm_end(in, '1');
    return in.index();
  };
  EXPECT_EQ(stream.size(), read_all(stream));
  for (size_t length = 0; length < stream.size(); ++length) {
    SCOPED_TRACE(length);
    // An exact-size copy, so a read past it is caught by the sanitizer too.
    const std::vector<BYTE> prefix(stream.begin(), stream.begin() + length);
    EXPECT_REPORT(read_all(prefix), "index + count <= size");
  }
}

TEST(ByteStream, CursorsOutsideTheBufferAreCaught) {
  const std::vector<BYTE> bytes = {ZORDEV_MANAGER_STRING, 200, 'a', 'b'};
  // A length byte that claims more than the buffer holds reads nothing.
  Cursor in = cursor_over(bytes);
  EXPECT_REPORT(text_at(in, Dialect::Flash, true), "index + count <= size");
  EXPECT_EQ(2u, in.index());
  for (const DWORD start : {4u, 5u, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
    in = Cursor(bytes.data(), 4, start, kFile);
    EXPECT_REPORT(zordev::byte_stream::read_untagged_dword(in), "index + count <= size");
    EXPECT_EQ(start, in.index());
    EXPECT_REPORT(in.take_byte(), "index + count <= size");
  }
  in = Cursor(bytes.data(), 4, 1, kFile);
  EXPECT_REPORT(zordev::byte_stream::read_untagged_dword(in), "index + count <= size");

  // A writer never writes past its capacity.
  std::vector<BYTE> buffer(6, 0xEE);
  Writer writer(buffer.data(), 4, kFile);
  DWORD index = 0;
  writer.write_bool(index, "TRUE", Dialect::Device);
  EXPECT_REPORT(writer.write_number(index, 0x01020304, 4), "index + count <= capacity");
  EXPECT_REPORT(writer.write_string(index, "abc", Dialect::Device, true, ZORDEV_MANAGER_STRING),
                "index + count <= capacity");
  EXPECT_EQ(0xEE, buffer[4]);
  EXPECT_EQ(0xEE, buffer[5]);
  index = 0xFFFFFFFF;
  EXPECT_REPORT(writer.put_byte(index, 1), "index + count <= capacity");
}

TEST(ByteStream, Compression) {
  // The payload is compressed behind the file header, which stays as it is.
  constexpr DWORD kHeader = zordev::database_file::kHeaderSize;
  // The header takes 44 of these 300 bytes, which leaves the payload of 256 that the decompress
  // calls below are measured against.
  std::vector<BYTE> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = BYTE(i * 7 % 13);
  DWORD new_count = 0;
  // An offset equal to the count leaves no payload to compress and is refused.
  EXPECT_REPORT(zordev::byte_stream::compress(data.data(), 300, 300, new_count, kFile), "offset < count");
  const auto packed = zordev::byte_stream::compress(data.data(), kHeader, 300, new_count, kFile);
  // This stops the test on failure, because the unsigned subtraction below would wrap if the
  // result were shorter than the header.
  ASSERT_GT(new_count, kHeader);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + kHeader, packed.get()));
  const DWORD compressed = new_count - kHeader;
  const auto unpacked = zordev::byte_stream::decompress(packed.get() + kHeader, compressed, 256, kFile);
  EXPECT_TRUE(std::equal(data.begin() + kHeader, data.end(), unpacked.get()));

  EXPECT_REPORT(zordev::byte_stream::decompress(packed.get() + kHeader, 0, 256, kFile),
                "decompressed_count > 0 && original_count > 0");
  EXPECT_REPORT(zordev::byte_stream::decompress(packed.get() + kHeader, compressed, 0, kFile),
                "decompressed_count > 0 && original_count > 0");
  // Inflating to fewer bytes than promised.
  EXPECT_REPORT(zordev::byte_stream::decompress(packed.get() + kHeader, compressed, 257, kFile),
                "new_dcmp_size == original_count");
  // More than the promise: the stream does not fit.
  EXPECT_REPORT(zordev::byte_stream::decompress(packed.get() + kHeader, compressed, 255, kFile),
                "zlib_uncompress(decompressed_data, &new_dcmp_size, data, decompressed_count) == ZLIB_OK");
  // Forty bytes claiming 100 stay far below the ratio limit of 41280, so zlib itself has to refuse
  // them. Four bytes claiming 4129 are one over their limit of 4128 and are reported by the size
  // rule instead.
  const std::vector<BYTE> garbage(40, 0x5A);
  EXPECT_REPORT(zordev::byte_stream::decompress(garbage.data(), 40, 100, kFile),
                "zlib_uncompress(decompressed_data, &new_dcmp_size, data, decompressed_count) == ZLIB_OK");
  // A size no deflate stream of that length can inflate to is refused before
  // anything is allocated.
  EXPECT_REPORT(zordev::byte_stream::decompress(garbage.data(), 4, 4 * 1032 + 1, kFile),
                "original_count <= decompressed_count * 1032");
}

// A soft cursor's first failure sticks: nothing after it is read, though
// the bytes are there, and the position stays where the failed read began.
TEST(Cursor, SoftFailureSticksAndMovesNothing) {
  const std::vector<BYTE> bytes = {0x11, 0x22, 'a', 'b', 0, 'c'};
  zordev::SoftCursor in(bytes.data(), DWORD(bytes.size()));
  EXPECT_EQ(0x2211u, in.take_le(2));
  EXPECT_EQ("ab", in.take_text());
  EXPECT_EQ(5u, in.index());
  EXPECT_TRUE(in.ok());
  EXPECT_EQ(0u, in.take_le(2));  // one byte is left
  EXPECT_FALSE(in.ok());
  EXPECT_EQ(5u, in.index());
  EXPECT_EQ(0, in.take_byte());
  EXPECT_TRUE(in.take_bytes(1).empty());
  EXPECT_EQ("", in.take_text());
  EXPECT_EQ(nullptr, in.peek(1));
  EXPECT_EQ(5u, in.index());
  EXPECT_FALSE(in.ok());

  // A text with no zero byte after it fails as a read past the end does.
  zordev::SoftCursor unterminated(bytes.data(), DWORD(bytes.size()), 5);
  EXPECT_EQ("", unterminated.take_text());
  EXPECT_FALSE(unterminated.ok());
  EXPECT_EQ(5u, unterminated.index());
  // So does a check of the format's own.
  zordev::SoftCursor checked(bytes.data(), DWORD(bytes.size()));
  EXPECT_FALSE(checked.expect(false, "tag"));
  EXPECT_EQ(0, checked.take_byte());
  EXPECT_EQ(0u, checked.index());
}

// A count or a position near 2^32 wraps a 32-bit "index + count <= size"
// into range; the cursor's bound does not, under either policy.
TEST(Cursor, CountsNearTwoToTheThirtyTwoDoNotWrap) {
  const std::vector<BYTE> bytes(16, 0xAB);
  const struct {
    DWORD index;
    QWORD count;
  } cases[] = {
      {8, 0xFFFFFFFCu},   // 8 + count wraps to 4
      {1, 0xFFFFFFFFu},   // wraps to 0
      {0xFFFFFFFFu, 1},   // a position past the end: wraps to 0
      {0xFFFFFFF8u, 16},  // wraps to 8
      {16, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    zordev::SoftCursor soft(bytes.data(), 16, c.index);
    EXPECT_TRUE(soft.take_bytes(c.count).empty());
    EXPECT_FALSE(soft.ok());
    EXPECT_EQ(c.index, soft.index());
    Cursor reporting(bytes.data(), 16, c.index, kFile);
    EXPECT_REPORT(reporting.take_bytes(c.count), "index + count <= size");
    EXPECT_EQ(c.index, reporting.index());
  }
  zordev::SoftCursor whole(bytes.data(), 16, 8);
  EXPECT_EQ(8u, whole.take_bytes(8).size());
  EXPECT_TRUE(whole.ok());
  EXPECT_TRUE(whole.at_end());
}

// A reporting cursor reports the first check that fails, with its own text
// and the cursor's file; a format may name its own bound.
TEST(Cursor, ReportingCursorReportsTheFirstFailure) {
  // A byte tag with no value after it: the tag is wrong before the value is
  // missing.
  const std::vector<BYTE> tag_only = {ZORDEV_MANAGER_BYTE};
  Cursor in = cursor_over(tag_only);
  try {
    zordev::byte_stream::read_word(in);
    ADD_FAILURE() << "no report";
  } catch (const ZorInternalError& error) {
    EXPECT_EQ("type == ZORDEV_MANAGER_WORD", error.condition());
    EXPECT_EQ(kFile, error.file());
  }
  const std::vector<BYTE> bytes = {1, 2, 3};
  Cursor named(bytes.data(), 3, 2, kFile, "index < (data_size - 4)");
  EXPECT_EQ(3, named.take_byte());
  EXPECT_REPORT(named.take_byte(), "index < (data_size - 4)");
  EXPECT_EQ(3u, named.index());
}

TEST(Coding, LittleEndianLoadsAndStores) {
  const BYTE bytes[] = {0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A};
  EXPECT_EQ(0x345678u, zordev::coding::load_le(bytes, 3));
  EXPECT_EQ(0x9ABCDEF012345678ull, zordev::coding::load_le<QWORD>(bytes, 8));
  BYTE stored[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  zordev::coding::store_le(stored, 0x0A0B0C0D, 4);
  EXPECT_EQ((std::vector<BYTE>{0x0D, 0x0C, 0x0B, 0x0A, 0xEE}), std::vector<BYTE>(stored, stored + 5));
}

// OPN table numbers: seven bits a byte, lowest group first, the high bit
// set on every byte but the last.
TEST(Coding, OpnNumbers) {
  const struct {
    DWORD value;
    std::vector<BYTE> bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},  // 300 = 2 * 128 + 44
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<BYTE> encoded;
    zordev::coding::append_opn_number(encoded, c.value);
    EXPECT_EQ(c.bytes, encoded);
    size_t at = 0;
    const zordev::coding::OpnNumber number = zordev::coding::decode_opn_number([&] { return c.bytes[at++]; });
    EXPECT_EQ(c.value, number.value);
    EXPECT_EQ(7 * c.bytes.size(), number.bits);
    EXPECT_EQ(c.bytes.size(), at);
  }
}

}  // namespace
