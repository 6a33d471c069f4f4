/*
 * Prints results as table, kv, json, csv or markdown, and keeps them apart from other text written
 * to stdout. The first living Output sends the process's stdout to stderr and keeps a private
 * stream to the real one; the last to go undoes this, and Outputs in between share that state.
 * Failed writes are only noted, and standard_output_failure reports the first of them once the
 * Outputs are gone. For comparisons, record_labels numbers the records, record_differences pairs
 * them by those labels, and print_differences prints the result and gives the exit status.
 */
#include "output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <utility>

#include <CLI/CLI.hpp>

#include "suggest.h"

#if defined(_WIN32)
#include <io.h>
// One set of names for the descriptor calls that Windows spells with a leading underscore, so the
// code of Output is the same on both platforms.
#define ZORDEV_CLI_DUP _dup
#define ZORDEV_CLI_DUP2 _dup2
#define ZORDEV_CLI_FDOPEN _fdopen
#define ZORDEV_CLI_FILENO _fileno
#define ZORDEV_CLI_CLOSE _close
#else
#include <fcntl.h>
#include <unistd.h>
#define ZORDEV_CLI_DUP dup
#define ZORDEV_CLI_DUP2 dup2
#define ZORDEV_CLI_FDOPEN fdopen
#define ZORDEV_CLI_FILENO fileno
#define ZORDEV_CLI_CLOSE close
#endif

