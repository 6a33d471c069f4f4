// The HPS selection and the SPI and NAND flash lists.
#include "zordev/zordev_hps_mgr.h"

#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "zordev/host/host_gen.h"
#include "zordev/zordev_hps_tables.h"

namespace {

// Keeps three singletons created on first use: one holds an index into the built-in HPS table, the
// other two own lists of SPI and NAND flash records. Each list constructor decodes the user
// section through read_user_records, then converts the built-in rows, and both paths add records
// through adopt. The main list owns the records, while the user list points at some of the same
// objects.
const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

// Appends one record that the lists now own; nothing leaks if growing the
// vectors fails.
template <typename Record>
void adopt(std::vector<Record*>& list, std::vector<Record*>* user_list, std::unique_ptr<Record> record) {
  // Both reserves come before release() because they can throw, and until then the unique_ptr
  // still owns the record. The push_backs then have room and cannot fail.
  list.reserve(list.size() + 1);
  if (user_list != nullptr) user_list->reserve(user_list->size() + 1);
  list.push_back(record.release());
  if (user_list != nullptr) user_list->push_back(list.back());
}

// Deletes the records, the last first.
template <typename Record>
void delete_records(std::vector<Record*>& list) {
  while (!list.empty()) {
    delete list.back();
    list.pop_back();
  }
}

// Deletes what a constructor appended unless it finished.
template <typename Record>
class ListGuard {
 public:
  explicit ListGuard(std::vector<Record*>& list) : m_list(list) {}
  ~ListGuard() {
    if (!m_done) delete_records(m_list);
  }
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;
  void done() { m_done = true; }

 private:
  std::vector<Record*>& m_list;
  bool m_done = false;
};

struct SectionFormat {
  ZORDEV_FLASH_INI_ENUM section;
  const char* tag;
  const ZORDEV_PARAM_TYPE* types;
  DWORD count;
};

// The records of a section: its tag, then record images back to back. A
// record that does not decode ends the list.
template <typename Record>
void read_user_records(const SectionFormat& format, std::vector<Record*>& list, std::vector<Record*>& user_list) {
  DWORD size = 0;
  const std::unique_ptr<BYTE[]> data(ZORDEV_FLASH_INI::read_flash_ini_data(format.section, size));
  // The size test runs before memcmp, so 32 bytes are there to compare. A section of exactly 32
  // bytes is a bare tag and yields no records.
  if (!data || size <= ZORDEV_HPS_INI_TAG_SIZE || std::memcmp(data.get(), format.tag, ZORDEV_HPS_INI_TAG_SIZE) != 0)
    return;
  // One scratch record serves the whole loop: values are decoded through its param_ptr, and the
  // copy constructor then gives each kept record pointers to its own members.
  Record scratch;
  DWORD index = ZORDEV_HPS_INI_TAG_SIZE;
  while (ZORDEV_FLASH_INI::assign_flash_ini_data(data.get(), index, size, format.count, format.types,
                                                 scratch.param_ptr)) {
    adopt(list, &user_list, std::make_unique<Record>(scratch));
    if (index >= size) break;
  }
}

template <typename Record, typename Row, typename Make>
void append_builtin_records(std::vector<Record*>& list, std::span<const Row> rows, Make make) {
  // The null user list keeps built-in records out of get_user_list. Record is named explicitly
  // because it cannot be deduced from nullptr.
  for (const Row& row : rows) adopt<Record>(list, nullptr, make(row));
}

std::unique_ptr<ZORDEV_HPS_SPI_STRUCTURE> make_spi_record(const zordev::hps::SpiRow& row) {
  // Arguments are matched by position and many are DWORDs, so a swapped pair would still compile.
  return std::make_unique<ZORDEV_HPS_SPI_STRUCTURE>(
      row.siid, row.mask, row.ext_siid, row.ext_mask, row.manufacturer, row.name, row.flash_bit_size,
      row.sector_byte_size, row.page_byte_size, row.bulk_erase_time, row.bulk_erase_interval_wait_time,
      row.sector_erase_time, row.page_program_time, row.program_time, row.die_size, row.speed_mode,
      row.byte4_se_opcode, row.byte4_pp_opcode, row.byte4_read_opcode);
}

std::unique_ptr<ZORDEV_HPS_NAND_STRUCTURE> make_nand_record(const zordev::hps::NandRow& row) {
  return std::make_unique<ZORDEV_HPS_NAND_STRUCTURE>(row.manufacturer_id, row.device_id, row.flash_byte_size);
}

}  // namespace

