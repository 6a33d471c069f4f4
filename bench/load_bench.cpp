// Loading: each manager against reading its file and inflating the payload
// with zlib alone; the grammar tables against inflating the blob and
// computing its CRC-32, with the heap they keep; the copy of one record. The
// goals are on BM_*Paired, which time a load and its floor in turns in every
// iteration, five repetitions judged by their medians; BM_*Load and
// BM_*Floor time each alone, for their absolute figures. The floors inflate
// with zlib's own uncompress, a fixed yardstick; the loads inflate through
// the host, which has libdeflate do it where the build has it, so BM_*Paired
// also report the load against the floor inflated as the load inflates
// (`ratio_host`).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench_support.h"
#include "counting_allocator.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev_ddb_data.h"

namespace {

using zordev_bench::database_file;

// How a floor inflates: zlib's uncompress (the goals' yardstick) or the
// host's zlib_uncompress (what the loads use).
using Inflater = int (*)(BYTE* dest, DWORD* dest_len, const BYTE* src, DWORD src_len);

int zlib_alone(BYTE* dest, DWORD* dest_len, const BYTE* src, DWORD src_len) {
  uLongf length = *dest_len;
  const int result = uncompress(dest, &length, src, src_len);
  *dest_len = static_cast<DWORD>(length);
  return result;
}

// The floor of loading a compiled database: the file read once, its payload
// (length at offset 40, stream from offset 44 to two bytes before the end)
// inflated once.
void read_and_inflate(const std::string& path, Inflater inflate = zlib_alone) {
  const std::vector<BYTE> file = zordev_bench::read_whole_file(path);
  const DWORD memory_size = DWORD(file[40]) | DWORD(file[41]) << 8 | DWORD(file[42]) << 16 | DWORD(file[43]) << 24;
  const auto payload = std::make_unique_for_overwrite<BYTE[]>(memory_size);
  DWORD length = memory_size;
  benchmark::DoNotOptimize(inflate(payload.get(), &length, file.data() + 44, static_cast<DWORD>(file.size() - 46)));
  benchmark::DoNotOptimize(payload.get()[length - 1]);
}

// A load and its floor in turns, each timed on its own: the ratio of their
// sums is free of the drift of a shared host between separate runs, which
// moves the ratio of BM_*Load to BM_*Floor by more than a goal's margin
// (1.14 to 1.68 for the same build within an hour here). `floor` is called
// with zlib_alone, then with the host's inflater.
template <typename Load, typename Floor>
void paired(benchmark::State& state, Load load, Floor floor) {
  using Clock = std::chrono::steady_clock;
  Clock::duration load_time{};
  Clock::duration floor_time{};
  Clock::duration host_floor_time{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    load();
    const Clock::time_point loaded = Clock::now();
    floor(zlib_alone);
    const Clock::time_point floored = Clock::now();
    floor(zlib_uncompress);
    host_floor_time += Clock::now() - floored;
    floor_time += floored - loaded;
    load_time += loaded - start;
  }
  const auto load_count = static_cast<double>(load_time.count());
  state.counters["ratio"] = load_count / static_cast<double>(floor_time.count());
  state.counters["ratio_host"] = load_count / static_cast<double>(host_floor_time.count());
}

void BM_DevInfoLoad(benchmark::State& state) {
  for (auto _ : state) {
    ZORDEV_DEV_INFO_MANAGER manager(false, 0);
    benchmark::DoNotOptimize(&manager);
  }
}
BENCHMARK(BM_DevInfoLoad)->Repetitions(5);

void BM_DevInfoFloor(benchmark::State& state) {
  const std::string path = database_file("zor_dev_info.pcf");
  for (auto _ : state) read_and_inflate(path);
}
BENCHMARK(BM_DevInfoFloor)->Repetitions(5);

void BM_FlashLoad(benchmark::State& state) {
  for (auto _ : state) {
    ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
    benchmark::DoNotOptimize(&manager);
  }
}
BENCHMARK(BM_FlashLoad)->Repetitions(5);

void BM_FlashFloor(benchmark::State& state) {
  const std::string path = database_file("zor_flash.pcf");
  for (auto _ : state) read_and_inflate(path);
}
BENCHMARK(BM_FlashFloor)->Repetitions(5);

void BM_DevInfoPaired(benchmark::State& state) {
  const std::string path = database_file("zor_dev_info.pcf");
  paired(
      state,
      [] {
        ZORDEV_DEV_INFO_MANAGER manager(false, 0);
        benchmark::DoNotOptimize(&manager);
      },
      [&path](Inflater inflate) { read_and_inflate(path, inflate); });
}
BENCHMARK(BM_DevInfoPaired)->Repetitions(5);

void BM_FlashPaired(benchmark::State& state) {
  const std::string path = database_file("zor_flash.pcf");
  paired(
      state,
      [] {
        ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
        benchmark::DoNotOptimize(&manager);
      },
      [&path](Inflater inflate) { read_and_inflate(path, inflate); });
}
BENCHMARK(BM_FlashPaired)->Repetitions(5);

// Loading databases of 1, 4 and 16 times the shipped records; the time per
// record is the items rate.
void BM_FlashLoadScaled(benchmark::State& state) {
  const std::string& dir = zordev_bench::scaled_flash_dir(static_cast<int>(state.range(0)));
  cfg_set_value("ZOR_DEVICE_DB_DIR", dir);
  DWORD records = 0;
  for (auto _ : state) {
    ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
    records = manager.get_flash_count();
    benchmark::DoNotOptimize(&manager);
  }
  cfg_set_value("ZOR_DEVICE_DB_DIR", ZORDEV_SHARE_DIR_BUILT);
  state.counters["records"] = records;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * records);
}
BENCHMARK(BM_FlashLoadScaled)->Arg(1)->Arg(4)->Arg(16);

