// Bounded memory: a forged size field (a payload length, a record count, a
// section size, a claimed inflated length) never makes the library allocate
// more than the input could honestly need; each refusal is a clean report or
// the empty result its operation gives.
//
// This file replaces the global allocation functions of the test binary with
// ones that, while a probe is armed, record the largest single request. The
// library's allocations go through them too (one shared C++ runtime); where a
// platform keeps the library's allocations apart (a DLL's own runtime), only
// the refusals are checked.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fixtures/ini/ini_fixture.h"
#include "fixtures/packed_data.h"
#include "fixtures/probes.h"
#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"
#include "zordev/zordev_ddb_mgr.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"
#include "zordev/zordev_flash_ini.h"
#include "zordev/zordev_flash_manager.h"

namespace {

std::atomic<bool> g_armed{false};
std::atomic<size_t> g_largest{0};

void note_request(size_t size) {
  if (!g_armed.load(std::memory_order_relaxed)) return;
  size_t largest = g_largest.load(std::memory_order_relaxed);
  while (size > largest && !g_largest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
  }
}

}  // namespace

// The replacements pair malloc with free by design.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  note_request(size);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// The nothrow forms must come from the same allocator as the deletes below
// (the standard library's temporary buffers use them).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  note_request(size);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

using Bytes = std::vector<BYTE>;

// The largest single allocation while the object lives.
class LargestAllocation {
 public:
  LargestAllocation() {
    g_largest = 0;
    g_armed = true;
  }
  ~LargestAllocation() { g_armed = false; }
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;
  size_t bytes() const { return g_largest.load(); }
};

// Far below any forged size here; above what a manager allocates for the
// catalogue-sized index tables.
constexpr size_t kSmall = 64 * 1024;

using zordev_packed::deflate;
using zordev_packed::payload_of;
using zordev_packed::put_le32;
using zordev_packed::with_claimed_length;
using zordev_packed::with_payload;
using zordev_probe::DevInfoProbe;
using zordev_probe::FlashProbe;

Bytes shipped(const std::string& name) {
  return zordev_test::read_file(zordev_test::built_share_dir() + "/programmer/" + name);
}

class BoundedMemory : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir.path() / "programmer");
    // The measurement must see the library's allocations: an honest load
    // allocates at least its payload in one piece.
    const Bytes file = shipped("zor_dev_info.pcf");
    const size_t payload = payload_of(file).size();
    {
      const LargestAllocation largest;
      load_dev_info(file);
      m_visible = largest.bytes() >= payload;
    }
#ifndef _WIN32
    // One C++ runtime serves the whole process here.
    ASSERT_TRUE(m_visible);
#endif
  }

  void expect_at_most(const LargestAllocation& largest, size_t bound) const {
    if (m_visible) {
      EXPECT_LE(largest.bytes(), bound);
    }
  }

  // Public: the tests pick one through a member pointer.
 public:
  void load_dev_info(const Bytes& file) {
    zordev_test::write_file(m_dir.file("programmer/zor_dev_info.pcf"), file);
    const ZORDEV_DEV_INFO_MANAGER manager(false, 0);
  }
  void load_flash(const Bytes& file) {
    zordev_test::write_file(m_dir.file("programmer/zor_flash.pcf"), file);
    const ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  }

 protected:
  zordev_test::TempDir m_dir;
  const ScopedSetting m_db_dir{"ZOR_DEVICE_DB_DIR", m_dir.path().string()};
  bool m_visible = false;
};

