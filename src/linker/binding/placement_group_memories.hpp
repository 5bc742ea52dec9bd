#pragma once
// Memories and their placement groups: the child memory that each placement
// group becomes, the split of a memory that takes both BSS and other kinds
// into itself and a "-NoBits" group, and the removal from a memory's own
// section entries of the names that its placement groups bind.

#include "linker/core/data.hpp"
#include "linker/description/placement_queries.hpp"

#include <set>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// One child memory per placement group, memory by memory, group by group:
// a copy of its memory with the group's key, placement key and section
// entries, no groups, and the memory's key as its placement parent.
template <typename Kind>
std::vector<Memory<Kind>> placementGroupChildren(const std::vector<Memory<Kind>>& memories) {
  std::vector<Memory<Kind>> children;
  for (const Memory<Kind>& memory : memories)
    for (const Placement& group : memory.m_placementGroups) {
      Memory<Kind> child = memory;
      child.m_key = group.key;
      child.m_placementKey = group.placementKey;
      child.m_sectionNames = group.sections;
      child.m_placementGroups.clear();
      child.m_placementParent = memory.m_key;
      children.push_back(std::move(child));
    }
  return children;
}

// (the BSS kinds, the other kinds), each in input order.
std::pair<std::vector<SectionType>, std::vector<SectionType>>
partitionBss(const std::vector<SectionType>& kinds);

// A memory that takes BSS and other kinds as well hands BSS to a new last
// placement group "<name>-NoBits" without section entries; any other memory
// is returned unchanged.
template <typename Kind> Memory<Kind> splitNoBitsGroup(Memory<Kind> memory) {
  auto [bssKinds, otherKinds] = partitionBss(memory.m_placementKey.kinds);
  if (bssKinds.empty() || otherKinds.empty())
    return memory;
  const std::optional<Qualifier> selector = memory.m_placementKey.qualifier;
  memory.m_placementKey.kinds = std::move(otherKinds);
  memory.m_placementGroups.push_back(
      Placement{MemoryId{memory.m_key.name + "-NoBits", memory.m_key.instance},
                PlacementKey{selector, std::move(bssKinds)},
                {}});
  return memory;
}

// The entries without the names in `grouped`, in order; an entry left
// without names is dropped, the others keep their address.
std::vector<SectionDesc> entriesWithout(const std::vector<SectionDesc>& entries,
                                        const std::set<Bytes>& grouped);

// The memory whose own section entries lose every name that one of its
// placement groups lists: such a section belongs to its group. A memory
// without placement groups is unchanged.
template <typename Kind> Memory<Kind> pruneGroupedSectionNames(Memory<Kind> memory) {
  const auto names = placementGroupSectionNames(memory.m_placementGroups);
  const std::set<Bytes> grouped(names.begin(), names.end());
  memory.m_sectionNames = entriesWithout(memory.m_sectionNames, grouped);
  return memory;
}

} // namespace vornale::translator::linker
