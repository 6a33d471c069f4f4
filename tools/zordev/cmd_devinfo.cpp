// zordev devinfo: compile the Dev Info CSV, show the record a family, device
// or part resolves to, and print the database report of a print mode.
#include <cstdio>
#include <memory>
#include <string>

#include "catalogue_keys.h"
#include "cli.h"
#include "database_commands.h"
#include "devinfo_records.h"
#include "output.h"
#include "source_checks.h"
#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"

namespace {

using zordev_cli::kExitFound;
using zordev_cli::kExitNotFound;

// One kind of lookup key: its option, what the catalogue calls it and the
// manager's lookup.
struct Key {
  // Also the text by which the option is registered in add_show.
  const char* option;
  const zordev_cli::CatalogueKind& kind;
  // The caller owns the record returned, and null means that the database has none for this value.
  ZORDEV_DEVICE_INFO* (*lookup)(ZORDEV_DEV_INFO_MANAGER& manager, int value);
};

// These three adapters bring the manager's differently typed lookups to the one signature that Key
// holds, casting the plain catalogue number back to its enum where needed.
ZORDEV_DEVICE_INFO* family_record(ZORDEV_DEV_INFO_MANAGER& manager, int value) {
  return manager.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(value));
}
ZORDEV_DEVICE_INFO* device_record(ZORDEV_DEV_INFO_MANAGER& manager, int value) {
  return manager.get_db_by_device(static_cast<DEV_DEVICE_ENUM>(value));
}
ZORDEV_DEVICE_INFO* part_record(ZORDEV_DEV_INFO_MANAGER& manager, int value) { return manager.get_db_by_part(value); }

// 0 when the installed database may be loaded; else 2, said on stderr.
int check_installed() {
  // The commands here call this before they load the installed database, so a fault ends the
  // command with a message and a status first.
  return zordev_cli::check_database(&ZORDEV_DEV_INFO_MANAGER::database_file_fault,
                                    ZORDEV_DEV_INFO_MANAGER::database_path(), true);
}

// Generation goes on without the parts list, but devices then take another
// record than with it: say so.
void warn_without_parts_list() {
  const std::string path = FIO_PATH(gen_get_morvale_path() + "/h/zor_parts.txt").fullpath();
  // An empty reason means that the file can be read, in which case nothing is printed.
  const std::string reason = fio_read_error(path.c_str());
  if (!reason.empty())
    std::fprintf(stderr,
                 "zordev: warning: no parts list (cannot read %s: %s); devices fall back to their family's record\n",
                 path.c_str(), reason.c_str());
}

void add_generate(CLI::App& group, int& status) {
  CLI::App* command = group.add_subcommand("generate", "Compile a Dev Info CSV into zor_dev_info.pcf");
  // Shared with the callback, because CLI11 fills these strings only after this function has
  // returned.
  auto source = std::make_shared<std::string>();
  auto target = std::make_shared<std::string>();
  command->add_option("SOURCE", *source, "Dev Info CSV")->required();
  command->add_option("TARGET", *target, "Compiled database to write")->required();
  command->footer("Example: zordev devinfo generate data/dev_info.csv zor_dev_info.pcf");
  command->callback([&status, source, target] {
    // Paths are checked before the parts list is looked at, so a refused command prints no warning
    // about a list it would not have used.
    status = zordev_cli::check_generate_paths(*source, *target);
    if (status != kExitFound) return;
    warn_without_parts_list();
    ZORDEV_DEV_INFO_MANAGER manager(true);
    manager.generate_device_database(FIO_PATH(*source), FIO_PATH(*target));
    zordev_cli::print_line("wrote " + *target);
    status = kExitFound;
  });
}

void add_show(CLI::App& group, int& status) {
  // Static, so the callback can use the table after add_show has returned without capturing it.
  static const Key kKeys[] = {
      {"--family", zordev_cli::family_kind(), family_record},
      {"--device", zordev_cli::device_kind(), device_record},
      {"--part", zordev_cli::part_kind(), part_record},
  };
  CLI::App* command = group.add_subcommand("show", "Print the record a family, device or part resolves to");
  // One text per entry of kKeys, at the same index; the search in the callback relies on the two
  // staying parallel.
  auto texts = std::make_shared<std::string[]>(std::size(kKeys));
  CLI::Option_group* keys = command->add_option_group("key", "What to look up: a catalogue name or number");
  for (size_t i = 0; i < std::size(kKeys); ++i)
    keys->add_option(kKeys[i].option, texts[i], std::string("A ") + kKeys[i].kind.what);
  // Exactly one of the three keys must be given; none or two is a usage error from the parser.
  keys->require_option(1);
  const auto format = std::make_shared<zordev_cli::FormatOption>(*command, zordev_cli::Format::Kv);
  command->footer("Example: zordev devinfo show --part QZ7Y114R31C6");
  command->callback([&status, texts, format] {
    zordev_cli::Output out(format->format());
    // Since only one key can be given, the first text that is not empty belongs to it: with --part
    // alone, i stops at 2. An option left out and one given an empty value look the same here.
    size_t i = 0;
    while (i < std::size(kKeys) && texts[i].empty()) ++i;
    // The one key given is empty.
    if (i == std::size(kKeys)) {
      std::fprintf(stderr, "zordev: an empty name names no family, device or part\n");
      status = zordev_cli::kExitUsage;
      return;
    }
    const Key& key = kKeys[i];
    // The key is resolved before the database is checked, so a misspelt name is reported even
    // where no usable database is installed.
    const int value = zordev_cli::resolve_catalogue_value(key.kind, texts[i]);
    if (value == key.kind.invalid) {
      std::fprintf(stderr, "zordev: %s\n", zordev_cli::not_in_catalogue(key.kind, texts[i]).c_str());
      status = kExitNotFound;
      return;
    }
    status = check_installed();
    if (status != kExitFound) return;
    ZORDEV_DEV_INFO_MANAGER manager;
    // Takes ownership of the record that the lookup hands out, and frees it on either way out.
    const std::unique_ptr<ZORDEV_DEVICE_INFO> info(key.lookup(manager, value));
    // The catalogue knows the name but the database resolves it to nothing, which is a different
    // answer from the unknown name above.
    if (!info) {
      std::fprintf(stderr, "zordev: %s '%s' has no device record\n", key.kind.what, gen_echo_text(texts[i]).c_str());
      status = kExitNotFound;
      return;
    }
    out.record(zordev_cli::devinfo_fields(*info));
    status = kExitFound;
  });
}

