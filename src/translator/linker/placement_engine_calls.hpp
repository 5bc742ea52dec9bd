#pragma once
// What the placement of section groups asks of the placement engine: placing
// a run of groups one after the other from a start address in one memory,
// and searching the memories for a place for one group. The engine's
// operations are handed in, so that the order of placement is built and
// tested apart from the search.

#include "translator/linker/data.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace vornale::translator::linker {

// A shadow section of the run would have to lie above its wanted address;
// the run could be tried again from the address given.
struct RetryFrom {
  std::uint64_t address;
  bool operator==(const RetryFrom&) const = default;
};

// The run is placed from the start address, in the memory map given.
template <typename Kind> struct PlacedAt {
  std::uint64_t start;
  MemoryMap<Kind> memories;
};

// Absent when the run does not fit from the start address.
template <typename Kind> using RunOutcome = std::optional<std::variant<RetryFrom, PlacedAt<Kind>>>;

// (run, start address, memory key, memory map).
template <typename Kind>
using PlaceGroupsAt = std::function<RunOutcome<Kind>(
    const std::vector<SectionGroup>&, std::uint64_t, const MemoryId&, const MemoryMap<Kind>&)>;

// The groups not placed (the group in front when it fits nowhere), the
// address the group was placed at, and the memory map after the search.
template <typename Kind> struct GroupSearch {
  std::vector<SectionGroup> notPlaced;
  std::optional<std::uint64_t> placedAt;
  MemoryMap<Kind> memories;
};

// (groups not placed, minimum address, memory map, group).
template <typename Kind>
using PlaceGroupInMemories = std::function<GroupSearch<Kind>(
    std::vector<SectionGroup>, std::optional<std::uint64_t>, MemoryMap<Kind>, const SectionGroup&)>;

template <typename Kind> struct PlacementEngine {
  PlaceGroupsAt<Kind> placeGroupsAt;
  PlaceGroupInMemories<Kind> placeGroupInMemories;
};

} // namespace vornale::translator::linker
