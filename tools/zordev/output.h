// The output layer of the CLI: every command prints through it, in one of
// five formats. Records are lists of fields; each field carries its value for
// programs (JSON: numbers stay numbers) and its text for people (hex bytes,
// human sizes). Lists also carry a summary of aligned columns, which the
// table and markdown formats show.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace CLI {
class App;
}  // namespace CLI

namespace zordev_cli {

enum class Format { Table, Kv, Json, Csv, Markdown };

// One member of a record. `text` is what people read (kv, table); the JSON
// value is what programs read, and csv writes its plain form.
struct Field {
  std::string name;
  nlohmann::ordered_json value;
  std::string text;
};
using Record = std::vector<Field>;

// A field whose text for people is its plain value.
Field plain_field(const std::string& name, const nlohmann::ordered_json& value);
// A JSON string of `text`; bytes that are not UTF-8 are read as Latin-1
// (byte 0xFF becomes U+00FF), so a document always parses and loses nothing
// of a Latin-1 text.
nlohmann::ordered_json json_text(const std::string& text);

// Human texts.
std::string hex_byte(unsigned value);               // "0x20"
std::string hex_number(unsigned long long value);   // "0x1F000"
std::string human_bytes(unsigned long long bytes);  // "32 MiB", "512 B"

// Columns of a list as people read it.
struct Summary {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
};

// The --format option (and --json, its short form) of one command.
class FormatOption {
 public:
  FormatOption(CLI::App& command, Format default_format);
  Format format() const;
  // Whether --format or --json was given.
  bool given() const { return !m_name->empty() || *m_json; }

 private:
  std::shared_ptr<std::string> m_name;
  std::shared_ptr<bool> m_json;
  Format m_default;
};

// Where one command's result goes. While an Output lives, whatever the
// library prints on stdout goes to stderr, in every format, so that stdout
// holds the result and nothing else: construct the Output before the
// library is asked anything. Outputs nest: the outermost one diverts.
class Output {
 public:
  explicit Output(Format format);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Format format() const { return m_format; }

  // One record: kv by default; table and markdown as member | value rows.
  void record(const Record& record);
  // A list of records: table and markdown show the summary; kv, json and csv
  // every field of every record.
  void list(const std::vector<Record>& records, const Summary& summary);
  // Free text (a message that is the result itself, e.g. a name).
  void line(const std::string& text);
  // Text as it is, with no line end added (a whole file, e.g. a dump).
  void text(const std::string& text);

 private:
  void write(const std::string& text);

  Format m_format;
};

// Opens the standard streams that the process was started without on the
// null device, read-only: no file that a command opens takes their place,
// and writing to a closed stdout fails, as it should.
void guard_standard_streams();
// Flushes stdout and says why something written to it (by an Output, a
// prompt, the help) did not arrive: the system's text of the first failure
// ("No space left on device"); "" when everything arrived.
std::string standard_output_failure();

// One line of a comparison of two databases. `change` is "added",
// "removed", "changed" (one member: old and new value) or "resolves" (an
// index entry now resolves to another record: old and new record).
struct Difference {
  std::string change;
  std::string record;
  std::string member;
  Field old_value;
  Field new_value;
};
// Prints the differences (nothing when there are none); the exit status of
// a diff: kExitFound when equal, kExitNotFound when they differ.
int print_differences(Output& out, const std::vector<Difference>& differences);

// A record in a comparison: its name, its place among the records of that
// name, and its label, the name with " #n" when several records share it
// ("M25P16 #2"). Two lists' records are the same record when name and place
// agree, whatever their labels.
struct RecordLabel {
  std::string name;
  unsigned occurrence = 0;
  std::string text;
  bool same_record(const RecordLabel& other) const { return name == other.name && occurrence == other.occurrence; }
};
// Each record's label, from the names of a list's records.
std::vector<RecordLabel> record_labels(const std::vector<std::string>& names);

// The records removed, changed (one Difference per member whose value
// differs) and added between two lists of labelled records, a record of one
// list matched with the same record of the other. `fields_before(i)` and
// `fields_after(i)` give the fields of record i of each list.
std::vector<Difference> record_differences(const std::vector<RecordLabel>& old_labels,
                                           const std::vector<RecordLabel>& new_labels,
                                           const std::function<Record(size_t)>& fields_before,
                                           const std::function<Record(size_t)>& fields_after);

// One line that is the whole result (a converted name, a number), or a line
// of a dialogue.
void print_line(const std::string& text);
// A dialogue's question: no line end, shown at once.
void prompt(const std::string& text);
// The longest line a dialogue reads: far more than any answer, so that an
// endless input (a device, a stream of zero bytes) cannot grow it for ever.
inline constexpr size_t kLongestAnswer = 4096;
// One line of standard input, its line end dropped. False at the end of the
// input, and for a line longer than kLongestAnswer (said on stderr; nothing
// more is read).
bool read_answer_line(std::string& line);
// A dialogue's input ended (Ctrl-D) before its last answer: the prompt's
// line ended, and on stderr "no answer: nothing written". The command then
// ends with kExitUsage.
void say_no_answer();

}  // namespace zordev_cli
