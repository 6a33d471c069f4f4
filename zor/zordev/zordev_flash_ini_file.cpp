// The flash settings file zor_flash.ini: reading one section with a check of
// the whole file, and replacing one section while keeping the others.
//
// Layout (numbers unsigned, little-endian):
//   0        16 bytes   tag "ZORDEV_FLASH_INI", no terminator
//   16       4 bytes    n, the number of section entries (3 when we write)
//   20       8 * n      entry i: offset of section i from the start of the
//                       file, then its size; (0, 0) for an absent section
//   20 + 8n  rest       the present sections in table order, back to back,
//                       nothing before, between or after them
// A file we write is therefore 44 bytes plus the section sizes. A file that
// breaks any rule (wrong tag, a gap, an overlap, a trailing byte, an entry
// with only one of offset and size set) is invalid as a whole: no section of
// it is read.
//
// A rewrite never edits the file in place: the host replaces it through a
// temporary file beside it, so the file on disk is at every moment either the
// old or the new image (the host's one exception, a directory that may not be
// written, is documented with fio_replace_file). The read, the check and the
// replacement happen under the host's lock on the file, so that concurrent
// writers of different sections keep each other's updates. An existing file
// that fails the check is moved aside ("zor_flash.ini.damaged-<time>")
// before it is replaced, never dropped; one that cannot be read is left as
// it is. A write that leaves no section removes the file: a header alone
// fails the check (its table would end at the end of the file), so it is
// never written, and one that another tool left holds nothing to keep.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/host/host_msg.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_coding.h"
#include "zordev/zordev_cursor.h"
#include "zordev/zordev_flash_ini.h"
#include "zordev/zordev_flash_ini_internal.h"

namespace {

using zordev::SoftCursor;
using zordev::flash_ini::kFile;

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

constexpr char kTag[] = "ZORDEV_FLASH_INI";
constexpr DWORD kTagBytes = 16;
static_assert(sizeof(kTag) - 1 == kTagBytes);
constexpr DWORD kCountEnd = kTagBytes + 4;  // 20: where the section table starts
constexpr DWORD kEntryBytes = 8;
constexpr DWORD kSectionCount = static_cast<DWORD>(ZORDEV_FLASH_INI_ENUM::MAX);
constexpr DWORD kWrittenHeaderBytes = kCountEnd + kSectionCount * kEntryBytes;  // 44
constexpr DWORD kMinimumFileBytes = 17;

struct Entry {
  DWORD offset = 0;
  DWORD size = 0;
};

// One section's new content, pointing into the caller's data or the old file.
struct SectionBytes {
  const BYTE* data = nullptr;
  DWORD size = 0;
};

// The settings file as a read found it. Its tag is checked before anything
// else is read, so that a large file of another kind is never read whole.
struct SettingsFile {
  enum class State {
    Missing,     // no regular file there
    Unreadable,  // a file that did not open or read whole: `reason`
    Empty,       // nothing to keep: no byte, or a header with no section
    Damaged,     // fails the check (4 GiB or more too)
    Valid,       // `image` and its `table`
  };
  State state = State::Missing;
  std::string reason;
  std::vector<BYTE> image;
  std::vector<Entry> table;
};

// A header whose every entry is absent and nothing after it: the file that
// removing the last section once left.
bool holds_no_section(const std::vector<BYTE>& image) {
  SoftCursor cursor(image.data(), static_cast<DWORD>(image.size()), kTagBytes);
  const DWORD count = cursor.take_le(4);
  if (!cursor.ok() || image.size() != kCountEnd + QWORD{kEntryBytes} * count) return false;
  return std::all_of(image.begin() + kCountEnd, image.end(), [](BYTE byte) { return byte == 0; });
}

// The section table of an image, every entry checked against the whole
// image; none when the image is invalid.
std::optional<std::vector<Entry>> section_table(const std::vector<BYTE>& image) {
  const DWORD file_size = static_cast<DWORD>(image.size());
  SoftCursor cursor(image.data(), file_size);
  const std::span<const BYTE> tag = cursor.take_bytes(kTagBytes);
  if (!cursor.ok() || std::memcmp(tag.data(), kTag, kTagBytes) != 0) return std::nullopt;
  const DWORD count = cursor.take_le(4);
  if (file_size <= kCountEnd || !cursor.ok()) return std::nullopt;
  const QWORD header = kCountEnd + QWORD{kEntryBytes} * count;
  if (header >= file_size) return std::nullopt;

  std::vector<Entry> entries(count);
  QWORD expected = header;
  QWORD total = 0;
  for (Entry& entry : entries) {
    entry.offset = cursor.take_le(4);
    entry.size = cursor.take_le(4);
    if (!cursor.ok()) return std::nullopt;
    total += entry.size;
    if (entry.offset == 0) {
      if (entry.size != 0) return std::nullopt;
    } else {
      if (entry.size == 0 || entry.offset != expected || entry.size > file_size - expected) return std::nullopt;
      expected += entry.size;
    }
  }
  if (expected != file_size || total + header != file_size) return std::nullopt;
  return entries;
}

SettingsFile read_settings(const std::string& path) {
  SettingsFile file;
  if (!FIO_FILE_SYSTEM::exists(path.c_str())) return file;
  FIO_FILE_READER reader(path.c_str());
  const auto unreadable = [&](const std::string& reason) {
    file.state = SettingsFile::State::Unreadable;
    file.reason = reason;
    return file;
  };
  if (!reader.opened()) return unreadable(fio_read_error(path.c_str()));
  file.state = SettingsFile::State::Damaged;
  if (reader.size() == 0) file.state = SettingsFile::State::Empty;
  // Sizes and offsets are 32-bit: no valid file reaches 4 GiB.
  if (reader.size() < kMinimumFileBytes || reader.size() > std::numeric_limits<DWORD>::max()) return file;
  const DWORD size = static_cast<DWORD>(reader.size());
  if (reader.read(file.image, kTagBytes) != kTagBytes) return unreadable("it cannot be read whole");
  if (std::memcmp(file.image.data(), kTag, kTagBytes) != 0) return file;
  if (reader.read(file.image, size - kTagBytes) != size - kTagBytes) return unreadable("it cannot be read whole");
  if (std::optional<std::vector<Entry>> table = section_table(file.image)) {
    file.state = SettingsFile::State::Valid;
    file.table = std::move(*table);
  } else if (holds_no_section(file.image)) {
    file.state = SettingsFile::State::Empty;
  }
  return file;
}

// The entry of a present section; none when the table has no such section.
std::optional<Entry> present_section(const std::vector<Entry>& table, DWORD section) {
  if (section >= table.size() || table[section].offset == 0) return std::nullopt;
  return table[section];
}

// Builds the new image in a buffer of the computed size; every write is
// checked against that size.
class ImageWriter {
 public:
  explicit ImageWriter(DWORD file_size) : m_image(file_size, 0) {}

