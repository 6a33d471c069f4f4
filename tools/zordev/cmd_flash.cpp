// zordev flash (generate | check | list | match | define | makers | dump |
// diff): the serial flash database.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "cli.h"
#include "database_commands.h"
#include "flash_define.h"
#include "flash_diagnosis_print.h"
#include "flash_identify.h"
#include "flash_records.h"
#include "output.h"
#include "zordev/host/host_gen.h"
#include "suggest.h"
#include "source_checks.h"
#include "zordev/host/host_fio.h"
#include <nlohmann/json.hpp>
#include "zordev/zordev_flash_check.h"
#include "zordev/zordev_flash_complement.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_match.h"
#include "zordev/zordev_id_bytes.h"
#include "zordev/zordev_sfdp.h"

namespace {

using zordev_cli::kExitFound;
using zordev_cli::kExitInternalError;
using zordev_cli::kExitNotFound;
using zordev_cli::kExitUsage;

// The chain the queries map: one device.
constexpr DWORD kChainDevices = 1;

using zordev_cli::Format;
using zordev_cli::FormatOption;
using zordev_cli::Output;

// Reads the records of the file at the given path, whichever it is, so the same helper serves the
// installed database and the files named to dump and diff.
std::vector<ZORDEV_SFL_FLASH_INFO> stored_records(const std::string& path) {
  return ZORDEV_FLASH_MANAGER(false, kChainDevices, true, false).read_stored_records(FIO_PATH(path));
}


void add_generate(CLI::App& group, int& status) {
  CLI::App* command = group.add_subcommand("generate", "Compile a Flash Info CSV into a compiled flash database");
  auto source = std::make_shared<std::string>();
  auto target = std::make_shared<std::string>();
  command->add_option("SOURCE.csv", *source, "Flash Info CSV")->required();
  command->add_option("TARGET.pcf", *target, "Compiled flash database to write")->required();
  command->footer("Example: zordev flash generate data/flash_info.csv zor_flash.pcf");
  command->callback([&status, source, target] {
    // Both paths are checked before the compiler runs; on a fault the status already holds the
    // exit code and nothing is written.
    status = zordev_cli::check_generate_paths(*source, *target);
    if (status != kExitFound) return;
    ZORDEV_FLASH_MANAGER(false, kChainDevices, true, false).generate_flash_database(FIO_PATH(*source), FIO_PATH(*target));
    // The status is still kExitFound from the path check, so it is not set again.
    zordev_cli::print_line("wrote " + *target);
  });
}

// The options of the list filters, as given.
struct ListOptions {
  // The values stay as typed here; make_filter parses and checks them, so a malformed one is
  // reported in this program's own words.
  std::string maker;
  std::string name;
  // One word per element as the command line split them; read_id_bytes turns them into bytes.
  std::vector<std::string> id;
  std::string min_size;
  std::string max_size;
  std::string voltage;
  bool gated = false;
  bool ungated = false;
  bool all = false;
};

// CLI11 keeps references to the members of options and writes to them during the parse, so the
// object must outlive this call; add_list holds it in a shared pointer for that.
void add_filter_options(CLI::App& command, ListOptions& options) {
  command.add_option("--maker", options.maker, "Only this maker's records (case ignored)");
  command.add_option("--name", options.name,
                     "Only this part: case, the maker's letters in front and a marking's suffix letters ignored, "
                     "e.g. W25Q128, 25q128jv or W25Q128JVSIQ");
  command.add_option("--id", options.id, "Only records whose ID bytes start with these, e.g. 20,BA or '20 BA'")
      ->expected(1, ZORDEV_ID_BYTES::MAX_BYTES);
  command.add_option("--min-size", options.min_size,
                     "Only this size or larger: 16MB or 16MiB (bytes), 128Mb or 128Mbit (bits)");
  command.add_option("--max-size", options.max_size,
                     "Only this size or smaller: 16MB or 16MiB (bytes), 128Mb or 128Mbit (bits)");
  // The choices come from the shared voltage table, so a voltage added there is accepted here
  // without a change.
  command.add_option("--voltage", options.voltage, "Only records of this voltage: 1.8V or 3.3V")
      ->check(zordev_cli::choice_of("voltage", {std::begin(ZORDEV_AS_VOLTAGES), std::end(ZORDEV_AS_VOLTAGES)}, true));
  command.add_flag("--gated", options.gated, "Only records that a ZOR_ALLOW_<ini> setting enables");
  command.add_flag("--ungated", options.ungated, "Only records that are always enabled");
  command.add_flag("--all", options.all,
                   "Every stored record whatever the settings enable, without the user-defined flash");
}

// The filter the options describe; false (with the message) when a value is
// malformed.
bool make_filter(const ListOptions& options, zordev_cli::FlashFilter& filter) {
  // Together the two flags would leave no record to show, so this is treated as a usage error and
  // not answered with an empty list.
  if (options.gated && options.ungated) {
    std::fprintf(stderr, "zordev: --gated and --ungated exclude each other\n");
    return false;
  }
  filter.maker = options.maker;
  filter.name = options.name;
  filter.voltage = options.voltage;
  filter.gated = options.gated;
  filter.ungated = options.ungated;
  // Without --id the prefix stays empty. When it is given, a malformed value makes read_id_bytes
  // return false, and the whole filter is refused.
  if (!options.id.empty() && !zordev_cli::read_id_bytes("--id", options.id, filter.id_prefix)) return false;
  // Pairs each option's text with the bound it sets, so that both go through the same parse and
  // the same message.
  const std::pair<const std::string*, std::optional<unsigned long long>*> sizes[] = {
      {&options.min_size, &filter.min_bits}, {&options.max_size, &filter.max_bits}};
  for (const auto& [text, bits] : sizes) {
    // An option left out keeps its bound unset, which is not the same as a bound of zero.
    if (text->empty()) continue;
    *bits = zordev_cli::parse_size_bits(*text);
    // The parse result is an optional: empty means that the text is no size, and the message then
    // quotes the text with gen_echo_text.
    if (!*bits) {
      std::fprintf(stderr,
                   "zordev: '%s' is no size: give a number with B (bytes) or b (bits), e.g. 16MB, 16MiB or 128Mb\n",
                   gen_echo_text(*text).c_str());
      return false;
    }
  }
  // No record could pass: a slip, not a question to answer with nothing.
  if (filter.min_bits && filter.max_bits && *filter.min_bits > *filter.max_bits) {
    // Only a minimum strictly above the maximum gets here; equal bounds are accepted and ask for a
    // single size.
    std::fprintf(stderr, "zordev: --min-size %s is above --max-size %s\n", options.min_size.c_str(),
                 options.max_size.c_str());
    return false;
  }
  return true;
}

// The records the filter accepts; each with its slot as the last field.
void print_records(Output& out, const std::vector<zordev_cli::ListedRecord>& records,
                   const std::vector<ZORDEV_SFL_FLASH_INFO>& stored, const zordev_cli::FlashFilter& filter) {
  // Filled in step with shown below: entry i of both describes the same record, one for the
  // detailed formats and one for the summary table.
  std::vector<zordev_cli::Record> fields;
  std::vector<zordev_cli::ListedRecord> shown;
  for (const zordev_cli::ListedRecord& listed : records) {
    if (!filter.accepts(*listed.record)) continue;
    fields.push_back(zordev_cli::flash_fields(*listed.record));
    // The user-defined flash has no slot in the stored database, so its value is null and its text
    // "user"; a stored record carries its slot number in both.
    fields.back().push_back(listed.slot ? zordev_cli::plain_field("slot", *listed.slot)
                                        : zordev_cli::Field{"slot", nullptr, "user"});
    shown.push_back(listed);
  }
  // The summary gets the records that passed the filter and also the whole stored database.
  out.list(fields, zordev_cli::flash_summary(shown, stored));
}

// The entries point into stored, so that vector must outlive the result and must not be resized
// while the result is in use. The slot is simply the position in it.
std::vector<zordev_cli::ListedRecord> every_stored(const std::vector<ZORDEV_SFL_FLASH_INFO>& stored) {
  std::vector<zordev_cli::ListedRecord> records;
  for (size_t slot = 0; slot < stored.size(); ++slot) records.push_back({&stored[slot], static_cast<unsigned>(slot)});
  return records;
}

// A maker no stored record has is a slip: name it and the nearest makers.
bool known_maker(const std::string& maker, const std::vector<ZORDEV_SFL_FLASH_INFO>& stored) {
  // No --maker was given, so there is nothing to check.
  if (maker.empty()) return true;
  std::vector<std::string> makers;
  for (const auto& total : zordev_cli::maker_totals(stored)) {
    // Letter case is ignored, as the option's help promises. The names gathered before a match are
    // thrown away; they matter only when the loop ends without one.
    if (gen_stricmp(total.name.c_str(), maker.c_str()) == 0) return true;
    makers.push_back(total.name);
  }
  std::fprintf(stderr, "zordev: %s\n", zordev_cli::unknown_word("maker", maker, makers).c_str());
  return false;
}

// No record of that part name: the nearest part names.
void say_no_such_part(const zordev_cli::FlashFilter& filter, const std::vector<ZORDEV_SFL_FLASH_INFO>& stored) {
  // Only prints a hint and returns nothing: unlike an unknown maker, an unknown part name does not
  // stop the command, which goes on to print its list.
  if (filter.name.empty()) return;
  std::vector<std::string> parts;
  for (const auto& record : stored) {
    // One record of that name is enough to stay silent, even if other filters later leave it out.
    if (zordev_cli::names_part(filter.name, record.device_name)) return;
    parts.push_back(record.device_name);
  }
  std::fprintf(stderr, "zordev: no part named '%s'%s\n", gen_echo_text(filter.name).c_str(),
               zordev_cli::choices_hint(filter.name, parts).c_str());
}

// The stored records the filter accepts that did not load: their settings
// are off. How many, and what shows them.
void say_what_is_gated(const zordev_cli::FlashFilter& filter, const std::vector<ZORDEV_SFL_FLASH_INFO>& stored,
                       const std::vector<zordev_cli::ListedRecord>& loaded) {
  // One flag per stored slot, set when that slot's record was loaded.
  std::vector<bool> shown(stored.size(), false);
  // The user-defined flash has no slot and so marks nothing.
  for (const auto& listed : loaded)
    if (listed.slot) shown[*listed.slot] = true;
  size_t hidden = 0;
  std::vector<std::string> settings;
  for (size_t slot = 0; slot < stored.size(); ++slot) {
    // Counts just the records the user asked for and did not see: loaded ones and those the filter
    // rejects are passed over.
    if (shown[slot] || !filter.accepts(stored[slot])) continue;
    ++hidden;
    const std::string setting = "ZOR_ALLOW_" + stored[slot].ini + "=1";
    // Each setting is named once, in the order first met: three hidden records whose settings are
    // A, A and B count as 3 but name two settings.
    if (std::find(settings.begin(), settings.end(), setting) == settings.end()) settings.push_back(setting);
  }
  if (hidden == 0) return;
  // Standard output is buffered; flushing it first puts this note after the list when both streams
  // go to the same terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "zordev: %zu more record%s %s gated: --all shows %s, %s loads %s\n", hidden,
               hidden == 1 ? "" : "s", hidden == 1 ? "is" : "are", hidden == 1 ? "it" : "them",
               zordev_cli::either(settings).c_str(), hidden == 1 ? "it" : "them");
}

