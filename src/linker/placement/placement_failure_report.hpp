#pragma once
// The report a link ends with when placement leaves section groups without
// a place: which sections are bound to no memory, or else how much failed,
// what was already placed and what room is left in every memory; and, when
// placement worked with a description other than the rules file's, that
// description's tables. The link stops with the report as a fatal error,
// after the warnings and errors collected so far have been written.

#include "common/options/record.hpp"
#include "common/pretty.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/core/placement_utilities.hpp"
#include "linker/description/memory_description_tables.hpp"
#include "linker/placement/free_lists.hpp"
#include "linker/placement/placement_report_entries.hpp"
#include "linker/placement/section_group_placement.hpp"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// What the report shows of one memory: its name, range, free ranges and
// placed sections.
struct MemoryAllocation {
  std::string name;
  std::optional<AddressRange> range;
  std::vector<AddressRange> freeList;
  std::vector<Section> sections;
};

template <typename Kind>
std::vector<MemoryAllocation> memoryAllocations(const std::vector<Memory<Kind>>& memories) {
  std::vector<MemoryAllocation> allocations;
  allocations.reserve(memories.size());
  for (const Memory<Kind>& memory : memories)
    allocations.push_back(
        MemoryAllocation{memoryName(memory), memory.m_range, memory.m_freeList, memory.m_sections});
  return allocations;
}

// One block per memory, an empty line between two: the memory's line with
// its free room, with `Verbose` its placed fragments, then its unallocated
// ranges. The last line ends without a break.
common::pretty::Doc memoryAllocationSummary(common::options::Verbosity verbosity,
                                            const AddressFormatter& formatAddress,
                                            const std::vector<MemoryAllocation>& memories);

// The inputs of the report, read off the placement at the point it failed.
struct PlacementFailure {
  common::options::Verbosity verbosity;
  AddressFormatter formatAddress;
  std::vector<MemoryAllocation> memories;
  // Every section of the failed groups, group by group.
  std::vector<Section> unplacedSections;
  std::size_t failedGroupCount;
  // The names that some memory's own section entries list.
  std::vector<std::string> boundNames;
  // The tables of the description placement worked with, when it differs
  // from the rules file's.
  std::optional<common::pretty::Doc> descriptionTables;
};

// The unbound form when some unplaced section is bound to no memory, else
// the full form; either followed by the description tables when there are.
common::pretty::Doc placementFailureReport(const PlacementFailure& failure);

// Writes the lines of the state, then stops the link with the report laid
// out at 79 columns as a fatal error without a position.
[[noreturn]] void failPlacement(const PlacementState& state, std::ostream& diagnostics,
                                const PlacementFailure& failure);

// The report's inputs: the memories as placement left them, the sections
// and groups left over, the memories whose section entries bind names, and
// the description to show with the one to compare it with.
template <typename Core, typename Kind>
PlacementFailure placementFailure(const common::options::Options<Core>& options,
                                  const std::vector<Memory<Kind>>& memories,
                                  const AddressFormatter& formatAddress,
                                  const std::vector<Section>& unplacedSections,
                                  const std::vector<SectionGroup>& failedGroups,
                                  const std::vector<Memory<Kind>>& descriptionMemories,
                                  const TopLevel<Kind>& shownDescription,
                                  const TopLevel<Kind>& referenceDescription) {
  std::optional<common::pretty::Doc> tables;
  if (!(shownDescription == referenceDescription))
    tables = visualizeMemories(options, formatAddress, shownDescription);
  return PlacementFailure{
      options._optVerbose, formatAddress,       memoryAllocations(memories),
      unplacedSections,    failedGroups.size(), boundSectionNames(descriptionMemories),
      std::move(tables)};
}

// The engine's failure report with the address formatter as its report
// value: the memories finished as a successful run would leave them, in key
// order, the sections of the groups not placed, the run's memories for the
// names they bind, and the bound description shown when it differs from the
// rules file's. The state's lines go to `diagnostics`.
template <typename Core, typename Kind>
PlacementFailureReport<Core, Kind, AddressFormatter>
placementFailureReporter(std::ostream& diagnostics) {
  return
      [&diagnostics](
          const PlacementState& state, const MemoryMap<Kind>& placed,
          const common::options::Options<Core>& options, const AddressFormatter& formatAddress,
          const std::vector<SectionGroup>& notPlaced, const std::vector<Memory<Kind>>& runMemories,
          const TopLevel<Kind>& boundDescription, const TopLevel<Kind>& rulesDescription) {
        std::vector<Memory<Kind>> finished;
        for (auto& [key, memory] : shrinkMemories(placed))
          finished.push_back(std::move(memory));
        std::vector<Section> unplaced;
        for (const SectionGroup& group : notPlaced)
          unplaced.insert(unplaced.end(), group.sg_sections.begin(), group.sg_sections.end());
        failPlacement(state, diagnostics,
                      placementFailure(options, finished, formatAddress, unplaced, notPlaced,
                                       runMemories, boundDescription, rulesDescription));
      };
}

} // namespace vornale::translator::linker
