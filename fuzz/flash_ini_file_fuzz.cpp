// Fuzz target: the flash settings file zor_flash.ini — read_flash_ini_data
// on an arbitrary file, a rewrite of one section, and the HPS SPI and NAND
// lists read from it. None of these reports on any file: a report is a
// finding, and so is a rewrite that does not read back as written.
//
// Mode byte: bit 0 clear, the body is the whole file. Bit 0 set, the body is
// the content of one section (bits 1-2: section 0 to 3), written by
// write_flash_ini_data into a fresh file; bit 3 puts the section's HPS tag
// in front of it. Bit 4: afterwards rewrite section (bits 5-6) with the
// body's first half and check every section reads back as expected.
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "zordev/host/host_gen.h"
#include "zordev/host/host_testing.h"
#include "zordev/zordev_flash_ini.h"
#include "zordev/zordev_hps_mgr.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr DWORD kSections = static_cast<DWORD>(ZORDEV_FLASH_INI_ENUM::MAX);

const std::string& settings_file() {
  static const std::string path = [] {
    gen_set_module_path_for_testing(zordev_fuzz::scratch_dir());
    return ZORDEV_FLASH_INI::settings_path();
  }();
  return path;
}

// A section as read: nothing when it is absent or the file invalid.
std::optional<Bytes> read_section(DWORD section) {
  DWORD size = 0;
  const std::unique_ptr<BYTE[]> data(
      ZORDEV_FLASH_INI::read_flash_ini_data(static_cast<ZORDEV_FLASH_INI_ENUM>(section), size));
  if (!data) {
    if (size != 0) zordev_fuzz::finding("a section read as null has a size");
    return std::nullopt;
  }
  if (size == 0) zordev_fuzz::finding("a section read with size 0");
  return Bytes(data.get(), data.get() + size);
}

// A damaged file that the write moved aside is removed: the runs would fill
// the scratch directory with them.
bool write_section(DWORD section, const Bytes& bytes) {
  ZORDEV_FLASH_INI_WRITE_REPORT report;
  const bool written = ZORDEV_FLASH_INI::write_flash_ini_data(static_cast<ZORDEV_FLASH_INI_ENUM>(section),
                                                              bytes.empty() ? nullptr : bytes.data(),
                                                              static_cast<DWORD>(bytes.size()), report);
  if (!report.set_aside.empty()) std::remove(report.set_aside.c_str());
  return written;
}

const char* hps_tag(DWORD section) {
  return section == static_cast<DWORD>(ZORDEV_FLASH_INI_ENUM::HPS_NAND) ? ZORDEV_HPS_NAND_INI_TAG
                                                                        : ZORDEV_HPS_SPI_INI_TAG;
}

// Rewriting one section keeps every other section that read back valid.
void check_rewrite(DWORD section, const Bytes& bytes) {
  std::optional<Bytes> before[kSections];
  for (DWORD s = 0; s < kSections; ++s) before[s] = read_section(s);
  const bool written = write_section(section, bytes);
  if (written != (section < kSections)) zordev_fuzz::finding("write_flash_ini_data gave the wrong result");
  if (!written) return;
  // Every file the library writes passes its own check: some section reads.
  bool any = false;
  for (DWORD s = 0; s < kSections; ++s) any = read_section(s).has_value() || any;
  if (!any && std::ifstream(settings_file()).good())
    zordev_fuzz::finding("a written settings file fails its own check");
  for (DWORD s = 0; s < kSections; ++s) {
    const std::optional<Bytes> expected = s != section    ? before[s]
                                          : bytes.empty() ? std::nullopt
                                                          : std::optional(bytes);
    if (read_section(s) != expected) zordev_fuzz::finding("a rewritten settings file reads back different");
  }
}

template <typename Manager>
void walk_list(const ZORDEV_PARAM_TYPE* types, DWORD count) {
  const auto& list = Manager::get_mgr()->get_list();
  for (const auto* record : list)
    for (DWORD i = 0; i < count; ++i)
      (void)ZORDEV_FLASH_INI::print_flash_ini_data(types[i], (i & 1) != 0, record->param_ptr[i]);
  if (Manager::get_mgr()->get_user_list().size() > list.size()) zordev_fuzz::finding("more user records than records");
  Manager::delete_mgr();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zordev_fuzz::ModedInput input = zordev_fuzz::split_mode(data, size);
  const std::string& path = settings_file();
  const Bytes body(input.data, input.data + input.size);
  zordev_fuzz::must_not_report("the flash settings file", [&] {
    if ((input.mode & 1) == 0) {
      zordev_fuzz::write_bytes(path, body);
    } else {
      std::remove(path.c_str());
      const DWORD section = (input.mode >> 1) & 3;
      Bytes content = body;
      if ((input.mode & 8) != 0)
        content.insert(content.begin(), hps_tag(section), hps_tag(section) + ZORDEV_HPS_INI_TAG_SIZE);
      check_rewrite(section, content);
    }
    for (DWORD s = 0; s <= kSections; ++s) (void)read_section(s);
    if ((input.mode & 0x10) != 0)
      check_rewrite((input.mode >> 5) & 3, Bytes(body.begin(), body.begin() + body.size() / 2));
    walk_list<ZORDEV_HPS_SPI_MGR>(ZORDEV_HPS_SPI_PARAM_TYPES, ZORDEV_HPS_SPI_PARAM_COUNT);
    walk_list<ZORDEV_HPS_NAND_MGR>(ZORDEV_HPS_NAND_PARAM_TYPES, ZORDEV_HPS_NAND_PARAM_COUNT);
  });
  return 0;
}
