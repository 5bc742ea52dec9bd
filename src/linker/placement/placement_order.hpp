#pragma once
// The order in which the section groups left after the fixed-address pass
// are offered to the memories; a group offered earlier has the first choice
// of free room. Groups without a placement group come first: those with
// placement priority, then the others, each part heaviest first. Then the
// groups of placement groups, collected by placement group; for raw image
// output the groups whose first section holds program bits lead them, and
// the target's hook may reorder them.

#include "common/options/record.hpp"
#include "linker/core/data.hpp"
#include "linker/placement/group_footprints.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// Which sections have placement priority: those named by a section entry of
// some memory (its own entries or its placement groups') that has a
// `RangeVal` window or lists a name of the target's priority names, and
// those of which some shadow, at any depth, has priority.
class PlacementPriority {
public:
  template <typename Kind>
  PlacementPriority(const MemoryMap<Kind>& memories, const std::set<Bytes>& priorityNames) {
    for (const auto& [key, memory] : memories) {
      addEntries(memory.m_sectionNames, priorityNames);
      addEntries(placementSectionDescs(memory.m_placementGroups), priorityNames);
    }
  }

  bool hasPlacementPriority(const Section& section) const;

private:
  void addEntries(const std::vector<SectionDesc>& entries, const std::set<Bytes>& priorityNames);

  // The names of the qualifying entries.
  std::set<Bytes> names_;
};

// (the priority groups, the others), both in order: a group has priority
// when one of its sections has; a group without sections has none.
std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>>
splitByPriority(const PlacementPriority& priority, std::vector<SectionGroup> groups);

// Whether a requested output is a raw image (PRG or Raw) whose memories are
// merged, so that program bits must lead the grouped sections.
template <typename Core> bool placesProgbitsFirst(const common::options::Options<Core>& options) {
  if (options._optNoMergeRawMemories)
    return false;
  const auto raw = [](OutputFormat format) {
    return format == OutputFormat::PRG || format == OutputFormat::Raw;
  };
  return (options._optOutputFormat && raw(*options._optOutputFormat)) ||
         std::ranges::any_of(options._optExtraOutputFormats, raw);
}

// The groups without a placement group (priority ones first, each part by
// descending footprint), then the target's order of the others: collected
// by placement group, program bits first when `progbitsFirst`.
std::vector<SectionGroup> orderGroupsForPlacement(
    bool progbitsFirst,
    const std::function<std::vector<SectionGroup>(std::vector<SectionGroup>)>& orderSectionGroups,
    const PlacementPriority& priority, std::vector<SectionGroup> groups);

template <typename Core, typename Kind>
std::vector<SectionGroup> orderGroupsForPlacement(const common::options::Options<Core>& options,
                                                  const MetaRules<Kind>& metaRules,
                                                  const MemoryMap<Kind>& memories,
                                                  std::vector<SectionGroup> groups) {
  return orderGroupsForPlacement(placesProgbitsFirst(options), metaRules.orderSectionGroups,
                                 PlacementPriority(memories, metaRules.priorityPlaceSections),
                                 std::move(groups));
}

} // namespace vornale::translator::linker