void add_list(CLI::App& group, int& status) {
  CLI::App* command =
      group.add_subcommand("list", "The records as loaded: settings applied, the user-defined flash first");
  auto options = std::make_shared<ListOptions>();
  add_filter_options(*command, *options);
  const auto format = std::make_shared<FormatOption>(*command, Format::Table);
  command->footer("Example: zordev flash list --maker micron --min-size 32MiB");
  command->callback([&status, options, format] {
    zordev_cli::FlashFilter filter;
    // The options are checked before the database is touched, so a malformed value is a usage
    // error even where no database is installed.
    if (!make_filter(*options, filter)) {
      status = zordev_cli::kExitUsage;
      return;
    }
    Output out(format->format());
    status = zordev_cli::check_installed_flash();
    if (status != kExitFound) return;
    // Both vectors and the manager must live until printing ends, because the listed records are
    // pointers into them.
    const std::vector<ZORDEV_SFL_FLASH_INFO> stored = stored_records(ZORDEV_FLASH_MANAGER::database_path());
    const ZORDEV_FLASH_MANAGER manager = zordev_cli::loaded_flash_manager(kChainDevices);
    const bool user_flash = manager.has_user_flash();
    // The names a filter may give: the stored records', and the user-defined
    // flash's where the list shows it.
    std::vector<ZORDEV_SFL_FLASH_INFO> named = stored;
    // Relies on the user-defined flash being loaded first, at index 0. With --all it is not
    // listed, so its names are not accepted either.
    if (user_flash && !options->all) named.push_back(manager.get_flash_database()[0]);
    // A maker that nobody has is taken as a typing slip and ends the command with the usage status
    // instead of an empty list.
    if (!known_maker(filter.maker, named)) {
      status = kExitUsage;
      return;
    }
    say_no_such_part(filter, named);
    if (options->all) {
      // Walks the stored records and not the loaded ones, so the settings have no influence on
      // what is shown.
      print_records(out, every_stored(stored), stored, filter);
      if (user_flash) {
        std::fflush(stdout);
        std::fprintf(stderr, "zordev: the user-defined flash is not stored: flash list without --all shows it\n");
      }
    } else {
      // Pairs each loaded record with the slot it came from; say_what_is_gated needs those slots
      // to tell which stored records are missing.
      const std::vector<zordev_cli::ListedRecord> loaded =
          zordev_cli::loaded_slots(manager.get_flash_database(), manager.get_flash_count(), user_flash, stored);
      print_records(out, loaded, stored, filter);
      // Comes after the list, so that the note about hidden records reads as a remark on it.
      say_what_is_gated(filter, stored, loaded);
    }
    status = kExitFound;
  });
}

