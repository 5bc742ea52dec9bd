#pragma once
// Placing every section group of one placement run: the memories' checksum
// areas claimed first, then the fixed-address pass, then the waiting groups
// in placement order, one at a time, with a retry hook asked for more room
// while groups are left over. Groups that still fit nowhere stop the link
// with the placement-failure report; otherwise the memories come back
// finished, in ascending key order.

#include "common/exception.hpp"
#include "common/options/record.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/placement/fixed_address_placement.hpp"
#include "linker/placement/free_lists.hpp"
#include "linker/placement/placement_engine_calls.hpp"
#include "linker/placement/placement_order.hpp"
#include "linker/placement/shadow_places.hpp"
#include "linker/placement/span_claims.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// Asked with (retry state, memory map, groups not placed): nothing when it
// can add no room, else the next retry state and a memory map with more room.
template <typename Kind, typename RetryState>
using RetryHook = std::function<std::optional<std::pair<RetryState, MemoryMap<Kind>>>(
    RetryState, MemoryMap<Kind>, const std::vector<SectionGroup>&)>;

// Stops the link: (the placement state, the memory map as placement left it,
// the options, the first report value, the groups not placed, the memories
// passed in, the description derived for this placement, the description the
// driver gave). It does not return.
template <typename Core, typename Kind, typename ReportValue>
using PlacementFailureReport =
    std::function<void(const PlacementState&, const MemoryMap<Kind>&,
                       const common::options::Options<Core>&, const ReportValue&,
                       const std::vector<SectionGroup>&, const std::vector<Memory<Kind>>&,
                       const TopLevel<Kind>&, const TopLevel<Kind>&)>;

template <typename Kind> struct RetriedPlacement {
  // Those of the last pass, in the reverse of the order it offered them.
  std::vector<SectionGroup> notPlaced;
  MemoryMap<Kind> memories;
};

template <typename Kind> struct PlacedGroups {
  std::vector<Memory<Kind>> memories;
  PlacementState state;
};

// Offers the groups in order; while some fit nowhere, asks the hook for more
// room and offers those again, in the reverse of the order the pass offered
// them. A retry pass that places no group ends the retries, so a hook that
// keeps adding room that fits nothing cannot keep the link going forever.
template <typename Kind, typename RetryState>
RetriedPlacement<Kind>
placeWithRetries(const PlaceGroupInMemories<Kind>& placeGroupInMemories,
                 const std::type_identity_t<RetryHook<Kind, RetryState>>& retryHook,
                 RetryState retryState, MemoryMap<Kind> memories,
                 std::vector<SectionGroup> groups) {
  for (bool retrying = false;; retrying = true) {
    const std::size_t offered = groups.size();
    std::vector<SectionGroup> left;
    for (const SectionGroup& group : groups) {
      GroupSearchResult<Kind> search =
          placeGroupInMemories(std::move(left), std::nullopt, std::move(memories), group);
      left = std::move(search.notPlaced);
      memories = std::move(search.memories);
    }
    if (left.empty() || (retrying && left.size() == offered))
      return {std::move(left), std::move(memories)};
    auto more = retryHook(std::move(retryState), memories, left);
    if (!more)
      return {std::move(left), std::move(memories)};
    retryState = std::move(more->first);
    memories = std::move(more->second);
    groups = std::move(left);
  }
}

// The memories by key; of two memories with one key the later is kept.
template <typename Kind> MemoryMap<Kind> memoryMapOf(const std::vector<Memory<Kind>>& memories) {
  MemoryMap<Kind> map;
  for (const Memory<Kind>& memory : memories)
    map.insert_or_assign(memory.m_key, memory);
  return map;
}

// The fixed-address pass's messages become errors of the state: a section
// that cannot sit at the address its entry fixes would otherwise leave a
// wrongly laid out memory behind a successful link. A shadow section lies
// where its shadow puts it; one that an entry with a start address would put
// elsewhere is warned of, naming both places, also when the link then fails.
template <typename Core, typename Kind, typename ReportValue, typename RetryState>
PlacedGroups<Kind> placeSectionGroups(
    const common::options::Options<Core>& options, const ReportValue& reportValue,
    const TopLevel<Kind>& givenDescription, const TopLevel<Kind>& derivedDescription,
    const std::vector<Memory<Kind>>& memories, std::vector<SectionGroup> groups,
    const MetaRules<Kind>& metaRules,
    const std::type_identity_t<RetryHook<Kind, RetryState>>& retryHook, RetryState retryState,
    PlacementState state, const PlacementEngine<Kind>& engine,
    const std::type_identity_t<PlacementFailureReport<Core, Kind, ReportValue>>& reportFailure) {
  const ShadowedNames shadows = shadowedSectionNames(groups);
  FixedAddressPass<Kind> fixed = placeFixedAddressGroups(
      engine.placeGroupsAt, claimChecksumAreas(memoryMapOf(memories)), std::move(groups));
  state = addPlacementErrors(std::move(state), fixed.messages);
  std::vector<SectionGroup> order =
      orderGroupsForPlacement(options, metaRules, fixed.memories, std::move(fixed.remaining));
  RetriedPlacement<Kind> placed = placeWithRetries<Kind, RetryState>(
      engine.placeGroupInMemories, retryHook, std::move(retryState), std::move(fixed.memories),
      std::move(order));
  for (std::string& warning : movedShadowWarnings(shadows, placed.memories, fixed.runPlaces))
    state = addPlacementWarning(std::move(state), std::move(warning));
  std::vector<SectionGroup> notPlaced = std::move(fixed.notPlaced);
  for (SectionGroup& group : placed.notPlaced)
    notPlaced.push_back(std::move(group));
  if (!notPlaced.empty()) {
    reportFailure(state, placed.memories, options, reportValue, notPlaced, memories,
                  derivedDescription, givenDescription);
    common::internalError("the placement failure report returned");
  }
  PlacedGroups<Kind> result{{}, std::move(state)};
  for (auto& [key, memory] : shrinkMemories(std::move(placed.memories)))
    result.memories.push_back(std::move(memory));
  return result;
}

} // namespace vornale::translator::linker
