// zordev ini (read SECTION [OUT] | write SECTION FILE | remove SECTION): one
// section of the flash settings file zor_flash.ini beside the library.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "output.h"
#include "suggest.h"
#include "source_checks.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_flash_ini.h"

namespace {

using zordev_cli::kExitFound;
using zordev_cli::kExitInternalError;
using zordev_cli::kExitNotFound;
using zordev_cli::kExitUsage;

// Built when a command of the group is added, not at start-up.
const std::map<std::string, ZORDEV_FLASH_INI_ENUM>& sections() {
  static const std::map<std::string, ZORDEV_FLASH_INI_ENUM> names = {
      {"sfl", ZORDEV_FLASH_INI_ENUM::SFL_FLASH},
      {"hps-spi", ZORDEV_FLASH_INI_ENUM::HPS_SPI},
      {"hps-nand", ZORDEV_FLASH_INI_ENUM::HPS_NAND},
  };
  return names;
}

// The enumerator's number is the index into ZORDEV_FLASH_INI_NAMES, so the order of that table and
// the values of the enumeration must agree.
const char* display_name(ZORDEV_FLASH_INI_ENUM section) {
  return ZORDEV_FLASH_INI_NAMES[static_cast<DWORD>(section)];
}

CLI::Option* add_section_argument(CLI::App& command, ZORDEV_FLASH_INI_ENUM& section) {
  // The name becomes the section's number, which CLI11 reads into the enum.
  std::vector<std::string> names;
  for (const auto& entry : sections()) names.push_back(entry.first);
  zordev_cli::remember_choices("section", names);
  const CLI::Validator by_name(
      [](std::string& value) -> std::string {
        std::vector<std::string> names;
        for (const auto& [name, number] : sections()) {
          if (gen_stricmp(value.c_str(), name.c_str()) == 0) {
            value = std::to_string(static_cast<int>(number));
            return "";
          }
          names.push_back(name);
        }
        return zordev_cli::unknown_word("section", value, names);
      },
      "", "section");
  return command.add_option("SECTION", section, "sfl, hps-spi or hps-nand")->required()->transform(by_name);
}

// Offset, 16 bytes in hex, the printable ones as text.
void print_hex_dump(const BYTE* data, DWORD size) {
  zordev_cli::Output out(zordev_cli::Format::Kv);
  for (DWORD line = 0; line < size; line += 16) {
    char cell[16];
    std::snprintf(cell, sizeof cell, "%08X ", line);
    std::string hex = cell;
    std::string text;
    // Runs to 16 even past the end of the data, so that a short last line still lines up. With
    // size 20 the second line starts at 00000010, shows 4 bytes and adds 12 blanks of three
    // characters, which puts its text in the same column as above.
    for (DWORD i = line; i < line + 16; ++i) {
      if (i < size) {
        std::snprintf(cell, sizeof cell, " %02X", data[i]);
        hex += cell;
        // Bytes 0x20 to 0x7E stand for themselves and the rest become a dot, so 0x41 shows as A
        // while a line feed cannot break the dump.
        text += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
      } else {
        hex += "   ";
      }
    }
    out.line(hex + "  |" + text + "|");
  }
}

// OUT is replaced whole through the host, so a failed write leaves it as it
// was; never the settings file itself, which would lose its other sections.
int write_out(const std::string& out_path, const BYTE* data, DWORD size) {
  if (fio_same_file(out_path.c_str(), ZORDEV_FLASH_INI::settings_path().c_str())) {
    std::fprintf(stderr, "zordev: %s is the settings file zor_flash.ini itself; not written\n", out_path.c_str());
    return kExitUsage;
  }
  if (!fio_replace_file(out_path.c_str(), data, size)) {
    std::fprintf(stderr, "zordev: cannot write %s: %s; it is unchanged\n", out_path.c_str(),
                 fio_replace_failure().c_str());
    return kExitInternalError;
  }
  return kExitFound;
}

int read_section(ZORDEV_FLASH_INI_ENUM section, const std::string& out_path) {
  DWORD size = 0;
  // The unique_ptr takes over the returned array and frees it on each return path below; size is
  // filled in by the same call. A null pointer means there is no such section.
  const std::unique_ptr<BYTE[]> data(ZORDEV_FLASH_INI::read_flash_ini_data(section, size));
  if (!data) {
    std::fprintf(stderr, "zordev: no %s section in zor_flash.ini\n", display_name(section));
    return kExitNotFound;
  }
  // OUT is optional, and when it is not given the path stays an empty string, which selects the
  // dump.
  if (out_path.empty()) {
    print_hex_dump(data.get(), size);
    return kExitFound;
  }
  return write_out(out_path, data.get(), size);
}

int write_section(ZORDEV_FLASH_INI_ENUM section, const std::vector<BYTE>& bytes) {
  const BYTE* data = bytes.empty() ? nullptr : bytes.data();
  ZORDEV_FLASH_INI_WRITE_REPORT report;
  if (bytes.size() > 0xFFFFFFFFu ||
      !ZORDEV_FLASH_INI::write_flash_ini_data(section, data, static_cast<DWORD>(bytes.size()), report))
    return zordev_cli::settings_write_failed(report.failure);
  zordev_cli::warn_if_set_aside(report.set_aside);
  return kExitFound;
}

// The file must be a regular one that reads whole, of one byte up to what a
// section can hold (the file's 32-bit size less its header): a failed read
// never turns into an empty section, which would remove it.
int write_section_from(ZORDEV_FLASH_INI_ENUM section, const std::string& path) {
  constexpr DWORD kLargestSection = 0xFFFFFFFFu - 44;
  // Its whole old image would become one section of the new one.
  if (fio_same_file(path.c_str(), ZORDEV_FLASH_INI::settings_path().c_str())) {
    std::fprintf(stderr, "zordev: %s is the settings file zor_flash.ini itself; not written\n", path.c_str());
    return kExitUsage;
  }
  const std::string reason = fio_read_error(path.c_str());
  if (!reason.empty()) {
    std::fprintf(stderr, "zordev: cannot read %s: %s; the %s section is unchanged\n", path.c_str(), reason.c_str(),
                 display_name(section));
    return kExitInternalError;
  }
  DWORD size = 0;
  if (!FIO_FILE_SYSTEM::size(path.c_str(), &size) || size > kLargestSection) {
    std::fprintf(stderr, "zordev: %s is larger than a section can hold (%u bytes); the %s section is unchanged\n",
                 path.c_str(), kLargestSection, display_name(section));
    return kExitInternalError;
  }
  if (size == 0) {
    std::fprintf(stderr, "zordev: %s is empty; 'zordev ini remove' removes a section\n", path.c_str());
    return kExitUsage;
  }
  const FIO_FILE_CONTENT content = fio_read_file(path.c_str());
  if (!content.opened || content.bytes.size() != content.size) {
    std::fprintf(stderr, "zordev: cannot read %s whole; the %s section is unchanged\n", path.c_str(),
                 display_name(section));
    return kExitInternalError;
  }
  return write_section(section, content.bytes);
}

}  // namespace