void add_match(CLI::App& group, int& status) {
  CLI::App* command =
      group.add_subcommand("match", "The record that identification bytes map to (device 0 of a one-device chain)");
  auto words = std::make_shared<std::vector<std::string>>();
  auto silicon = std::make_shared<bool>(false);
  command->add_option("ID_BYTES", *words, std::string("Identification bytes in hexadecimal: ") + ZORDEV_ID_BYTES::forms())
      ->required()
      ->expected(1, ZORDEV_ID_BYTES::MAX_BYTES);
  command->add_flag("--silicon", *silicon, "Match silicon-ID records by a silicon ID");
  const auto format = std::make_shared<FormatOption>(*command, Format::Kv);
  command->footer("Example: zordev flash match 01 20 18 4D 01 80");
  command->callback([&status, words, silicon, format] {
    Output out(format->format());
    std::vector<BYTE> id;
    // A malformed ID is a usage error and is reported before the database is opened.
    if (!zordev_cli::read_id_bytes("ID_BYTES", *words, id)) {
      status = kExitUsage;
      return;
    }
    status = zordev_cli::check_installed_flash();
    if (status != kExitFound) return;
    // Not const: the mapping call below records its result in the manager.
    ZORDEV_FLASH_MANAGER manager = zordev_cli::loaded_flash_manager(kChainDevices);
    // Maps the bytes for device 0 of the chain. On success the record is not returned but
    // remembered, and get_flash_mapping_index(0, false) fetches its index below, so the two calls
    // must stay in this order.
    if (!manager.flash_id_database_mapping(*silicon, 0, id.data(), static_cast<DWORD>(id.size()))) {
      std::fprintf(stderr, "zordev: no flash record matches %s\n", ZORDEV_ID_BYTES::text(id).c_str());
      // The output also describes the miss, while the line on stderr is for the person at the
      // terminal.
      zordev_cli::print_flash_miss(out, manager, id);
      status = kExitNotFound;
      return;
    }
    const ZORDEV_SFL_FLASH_INFO& record = manager.get_flash_database()[manager.get_flash_mapping_index(0, false)];
    zordev_cli::Record fields = zordev_cli::flash_fields(record);
    // Explains the match from the same manager, bytes and silicon flag as the mapping, so the
    // reason belongs to the record shown.
    fields.push_back(zordev_cli::match_field(
        ZORDEV_FLASH_MATCH::explain(manager, *silicon, id.data(), static_cast<DWORD>(id.size()))));
    // What the record cannot carry: a complement bit that inverts its protect patterns.
    const std::string complement = ZORDEV_FLASH_COMPLEMENT::bit_of(record);
    // The field appears only for records that have such a bit, so a program reading the output
    // must treat it as optional.
    if (!complement.empty())
      fields.push_back({"status_complement", zordev_cli::json_text(complement), ZORDEV_FLASH_COMPLEMENT::note_of(record)});
    out.record(fields);
    status = kExitFound;
  });
}

