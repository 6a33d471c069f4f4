// The CLI's output layer at its edges: text that is not UTF-8 in JSON, cells
// that csv must quote, sizes for people that are not whole units.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output.h"
#include "test_support.h"

namespace {

using zordev_cli::json_text;

// A byte outside a well-formed sequence becomes the character of the same number. In the sequence
// cut short, E2 82, both bytes are read alone: E2 gives U+00E2, written C3 A2, and 82 gives
// U+0082, written C2 82.
TEST(CliOutput, JsonTextKeepsWellFormedUtf8AndReadsEveryOtherByteAsLatin1) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string utf8;  // the JSON string's content
  };
  const Case cases[] = {
      {"ASCII", "M25P16", "M25P16"},
      {"a lone continuation byte", "A\x80" "B", "A\xC2\x80" "B"},
      {"a lone lead byte at the end", "A\xC3", "A\xC3\x83"},
      {"two bytes", "\xC3\xA4", "\xC3\xA4"},
      {"overlong NUL", "\xC0\x80", "\xC3\x80\xC2\x80"},
      {"three bytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"overlong three bytes", "\xE0\x9F\xBF", "\xC3\xA0\xC2\x9F\xC2\xBF"},
      // ED A0..BF 80..BF would encode U+D800 to U+DFFF: surrogates are no
      // characters.
      {"a high surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"a low surrogate", "\xED\xBF\xBF", "\xC3\xAD\xC2\xBF\xC2\xBF"},
      {"the last before the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"a surrogate pair in two sequences", "\xED\xA0\xBD\xED\xB8\x80",
       "\xC3\xAD\xC2\xA0\xC2\xBD\xC3\xAD\xC2\xB8\xC2\x80"},
      {"a sequence cut short", "\xE2\x82", "\xC3\xA2\xC2\x82"},
      {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"the last character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"above the last character", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"FF", "\xFF", "\xC3\xBF"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const nlohmann::ordered_json value = json_text(test.bytes);
    EXPECT_EQ(test.utf8, value.get<std::string>());
    // The document the CLI writes from it parses back to the same text.
    const std::string document = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    // With the strict handler dump() throws on text that is not UTF-8, so a raw byte left in the
    // value would fail the test before the parse.
    EXPECT_EQ(test.utf8, nlohmann::json::parse(document).get<std::string>());
  }
}

TEST(CliOutput, HumanSizesAreExactWhereTheyAreNoWholeUnit) {
  struct Case {
    unsigned long long bytes;
    const char* text;
  };
  // A size takes the largest unit that divides it evenly. 1572864 is 1.5 MiB, so it falls back to
  // KiB: 1572864 / 1024 = 1536. 1536 bytes is 1.5 KiB and stays in bytes. The last row shows that
  // TiB is the largest unit.
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KiB"},
      {1536, "1536 B"},
      {98304, "96 KiB"},
      {1572864, "1536 KiB"},
      {3145728 + 512, "3146240 B"},
      {33554432, "32 MiB"},
      {1ull << 40, "1 TiB"},
      {1ull << 50, "1024 TiB"},
  };
  for (const Case& test : cases) EXPECT_EQ(test.text, zordev_cli::human_bytes(test.bytes)) << test.bytes;
}

#if !defined(_WIN32)
TEST(CliOutput, CsvQuotesEveryCellThatHoldsASeparatorAQuoteOrALineBreak) {
  const auto cell = [](const std::string& text) { return zordev_cli::plain_field("name", text); };
  const std::vector<zordev_cli::Record> records = {
      {cell("plain")}, {cell("a\rb")}, {cell("line\nbreak")}, {cell("x,y")}, {cell("say \"hi\"")}, {cell("end\r")}};
  // The capture starts before the Output exists, and the inner scope ends the Output before the
  // text is read, so whatever it writes up to its end is compared.
  zordev_test::CaptureStdout capture;
  {
    zordev_cli::Output out(zordev_cli::Format::Csv);
    out.list(records, {});
  }
  // Rows end in CR LF, and a quote inside a quoted cell is doubled. A lone CR is enough to have a
  // cell quoted.
  EXPECT_EQ("name\r\nplain\r\n\"a\rb\"\r\n\"line\nbreak\"\r\n\"x,y\"\r\n\"say \"\"hi\"\"\"\r\n\"end\r\"\r\n",
            capture.text());
}
#endif

}  // namespace
