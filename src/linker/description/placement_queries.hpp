#pragma once
// The small questions placement asks of the memory description and of the
// sections it places: the section names that entries and placement groups
// bind, scatter partition and memory order, fragment extents, the lowest
// placed section, hexadecimal vector addresses, qualifier lists, directive
// arguments in symbol tables, the shadow split and keyed entries, and the
// two operations that thread the placement state. All are pure.

#include "common/bytes.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/description/section_entry_queries.hpp"
#include "object/relocation.hpp"
#include "object/special_symbol.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// --- Section names of the description ---------------------------------------------

// Every memory's own section entries, memory by memory.
template <typename Kind>
std::vector<SectionDesc> allSectionEntries(const std::vector<Memory<Kind>>& memories) {
  std::vector<SectionDesc> entries;
  for (const Memory<Kind>& memory : memories)
    entries.insert(entries.end(), memory.m_sectionNames.begin(), memory.m_sectionNames.end());
  return entries;
}

// Every name of every memory's own section entries.
template <typename Kind>
std::vector<Bytes> entrySectionNames(const std::vector<Memory<Kind>>& memories) {
  return sectionEntryNames(allSectionEntries(memories));
}

// Like entrySectionNames, from the entries that set an address only.
template <typename Kind>
std::vector<Bytes> addressedEntryNames(const std::vector<Memory<Kind>>& memories) {
  std::vector<SectionDesc> addressed;
  for (const SectionDesc& entry : allSectionEntries(memories))
    if (entry.range)
      addressed.push_back(entry);
  return sectionEntryNames(addressed);
}

// The names that placement groups list: group by group, entry by entry, with
// every repetition.
inline std::vector<Bytes> placementGroupSectionNames(const std::vector<Placement>& groups) {
  return sectionEntryNames(groups);
}
template <typename Kind>
std::vector<Bytes> placementGroupSectionNames(const std::vector<Memory<Kind>>& memories) {
  std::vector<Bytes> names;
  for (const Memory<Kind>& memory : memories) {
    const auto own = placementGroupSectionNames(memory.m_placementGroups);
    names.insert(names.end(), own.begin(), own.end());
  }
  return names;
}

// One pair per name that a placement group lists, in the order of
// placementGroupSectionNames: the name as text and the key of its group.
template <typename Kind>
std::vector<std::pair<std::string, std::vector<MemoryId>>>
placementGroupKeysByName(const std::vector<Memory<Kind>>& memories) {
  std::vector<std::pair<std::string, std::vector<MemoryId>>> pairs;
  for (const Memory<Kind>& memory : memories)
    for (const Placement& group : memory.m_placementGroups)
      for (const Bytes& name : sectionEntryNames(group.sections))
        pairs.emplace_back(sectionNameText(name), std::vector<MemoryId>{group.key});
  return pairs;
}

// The name bytes and size of every section of the group, then the tail.
std::vector<std::pair<Bytes, std::uint64_t>>
sectionNameSizes(const SectionGroup& group, std::vector<std::pair<Bytes, std::uint64_t>> tail);

// Every section of the map's values, in key order, by its name, then the tail.
template <typename Key>
std::vector<std::pair<std::string, Section>>
sectionsByName(const std::map<Key, std::vector<Section>>& sections,
               std::vector<std::pair<std::string, Section>> tail) {
  std::vector<std::pair<std::string, Section>> pairs;
  for (const auto& [key, list] : sections)
    for (const Section& section : list)
      pairs.emplace_back(sectionName(section), section);
  pairs.insert(pairs.end(), std::make_move_iterator(tail.begin()),
               std::make_move_iterator(tail.end()));
  return pairs;
}

// --- Scatter and memory order -----------------------------------------------------

// (the memories that scatter elsewhere, the others), each in input order.
template <typename Kind>
std::pair<std::vector<Memory<Kind>>, std::vector<Memory<Kind>>>
scatterPartition(const std::vector<Memory<Kind>>& memories) {
  std::pair<std::vector<Memory<Kind>>, std::vector<Memory<Kind>>> parts;
  for (const Memory<Kind>& memory : memories)
    (memory.m_scatterTo ? parts.first : parts.second).push_back(memory);
  return parts;
}