namespace zordev_cli {

namespace {

// The layouts of the formats for people and of csv, defined at the end.
std::string aligned_table(const Summary& summary);
std::string markdown_table(const Summary& summary);
std::string csv_row(const std::vector<std::string>& cells);

struct FormatName {
  const char* name;
  Format format;
};

// Serves both ways: the names are the choices offered for --format, and format() maps the chosen
// one back. A new format needs a row here and a case in Output::record and Output::list.
constexpr FormatName kFormatNames[] = {
    {"table", Format::Table},       {"kv", Format::Kv}, {"json", Format::Json}, {"csv", Format::Csv},
    {"markdown", Format::Markdown},
};

// Tables for people fit a terminal of 80 columns.
constexpr size_t kTableWidth = 80;

// These two are read by programs, so their bytes must not change on the way out; Output opens a
// binary stream for them.
bool is_document(Format format) { return format == Format::Json || format == Format::Csv; }

// The length of the well-formed UTF-8 sequence at text[at], 0 when there is
// none (overlong forms and surrogates are not well formed).
size_t utf8_sequence(const std::string& text, size_t at) {
  // char may be signed, and a byte such as 0xC3 would then compare as negative.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // The range allowed for the second byte; four lead bytes narrow it below.
  unsigned char low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could start only overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A lower second byte would encode a value that fits two bytes.
    if (lead == 0xE0) low = 0xA0;
    // A higher second byte would encode a surrogate, U+D800 to U+DFFF.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // A lower second byte would encode a value below U+10000, which fits three bytes.
    if (lead == 0xF0) low = 0x90;
    // A higher second byte would go past U+10FFFF, the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text; tested before the bytes after the lead are read.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// The plain form of a JSON scalar, as csv writes it.
std::string plain_text(const nlohmann::ordered_json& value) {
  // Taken as text, since dump() would put it in quotes and escape it.
  if (value.is_string()) return value.get<std::string>();
  // The items are joined by blanks: [32, 186, 25] becomes "32 186 25".
  if (value.is_array()) {
    std::string text;
    for (const auto& item : value) text += (text.empty() ? "" : " ") + plain_text(item);
    return text;
  }
  return value.dump();
}

std::string dump_json(const nlohmann::ordered_json& document) {
  // With the replace handler, text that is not UTF-8 yields replacement characters; the default
  // handler would throw.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

nlohmann::ordered_json json_object(const Record& record) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const Field& field : record) object[field.name] = field.value;
  return object;
}

std::string kv_lines(const Record& record) {
  std::string text;
  for (const Field& field : record) text += field.name + " = " + field.text + "\n";
  return text;
}

// A cell is quoted only when it holds a separator, a quote or a line end, and quotes inside it are
// doubled: a"b becomes "a""b".
std::string csv_cell(const std::string& cell) {
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// A cell as kv shows it where that is a plain value too: flags 1 or 0, ID
// bytes and masks in hex; anything else (a size with its human unit) plain.
std::string csv_text(const Field& field) {
  if (field.value.is_boolean()) return field.value.get<bool>() ? "1" : "0";
  // A list of records has no plain form: its text, which says each record.
  if (field.value.is_array() && !field.value.empty() && field.value.front().is_object()) return field.text;
  if (field.value.is_number_unsigned()) {
    const auto value = field.value.get<unsigned long long>();
    // The text is kept only if it is exactly the hex form of the value: "0x20" stays, while
    // "134217728 (16 MiB)" gives way to 134217728. hex_byte drops the bits above the lowest eight,
    // so the range is checked first; 0x120 would otherwise be compared with "0x20".
    if (field.text == hex_number(value) || (value <= 0xFF && field.text == hex_byte(static_cast<unsigned>(value))))
      return field.text;
  }
  return plain_text(field.value);
}

// The header comes from the first record, so the records must have the same fields in the same
// order, or cells land under the wrong name. An empty list prints nothing, not even a header.
std::string csv_records(const std::vector<Record>& records) {
  if (records.empty()) return "";
  std::vector<std::string> names;
  for (const Field& field : records.front()) names.push_back(field.name);
  std::string text = csv_row(names);
  for (const Record& record : records) {
    std::vector<std::string> cells;
    for (const Field& field : record) cells.push_back(csv_text(field));
    text += csv_row(cells);
  }
  return text;
}

// Turns one record on its side, a row per member, as a record's many members would not fit across
// a table.
Summary member_rows(const Record& record) {
  Summary summary{{"member", "value"}, {}};
  for (const Field& field : record) summary.rows.push_back({field.name, field.text});
  return summary;
}

// A bare bar would end the cell early and shift the rest of the row.
std::string markdown_cell(const std::string& cell) {
  std::string escaped;
  for (const char c : cell) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
  return escaped;
}

}  // namespace

Field plain_field(const std::string& name, const nlohmann::ordered_json& value) {
  if (value.is_boolean()) return {name, value, value.get<bool>() ? "1" : "0"};
  return {name, value, plain_text(value)};
}

// Well-formed sequences are copied. Any other byte is read as the code point of the same number
// and written as two bytes: 0xE9 becomes 0xC3 0xA9. Only one byte is consumed then, so the next
// one gets its own chance to start a sequence.
nlohmann::ordered_json json_text(const std::string& text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = utf8_sequence(text, at);
    if (length > 0) {
      utf8.append(text, at, length);
      at += length;
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(text[at++]);
    utf8 += static_cast<char>(0xC0 | (byte >> 6));
    utf8 += static_cast<char>(0x80 | (byte & 0x3F));
  }
  return utf8;
}

// Keeps the lowest eight bits alone; callers with wider values must check the range first.
std::string hex_byte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

// "0x", sixteen digits and the terminator need 19 characters, so the buffer holds any 64-bit
// value.
std::string hex_number(unsigned long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", value);
  return text;
}

std::string human_bytes(unsigned long long bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  unsigned long long whole = bytes;
  // Divides only while nothing is lost: 16777216 becomes "16 MiB", but 1536 stays "1536 B". The
  // test against 1024 also stops 0, which divides evenly for ever.
  while (unit + 1 < std::size(kUnits) && whole >= 1024 && whole % 1024 == 0) {
    whole /= 1024;
    ++unit;
  }
  return std::to_string(whole) + " " + kUnits[unit];
}

// CLI11 keeps references to the two option targets and fills them while parsing. They are held by
// shared pointers, so copies of this object read the same values; format() means something only
// after the parse.
FormatOption::FormatOption(CLI::App& command, Format default_format)
    : m_name(std::make_shared<std::string>()), m_json(std::make_shared<bool>(false)), m_default(default_format) {
  std::vector<std::string> names;
  for (const FormatName& entry : kFormatNames) names.push_back(entry.name);
  command.add_option("--format", *m_name, "Output format: table, kv, json, csv or markdown")
      ->check(choice_of("format", names));
  command.add_flag("--json", *m_json, "Print one JSON document (--format json)");
}

Format FormatOption::format() const {
  // --json wins over --format. Without either, the name is still empty, matches no entry and
  // leaves the default.
  if (*m_json) return Format::Json;
  for (const FormatName& entry : kFormatNames)
    if (*m_name == entry.name) return entry.format;
  return m_default;
}

namespace {

// While an Output lives, results go to `results`, a copy of the process's
// stdout, and the process's stdout leads to stderr.
struct Diversion {
  // The number of living Outputs; the diversion starts when it leaves 0 and ends when it returns
  // there.
  unsigned outputs = 0;
  // The copied descriptor of the real stdout. Once `results` is open the stream owns it, and
  // closing the stream closes it.
  int saved = -1;
  std::FILE* results = nullptr;
};

Diversion& diversion() {
  static Diversion state;
  return state;
}

// The errno of the first write to stdout that failed; 0 while none has.
int& first_write_error() {
  static int error = 0;
  return error;
}

void note_write_error(int error) {
  // The first error is kept, as it is nearest the cause. A failure without an errno is stored as
  // EIO, because 0 means that none has happened.
  if (first_write_error() == 0) first_write_error() = error != 0 ? error : EIO;
}

}  // namespace

Output::Output(Format format) : m_format(format) {
  Diversion& state = diversion();
  // A nested Output shares the diversion already set up, so the outermost one's format decides
  // between text and binary mode.
  if (state.outputs++ > 0) return;
  // Text still in the buffer belongs to the real stdout; after the switch it would come out on
  // stderr.
  std::fflush(stdout);
  state.saved = ZORDEV_CLI_DUP(ZORDEV_CLI_FILENO(stdout));
  // Without a copy nothing is diverted: `results` stays null and write() falls back to stdout.
  if (state.saved < 0) return;
  // Binary for the documents: csv ends its lines with CRLF itself.
  state.results = ZORDEV_CLI_FDOPEN(state.saved, is_document(format) ? "wb" : "w");
  if (state.results == nullptr) {
    // A failed fdopen does not take the descriptor over, so it is closed here.
    ZORDEV_CLI_CLOSE(state.saved);
    state.saved = -1;
    return;
  }
  // From here on, whatever is printed to stdout reaches stderr, and results alone reach the real
  // stdout.
  ZORDEV_CLI_DUP2(ZORDEV_CLI_FILENO(stderr), ZORDEV_CLI_FILENO(stdout));
}

Output::~Output() {
  Diversion& state = diversion();
  if (--state.outputs > 0 || state.results == nullptr) return;
  // Flushed while stdout still leads to stderr; later, the buffered text would be mixed into the
  // results.
  std::fflush(stdout);
  if (std::fflush(state.results) != 0) note_write_error(errno);
  // Catches a write that failed earlier, whose errno is no longer known.
  if (std::ferror(state.results)) note_write_error(0);
  // Must come before fclose, which closes the saved descriptor this call copies back.
  ZORDEV_CLI_DUP2(state.saved, ZORDEV_CLI_FILENO(stdout));
  std::fclose(state.results);
  state.results = nullptr;
  state.saved = -1;
}

void Output::write(const std::string& text) {
  std::FILE* stream = diversion().results != nullptr ? diversion().results : stdout;
  // A failure is noted and the run goes on; it shows up later through standard_output_failure.
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) note_write_error(errno);
}

void guard_standard_streams() {
#if !defined(_WIN32)
  // A standard descriptor closed at the start would be handed to the next file opened, and output
  // meant for stdout would end up in it. Going upwards matters because open returns the lowest
  // free number, which is then usually the missing descriptor itself.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    // Opened for reading only, so writing to a stdout that was closed still fails and is reported
    // instead of vanishing.
    const int null_device = ::open("/dev/null", O_RDONLY);
    if (null_device < 0 || null_device == descriptor) continue;
    ::dup2(null_device, descriptor);
    ::close(null_device);
  }
#endif
}

