#pragma once
// Where shadow sections land, set against the places the rules give them.
//
// A shadow section is placed where its shadow wants it, at its offset from
// the section it shadows; an entry of the rules that fixes a start address
// for it does not move it (the search gives the wanted address precedence
// over an entry's window, and the fixed-address pass takes only the groups
// that wait for a place, never a shadow). So that such an entry is not
// dropped without a word, the link warns of it, naming both places; and a
// fixed-address run that cannot be placed because a shadow holds its span
// is told by the shadow's name.

#include "linker/core/data.hpp"
#include "linker/intake/section_groups.hpp"
#include "linker/placement/run_spans.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// Every section that shadows a section of the groups, at any depth, by its
// fragment key, with the name of the section it shadows.
using ShadowedNames = std::map<file::elf::SectionIndexPlus, Bytes>;

ShadowedNames shadowedSectionNames(const std::vector<SectionGroup>& groups);

// Where the run of an entry with a start address starts a section of each
// of its names: after the run's groups of the names before it, laid out
// from the start one after another, whether or not the run could be placed
// there; a name listed twice has the place of its first. A group that
// cannot be laid out ends the walk, and the names from its own on take the
// address reached.
using NamePlaces = std::map<Bytes, std::uint64_t>;

NamePlaces runNamePlaces(const std::vector<Bytes>& names, const std::vector<SectionGroup>& run,
                         std::uint64_t start);

// The name places of the fixed-address runs, by memory and, within one
// memory, by the index of the run's entry among its entries. An entry that
// took no group has none: its names start at its start.
using EntryRunPlaces = std::map<std::size_t, NamePlaces>;
using RunPlaces = std::map<MemoryId, EntryRunPlaces>;

// The place the rules fix for sections of a name: the first memory in key
// order with an entry that names it with a start address, of that memory's
// entries the last (the fixed-address pass takes a name so), and the address
// at which that entry's run starts the section (`runs`: the memory's),
// raised to the section's alignment.
struct RulesPlace {
  MemoryId memory;
  std::string memoryName;
  std::uint64_t address = 0;
  bool operator==(const RulesPlace&) const = default;
};

std::optional<RulesPlace> rulesPlaceOf(const Section& section, const MemoryId& memory,
                                       const std::string& memoryName,
                                       const std::vector<SectionDesc>& entries,
                                       const EntryRunPlaces& runs);

// "FILE: section 'S' is placed at A of memory 'M' to shadow section 'T', not
// at B of memory 'N' where the rules place it", the addresses in lower-case
// hexadecimal.
std::string movedShadowWarning(const Section& shadow, const std::string& memoryName,
                               const Bytes& shadowedName, const RulesPlace& rules);

// "section 'S' at A-B would overlap section 'H' at C-D of memory 'M', the
// shadow of section 'T'"; `first` and `last` are the span of the section S.
std::string shadowOverlapMessage(const Section& section, std::uint64_t first, std::uint64_t last,
                                 const Section& shadow, const std::string& memoryName,
                                 const Bytes& shadowedName);

// One warning for every placed shadow section whose name an entry with a
// start address lists, when it does not lie where that entry's run would put
// it (`runs`: the fixed-address pass's); memories in key order, within one
// memory in the order of its sections.
template <typename Kind>
std::vector<std::string> movedShadowWarnings(const ShadowedNames& shadows,
                                             const MemoryMap<Kind>& memories,
                                             const RunPlaces& runs) {
  std::vector<std::string> warnings;
  if (shadows.empty())
    return warnings;
  for (const auto& [key, memory] : memories)
    for (const Section& section : memory.m_sections) {
      const auto shadowed = shadows.find(section.s_index);
      if (shadowed == shadows.end())
        continue;
      std::optional<RulesPlace> rules;
      for (const auto& [otherKey, other] : memories) {
        const auto memoryRuns = runs.find(otherKey);
        if ((rules =
                 rulesPlaceOf(section, otherKey, memoryName(other), other.m_sectionNames,
                              memoryRuns == runs.end() ? EntryRunPlaces{} : memoryRuns->second)))
          break;
      }
      if (rules && (rules->memory != key || rules->address != section.s_location))
        warnings.push_back(
            movedShadowWarning(section, memoryName(memory), shadowed->second, *rules));
    }
  return warnings;
}

// The message for a run laid out from `start` in the memory whose first
// group overlaps a shadow section placed there; none when no group does.
template <typename Kind>
std::optional<std::string> runOverShadowMessage(const ShadowedNames& shadows,
                                                const std::vector<SectionGroup>& run,
                                                std::uint64_t start, const Memory<Kind>& memory) {
  if (shadows.empty())
    return std::nullopt;
  return firstRunSpanMessage(
      run, start,
      [&](const SectionGroup& group, std::uint64_t first,
          std::uint64_t last) -> std::optional<std::string> {
        for (const Section& placed : memory.m_sections) {
          const auto shadowed = shadows.find(placed.s_index);
          if (shadowed == shadows.end() || placed.s_size == 0)
            continue;
          if (first <= placed.s_location + (placed.s_size - 1) && last >= placed.s_location)
            return shadowOverlapMessage(firstSection(group), first, last, placed,
                                        memoryName(memory), shadowed->second);
        }
        return std::nullopt;
      });
}

} // namespace vornale::translator::linker