// By first address, then by last address, both unsigned.
template <typename Kind>
std::strong_ordering compareMemoryRange(const Memory<Kind>& a, const Memory<Kind>& b) {
  return a.m_range <=> b.m_range;
}

std::vector<SectionRelocation> scatterRelocations(const std::vector<Section>& sections);
std::vector<assembler::FragmentAttribute> scatterAttributes(const std::vector<Section>& sections);

// --- Addresses and section choice -------------------------------------------------

// The smallest of start and the values.
std::uint64_t firstAddress(std::uint64_t start, const std::vector<std::uint64_t>& values);
// The largest of start and the values, minus 1 modulo 2^64: the last address
// of fragments whose end addresses (one past) are given.
std::uint64_t lastAddress(std::uint64_t start, const std::vector<std::uint64_t>& values);

// The index of the section placed lowest; the earlier one on a tie.
file::elf::SectionIndexPlus lowestSection(const std::vector<Section>& sections);

// The value of hexadecimal digits the caller has accepted, shifted in after
// start; only the last 16 digits count.
std::uint64_t hexDigitsValue(std::string_view digits, std::uint64_t start);

// --- Symbols, sets, relocation kinds ----------------------------------------------

// The set's members, lowest declaration first, then the tail.
std::vector<Qualifier> qualifierList(const std::set<Qualifier>& qualifiers,
                                     std::vector<Qualifier> tail);

template <typename Key>
std::map<Key, LoadRelocationDesc> liftRelocationMap(const std::map<Key, RelocationDesc>& kinds) {
  std::map<Key, LoadRelocationDesc> lifted;
  for (const auto& [key, kind] : kinds)
    lifted.emplace(key, liftToLoadReloc(kind));
  return lifted;
}

// The argument of every directive symbol in the tables, lists in key order,
// pairs in list order, followed by the accumulator. Section-operator entries
// carry no name and are passed over.
template <typename Key, typename First>
std::vector<Bytes> directiveSymbolArguments(
    std::vector<Bytes> accumulator,
    const std::map<Key, std::vector<std::pair<First, LinkSymbolTableEntry>>>& tables) {
  std::vector<Bytes> arguments;
  for (const auto& [key, list] : tables)
    for (const auto& [first, entry] : list)
      if (const auto* symbol = std::get_if<0>(&entry))
        if (auto directive = directiveSymbol(symbol->st_name))
          arguments.push_back(std::move(directive->second));
  arguments.insert(arguments.end(), std::make_move_iterator(accumulator.begin()),
                   std::make_move_iterator(accumulator.end()));
  return arguments;
}

// (the sections that shadow nothing, the others), each in input order.
std::pair<std::vector<Section>, std::vector<Section>>
partitionByShadowing(const std::vector<Section>& sections);

// One (key, entry) pair per key of each entry, entry by entry: keysOf gives
// an entry's first key and, for an entry of two keys, its second.
template <typename Entry, typename KeysOf>
std::vector<std::pair<Bytes, Entry>> keyedEntries(const std::vector<Entry>& entries,
                                                  KeysOf&& keysOf) {
  std::vector<std::pair<Bytes, Entry>> pairs;
  for (const Entry& entry : entries) {
    const std::pair<Bytes, std::optional<Bytes>> keys = keysOf(entry);
    pairs.emplace_back(keys.first, entry);
    if (keys.second)
      pairs.emplace_back(*keys.second, entry);
  }
  return pairs;
}

// --- Threading the placement state ------------------------------------------------

// Each step takes the state and gives (its result, the next state); the
// results are dropped and the last state returned.
template <typename State, typename Step>
State runSteps(const std::vector<Step>& steps, State state) {
  for (const Step& step : steps)
    state = step(std::move(state)).second;
  return state;
}

// The state with the messages after its errors, in list order.
inline PlacementState appendMessages(const std::vector<std::string>& messages,
                                     PlacementState state) {
  return addPlacementErrors(std::move(state), messages);
}

} // namespace vornale::translator::linker
