// Flash records as the CLI shows, filters, dumps and compares them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output.h"
#include "zordev/zordev_flash_manager.h"

namespace zordev_cli {

// The installed database loaded for a chain of `device_count` devices, with
// the user-defined flash of the definition setting; a setting that gives
// none is warned about on stderr, naming it and why.
ZORDEV_FLASH_MANAGER loaded_flash_manager(DWORD device_count);

// Every member, with ID bytes and masks in hex and sizes also in human units
// for people; the JSON values are the stored numbers.
Record flash_fields(const ZORDEV_SFL_FLASH_INFO& record);

// The list as people read it: one line per record.
Summary flash_summary(const std::vector<const ZORDEV_SFL_FLASH_INFO*>& records, const std::vector<unsigned>& slots);

// The identification bytes a record matches, in position order ("20 BA 19";
// "RES 14" for a silicon ID).
std::string id_text(const ZORDEV_SFL_FLASH_INFO& record);

// "20,BA,19": hexadecimal bytes separated by commas, with or without "0x".
bool parse_id_bytes(const std::string& text, std::vector<BYTE>* bytes);

// A size with its unit said plainly: "16MiB", "16MB" and "16M" + "B" are
// bytes, "128Mbit" bits; K, M and G are powers of 1024. In bits; empty when
// the text is no such size.
std::optional<unsigned long long> parse_size_bits(const std::string& text);

struct FlashFilter {
  std::string maker;
  std::vector<BYTE> id_prefix;
  std::optional<unsigned long long> min_bits;
  std::optional<unsigned long long> max_bits;
  std::string voltage;
  bool gated = false;
  bool ungated = false;
  bool accepts(const ZORDEV_SFL_FLASH_INFO& record) const;
};

// Per maker (in order of first appearance): records, distinct part names
// and the capacities they span.
struct MakerTotal {
  std::string name;
  unsigned records = 0;
  unsigned parts = 0;
  unsigned long long smallest_bits = 0;
  unsigned long long largest_bits = 0;
};
std::vector<MakerTotal> maker_totals(const std::vector<ZORDEV_SFL_FLASH_INFO>& records);

// The Flash Info CSV text that compiles to exactly these records; empty,
// with the reason in `error`, when a record has a value no CSV row can hold.
std::string flash_source(const std::vector<ZORDEV_SFL_FLASH_INFO>& records, std::string& error);

// Compares two lists of records (record by record, matched by maker, name
// and their order among records of that name).
std::vector<Difference> flash_differences(const std::vector<ZORDEV_SFL_FLASH_INFO>& before,
                                          const std::vector<ZORDEV_SFL_FLASH_INFO>& after);

}  // namespace zordev_cli
