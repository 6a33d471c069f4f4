// The database byte stream shared by both compiled databases, in both
// dialects: writers, readers, end markers, bounds and compression.
//
// The library keeps the stream hidden behind its managers, so the test
// binary builds the stream's source itself (tests/CMakeLists.txt) to reach it
// directly.
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_database_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using zordev::byte_stream::Dialect;
using zordev::byte_stream::Reader;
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

// The text the reader reads at `index`.
std::string text_at(const Reader& reader, DWORD& index, Dialect dialect, bool allow_empty) {
  // The text starts non-empty so that an empty result proves read_string overwrote it; a reader
  // that left its output alone on a zero length would fail the comparisons with "".
  std::string text = "stale";
  reader.read_string(index, dialect, allow_empty, text);
  return text;
}

// Each accepted text is written, compared byte by byte and read back. An empty text counts as
// false in the device dialect but is refused in the flash dialect, and lower case is refused in
// both.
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
    // A refused row leaves no bytes to read back, so the loop goes on. The expected condition
    // depends on the dialect because only the device one lists the empty text.
    if (c.stored < 0) {
      EXPECT_REPORT(written(write), c.dialect == Dialect::Device
                                        ? "string == \"\" || string == \"FALSE\" || string == \"TRUE\""
                                        : "string == \"FALSE\" || string == \"TRUE\"");
      continue;
    }
    const std::vector<BYTE> bytes = written(write);
    EXPECT_EQ((std::vector<BYTE>{ZORDEV_MANAGER_BOOL, BYTE(c.stored)}), bytes);
    DWORD index = 0;
    EXPECT_EQ(c.stored == 1, Reader(bytes.data(), DWORD(bytes.size()), kFile).read_bool(index));
  }
  // The tag is right and only the value is wrong: 2 must be reported, not taken as true for being
  // non-zero.
  const std::vector<BYTE> two = {ZORDEV_MANAGER_BOOL, 2};
  DWORD index = 0;
  EXPECT_REPORT(Reader(two.data(), 2, kFile).read_bool(index), "value == 0 || value == 1");
}

// Covers the tag, the length byte and the rules for empty texts, which differ between the dialects
// and between writing and reading.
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
  // The flash writer refuses an empty text even with allow_empty set; that flag only matters in
  // the device dialect.
  EXPECT_REPORT(written([](Writer& w, DWORD& i) { w.write_string(i, "", Dialect::Flash, true, ZORDEV_MANAGER_STRING); }),
                "string.size() > 0");
  // The length byte holds at most 255: longer texts are refused, not cut.
  EXPECT_EQ(257u, written([](Writer& w, DWORD& i) {
              w.write_string(i, std::string(255, 'a'), Dialect::Device, true, ZORDEV_MANAGER_STRING);
            }).size());
  // This text would need 258 bytes and the buffer has 300, so the report comes from the length
  // rule and not from the capacity. Cut to one byte, a length of 256 would read as 0.
  EXPECT_REPORT(written([](Writer& w, DWORD& i) {
                  w.write_string(i, std::string(256, 'a'), Dialect::Flash, true, ZORDEV_MANAGER_STRING);
                }),
                "string.size() <= 255");

  const std::vector<BYTE> empty_devid = {ZORDEV_MANAGER_DEVID_STR, 0};
  const std::vector<BYTE> empty_string = {ZORDEV_MANAGER_STRING, 0};
  DWORD index = 0;
  EXPECT_EQ("", text_at(Reader(empty_devid.data(), 2, kFile), index, Dialect::Device, true));
  // An empty text still takes two bytes, the tag and the length, and the cursor must pass both for
  // the next value to be found.
  EXPECT_EQ(2u, index);
  index = 0;
  EXPECT_REPORT(text_at(Reader(empty_devid.data(), 2, kFile), index, Dialect::Device, false), "allow_empty");
  index = 0;
  // The flash reader accepts a zero length even with allow_empty false, although the flash writer
  // refuses to produce one.
  EXPECT_EQ("", text_at(Reader(empty_string.data(), 2, kFile), index, Dialect::Flash, false));
  index = 0;
  // Here allow_empty is true, so the tag alone causes the refusal: the flash dialect reads no text
  // under the device id tag.
  EXPECT_REPORT(text_at(Reader(empty_devid.data(), 2, kFile), index, Dialect::Flash, true),
                "type == ZORDEV_MANAGER_STRING");
  const std::vector<BYTE> not_text = {ZORDEV_MANAGER_DWORD, 0};
  index = 0;
  EXPECT_REPORT(text_at(Reader(not_text.data(), 2, kFile), index, Dialect::Device, true),
                "type == ZORDEV_MANAGER_DEVID_STR || type == ZORDEV_MANAGER_STRING");
}

