// Internal: the flash check's readers of a table and its sources file, which
// the tests and the coverage tool reach through the library's objects
// (zordev_internal); the shared library does not export them.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_fio.h"
#include "zordev/host/host_types.h"
#include "zordev/zordev_flash_check.h"

// One row of a sources file, X(type, name), in column order.
#define ZORDEV_FLASH_SOURCE_ROW_MEMBERS(X)                                                             \
  X(std::string, device_name)                                                                         \
  X(std::string, id)                 /* as record_id_text gives it */                                 \
  X(std::string, source)             /* reference rows by their source, or "datasheet" */             \
  X(std::string, also_covers)        /* other part numbers with the same ID */                        \
  X(std::string, estimated)          /* member names whose values are estimates */                    \
  X(std::string, reference_differs)  /* the departures from the reference rows that note explains */  \
  X(std::string, note)                                                                                \
  X(std::string, status_complement)  /* the complement (CMP) bit, "SR2:6"; "" none */

struct ZORDEV_FLASH_SOURCE_ROW {
#define ZORDEV_FLASH_SOURCE_DECLARE_MEMBER(type, name) type name{};
  ZORDEV_FLASH_SOURCE_ROW_MEMBERS(ZORDEV_FLASH_SOURCE_DECLARE_MEMBER)
#undef ZORDEV_FLASH_SOURCE_DECLARE_MEMBER
};

// A record row of a Flash Info CSV with its line in the file.
struct ZORDEV_FLASH_CHECK_RECORD {
  DWORD line = 0;
  ZORDEV_SFL_FLASH_INFO record;
};

namespace zordev::flash_check {

// The record rows that convert, in file order; rows that do not are left out
// (check_file reports them). False when the table cannot be read.
bool read_records(FIO_PATH flash_file, std::vector<ZORDEV_FLASH_CHECK_RECORD>& records);

// The rows of a sources file. False when it cannot be read.
bool read_sources(FIO_PATH sources_file, std::vector<ZORDEV_FLASH_SOURCE_ROW>& rows);

// TABLE_sources.csv for TABLE.csv (and NAME_sources.csv for any other NAME).
std::string sources_path_of(const std::string& flash_file);

// The leading number of a voltage text in millivolts ("1.8V" gives 1800); 0
// when the text starts with no digit.
DWORD millivolts_of(const std::string& voltage);

}  // namespace zordev::flash_check
