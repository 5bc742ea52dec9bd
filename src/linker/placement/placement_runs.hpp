#pragma once
// The two runs of the placement engine. The first places the section
// groups that belong to memories with a scatter-to target into exactly
// those memories, and may add instances of memories marked to generate
// them. Each first-run memory family that received sections then becomes
// one section group, the copy that carries its contents to the scatter-to
// target. The second run places the other groups and these copies into the
// other memories; the first-run memories take part without free room, so
// nothing more goes into them.

#include "common/options/record.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/core/placement_tables.hpp"
#include "linker/core/placement_utilities.hpp"
#include "linker/placement/memory_instances.hpp"
#include "linker/placement/placement_engine_calls.hpp"
#include "linker/placement/scatter_groups.hpp"
#include "linker/placement/scatter_split.hpp"
#include "linker/placement/section_group_placement.hpp"

#include <utility>
#include <vector>

namespace vornale::translator::linker {

// What both runs place from, and what the engine is run with: the options
// and the report value that the linker driver fixes for the whole link, the
// engine's search and its failure report.
template <typename Core, typename Kind, typename ReportValue> struct PlacementRunInputs {
  const common::options::Options<Core>& options;
  const ReportValue& reportValue;
  // The rules file's description and the bound one.
  const TopLevel<Kind>& description;
  const TopLevel<Kind>& boundDescription;
  // The memories of the link, group memories first.
  const std::vector<Memory<Kind>>& memories;
  const std::vector<SectionGroup>& groups;
  const MetaRules<Kind>& rules;
  const PlacementEngine<Kind>& engine;
  const PlacementFailureReport<Core, Kind, ReportValue>& reportFailure;
};

// One section group per top-level memory (a placement group's parent, or
// the memory itself) whose family received sections in the first run, in
// key order; memories without sections give none.
template <typename Kind>
std::vector<SectionGroup> scatterCopies(const std::vector<Memory<Kind>>& firstRunMemories) {
  return scatterSectionGroups(memoryPlacementFamilies(firstRunMemories));
}

// The first-run memories with no free room left.
template <typename Kind>
std::vector<Memory<Kind>> frozenMemories(std::vector<Memory<Kind>> firstRunMemories) {
  for (Memory<Kind>& memory : firstRunMemories)
    memory = clearFreeList(std::move(memory));
  return firstRunMemories;
}

// Both runs, from the state of the description checks. A group that
// scatter-to memories list only in part is reported and goes to the second
// run. Gives the memories of the second run after placement and the state.
template <typename Core, typename Kind, typename ReportValue>
PlacedGroups<Kind> runPlacements(const PlacementRunInputs<Core, Kind, ReportValue>& in,
                                 PlacementState checkedState) {
  const auto run = [&](const std::vector<Memory<Kind>>& memories, std::vector<SectionGroup> groups,
                       const RetryHook<Kind, InstanceNumbers>& generator, InstanceNumbers numbers,
                       PlacementState state) {
    return placeSectionGroups<Core, Kind, ReportValue, InstanceNumbers>(
        in.options, in.reportValue, in.description, in.boundDescription, memories,
        std::move(groups), in.rules, generator, numbers, std::move(state), in.engine,
        in.reportFailure);
  };
  auto [scatterMemories, otherMemories] = scatterMemorySplit(in.memories);
  auto [split, splitState] =
      scatterGroupSplit(scatterSourceNames(scatterMemories), in.groups, std::move(checkedState));
  PlacedGroups<Kind> first =
      run(scatterMemories, std::move(split.scatterGroups), generateMemoryInstances<Kind>,
          instanceNumbers(scatterMemories.size()), std::move(splitState));

  std::vector<SectionGroup> secondGroups = std::move(split.otherGroups);
  for (SectionGroup& copy : scatterCopies(first.memories))
    secondGroups.push_back(std::move(copy));
  std::vector<Memory<Kind>> secondMemories = std::move(otherMemories);
  for (Memory<Kind>& memory : frozenMemories(std::move(first.memories)))
    secondMemories.push_back(std::move(memory));
  // The second run makes no instance, so its numbers are never drawn.
  return run(secondMemories, std::move(secondGroups), noMemoryInstances<Kind>, instanceNumbers(0),
             std::move(first.state));
}

} // namespace vornale::translator::linker