std::string standard_output_failure() {
  // CLI11 writes its help to std::cout, which goes through stdout.
  if (!std::cout.flush()) note_write_error(errno);
  // Buffered text may fail only now, for example on a full disk.
  if (std::fflush(stdout) != 0) note_write_error(errno);
  if (std::ferror(stdout)) note_write_error(0);
  return first_write_error() == 0 ? "" : std::strerror(first_write_error());
}

void Output::record(const Record& record) {
  switch (m_format) {
    case Format::Json:
      write(dump_json(json_object(record)));
      break;
    case Format::Csv:
      write(csv_records({record}));
      break;
    case Format::Table:
      // Table and Markdown show a single record as member and value rows.
      write(aligned_table(member_rows(record)));
      break;
    case Format::Markdown:
      write(markdown_table(member_rows(record)));
      break;
    case Format::Kv:
      write(kv_lines(record));
      break;
  }
}

// Json, csv and kv print the full records, table and Markdown the shorter summary, so a caller
// must fill both with the same entries.
void Output::list(const std::vector<Record>& records, const Summary& summary) {
  switch (m_format) {
    case Format::Json: {
      // Started as an array, so an empty list prints [] and not null.
      nlohmann::ordered_json document = nlohmann::ordered_json::array();
      for (const Record& record : records) document.push_back(json_object(record));
      write(dump_json(document));
      break;
    }
    case Format::Csv:
      write(csv_records(records));
      break;
    case Format::Table:
      write(aligned_table(summary));
      break;
    case Format::Markdown:
      write(markdown_table(summary));
      break;
    case Format::Kv: {
      std::string text;
      // A blank line separates the records, with none before the first.
      for (const Record& record : records) text += (text.empty() ? "" : "\n") + kv_lines(record);
      write(text);
      break;
    }
  }
}