void zordev_cli::add_ini_commands(CLI::App& ini_group, int& status) {
  CLI::App* group = &ini_group;
  group->require_subcommand(1);

  struct Arguments {
    ZORDEV_FLASH_INI_ENUM section = ZORDEV_FLASH_INI_ENUM::SFL_FLASH;
    std::string path;
  };
  // The options refer to members of this object and the callbacks run during parsing, after this
  // function has returned. The shared pointer captured in each callback keeps it alive until then.
  // One object is enough for three subcommands because exactly one of them must be given.
  auto arguments = std::make_shared<Arguments>();

  CLI::App* read = group->add_subcommand("read", "Write a section's bytes to OUT, or a hex dump to stdout");
  add_section_argument(*read, arguments->section);
  read->add_option("OUT", arguments->path, "File to receive the section's bytes");
  read->footer("Example: zordev ini read hps-spi hps-spi.bin");
  read->callback([&status, arguments] { status = read_section(arguments->section, arguments->path); });

  CLI::App* write = group->add_subcommand("write", "Replace a section with the bytes of FILE");
  add_section_argument(*write, arguments->section);
  write->add_option("FILE", arguments->path, "The section's new bytes")->required();
  write->footer("Example: zordev ini write hps-spi hps-spi.bin");
  write->callback([&status, arguments] { status = write_section_from(arguments->section, arguments->path); });

  CLI::App* remove = group->add_subcommand("remove", "Remove a section, keeping the others");
  add_section_argument(*remove, arguments->section);
  remove->footer("Example: zordev ini remove hps-spi");
  // The empty vector is what makes write_section remove the section; path plays no part here.
  remove->callback([&status, arguments] { status = write_section(arguments->section, {}); });
}