// ---- ZORDEV_HPS_MGR ----

ZORDEV_HPS_MGR* ZORDEV_HPS_MGR::m_mgr = nullptr;

ZORDEV_HPS_MGR* ZORDEV_HPS_MGR::get_mgr() {
  if (m_mgr == nullptr) m_mgr = new ZORDEV_HPS_MGR();
  return m_mgr;
}

void ZORDEV_HPS_MGR::delete_mgr() {
  delete m_mgr;
  m_mgr = nullptr;
}

bool ZORDEV_HPS_MGR::set_current_hps(DWORD id) {
  // Cleared first, so an unknown id also drops an earlier selection. If two records shared an id,
  // the first would win.
  m_current_hps = INVALID_DWORD;
  const auto records = zordev::hps::hps_records();
  for (DWORD index = 0; index < records.size(); ++index) {
    if (records[index].word[ZORDEV_HPS_ID] != id) continue;
    m_current_hps = index;
    return true;
  }
  return false;
}

const ZORDEV_HPS_STRUCTURE* ZORDEV_HPS_MGR::get_current_hps() const {
  const auto records = zordev::hps::hps_records();
  // The range test also covers the unselected state, as INVALID_DWORD lies beyond the table.
  return m_current_hps < records.size() ? &records[m_current_hps] : nullptr;
}

// ---- ZORDEV_HPS_SPI_MGR ----

ZORDEV_HPS_SPI_MGR* ZORDEV_HPS_SPI_MGR::m_mgr = nullptr;

ZORDEV_HPS_SPI_MGR* ZORDEV_HPS_SPI_MGR::get_mgr() {
  // If the constructor throws, m_mgr stays null and the next call tries again.
  if (m_mgr == nullptr) m_mgr = new ZORDEV_HPS_SPI_MGR();
  return m_mgr;
}

void ZORDEV_HPS_SPI_MGR::delete_mgr() {
  delete m_mgr;
  m_mgr = nullptr;
}

ZORDEV_HPS_SPI_MGR::ZORDEV_HPS_SPI_MGR() {
  // A destructor does not run for an object whose constructor threw, so the guard deletes the
  // records already appended.
  ListGuard guard(m_list);
  initialize_ini_file();
  append_builtin_records(m_list, zordev::hps::spi_rows(), make_spi_record);
  guard.done();
}

// Only m_list is deleted; m_user_list holds the same pointers, and deleting through it too would
// free them twice.
ZORDEV_HPS_SPI_MGR::~ZORDEV_HPS_SPI_MGR() { delete_records(m_list); }

void ZORDEV_HPS_SPI_MGR::initialize_ini_file() {
  read_user_records({ZORDEV_FLASH_INI_ENUM::HPS_SPI, ZORDEV_HPS_SPI_INI_TAG, ZORDEV_HPS_SPI_PARAM_TYPES,
                     ZORDEV_HPS_SPI_PARAM_COUNT},
                    m_list, m_user_list);
}

// ---- ZORDEV_HPS_NAND_MGR ----

ZORDEV_HPS_NAND_MGR* ZORDEV_HPS_NAND_MGR::m_mgr = nullptr;

ZORDEV_HPS_NAND_MGR* ZORDEV_HPS_NAND_MGR::get_mgr() {
  if (m_mgr == nullptr) m_mgr = new ZORDEV_HPS_NAND_MGR();
  return m_mgr;
}

void ZORDEV_HPS_NAND_MGR::delete_mgr() {
  // Deleting null does nothing, so this may be called before get_mgr or twice in a row.
  delete m_mgr;
  m_mgr = nullptr;
}

ZORDEV_HPS_NAND_MGR::ZORDEV_HPS_NAND_MGR() {
  ListGuard guard(m_list);
  initialize_ini_file();
  append_builtin_records(m_list, zordev::hps::nand_rows(), make_nand_record);
  guard.done();
}

ZORDEV_HPS_NAND_MGR::~ZORDEV_HPS_NAND_MGR() { delete_records(m_list); }

void ZORDEV_HPS_NAND_MGR::initialize_ini_file() {
  // The type table, its count and the order set in point_params must agree, since each value is
  // stored through the pointer at its position.
  read_user_records({ZORDEV_FLASH_INI_ENUM::HPS_NAND, ZORDEV_HPS_NAND_INI_TAG, ZORDEV_HPS_NAND_PARAM_TYPES,
                     ZORDEV_HPS_NAND_PARAM_COUNT},
                    m_list, m_user_list);
}