void add_identify(CLI::App& group, int& status) {
  CLI::App* command = group.add_subcommand(
      "identify", "At a board: the record a flash's ID answer reaches and why, checked against its SFDP table");
  auto options = std::make_shared<zordev_cli::FlashIdentifyOptions>();
  command->add_option("ID_BYTES", options->id, std::string("The flash's ID answer: ") + ZORDEV_ID_BYTES::forms())
      ->expected(1, ZORDEV_ID_BYTES::MAX_BYTES);
  // Kept so that --sysfs can exclude it: the directory brings its own sfdp file, and two sources
  // for the table would compete.
  const auto sfdp = command->add_option("--sfdp", options->sfdp, "SFDP dump read from the flash (command 5Ah)");
  command->add_option("--sysfs", options->sysfs,
                      "A Linux spi-nor directory (/sys/bus/spi/devices/spiX.Y/spi-nor): jedec_id, sfdp, partname")
      ->excludes(sfdp);
  const auto format = std::make_shared<FormatOption>(*command, Format::Kv);
  command->footer(
      "Exit status: 0 identified (and agreeing with the SFDP table), 1 no record matches, 3 the SFDP table "
      "contradicts the record, 2 a file could not be read, 64 usage.\n"
      "Example: zordev flash identify --sysfs /sys/bus/spi/devices/spi0.0/spi-nor");
  // The callback only hands over: run_flash_identify does the checks and returns the exit status.
  // The format is read here, once the command line has been parsed.
  command->callback([&status, options, format] { status = zordev_cli::run_flash_identify(*options, format->format()); });
}

