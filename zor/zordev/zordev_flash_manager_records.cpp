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

// Decodes a compiled database straight into a returned vector, through the same head check, record
// reader and end checks as the loader, with version and counts kept in locals.
const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

}  // namespace

std::vector<ZORDEV_SFL_FLASH_INFO> ZORDEV_FLASH_MANAGER::read_stored_records(FIO_PATH database_file) {
  using namespace zordev::flash;
  const zordev::database_file::Payload section = zordev::database_file::read(database_file.fullpath(), kDatabaseFormat);
  const STREAM_SCOPE scope(*this, section.data.get(), section.size);
  BYTE* data = section.data.get();
  DWORD index = 0;
  DWORD version = 0;
  DWORD count = 0;
  DWORD members = 0;
  read_database_head(data, index, version, count, members);
  std::vector<ZORDEV_SFL_FLASH_INFO> records(count);
  for (ZORDEV_SFL_FLASH_INFO& record : records) {
    zordev::byte_stream::Cursor in(data, section.size, index, kFile);
    read_record(in, record);
    index = in.index();
    confirm_data_type_end(data, index);
  }
  confirm_database_end(data, index);
  return records;
}