void add_report(CLI::App& group, int& status) {
  CLI::App* command = group.add_subcommand(
      "report", "Print the loaded database: 1 every record, 2 per family, 3 per device, 4 per part");
  auto mode = std::make_shared<unsigned>(0);
  // The range check also protects the kEntries index below, which is the mode less one: mode 2
  // takes index 1, "family".
  command->add_option("MODE", *mode, "Print mode 1 to 4")->required()->check(CLI::Range(1, 4));
  const auto format = std::make_shared<zordev_cli::FormatOption>(*command, zordev_cli::Format::Table);
  command->footer(
      "The table: each family, device or part (or each record, mode 1), the record it resolves to and that "
      "record's key; kv, json and csv add every member of the record.\n"
      "Example: zordev devinfo report 2");
  command->callback([&status, mode, format] {
    zordev_cli::Output out(format->format());
    status = check_installed();
    if (status != kExitFound) return;
    static const char* const kEntries[] = {"record", "family", "device", "part"};
    // Reads the file's stored content directly and goes through no manager object, since the
    // report needs the records and their index entries as they stand.
    const auto database =
        ZORDEV_DEV_INFO_MANAGER::read_stored_database(FIO_PATH(ZORDEV_DEV_INFO_MANAGER::database_path()));
    const char* entry = kEntries[*mode - 1];
    // Three columns suit modes 2 to 4. In mode 1 the entry is itself the record, so its rows have
    // two cells and the headers are replaced after the loop.
    zordev_cli::Summary summary{{entry, "record", "key"}, {}};
    std::vector<zordev_cli::Record> records;
    for (const zordev_cli::ReportRow& row : zordev_cli::report_rows(database, *mode)) {
      if (*mode == 1)
        summary.rows.push_back({row.entry, row.key});
      else
        summary.rows.push_back({row.entry, std::to_string(row.record), row.key});
      // The entry's own name is "entry": the record has a member "family".
      zordev_cli::Record fields;
      // In mode 1 this field would only repeat the record, so it is left out.
      if (*mode != 1) fields.push_back(zordev_cli::plain_field("entry", zordev_cli::json_text(row.entry)));
      fields.push_back(zordev_cli::plain_field("record", row.record));
      fields.push_back(zordev_cli::plain_field("key", zordev_cli::json_text(row.key)));
      // A record number past the end of the table adds no members: the row still shows its entry,
      // number and key, and nothing is read out of bounds.
      if (row.record < database.records().size())
        for (zordev_cli::Field& field : zordev_cli::devinfo_fields(database.records()[row.record]))
          fields.push_back(std::move(field));
      records.push_back(std::move(fields));
    }
    // Must match the two-cell rows built above for mode 1.
    if (*mode == 1) summary.headers = {"record", "key"};
    out.list(records, summary);
    status = kExitFound;
  });
}

// The index tables are not in the CSV: generation builds them from the
// records, the catalogue and the parts list, so the dump regenerates the
// same file only with the parts list the database was built with.
const zordev_cli::DatabaseCommands& database_commands() {
  // Static because a reference to it is handed out; the functions in it capture nothing and work
  // only from the paths they are given.
  static const zordev_cli::DatabaseCommands commands{
      &ZORDEV_DEV_INFO_MANAGER::database_path,
      &ZORDEV_DEV_INFO_MANAGER::database_file_fault,
      "Write the Dev Info CSV that compiles to the database again (with the same parts list)",
      "The index tables come from the parts list: generate the dump with the parts list the database was "
      "built with (<suite root>/h/zor_parts.txt) to get the same file back.\n"
      "Example: zordev devinfo dump > dev_info.csv && zordev devinfo generate dev_info.csv zor_dev_info.pcf",
      [](const std::string& database, std::string&) {
        auto stored = ZORDEV_DEV_INFO_MANAGER::read_stored_database(FIO_PATH(database));
        return zordev_cli::devinfo_source(stored);
      },
      "Records added, removed and changed from A to B, and index entries that resolve elsewhere",
      "zordev devinfo diff old/zor_dev_info.pcf new/zor_dev_info.pcf",
      [](const std::string& before, const std::string& after) {
        // Both files are read whole, and neither has to be the installed database.
        return zordev_cli::devinfo_differences(ZORDEV_DEV_INFO_MANAGER::read_stored_database(FIO_PATH(before)),
                                               ZORDEV_DEV_INFO_MANAGER::read_stored_database(FIO_PATH(after)));
      }};
  return commands;
}

}  // namespace

void zordev_cli::add_devinfo_commands(CLI::App& devinfo_group, int& status) {
  CLI::App* group = &devinfo_group;
  group->require_subcommand(1);
  add_generate(*group, status);
  add_show(*group, status);
  add_report(*group, status);
  // Adds the commands described by the table above, dump and diff, which the flash group builds
  // through the same function.
  add_database_commands(*group, status, database_commands());
}
