#pragma once
// Placing section groups into the free ranges of memories.
//
// The search offers a group to the memories in key order, to each entry of a
// memory that names the group and to each of the memory's free ranges in list
// order; within a range the attempts pick a start address (a minimum address
// first, then the entry's window), check that the group ends inside the
// range, and place it there as a run of one group. Placing a run lays its
// groups out one after the other, claims each group's span, records its
// sections and places each of its shadow sections through the search at its
// offset from the group; a shadow that only fits higher moves the whole run
// up and the run is tried again from there.
//
// A failed attempt leaves nothing behind. The steps below work on one map in
// place where a group without shadow sections can fail only before it
// changes anything, and on a copy otherwise, so placing n groups does not
// copy the memory map n times.

#include "common/exception.hpp"
#include "linker/core/data.hpp"
#include "linker/core/required_lookup.hpp"
#include "linker/placement/free_lists.hpp"
#include "linker/placement/span_claims.hpp"

#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::linker {

// --- Outcomes ----------------------------------------------------------------------

// A shadow section landed above its wanted address: the run is to be placed
// again from this address, on the map the caller had.
struct RetryFrom {
  std::uint64_t address;
  bool operator==(const RetryFrom&) const = default;
};

// The run is placed: the aligned start of its first group and the map with
// every change made for it.
template <typename Kind> struct PlacedAt {
  std::uint64_t start;
  MemoryMap<Kind> memories;
};

template <typename Kind> using RunOutcome = std::variant<RetryFrom, PlacedAt<Kind>>;

// What the search gives back: the groups not placed (the group put in front
// of them when it fits nowhere), the address the group now starts at, and the
// memory map (unchanged when the group fits nowhere).
template <typename Kind> struct GroupSearchResult {
  std::vector<SectionGroup> notPlaced;
  std::optional<std::uint64_t> placedAddress;
  MemoryMap<Kind> memories;
};

// --- Small steps ---------------------------------------------------------------------

// Whether one of the entry's names is the group's name, byte for byte.
bool entryNamesGroup(const Bytes& groupName, const SectionDesc& entry);

// The larger of two addresses, unsigned.
std::uint64_t bindStartAddress(std::uint64_t a, std::uint64_t b);

// The free list of the memory under the key, which must be in the map.
template <typename Kind>
const std::vector<AddressRange>& freeList(const MemoryMap<Kind>& memories, const MemoryId& key) {
  return requiredLookup(memories, key, "freeList").m_freeList;
}

// Where a shadow at `offset` from a group starting at `base` is wanted: the
// low 32 bits of the base plus the offset, cut to 32 bits and sign-extended.
std::uint64_t shadowWantedAddress(std::uint64_t base, std::uint64_t offset);

// The shadow entries of the group laid out as `bound` from `start`: those of
// each section, in section order, with each offset moved by the distance of
// its section from the start of the group.
std::vector<SectionShadow> boundGroupShadows(const SectionGroup& group,
                                             const std::vector<Section>& bound,
                                             std::uint64_t start);

bool groupHasShadows(const SectionGroup& group);

// A start address and the highest address the group may reach from it.
struct RangeCandidate {
  std::uint64_t address;
  std::uint64_t limit;
  bool operator==(const RangeCandidate&) const = default;
};

// The candidate within the rest (position..limit) of a free range: the
// minimum address when it lies above the position and within the limit,
// otherwise the position as narrowed by the window; nothing when the range
// is to be given up. A window with a start address only reaches to the top
// of the address space.
std::optional<RangeCandidate> rangeCandidate(std::uint64_t position, std::uint64_t limit,
                                             std::optional<std::uint64_t> minimumAddress,
                                             const std::optional<Range>& window);

// Whether a group ending just before `end` stays within `limit`; at the top
// of the address space every end does.
bool endsWithin(std::uint64_t end, std::uint64_t limit);

// The fewest addresses the group takes from any start: its sections laid end
// to end, or the leading section alone for a scattered group.
std::uint64_t leastGroupSpan(const SectionGroup& group);

// Whether the range has room for that many addresses: a range that has not
// can be passed over without an attempt.
bool rangeCanHold(std::uint64_t span, const AddressRange& range);

