#pragma once
// The copies of scatter-to memories: for each group of memories that scatter
// their contents, one section group with a section per memory, which
// placement then places like any other group. When the group is bound to an
// address, every further section keeps its memory's distance from the
// group's lowest memory.

#include "common/exception.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/description/placement_queries.hpp"

#include <algorithm>
#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// The attributes in order, each kept at its first occurrence.
std::vector<assembler::FragmentAttribute>
distinctAttributes(const std::vector<assembler::FragmentAttribute>& attributes);

// The address of a copy: the location of the placed leading section moved
// by the distance between the two memories, with the ranges the memory table
// of the context holds when placement asks. The context must hold that table
// (a `MemoryMap<Kind>`) with both keys.
template <typename Kind>
std::uint64_t bindToAddress(const MemoryId& first, const MemoryId& memory, const Section& leading,
                            const ScatterContext& context) {
  const auto* table = std::any_cast<MemoryMap<Kind>>(&context);
  if (!table)
    common::internalError("scatter binding without the memory table");
  const auto range = [&](const MemoryId& key) {
    const auto it = table->find(key);
    if (it == table->end() || !it->second.m_range)
      common::internalError("scatter binding: memory '" + key.name + "' has no range");
    return *it->second.m_range;
  };
  return leading.s_location + (range(memory).first - range(first).first);
}

// The section that stands for `memory` in the group led by `first`. Its
// header is that of the memory's first section, renamed to the scatter-to
// target, without alignment and without contents; its size is the size of
// the memory's range.
template <typename Kind>
Section scatterSection(const Memory<Kind>& first, const Memory<Kind>& memory) {
  if (memory.m_sections.empty() || !memory.m_scatterTo || !memory.m_range)
    common::internalError("scatter copy of memory '" + memoryName(memory) +
                          "' without sections, target or range");
  const Section& model = memory.m_sections.front();
  Section section{};
  section.s_header = model.s_header;
  section.s_header.sh_name = *memory.m_scatterTo;
  section.s_header.sh_addralign = Alignment{0};
  section.s_header.sh_size = 0;
  section.s_header.sh_data = {};
  section.s_size = memory.m_range->second - memory.m_range->first + 1;
  section.s_index = model.s_index;
  section.s_location = 0;
  section.s_relocation = scatterRelocations(memory.m_sections);
  section.s_strfun = [](std::uint64_t) { return Bytes{}; };
  section.s_filepath = std::string(scatterSectionPath);
  section.s_attributes = distinctAttributes(scatterAttributes(memory.m_sections));
  section.s_scatterMemory =
      ScatterMemory{memoryName(memory), [firstKey = first.m_key, key = memory.m_key](
                                            const Section& leading, const ScatterContext& context) {
                      return bindToAddress<Kind>(firstKey, key, leading, context);
                    }};
  return section;
}

// One scatter section per memory, the memories in ascending order of their
// ranges (first address, then last address; equal ranges keep their order).
template <typename Kind> SectionGroup scatterGroup(std::vector<Memory<Kind>> memories) {
  std::ranges::stable_sort(memories, [](const Memory<Kind>& a, const Memory<Kind>& b) {
    return compareMemoryRange(a, b) < 0;
  });
  SectionGroup group;
  for (const Memory<Kind>& memory : memories)
    group.sg_sections.push_back(scatterSection(memories.front(), memory));
  return group;
}

// A section group per scatter group, in key order.
template <typename Key, typename Kind>
std::vector<SectionGroup>
scatterSectionGroups(const std::map<Key, std::vector<Memory<Kind>>>& scatterGroups) {
  std::vector<SectionGroup> groups;
  for (const auto& [key, memories] : scatterGroups)
    groups.push_back(scatterGroup(memories));
  return groups;
}

} // namespace vornale::translator::linker
