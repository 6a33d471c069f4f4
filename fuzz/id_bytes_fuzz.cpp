// Fuzz target: identification bytes as people type them, then mapped. The
// reader gives bytes or a message naming the forms, never both; what it reads
// prints back to the same bytes; and whatever answer it reads, the mapping
// of the shipped records, its explanation and the diagnosis of a miss never
// report and agree with each other.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_flash_diagnosis.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_match.h"
#include "zordev/zordev_id_bytes.h"

namespace {

const ZORDEV_FLASH_MANAGER& shipped() {
  static const ZORDEV_FLASH_MANAGER* manager = [] {
    zordev_fuzz::silence_stdout();
    cfg_set_value("ZOR_DEVICE_DB_DIR", zordev_fuzz::shipped_share_dir());
    return new ZORDEV_FLASH_MANAGER(false, 1, false, false);
  }();
  return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<BYTE> bytes;
  std::string error;
  const bool read = ZORDEV_ID_BYTES::parse(text, bytes, error);
  if (read != error.empty() || read == bytes.empty()) zordev_fuzz::finding("bytes and a message, or neither");
  if (!read) return 0;
  std::vector<BYTE> again;
  if (!ZORDEV_ID_BYTES::parse(ZORDEV_ID_BYTES::text(bytes), again, error) || again != bytes)
    zordev_fuzz::finding("the printed bytes do not read back");
  ZORDEV_FLASH_MANAGER manager = shipped();
  zordev_fuzz::must_not_report("mapping an answer", [&] {
    const DWORD count = static_cast<DWORD>(bytes.size());
    for (const bool silicon : {false, true}) {
      const bool mapped = manager.flash_id_database_mapping(silicon, 0, bytes.data(), count);
      const ZORDEV_FLASH_MATCH_REPORT report = ZORDEV_FLASH_MATCH::explain(manager, silicon, bytes.data(), count);
      if (report.found != mapped || (mapped && report.slot != manager.get_flash_mapping_index(0, false)))
        zordev_fuzz::finding("the explanation names another record than the mapping");
      if (report.ambiguous && report.variants.empty()) zordev_fuzz::finding("ambiguous without variants");
      if (!mapped) ZORDEV_FLASH_DIAGNOSIS::diagnose(manager, bytes.data(), count);
    }
  });
  return 0;
}
