// The benchmarks' shared data and reference algorithms.
#include "bench_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "fixtures/packed_data.h"
#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_common.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_flash_manager.h"

namespace zordev_bench {
namespace {

using Section = ZORDEV_DDB_GRAMMAR_ENUM;

// MAX doubles as the number of sections, so values 0 to MAX - 1 index the vector that scaled_image
// fills.
constexpr DWORD kSections = DWORD(Section::MAX);

// Builds the uncompressed grammar: each section's entries are gathered in a map, copy by copy,
// then laid out as one image. A factor of 1 keeps the shipped names; a factor of 0 leaves each
// section empty.
std::vector<BYTE> scaled_image(int factor) {
  const ZORDEV_DDB_GRAMMAR_TABLES& shipped = zordev_ddb::grammar_tables();
  std::vector<zordev_packed::NamingSection> sections(kSections);
  for (DWORD s = 0; s < kSections; ++s) {
    const auto section = static_cast<Section>(s);
    // The map restores key order, which appending copies would break: keys A and AB at factor 2
    // append as A, AB, A_1, AB_1 but sort as A, AB, AB_1, A_1, because '_' follows the capital
    // letters.
    std::map<std::string, std::vector<std::string>> entries;
    for (int copy = 0; copy < factor; ++copy) {
      const std::string suffix = copy == 0 ? "" : "_" + std::to_string(copy);
      for (DWORD e = 0; e < shipped.entry_count(section); ++e) {
        std::vector<std::string>& list = entries[std::string(shipped.key(section, e)) + suffix];
        // Values take the suffix of their key, so a reverse lookup of a name from copy 2 leads to
        // a key of copy 2 and not to a shipped one.
        for (std::string_view value : shipped.values(section, e)) list.push_back(std::string(value) + suffix);
      }
    }
    sections[s].assign(entries.begin(), entries.end());
  }
  return zordev_packed::with_check_value(zordev_packed::grammar_image(sections));
}

ScaledGrammar make_scaled_grammar(int factor) {
  const zordev_packed::NamingBlob blob = zordev_packed::naming_blob(scaled_image(factor));
  return {blob.compressed, blob.length};
}

// Rows of the Flash Info CSV before the records, counted as its reader
// counts them: non-empty lines.
constexpr int kFlashHeaderRows = 8;

// An empty line left by CRLF endings reaches here as "\r", so that character must count as blank
// too.
bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// A record row with the suffix on its device name (the second value), so
// that every copy keeps its own default record.
std::string renamed_record(const std::string& line, const std::string& suffix) {
  // The inner find gives the first comma, the outer one the second: "1,ABC,2" with "_1" becomes
  // "1,ABC_1,2". With no comma at all, npos + 1 wraps to 0, the second search fails as well and
  // the line stays unchanged.
  const size_t name_end = line.find(',', line.find(',') + 1);
  return name_end == std::string::npos ? line : line.substr(0, name_end) + suffix + line.substr(name_end);
}

// The shipped CSV with its record rows `factor` times over, copy k's device
// names given the suffix "_k".
std::string scaled_flash_csv(int factor) {
  std::ifstream input(ZORDEV_FLASH_SOURCE_BUILT);
  if (!input) throw std::runtime_error("cannot read " + std::string(ZORDEV_FLASH_SOURCE_BUILT));
  std::string csv;
  std::vector<std::string> records;
  int rows = 0;
  for (std::string line; std::getline(input, line);) {
    // Blank lines go straight to the output wherever they stand, so those between records end up
    // ahead of all records.
    if (rows < kFlashHeaderRows || blank(line))
      csv += line + "\n";
    else
      records.push_back(line);
    // Counted after the test above: the eighth non-blank line still sees rows == 7 and is a
    // header, the ninth is the first record.
    if (!blank(line)) ++rows;
  }
  for (int copy = 0; copy < factor; ++copy)
    for (const std::string& record : records)
      csv += (copy == 0 ? record : renamed_record(record, "_" + std::to_string(copy))) + "\n";
  return csv;
}

std::string make_scaled_flash_dir(int factor) {
  const std::filesystem::path dir = std::filesystem::path(ZORDEV_BENCH_SCRATCH) / ("flash-" + std::to_string(factor));
  std::filesystem::create_directories(dir / "programmer");
  const std::filesystem::path csv = dir / "flash_info.csv";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // CSV before the generator opens it.
  std::ofstream(csv, std::ios::binary) << scaled_flash_csv(factor);
  ZORDEV_FLASH_MANAGER generator(false, 1, true, false);
  generator.generate_flash_database(FIO_PATH(csv.string()), FIO_PATH((dir / "programmer" / "zor_flash.pcf").string()));
  return dir.string();
}

std::string upper_name_of(int part) {
  std::string name = dstr_get_user_string(part);
  stl_toupper(name);
  return name;
}

// The name is taken by value so that the lookup works on its own copy; linear_zor_name passes the
// same string twice and needs it unchanged.
std::string linear_reverse(Section section, std::string name) {
  return zordev_ddb_testing::linear_reverse_lookup(zordev_ddb::grammar_tables(), section, name);
}

// Trimmed and upper-cased by the host, as the lookups normalise a name.
std::string normalised(const std::string& name) {
  std::string text = gen_remove_leading_and_trailing_white_spaces(name);
  stl_toupper(text);
  return text;
}

// The conversions of the grammar manager (no trace) over the scan.
std::string linear_package_name(const std::string& name) {
  const std::string package = linear_reverse(Section::STRIP_SPEEDGRADE, name);
  return package.empty() ? normalised(name) : package;
}

// Tries the name itself first, then its speed-grade-free form. If that form is found but has no
// STRIP_PACKAGE entry, the result is the normalised input, not the intermediate name.
std::string linear_zor_name(const std::string& name) {
  std::string zor_name = linear_reverse(Section::STRIP_PACKAGE, name);
  if (!zor_name.empty()) return zor_name;
  const std::string package = linear_reverse(Section::STRIP_SPEEDGRADE, name);
  if (!package.empty()) zor_name = linear_reverse(Section::STRIP_PACKAGE, package);
  return zor_name.empty() ? normalised(name) : zor_name;
}

bool answers_to(const std::string& name, const std::string& part_name) {
  // Names under five characters can match only here, since the next test rejects them.
  if (part_name == name) return true;
  // The length checks must precede memcmp, which reads five bytes of both names. The shared prefix
  // also spares most unrelated parts the table scans of the two conversions.
  if (part_name.size() < 5 || name.size() < 5 || std::memcmp(part_name.data(), name.data(), 5) != 0) return false;
  return ZOR_COMMON::compare_string(name, linear_package_name(part_name), false) ||
         ZOR_COMMON::compare_string(name, linear_zor_name(part_name), false);
}

}  // namespace

std::string database_file(const char* name) { return std::string(ZORDEV_SHARE_DIR_BUILT) + "/programmer/" + name; }

std::vector<BYTE> read_whole_file(const std::string& path) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path);
  std::vector<BYTE> bytes(static_cast<size_t>(status.st_size));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  // A file that shrank after stat gives a short read and is refused. The handle is already closed,
  // so throwing leaks nothing; an empty file passes with 0 == 0.
  if (read != bytes.size()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

const ScaledGrammar& scaled_grammar(int factor) {
  static std::map<int, ScaledGrammar> made;
  auto found = made.find(factor);
  // The grammar is built before it is inserted, so a failed build leaves no entry. Map nodes do
  // not move, so references handed out earlier survive later factors.
  if (found == made.end()) found = made.emplace(factor, make_scaled_grammar(factor)).first;
  return found->second;
}

const std::string& scaled_flash_dir(int factor) {
  static std::map<int, std::string> made;
  auto found = made.find(factor);
  // The cache lasts for the process only: the first request for a factor in each run writes the
  // directory's files again.
  if (found == made.end()) found = made.emplace(factor, make_scaled_flash_dir(factor)).first;
  return found->second;
}

// The section must have at least one entry and its last entry at least one value, as neither the
// subtraction nor back() checks for an empty list.
std::string last_value(const ZORDEV_DDB_GRAMMAR_TABLES& tables, ZORDEV_DDB_GRAMMAR_ENUM section) {
  return std::string(tables.values(section, tables.entry_count(section) - 1).back());
}

int last_part() { return DEV_PART_GENERIC - 1; }

std::string linear_full_name(std::string name) {
  stl_toupper(name);
  // Parts are tried in ascending number, so when several share a converted name the
  // lowest-numbered one is returned.
  for (int part = DEV_PART_INVALID + 1; part != DEV_PART_GENERIC && part != DEV_PART_MAX; ++part) {
    std::string part_name = upper_name_of(part);
    if (answers_to(name, part_name)) return part_name;
  }
  return "";
}

std::string scanned_opn_from_hash(QWORD hash) {
  for (int part = DEV_PART_INVALID + 1; part != DEV_PART_GENERIC && part != DEV_PART_MAX; ++part) {
    std::string name = upper_name_of(part);
    const std::unique_ptr<BYTE[]> digest(ZOR_COMMON::get_block_sha(reinterpret_cast<const BYTE*>(name.data()),
                                                                   static_cast<DWORD>(name.size()), 32));
    const BYTE* d = digest.get();
    // The first six digest bytes are read in little-endian order and compared as 48 bits: 01 02 03
    // 04 05 06 matches 0x060504030201. Bits 48 to 63 of the hash are ignored.
    const DWORD low = DWORD(d[0]) | DWORD(d[1]) << 8 | DWORD(d[2]) << 16 | DWORD(d[3]) << 24;
    const WORD high = static_cast<WORD>(d[4] | d[5] << 8);
    if (low == DWORD(hash) && high == WORD(hash >> 32)) return name;
  }
  return "";
}

}  // namespace zordev_bench