void Output::line(const std::string& text) { write(text + "\n"); }

void Output::text(const std::string& text) { write(text); }

// The temporary Output lasts until the end of the statement, so the diversion covers just this
// line. Inside another living Output it only adds the line to the same stream.
void print_line(const std::string& text) { Output(Format::Kv).line(text); }

void prompt(const std::string& text) {
  // Goes to the process's stdout, which leads to stderr while an Output lives, so a question does
  // not mix with results. Flushed because a prompt without a line end could stay in the buffer
  // while the program waits.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    note_write_error(errno);
}

bool read_answer_line(std::string& line) {
  line.clear();
  using Traits = std::istream::traits_type;
  // Compared as int_type, so that a 0xFF byte in the input is not mistaken for the end.
  for (Traits::int_type c = std::cin.get(); !Traits::eq_int_type(c, Traits::eof()); c = std::cin.get()) {
    // An empty line is an answer too and returns true; false is left for the end of input and for
    // an overlong line.
    if (c == '\n') return true;
    // Checked before the byte is added, so an answer of exactly kLongestAnswer bytes is accepted
    // when its line end follows.
    if (line.size() == kLongestAnswer) {
      std::fprintf(stderr, "zordev: an answer is longer than %zu bytes; no more input is read\n", kLongestAnswer);
      // With failbit set, later reads give end of input at once, so the rest of the long line is
      // not taken as the next answer.
      std::cin.setstate(std::ios::failbit);
      return false;
    }
    line += Traits::to_char_type(c);
  }
  // The last line may have no line end.
  return !line.empty();
}

void say_no_answer() {
  prompt("\n");
  std::fputs("zordev: no answer: nothing written\n", stderr);
}

int print_differences(Output& out, const std::vector<Difference>& differences) {
  // Json still prints an empty array, so its reader always gets a document; the other formats
  // print nothing.
  if (differences.empty() && out.format() != Format::Json) return 0;
  std::vector<Record> records;
  Summary summary{{"change", "record", "member", "old", "new"}, {}};
  for (const Difference& difference : differences) {
    records.push_back({plain_field("change", difference.change),
                       plain_field("record", json_text(difference.record)),
                       plain_field("member", difference.member),
                       {"old", difference.old_value.value, difference.old_value.text},
                       {"new", difference.new_value.value, difference.new_value.text}});
    summary.rows.push_back({difference.change, difference.record, difference.member, difference.old_value.text,
                            difference.new_value.text});
  }
  // kv gets a line per difference in place of field blocks, for example "changed MAKER NAME:
  // device_sector_byte 4096 (4 KiB) → 65536 (64 KiB)". An added or removed record has no member or
  // values and ends after its name.
  if (out.format() == Format::Kv) {
    std::string text;
    for (const auto& row : summary.rows) {
      text += row[0] + " " + row[1];
      if (!row[2].empty()) text += ": " + row[2];
      if (!row[3].empty() || !row[4].empty()) text += " " + row[3] + " \u2192 " + row[4];
      text += "\n";
    }
    // line() adds the last line end itself. The text is not empty here, since an empty list
    // returned above for this format.
    out.line(text.substr(0, text.size() - 1));
  } else {
    out.list(records, summary);
  }
  return differences.empty() ? 0 : 1;
}

