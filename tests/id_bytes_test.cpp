// The one reader of identification bytes and the form they are printed in.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zordev/zordev_id_bytes.h"

namespace {

std::vector<BYTE> read(const std::string& text) {
  std::vector<BYTE> bytes;
  std::string error;
  EXPECT_TRUE(ZORDEV_ID_BYTES::parse(text, bytes, error)) << text << ": " << error;
  return bytes;
}

TEST(IdBytes, ReadsEveryFormThatToolsPrintOrPeopleType) {
  const std::vector<BYTE> ef4018 = {0xEF, 0x40, 0x18};
  for (const char* text : {"EF,40,18", "EF 40 18", "EF4018", "0xEF4018", "0XEF4018", "ef:40:18", "EF-40-18",
                           "ef, 40, 18", "  EF\t40 18 ", "0xEF,0x40,0x18", "eF 0x40 18"})
    EXPECT_EQ(ef4018, read(text)) << text;
  // A byte of one digit where the bytes are separated; one run alone is read
  // two digits a byte.
  EXPECT_EQ((std::vector<BYTE>{0x01, 0x20, 0x18}), read("1,20,18"));
  EXPECT_EQ((std::vector<BYTE>{0x0F}), read("F"));
  EXPECT_EQ((std::vector<BYTE>{0x01, 0x20, 0x18, 0x4D, 0x01, 0x80}), read("0x0120184D0180"));
  // Words given apart read as one text.
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(ZORDEV_ID_BYTES::parse(std::vector<std::string>{"EF", "40", "18"}, bytes, error)) << error;
  EXPECT_EQ(ef4018, bytes);
  ASSERT_TRUE(ZORDEV_ID_BYTES::parse(std::vector<std::string>{"EF,40", "18"}, bytes, error)) << error;
  EXPECT_EQ(ef4018, bytes);
}

TEST(IdBytes, RefusesAnythingElseNamingTheForms) {
  const std::string sixteen = "00112233445566778899AABBCCDDEEFF";
  EXPECT_EQ(16u, read(sixteen).size());
  for (const std::string& text : std::vector<std::string>{
           "", "  ", "EF,,40", "EF,40,", ",EF", "EF:-40", "EF40 18", "EF401", "0x", "0xEF,0x", "GG", "EF,400",
           "EF;40", "-1", sixteen + "00", "0x0x12", "EF 4018"}) {
    std::vector<BYTE> bytes = {1};
    std::string error;
    EXPECT_FALSE(ZORDEV_ID_BYTES::parse(text, bytes, error)) << "'" << text << "'";
    EXPECT_TRUE(bytes.empty()) << text;
    EXPECT_NE(std::string::npos, error.find("EF,40,18, 'EF 40 18', EF4018, 0xEF4018, ef:40:18 or EF-40-18")) << error;
    EXPECT_EQ(0u, error.find("'" + text + "' is no identification bytes")) << error;
  }
  // Quoted as one readable line: a terminal's escape is no escape there, and
  // a long paste is cut.
  std::vector<BYTE> bytes;
  std::string error;
  EXPECT_FALSE(ZORDEV_ID_BYTES::parse("EF\x1B[2J", bytes, error));
  EXPECT_EQ(0u, error.find("'EF\\x1B[2J' is no identification bytes")) << error;
  EXPECT_FALSE(ZORDEV_ID_BYTES::parse(std::string(1000, 'Z'), bytes, error));
  EXPECT_EQ(0u, error.find("'" + std::string(64, 'Z') + "... (1000 bytes)' is no identification bytes")) << error;
}

TEST(IdBytes, PrintsAFormItReadsBack) {
  const std::vector<BYTE> answer = {0x7F, 0x9D, 0x46, 0x0A, 0x00};
  EXPECT_EQ("7F 9D 46 0A 00", ZORDEV_ID_BYTES::text(answer));
  EXPECT_EQ(answer, read(ZORDEV_ID_BYTES::text(answer)));
  EXPECT_EQ("", ZORDEV_ID_BYTES::text(nullptr, 0));
}

}  // namespace