void add_define(CLI::App& group, int& status) {
  CLI::App* command = group.add_subcommand(
      "define",
      "Print the INI string of ZOR_USER_FLASH_DEFINITION: from the dialogue (no option), a file of answers by "
      "field name, or an SFDP dump");
  auto options = std::make_shared<zordev_cli::FlashDefineOptions>();
  // The ID words are held apart from the options because they must be parsed to bytes before they
  // can go into options->id.
  auto id_words = std::make_shared<std::vector<std::string>>();
  command->add_option("--from", options->from, "JSON answers by field name: one object, or an array of up to 3");
  command->add_option("--sfdp", options->sfdp, "SFDP dump read from the flash (with --id)");
  command->add_option("--id", *id_words, "Identification bytes of the flash in hexadecimal, e.g. EF,40,18")
      ->expected(1, ZORDEV_ID_BYTES::MAX_BYTES);
  command->add_option("--name", options->name, "MAKER,DEVICE names of the definition");
  // One value for each --set, and repeats are collected: "--set a=1 --set b=2" leaves two entries
  // in sets. Without TakeAll, CLI11 would refuse the repeated option.
  command->add_option("--set", options->sets, "FIELD=VALUE, an answer by field name (repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command->footer("Example: zordev flash define --sfdp w25q128.sfdp --id EF,40,18 --set asc_voltage=3.3V");
  command->callback([&status, options, id_words, command] {
    // These flags keep an option given with an empty value apart from one left out, which the
    // strings alone cannot show.
    options->from_given = command->count("--from") > 0;
    options->sfdp_given = command->count("--sfdp") > 0;
    options->id_given = command->count("--id") > 0;
    options->name_given = command->count("--name") > 0;
    // Parsed only when given; a malformed ID stops here, before the definition is started.
    if (options->id_given && !zordev_cli::read_id_bytes("--id", *id_words, options->id)) {
      status = kExitUsage;
      return;
    }
    status = zordev_cli::run_flash_define(*options);
  });
}

// Turns one member of a finding into an output field, choosing the form by the member's type: text
// goes through json_text, a severity or rule becomes its name, and other types are passed on as
// they are.
template <typename T>
zordev_cli::Field finding_field(const char* name, const T& member) {
  // Decided at compile time, so a branch that would not compile for the member's type, such as
  // severity_name of a number, is discarded for it.
  if constexpr (std::is_same_v<T, std::string>)
    return zordev_cli::plain_field(name, zordev_cli::json_text(member));
  else if constexpr (std::is_same_v<T, ZORDEV_FLASH_CHECK_SEVERITY>)
    return zordev_cli::plain_field(name, zordev_cli::json_text(ZORDEV_FLASH_CHECK::severity_name(member)));
  else if constexpr (std::is_same_v<T, ZORDEV_FLASH_CHECK_RULE>)
    return zordev_cli::plain_field(name, zordev_cli::json_text(ZORDEV_FLASH_CHECK::rule_name(member)));
  else
    return zordev_cli::plain_field(name, member);
}

// The data check. For people, one line per finding as compilers write them
// ("LINE: NAME: error: message"); for programs, one record per finding.
// Errors make the exit status 1, warnings alone leave it 0.
// The dumps of a directory: each NAME.bin with the part's ID in NAME.json
// ("jedec_id"), as tests/fixtures/sfdp holds them. False after saying why.
bool read_dumps(const std::string& dir, std::vector<ZORDEV_FLASH_CHECK_DUMP>& dumps) {
  // The facts of one part take a few hundred bytes.
  constexpr QWORD kLargestDumpFacts = QWORD{1} << 20;
  // With an error code, failing to open the directory does not throw: the loop then runs zero
  // times and the check after it reports the failure.
  std::error_code error;
  std::vector<std::filesystem::path> bins;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error))
    if (entry.path().extension() == ".bin") bins.push_back(entry.path());
  if (error) {
    std::fprintf(stderr, "zordev: cannot read the directory %s\n", dir.c_str());
    return false;
  }
  // Directory order is unspecified; sorting makes the dumps, and the findings drawn from them,
  // come in the same order on each system.
  std::sort(bins.begin(), bins.end());
  for (const std::filesystem::path& bin : bins) {
    std::filesystem::path json = bin;
    // The facts sit beside the dump under the same stem: w25q128.bin is read with w25q128.json.
    json.replace_extension(".json");
    std::vector<BYTE> dump;
    // The size limit keeps a wrong file from being read whole into memory. One unreadable file
    // ends the command, since skipping it would make the check look more complete than it was.
    if (!zordev_cli::read_whole_file(bin.string(), ZORDEV_SFDP::LARGEST_DUMP, "an SFDP dump", dump)) return false;
    std::vector<BYTE> stated;
    if (!zordev_cli::read_whole_file(json.string(), kLargestDumpFacts, "the JSON of an SFDP dump", stated))
      return false;
    // The last argument turns exceptions off: malformed JSON gives a discarded value, which is not
    // an object and so fails the test below.
    const nlohmann::json document = nlohmann::json::parse(stated.begin(), stated.end(), nullptr, false);
    // The dump is moved into the entry, so the local vector must not be used after this; the ID
    // starts empty and is filled by the parse below.
    ZORDEV_FLASH_CHECK_DUMP entry{bin.stem().string(), {}, std::move(dump)};
    std::string fault;
    // The order matters: the key must be known to exist before a const document may be indexed by
    // it, and to hold a string before it is fetched as one. The ID is parsed only after that, and
    // fault gets a text only from the parse.
    if (!document.is_object() || !document.contains("jedec_id") ||
        !document["jedec_id"].is_string() ||
        !ZORDEV_ID_BYTES::parse(document["jedec_id"].get<std::string>(), entry.id, fault)) {
      std::fprintf(stderr, "zordev: cannot read %s with the part's \"jedec_id\" in %s %s\n", bin.string().c_str(),
                   json.string().c_str(), fault.c_str());
      return false;
    }
    dumps.push_back(std::move(entry));
  }
  // A directory without dumps is refused, because --sfdp would otherwise report success after
  // comparing with nothing.
  if (!dumps.empty()) return true;
  std::fprintf(stderr, "zordev: %s holds no NAME.bin SFDP dump\n", dir.c_str());
  return false;
}