// The totals are counted in a pass of their own, because the first record of a name must already
// know whether others follow. The names A, B, A give the labels "A #1", "B" and "A #2".
std::vector<RecordLabel> record_labels(const std::vector<std::string>& names) {
  std::map<std::string, unsigned> totals;
  for (const std::string& name : names) ++totals[name];
  std::map<std::string, unsigned> seen;
  std::vector<RecordLabel> labels;
  for (const std::string& name : names) {
    const unsigned occurrence = ++seen[name];
    labels.push_back({name, occurrence, totals[name] > 1 ? name + " #" + std::to_string(occurrence) : name});
  }
  return labels;
}

namespace {

// Each record's position in its list by name and place: the order of the
// comparison's lines.
using LabeledRecords = std::map<std::pair<std::string, unsigned>, size_t>;

// Name and occurrence together are unique in labels made by record_labels, so no entry overwrites
// another.
LabeledRecords labeled(const std::vector<RecordLabel>& labels) {
  LabeledRecords records;
  for (size_t i = 0; i < labels.size(); ++i) records[{labels[i].name, labels[i].occurrence}] = i;
  return records;
}

}  // namespace

// Records pair up by name and occurrence, not by content. If the first of two records of one name
// goes away, the remaining one is compared with the old first, and "#2" is reported as removed.
// Lines come in key order: removed and changed ones first, then added ones.
std::vector<Difference> record_differences(const std::vector<RecordLabel>& old_labels,
                                           const std::vector<RecordLabel>& new_labels,
                                           const std::function<Record(size_t)>& fields_before,
                                           const std::function<Record(size_t)>& fields_after) {
  const LabeledRecords old_records = labeled(old_labels);
  const LabeledRecords new_records = labeled(new_labels);
  const Field none{"", nullptr, ""};
  std::vector<Difference> differences;
  for (const auto& [key, index] : old_records) {
    const std::string& label = old_labels[index].text;
    const auto match = new_records.find(key);
    if (match == new_records.end()) {
      differences.push_back({"removed", label, "", none, none});
      continue;
    }
    // The fields are built only for records found in both lists.
    const Record old_fields = fields_before(index);
    const Record new_fields = fields_after(match->second);
    // Fields are matched by position, so both functions must give the same members in the same
    // order. The values decide; a difference in text alone is not reported.
    for (size_t i = 0; i < old_fields.size() && i < new_fields.size(); ++i)
      if (old_fields[i].value != new_fields[i].value)
        differences.push_back({"changed", label, old_fields[i].name, old_fields[i], new_fields[i]});
  }
  for (const auto& [key, index] : new_records)
    if (old_records.find(key) == old_records.end())
      differences.push_back({"added", new_labels[index].text, "", none, none});
  return differences;
}

