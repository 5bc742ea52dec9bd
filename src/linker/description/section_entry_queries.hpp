#pragma once
// What the section entries of a memory description contain: the walk that
// finds every entry inside a list of entries, a list of placement groups or
// a single entry, the section names they list, and the linker-made symbols
// that stand for the start, end and size of each named section.

#include "common/bytes.hpp"
#include "file/elf/data.hpp"
#include "linker/core/data.hpp"
#include "object/section_operator.hpp"
#include "object/special_symbol.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// A symbol-table entry of the link: names as bytes, sections by link index.
using LinkSymbolTableEntry = file::elf::SymbolTableEntry<Bytes, file::elf::SectionIndexPlus>;

// A linker-made symbol: its reserved name and its one entry.
using SectionSymbol = std::pair<Bytes, std::vector<LinkSymbolTableEntry>>;

// --- The walk: each entry in turn, depth first, left to right --------------------

template <typename Visit> void forEachSectionEntry(const SectionDesc& entry, Visit&& visit) {
  visit(entry);
}
template <typename Visit>
void forEachSectionEntry(const std::vector<SectionDesc>& entries, Visit&& visit) {
  for (const SectionDesc& entry : entries)
    visit(entry);
}
template <typename Visit>
void forEachSectionEntry(const std::vector<Placement>& groups, Visit&& visit) {
  for (const Placement& group : groups)
    forEachSectionEntry(group.sections, visit);
}

// The names of every entry found, in walk order, followed by the tail.
template <typename Value>
std::vector<Bytes> sectionEntryNames(const Value& value, std::vector<Bytes> tail = {}) {
  std::vector<Bytes> names;
  forEachSectionEntry(value, [&](const SectionDesc& entry) {
    names.insert(names.end(), entry.names.begin(), entry.names.end());
  });
  names.insert(names.end(), std::make_move_iterator(tail.begin()),
               std::make_move_iterator(tail.end()));
  return names;
}

// consume(e1, consume(e2, ... consume(en, initial))) over the entries found.
template <typename Value, typename Result, typename Consume>
Result foldSectionEntries(Consume&& consume, const Value& value, Result initial) {
  std::vector<const SectionDesc*> entries;
  forEachSectionEntry(value, [&](const SectionDesc& entry) { entries.push_back(&entry); });
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    initial = consume(**it, std::move(initial));
  return initial;
}

// --- Section-operator symbols ----------------------------------------------------

// The start, end and size symbols of every name, in that order, name by
// name; a name given more than once yields its three symbols once (at its
// first place), so that a section named in two entries is defined once.
// The tail follows.
std::vector<SectionSymbol> sectionBoundarySymbols(const std::vector<Bytes>& names,
                                                  std::vector<SectionSymbol> tail = {});

// The section-operator symbols of every name of the entries found.
template <typename Value>
std::vector<SectionSymbol> sectionEntrySymbols(const Value& value,
                                               std::vector<SectionSymbol> tail = {}) {
  return sectionBoundarySymbols(sectionEntryNames(value), std::move(tail));
}

// The section-operator symbols of every name of every memory: memory by
// memory, its own entries before those of its placement groups; one triple
// per distinct name.
template <typename Kind>
std::vector<SectionSymbol> memorySectionSymbols(const std::vector<Memory<Kind>>& memories) {
  std::vector<Bytes> names;
  for (const Memory<Kind>& memory : memories) {
    const auto own =
        sectionEntryNames(memory.m_sectionNames, sectionEntryNames(memory.m_placementGroups));
    names.insert(names.end(), own.begin(), own.end());
  }
  return sectionBoundarySymbols(names);
}

} // namespace vornale::translator::linker
