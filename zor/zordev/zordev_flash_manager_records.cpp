// The stored records of a compiled flash database, read as they are, for
// tools that compare databases or write their source back.
#include <vector>

#include "zordev/host/host_gen.h"
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_database_file.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_manager_internal.h"

using zordev::flash::kFile;

namespace {

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

}  // namespace

std::vector<ZORDEV_SFL_FLASH_INFO> ZORDEV_FLASH_MANAGER::read_stored_records(FIO_PATH database_file) {
  using namespace zordev::flash;
  const zordev::database_file::Payload section = zordev::database_file::read(database_file.fullpath(), kDatabaseFormat);
  const STREAM_SCOPE scope(*this, section.data.get(), section.size);
  BYTE* data = section.data.get();
  DWORD index = 0;
  ZORDEV_CHECK(kFile, get_dword(data, index) == kFormatVersion, "Mismatch version between flash file and reader");
  const DWORD count = get_dword(data, index);
  const DWORD members = get_dword(data, index);
  ZORDEV_CHECK(kFile, count > 0 && members > 0, "m_flash_count > 0 && m_type_count > 0");
  ZORDEV_CHECK(kFile, members == TOTAL_DATABASE_MEMBER, "m_type_count == TOTAL_DATABASE_MEMBER");
  ZORDEV_CHECK(kFile, count <= (section.size - index) / kRecordFixedBytes, "m_flash_count <= (size - 12) / 85");
  std::vector<ZORDEV_SFL_FLASH_INFO> records(count);
  const zordev::byte_stream::Reader reader(data, section.size, kFile);
  for (ZORDEV_SFL_FLASH_INFO& record : records) {
    visit_members(record, [&](DWORD, const char*, auto& member) {
      zordev::byte_stream::read_member<zordev::byte_stream::Dialect::Flash>(reader, index, member);
    });
    confirm_data_type_end(data, index);
  }
  confirm_database_end(data, index);
  return records;
}