void add_check(CLI::App& group, int& status) {
  CLI::App* command = group.add_subcommand("check", "Check a Flash Info CSV: errors and warnings per record");
  auto source = std::make_shared<std::string>();
  auto sfdp_dir = std::make_shared<std::string>();
  command->add_option("SOURCE.csv", *source, "Flash Info CSV")->required();
  command->add_option("--sfdp", *sfdp_dir,
                      "Also against real parts' SFDP dumps: DIR holds NAME.bin beside NAME.json with its \"jedec_id\"");
  const auto format = std::make_shared<FormatOption>(*command, Format::Kv);
  command->footer("Example: zordev flash check data/flash_info.csv --sfdp tests/fixtures/sfdp");
  command->callback([&status, source, sfdp_dir, format] {
    // The source is tested first, so a wrong path is reported before the dumps are read.
    status = zordev_cli::check_readable(*source);
    if (status != kExitFound) return;
    Output out(format->format());
    std::vector<ZORDEV_FLASH_CHECK_FINDING> findings;
    std::vector<ZORDEV_FLASH_CHECK_DUMP> dumps;
    // Without --sfdp the dumps stay empty, and the comparison with them is skipped further down.
    if (!sfdp_dir->empty() && !read_dumps(*sfdp_dir, dumps)) {
      status = kExitInternalError;
      return;
    }
    std::vector<ZORDEV_FLASH_CHECK_FINDING> against_dumps;
    // The file's own rules run first. The comparison with the dumps reads the same file again and
    // keeps its findings in a separate vector until both have succeeded.
    if (!ZORDEV_FLASH_CHECK::check_file(FIO_PATH(*source), findings) ||
        (!dumps.empty() && !ZORDEV_FLASH_CHECK::check_sfdp(FIO_PATH(*source), dumps, against_dumps))) {
      // Asks again why the file cannot be opened; when it can, the reason is empty and the fault
      // must lie in reading it as text.
      const std::string reason = fio_read_error(source->c_str());
      std::fprintf(stderr, "zordev: cannot read %s: %s\n", source->c_str(),
                   reason.empty() ? "it could not be read as text" : reason.c_str());
      status = kExitInternalError;
      return;
    }
    findings.insert(findings.end(), against_dumps.begin(), against_dumps.end());
    std::stable_sort(findings.begin(), findings.end(),
                     [](const ZORDEV_FLASH_CHECK_FINDING& a, const ZORDEV_FLASH_CHECK_FINDING& b) { return a.line < b.line; });
    size_t errors = 0;
    std::vector<zordev_cli::Record> rows;
    zordev_cli::Summary summary{{"line", "record", "severity", "finding"}, {}};
    for (const ZORDEV_FLASH_CHECK_FINDING& finding : findings) {
      errors += finding.severity == ZORDEV_FLASH_CHECK_SEVERITY::error ? 1 : 0;
      // A refused row's name may hold control bytes.
      summary.rows.push_back({std::to_string(finding.line), gen_echo_text(finding.name),
                              ZORDEV_FLASH_CHECK::severity_name(finding.severity), finding.message});
      zordev_cli::Record row;
// The member list is a macro that applies this one to each member, so a member added to that list
// appears in the records without a change here. Its type must be one that finding_field can
// handle.
#define ZORDEV_CLI_FINDING_MEMBER(type, name) row.push_back(finding_field(#name, finding.name));
      ZORDEV_FLASH_CHECK_FINDING_MEMBERS(ZORDEV_CLI_FINDING_MEMBER)
#undef ZORDEV_CLI_FINDING_MEMBER
      rows.push_back(std::move(row));
    }
    // The default format prints the compiler-style lines; the other formats get the table or the
    // full records through list().
    if (out.format() == Format::Kv) {
      for (const auto& cells : summary.rows) out.line(cells[0] + ": " + cells[1] + ": " + cells[2] + ": " + cells[3]);
    } else {
      out.list(rows, summary);
    }
    // The totals go to stderr, so stdout holds nothing but findings. Whatever is not an error
    // counts as a warning: 5 findings with 2 errors are reported as 2 errors, 3 warnings.
    std::fprintf(stderr, "zordev: %s: %zu errors, %zu warnings\n", source->c_str(), errors, findings.size() - errors);
    status = errors == 0 ? kExitFound : kExitNotFound;
  });
}