// A value wider than its count loses its high bytes without a report: 511 is 0x1FF and keeps 0xFF,
// 70000 is 0x11170 and keeps 0x1170, stored as 0x70, 0x11.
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
  // The count selects the tag as well as the width, and there is no tag for three bytes.
  EXPECT_REPORT(written([](Writer& w, DWORD& i) { w.write_number(i, 1, 3); }),
                "count == 1 || count == 2 || count == 4");
  EXPECT_EQ((std::vector<BYTE>{ZORDEV_MANAGER_ENUM, 0xFF, 0xFF, 0xFF, 0xFF}),
            written([](Writer& w, DWORD& i) { w.write_enum(i, INVALID_DWORD); }));

  const std::vector<BYTE> word = {ZORDEV_MANAGER_WORD, 0x70, 0x11};
  DWORD index = 0;
  EXPECT_EQ(4464, Reader(word.data(), 3, kFile).read_word(index));
  index = 0;
  EXPECT_REPORT(Reader(word.data(), 3, kFile).read_byte(index), "type == ZORDEV_MANAGER_BYTE");
  index = 0;
  EXPECT_REPORT(Reader(word.data(), 3, kFile).read_bool(index), "type == ZORDEV_MANAGER_BOOL");
  const std::vector<BYTE> byte = {ZORDEV_MANAGER_BYTE, 9};
  index = 0;
  // A word would need three bytes and only two are there, yet the report names the tag: the tag is
  // checked before the bounds of the value.
  EXPECT_REPORT(Reader(byte.data(), 2, kFile).read_word(index), "type == ZORDEV_MANAGER_WORD");
}

// The same four value bytes follow each tag, so the tag and the dialect alone decide between a
// value and a report. The device dialect reads enums and device ids as dwords too; the flash
// dialect takes the plain dword tag only.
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
      // Each dialect starts from a fresh cursor, since a successful read leaves it at 5, the end
      // of the buffer.
      DWORD index = 0;
      const Reader reader(bytes.data(), 5, kFile);
      if (dialect == Dialect::Device ? c.device : c.flash) {
        EXPECT_EQ(0x04030201u, reader.read_dword(index, dialect));
        EXPECT_EQ(5u, index);
      } else {
        EXPECT_REPORT(reader.read_dword(index, dialect),
                      dialect == Dialect::Device ? "type == ZORDEV_MANAGER_DEVID_ENUM || type == "
                                                   "ZORDEV_MANAGER_DWORD || type == ZORDEV_MANAGER_ENUM"
                                                 : "type == ZORDEV_MANAGER_DWORD");
      }
    }
  }
}

// The marker is compared one byte at a time and the cursor moves within each comparison, so after
// a mismatch it stands one past the offending byte: "EXD1" fails at its second byte and leaves 2.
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
    const Reader reader(reinterpret_cast<const BYTE*>(c.bytes), 4, kFile);
    DWORD index = 0;
    if (c.report)
      EXPECT_REPORT(reader.confirm_end(index, c.last), c.report);
    else
      reader.confirm_end(index, c.last);
    EXPECT_EQ(c.index_after, index);
  }
  // All three letters match, so only the missing fourth byte can cause the report, and it must be
  // a bounds report.
  DWORD index = 0;
  EXPECT_REPORT(Reader(reinterpret_cast<const BYTE*>("END"), 3, kFile).confirm_end(index, '1'),
                "index + count <= size");
}

