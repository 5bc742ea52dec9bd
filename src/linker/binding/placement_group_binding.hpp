#pragma once
// The placement group that the bound description assigns to a section
// group, found through the names of its sections, and the memories that
// stand for the placement groups.

#include "linker/binding/placement_group_memories.hpp"
#include "linker/core/data.hpp"

#include <map>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// A placement binding: the group's key and placement key; its section
// entries are left empty.
using PlacementGroupByName = std::map<std::string, Placement>;

// One memory per placement group of the bound description.
template <typename Kind>
std::vector<Memory<Kind>> placementGroupMemories(const TopLevel<Kind>& boundDescription) {
  return placementGroupChildren(boundDescription.memories);
}

// Every name that a group memory's entries list, as text, bound to that
// group; a name listed again is bound to the later group.
template <typename Kind>
PlacementGroupByName placementGroupByName(const std::vector<Memory<Kind>>& groupMemories) {
  PlacementGroupByName table;
  for (const Memory<Kind>& group : groupMemories)
    for (const SectionDesc& entry : group.m_sectionNames)
      for (const Bytes& name : entry.names)
        table.insert_or_assign(sectionNameText(name),
                               Placement{group.m_key, group.m_placementKey, {}});
  return table;
}

// The group of the sections, bound to the placement group of its first
// section that has one; unbound when none has.
SectionGroup sectionGroupWithPlacement(const PlacementGroupByName& placementGroups,
                                       const std::vector<Section>& sections);

} // namespace vornale::translator::linker
