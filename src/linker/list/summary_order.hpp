#pragma once
// What the two summaries of the list file share: the order of the memory
// summary's rows (a memory placed out of another one right under it), the
// width of its name column, the cutting of the placed fragments into the
// section summary's rows and their order, and the fixed heads of both
// tables. Everything here is pure and cannot fail.

#include "common/pretty.hpp"
#include "linker/core/data.hpp"
#include "linker/output/cross_reference.hpp"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// --- Heads ------------------------------------------------------------------------------

inline constexpr std::string_view checksumHead = "Checksum";
inline constexpr int checksumColumnWidth = static_cast<int>(checksumHead.size()) + 2;
inline constexpr std::string_view largestUnallocatedHead = "Largest unallocated";
inline constexpr std::string_view memoryHead = "Memory";
inline constexpr std::string_view fragmentsHead = "Fragments";
// Put before the name of a memory that was placed out of another memory.
inline constexpr std::string_view childMemoryPrefix = "  > ";

// --- The order of the memories ------------------------------------------------------------

// A memory sorts by where its described range starts, then under the key
// of the memory it was placed out of (its own key if none), then by where
// it starts now, a parent before its children.
struct MemorySortKey {
  std::uint64_t originStart;
  MemoryId groupKey;
  std::uint64_t ownStart;
  int childRank;
  auto operator<=>(const MemorySortKey&) const = default;
};

// The low end of a range; 0 for a memory that has no range.
inline std::uint64_t rangeStart(const std::optional<AddressRange>& range) {
  return range ? range->first : 0;
}

template <typename Kind> MemorySortKey memorySortKey(const Memory<Kind>& memory) {
  const std::uint64_t origin = rangeStart(memory.m_originalRange);
  if (!memory.m_placementParent)
    return {origin, memory.m_key, origin, 0};
  return {origin, *memory.m_placementParent, rangeStart(memory.m_range), 1};
}

std::strong_ordering compareMemorySortKeys(const MemorySortKey& a, const MemorySortKey& b);

// The memories in ascending sort-key order; equal keys keep their order.
template <typename Kind>
std::vector<Memory<Kind>> summaryMemories(const std::vector<Memory<Kind>>& memories) {
  std::vector<std::pair<MemorySortKey, const Memory<Kind>*>> keyed;
  keyed.reserve(memories.size());
  for (const Memory<Kind>& memory : memories)
    keyed.emplace_back(memorySortKey(memory), &memory);
  std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) {
    return compareMemorySortKeys(a.first, b.first) < 0;
  });
  std::vector<Memory<Kind>> sorted;
  sorted.reserve(keyed.size());
  for (const auto& entry : keyed)
    sorted.push_back(*entry.second);
  return sorted;
}

// The characters of a memory's name as the memory summary shows it.
template <typename Kind> int shownMemoryNameWidth(const Memory<Kind>& memory) {
  const int width = common::pretty::textWidth(memoryName(memory));
  return memory.m_placementParent ? width + static_cast<int>(childMemoryPrefix.size()) : width;
}

// 1 + the larger of the minimum and the widest shown name.
template <typename Kind>
int memoryNameColumnWidth(const std::vector<Memory<Kind>>& memories, int minimum) {
  int widest = minimum;
  for (const Memory<Kind>& memory : memories)
    widest = std::max(widest, shownMemoryNameWidth(memory));
  return widest + 1;
}

// The memories by key; a later memory with an equal key replaces an earlier
// one. The map points into the list.
template <typename Kind> using MemoryLookup = std::map<MemoryId, const Memory<Kind>*>;

template <typename Kind>
MemoryLookup<Kind> memoryLookup(const std::vector<Memory<Kind>>& memories) {
  MemoryLookup<Kind> lookup;
  for (const Memory<Kind>& memory : memories)
    lookup.insert_or_assign(memory.m_key, &memory);
  return lookup;
}

// --- The rows of the section summary ---------------------------------------------------------

// A non-empty run of placed fragments of one section name in memories of
// one name.
template <typename Kind> using SummaryGroup = std::vector<PlacedPair<Kind>>;

// Equal memory names (instance numbers aside) and equal section names.
template <typename Kind>
bool sameMemoryAndSection(const PlacedPair<Kind>& a, const PlacedPair<Kind>& b) {
  return memoryName(a.first.get()) == memoryName(b.first.get()) &&
         sectionName(a.second.get()) == sectionName(b.second.get());
}

// The low end of the current range of the memory of the group's first
// fragment; 0 for an empty group.
template <typename Kind> std::uint64_t summaryGroupStart(const SummaryGroup<Kind>& group) {
  return group.empty() ? 0 : rangeStart(group.front().first.get().m_range);
}

template <typename Kind>
std::pair<std::uint64_t, SummaryGroup<Kind>> summaryGroupKey(const SummaryGroup<Kind>& group) {
  return {summaryGroupStart(group), group};
}

template <typename Kind>
std::strong_ordering compareGroupStarts(const std::pair<std::uint64_t, SummaryGroup<Kind>>& a,
                                        const std::pair<std::uint64_t, SummaryGroup<Kind>>& b) {
  return a.first <=> b.first;
}

// The fragments cut into runs that match their run's first fragment, the
// runs then sorted by their start, stably: equal fragments that are not
// adjacent make rows of their own.
template <typename Kind>
std::vector<SummaryGroup<Kind>> summaryGroups(const std::vector<PlacedPair<Kind>>& pairs) {
  std::vector<std::pair<std::uint64_t, SummaryGroup<Kind>>> keyed;
  for (auto first = pairs.begin(); first != pairs.end();) {
    auto end = std::find_if(std::next(first), pairs.end(), [&](const PlacedPair<Kind>& pair) {
      return !sameMemoryAndSection(*first, pair);
    });
    keyed.push_back(summaryGroupKey(SummaryGroup<Kind>(first, end)));
    first = end;
  }
  std::ranges::stable_sort(
      keyed, [](const auto& a, const auto& b) { return compareGroupStarts<Kind>(a, b) < 0; });
  std::vector<SummaryGroup<Kind>> groups;
  groups.reserve(keyed.size());
  for (auto& entry : keyed)
    groups.push_back(std::move(entry.second));
  return groups;
}

// --- The object table ------------------------------------------------------------------------

// The characters of the object's archive name as the list file prints it;
// 0 for an object not taken from an archive.
int archiveNameWidth(const XRefObject& object);

} // namespace vornale::translator::linker
