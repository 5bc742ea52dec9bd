#pragma once
// Folding neighbouring memories into one for raw and prg images: the placed
// memories in address order, and every run of neighbours that hold program
// bits and either touch or belong to one memory of the description (a
// memory and its placement-group children) made into one memory that
// carries the sections and section entries of all of them.
//
// Only memories without checksums and with equal fill values are folded: the
// folded memory has one fill and one checksum, those of its first memory, so
// folding others would fill or checksum the later memory's area wrongly.

#include "common/exception.hpp"
#include "linker/core/data.hpp"

#include <algorithm>
#include <compare>
#include <string>
#include <vector>

namespace vornale::translator::linker {

namespace adjacent_memories_detail {

template <typename Kind> const AddressRange& placedRange(const Memory<Kind>& memory) {
  if (!memory.m_range)
    common::internalError("memory '" + memoryName(memory) + "' has no range to merge by");
  return *memory.m_range;
}

// A memory whose first section holds program bits.
template <typename Kind> bool firstSectionHoldsProgramBits(const Memory<Kind>& memory) {
  return !memory.m_sections.empty() &&
         memory.m_sections.front().s_header.sh_type == file::elf::ELFSectionType::SHT_PROGBITS;
}

// The memory of the description that the memory is or belongs to.
template <typename Kind> const MemoryId& rootKey(const Memory<Kind>& memory) {
  return memory.m_placementParent ? *memory.m_placementParent : memory.m_key;
}

} // namespace adjacent_memories_detail

// The start addresses of the ranges compared, unsigned.
template <typename Kind>
std::strong_ordering compareRangeStart(const Memory<Kind>& a, const Memory<Kind>& b) {
  return adjacent_memories_detail::placedRange(a).first <=>
         adjacent_memories_detail::placedRange(b).first;
}

// The memories by start address; memories of equal start keep their order.
template <typename Kind>
std::vector<Memory<Kind>> sortByRangeStart(std::vector<Memory<Kind>> memories) {
  std::ranges::stable_sort(memories, [](const Memory<Kind>& a, const Memory<Kind>& b) {
    return compareRangeStart(a, b) < 0;
  });
  return memories;
}

// Both hold program bits, neither scatters elsewhere or has a checksum, their
// fills agree, and x (a memory of the description) ends just before y begins
// or both belong to one memory of the description.
template <typename Kind> bool mayFoldMemories(const Memory<Kind>& x, const Memory<Kind>& y) {
  namespace detail = adjacent_memories_detail;
  if (!detail::firstSectionHoldsProgramBits(x) || !detail::firstSectionHoldsProgramBits(y) ||
      x.m_scatterTo || y.m_scatterTo || x.m_checksum || y.m_checksum || x.m_filler != y.m_filler)
    return false;
  const bool touching =
      !x.m_placementParent && detail::placedRange(x).second + 1 == detail::placedRange(y).first;
  return touching || detail::rootKey(x) == detail::rootKey(y);
}

// x extended by y: x's start to y's end, the sections and section entries of
// both, and x's placement groups without the one that y stands for. Every
// other field is x's.
template <typename Kind> Memory<Kind> foldedMemory(const Memory<Kind>& x, const Memory<Kind>& y) {
  namespace detail = adjacent_memories_detail;
  Memory<Kind> folded = x;
  folded.m_range = AddressRange{detail::placedRange(x).first, detail::placedRange(y).second};
  if (!y.m_placementParent && x.m_originalRange && y.m_originalRange)
    folded.m_originalRange = AddressRange{x.m_originalRange->first, y.m_originalRange->second};
  folded.m_sections.insert(folded.m_sections.end(), y.m_sections.begin(), y.m_sections.end());
  folded.m_sectionNames.insert(folded.m_sectionNames.end(), y.m_sectionNames.begin(),
                               y.m_sectionNames.end());
  std::erase_if(folded.m_placementGroups,
                [&](const Placement& group) { return group.key == y.m_key; });
  return folded;
}

// Folds direct neighbours of the list (sorted by start address) one after
// another, so that a run of foldable neighbours becomes one memory.
template <typename Kind>
std::vector<Memory<Kind>> mergeAdjacentMemories(const std::vector<Memory<Kind>>& memories) {
  std::vector<Memory<Kind>> merged;
  for (const Memory<Kind>& memory : memories) {
    if (!merged.empty() && mayFoldMemories(merged.back(), memory))
      merged.back() = foldedMemory(merged.back(), memory);
    else
      merged.push_back(memory);
  }
  return merged;
}

} // namespace vornale::translator::linker
