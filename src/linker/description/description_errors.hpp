#pragma once
// The contradictions of a memory description that placement cannot resolve,
// as placement errors: memory names given twice, sections both restricted
// to an address and part of a placement group, checksums without a fill
// value, and scatter-to copies into the memory's own sections.

#include "linker/core/data.hpp"
#include "linker/core/placement_texts.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vornale::translator::linker {

std::string duplicateMemoryNameError(const std::string& name);
std::string restrictedGroupMemberError(const Bytes& sectionName);
std::string checksumWithoutFillError(const std::string& memoryName);
std::string scatterToOwnSectionError(const std::string& memoryName);

// One error per name, in name order; the memories that carry a name are
// not looked at.
template <typename Memories>
PlacementState duplicateMemoryNameErrors(const std::map<std::string, Memories>& names,
                                         PlacementState state) {
  for (const auto& entry : names)
    state = addPlacementError(std::move(state), duplicateMemoryNameError(entry.first));
  return state;
}

PlacementState restrictedGroupMemberErrors(const std::set<Bytes>& sections, PlacementState state);

// The scatter-to target is compared with the names of the memory's own
// section entries, whether or not a section of that name was linked.
bool scattersToOwnSection(const std::optional<std::string>& scatterTo,
                          const std::vector<SectionDesc>& entries);

// Per memory in list order: a checksum without a fill value, else a
// scatter-to copy into one of its own sections.
template <typename Kind>
PlacementState memoryFillAndScatterErrors(const std::vector<Memory<Kind>>& memories,
                                          PlacementState state) {
  for (const Memory<Kind>& memory : memories) {
    if (!memory.m_filler && memory.m_checksum)
      state = addPlacementError(std::move(state), checksumWithoutFillError(memoryName(memory)));
    else if (scattersToOwnSection(memory.m_scatterTo, memory.m_sectionNames))
      state = addPlacementError(std::move(state), scatterToOwnSectionError(memoryName(memory)));
  }
  return state;
}

} // namespace vornale::translator::linker
