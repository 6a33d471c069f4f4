/*
 * Turns the records and index tables of a device database into fields, report rows, CSV text and
 * differences. Records are named by a key derived from their members, and the keys, kept in stored
 * order, become labels. An index entry is a position in that order, so the report and the
 * comparison both resolve it by looking up the label at the same position.
 */
#include "devinfo_records.h"

#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_fio.h"

namespace zordev_cli {

namespace {

// A key member's value by its catalogue name (its number when it has none).
template <typename Key>
std::string catalogue_name(Key value) {
  const char* name = dstr_get_user_string(value);
  return name != nullptr && *name != 0 ? name : std::to_string(static_cast<int>(value));
}

// "family QZSERIES", "pcf QZ7Y_P1", "device ...", "part ...": the key that
// the record is stored under.
std::string key_of(const ZORDEV_DEVICE_INFO& info) {
  // The first member that is set decides, in this order, so a record with both a family and a
  // device is named by its family. The part is the fallback and is not tested.
  if (info.family != DEV_FAMILY_INVALID) return "family " + catalogue_name(info.family);
  if (!info.pcf.empty()) return "pcf " + info.pcf;
  if (info.device != DEV_DEVICE_INVALID) return "device " + catalogue_name(info.device);
  return "part " + catalogue_name(info.part);
}

// The key of each record, in stored order.
std::vector<std::string> keys_of(const std::vector<ZORDEV_DEVICE_INFO>& records) {
  std::vector<std::string> keys;
  for (const auto& record : records) keys.push_back(key_of(record));
  return keys;
}

using Labels = std::vector<RecordLabel>;

// The record a table entry resolves to; none past the records.
const RecordLabel* resolved(const Labels& labels, DWORD index) {
  // With 5 records, entry 4 gives the last label and entry 5 or more gives null, which is shown as
  // "none".
  return index < labels.size() ? &labels[index] : nullptr;
}

// Two entries without a record agree, one without and one with do not. Otherwise the labels are
// compared and not the index numbers, which may differ between two databases.
bool same_resolution(const RecordLabel* a, const RecordLabel* b) {
  return a == nullptr || b == nullptr ? a == b : a->same_record(*b);
}

std::string label_text(const RecordLabel* label) { return label != nullptr ? label->text : "none"; }

std::string entry_name(const char* what, size_t value) {
  const std::string kind = what;
  if (kind == "family") return catalogue_name(static_cast<DEV_FAMILY_ENUM>(value));
  if (kind == "device") return catalogue_name(static_cast<DEV_DEVICE_ENUM>(value));
  return catalogue_name(static_cast<int>(value));
}

Field label_field(const std::string& label) { return plain_field("", json_text(label)); }

}  // namespace

Record devinfo_fields(const ZORDEV_DEVICE_INFO& info) {
  Record fields;
  for (const auto& member : ZORDEV_DEV_INFO_MANAGER::list_members(info)) {
    nlohmann::ordered_json value;
    if (member.type == ZORDEV_MANAGER_DEVID_STR || member.type == ZORDEV_MANAGER_STRING)
      value = json_text(member.text);
    else if (member.type == ZORDEV_MANAGER_BOOL)
      value = member.number != 0;
    else
      value = member.number;
    fields.push_back({member.name, value, member.text});
  }
  return fields;
}

// The entries point into `database`, which must outlive the result. report_rows picks a table by
// its place here, so the order matters.
std::vector<IndexTable> index_tables(const ZORDEV_DEV_INFO_MANAGER& database) {
  return {{"family", &database.family_table()}, {"device", &database.device_table()}, {"part", &database.part_table()}};
}

std::vector<ReportRow> report_rows(const ZORDEV_DEV_INFO_MANAGER& database, unsigned mode) {
  const Labels labels = record_labels(keys_of(database.records()));
  std::vector<ReportRow> rows;
  if (mode == 1) {
    for (size_t record = 0; record < labels.size(); ++record)
      rows.push_back({std::to_string(record), static_cast<DWORD>(record), labels[record].text});
    return rows;
  }
  // Modes 2, 3 and 4 select tables 0, 1 and 2. Another mode makes at() throw std::out_of_range; 0
  // does too, as the unsigned subtraction wraps to a huge index.
  const IndexTable table = index_tables(database).at(mode - 2);
  const std::vector<DWORD>& entries = *table.entries;
  // Value 0 is no family or device; the invalid part has no entry either.
  const size_t invalid = mode == 4 ? static_cast<size_t>(DEV_PART_INVALID) : 0;
  for (size_t value = 0; value < entries.size(); ++value)
    if (value != invalid)
      rows.push_back({entry_name(table.what, value), entries[value], label_text(resolved(labels, entries[value]))});
  return rows;
}

std::string devinfo_source(ZORDEV_DEV_INFO_MANAGER& database) {
  std::string text;
  for (const auto& row : database.source_rows()) {
    std::string line;
    // Cells are joined as they are, without quoting.
    for (size_t i = 0; i < row.size(); ++i) line += (i == 0 ? "" : ",") + row[i];
    text += line + "\n";
  }
  return text;
}

std::vector<Difference> devinfo_differences(const ZORDEV_DEV_INFO_MANAGER& before,
                                            const ZORDEV_DEV_INFO_MANAGER& after) {
  // Labels keep the stored order, so the index handed to the lambdas below also finds the record
  // in records().
  const Labels old_labels = record_labels(keys_of(before.records()));
  const Labels new_labels = record_labels(keys_of(after.records()));
  std::vector<Difference> differences = record_differences(
      old_labels, new_labels, [&before](size_t i) { return devinfo_fields(before.records()[i]); },
      [&after](size_t i) { return devinfo_fields(after.records()[i]); });

  const auto old_tables = index_tables(before);
  const auto new_tables = index_tables(after);
  for (size_t t = 0; t < old_tables.size(); ++t) {
    const std::vector<DWORD>& old_entries = *old_tables[t].entries;
    const std::vector<DWORD>& new_entries = *new_tables[t].entries;
    // Compares only the values both tables hold: with 10 and 12 entries, values 10 and 11 are
    // passed over.
    for (size_t value = 0; value < old_entries.size() && value < new_entries.size(); ++value) {
      const RecordLabel* was = resolved(old_labels, old_entries[value]);
      const RecordLabel* now = resolved(new_labels, new_entries[value]);
      if (same_resolution(was, now)) continue;
      differences.push_back({"resolves", std::string(old_tables[t].what) + " " + entry_name(old_tables[t].what, value),
                             "", label_field(label_text(was)), label_field(label_text(now))});
    }
  }
  return differences;
}

}  // namespace zordev_cli
