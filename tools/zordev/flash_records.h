// Flash records as the CLI shows, filters, dumps and compares them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output.h"
#include "zordev/zordev_flash_manager.h"

namespace zordev_cli {

// 0 when the installed database may be loaded; else 2, said on stderr
// (which file, why, and what sets its directory).
int check_installed_flash();

// The installed database loaded for a chain of `device_count` devices, with
// the user-defined flash of the definition setting; a setting that gives
// none is warned about on stderr, naming it and why.
ZORDEV_FLASH_MANAGER loaded_flash_manager(DWORD device_count);

// Every member, with ID bytes and masks in hex and sizes also in human units
// for people; the JSON values are the stored numbers.
Record flash_fields(const ZORDEV_SFL_FLASH_INFO& record);
// The same as one JSON object of the stored values by member name.
nlohmann::ordered_json flash_json(const ZORDEV_SFL_FLASH_INFO& record);

// A record in a list, with its slot: its place among the stored records of
// zor_flash.pcf, the same in every list; none for the user-defined flash.
struct ListedRecord {
  const ZORDEV_SFL_FLASH_INFO* record;
  std::optional<unsigned> slot;
};

// The list as people read it: one line per record, a stored one's ID
// bytes read among the `stored` records.
Summary flash_summary(const std::vector<ListedRecord>& records, const std::vector<ZORDEV_SFL_FLASH_INFO>& stored);

// The stored slot of each loaded record: the loaded records are the stored
// ones that their settings enable, in stored order, after the user-defined
// flash (`user_flash`).
std::vector<ListedRecord> loaded_slots(const ZORDEV_SFL_FLASH_INFO* loaded, size_t count, bool user_flash,
                                       const std::vector<ZORDEV_SFL_FLASH_INFO>& stored);

// Whether a record loads only with its ZOR_ALLOW_<ini> setting on.
bool is_gated(const ZORDEV_SFL_FLASH_INFO& record);

// The identification bytes of an answer that selects a listed record
// ("20 BA 19", ZORDEV_FLASH_MATCH::answer_of) as ZORDEV_ID_BYTES reads them,
// after "RES" for a silicon ID.
std::string id_text(const ListedRecord& listed, const std::vector<ZORDEV_SFL_FLASH_INFO>& stored);

// The identification bytes of an argument or option (one word or several),
// read by the library's one reader (ZORDEV_ID_BYTES); false after saying on
// stderr what `what` accepts.
bool read_id_bytes(const char* what, const std::vector<std::string>& words, std::vector<BYTE>& bytes);

// A size with its unit said plainly: "16MiB", "16MB" and "16mB" are bytes,
// "128Mbit" and "128Mb" bits (B bytes, b bits, as datasheets write them);
// K, M and G (either case) are powers of 1024. In bits; empty when the text
// is no such size.
std::optional<unsigned long long> parse_size_bits(const std::string& text);

// Whether a part name as people write it names the record's part: letter
// case and marks other than letters and digits ignored; the maker's letters
// in front of the first digit may be left out ("25Q128JV" for W25Q128JV);
// a shorter name names every part it begins ("W25Q128"), a longer one the
// part it begins with when letters follow (a marking "W25Q128JVSIQ").
bool names_part(const std::string& name, const std::string& part);

struct FlashFilter {
  std::string maker;
  std::string name;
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
  unsigned gated = 0;
  unsigned parts = 0;
  unsigned long long smallest_bits = 0;
  unsigned long long largest_bits = 0;
};
std::vector<MakerTotal> maker_totals(const std::vector<ZORDEV_SFL_FLASH_INFO>& records);

// Compares two lists of records (record by record, matched by maker, name
// and their order among records of that name).
std::vector<Difference> flash_differences(const std::vector<ZORDEV_SFL_FLASH_INFO>& before,
                                          const std::vector<ZORDEV_SFL_FLASH_INFO>& after);

}  // namespace zordev_cli
