// How placing N section groups one after the other into one memory grows with
// N, for a memory with one free range and for one with 1,000 free ranges.
// Each group is 4 units long; with 1,000 ranges every range takes its share
// of the groups and keeps 3 units that no group fits into, so later searches
// pass over the ranges filled before them.

#include "linker/placement/placement_search.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace vornale::translator::linker;

struct NoReloc {};
using Map = MemoryMap<NoReloc>;

constexpr std::uint64_t groupSize = 4;

SectionGroup codeGroup() {
  Section section{};
  section.s_header.sh_name = "code";
  section.s_header.sh_type = vornale::file::elf::ELFSectionType::SHT_PROGBITS;
  section.s_header.sh_addralign = vornale::translator::Alignment{1};
  section.s_size = groupSize;
  section.s_filepath = "bench.o";
  return SectionGroup{{section}, std::nullopt};
}

// One memory naming the groups, with `ranges` free ranges that hold all
// `groups` groups between them, 16 units apart.
Map memoryWithFreeRanges(std::int64_t groups, std::int64_t ranges) {
  Memory<NoReloc> memory{};
  memory.m_key = MemoryId{"M", std::nullopt};
  memory.m_sectionNames = {SectionDesc{{"code"}, std::nullopt}};
  const auto perRange = static_cast<std::uint64_t>((groups + ranges - 1) / ranges);
  const std::uint64_t rangeSize = perRange * groupSize + (ranges > 1 ? 3 : 0);
  for (std::int64_t k = 0; k < ranges; ++k) {
    const std::uint64_t lo = static_cast<std::uint64_t>(k) * (rangeSize + 16);
    memory.m_freeList.emplace_back(lo, lo + rangeSize - 1);
  }
  memory.m_range = AddressRange{0, memory.m_freeList.back().second};
  Map map;
  map.emplace(memory.m_key, std::move(memory));
  return map;
}

void placeGroups(benchmark::State& state, std::int64_t ranges) {
  const std::int64_t groups = state.range(0);
  const SectionGroup group = codeGroup();
  for (auto _ : state) {
    state.PauseTiming();
    Map map = memoryWithFreeRanges(groups, ranges);
    std::vector<SectionGroup> notPlaced;
    state.ResumeTiming();
    for (std::int64_t k = 0; k < groups; ++k) {
      auto result = placeGroupInMemories(std::move(notPlaced), std::nullopt, std::move(map), group);
      notPlaced = std::move(result.notPlaced);
      map = std::move(result.memories);
    }
    if (!notPlaced.empty() ||
        map.begin()->second.m_sections.size() != static_cast<std::size_t>(groups))
      state.SkipWithError("not every group was placed");
    benchmark::DoNotOptimize(map);
  }
  state.SetComplexityN(groups);
  state.SetItemsProcessed(state.iterations() * groups);
}

void BM_PlaceGroupsOneFreeRange(benchmark::State& state) { placeGroups(state, 1); }
BENCHMARK(BM_PlaceGroupsOneFreeRange)->RangeMultiplier(10)->Range(10, 10000)->Complexity();

void BM_PlaceGroupsThousandFreeRanges(benchmark::State& state) { placeGroups(state, 1000); }
BENCHMARK(BM_PlaceGroupsThousandFreeRanges)->RangeMultiplier(10)->Range(10, 10000)->Complexity();

} // namespace

BENCHMARK_MAIN();
