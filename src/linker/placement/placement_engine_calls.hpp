#pragma once
// What the placement of section groups asks of the placement engine: placing
// a run of groups one after the other from a start address in one memory,
// and searching the memories for a place for one group. The two operations
// are handed in as values, so that a caller (a test, say) can watch or
// replace them; `searchEngine` gives the engine itself.

#include "linker/core/data.hpp"
#include "linker/placement/placement_search.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vornale::translator::linker {

// (run, start address, memory key, memory map).
template <typename Kind>
using PlaceGroupsAt = std::function<std::optional<RunOutcome<Kind>>(
    const std::vector<SectionGroup>&, std::uint64_t, const MemoryId&, const MemoryMap<Kind>&)>;

// (groups not placed, minimum address, memory map, group).
template <typename Kind>
using PlaceGroupInMemories = std::function<GroupSearchResult<Kind>(
    std::vector<SectionGroup>, std::optional<std::uint64_t>, MemoryMap<Kind>, const SectionGroup&)>;

template <typename Kind> struct PlacementEngine {
  PlaceGroupsAt<Kind> placeGroupsAt;
  PlaceGroupInMemories<Kind> placeGroupInMemories;
};

template <typename Kind> PlacementEngine<Kind> searchEngine() {
  return PlacementEngine<Kind>{placeGroupsAt<Kind>, placeGroupInMemories<Kind>};
}

} // namespace vornale::translator::linker