// Deflate produces at most about 1032 bytes per input byte: a longer claim
// is refused before the output is allocated, in both stream dialects.
TEST_F(BoundedMemory, ForgedOriginalCountIsRefusedBeforeAllocating) {
  const Bytes stream = deflate(Bytes(100, 'x'));
  const DWORD compressed = static_cast<DWORD>(stream.size());
  DevInfoProbe dev(true);
  FlashProbe flash;
  for (const DWORD claimed : {compressed * 1032 + 1, DWORD(0x7FFFFFFF), DWORD(0xFFFFFFFF)}) {
    SCOPED_TRACE(claimed);
    const LargestAllocation largest;
    EXPECT_REPORT(dev.decompress_data(const_cast<BYTE*>(stream.data()), compressed, claimed),
                  "original_count <= decompressed_count * 1032");
    EXPECT_REPORT(flash.decompress_data(stream.data(), compressed, claimed),
                  "original_count <= decompressed_count * 1032");
    expect_at_most(largest, kSmall);
  }
  // A claim deflate could honour is tried, and costs no more than it says.
  const LargestAllocation largest;
  EXPECT_REPORT(dev.decompress_data(const_cast<BYTE*>(stream.data()), compressed, compressed * 1032),
                "new_dcmp_size == original_count");
  expect_at_most(largest, size_t(compressed) * 1032);
}

// A forged payload length in the header of either compiled database.
TEST_F(BoundedMemory, ForgedPayloadLengthCostsAtMostWhatTheStreamCouldInflateTo) {
  struct Case {
    const char* name;
    void (BoundedMemory::*load)(const Bytes&);
  };
  for (const Case& c :
       {Case{"zor_dev_info.pcf", &BoundedMemory::load_dev_info}, Case{"zor_flash.pcf", &BoundedMemory::load_flash}}) {
    SCOPED_TRACE(c.name);
    const Bytes file = shipped(c.name);
    const size_t stream = zordev_packed::stream_size(file);
    {
      const LargestAllocation largest;
      EXPECT_REPORT((this->*c.load)(with_claimed_length(file, 0xFFFFFFFF)),
                    "original_count <= decompressed_count * 1032");
      expect_at_most(largest, kSmall);
    }
    const LargestAllocation largest;
    EXPECT_REPORT((this->*c.load)(with_claimed_length(file, DWORD(stream * 1032))),
                  "new_dcmp_size == original_count");
    expect_at_most(largest, stream * 1032);
  }
}

// A forged record count is refused before the records are allocated.
TEST_F(BoundedMemory, ForgedRecordCountIsRefusedBeforeTheRecords) {
  const Bytes dev_file = shipped("zor_dev_info.pcf");
  Bytes dev_payload = payload_of(dev_file);
  put_le32(dev_payload, 4, 0xFFFFFFFF);
  const Bytes flash_file = shipped("zor_flash.pcf");
  Bytes flash_payload = payload_of(flash_file);
  put_le32(flash_payload, 4, 0xFFFFFFFF);
  const size_t payloads = dev_payload.size() + flash_payload.size();

  const Bytes forged_dev = with_payload(dev_file, dev_payload);
  const Bytes forged_flash = with_payload(flash_file, flash_payload);
  const LargestAllocation largest;
  EXPECT_REPORT(load_dev_info(forged_dev), "m_device_count == TOTAL_DATABASE_DEVICE");
  EXPECT_REPORT(load_flash(forged_flash), "m_flash_count <= (size - 12) / 85");
  expect_at_most(largest, payloads);
}

// A section entry claiming more bytes than the file holds makes the file
// invalid; reading it costs no more than the file.
TEST_F(BoundedMemory, ForgedSectionSizeReadsAsNoSection) {
  const zordev_ini_test::ModuleDirectory module;
  const Bytes data(10, 0x5A);
  const Bytes file = zordev_ini_test::file_image(3, {{0, 0}, {44, 0xFFFFFFF0}, {0, 0}}, data);
  zordev_test::write_file(module.ini_path(), file);
  const LargestAllocation largest;
  DWORD size = 1;
  EXPECT_EQ(nullptr, ZORDEV_FLASH_INI::read_flash_ini_data(ZORDEV_FLASH_INI_ENUM::HPS_SPI, size));
  EXPECT_EQ(0u, size);
  expect_at_most(largest, kSmall);
}

