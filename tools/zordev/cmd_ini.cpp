// zordev ini (read SECTION [OUT] | write SECTION FILE | remove SECTION): one
// section of the flash settings file zor_flash.ini beside the library.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "output.h"
#include "zordev/zordev_flash_ini.h"

namespace {

using zordev_cli::EXIT_FOUND;
using zordev_cli::EXIT_INTERNAL_ERROR;
using zordev_cli::EXIT_NOT_FOUND;

// Built when a command of the group is added, not at start-up.
const std::map<std::string, ZORDEV_FLASH_INI_ENUM>& sections() {
  static const std::map<std::string, ZORDEV_FLASH_INI_ENUM> names = {
      {"sfl", ZORDEV_FLASH_INI_ENUM::SFL_FLASH},
      {"hps-spi", ZORDEV_FLASH_INI_ENUM::HPS_SPI},
      {"hps-nand", ZORDEV_FLASH_INI_ENUM::HPS_NAND},
  };
  return names;
}

const char* display_name(ZORDEV_FLASH_INI_ENUM section) {
  return ZORDEV_FLASH_INI_NAMES[static_cast<DWORD>(section)];
}

CLI::Option* add_section_argument(CLI::App& command, ZORDEV_FLASH_INI_ENUM& section) {
  return command.add_option("SECTION", section, "sfl, hps-spi or hps-nand")
      ->required()
      ->transform(CLI::CheckedTransformer(sections(), CLI::ignore_case));
}

// Offset, 16 bytes in hex, the printable ones as text.
void print_hex_dump(const BYTE* data, DWORD size) {
  zordev_cli::Output out(zordev_cli::Format::Kv);
  for (DWORD line = 0; line < size; line += 16) {
    char cell[16];
    std::snprintf(cell, sizeof cell, "%08X ", line);
    std::string hex = cell;
    std::string text;
    for (DWORD i = line; i < line + 16; ++i) {
      if (i < size) {
        std::snprintf(cell, sizeof cell, " %02X", data[i]);
        hex += cell;
        text += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
      } else {
        hex += "   ";
      }
    }
    out.line(hex + "  |" + text + "|");
  }
}

int read_section(ZORDEV_FLASH_INI_ENUM section, const std::string& out_path) {
  DWORD size = 0;
  const std::unique_ptr<BYTE[]> data(ZORDEV_FLASH_INI::read_flash_ini_data(section, size));
  if (!data) {
    std::fprintf(stderr, "zordev: no %s section in zor_flash.ini\n", display_name(section));
    return EXIT_NOT_FOUND;
  }
  if (out_path.empty()) {
    print_hex_dump(data.get(), size);
    return EXIT_FOUND;
  }
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.get()), size);
  out.close();
  if (!out) {
    std::fprintf(stderr, "zordev: cannot write %s\n", out_path.c_str());
    return EXIT_INTERNAL_ERROR;
  }
  return EXIT_FOUND;
}

int write_section(ZORDEV_FLASH_INI_ENUM section, const std::vector<BYTE>& bytes) {
  const BYTE* data = bytes.empty() ? nullptr : bytes.data();
  if (bytes.size() > 0xFFFFFFFFu ||
      !ZORDEV_FLASH_INI::write_flash_ini_data(section, data, static_cast<DWORD>(bytes.size()))) {
    std::fprintf(stderr, "zordev: cannot rewrite zor_flash.ini; it is unchanged\n");
    return EXIT_INTERNAL_ERROR;
  }
  return EXIT_FOUND;
}

int write_section_from(ZORDEV_FLASH_INI_ENUM section, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "zordev: cannot read %s\n", path.c_str());
    return EXIT_INTERNAL_ERROR;
  }
  return write_section(section, bytes);
}

}  // namespace

void zordev_cli::add_ini_commands(CLI::App& ini_group, int& status) {
  CLI::App* group = &ini_group;
  group->require_subcommand(1);

  struct Arguments {
    ZORDEV_FLASH_INI_ENUM section = ZORDEV_FLASH_INI_ENUM::SFL_FLASH;
    std::string path;
  };
  auto arguments = std::make_shared<Arguments>();

  CLI::App* read = group->add_subcommand("read", "Write a section's bytes to OUT, or a hex dump to stdout");
  add_section_argument(*read, arguments->section);
  read->add_option("OUT", arguments->path, "File to receive the section's bytes");
  read->footer("Example: zordev ini read hps-spi hps-spi.bin");
  read->callback([&status, arguments] { status = read_section(arguments->section, arguments->path); });

  CLI::App* write = group->add_subcommand("write", "Replace a section with the bytes of FILE (empty: remove it)");
  add_section_argument(*write, arguments->section);
  write->add_option("FILE", arguments->path, "The section's new bytes")->required()->check(CLI::ExistingFile);
  write->footer("Example: zordev ini write hps-spi hps-spi.bin");
  write->callback([&status, arguments] { status = write_section_from(arguments->section, arguments->path); });

  CLI::App* remove = group->add_subcommand("remove", "Remove a section, keeping the others");
  add_section_argument(*remove, arguments->section);
  remove->footer("Example: zordev ini remove hps-spi");
  remove->callback([&status, arguments] { status = write_section(arguments->section, {}); });
}
