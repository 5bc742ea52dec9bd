#pragma once
// One memory holds either sections that provide bits or zero-initialised
// (BSS) sections, never both: the check of a memory's own section entries
// and, separately, of each of its placement groups, before the first
// placement run.

#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/core/placement_tables.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The sections of every group under the name of the group's first section
// (`sectionsByGroupName`).
using SectionsByGroupName = NameTable<std::vector<Section>>;

// (sections that provide bits, BSS sections).
using BitsAndBss = std::pair<std::vector<Section>, std::vector<Section>>;

// "cannot mix sections providing bits ('a' and 'b') with BSS ('z') in the
// same memory", each name once.
std::string bitsBssMixError(const BitsAndBss& sections);

// The state with the mixing error added when both lists hold a section.
PlacementState checkBitsBssMix(const BitsAndBss& sections, PlacementState state);

// The sections that the entry's names find in the table, in name order.
std::vector<Section> namedSections(const SectionDesc& entry, const SectionsByGroupName& table);

// The check of one list of section entries. A section that is neither
// PROGBITS nor NOBITS comes from an object's contents: it is reported as an
// error instead, and the list is not checked further.
PlacementState checkEntriesBitsBssMix(const std::vector<SectionDesc>& entries,
                                      const SectionsByGroupName& table, PlacementState state);

// Per memory in list order: its own entries, then each placement group's.
template <typename Kind>
PlacementState bitsMixCheck(const std::vector<Memory<Kind>>& memories,
                            const SectionsByGroupName& table, PlacementState state) {
  for (const Memory<Kind>& memory : memories) {
    state = checkEntriesBitsBssMix(memory.m_sectionNames, table, std::move(state));
    for (const Placement& group : memory.m_placementGroups)
      state = checkEntriesBitsBssMix(group.sections, table, std::move(state));
  }
  return state;
}

} // namespace vornale::translator::linker
