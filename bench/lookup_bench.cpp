// Lookups: the indexed reverse lookup, get_possible_full_name and
// get_opn_from_hash against the scans that the naming data describes, on the
// same tables in the same run; and reverse lookups on scaled grammars.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "zordev/host/dev_catalogue.h"
#include "zordev/zordev_ddb_mgr.h"
#include "zordev/zordev_mgr.h"
#include "zordev_ddb_data.h"

namespace {

using Section = ZORDEV_DDB_GRAMMAR_ENUM;
using Lookup = std::string (*)(const ZORDEV_DDB_GRAMMAR_TABLES&, Section, std::string&);

// A name of the ordering-part-number form that no section lists.
constexpr const char* kAbsent = "QZ7Y999Z99X9";

std::string indexed(const ZORDEV_DDB_GRAMMAR_TABLES& tables, Section section, std::string& name) {
  return tables.reverse_lookup(section, name);
}

std::string linear(const ZORDEV_DDB_GRAMMAR_TABLES& tables, Section section, std::string& name) {
  return zordev_ddb_testing::linear_reverse_lookup(tables, section, name);
}

// One iteration looks up the absent name and the last value of section 0.
void reverse_lookups(benchmark::State& state, const ZORDEV_DDB_GRAMMAR_TABLES& tables, Lookup lookup) {
  const std::string last = zordev_bench::last_value(tables, Section::STRIP_SPEEDGRADE);
  std::string probe = kAbsent;
  std::string found = last;
  if (!lookup(tables, Section::STRIP_SPEEDGRADE, probe).empty() ||
      lookup(tables, Section::STRIP_SPEEDGRADE, found).empty()) {
    state.SkipWithError("the absent name is listed, or the last value is not");
    return;
  }
  for (auto _ : state) {
    std::string absent = kAbsent;
    std::string listed = last;
    benchmark::DoNotOptimize(lookup(tables, Section::STRIP_SPEEDGRADE, absent));
    benchmark::DoNotOptimize(lookup(tables, Section::STRIP_SPEEDGRADE, listed));
  }
}

void BM_ReverseLookup(benchmark::State& state, Lookup lookup) {
  reverse_lookups(state, zordev_ddb::grammar_tables(), lookup);
}
BENCHMARK_CAPTURE(BM_ReverseLookup, indexed, indexed);
BENCHMARK_CAPTURE(BM_ReverseLookup, linear, linear);

// The first reverse lookup in freshly loaded tables, which searches the
// bytes of its section for the last value of section 0. The load is not timed.
void BM_ReverseLookupFirst(benchmark::State& state) {
  const std::string last = zordev_bench::last_value(zordev_ddb::grammar_tables(), Section::STRIP_SPEEDGRADE);
  for (auto _ : state) {
    state.PauseTiming();
    auto tables = zordev_ddb_testing::load_grammar_blob(ZORDDB_GRAMMAR_DATA, ZORDDB_GRAMMAR_CMP_LENGTH,
                                                        ZORDDB_GRAMMAR_LENGTH);
    std::string name = last;
    state.ResumeTiming();
    benchmark::DoNotOptimize(tables->reverse_lookup(Section::STRIP_SPEEDGRADE, name));
    state.PauseTiming();
    tables.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReverseLookupFirst)->Unit(benchmark::kMicrosecond);

void BM_ReverseLookupScaled(benchmark::State& state, Lookup lookup) {
  const zordev_bench::ScaledGrammar& grammar = zordev_bench::scaled_grammar(static_cast<int>(state.range(0)));
  const auto tables = zordev_ddb_testing::load_grammar_blob(
      grammar.blob.data(), static_cast<DWORD>(grammar.blob.size()), grammar.length);
  reverse_lookups(state, *tables, lookup);
}
BENCHMARK_CAPTURE(BM_ReverseLookupScaled, indexed, indexed)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK_CAPTURE(BM_ReverseLookupScaled, linear, linear)->Arg(1)->Arg(4)->Arg(16);

std::string last_part_name() { return dstr_get_user_string(zordev_bench::last_part()); }

void BM_FullName(benchmark::State& state, std::string (*full_name)(std::string)) {
  const std::string name = last_part_name();
  // Also the first call, which builds the index.
  if (full_name(name) != zordev_bench::linear_full_name(name)) {
    state.SkipWithError("the two answers differ");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(full_name(name));
}
BENCHMARK_CAPTURE(BM_FullName, indexed, &ZORDEV_MGR::get_possible_full_name);
BENCHMARK_CAPTURE(BM_FullName, linear, &zordev_bench::linear_full_name);

void BM_OpnFromHash(benchmark::State& state, std::string (*from_hash)(QWORD)) {
  const QWORD hash = ZORDEV_MGR::get_opn_hash(last_part_name());
  if (from_hash(hash) != zordev_bench::scanned_opn_from_hash(hash) || from_hash(hash).empty()) {
    state.SkipWithError("the two answers differ");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(from_hash(hash));
}
BENCHMARK_CAPTURE(BM_OpnFromHash, ours, &ZORDEV_MGR::get_opn_from_hash);
BENCHMARK_CAPTURE(BM_OpnFromHash, scan, &zordev_bench::scanned_opn_from_hash);

}  // namespace