// A large file is read no further than its format can need: a compiled
// database or a settings file whose first bytes are another kind's not past
// them, a database not past what a stream of its payload's length can be.
TEST_F(BoundedMemory, ALargeFileIsReadOnlyAsFarAsItsFormatCanNeed) {
  constexpr unsigned long long kLarge = 3ull << 30;
  // Sparse: none of it on the disk, and it reads as zero bytes.
  const auto large = [&](const std::string& path, const Bytes& head) {
    zordev_test::write_file(path, head);
    std::error_code error;
    std::filesystem::resize_file(path, kLarge, error);
    return !error;
  };
  const std::string pcf = m_dir.file("programmer/zor_flash.pcf");
  const struct {
    const char* name;
    Bytes head;
    const char* report;
  } cases[] = {
      {"another kind of file", Bytes(64, 'x'),
       "data[index++] == 'Z' && data[index++] == 'O' && data[index++] == 'R' && data[index++] == 'I' && "
       "data[index++] == 'O' && data[index++] == '_' && data[index++] == 'F' && data[index++] == 'M'"},
      {"a database with 3 GiB after its stream", shipped("zor_flash.pcf"),
       "file_size <= 8 + 32 + 4 + compress_bound(memory_size) + 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!large(pcf, c.head)) GTEST_SKIP() << "no sparse file of 3 GiB here";
    const LargestAllocation largest;
    EXPECT_REPORT(ZORDEV_FLASH_MANAGER(false, 1, false, false), c.report);
    expect_at_most(largest, kSmall);
  }
  std::filesystem::remove(pcf);

  const zordev_ini_test::ModuleDirectory module;
  ASSERT_TRUE(large(module.ini_path(), zordev_ini_test::bytes_of("ZORDEV_FLASH_INX")));
  const LargestAllocation largest;
  DWORD size = 1;
  EXPECT_EQ(nullptr, ZORDEV_FLASH_INI::read_flash_ini_data(ZORDEV_FLASH_INI_ENUM::SFL_FLASH, size));
  expect_at_most(largest, kSmall);
}

// The definition setting is user input: an overlong string is refused before
// anything is allocated for it, and a short one that inflates without end
// costs at most twenty times its packed bytes.
TEST_F(BoundedMemory, OverlongAndInflatingDefinitionsAreBounded) {
  FlashProbe probe;
  const zordev_test::CaptureStdout quiet;
  {
    std::string overlong(1 << 20, 'A');
    const LargestAllocation largest;
    EXPECT_EQ("", probe.decode_ini(std::move(overlong)));
    expect_at_most(largest, kSmall);
  }
  const std::string bomb = probe.encode_ini(std::string(8 << 20, '@'));
  ASSERT_FALSE(bomb.empty());
  ASSERT_LE(bomb.size(), 16384u);
  std::string argument = bomb;
  const LargestAllocation largest;
  EXPECT_EQ("", probe.decode_ini(std::move(argument)));
  expect_at_most(largest, 20 * (6 * bomb.size() / 8 + 1));
}

// The test-only naming loaders refuse a claimed length of 16 MiB or more
// before allocating, and an OPN entry count beyond the blob reserves no more
// than the blob.
TEST_F(BoundedMemory, ForgedNamingBlobLengthsAreBounded) {
  const Bytes stream = deflate(Bytes(64, 0));
  {
    const LargestAllocation largest;
    EXPECT_REPORT(zordev_ddb_testing::load_grammar_blob(stream.data(), DWORD(stream.size()), 0x01000000),
                  "length < 0x01000000");
    EXPECT_REPORT(zordev_ddb_testing::load_opn_blob(stream.data(), DWORD(stream.size()), 0xFFFFFFFF),
                  "length < 0x01000000");
    expect_at_most(largest, kSmall);
  }
  // "ZORDEV_DDB", a count of 0xFFFFFFFF, three entries, the check value.
  const Bytes image = zordev_packed::with_check_value(
      {'Z', 'O', 'R', 'D', 'E', 'V', '_', 'D', 'D', 'B', 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
  const Bytes blob = deflate(image);
  const LargestAllocation largest;
  EXPECT_REPORT(zordev_ddb_testing::load_opn_blob(blob.data(), DWORD(blob.size()), DWORD(image.size())),
                "index < (data_size - 4)");
  expect_at_most(largest, kSmall);
}

}  // namespace
