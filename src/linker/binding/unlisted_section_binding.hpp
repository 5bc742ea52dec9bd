#pragma once
// Section entries for the sections that no memory names but that are bound
// to placement keys by name: each goes to the memories, or else to the
// first placement group of a memory, whose key accepts the section's first
// key.

#include "linker/binding/placement_group_memories.hpp"
#include "linker/binding/placement_key_grouping.hpp"
#include "linker/core/data.hpp"
#include "linker/intake/object_option_settings.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The code model of the link: the first that an object records, from the
// (code models, data models) of the objects.
template <typename Code, typename Data>
std::optional<Code>
firstObjectSetting(const std::pair<std::vector<std::optional<Code>>,
                                   std::vector<std::optional<Data>>>& objectModelSettings) {
  return firstPresentSetting(objectModelSettings.first);
}

// The target's table united with the initializer bindings; a name in both
// takes the target's keys.
PlacementKeyBindings sectionBindTable(const PlacementKeyBindings& internalSectionBindTable,
                                      const PlacementKeyBindings& initializerBindings);

// The memories as the binding of unlisted sections takes them: a memory that
// takes BSS beside other kinds hands BSS to a placement group of its own.
template <typename Kind>
std::vector<Memory<Kind>> adjustedMemories(const std::vector<Memory<Kind>>& memories) {
  std::vector<Memory<Kind>> adjusted;
  adjusted.reserve(memories.size());
  for (const Memory<Kind>& memory : memories)
    adjusted.push_back(splitNoBitsGroup(memory));
  return adjusted;
}

// The groups with the entry at the end of the first group whose key accepts
// the section key; none when no group accepts.
std::optional<std::vector<Placement>>
addSectionToPlacementGroups(const std::set<Qualifier>& accepted, const SectionDesc& entry,
                            const PlacementKey& key, std::vector<Placement> groups);

// The entry in front of a memory's own entries, an entry equal to an earlier
// one dropped.
std::vector<SectionDesc> withLeadingEntry(const SectionDesc& entry,
                                          const std::vector<SectionDesc>& entries);

// Every memory whose key accepts the first of the keys takes the entry in
// front of its own entries; any other memory offers it to its placement
// groups. Without keys the memories are unchanged.
template <typename Kind>
std::vector<Memory<Kind>>
addSectionToMemories(const std::set<Qualifier>& accepted, const SectionDesc& entry,
                     const std::vector<PlacementKey>& keys, std::vector<Memory<Kind>> memories) {
  if (keys.empty())
    return memories;
  const PlacementKey& key = keys.front();
  for (Memory<Kind>& memory : memories) {
    if (placementKeyAccept(accepted, key, memory.m_placementKey))
      memory.m_sectionNames = withLeadingEntry(entry, memory.m_sectionNames);
    else if (auto groups =
                 addSectionToPlacementGroups(accepted, entry, key, memory.m_placementGroups))
      memory.m_placementGroups = std::move(*groups);
  }
  return memories;
}

// Each section that no memory of the description names and whose name the
// table binds gets an entry of its own name in the memories that accept
// its first key. The sections are taken from the last to the first, and
// only the names of the description passed in count as named.
template <typename Kind>
TopLevel<Kind>
bindUnlistedSections(const std::set<Qualifier>& accepted, const PlacementKeyBindings& bindTable,
                     const TopLevel<Kind>& description, const NamedSections& unlistedSections) {
  TopLevel<Kind> bound = description;
  for (auto pair = unlistedSections.rbegin(); pair != unlistedSections.rend(); ++pair) {
    const Bytes& name = pair->second.s_header.sh_name;
    if (hasSectionPlacementOf(name, description.memories))
      continue;
    const auto keys = bindTable.find(name);
    if (keys == bindTable.end())
      continue;
    bound.memories = addSectionToMemories(accepted, SectionDesc{{name}, std::nullopt}, keys->second,
                                          std::move(bound.memories));
  }
  return bound;
}

} // namespace vornale::translator::linker
