#pragma once
// The two runs of the placement engine. The first places the section
// groups that belong to memories with a scatter-to target into exactly
// those memories, and may add instances of memories marked to generate
// them. Each first-run memory family that received sections then becomes
// one section group, the copy that carries its contents to the scatter-to
// target. The second run places the other groups and these copies into the
// other memories; the first-run memories take part without free room, so
// nothing more goes into them.

#include "translator/linker/data.hpp"
#include "translator/linker/memory_instances.hpp"
#include "translator/linker/placement_state.hpp"
#include "translator/linker/placement_tables.hpp"
#include "translator/linker/placement_utilities.hpp"
#include "translator/linker/scatter_groups.hpp"
#include "translator/linker/scatter_split.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The placement engine with the values the linker driver fixes for the
// whole link already bound: given the rules file's description, the bound
// description, the memories and section groups of the run, the target's
// hooks, the memory generator, the free instance numbers and the state, the
// memories after placement and the state.
template <typename Kind>
using PlacementEngine = std::function<std::pair<std::vector<Memory<Kind>>, PlacementState>(
    const TopLevel<Kind>&, const TopLevel<Kind>&, std::vector<Memory<Kind>>,
    std::vector<SectionGroup>, const MetaRules<Kind>&, const MemoryInstanceGenerator<Kind>&,
    InstanceNumbers, PlacementState)>;

// What both runs place from.
template <typename Kind> struct PlacementRunInputs {
  const TopLevel<Kind>& description;
  const TopLevel<Kind>& boundDescription;
  // The memories of the link, group memories first.
  const std::vector<Memory<Kind>>& memories;
  const std::vector<SectionGroup>& groups;
  const MetaRules<Kind>& rules;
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
template <typename Kind>
std::pair<std::vector<Memory<Kind>>, PlacementState>
runPlacements(const PlacementEngine<Kind>& engine, const PlacementRunInputs<Kind>& in,
              PlacementState checkedState) {
  auto [scatterMemories, otherMemories] = scatterMemorySplit(in.memories);
  auto [split, splitState] =
      scatterGroupSplit(scatterSourceNames(scatterMemories), in.groups, std::move(checkedState));
  const InstanceNumbers firstNumbers = instanceNumbers(scatterMemories.size());
  auto [firstRunMemories, firstState] =
      engine(in.description, in.boundDescription, scatterMemories, std::move(split.scatterGroups),
             in.rules, generateMemoryInstances<Kind>, firstNumbers, std::move(splitState));

  std::vector<SectionGroup> secondGroups = std::move(split.otherGroups);
  for (SectionGroup& copy : scatterCopies(firstRunMemories))
    secondGroups.push_back(std::move(copy));
  std::vector<Memory<Kind>> secondMemories = std::move(otherMemories);
  for (Memory<Kind>& memory : frozenMemories(std::move(firstRunMemories)))
    secondMemories.push_back(std::move(memory));
  // The second run makes no instance, so its numbers are never drawn.
  return engine(in.description, in.boundDescription, std::move(secondMemories),
                std::move(secondGroups), in.rules, noMemoryInstances<Kind>, instanceNumbers(0),
                std::move(firstState));
}

} // namespace vornale::translator::linker
