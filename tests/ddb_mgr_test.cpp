// The embedded naming data: blob formats, every load check, the lookups and
// the consistency of the shipped grammar with itself and the catalogue.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/packed_data.h"
#include "test_support.h"
#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_common.h"
#include "zordev/zordev_ddb_mgr.h"
#include "zordev_ddb_data.h"

namespace {

using Section = ZORDEV_DDB_GRAMMAR_ENUM;
using Bytes = std::vector<BYTE>;
using Entry = std::pair<std::string, std::vector<std::string>>;
using Sections = std::vector<std::vector<Entry>>;

// Writes the characters alone, without a terminator or a length. Callers that need an unfinished
// string, such as the "KEY" without its end below, rely on that.
void append(Bytes& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

using zordev_packed::deflate;
using zordev_packed::grammar_image;
using zordev_packed::with_check_value;

// Passes the image's true size as the expected length, so the inflation checks pass and a refusal
// comes from the checks on the content. The compressed bytes are destroyed on return, so the
// tables must not refer to them.
std::unique_ptr<ZORDEV_DDB_GRAMMAR_TABLES> load_grammar(const Bytes& image) {
  const Bytes blob = deflate(image);
  return zordev_ddb_testing::load_grammar_blob(blob.data(), static_cast<DWORD>(blob.size()),
                                               static_cast<DWORD>(image.size()));
}

// The same for an OPN image: stream and length agree, which leaves only the content to be refused.
std::unique_ptr<ZORDEV_DDB_OPN_TABLE> load_opn(const Bytes& image) {
  const Bytes blob = deflate(image);
  return zordev_ddb_testing::load_opn_blob(blob.data(), static_cast<DWORD>(blob.size()),
                                           static_cast<DWORD>(image.size()));
}

// Eight sections of one entry each; section 0 lists a name under two keys,
// the later-sorting one stored first.
Sections small_grammar() {
  Sections sections(8);
  sections[0] = {{"QZ7Y114R31", {"QZ7Y114R31C6", "QZ7Y114R31I7", "SHARED"}}, {"AB", {"SHARED", "ABC"}}};
  // Sections 1 to 7 get names that occur nowhere else, such as KEY1 with VALUE1, so a lookup in
  // the wrong section finds nothing.
  for (int s = 1; s < 8; ++s) sections[s] = {{"KEY" + std::to_string(s), {"VALUE" + std::to_string(s)}}};
  return sections;
}

// Builds magic, count and number bytes without comparing the count with the numbers, so a test can
// state a count that does not match. The caller adds the check value.
Bytes opn_body(DWORD count, const Bytes& numbers) {
  Bytes bytes;
  append(bytes, "ZORDEV_DDB");
  // Lowest byte first: a count of 7 becomes 07 00 00 00.
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<BYTE>(count >> (8 * k)));
  bytes.insert(bytes.end(), numbers.begin(), numbers.end());
  return bytes;
}

// ---------------------------------------------------------------- grammar

TEST(DdbGrammarBlob, SmallGrammarLoadsAndLooksUp) {
  const auto tables = load_grammar(with_check_value(grammar_image(small_grammar())));
  std::string name = "  qz7y114r31i7\t";
  EXPECT_EQ("QZ7Y114R31", tables->reverse_lookup(Section::STRIP_SPEEDGRADE, name));
  EXPECT_EQ("QZ7Y114R31I7", name);  // normalised in place
  // Listed under two keys: the key that sorts first byte-wise wins, not the
  // one stored first.
  std::string shared = "shared";
  EXPECT_EQ("AB", tables->reverse_lookup(Section::STRIP_SPEEDGRADE, shared));
  std::string unknown = " nothing ";
  EXPECT_EQ("", tables->reverse_lookup(Section::STRIP_SPEEDGRADE, unknown));
  EXPECT_EQ("NOTHING", unknown);
  // A key is not a value.
  std::string key = "QZ7Y114R31";
  EXPECT_EQ("", tables->reverse_lookup(Section::STRIP_SPEEDGRADE, key));

  std::string forward = " qz7y114r31 ";
  EXPECT_EQ((std::vector<std::string>{"QZ7Y114R31C6", "QZ7Y114R31I7", "SHARED"}),
            tables->forward_lookup(Section::STRIP_SPEEDGRADE, forward));
  EXPECT_EQ("QZ7Y114R31", forward);
  // KEY1 is a key of section 1 only, so the same text finds nothing in section 0 and its list in
  // section 1.
  std::string missing = "KEY1";
  EXPECT_TRUE(tables->forward_lookup(Section::STRIP_SPEEDGRADE, missing).empty());
  EXPECT_EQ((std::vector<std::string>{"VALUE1"}), tables->forward_lookup(Section::STRIP_PACKAGE, missing));
  std::string value7 = "value7";
  EXPECT_EQ("KEY7", tables->reverse_lookup(Section::FAMILY, value7));
  // A section number must lie below MAX. MAX itself is the first value refused, and 9 lies beyond
  // it.
  EXPECT_REPORT(tables->reverse_lookup(Section::MAX, value7), "type < ZORDEV_DDB_GRAMMAR_ENUM::MAX");
  EXPECT_REPORT(tables->forward_lookup(static_cast<Section>(9), value7), "type < ZORDEV_DDB_GRAMMAR_ENUM::MAX");
}

TEST(DdbGrammarBlob, KeysSortAsUnsignedBytes) {
  Sections sections = small_grammar();
  // As a signed char 0xC3 is negative and would sort before 'Z' (0x5A); as an unsigned byte it
  // sorts after. The right order is Z, ZKEY, \xC3KEY, which differs from the stored one. "X" is
  // listed under the first and the last of these, so its answer shows which comparison was used.
  // The escape ends before the K because K is no hexadecimal digit.
  sections[1] = {{"\xC3KEY", {"X"}}, {"ZKEY", {"X2"}}, {"Z", {"X3", "X"}}};
  const auto tables = load_grammar(with_check_value(grammar_image(sections)));
  std::string name = "X";
  EXPECT_EQ("Z", tables->reverse_lookup(Section::STRIP_PACKAGE, name));
  ASSERT_EQ(3u, tables->entry_count(Section::STRIP_PACKAGE));
  EXPECT_EQ("Z", tables->key(Section::STRIP_PACKAGE, 0));
  EXPECT_EQ("\xC3KEY", tables->key(Section::STRIP_PACKAGE, 2));
  // Lists keep their stored order after the entries are sorted.
  EXPECT_EQ((std::vector<std::string_view>{"X3", "X"}), tables->values(Section::STRIP_PACKAGE, 0));
  // The entry that sorts into the middle still has its own list, so keys and lists move together.
  std::string key = "zkey";
  EXPECT_EQ((std::vector<std::string>{"X2"}), tables->forward_lookup(Section::STRIP_PACKAGE, key));
  // Three entries have the indices 0 to 2; an index equal to the count is already refused.
  EXPECT_REPORT(tables->key(Section::STRIP_PACKAGE, 3), "entry < entry_count");
  EXPECT_REPORT(tables->values(Section::STRIP_PACKAGE, 3), "entry < entry_count");
}

// One broken image, complete with its check value, and the text of the load check that has to
// refuse it. The text is the check's source expression, so rewording a check in the loader means
// changing it here too.
struct GrammarDamage {
  const char* what;
  Bytes image;
  const char* condition;
};

// Works on its own copy, so one good image serves several cases. from_end counts from 1 for the
// last byte; 0 would index past the end. Toggling a bit changes the byte whatever its value.
Bytes flipped(Bytes bytes, size_t from_end) {
  bytes[bytes.size() - from_end] ^= 0x01;
  return bytes;
}

// Each case breaks one rule of an otherwise valid image. Apart from the four check value cases,
// the check value is computed after the damage; otherwise the check value comparison could refuse
// the image before the intended check is reached.
std::vector<GrammarDamage> grammar_damages() {
  const Sections good = small_grammar();
  std::vector<GrammarDamage> cases;
  Sections duplicate_key = good;
  // Gives section 3 the entry KEY3 twice. push_back may be handed an element of the same vector,
  // even when it has to reallocate.
  duplicate_key[3].push_back(duplicate_key[3][0]);
  cases.push_back({"duplicate key", with_check_value(grammar_image(duplicate_key)), "map->find(key) == map->end()"});
  // Keys that ascend up to one that repeats its neighbour past eight bytes.
  Sections duplicate_long_key = good;
  // All three keys begin with the eight bytes QZ7Y114R, and the first two differ only in the
  // twelfth. Comparing the first eight bytes therefore cannot tell the permitted neighbours C6 and
  // C7 from the repeated C7.
  duplicate_long_key[4] = {{"QZ7Y114R31C6", {"A"}}, {"QZ7Y114R31C7", {"B"}}, {"QZ7Y114R31C7", {"C"}}};
  cases.push_back({"duplicate key of twelve bytes", with_check_value(grammar_image(duplicate_long_key)),
                   "map->find(key) == map->end()"});
  Sections repeated_value = good;
  // The two equal names are not neighbours, so comparing each name with the one before it would
  // miss them.
  repeated_value[2][0].second = {"A1", "B2", "A1"};
  cases.push_back({"repeated value", with_check_value(grammar_image(repeated_value)),
                   "std::find(contents.begin(), contents.end(), content) == contents.end()"});
  // Names of one length and ending: told apart only by their texts.
  Sections repeated_alike = good;
  // CB1 has the length and the last two characters of AB1, yet is a different name; only the third
  // name is a repeat.
  repeated_alike[2][0].second = {"AB1", "CB1", "AB1"};
  cases.push_back({"repeated value among names alike", with_check_value(grammar_image(repeated_alike)),
                   "std::find(contents.begin(), contents.end(), content) == contents.end()"});
  // Past the names that a list compares one by one.
  Sections repeated_late = good;
  std::vector<std::string> long_list;
  // Makes V0 to V39. The 41st name then repeats one from near the start, V3, and in the next case
  // one from near the end, V35, so that both copies lie late in the list.
  for (int n = 0; n < 40; ++n) long_list.push_back("V" + std::to_string(n));
  long_list.push_back("V3");
  repeated_late[2][0].second = long_list;
  cases.push_back({"repeated value in a long list", with_check_value(grammar_image(repeated_late)),
                   "std::find(contents.begin(), contents.end(), content) == contents.end()"});
  long_list.back() = "V35";
  repeated_late[2][0].second = long_list;
  cases.push_back({"value repeated past the first names of a long list",
                   with_check_value(grammar_image(repeated_late)),
                   "std::find(contents.begin(), contents.end(), content) == contents.end()"});
  Sections empty_list = good;
  empty_list[5][0].second.clear();
  cases.push_back({"empty list", with_check_value(grammar_image(empty_list)), "contents.size()"});
  Sections nine = good;
  nine.push_back({{"NINTH", {"EXTRA"}}});
  cases.push_back({"ninth section", with_check_value(grammar_image(nine)),
                   "pointer_index < DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX)"});
  Sections seven = good;
  seven.pop_back();
  cases.push_back({"seven sections", with_check_value(grammar_image(seven)),
                   "pointer_index == DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX)"});
  Sections empty_section = good;
  // A section without entries puts its closing zero where the first key should begin, which the
  // condition on data[index] refuses.
  empty_section[4].clear();
  cases.push_back({"empty section", with_check_value(grammar_image(empty_section)), "data[index] != 0"});
  const Bytes body = grammar_image(good);
  const Bytes image = with_check_value(body);
  // The check value is stored lowest byte first in the last four bytes, so the fourth byte from
  // the end is compared with the low byte of the CRC. Each byte has its own condition, hence four
  // cases.
  cases.push_back({"crc byte 0", flipped(image, 4), "BYTE(crc32) == data[data_size-4]"});
  cases.push_back({"crc byte 1", flipped(image, 3), "BYTE(crc32 >> 8) == data[data_size-3]"});
  cases.push_back({"crc byte 2", flipped(image, 2), "BYTE(crc32 >> 16) == data[data_size-2]"});
  cases.push_back({"crc byte 3", flipped(image, 1), "BYTE(crc32 >> 24) == data[data_size-1]"});
  Bytes magic = body;
  magic[0] = 'X';
  cases.push_back({"magic", with_check_value(magic), "memcmp(data, \"ZORDEV_DDB\", 10) == 0"});
  // The body ends in three zeros: the end of the last value, of its list and of its section.
  // Dropping one leaves the section open; dropping three, as in the next case, leaves the value
  // itself without an end.
  cases.push_back({"last section not ended", with_check_value(Bytes(body.begin(), body.end() - 1)), "index < data_size"});
  cases.push_back({"string runs into the check value", with_check_value(Bytes(body.begin(), body.end() - 3)),
                   "index < data_size && data[index] == 0"});
  Bytes value_runs_on = grammar_image({{{"K", {"V"}}}});
  value_runs_on.resize(value_runs_on.size() - 3);  // "V" without terminator
  cases.push_back({"value without terminator", with_check_value(value_runs_on), "index < data_size && data[index] == 0"});
  // Without sections the image body is the magic alone, so the appended key is the first thing the
  // loader reads, and the data stop before its terminator.
  Bytes no_terminator_after_key = grammar_image({});
  append(no_terminator_after_key, "KEY");
  cases.push_back({"key without terminator", with_check_value(no_terminator_after_key),
                   "index < data_size && data[index] == 0"});
  // Nothing is malformed here; the image is refused because no section was counted.
  cases.push_back({"magic and check value only", with_check_value(grammar_image({})),
                   "pointer_index == DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX)"});
  // Three bytes and the check value make 7, below the 14 that magic (10) and check value (4) need.
  cases.push_back({"shorter than magic and check value", with_check_value(Bytes{'Z', 'O', 'R'}), "data_size >= 14"});
  return cases;
}

TEST(DdbGrammarBlob, EveryDamageIsReportedWithItsCondition) {
  for (const GrammarDamage& damage : grammar_damages()) {
    SCOPED_TRACE(damage.what);
    EXPECT_REPORT(load_grammar(damage.image), damage.condition);
  }
}

TEST(DdbGrammarBlob, InflationChecks) {
  const Bytes image = with_check_value(grammar_image(small_grammar()));
  const Bytes blob = deflate(image);
  const DWORD cmp = static_cast<DWORD>(blob.size());
  const DWORD length = static_cast<DWORD>(image.size());
  // The condition names the constants of the embedded data even when the loader is given another
  // blob.
  const char* uncompress = "zlib_uncompress(data, &data_size, ZORDDB_GRAMMAR_DATA, ZORDDB_GRAMMAR_CMP_LENGTH) == ZLIB_OK";
  // A stream longer than expected does not fit the buffer beyond its slack.
  ASSERT_GT(length, 101u);
  // With an expected length of 1 the image exceeds even the slack, so inflation itself fails. An
  // expected length one byte short, as in the next case, leaves room within the slack; inflation
  // then succeeds and the comparison of lengths refuses.
  EXPECT_REPORT(zordev_ddb_testing::load_grammar_blob(blob.data(), cmp, 1), uncompress);
  EXPECT_REPORT(zordev_ddb_testing::load_grammar_blob(blob.data(), cmp, length - 1),
                "data_size == ZORDDB_GRAMMAR_LENGTH");
  EXPECT_REPORT(zordev_ddb_testing::load_grammar_blob(blob.data(), cmp, length + 1),
                "data_size == ZORDDB_GRAMMAR_LENGTH");
  // Without its last byte the stream is incomplete. The case after it passes the plain image,
  // whose first byte 'Z' (0x5A) has 10 in its low four bits, where a zlib header needs 8.
  EXPECT_REPORT(zordev_ddb_testing::load_grammar_blob(blob.data(), cmp - 1, length), uncompress);
  EXPECT_REPORT(zordev_ddb_testing::load_grammar_blob(image.data(), length, length), uncompress);
  // Adding slack to a length this close to 2^32 would wrap round in 32 bits to a small buffer
  // size, so the bound has to be tested before the buffer is sized.
  EXPECT_REPORT(zordev_ddb_testing::load_grammar_blob(blob.data(), cmp, 0xFFFFFFF0u), "length < 0x01000000");
  // The same blob with its true sizes loads, so the refusals above come from the changed
  // arguments.
  EXPECT_NE(nullptr, zordev_ddb_testing::load_grammar_blob(blob.data(), cmp, length));
}

// ---------------------------------------------------------------- OPN table

TEST(DdbOpnBlob, DecodesVarintsAndLooksUp) {
  // 0, 127, 128, 16383, 16384, 0xFFFFFFFF, 128 again.
  const Bytes numbers = {0x00, 0x7F, 0x80, 0x01, 0xFF, 0x7F, 0x80, 0x80, 0x01,
                         0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x80, 0x01};
  // Each byte carries seven bits, the lowest group first, and a set top bit means that another
  // byte follows. So 80 01 is 0 + (1 << 7) = 128, FF 7F is 127 + (127 << 7) = 16383, and 80 80 01
  // is 1 << 14 = 16384. Five bytes reach 32 bits: FF FF FF FF 0F is 28 one bits and 15 << 28.
  const auto table = load_opn(with_check_value(opn_body(7, numbers)));
  ASSERT_EQ(7u, table->size());
  // Entries are read as int, so the stored 0xFFFFFFFF comes back as -1.
  const std::vector<int> expected = {0, 127, 128, 16383, 16384, -1, 128};
  for (DWORD i = 0; i < 7; ++i) EXPECT_EQ(expected[i], table->entry(i)) << i;
  // An index outside the table also gives -1, the same as the stored entry 5; only size() tells
  // the two apart.
  EXPECT_EQ(-1, table->entry(7));
  EXPECT_EQ(-1, table->entry(0xFFFFFFFFu));
  EXPECT_EQ(2, table->index_of(128));  // listed twice: the smaller index
  EXPECT_EQ(0, table->index_of(0));
  EXPECT_EQ(-1, table->index_of(5));
}

TEST(DdbOpnBlob, EveryDamageIsReportedWithItsCondition) {
  struct Damage {
    const char* what;
    Bytes image;
    const char* condition;
  };
  // Two numbers: 5, and 81 01, which is 1 + 128 = 129.
  const Bytes good = opn_body(2, {0x05, 0x81, 0x01});
  Bytes wrong_crc = with_check_value(good);
  wrong_crc.back() ^= 0x80;
  // The width of a number is checked once it has ended: forty bytes with the top bit set run out
  // of data first, while 31 bytes that do end fail the shift condition. Five bytes are the most
  // allowed, but they can still hold too much: 80 80 80 80 10 is 16 << 28 = 2^32, one above the
  // largest value. With no count, the image has exactly 14 bytes and fails on reading the count.
  const std::vector<Damage> cases = {
      {"extra byte", with_check_value(opn_body(2, {0x05, 0x81, 0x01, 0x00})), "index == (data_size - 4)"},
      {"count zero", with_check_value(opn_body(0, {0x05})), "enum_count > 0"},
      {"count beyond the numbers", with_check_value(opn_body(3, {0x05, 0x81, 0x01})), "index < (data_size - 4)"},
      {"number runs into the check value", with_check_value(opn_body(2, {0x05, 0x81})), "index < (data_size - 4)"},
      {"six-byte number", with_check_value(opn_body(1, {0x81, 0x80, 0x80, 0x80, 0x80, 0x00})), "shift <= 35"},
      {"very long number", with_check_value(opn_body(1, Bytes(40, 0xFF))), "index < (data_size - 4)"},
      {"long number that ends", with_check_value([] {
         Bytes n(30, 0xFF);
         n.push_back(0x01);
         return opn_body(1, n);
       }()),
       "shift <= 35"},
      {"above 32 bits", with_check_value(opn_body(1, {0x80, 0x80, 0x80, 0x80, 0x10})), "dev_enum <= QWORD(0xFFFFFFFF)"},
      {"no count", with_check_value(Bytes{'Z', 'O', 'R', 'D', 'E', 'V', '_', 'D', 'D', 'B'}), "index < (data_size - 4)"},
      {"crc", wrong_crc, "BYTE(crc32 >> 24) == data[data_size-1]"},
  };
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.what);
    EXPECT_REPORT(load_opn(damage.image), damage.condition);
  }
  const Bytes image = with_check_value(good);
  const Bytes blob = deflate(image);
  EXPECT_REPORT(zordev_ddb_testing::load_opn_blob(blob.data(), static_cast<DWORD>(blob.size()),
                                                  static_cast<DWORD>(image.size()) + 1),
                "data_size == ZORDDB_OPN_LENGTH");
  EXPECT_REPORT(zordev_ddb_testing::load_opn_blob(image.data(), static_cast<DWORD>(image.size()),
                                                  static_cast<DWORD>(image.size())),
                "zlib_uncompress(data, &data_size, ZORDDB_OPN_DATA, ZORDDB_OPN_CMP_LENGTH) == ZLIB_OK");
}