// Per maker: how many records and part names, and the sizes they span.
void add_makers(CLI::App& group, int& status) {
  CLI::App* command = group.add_subcommand(
      "makers", "Per maker of the stored records: records, how many of them are gated, parts and sizes");
  const auto format = std::make_shared<FormatOption>(*command, Format::Table);
  command->footer("Example: zordev flash makers --format markdown");
  command->callback([&status, format] {
    Output out(format->format());
    status = zordev_cli::check_installed_flash();
    if (status != kExitFound) return;
    // Taken from the stored records and not the loaded ones, so gated records are counted whatever
    // the settings are.
    const std::vector<ZORDEV_SFL_FLASH_INFO> records = stored_records(ZORDEV_FLASH_MANAGER::database_path());
    zordev_cli::Summary summary{{"maker", "records", "gated", "parts", "smallest", "largest"}, {}};
    std::vector<zordev_cli::Record> rows;
    for (const auto& maker : zordev_cli::maker_totals(records)) {
      // Sizes are kept in bits and divided by 8 for display: 134217728 bits are shown as 16777216
      // bytes in readable form. The records below keep the plain bit counts for programs.
      summary.rows.push_back({maker.name, std::to_string(maker.records), std::to_string(maker.gated),
                              std::to_string(maker.parts),
                              zordev_cli::human_bytes(maker.smallest_bits / 8),
                              zordev_cli::human_bytes(maker.largest_bits / 8)});
      rows.push_back({zordev_cli::plain_field("maker", zordev_cli::json_text(maker.name)),
                      zordev_cli::plain_field("records", maker.records), zordev_cli::plain_field("gated", maker.gated),
                      zordev_cli::plain_field("parts", maker.parts),
                      zordev_cli::plain_field("smallest_bits", maker.smallest_bits),
                      zordev_cli::plain_field("largest_bits", maker.largest_bits)});
    }
    // The rows and the summary were filled together in the loop, one entry per maker in each.
    out.list(rows, summary);
    status = kExitFound;
  });
}