// --- Placement steps -------------------------------------------------------------------

namespace search_detail {

// A group whose later members are scattered reads the memory table when it
// is bound; every other group needs nothing.
template <typename Kind>
ScatterContext bindContext(const SectionGroup& group, const MemoryMap<Kind>& memories) {
  const auto& sections = group.sg_sections;
  if (sections.size() >= 2 && sections.front().s_scatterMemory)
    return ScatterContext{memories};
  return {};
}

using RunStep = std::optional<std::variant<RetryFrom, std::uint64_t>>;

template <typename Kind>
std::optional<std::uint64_t> placeGroupIn(std::optional<std::uint64_t> minimumAddress,
                                          MemoryMap<Kind>& memories, const SectionGroup& group);

// Places the shadow sections of a group placed at `start`; the base the later
// shadows are wanted from moves up by as much as a shadow lands too high.
// Nothing when a shadow fits nowhere, else the final base.
template <typename Kind>
std::optional<std::uint64_t> placeShadows(const std::vector<SectionShadow>& shadows,
                                          std::uint64_t start, MemoryMap<Kind>& memories) {
  std::uint64_t base = start;
  for (const auto& [shadow, offset] : shadows) {
    const std::uint64_t want = shadowWantedAddress(base, offset);
    const auto placed = placeGroupIn(want, memories, SectionGroup{{shadow}, std::nullopt});
    if (!placed)
      return std::nullopt;
    if (*placed < want)
      common::internalError("placeShadow with too low actual placement");
    base += *placed - want;
  }
  return base;
}

// Places the run on `memories` in place. When the answer is not a start
// address the map may hold part of the run and is to be dropped; for a run
// of one group without shadow sections nothing is changed then.
template <typename Kind>
RunStep placeRunOn(std::span<const SectionGroup> run, std::uint64_t address, const MemoryId& key,
                   MemoryMap<Kind>& memories) {
  if (run.empty())
    return std::nullopt;
  // (start, end) of every group placed so far, to carry a later retry back to
  // the start of the run.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  spans.reserve(run.size());
  std::optional<RetryFrom> retry;
  for (const SectionGroup& group : run) {
    const auto start = alignSectionGroup(group, address);
    if (!start)
      return std::nullopt;
    auto bound = sectionGroupBind(bindContext(group, memories), group, *start);
    if (!bound)
      return std::nullopt;
    auto& [end, sections] = *bound;
    const auto found = memories.find(key);
    if (found == memories.end())
      requiredLookupFailed("memoryKey", std::source_location::current());
    Memory<Kind>& memory = found->second;
    if (end != *start) {
      if (!claimSpan(memory.m_freeList, *start, end - 1))
        return std::nullopt;
    }
    const std::vector<SectionShadow> shadows = boundGroupShadows(group, sections, *start);
    mergePlacedSections(memory.m_sections, std::move(sections));
    const auto base = placeShadows(shadows, *start, memories);
    if (!base)
      return std::nullopt;
    if (*base != *start) {
      retry = RetryFrom{*base};
      break;
    }
    spans.emplace_back(*start, end);
    address = end;
  }
  if (retry) {
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
      retry->address = it->first + (retry->address - it->second);
    return *retry;
  }
  for (std::size_t i = 0; i < spans.size(); ++i)
    memories = propagateFreeLists(key, std::move(memories));
  return spans.front().first;
}

// Places a run of one group on `memories`; nothing is left of an attempt
// that does not place it.
template <typename Kind>
RunStep placeGroupOn(const SectionGroup& group, std::uint64_t address, const MemoryId& key,
                     MemoryMap<Kind>& memories) {
  if (!groupHasShadows(group))
    return placeRunOn(std::span{&group, 1}, address, key, memories);
  MemoryMap<Kind> attempt = memories;
  RunStep step = placeRunOn(std::span{&group, 1}, address, key, attempt);
  if (step && std::holds_alternative<std::uint64_t>(*step))
    memories = std::move(attempt);
  return step;
}

} // namespace search_detail

