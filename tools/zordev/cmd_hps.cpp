// zordev hps (spi | nand) [--format F]: the HPS boot-flash lists;
// zordev hps (spi | nand) add [KEY=VALUE ...]: define a flash device and
// append it to its section of zor_flash.ini;
// zordev hps select ID [--format F]: the HPS description with that identifier.
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "output.h"
#include "suggest.h"
#include "source_checks.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_flash_ini.h"
#include "zordev/zordev_hps_mgr.h"
#include "zordev/zordev_hps_records.h"
#include "zordev/zordev_id_bytes.h"

namespace {

using zordev_cli::kExitFound;
using zordev_cli::kExitInternalError;
using zordev_cli::kExitNotFound;
using zordev_cli::kExitUsage;

using zordev_cli::Format;
using zordev_cli::plain_field;
using Members = zordev_cli::Record;

// ---- Printing ----

nlohmann::ordered_json json_value(ZORDEV_PARAM_TYPE kind, const void* value) {
  // The kind must match the object behind the pointer, since nothing else tells its type. A kind
  // not listed is read as a QWORD, eight bytes, which would run past a smaller field.
  switch (kind) {
    case ZORDEV_PARAM_STRING: return zordev_cli::json_text(*static_cast<const std::string*>(value));
    case ZORDEV_PARAM_BOOL: return *static_cast<const bool*>(value);
    case ZORDEV_PARAM_BYTE: return *static_cast<const BYTE*>(value);
    case ZORDEV_PARAM_WORD: return *static_cast<const WORD*>(value);
    case ZORDEV_PARAM_DWORD: return *static_cast<const DWORD*>(value);
    default: return *static_cast<const QWORD*>(value);
  }
}

// The value of member `name` (it is one of the record's).
const nlohmann::ordered_json& member(const Members& members, const char* name) {
  for (const auto& field : members)
    if (field.name == name) return field.value;
  // Static, so the returned reference stays valid. It holds a JSON null, and the typed reads in
  // the row functions throw on null, so a misspelt column name shows up as an exception, not as an
  // empty cell.
  static const nlohmann::ordered_json kNone;
  return kNone;
}

std::string hex_of(const nlohmann::ordered_json& value) {
  return zordev_cli::hex_number(value.get<unsigned long long>());
}

// The unit says how many of the stored units make a byte: 8 for a size kept in bits, 1 for one
// kept in bytes.
std::string bytes_of(const nlohmann::ordered_json& value, unsigned long long unit) {
  return zordev_cli::human_bytes(value.get<unsigned long long>() / unit);
}

// What one kind of flash record looks like to the tools, beside its form
// in the library.
struct RecordForm {
  const char* display_name;
  // The columns of the list as people read it.
  std::vector<std::string> (*summary_row)(size_t index, const Members& members);
  const char* const* summary_headers;
  size_t summary_columns;
  const char* const* prompts;  // one per parameter of the library's form
  const char* example_answer;  // of the first key, for the help
  // Its section, parameters (keys, kinds, rules) and images in the library.
  const ZORDEV_HPS_RECORD_FORM& (*records)();
};

// Needs the user_defined field, which print_list adds after the members of the record itself.
const char* user_mark(const Members& members) { return member(members, "user_defined").get<bool>() ? "user" : "-"; }

// The silicon ID as the flash answers it, in the form every command reads.
std::string siid_bytes(const Members& members) {
  return ZORDEV_ID_BYTES::text(ZORDEV_HPS_RECORDS::silicon_id_bytes(member(members, "siid").get<unsigned long long>(),
                                                                    member(members, "mask").get<unsigned long long>()));
}

// Every parameter; for people, what the questions read in hexadecimal in
// hexadecimal, and the silicon ID as the bytes the flash answers, so that
// what kv and table print is what an answer takes.
template <typename Record>
Members record_members(const RecordForm& form, const Record& record) {
  const ZORDEV_HPS_RECORD_FORM& params = form.records();
  Members members;
  for (DWORD i = 0; i < params.count; ++i)
    members.push_back(plain_field(params.keys[i], json_value(params.kinds[i], record.param_ptr[i])));
  for (DWORD i = 0; i < params.count; ++i) {
    if (!params.rules[i].hex) continue;
    members[i].text = params.rules[i].id_bytes > 1 ? siid_bytes(members) : hex_of(members[i].value);
  }
  return members;
}

std::vector<std::string> spi_row(size_t index, const Members& members) {
  return {std::to_string(index),
          member(members, "manufacturer").get<std::string>(),
          member(members, "name").get<std::string>(),
          siid_bytes(members),
          bytes_of(member(members, "flash_bit_size"), 8),
          bytes_of(member(members, "sector_byte_size"), 1),
          user_mark(members)};
}

std::vector<std::string> nand_row(size_t index, const Members& members) {
  return {std::to_string(index), hex_of(member(members, "manufacturer_id")), hex_of(member(members, "device_id")),
          bytes_of(member(members, "flash_byte_size"), 1), user_mark(members)};
}

// User-defined records first; each says which it is.
template <typename Manager>
void print_list(const RecordForm& form, const Manager& manager, zordev_cli::Output& out) {
  const auto& list = manager.get_list();
  // Works because the manager's list begins with the user's records. With two of them in a list of
  // ten, slots 0 and 1 are marked as user-defined and 2 to 9 are not.
  const size_t user_count = manager.get_user_list().size();
  std::vector<Members> records;
  zordev_cli::Summary summary{{form.summary_headers, form.summary_headers + form.summary_columns}, {}};
  for (size_t index = 0; index < list.size(); ++index) {
    Members members = record_members(form, *list[index]);
    // Must come before the summary row is built, because the row function reads this field.
    members.push_back(plain_field("user_defined", index < user_count));
    summary.rows.push_back(form.summary_row(index, members));
    // Moved only after the summary row has been taken from it; the other way round the row would
    // read an emptied record.
    records.push_back(std::move(members));
  }
  out.list(records, summary);
}

// ---- Defining a record ----

constexpr const char* kSpiColumns[] = {"slot", "maker", "name", "siid", "size", "sector", "defined"};
constexpr const char* kNandColumns[] = {"slot", "manufacturer_id", "device_id", "size", "defined"};

const RecordForm kSpiForm = {"HPS SPI", spi_row, kSpiColumns, std::size(kSpiColumns), ZORDEV_HPS_SPI_PROMPTS,
                             "EF,40,18", &ZORDEV_HPS_RECORDS::spi};
const RecordForm kNandForm = {"HPS NAND", nand_row, kNandColumns, std::size(kNandColumns), ZORDEV_HPS_NAND_PROMPTS,
                              "0x2C", &ZORDEV_HPS_RECORDS::nand};

// Every key with what it takes, one per line, for the help and for a
// wrong key.
std::string key_lines(const RecordForm& form) {
  const ZORDEV_HPS_RECORD_FORM& params = form.records();
  std::string text;
  for (DWORD i = 0; i < params.count; ++i)
    text += std::string("  ") + params.keys[i] + ": " + ZORDEV_HPS_RECORDS::rule_words(params, i) + "\n";
  return text;
}

std::vector<std::string> key_names(const RecordForm& form) {
  const ZORDEV_HPS_RECORD_FORM& params = form.records();
  return {params.keys, params.keys + params.count};
}

// KEY=VALUE arguments by key; false (with a message) for an unknown key or
// a malformed argument.
bool parse_assignments(const RecordForm& form, const std::vector<std::string>& arguments,
                       std::map<DWORD, std::string>& given) {
  const ZORDEV_HPS_RECORD_FORM& params = form.records();
  for (const std::string& argument : arguments) {
    const size_t equals = argument.find('=');
    DWORD key = params.count;
    for (DWORD i = 0; equals != std::string::npos && i < params.count; ++i)
      if (argument.compare(0, equals, params.keys[i]) == 0) key = i;
    if (key == params.count) {
      const std::string what = equals == std::string::npos
                                   ? "'" + gen_echo_text(argument) + "' is not KEY=VALUE"
                                   : zordev_cli::unknown_word("key", argument.substr(0, equals), key_names(form));
      std::fprintf(stderr, "zordev: %s\nThe keys of the %s record:\n%s", what.c_str(), form.display_name,
                   key_lines(form).c_str());
      return false;
    }
    given[key] = gen_remove_leading_and_trailing_white_spaces(argument.substr(equals + 1));
  }
  return true;
}

// Asks for one parameter until the answer is accepted; false at the end of
// the input.
bool ask(const RecordForm& form, DWORD index, void* target) {
  for (;;) {
    zordev_cli::prompt(std::string(form.prompts[index]) + ": ");
    std::string line;
    if (!zordev_cli::read_answer_line(line)) {
      zordev_cli::say_no_answer();
      return false;
    }
    std::string error;
    if (ZORDEV_HPS_RECORDS::accept(form.records(), index, gen_remove_leading_and_trailing_white_spaces(line), target,
                                   error))
      return true;
    zordev_cli::print_line("Invalid input: " + error);
  }
}

template <typename Record>
// kExitFound when every parameter is answered. When the input ends first:
// kExitNotFound if the parameter asked had a refused KEY=VALUE (the run
// ends refused, naming it), else kExitUsage.
int fill_record(const RecordForm& form, const std::map<DWORD, std::string>& given, Record& record) {
  const ZORDEV_HPS_RECORD_FORM& params = form.records();
  for (DWORD i = 0; i < params.count; ++i) {
    const auto answer = given.find(i);
    std::string refused;
    if (answer != given.end()) {
      std::string error;
      if (ZORDEV_HPS_RECORDS::accept(params, i, answer->second, record.param_ptr[i], error)) continue;
      refused = std::string(params.keys[i]) + ": " + error;
      zordev_cli::print_line("Invalid input: " + refused);
    }
    if (ask(form, i, record.param_ptr[i])) continue;
    if (refused.empty()) return kExitUsage;
    std::fprintf(stderr, "zordev: refused: %s\n", refused.c_str());
    return kExitNotFound;
  }
  return kExitFound;
}

bool refuse_foreign_section(const RecordForm& form) {
  std::vector<BYTE> section;
  if (ZORDEV_HPS_RECORDS::current_section(form.records(), section)) return false;
  std::fprintf(stderr, "zordev: the %s section of zor_flash.ini is not a list of %s records; not changed\n",
               form.display_name, form.display_name);
  return true;
}

template <typename Record>
int add_record(const RecordForm& form, const std::vector<std::string>& arguments) {
  std::map<DWORD, std::string> given;
  if (!parse_assignments(form, arguments, given)) return kExitUsage;
  if (refuse_foreign_section(form)) return kExitInternalError;
  Record record;
  if (const int filled = fill_record(form, given, record); filled != kExitFound) return filled;
  // The library reads the section again under the lock, held until the
  // write, so that concurrent additions all stay (not while the questions
  // wait for answers).
  ZORDEV_FLASH_INI_WRITE_REPORT report;
  if (!ZORDEV_HPS_RECORDS::append(form.records(), record.param_ptr, report))
    return zordev_cli::settings_write_failed(report.failure);
  zordev_cli::warn_if_set_aside(report.set_aside);
  zordev_cli::print_line(std::string("added the record to the ") + form.display_name + " section of " +
                         ZORDEV_FLASH_INI::settings_path());
  return kExitFound;
}

// The list reads a damaged section as far as it goes; say that it is.
void warn_if_damaged(const RecordForm& form) {
  std::vector<BYTE> section;
  if (!ZORDEV_HPS_RECORDS::current_section(form.records(), section))
    std::fprintf(stderr, "zordev: warning: the %s section of zor_flash.ini is damaged; not all of it is listed\n",
                 form.display_name);
}

// ---- HPS descriptions ----

constexpr const char* kGeneralNames[] = {
    "record_version", "cpu_count",        "cpu_address_bits",   "ocram_size",         "bootrom_base",
    "bootrom_size",   "sdram_window_base", "sdram_window_size", "jtag_ir_length",     "jtag_id_mask",
    "handoff_offset", "watchdog_timeout_ms", "osc1_hz",         "mpu_max_hz",         "l4_max_hz",
    "qspi_ref_clock_hz", "qspi_chip_selects", "qspi_fifo_depth", "nand_chip_selects", "nand_data_width",
    "nand_ecc_sector_bytes", "sdmmc_fifo_depth", "uart_clock_hz", "gpio_bank_count", "pin_count",
    "boot_source_count", "reset_warm_mask"};
// Compares the number of names with the number of words between the two constants. It does not
// notice two names that are swapped.
static_assert(std::size(kGeneralNames) == ZORDEV_HPS_BLOCK_BASE - ZORDEV_HPS_RECORD_VERSION);

constexpr const char* kBlockNames[] = {"qspi_regs", "sdmmc_regs", "fpga_bridge", "nand_regs",
                                       "qspi_data", "nand_data",  "sys_mgr",     "uart0",
                                       "reset_mgr", "clock_mgr",  "gpio0",       "ocram"};
// The position of a name is the block's index within each per-block group, so reordering this
// table relabels words in all of those groups.
static_assert(std::size(kBlockNames) == ZORDEV_HPS_BLOCK_COUNT);

// The name of every word, in word order.
std::vector<std::string> hps_word_names() {
  // The order of the insertions is the word layout itself; moving one group shifts the label of
  // every word after it.
  std::vector<std::string> names = {"id"};
  names.insert(names.end(), std::begin(kGeneralNames), std::end(kGeneralNames));
  // Goes block by block and puts a block's suffixes next to each other: qspi_regs_reset_offset,
  // qspi_regs_reset_bit, then sdmmc_regs_reset_offset. With one id, 27 general names and 12
  // blocks, the base names take positions 28 to 39 and the reset pairs begin at 40.
  const auto per_block = [&names](std::initializer_list<const char*> suffixes) {
    for (const char* block : kBlockNames)
      for (const char* suffix : suffixes) names.push_back(std::string(block) + suffix);
  };
  per_block({"_base"});
  per_block({"_reset_offset", "_reset_bit"});
  per_block({"_clock_offset", "_clock_bit"});
  per_block({"_irq"});
  per_block({"_span"});
  // Three names per pin, kept together: pin0_mux_offset, pin0_function, pin0_pad_config, then the
  // same for pin1. Names are made for the maximum number of pins, not for the pin_count of a
  // record.
  for (DWORD pin = 0; pin < ZORDEV_HPS_MAX_PINS; ++pin)
    for (const char* suffix : {"_mux_offset", "_function", "_pad_config"})
      names.push_back("pin" + std::to_string(pin) + suffix);
  for (DWORD source = 0; source < ZORDEV_HPS_MAX_BOOT_SOURCES; ++source)
    for (const char* suffix : {"_code", "_block"}) names.push_back("boot" + std::to_string(source) + suffix);
  // Numbers the remaining words from 0, so the word at ZORDEV_HPS_SPARE is called spare0.
  for (DWORD spare = ZORDEV_HPS_SPARE; spare < ZORDEV_HPS_WORD_COUNT; ++spare)
    names.push_back("spare" + std::to_string(spare - ZORDEV_HPS_SPARE));
  return names;
}

int select_hps(const std::string& text, Format format) {
  zordev_cli::Output out(format);
  unsigned long long id = 0;
  if (!zordev_cli::parse_number(text, &id) || id > 0xFFFFFFFFull) {
    std::fprintf(stderr, "zordev: '%s' is not a 32-bit number\n", gen_echo_text(text).c_str());
    return kExitUsage;
  }
  ZORDEV_HPS_MGR* manager = ZORDEV_HPS_MGR::get_mgr();
  if (!manager->set_current_hps(static_cast<DWORD>(id))) {
    std::fprintf(stderr, "zordev: no HPS with identifier 0x%08llX\n", id);
    return kExitNotFound;
  }
  const ZORDEV_HPS_STRUCTURE* record = manager->get_current_hps();
  const std::vector<std::string> names = hps_word_names();
  Members members;
  for (DWORD word = 0; word < ZORDEV_HPS_WORD_COUNT; ++word)
    members.push_back(plain_field(names[word], record->word[word]));
  out.record(members);
  return kExitFound;
}

// ---- Commands ----

template <typename Manager, typename Record>
void add_list_command(CLI::App& group, int& status, const char* name, const RecordForm& form) {
  CLI::App* list = group.add_subcommand(name, std::string("List the ") + form.display_name + " flash devices");
  const auto format = std::make_shared<zordev_cli::FormatOption>(*list, Format::Table);
  list->footer(std::string("Example: zordev hps ") + name + " --format csv");
  CLI::App* add = list->add_subcommand(
      "add", std::string("Define a flash device and append it to the ") + form.display_name + " section");
  auto assignments = std::make_shared<std::vector<std::string>>();
  add->add_option("KEY=VALUE", *assignments, "Answers given in advance; the others are asked");
  add->footer(std::string("Keys, in the order they are asked, and what each takes:\n") + key_lines(form) +
              "A wrong answer is asked again; end of input ends with nothing written (exit 64).\n"
              "Example: zordev hps " + name + " add " + form.records().keys[0] + "=" + form.example_answer);
  add->callback([&status, &form, assignments] { status = add_record<Record>(form, *assignments); });
  list->callback([&status, &form, format, add] {
    if (add->parsed()) return;
    zordev_cli::Output out(format->format());
    warn_if_damaged(form);
    print_list(form, *Manager::get_mgr(), out);
    status = kExitFound;
  });
}

}  // namespace

void zordev_cli::add_hps_commands(CLI::App& hps_group, int& status) {
  CLI::App* group = &hps_group;
  group->require_subcommand(1);
  add_list_command<ZORDEV_HPS_SPI_MGR, ZORDEV_HPS_SPI_STRUCTURE>(*group, status, "spi", kSpiForm);
  add_list_command<ZORDEV_HPS_NAND_MGR, ZORDEV_HPS_NAND_STRUCTURE>(*group, status, "nand", kNandForm);

  CLI::App* select = group->add_subcommand("select", "The HPS description with identifier ID");
  auto id = std::make_shared<std::string>();
  select->add_option("ID", *id, "Identifier, decimal or 0x-prefixed hexadecimal")->required();
  const auto format = std::make_shared<zordev_cli::FormatOption>(*select, Format::Kv);
  select->footer("Example: zordev hps select 0x4BA00477");
  select->callback([&status, id, format] { status = select_hps(*id, format->format()); });
}
