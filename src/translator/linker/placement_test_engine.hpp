#pragma once
// A first-fit stand-in for the placement engine in the tests of the order of
// placement: a run is laid out from its start address with the groups'
// alignments and claims its span from one free range; the search tries the
// memories in key order, their entries naming the group, and their free
// ranges in order. Shadows and windows are not looked at.

#include "translator/linker/placement_engine_calls.hpp"
#include "translator/linker/placement_utilities.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace vornale::translator::linker::testing {

// Takes (first, last) out of the free range that holds it; false when no
// range holds it whole.
inline bool claimFreeSpan(std::vector<AddressRange>& freeList, std::uint64_t first,
                          std::uint64_t last) {
  const auto range = std::ranges::find_if(
      freeList, [&](const AddressRange& r) { return r.first <= first && last <= r.second; });
  if (range == freeList.end())
    return false;
  const AddressRange whole = *range;
  const auto at = freeList.erase(range);
  std::vector<AddressRange> pieces;
  if (whole.first < first)
    pieces.emplace_back(whole.first, first - 1);
  if (last < whole.second)
    pieces.emplace_back(last + 1, whole.second);
  freeList.insert(at, pieces.begin(), pieces.end());
  return true;
}

template <typename Kind>
RunOutcome<Kind> firstFitGroupsAt(const std::vector<SectionGroup>& run, std::uint64_t start,
                                  const MemoryId& key, MemoryMap<Kind> memories) {
  Memory<Kind>& memory = memories.at(key);
  std::optional<std::uint64_t> first;
  std::uint64_t at = start;
  for (const SectionGroup& group : run) {
    const auto aligned = alignSectionGroup(group, at);
    if (!aligned)
      return std::nullopt;
    const auto bound = sectionGroupBind(ScatterContext{}, group, *aligned);
    if (!bound)
      return std::nullopt;
    if (bound->first > *aligned && !claimFreeSpan(memory.m_freeList, *aligned, bound->first - 1))
      return std::nullopt;
    first = first.value_or(*aligned);
    memory.m_sections.insert(memory.m_sections.end(), bound->second.begin(), bound->second.end());
    at = bound->first;
  }
  std::ranges::stable_sort(memory.m_sections, [](const Section& a, const Section& b) {
    return compareLocation(a, b) < 0;
  });
  return PlacedAt<Kind>{first.value_or(start), std::move(memories)};
}

template <typename Kind>
GroupSearch<Kind> firstFitSearch(std::vector<SectionGroup> notPlaced,
                                 std::optional<std::uint64_t> minimum, MemoryMap<Kind> memories,
                                 const SectionGroup& group) {
  for (const auto& [key, memory] : memories)
    for (const SectionDesc& entry : memory.m_sectionNames) {
      if (std::ranges::find(entry.names, sectionGroupName(group)) == entry.names.end())
        continue;
      for (const AddressRange& range : memory.m_freeList) {
        const auto start = alignSectionGroup(group, std::max(range.first, minimum.value_or(0)));
        if (!start || *start > range.second)
          continue;
        RunOutcome<Kind> outcome = firstFitGroupsAt({group}, *start, key, memories);
        if (outcome && std::holds_alternative<PlacedAt<Kind>>(*outcome))
          return {std::move(notPlaced), *start,
                  std::move(std::get<PlacedAt<Kind>>(*outcome).memories)};
      }
    }
  notPlaced.insert(notPlaced.begin(), group);
  return {std::move(notPlaced), std::nullopt, std::move(memories)};
}

template <typename Kind> PlacementEngine<Kind> firstFitEngine() {
  return PlacementEngine<Kind>{
      [](const std::vector<SectionGroup>& run, std::uint64_t start, const MemoryId& key,
         const MemoryMap<Kind>& memories) { return firstFitGroupsAt(run, start, key, memories); },
      firstFitSearch<Kind>};
}

} // namespace vornale::translator::linker::testing
