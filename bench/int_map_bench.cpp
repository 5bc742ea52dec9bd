// What keeping the old version costs when a map is updated: a copy of the
// map followed by one insertion, for maps of n entries (n = 100, 1,000 and
// 10,000), with the persistent IntMap (whose insertion is the copy: the new
// map shares all but one path with the old) and with std::map (a full copy,
// then the insertion). The IntMap should stay near constant as n grows,
// std::map grow with n. Lookups in both show what each costs to read.

#include "translator/compiler/int_map.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

namespace {

using vornale::translator::compiler::IntMap;

// Keys spread over the whole range, negative ones included.
std::int64_t keyAt(std::int64_t i) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15u);
}

IntMap<std::int64_t> intMapOf(std::int64_t n) {
  IntMap<std::int64_t> map;
  for (std::int64_t i = 0; i < n; ++i)
    map = map.insert(keyAt(i), i);
  return map;
}

std::map<std::int64_t, std::int64_t> stdMapOf(std::int64_t n) {
  std::map<std::int64_t, std::int64_t> map;
  for (std::int64_t i = 0; i < n; ++i)
    map.emplace(keyAt(i), i);
  return map;
}

void intMapCopyThenInsert(benchmark::State& state) {
  const auto map = intMapOf(state.range(0));
  std::int64_t i = 0;
  for (auto _ : state) {
    const auto updated = map.insert(keyAt(i++ % (2 * state.range(0))), -1);
    benchmark::DoNotOptimize(updated);
  }
}
BENCHMARK(intMapCopyThenInsert)->Arg(100)->Arg(1000)->Arg(10000);

void stdMapCopyThenInsert(benchmark::State& state) {
  const auto map = stdMapOf(state.range(0));
  std::int64_t i = 0;
  for (auto _ : state) {
    auto updated = map;
    updated.insert_or_assign(keyAt(i++ % (2 * state.range(0))), -1);
    benchmark::DoNotOptimize(updated);
  }
}
BENCHMARK(stdMapCopyThenInsert)->Arg(100)->Arg(1000)->Arg(10000);

void intMapLookup(benchmark::State& state) {
  const auto map = intMapOf(state.range(0));
  std::int64_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(map.find(keyAt(i++ % state.range(0))));
}
BENCHMARK(intMapLookup)->Arg(100)->Arg(1000)->Arg(10000);

void stdMapLookup(benchmark::State& state) {
  const auto map = stdMapOf(state.range(0));
  std::int64_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(map.find(keyAt(i++ % state.range(0))));
}
BENCHMARK(stdMapLookup)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