  void put(const BYTE* bytes, DWORD count) {
    const DWORD file_size = static_cast<DWORD>(m_image.size());
    ZORDEV_CHECK(kFile, count == 0 || (m_index < file_size && count <= file_size - m_index),
                 "file_index < file_size");
    if (count != 0) std::memcpy(m_image.data() + m_index, bytes, count);
    m_index += count;
  }

  void put_dword(DWORD value) {
    BYTE bytes[4];
    zordev::coding::store_le(bytes, value, 4);
    put(bytes, 4);
  }

  DWORD index() const { return m_index; }
  DWORD file_size() const { return static_cast<DWORD>(m_image.size()); }
  std::vector<BYTE>& image() { return m_image; }

 private:
  std::vector<BYTE> m_image;
  DWORD m_index = 0;
};

// A settings file that fails the check is someone's data all the same: it is
// moved aside before a write replaces it. True when it was; the report
// names where, or why not.
bool keep_damaged_file(const FIO_FILE_LOCK& lock, const std::string& path, ZORDEV_FLASH_INI_WRITE_REPORT& report) {
  report.set_aside = fio_set_aside(lock, "damaged");
  if (report.set_aside.empty()) {
    report.failure = path + " fails its check and cannot be moved aside";
    msg_local_debug(kZordevModule, MSG_D_LEVEL_0, "%s; not rewritten", report.failure.c_str());
    return false;
  }
  msg_local_debug(kZordevModule, MSG_D_LEVEL_0, "%s fails its check; moved aside to %s", path.c_str(),
                  report.set_aside.c_str());
  return true;
}

std::vector<BYTE> build_image(const SectionBytes (&sections)[kSectionCount], DWORD file_size) {
  ImageWriter writer(file_size);
  writer.put(reinterpret_cast<const BYTE*>(kTag), kTagBytes);
  writer.put_dword(kSectionCount);
  DWORD offset = kWrittenHeaderBytes;
  for (const SectionBytes& section : sections) {
    writer.put_dword(section.size == 0 ? 0 : offset);
    writer.put_dword(section.size);
    offset += section.size;
  }
  ZORDEV_CHECK(kFile, writer.index() <= writer.file_size(), "file_index <= file_size");
  for (const SectionBytes& section : sections) writer.put(section.data, section.size);
  ZORDEV_CHECK(kFile, writer.index() == writer.file_size(), "file_index == file_size");
  return std::move(writer.image());
}

}  // namespace

