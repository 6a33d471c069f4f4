// zordev_datagen: the maker tables compiled into zor_dev, from the JEP106
// list (bank,code,name) and the flash-maker table (code,maker,parts,source).
#include "makers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "../common/csv_fields.h"
#include "catalogue_model.h"
#include "outputs.h"

namespace datagen {
namespace {

using BYTE = std::uint8_t;

std::vector<std::string> csv_fields(const std::string& line) {
  bool unterminated = false;
  std::vector<std::string> fields = zordev_tools::csv_fields(line, &unterminated);
  if (unterminated) throw SourceError("unterminated quote");
  return fields;
}

// The data rows of a CSV whose first line is `header`, each with that many
// fields.
std::vector<std::vector<std::string>> csv_rows(const std::string& path, const std::string& header) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError("cannot read " + path);
  std::string line;
  std::vector<std::vector<std::string>> rows;
  const size_t width = csv_fields(header).size();
  for (size_t number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto where = [&](const std::string& what) { return SourceError(path + ":" + std::to_string(number) + ": " + what); };
    if (number == 1) {
      if (line != header) throw where("the header must be " + header);
      continue;
    }
    if (line.empty()) continue;
    std::vector<std::string> fields = csv_fields(line);
    if (fields.size() != width) throw where("expected " + std::to_string(width) + " fields");
    for (const std::string& field : fields)
      if (field.empty()) throw where("empty field");
    rows.push_back(std::move(fields));
  }
  return rows;
}

unsigned long number_of(const std::string& text, int base, unsigned long maximum) {
  size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used, base);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value > maximum || text[0] == '-' || text[0] == '+')
    throw SourceError("not a number up to " + std::to_string(maximum) + ": " + text);
  return value;
}

BYTE code_of(const std::string& text) {
  if (text.size() != 4 || text.compare(0, 2, "0x") != 0) throw SourceError("a code is 0x and two hex digits: " + text);
  return static_cast<BYTE>(number_of(text.substr(2), 16, 0xFF));
}

bool odd_parity(BYTE code) { return std::popcount(static_cast<unsigned>(code)) % 2 == 1; }

std::string hex(BYTE value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

std::string jep106_table(const std::string& path, TextPool& texts) {
  std::map<std::pair<unsigned, BYTE>, std::string> entries;
  for (const auto& row : csv_rows(path, "bank,code,name")) {
    const auto bank = static_cast<unsigned>(number_of(row[0], 10, 255));
    const BYTE code = code_of(row[1]);
    if (bank == 0) throw SourceError(path + ": bank 0 in " + row[2]);
    // 0x7F is the continuation code; every maker code has odd parity.
    if (code == 0x7F || !odd_parity(code)) throw SourceError(path + ": " + row[1] + " is not a maker code");
    if (!entries.emplace(std::make_pair(bank, code), row[2]).second)
      throw SourceError(path + ": bank " + row[0] + " code " + row[1] + " twice");
  }
  std::ostringstream out;
  out << "const JEP106_ENTRY kJep106[] = {\n";
  for (const auto& [key, name] : entries)
    out << "    {" << key.first << ", " << hex(key.second) << ", " << texts.offset_of(name) << "},\n";
  out << "};\nconst DWORD kJep106Count = " << entries.size() << ";\n\n";
  return out.str();
}

std::string flash_maker_table(const std::string& path, TextPool& texts) {
  struct Row {
    BYTE code;
    unsigned long parts;
    std::string name;
  };
  std::vector<Row> rows;
  std::set<std::pair<BYTE, std::string>> seen;
  for (const auto& row : csv_rows(path, "code,maker,parts,source")) {
    const BYTE code = code_of(row[0]);
    // 0x7F introduces a bank; 00 and FF are what an idle bus reads.
    if (code == 0x7F || code == 0x00 || code == 0xFF) throw SourceError(path + ": " + row[0] + " is no maker byte");
    if (!seen.emplace(code, row[1]).second) throw SourceError(path + ": " + row[0] + " " + row[1] + " twice");
    rows.push_back({code, number_of(row[2], 10, 0xFFFFFFFF), row[1]});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.code != b.code ? a.code < b.code : a.parts > b.parts;
  });
  std::ostringstream out;
  out << "const FLASH_MAKER_ENTRY kFlashMakers[] = {\n";
  for (const Row& row : rows)
    out << "    {" << hex(row.code) << ", " << texts.offset_of(row.name) << ", " << row.parts << "},\n";
  out << "};\nconst DWORD kFlashMakerCount = " << rows.size() << ";\n\n";
  return out.str();
}

}  // namespace

void write_maker_tables(const std::string& jep106_path, const std::string& flash_makers_path,
                        const std::string& source_path) {
  TextPool texts;
  const std::string tables = jep106_table(jep106_path, texts) + flash_maker_table(flash_makers_path, texts);
  const std::string text =
      "// Generated by zordev_datagen from data/jep106.csv and data/flash_makers.csv; do not edit.\n"
      "#include \"zordev/zordev_maker_tables.h\"\n\nnamespace zordev::makers {\n\n" +
      tables + texts.definition("kMakerTexts") + "\n}  // namespace zordev::makers\n";
  write_file(source_path, text);
}

}  // namespace datagen