namespace {

// The columns' widths and the gap between them that fit kTableWidth: two
// blanks between columns, else one; when even that is too wide, the widest
// column is narrowed and its cells continue on the lines below.
struct Layout {
  std::vector<size_t> widths;
  size_t gap = 2;
};

size_t line_width(const Layout& layout) {
  size_t width = 0;
  for (const size_t column : layout.widths) width += column;
  // One gap fewer than columns; without columns the subtraction would wrap, hence the test.
  return width + layout.gap * (layout.widths.empty() ? 0 : layout.widths.size() - 1);
}

Layout fitting_layout(const Summary& summary) {
  Layout layout{std::vector<size_t>(summary.headers.size(), 0), 2};
  const auto measure = [&layout](const std::vector<std::string>& cells) {
    // Widths are counted in bytes, so a character of several bytes takes more room here than on
    // screen.
    for (size_t i = 0; i < cells.size() && i < layout.widths.size(); ++i)
      layout.widths[i] = std::max(layout.widths[i], cells[i].size());
  };
  measure(summary.headers);
  for (const auto& row : summary.rows) measure(row);
  if (line_width(layout) > kTableWidth) layout.gap = 1;
  // Widths 50 and 40 with a gap of 1 make 91, an excess of 11, so the wider column shrinks to 39
  // and the line is 80. Only one column gives way, and it is not cut below 8, so a table with many
  // columns can still be wider.
  if (line_width(layout) > kTableWidth && !layout.widths.empty()) {
    const auto widest = std::max_element(layout.widths.begin(), layout.widths.end());
    const size_t excess = line_width(layout) - kTableWidth;
    // A column keeps a few characters, whatever the others take.
    *widest = std::max<size_t>(*widest > excess ? *widest - excess : 0, 8);
  }
  return layout;
}

// A cell in lines of at most `width`: broken at blanks, a word longer than
// the width cut.
std::vector<std::string> cell_lines(const std::string& cell, size_t width) {
  std::vector<std::string> lines;
  std::string rest = cell;
  while (rest.size() > width) {
    // The search includes the position just after the width, so a piece may fill it exactly: "read
    // only memory" at width 9 gives "read only" and "memory".
    const size_t blank = rest.rfind(' ', width);
    // A blank at the very start would give an empty piece, so the text is cut at the width
    // instead. A non-empty cell needs a width of at least 1, or the rest would never get shorter.
    const size_t cut = blank == std::string::npos || blank == 0 ? width : blank;
    lines.push_back(rest.substr(0, cut));
    // The blank at the break is dropped; a cut inside a word loses nothing.
    rest = rest.substr(cut + (cut == blank ? 1 : 0));
  }
  lines.push_back(rest);
  return lines;
}

// One row: as many lines as its longest cell needs at its column's width.
std::string table_row(const Layout& layout, const std::vector<std::string>& cells) {
  std::vector<std::vector<std::string>> pieces;
  std::vector<size_t> widths;
  size_t height = 1;
  for (size_t i = 0; i < cells.size(); ++i) {
    // A cell beyond the last header has no column and keeps its own length.
    widths.push_back(i < layout.widths.size() ? layout.widths[i] : cells[i].size());
    pieces.push_back(cell_lines(cells[i], widths.back()));
    height = std::max(height, pieces.back().size());
  }
  std::string text;
  for (size_t piece = 0; piece < height; ++piece) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      const std::string part = piece < pieces[i].size() ? pieces[i][piece] : "";
      line += part;
      // cell_lines keeps each piece within its width, so the subtraction cannot wrap. The last
      // cell gets no padding.
      if (i + 1 < cells.size()) line += std::string(widths[i] - part.size() + layout.gap, ' ');
    }
    // Trailing blanks come from empty cells at the end. For a line of blanks alone, npos + 1 is 0
    // and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

std::string aligned_table(const Summary& summary) {
  // Measured over the headers and all rows before anything is laid out, so the columns line up
  // throughout.
  const Layout layout = fitting_layout(summary);
  std::string text = table_row(layout, summary.headers);
  for (const auto& row : summary.rows) text += table_row(layout, row);
  return text;
}

std::string markdown_table(const Summary& summary) {
  const auto line = [](const std::vector<std::string>& cells) {
    std::string text = "|";
    for (const std::string& cell : cells) text += " " + markdown_cell(cell) + " |";
    return text + "\n";
  };
  std::string text = line(summary.headers);
  text += "|";
  // Markdown needs this rule of dashes, with as many cells as the header, to read the lines as a
  // table.
  for (size_t i = 0; i < summary.headers.size(); ++i) text += "---|";
  text += "\n";
  for (const auto& row : summary.rows) text += line(row);
  return text;
}

std::string csv_row(const std::vector<std::string>& cells) {
  std::string text;
  for (size_t i = 0; i < cells.size(); ++i) text += (i == 0 ? "" : ",") + csv_cell(cells[i]);
  // The line end is written out in full; in a text-mode stream on Windows the line feed would gain
  // a second carriage return.
  return text + "\r\n";
}

}  // namespace

}  // namespace zordev_cli
