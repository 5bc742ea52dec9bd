#pragma once
// Small pure operations that the placement steps share: resetting and keying
// memories, ordering and measuring sections and free ranges, the section
// names that memories hold or bind, the flag and name pieces of an
// initializer copy, fragment order tests, symbol-map filtering, and the
// names and indexes of the sections the linker makes itself.
//
// Sizes, locations and free ranges are in address units.

#include "linker/core/data.hpp"
#include "object/special_symbol.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// --- Memories and sections ------------------------------------------------------------

template <typename Kind> Memory<Kind> clearFreeList(Memory<Kind> memory) {
  memory.m_freeList.clear();
  return memory;
}

template <typename Kind>
std::pair<MemoryId, Memory<Kind>> memoryKeyEntry(const Memory<Kind>& memory) {
  return {memory.m_key, memory};
}

// Sections at one address compare equal, so a stable sort keeps their order.
std::strong_ordering compareLocation(const Section& a, const Section& b);

bool hasSize(const Section& section);

// Both ends of every range count; the sums wrap modulo 2^64.
std::uint64_t freeRangesSize(const std::vector<AddressRange>& ranges, std::uint64_t start);
std::uint64_t sumSizes(const std::vector<std::uint64_t>& sizes, std::uint64_t start);
std::uint64_t totalSectionSize(const std::vector<Section>& sections, std::uint64_t start);

// The names of the placed sections, memory by memory, in stored order.
template <typename Kind>
std::vector<std::string> memorySectionNames(const std::vector<Memory<Kind>>& memories) {
  std::vector<std::string> names;
  for (const Memory<Kind>& memory : memories)
    for (const Section& section : memory.m_sections)
      names.push_back(sectionName(section));
  return names;
}

// Every name of every section entry of the memories, in order, as text.
template <typename Kind>
std::vector<std::string> boundSectionNames(const std::vector<Memory<Kind>>& memories) {
  std::vector<std::string> names;
  for (const Memory<Kind>& memory : memories)
    for (const SectionDesc& entry : memory.m_sectionNames)
      for (const Bytes& name : entry.names)
        names.push_back(sectionNameText(name));
  return names;
}

template <typename Kind, typename Other>
std::vector<Memory<Kind>>
concatMemoryLists(const std::vector<std::pair<std::vector<Memory<Kind>>, Other>>& lists) {
  std::vector<Memory<Kind>> memories;
  for (const auto& [list, other] : lists)
    memories.insert(memories.end(), list.begin(), list.end());
  return memories;
}

// "[" and the sections' texts separated by "," then "]".
std::string showSections(const std::vector<Section>& sections);

// --- Section types, flags and fragments --------------------------------------------------

// The codes that sections are looked up by in maps keyed by numeric type.
std::uint32_t progbitsTypeCode();
std::uint32_t nobitsTypeCode();
std::uint32_t vendorConfigInfoTypeCode();

// The flags with the first occurrence of `first`, then of each of `further`,
// removed in turn; a flag not present removes nothing.
std::vector<file::elf::SectionAttributeFlags>
withoutFlags(std::vector<file::elf::SectionAttributeFlags> flags,
             file::elf::SectionAttributeFlags first,
             const std::vector<file::elf::SectionAttributeFlags>& further);

// What goes before a writable section's name to name its read-only
// initializer copy.
inline const Bytes initCopyPrefix = "i";

bool isNoReorderFragment(const Section& section);
bool isReorderableFragment(const Section& section);

// --- Map updates and symbol maps -----------------------------------------------------------

// The update that answers no value, so that `updateLookup` with it takes the
// entry out.
template <typename Key, typename Value>
std::optional<Value> alwaysRemove(const Key&, const Value&) {
  return std::nullopt;
}

// The entry's old value, when there is one, and the map with the entry
// replaced by what the update answers, or removed when it answers none.
template <typename Key, typename Value, typename Update>
std::pair<std::optional<Value>, std::map<Key, Value>>
updateLookup(const Update& update, const Key& key, std::map<Key, Value> map) {
  const auto it = map.find(key);
  if (it == map.end())
    return {std::nullopt, std::move(map)};
  std::optional<Value> old = it->second;
  if (std::optional<Value> replacement = update(it->first, it->second))
    it->second = std::move(*replacement);
  else
    map.erase(it);
  return {std::move(old), std::move(map)};
}

// Whether a symbol map entry is kept: its name is no special symbol.
template <typename Value> bool isOrdinarySymbolEntry(std::string_view name, const Value&) {
  return !isSpecialSymbol(name);
}

// --- Linker-made sections --------------------------------------------------------------------

// The data initializer table has index 0; the block sections take 1, 2, ...
// up to 65535, in order.
inline constexpr std::uint16_t initTableIndex = 0;
inline const file::elf::SectionIndex initTableSectionIndex =
    file::elf::SectionIndexNumber{initTableIndex};
inline constexpr std::size_t maxBlockIndexes = 65535;

// The indexes of the first `count` block sections; more than 65535 is an
// error, the numbers never wrap.
std::expected<std::vector<file::elf::SectionIndex>, std::string> blockIndexes(std::size_t count);

inline const Bytes dataInitTableName = "data_init_table";

// The table's entry in the name-keyed section table.
std::pair<Bytes, std::vector<Section>> dataInitTableEntry(const Section& table);

// The string lookup of a linker-made section, which has no string table.
Bytes emptyText(std::uint64_t offset);

} // namespace vornale::translator::linker