// Places the run from the address into the memory under the key: each group
// aligned and laid out from the end of the one before, its span claimed, its
// sections recorded and its shadow sections placed; the free lists of the
// memory's relatives follow once per group. Nothing when some group does not
// fit; the given map is never changed.
template <typename Kind>
std::optional<RunOutcome<Kind>> placeGroupsAt(const std::vector<SectionGroup>& run,
                                              std::uint64_t address, const MemoryId& key,
                                              const MemoryMap<Kind>& memories) {
  MemoryMap<Kind> placed = memories;
  const search_detail::RunStep step = search_detail::placeRunOn(run, address, key, placed);
  if (!step)
    return std::nullopt;
  if (const auto* retry = std::get_if<RetryFrom>(&*step))
    return RunOutcome<Kind>{*retry};
  return RunOutcome<Kind>{PlacedAt<Kind>{std::get<std::uint64_t>(*step), std::move(placed)}};
}

// Places the group within one free range of the memory under the key, from
// the candidate that the minimum address or the window gives, going on
// within the range from where a retry points; the start it now has, or
// nothing with the map left as it was when the range is given up.
template <typename Kind>
std::optional<std::uint64_t>
placeInFreeRange(const SectionGroup& group, std::optional<std::uint64_t> minimumAddress,
                 const std::optional<Range>& window, const AddressRange& freeRange,
                 const MemoryId& key, MemoryMap<Kind>& memories) {
  std::uint64_t position = freeRange.first;
  std::uint64_t limit = freeRange.second;
  while (true) {
    const auto candidate = rangeCandidate(position, limit, minimumAddress, window);
    if (!candidate)
      return std::nullopt;
    const auto bound =
        sectionGroupBind(search_detail::bindContext(group, memories), group, candidate->address);
    if (!bound || !endsWithin(bound->first, candidate->limit))
      return std::nullopt;
    const auto step = search_detail::placeGroupOn(group, candidate->address, key, memories);
    if (!step)
      return std::nullopt;
    if (const auto* start = std::get_if<std::uint64_t>(&*step))
      return *start;
    const std::uint64_t retry = std::get<RetryFrom>(*step).address;
    if (retry >= candidate->limit)
      return std::nullopt;
    position = retry;
    limit = candidate->limit;
  }
}

namespace search_detail {

// The search on `memories` in place: the start of the placed group, or
// nothing with the map left as it was.
template <typename Kind>
std::optional<std::uint64_t> placeGroupIn(std::optional<std::uint64_t> minimumAddress,
                                          MemoryMap<Kind>& memories, const SectionGroup& group) {
  // A group without sections has no name and matches no entry.
  const Bytes* name = group.sg_sections.empty() ? nullptr : &sectionGroupName(group);
  const std::uint64_t span = leastGroupSpan(group);
  for (const auto& [key, memory] : memories)
    for (const SectionDesc& entry : memory.m_sectionNames) {
      if (!name || !entryNamesGroup(*name, entry))
        continue;
      // A placement changes the map that these loops walk, and ends them.
      const std::optional<Range> window = entry.range;
      for (const AddressRange& range : freeList(memories, key)) {
        if (!rangeCanHold(span, range))
          continue;
        const AddressRange freeRange = range;
        if (const auto start =
                placeInFreeRange(group, minimumAddress, window, freeRange, key, memories))
          return start;
      }
    }
  return std::nullopt;
}

} // namespace search_detail

// Finds the first place for the group: memories in key order, within each
// the entries that name the group in list order, within each entry the free
// ranges in list order. The placed address is never below the minimum
// address.
template <typename Kind>
GroupSearchResult<Kind> placeGroupInMemories(std::vector<SectionGroup> notPlaced,
                                             std::optional<std::uint64_t> minimumAddress,
                                             MemoryMap<Kind> memories, const SectionGroup& group) {
  const auto placed = search_detail::placeGroupIn(minimumAddress, memories, group);
  if (!placed)
    notPlaced.insert(notPlaced.begin(), group);
  return GroupSearchResult<Kind>{std::move(notPlaced), placed, std::move(memories)};
}

} // namespace vornale::translator::linker