std::string ZORDEV_FLASH_INI::settings_path() {
  return FIO_PATH(gen_get_module_path() + "/zor_flash.ini").fullpath();
}

BYTE* ZORDEV_FLASH_INI::read_flash_ini_data(ZORDEV_FLASH_INI_ENUM section, DWORD& size) {
  size = 0;
  const SettingsFile file = read_settings(settings_path());
  if (file.state != SettingsFile::State::Valid) return nullptr;
  const std::optional<Entry> entry = present_section(file.table, static_cast<DWORD>(section));
  if (!entry) return nullptr;
  auto copy = std::make_unique<BYTE[]>(entry->size);
  std::memcpy(copy.get(), file.image.data() + entry->offset, entry->size);
  size = entry->size;
  return copy.release();
}

bool ZORDEV_FLASH_INI::write_flash_ini_data(ZORDEV_FLASH_INI_ENUM section, const BYTE* data, DWORD size) {
  ZORDEV_FLASH_INI_WRITE_REPORT report;
  return write_flash_ini_data(section, data, size, report);
}

bool ZORDEV_FLASH_INI::write_flash_ini_data(ZORDEV_FLASH_INI_ENUM section, const BYTE* data, DWORD size,
                                            ZORDEV_FLASH_INI_WRITE_REPORT& report) {
  report = {};
  const DWORD written = static_cast<DWORD>(section);
  if (written >= kSectionCount) {
    report.failure = "no settings-file section has number " + std::to_string(written);
    return false;
  }
  ZORDEV_CHECK(kFile, size == 0 || data != nullptr, "data != NULL");
  ZORDEV_CHECK(kFile, size != 0 || data == nullptr, "data == NULL");

  const std::string path = settings_path();
  // Held from the read to the rename, so that no other writer's update falls
  // between them.
  const FIO_FILE_LOCK lock(path.c_str());
  if (!lock.held()) {
    report.failure = lock.failure();
    return false;
  }
  const SettingsFile old_file = read_settings(path);
  if (old_file.state == SettingsFile::State::Unreadable) {
    report.failure = "cannot read " + path + ": " + old_file.reason;
    return false;
  }
  if (old_file.state == SettingsFile::State::Damaged && !keep_damaged_file(lock, path, report)) return false;
  SectionBytes sections[kSectionCount];
  QWORD file_size = kWrittenHeaderBytes;
  for (DWORD index = 0; index < kSectionCount; ++index) {
    const std::optional<Entry> kept = present_section(old_file.table, index);
    if (index == written)
      sections[index] = {data, size};
    else if (kept)
      sections[index] = {old_file.image.data() + kept->offset, kept->size};
    file_size += sections[index].size;
  }
  if (file_size == kWrittenHeaderBytes) {
    if (fio_remove_file(lock)) return true;
    report.failure = "cannot remove " + path + ", which no section is left in: " + fio_replace_failure();
    return false;
  }
  // Offsets and sizes are 32-bit: a larger file cannot be described.
  if (file_size > std::numeric_limits<DWORD>::max()) {
    report.failure = "the sections together would pass the 4 GiB a settings file can describe";
    return false;
  }
  const std::vector<BYTE> image = build_image(sections, static_cast<DWORD>(file_size));
  // A file moved aside hands its owner and permissions on to the new one.
  const bool replaced = report.set_aside.empty()
                            ? fio_replace_file(lock, image.data(), image.size())
                            : fio_replace_file(lock, image.data(), image.size(), report.set_aside.c_str());
  if (!replaced) report.failure = "cannot write " + path + ": " + fio_replace_failure();
  return replaced;
}
