// Device records as the CLI shows, dumps and compares them.
#pragma once

#include <string>
#include <vector>

#include "output.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"

namespace zordev_cli {

// Every member; numbers stay numbers and flags booleans in JSON.
Record devinfo_fields(const ZORDEV_DEVICE_INFO& info);

// The tables of families, devices and parts of a database, in that order,
// with the word that names their entries.
struct IndexTable {
  const char* what;
  const std::vector<DWORD>* entries;
};
std::vector<IndexTable> index_tables(const ZORDEV_DEV_INFO_MANAGER& database);

// One line of the database report of a print mode: a record by its place
// (mode 1), or a family, device or part (modes 2 to 4) and the record its
// index entry resolves to; `key` is that record's key ("family QZSERIES",
// "none" for an entry past the records).
struct ReportRow {
  std::string entry;
  DWORD record;
  std::string key;
};
std::vector<ReportRow> report_rows(const ZORDEV_DEV_INFO_MANAGER& database, unsigned mode);

// The Dev Info CSV that compiles to the same database (with the parts list
// it was built with).
std::string devinfo_source(ZORDEV_DEV_INFO_MANAGER& database);

// Records added, removed and changed, and index entries that resolve to
// another record.
std::vector<Difference> devinfo_differences(const ZORDEV_DEV_INFO_MANAGER& before,
                                            const ZORDEV_DEV_INFO_MANAGER& after);

}  // namespace zordev_cli
