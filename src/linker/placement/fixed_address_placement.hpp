#pragma once
// The fixed-address pass: every section entry with a start address takes
// the waiting groups it names and places them as one run from exactly that
// address in its memory, before any other group is placed. Memories are
// visited in ascending key order.

#include "linker/core/data.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/core/required_lookup.hpp"
#include "linker/intake/section_groups.hpp"
#include "linker/placement/placement_engine_calls.hpp"
#include "linker/placement/run_spans.hpp"
#include "linker/placement/shadow_places.hpp"
#include "linker/placement/span_claims.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

template <typename Kind> struct FixedAddressPass {
  // The runs that could not be placed, in the order they were tried.
  std::vector<SectionGroup> notPlaced;
  // The waiting groups that no entry took, in their order.
  std::vector<SectionGroup> remaining;
  // The highest memory key's messages first; within one memory its first
  // entry's first; for one entry the alignment message before the shadow one.
  std::vector<std::string> messages;
  MemoryMap<Kind> memories;
  // Where each run starts a section of each name of its entry.
  RunPlaces runPlaces = {};
};

// (the groups named by the entry, in the order of its names and within one
// name in waiting order; the groups it does not name). A name listed twice
// takes its groups once, and a group without sections matches no name.
std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>>
takeNamedGroups(const std::vector<Bytes>& names, std::vector<SectionGroup> waiting);

// The memory marked as holding a run at a fixed address; each memory of its
// placement groups takes its free list. Keys not in the map are passed over.
template <typename Kind>
MemoryMap<Kind> markFixedBinding(const MemoryId& key, MemoryMap<Kind> map) {
  const auto found = map.find(key);
  if (found == map.end())
    return map;
  found->second.m_hasFixedAddressBindings = true;
  const Memory<Kind>& marked = found->second;
  for (const Placement& group : marked.m_placementGroups)
    if (const auto child = map.find(group.key); child != map.end())
      child->second.m_freeList = marked.m_freeList;
  return map;
}

namespace fixed_address_detail {

// "section 'S' at a-b would cover the checksum word c of memory 'M'" for the
// first group of the run laid out from `start` that overlaps the memory's
// checksum area; none when no group does.
template <typename Kind>
std::optional<std::string> checksumCoverMessage(const std::vector<SectionGroup>& run,
                                                std::uint64_t start, const Memory<Kind>& memory) {
  const std::optional<AddressRange> area = checksumArea(memory);
  if (!area)
    return std::nullopt;
  return firstRunSpanMessage(
      run, start,
      [&](const SectionGroup& group, std::uint64_t first,
          std::uint64_t last) -> std::optional<std::string> {
        if (first > area->second || last < area->first)
          return std::nullopt;
        return fmt::format(
            "section {} at {:x}-{:x} would cover the checksum word {:x} of memory '{}'",
            quotedSectionName(firstSection(group)), first, last, area->first, memoryName(memory));
      });
}

// One entry (names, start) of the memory under `key`, the memory's entry
// `index`, applied to the pass, and the entry's messages: the alignment
// message, then the shadow one or the one of a run over the checksum area or
// over a shadow section placed before it.
template <typename Kind>
std::vector<std::string> applyFixedEntry(const PlaceGroupsAt<Kind>& placeGroupsAt,
                                         const ShadowedNames& shadows, const MemoryId& key,
                                         std::size_t index, const std::vector<Bytes>& names,
                                         std::uint64_t start, FixedAddressPass<Kind>& pass) {
  auto [run, kept] = takeNamedGroups(names, std::move(pass.remaining));
  pass.remaining = std::move(kept);
  if (run.empty())
    return {};
  if (!shadows.empty())
    pass.runPlaces[key][index] = runNamePlaces(names, run, start);
  std::vector<std::string> messages;
  const auto aligned = alignSectionGroup(run.front(), start);
  if (!aligned || *aligned != start)
    messages.push_back(misalignedPlacementError(run.front(), start));
  const std::optional<RunOutcome<Kind>> outcome = placeGroupsAt(run, start, key, pass.memories);
  const PlacedAt<Kind>* placed = outcome ? std::get_if<PlacedAt<Kind>>(&*outcome) : nullptr;
  if (placed)
    pass.memories = markFixedBinding(key, placed->memories);
  else if (outcome)
    messages.push_back(unsatisfiableShadowsError(run, start));
  else {
    const Memory<Kind>& memory = requiredLookup(pass.memories, key, "fixed-address memory");
    if (auto covered = checksumCoverMessage(run, start, memory))
      messages.push_back(std::move(*covered));
    else if (auto overShadow = runOverShadowMessage(shadows, run, start, memory))
      messages.push_back(std::move(*overShadow));
  }
  if (!placed)
    for (SectionGroup& group : run)
      pass.notPlaced.push_back(std::move(group));
  return messages;
}

} // namespace fixed_address_detail

// Places the runs of every fixed-address entry; the map passed in is not
// changed. A run is never moved from its address: one that does not fit
// there goes to the groups not placed. The entries of one memory are tried
// from its last to its first, so that of two entries naming one group the
// later takes it; the messages are listed by memory from the highest key
// down, and within a memory by entry from its first on.
template <typename Kind>
FixedAddressPass<Kind> placeFixedAddressGroups(const PlaceGroupsAt<Kind>& placeGroupsAt,
                                               const MemoryMap<Kind>& memories,
                                               std::vector<SectionGroup> groups) {
  const ShadowedNames shadows = shadowedSectionNames(groups);
  FixedAddressPass<Kind> pass{{}, std::move(groups), {}, memories};
  for (const auto& [key, initial] : memories) {
    // The entries are read from the record as the pass has left it.
    const std::vector<SectionDesc> entries =
        requiredLookup(pass.memories, key, "fixed-address memory").m_sectionNames;
    std::vector<std::vector<std::string>> messagesByEntry(entries.size());
    for (std::size_t k = entries.size(); k-- > 0;) {
      const SectionDesc& entry = entries[k];
      if (entry.range && std::holds_alternative<StartVal>(*entry.range))
        messagesByEntry[k] =
            fixed_address_detail::applyFixedEntry(placeGroupsAt, shadows, key, k, entry.names,
                                                  std::get<StartVal>(*entry.range).start, pass);
    }
    std::vector<std::string> messages;
    for (std::vector<std::string>& entryMessages : messagesByEntry)
      std::ranges::move(entryMessages, std::back_inserter(messages));
    std::ranges::move(pass.messages, std::back_inserter(messages));
    pass.messages = std::move(messages);
  }
  return pass;
}

} // namespace vornale::translator::linker