const zordev_cli::DatabaseCommands& database_commands() {
  // Static, because a reference to it is returned; its functions capture nothing and get their
  // paths as arguments.
  static const zordev_cli::DatabaseCommands commands{
      &ZORDEV_FLASH_MANAGER::database_path,
      &ZORDEV_FLASH_MANAGER::database_file_fault,
      "Write the Flash Info CSV that compiles to the database again",
      "Example: zordev flash dump > flash.csv && zordev flash generate flash.csv zor_flash.pcf",
      [](const std::string& database, std::string& error) {
        // Unlike the Dev Info version, this one passes the error text on, so that source_text can
        // say why the records could not be written as CSV.
        return ZORDEV_FLASH_MANAGER::source_text(stored_records(database), error);
      },
      "Records added, removed and changed from A to B; exit 0 equal, 1 different",
      "zordev flash diff old/zor_flash.pcf new/zor_flash.pcf",
      [](const std::string& before, const std::string& after) {
        // Reads both files through the same helper, so the comparison sees stored records on
        // either side and no setting changes the result.
        return zordev_cli::flash_differences(stored_records(before), stored_records(after));
      }};
  return commands;
}

}  // namespace

void zordev_cli::add_flash_commands(CLI::App& flash_group, int& status) {
  CLI::App* group = &flash_group;
  // Exactly one subcommand must follow; a bare "zordev flash" is a usage error.
  group->require_subcommand(1);
  add_generate(*group, status);
  add_list(*group, status);
  add_match(*group, status);
  add_define(*group, status);
  add_identify(*group, status);
  add_check(*group, status);
  add_makers(*group, status);
  // Adds dump and diff, built from the table above by the code that the devinfo group uses too.
  add_database_commands(*group, status, database_commands());
}