// The floor of the largest: what the ratio to the floor becomes as the
// shipped table grows.
void BM_FlashFloorScaled(benchmark::State& state) {
  const std::string path =
      zordev_bench::scaled_flash_dir(static_cast<int>(state.range(0))) + "/programmer/zor_flash.pcf";
  for (auto _ : state) read_and_inflate(path);
}
BENCHMARK(BM_FlashFloorScaled)->Arg(16);

// Answers as long as a host reads to tell variants apart.
constexpr DWORD kAnswerBytes = 6;

// A six-byte answer that selects the last device-ID record: the match that
// the scan over the records reaches last.
std::vector<BYTE> last_device_id(const ZORDEV_FLASH_MANAGER& manager) {
  const ZORDEV_SFL_FLASH_INFO* records = manager.get_flash_database();
  for (DWORD slot = manager.get_flash_count(); slot-- > 0;) {
    const ZORDEV_SFL_FLASH_INFO& record = records[slot];
    if (record.silicon_id) continue;
    std::vector<BYTE> id(kAnswerBytes, 0);
    id.at(record.memory_id_index) = record.memory_id;
    id.at(record.mfc_id_index) = record.mfc_id;
    if (record.memory_type_index != 255) id.at(record.memory_type_index) = record.memory_type;
    return id;
  }
  return {};
}

// Mapping every device of a chain of N to the shipped records with six-byte
// answers; the time per device is the items rate, judged on the medians of
// five repetitions (one run of a microsecond's work moves with the host).
void BM_FlashMapChain(benchmark::State& state) {
  const DWORD devices = static_cast<DWORD>(state.range(0));
  ZORDEV_FLASH_MANAGER manager(false, devices, false, false);
  std::vector<BYTE> id = last_device_id(manager);
  if (id.empty() || !manager.flash_id_database_mapping(false, 0, id.data(), kAnswerBytes)) {
    state.SkipWithError("no device-ID record matches its own identification bytes");
    return;
  }
  for (auto _ : state)
    for (DWORD device = 0; device < devices; ++device)
      benchmark::DoNotOptimize(manager.flash_id_database_mapping(false, device, id.data(), kAnswerBytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * devices);
}
BENCHMARK(BM_FlashMapChain)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Repetitions(5);

void BM_GetDbByPart(benchmark::State& state) {
  ZORDEV_DEV_INFO_MANAGER manager(false, 0);
  const int part = zordev_bench::last_part();
  for (auto _ : state) {
    const std::unique_ptr<ZORDEV_DEVICE_INFO> record(manager.get_db_by_part(part));
    benchmark::DoNotOptimize(record.get());
  }
}
BENCHMARK(BM_GetDbByPart);

// Loads through the test-only loader; reports the heap the tables keep, in
// bytes and as a multiple of the inflated blob.
void load_grammar(benchmark::State& state, const BYTE* blob, DWORD cmp_length, DWORD length) {
  const size_t before = zordev_bench::live_heap_bytes();
  size_t kept = 0;
  {
    const auto tables = zordev_ddb_testing::load_grammar_blob(blob, cmp_length, length);
    kept = zordev_bench::live_heap_bytes() - before;
  }
  for (auto _ : state) {
    const auto tables = zordev_ddb_testing::load_grammar_blob(blob, cmp_length, length);
    benchmark::DoNotOptimize(tables.get());
  }
  state.counters["heap_bytes"] = static_cast<double>(kept);
  state.counters["heap_ratio"] = static_cast<double>(kept) / length;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

void BM_GrammarLoad(benchmark::State& state) {
  load_grammar(state, ZORDDB_GRAMMAR_DATA, ZORDDB_GRAMMAR_CMP_LENGTH, ZORDDB_GRAMMAR_LENGTH);
}
BENCHMARK(BM_GrammarLoad)->Repetitions(5);

// The floor of loading the grammar: inflating the blob and computing its
// CRC-32 with the host's routine.
void inflate_and_check_grammar(Inflater inflate = zlib_alone) {
  std::vector<BYTE> data(ZORDDB_GRAMMAR_LENGTH);
  DWORD length = ZORDDB_GRAMMAR_LENGTH;
  benchmark::DoNotOptimize(inflate(data.data(), &length, ZORDDB_GRAMMAR_DATA, ZORDDB_GRAMMAR_CMP_LENGTH));
  benchmark::DoNotOptimize(ZOR_COMMON::msb_calculate_crc32(data.data(), 0, (ZORDDB_GRAMMAR_LENGTH - 4) * 8,
                                                           0xFFFFFFFFu, 0x04C11DB7u, true));
}

void BM_GrammarFloor(benchmark::State& state) {
  for (auto _ : state) inflate_and_check_grammar();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ZORDDB_GRAMMAR_LENGTH);
}
BENCHMARK(BM_GrammarFloor)->Repetitions(5);

void BM_GrammarPaired(benchmark::State& state) {
  paired(
      state,
      [] {
        benchmark::DoNotOptimize(
            zordev_ddb_testing::load_grammar_blob(ZORDDB_GRAMMAR_DATA, ZORDDB_GRAMMAR_CMP_LENGTH, ZORDDB_GRAMMAR_LENGTH)
                .get());
      },
      inflate_and_check_grammar);
}
BENCHMARK(BM_GrammarPaired)->Repetitions(5);

void BM_GrammarLoadScaled(benchmark::State& state) {
  const zordev_bench::ScaledGrammar& grammar = zordev_bench::scaled_grammar(static_cast<int>(state.range(0)));
  load_grammar(state, grammar.blob.data(), static_cast<DWORD>(grammar.blob.size()), grammar.length);
}
BENCHMARK(BM_GrammarLoadScaled)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
