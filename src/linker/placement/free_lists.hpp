#pragma once
// Keeping the free ranges of memories tied by placement groups in line: a
// placement parent lists its children in its placement groups and each
// child names its parent. After a group is placed into a memory, its
// relatives that hold nothing yet take over its last free range; the first
// placement into a new child closes the children filled before it. Once
// everything is placed, every memory of a placement family shrinks to the
// span of its fragments and children that received nothing disappear.
//
// Every step maps the memory map to a new one and never adds an entry.

#include "linker/core/data.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/core/placement_utilities.hpp"
#include "linker/core/required_lookup.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// The memory's last free range alone, or nothing when it has none: what its
// relatives receive.
std::vector<AddressRange> inheritedFreeList(const std::vector<AddressRange>& freeList);

// One propagation: the free list its relatives inherit and whether the
// memory placed into is a placement child.
struct FreeListPropagation {
  std::vector<AddressRange> inherited;
  bool placementChild;

  // The memory takes the inherited list when it holds nothing, keeps its own
  // when it is full, and when it holds fragments and still has room only if
  // it is a parent with fixed address bindings; any other case would lose
  // its free space and stops the link.
  template <typename Kind>
  MemoryMap<Kind> updateMemoryFreeList(const MemoryId& key, MemoryMap<Kind> memories) const {
    const Memory<Kind>& memory = requiredLookup(memories, key, "mem");
    if (!memory.m_sections.empty()) {
      if (memory.m_freeList.empty())
        return memories;
      if (memory.m_placementGroups.empty() || !memory.m_hasFixedAddressBindings)
        freeListUpdatedTwice(memoryName(memory),
                             placementChild ? memory.m_sections : std::vector<Section>{});
    }
    memories.at(key).m_freeList = inherited;
    return memories;
  }

  // A child that holds fragments keeps its own free list.
  template <typename Kind>
  MemoryMap<Kind> updateChildFreeList(const MemoryId& key, MemoryMap<Kind> memories) const {
    if (!requiredLookup(memories, key, "mem").m_sections.empty())
      return memories;
    return updateMemoryFreeList(key, std::move(memories));
  }

  // The children of the groups, the last first.
  template <typename Kind>
  MemoryMap<Kind> updateChildrenFreeLists(const std::vector<Placement>& groups,
                                          MemoryMap<Kind> memories) const {
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
      memories = updateChildFreeList(it->key, std::move(memories));
    return memories;
  }
};

// Empties the free lists of the memories of the set, the greatest key first,
// except the excluded one; keys without a memory are passed over.
template <typename Kind>
MemoryMap<Kind> clearVisitedFreeLists(const MemoryId& excluded, const std::set<MemoryId>& visited,
                                      MemoryMap<Kind> memories) {
  for (auto it = visited.rbegin(); it != visited.rend(); ++it)
    if (*it != excluded)
      if (const auto found = memories.find(*it); found != memories.end())
        found->second = clearFreeList(std::move(found->second));
  return memories;
}

// After a group was placed into the memory of `key`: its children, or its
// parent and siblings, take its last free range; the parent is closed when
// it holds fragments itself; the first placement into a child closes the
// children its parent filled before.
template <typename Kind>
MemoryMap<Kind> propagateFreeLists(const MemoryId& key, MemoryMap<Kind> memories) {
  const Memory<Kind>& placed = requiredLookup(memories, key, "placementMem");
  const FreeListPropagation propagation{inheritedFreeList(placed.m_freeList),
                                        placed.m_placementParent.has_value()};
  if (!placed.m_placementParent) {
    const std::vector<Placement> children = placed.m_placementGroups;
    return propagation.updateChildrenFreeLists(children, std::move(memories));
  }
  const MemoryId parentKey = *placed.m_placementParent;
  // The tests below read the parent as it was before this propagation; a
  // parent that holds fragments and still has room is closed.
  const Memory<Kind>& parent = requiredLookup(memories, parentKey, "parentMem");
  const std::vector<Placement> siblings = parent.m_placementGroups;
  const std::set<MemoryId> visited = parent.m_placementGroupVisited;
  const bool closeParent = !parent.m_freeList.empty() && !parent.m_sections.empty();
  memories = propagation.updateChildrenFreeLists(siblings, std::move(memories));
  if (closeParent)
    memories.at(parentKey) = clearFreeList(std::move(memories.at(parentKey)));
  else
    memories = propagation.updateMemoryFreeList(parentKey, std::move(memories));
  if (visited.contains(key))
    return memories;
  memories = clearVisitedFreeLists(key, visited, std::move(memories));
  memories.at(parentKey).m_placementGroupVisited.insert(key);
  return memories;
}

// The span of the fragments that have a size, or nothing when every
// fragment is empty.
std::optional<AddressRange> fragmentSpan(const std::vector<Section>& sections);

// Every memory of a placement family narrowed to the span of its fragments
// (one whose fragments are all empty keeps its range); children that
// received nothing are removed, with their entries in the parent. Keys are
// visited from the greatest down, each visit seeing the changes before it.
template <typename Kind> MemoryMap<Kind> shrinkMemories(MemoryMap<Kind> memories) {
  std::vector<MemoryId> keys;
  for (const auto& entry : memories)
    keys.push_back(entry.first);
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    Memory<Kind>& memory = memories.at(*key);
    if (!memory.m_placementParent && memory.m_placementGroups.empty())
      continue;
    if (!memory.m_sections.empty()) {
      if (const auto span = fragmentSpan(memory.m_sections))
        memory.m_range = span;
      continue;
    }
    if (!memory.m_placementParent)
      continue;
    const MemoryId parentKey = *memory.m_placementParent;
    memories.erase(*key);
    if (const auto parent = memories.find(parentKey); parent != memories.end())
      std::erase_if(parent->second.m_placementGroups,
                    [&](const Placement& group) { return group.key == *key; });
  }
  return memories;
}

} // namespace vornale::translator::linker
