#pragma once
// What separates the two placement runs: the memories that scatter their
// contents to a copy, the section names those memories list, and the split
// of the section groups into those that go to them (the first run) and all
// others (the second run); and the placement groups that list each section
// name, which the description checks consult.

#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/core/placement_tables.hpp"
#include "linker/description/placement_queries.hpp"
#include "linker/description/section_entry_queries.hpp"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// (memories with a scatter-to target, the others), each in list order.
template <typename Kind>
std::pair<std::vector<Memory<Kind>>, std::vector<Memory<Kind>>>
scatterMemorySplit(const std::vector<Memory<Kind>>& memories) {
  return scatterPartition(memories);
}

// Every name of the memories' own section entries; names they list only in
// their placement groups are not taken.
template <typename Kind>
std::set<Bytes> scatterSourceNames(const std::vector<Memory<Kind>>& scatterMemories) {
  std::set<Bytes> names;
  for (const Memory<Kind>& memory : scatterMemories)
    for (const Bytes& name : sectionEntryNames(memory.m_sectionNames))
      names.insert(name);
  return names;
}

struct ScatterGroupSplit {
  // The groups of the first run: every section is listed by a scatter-to
  // memory.
  std::vector<SectionGroup> scatterGroups;
  // The groups of the second run.
  std::vector<SectionGroup> otherGroups;
};

// The groups in order to one of the two lists. A group whose sections are
// listed partly by scatter-to memories and partly not cannot be placed in
// either run as a whole: it is reported as an error and goes to the second
// run.
std::pair<ScatterGroupSplit, PlacementState>
scatterGroupSplit(const std::set<Bytes>& sourceNames, const std::vector<SectionGroup>& groups,
                  PlacementState state);

std::string mixedScatterGroupError(const SectionGroup& group);

// For each section name, the keys of the placement groups that list it, once
// per listing, the one listed last (memories, groups, entries and names in
// order) first.
using PlacementGroupsByName = TextTable<MemoryId>;

template <typename Kind>
PlacementGroupsByName placementGroupsByName(const std::vector<Memory<Kind>>& memories) {
  return collectTextListsNewestFirst(PlacementGroupsByName{}, placementGroupKeysByName(memories));
}

} // namespace vornale::translator::linker
