#pragma once
// The checks of the memory description against itself and against the
// section groups about to be placed, run once before the first placement
// run. Each check adds one error per finding and none stops the chain, so
// a link reports every finding of every check.

#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/core/placement_tables.hpp"
#include "linker/description/description_errors.hpp"
#include "linker/description/placement_queries.hpp"
#include "linker/placement/bits_bss_check.hpp"
#include "linker/placement/scatter_split.hpp"
#include "linker/placement/section_type_check.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// One error per name that two or more memories bear, in name order.
template <typename Kind>
PlacementState duplicateMemoryNameCheck(const std::vector<Memory<Kind>>& memories,
                                        PlacementState state) {
  std::map<std::string, int> counts;
  for (const Memory<Kind>& memory : memories)
    ++counts[memoryName(memory)];
  std::erase_if(counts, [](const auto& entry) { return entry.second < 2; });
  return duplicateMemoryNameErrors(counts, std::move(state));
}

std::string shadowInPlacementGroupError(const Section& section, const MemoryId& group);

// An error for every section with a shadow relation whose name a placement
// group lists, naming the group listed last.
PlacementState shadowGroupCheck(const std::vector<SectionGroup>& groups,
                                const PlacementGroupsByName& placementGroups, PlacementState state);

// One error per name that a memory's own entry restricts to an address and
// a placement group lists, in byte order.
template <typename Kind>
PlacementState restrictedGroupMemberCheck(const std::vector<Memory<Kind>>& memories,
                                          PlacementState state) {
  const std::vector<Bytes> restricted = addressedEntryNames(memories);
  const std::vector<Bytes> grouped = placementGroupSectionNames(memories);
  return restrictedGroupMemberErrors(
      intersectNameSets(std::set<Bytes>(restricted.begin(), restricted.end()),
                        std::set<Bytes>(grouped.begin(), grouped.end())),
      std::move(state));
}

// What the checks look at: the memories of the run (vector entries added),
// the section groups to place and the two name tables made from them.
template <typename Kind> struct DescriptionCheckInputs {
  const std::vector<Memory<Kind>>& memories;
  const std::vector<SectionGroup>& groups;
  const PlacementGroupsByName& placementGroups;
  const SectionsByGroupName& sectionsByName;
  bool hosted;
};

// The state the first placement run starts with: the steps that the second
// placement pass recorded, run on the state of the second object pass, then
// the checks of the memories' own descriptions, bits against BSS, section
// types, duplicate memory names, shadowing sections in placement groups and
// address-restricted sections in placement groups, in that order.
template <typename Kind, typename Step>
PlacementState descriptionChecks(PlacementState secondPassState,
                                 const std::vector<Step>& recordedSteps,
                                 const DescriptionCheckInputs<Kind>& in) {
  PlacementState state = runSteps(recordedSteps, std::move(secondPassState));
  state = memoryFillAndScatterErrors(in.memories, std::move(state));
  state = bitsMixCheck(in.memories, in.sectionsByName, std::move(state));
  state = sectionTypeCheck(in.sectionsByName, in.hosted, std::move(state));
  state = duplicateMemoryNameCheck(in.memories, std::move(state));
  state = shadowGroupCheck(in.groups, in.placementGroups, std::move(state));
  return restrictedGroupMemberCheck(in.memories, std::move(state));
}

} // namespace vornale::translator::linker
