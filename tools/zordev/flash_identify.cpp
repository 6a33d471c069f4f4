// zordev flash identify: the library maps the answer and compares the SFDP
// table with the record (ZORDEV_FLASH_MATCH, ZORDEV_FLASH_IDENTIFY); this
// file gathers the inputs and presents the result as one record.
#include "flash_identify.h"

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "cli.h"
#include "flash_diagnosis_print.h"
#include "flash_records.h"
#include "source_checks.h"
#include "zordev/zordev_flash_complement.h"
#include "zordev/zordev_flash_identify.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_match.h"
#include "zordev/zordev_id_bytes.h"
#include "zordev/zordev_sfdp.h"

namespace zordev_cli {
namespace {

// The answer, the SFDP table and the names Linux gave the part.
struct Inputs {
  std::vector<BYTE> id;
  std::string id_from;  // "ID_BYTES" or the jedec_id file
  std::string sfdp_path;
  std::vector<BYTE> sfdp;
  std::string partname;
  std::string manufacturer;
};

int usage(const std::string& message) {
  std::fprintf(stderr, "zordev: %s\n", message.c_str());
  return kExitUsage;
}

// A file's bytes as the reads give them. Each file read here is an SFDP
// dump or a short text: one larger than a dump can be is refused unread.
// "" when read, else why not.
std::string read_file(const std::string& path, std::vector<BYTE>& bytes) {
  return read_failure(path, ZORDEV_SFDP::LARGEST_DUMP, "an SFDP dump", bytes, FileLength::AsRead);
}

std::string trimmed_text(const std::vector<BYTE>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  const size_t end = text.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// DIR/jedec_id (hexadecimal text), DIR/sfdp (absent when the part or the
// kernel gives none), DIR/partname and DIR/manufacturer (absent for parts
// the kernel knows only by SFDP).
int read_sysfs(const std::string& dir, Inputs& inputs) {
  const std::string jedec_id = dir + "/jedec_id";
  std::vector<BYTE> bytes;
  if (const std::string failure = read_file(jedec_id, bytes); !failure.empty()) {
    std::fprintf(stderr, "zordev: %s (give the spi-nor directory of the flash, e.g. "
                         "/sys/bus/spi/devices/spi0.0/spi-nor)\n", failure.c_str());
    return kExitInternalError;
  }
  std::vector<BYTE> id;
  std::string error;
  if (!ZORDEV_ID_BYTES::parse(trimmed_text(bytes), id, error)) {
    std::fprintf(stderr, "zordev: %s: %s\n", jedec_id.c_str(), error.c_str());
    return kExitInternalError;
  }
  if (!inputs.id.empty() && inputs.id != id)
    return usage("ID_BYTES " + ZORDEV_ID_BYTES::text(inputs.id) + " differ from " + jedec_id + " (" +
                 ZORDEV_ID_BYTES::text(id) + "); give one of them");
  inputs.id = id;
  inputs.id_from = jedec_id;
  if (read_file(dir + "/partname", bytes).empty()) inputs.partname = trimmed_text(bytes);
  if (read_file(dir + "/manufacturer", bytes).empty()) inputs.manufacturer = trimmed_text(bytes);
  if (read_file(dir + "/sfdp", bytes).empty() && !bytes.empty()) {
    inputs.sfdp_path = dir + "/sfdp";
    inputs.sfdp = std::move(bytes);
  }
  return kExitFound;
}

int gather(const FlashIdentifyOptions& options, Inputs& inputs) {
  if (!options.sfdp.empty() && !options.sysfs.empty()) return usage("--sfdp and --sysfs exclude each other");
  if (options.id.empty() && options.sysfs.empty()) return usage("give ID_BYTES, or --sysfs DIR that holds them");
  if (!options.id.empty()) {
    if (!read_id_bytes("ID_BYTES", options.id, inputs.id)) return kExitUsage;
    inputs.id_from = "ID_BYTES";
  }
  if (!options.sysfs.empty()) return read_sysfs(options.sysfs, inputs);
  if (options.sfdp.empty()) return kExitFound;
  inputs.sfdp_path = options.sfdp;
  if (const std::string failure = read_file(options.sfdp, inputs.sfdp); !failure.empty()) {
    std::fprintf(stderr, "zordev: %s\n", failure.c_str());
    return kExitInternalError;
  }
  return kExitFound;
}

Field text_field(const std::string& name, const std::string& text) { return {name, json_text(text), text}; }

// A record of the library's (X(type, name) members) as one JSON object.
#define ZORDEV_CLI_MEMBER_JSON(type, name) object[#name] = member_json(item.name);
#define ZORDEV_CLI_ITEM_JSON(Type, MEMBERS)                             \
  nlohmann::ordered_json item_json(const Type& item) {                  \
    nlohmann::ordered_json object = nlohmann::ordered_json::object();   \
    MEMBERS(ZORDEV_CLI_MEMBER_JSON)                                     \
    return object;                                                      \
  }
ZORDEV_CLI_ITEM_JSON(ZORDEV_FLASH_AGREEMENT, ZORDEV_FLASH_AGREEMENT_MEMBERS)
ZORDEV_CLI_ITEM_JSON(ZORDEV_SFDP_DEFAULT, ZORDEV_SFDP_DEFAULT_MEMBERS)
ZORDEV_CLI_ITEM_JSON(ZORDEV_SFDP_UNHELD, ZORDEV_SFDP_UNHELD_MEMBERS)
#undef ZORDEV_CLI_ITEM_JSON
#undef ZORDEV_CLI_MEMBER_JSON

Field agreement_field(const ZORDEV_FLASH_AGREEMENT& agreement) {
  const std::string text = std::string(agreement.agrees ? "agrees" : "DISAGREES") + ": SFDP " + agreement.sfdp +
                           ", record " + agreement.record + " (" + agreement.rule + ")";
  return {"sfdp_" + agreement.member, item_json(agreement), text};
}

std::string geometry(const ZORDEV_SFL_FLASH_INFO& record) {
  return human_bytes(record.device_bit_size / 8) + ", " + human_bytes(record.device_sector_byte) + " sectors, " +
         std::to_string(record.die_count) + " die(s), 4-byte addresses " + (record.byte4_addressing ? "yes" : "no") +
         ", " + record.asc_voltage;
}

// The definition `flash define --sfdp` would make of an unknown part.
void add_definition(Record& fields, const Inputs& inputs, const ZORDEV_SFDP_FIELDS& sfdp) {
  const ZORDEV_SFDP_DEFINITION definition =
      ZORDEV_SFDP::definition(sfdp, inputs.id.data(), static_cast<DWORD>(inputs.id.size()));
  const ZORDEV_FLASH_ANSWERS& answers = definition.answers;
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  std::string text;
  for (const auto& [field, value] : answers) {
    object[field] = json_text(value);
    text += (text.empty() ? "" : " ") + field + "=" + value;
  }
  fields.push_back({"definition", object, text});
  const auto json_of = [](const auto& item) { return item_json(item); };
  fields.push_back(list_field("definition_defaults", definition.defaults, json_of,
                                 [](const ZORDEV_SFDP_DEFAULT& taken) {
                                   return taken.field + " = " + taken.value + ": " + taken.reason;
                                 }));
  fields.push_back(list_field("definition_unheld", definition.unheld, json_of, [](const ZORDEV_SFDP_UNHELD& size) {
    return size.field + ": " + std::to_string(size.bytes) + " bytes, no whole number of " + human_bytes(size.unit_bytes);
  }));
  std::vector<std::string> refusals;
  ZORDEV_FLASH_MANAGER(false, 1, true, false).gen_flash_ini_from_answers({answers}, refusals);
  fields.push_back(list_field("definition_refused", refusals));
  fields.push_back(list_field("sfdp_not_given", sfdp.not_given));
  std::string id = ZORDEV_ID_BYTES::text(inputs.id);
  for (char& c : id) c = c == ' ' ? ',' : c;
  fields.push_back(text_field("define_with", "zordev flash define --sfdp " + inputs.sfdp_path + " --id " + id +
                                                 " --set asc_voltage=VOLTAGE: the part's supply voltage from its "
                                                 "datasheet (SFDP states none, and a wrong voltage can damage a part)"));
}

// The part's SFDP table, when one was given, as the library reads it.
int parse_sfdp(const Inputs& inputs, ZORDEV_SFDP_FIELDS& sfdp) {
  if (inputs.sfdp.empty()) return kExitFound;
  std::string refusal;
  if (inputs.sfdp.size() > 0xFFFFFFFFu ||
      !ZORDEV_SFDP::parse(inputs.sfdp.data(), static_cast<DWORD>(inputs.sfdp.size()), sfdp, refusal)) {
    std::fprintf(stderr, "zordev: %s is no SFDP table the library reads: %s\n", inputs.sfdp_path.c_str(),
                 refusal.c_str());
    return kExitInternalError;
  }
  return kExitFound;
}

// Each member the table states against the record, and which variants of
// an ambiguous answer the table fits; kExitContradicted when a member
// disagrees.
int add_comparison(Record& fields, std::string& verdict, const ZORDEV_FLASH_MANAGER& manager,
                   const ZORDEV_FLASH_MATCH_REPORT& match, const ZORDEV_SFDP_FIELDS& sfdp) {
  const ZORDEV_SFL_FLASH_INFO* records = manager.get_flash_database();
  std::vector<std::string> disagreeing;
  for (const ZORDEV_FLASH_AGREEMENT& agreement : ZORDEV_FLASH_IDENTIFY::compare(sfdp, records[match.slot])) {
    fields.push_back(agreement_field(agreement));
    if (!agreement.agrees) disagreeing.push_back(agreement.member);
  }
  std::vector<std::string> fitting;
  for (size_t i = 0; i < match.variant_slots.size(); ++i)
    if (ZORDEV_FLASH_IDENTIFY::agrees(ZORDEV_FLASH_IDENTIFY::compare(sfdp, records[match.variant_slots[i]])))
      fitting.push_back(match.variants[i]);
  if (match.ambiguous) fields.push_back(list_field("sfdp_fits_variants", fitting));
  fields.push_back(list_field("sfdp_notes", sfdp.notes));
  if (disagreeing.empty()) {
    verdict += "; its SFDP table agrees with the record";
    return kExitFound;
  }
  std::string members;
  for (const std::string& member : disagreeing) members += (members.empty() ? "" : ", ") + member;
  verdict += "; its SFDP table CONTRADICTS the record in " + members +
             ": do not program with this record (read the ID again, or define the part from its table)";
  return kExitContradicted;
}

// The record the answer reached and why, then the comparison with the table.
int add_found(Record& fields, std::string& verdict, const ZORDEV_FLASH_MANAGER& manager,
              const ZORDEV_FLASH_MATCH_REPORT& match, const ZORDEV_SFDP_FIELDS* sfdp) {
  const ZORDEV_SFL_FLASH_INFO& record = manager.get_flash_database()[match.slot];
  fields.push_back({"record", flash_json(record),
                    match.record + ": " + geometry(record) + " (slot " + std::to_string(match.slot) + ")"});
  fields.push_back(match_field(match));
  // What the record cannot carry: a complement bit that inverts its protect patterns.
  const std::string complement = ZORDEV_FLASH_COMPLEMENT::bit_of(record);
  if (!complement.empty())
    fields.push_back({"status_complement", json_text(complement), ZORDEV_FLASH_COMPLEMENT::note_of(record)});
  verdict = "identified as " + match.record + (match.ambiguous ? " (ambiguous: see match)" : "");
  return sfdp == nullptr ? kExitFound : add_comparison(fields, verdict, manager, match, *sfdp);
}

// No record: the diagnosis of the answer (or the unloaded record it is of),
// and the definition the table would give.
int add_not_found(Record& fields, std::string& verdict, const ZORDEV_FLASH_MANAGER& manager,
                  const ZORDEV_FLASH_MATCH_REPORT& match, const Inputs& inputs, const ZORDEV_SFDP_FIELDS* sfdp) {
  for (Field& field : diagnosis_fields(manager, inputs.id))
    if (field.name != "id_bytes") fields.push_back(std::move(field));
  if (sfdp != nullptr) add_definition(fields, inputs, *sfdp);
  verdict = match.gated_record.empty()
                ? "no record matches " + ZORDEV_ID_BYTES::text(inputs.id)
                : "no loaded record may take " + ZORDEV_ID_BYTES::text(inputs.id) + ": it is the answer of " +
                      match.gated_record + ", which " + match.gated_setting + " loads";
  return kExitNotFound;
}

}  // namespace

int run_flash_identify(const FlashIdentifyOptions& options, Format format) {
  Output out(format);
  Inputs inputs;
  if (const int status = gather(options, inputs); status != kExitFound) return status;
  ZORDEV_SFDP_FIELDS sfdp;
  if (const int status = parse_sfdp(inputs, sfdp); status != kExitFound) return status;
  const ZORDEV_SFDP_FIELDS* table = inputs.sfdp.empty() ? nullptr : &sfdp;

  if (const int status = check_installed_flash(); status != kExitFound) return status;
  ZORDEV_FLASH_MANAGER manager = loaded_flash_manager(1);
  const DWORD count = static_cast<DWORD>(inputs.id.size());
  const ZORDEV_FLASH_MATCH_REPORT match = ZORDEV_FLASH_MATCH::explain(manager, false, inputs.id.data(), count);
  Record fields = {text_field("id_bytes", ZORDEV_ID_BYTES::text(inputs.id)), text_field("id_from", inputs.id_from)};
  if (!options.sysfs.empty()) {
    fields.push_back(text_field("linux_partname", inputs.partname));
    fields.push_back(text_field("linux_manufacturer", inputs.manufacturer));
  }
  fields.push_back(text_field("sfdp", table != nullptr ? inputs.sfdp_path : "none"));
  fields.push_back(plain_field("found", match.found));
  std::string verdict;
  const int status = match.found ? add_found(fields, verdict, manager, match, table)
                                 : add_not_found(fields, verdict, manager, match, inputs, table);
  fields.push_back(text_field("verdict", verdict));
  out.record(fields);
  return status;
}

}  // namespace zordev_cli