// Every truncation of a valid body, with a fresh check value, is refused
// without reading past the data.
TEST(DdbOpnBlob, EveryTruncationIsRefused) {
  const Bytes body = opn_body(3, {0x05, 0x81, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
  // The whole body loads, so each refusal below is due to the cut.
  ASSERT_EQ(3u, load_opn(with_check_value(body))->size());
  // The lengths run from 0 to 21 of 22 bytes. A cut before byte 14 damages the magic or the count;
  // a later one leaves fewer complete numbers than the count of 3 promises.
  for (size_t length = 0; length < body.size(); ++length) {
    SCOPED_TRACE(length);
    // Only the exception type is tested, because the condition that fails depends on where the cut
    // falls.
    EXPECT_THROW(load_opn(with_check_value(Bytes(body.begin(), body.begin() + static_cast<long>(length)))),
                 ZorInternalError);
  }
}

TEST(DdbGrammarBlob, EveryTruncationIsRefused) {
  const Bytes body = grammar_image(small_grammar());
  // A cut exactly between two sections leaves only well-formed sections, but fewer than eight, and
  // the section count refuses it. Other cuts end inside a section or the magic.
  for (size_t length = 0; length < body.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_THROW(load_grammar(with_check_value(Bytes(body.begin(), body.begin() + static_cast<long>(length)))),
                 ZorInternalError);
  }
}

// ---------------------------------------------------------------- shipped data

TEST(DdbShipped, BlobsAreZlibStreamsOfTheGeneratedLengths) {
  const Bytes grammar =
      zordev_packed::inflate_exactly(ZORDDB_GRAMMAR_DATA, ZORDDB_GRAMMAR_CMP_LENGTH, ZORDDB_GRAMMAR_LENGTH);
  EXPECT_EQ("ZORDEV_DDB", std::string(grammar.begin(), grammar.begin() + 10));
  // Computes the check value again over everything but the last four bytes; equality of the whole
  // image means that those four bytes match.
  EXPECT_EQ(grammar, with_check_value(Bytes(grammar.begin(), grammar.end() - 4)));
  const Bytes opn = zordev_packed::inflate_exactly(ZORDDB_OPN_DATA, ZORDDB_OPN_CMP_LENGTH, ZORDDB_OPN_LENGTH);
  EXPECT_EQ(opn, with_check_value(Bytes(opn.begin(), opn.end() - 4)));
}

TEST(DdbShipped, TablesLoadOnceAndLookUpInPlace) {
  std::string name = " qz7y114r31c6 ";
  EXPECT_EQ("QZ7Y114R31", zordev_ddb::reverse_lookup(Section::STRIP_SPEEDGRADE, name));
  EXPECT_EQ("QZ7Y114R31C6", name);
  // Read after the first reverse lookup, which has already loaded the grammar, so what follows can
  // add the OPN table at most.
  const int loads = zordev_ddb_testing::embedded_load_count();
  const ZORDEV_DDB_GRAMMAR_TABLES* first = &zordev_ddb::grammar_tables();
  std::string key = "qz7y_p1";
  EXPECT_EQ("QZ7Y_D1", zordev_ddb::forward_lookup(Section::DEV_PART_PCF, key).front());
  EXPECT_EQ("QZ7Y_P1", key);
  // The same address after a lookup shows that the tables were not built again.
  EXPECT_EQ(first, &zordev_ddb::grammar_tables());
  const DWORD entries = zordev_ddb::opn_table().size();
  EXPECT_EQ(-1, zordev_ddb::opn_entry(entries));
  EXPECT_EQ(-1, zordev_ddb::opn_index(-7));
  EXPECT_EQ(&zordev_ddb::opn_table(), &zordev_ddb::opn_table());
  EXPECT_LE(zordev_ddb_testing::embedded_load_count(), loads + 1);  // the OPN table, if not loaded before
  // Counts the loads of the whole process, whichever tests ran before: one for the grammar and one
  // for the OPN table. Hence an upper bound instead of an exact number.
  EXPECT_LE(zordev_ddb_testing::embedded_load_count(), 2);
}

// A section as keys and lists, in key order.
using SectionCopy = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Copies the views that the tables hand out into strings of its own. Entry indices follow key
// order, so the copy does too.
SectionCopy copy_of(const ZORDEV_DDB_GRAMMAR_TABLES& tables, Section s) {
  SectionCopy copy;
  for (DWORD e = 0; e < tables.entry_count(s); ++e) {
    const auto values = tables.values(s, e);
    copy.emplace_back(std::string(tables.key(s, e)), std::vector<std::string>(values.begin(), values.end()));
  }
  return copy;
}

std::set<std::string> keys_of(const SectionCopy& section) {
  std::set<std::string> keys;
  for (const auto& entry : section) keys.insert(entry.first);
  return keys;
}

// A name listed under several keys appears once in the set; the comparison with the number of
// listed names below depends on this.
std::set<std::string> values_of(const SectionCopy& section) {
  std::set<std::string> values;
  for (const auto& entry : section) values.insert(entry.second.begin(), entry.second.end());
  return values;
}

TEST(DdbShipped, GrammarIsConsistentAcrossSectionsAndWithTheCatalogue) {
  const ZORDEV_DDB_GRAMMAR_TABLES& g = zordev_ddb::grammar_tables();
  // Makes a new copy on each call. The key and value sets built from it own their strings, so they
  // stay valid after the copy is gone.
  auto sec = [&g](Section s) { return copy_of(g, s); };
  for (DWORD s = 0; s < DWORD(Section::MAX); ++s) {
    const SectionCopy section = sec(static_cast<Section>(s));
    ASSERT_FALSE(section.empty()) << s;
    size_t listed = 0;
    for (const auto& [key, values] : section) {
      ASSERT_FALSE(values.empty()) << key;
      listed += values.size();
      for (const std::string& name : values) {
        ASSERT_GE(name.size(), 2u) << name;
        ASSERT_LE(name.size(), 37u) << name;
        // Lookups trim the name they are asked for and turn it to upper case, so a listed name
        // with a space or a lower-case letter could never be found.
        ASSERT_EQ(std::string::npos, name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-")) << name;
      }
    }
    // Lists {X, Y} and {Y} would count 3 names but only 2 distinct ones. Equality means that no
    // name has two keys, so in the shipped data a reverse lookup does not depend on which key
    // sorts first.
    EXPECT_EQ(listed, values_of(section).size()) << "a name under two keys of section " << s;
  }
  // The comparisons below would also hold for nearly empty sections, so a minimum size is required
  // as well.
  EXPECT_GT(values_of(sec(Section::STRIP_SPEEDGRADE)).size(), 10000u);
  // What a STRIP_PACKAGE entry lists must be a result that a STRIP_SPEEDGRADE reverse lookup can
  // give, so the two can be chained. Only this direction is tested: a speed grade key that no
  // package entry lists would pass.
  const std::set<std::string> packages = keys_of(sec(Section::STRIP_SPEEDGRADE));
  for (const std::string& value : values_of(sec(Section::STRIP_PACKAGE))) EXPECT_EQ(1u, packages.count(value)) << value;
  // Compared as whole sets, so a name missing on either side fails, unlike the one-way tests
  // around these lines.
  EXPECT_EQ(keys_of(sec(Section::STRIP_PACKAGE)), values_of(sec(Section::ZOR_PART_PCF)));
  EXPECT_EQ(keys_of(sec(Section::STRIP_PACKAGE)), values_of(sec(Section::ZOR_FAMILY_PCF)));
  EXPECT_EQ(values_of(sec(Section::DEV_PART_PCF)), values_of(sec(Section::DEV_FAMILY_PCF)));
  EXPECT_EQ(keys_of(sec(Section::ZOR_FAMILY_PCF)), keys_of(sec(Section::DEV_FAMILY_PCF)));
  const std::set<std::string> part_pcfs = keys_of(sec(Section::DEV_PART_PCF));
  for (const std::string& value : values_of(sec(Section::PCF_FAMILY_PCF))) EXPECT_EQ(1u, part_pcfs.count(value)) << value;

  // With the catalogue: grammar devices and families are catalogue names.
  for (const std::string& device : values_of(sec(Section::DEV_PART_PCF)))
    EXPECT_NE(DEV_DEVICE_INVALID, dstr_get_dev_device_enum_by_string(device.c_str())) << device;
  for (const std::string& family : keys_of(sec(Section::FAMILY)))
    EXPECT_NE(DEV_FAMILY_INVALID, dstr_get_dev_family_enum_by_string(family.c_str())) << family;
}

TEST(DdbShipped, OpnTableNamesDistinctCataloguePartsAndRetiredEnumerations) {
  const ZORDEV_DDB_OPN_TABLE& table = zordev_ddb::opn_table();
  std::set<int> parts;
  DWORD retired = 0;
  for (DWORD i = 0; i < table.size(); ++i) {
    const int part = table.entry(i);
    // This value may occur many times, so it is counted and kept out of the test for duplicates.
    if (part == DEV_PART_INVALID) {
      ++retired;
      continue;
    }
    ASSERT_TRUE(part > DEV_PART_INVALID && part < DEV_PART_MAX) << i;
    // insert reports false for a part already seen. Since each valid part occurs once, index_of
    // has only one index to give for it.
    ASSERT_TRUE(parts.insert(part).second) << "part " << part << " listed twice";
  }
  // Both minimums matter: a table made up of retired entries alone would pass every test inside
  // the loop.
  EXPECT_GT(retired, 10000u);
  EXPECT_GT(parts.size(), 2000u);
}

}  // namespace
