#pragma once
// Relocation of the info sections, which no memory of the description
// holds: each merged info section is wrapped in a memory of its own and
// relocated by the relocation pass before the placed memories are, so that
// the info sections open the sequence of the relocation state. Of the
// relocated info sections the output keeps all with debug information, and
// only the configuration sections without.

#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/relocation/merge_info.hpp"
#include "linker/relocation/relocation_pass.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The info sections relocated in order, each in its own memory, with the
// look-up memories followed by the placed memories as the memories their
// relocations may refer to; and the state after the last of them.
template <typename Kind>
std::pair<std::vector<Section>, PlacementState>
relocateInfoSections(const RelocationPassInputs<Kind>& inputs,
                     const MergedInfoSections<Kind>& merged,
                     const std::vector<Memory<Kind>>& placedMemories, PlacementState state) {
  std::vector<Memory<Kind>> lookupMemories = merged.lookupMemories;
  lookupMemories.insert(lookupMemories.end(), placedMemories.begin(), placedMemories.end());
  std::vector<Memory<Kind>> infoMemories;
  infoMemories.reserve(merged.sections.size());
  for (const Section& section : merged.sections)
    infoMemories.push_back(makeFictiveMemory<Kind>(section.s_size, {section}));
  auto [relocated, next] = relocateMemories(inputs, infoMemories, lookupMemories, std::move(state));
  std::vector<Section> sections;
  sections.reserve(relocated.size());
  for (Memory<Kind>& memory : relocated)
    sections.push_back(std::move(memory.m_sections.front()));
  return {std::move(sections), std::move(next)};
}

// With debug information every relocated info section, in order; without,
// only the configuration sections.
std::vector<Section> keptInfoSections(bool debugInfo, const std::vector<Section>& relocated);

std::vector<LinkSectionHeader> infoSectionHeaders(const std::vector<Section>& kept);

// The relocated info sections (all of them) and memories, and the state
// after both passes.
template <typename Kind> struct RelocatedLink {
  std::vector<Section> infoSections;
  std::vector<Memory<Kind>> memories;
  PlacementState state;
};

// The info pass, then the memory pass from the state the info pass left.
template <typename Kind>
RelocatedLink<Kind>
relocateLink(const RelocationPassInputs<Kind>& inputs, const MergedInfoSections<Kind>& merged,
             const std::vector<Memory<Kind>>& placedMemories, PlacementState state) {
  auto [infoSections, afterInfo] =
      relocateInfoSections(inputs, merged, placedMemories, std::move(state));
  auto [memories, afterMemories] =
      relocatePlacedMemories(inputs, placedMemories, std::move(afterInfo));
  return {std::move(infoSections), std::move(memories), std::move(afterMemories)};
}

} // namespace vornale::translator::linker