// A stream of every kind of value, read back whole and from every prefix:
// a prefix always ends in a bounds report, never in a read past its end.
TEST(ByteStream, EveryPrefixOfAStreamIsCaught) {
  // The stream takes 31 bytes: 4 for the untagged dword, 2 for the bool, 2, 3 and 5 for the
  // numbers, 5 for the enum, 6 for the text and 4 for the end marker. The reads below must follow
  // the same order, as nothing in the stream names its fields.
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
    const Reader reader(bytes.data(), DWORD(bytes.size()), kFile);
    DWORD index = 0;
    EXPECT_EQ(78u, reader.read_untagged_dword(index));
    EXPECT_TRUE(reader.read_bool(index));
    EXPECT_EQ(200, reader.read_byte(index));
    EXPECT_EQ(1000, reader.read_word(index));
    EXPECT_EQ(123456u, reader.read_dword(index, Dialect::Device));
    EXPECT_EQ(37u, reader.read_dword(index, Dialect::Device));
    EXPECT_EQ("text", text_at(reader, index, Dialect::Device, false));
    reader.confirm_end(index, '1');
    return index;
  };
  // The returned cursor must equal the stream's length, which shows that the reads consumed every
  // byte.
  EXPECT_EQ(stream.size(), read_all(stream));
  // The loop stops short of the full length, which is valid. A prefix of 5 bytes, for example,
  // still yields 78 and then ends between the bool's tag and its value.
  for (size_t length = 0; length < stream.size(); ++length) {
    SCOPED_TRACE(length);
    // An exact-size copy, so a read past it is caught by the sanitizer too.
    const std::vector<BYTE> prefix(stream.begin(), stream.begin() + length);
    EXPECT_REPORT(read_all(prefix), "index + count <= size");
  }
}

TEST(ByteStream, CursorsOutsideTheBufferAreCaught) {
  const std::vector<BYTE> bytes = {ZORDEV_MANAGER_STRING, 200, 'a', 'b'};
  const Reader reader(bytes.data(), 4, kFile);
  // A length byte that claims more than the buffer holds reads nothing.
  DWORD index = 0;
  EXPECT_REPORT(text_at(reader, index, Dialect::Flash, true), "index + count <= size");
  // The tag and the length byte have been consumed; the cursor stops in front of the text that was
  // refused.
  EXPECT_EQ(2u, index);
  // 4 is the end of the buffer and 5 is past it. The two large values test overflow: 0xFFFFFFFD +
  // 4 wraps to 1 in 32 bits, which would pass a plain comparison with the size of 4.
  for (const DWORD start : {4u, 5u, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
    index = start;
    EXPECT_REPORT(reader.read_untagged_dword(index), "index + count <= size");
    // A refused read leaves the cursor where it was, so take_byte below is tried from the same
    // start.
    EXPECT_EQ(start, index);
    EXPECT_REPORT(reader.take_byte(index), "index + count <= size");
  }
  // The cursor is inside the buffer but the value is not: 1 + 4 is 5, one more than the size.
  index = 1;
  EXPECT_REPORT(reader.read_untagged_dword(index), "index + count <= size");

  // A writer never writes past its capacity.
  std::vector<BYTE> buffer(6, 0xEE);
  // The writer is told of 4 bytes while the buffer has 6, so the last two keep their 0xEE unless
  // something writes past the capacity.
  Writer writer(buffer.data(), 4, kFile);
  index = 0;
  writer.write_bool(index, "TRUE", Dialect::Device);
  // The bool took 2 of the 4 bytes; the number needs 5 with its tag, and so does the text with its
  // tag and length.
  EXPECT_REPORT(writer.write_number(index, 0x01020304, 4), "index + count <= capacity");
  EXPECT_REPORT(writer.write_string(index, "abc", Dialect::Device, true, ZORDEV_MANAGER_STRING),
                "index + count <= capacity");
  EXPECT_EQ(0xEE, buffer[4]);
  EXPECT_EQ(0xEE, buffer[5]);
  // With one byte to write, this cursor would wrap to 0 and look like a place inside the buffer.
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

}  // namespace
