#pragma once
// Where every placed section fragment lies: the entries that list, memory by
// memory, each fragment with its start address, its memory and section and,
// for a fragment that a scatter-to section copies into another memory, the
// address of that copy; and the index that folds these entries into one
// binding per fragment, keyed by the fragment's link-wide section index.
//
// Entries point at the memories and sections they were built from: the
// memory lists given to `sectionLocationEntries` must outlive the entries and
// every index built from them.

#include "common/exception.hpp"
#include "file/elf/data.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_tables.hpp"
#include "linker/relocation/scatter_sources.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// One fragment's place: the section's start address, the memory in whose
// sections it stands, the section, and the address of its scatter-to copy
// when a scatter section copies its memory.
template <typename Kind> struct FragmentEntry {
  std::uint64_t sectionStart;
  const Memory<Kind>* mem;
  const Section* section;
  std::optional<std::uint64_t> scatterStart;
};

template <typename Kind>
using FragmentEntryPair = std::pair<file::elf::SectionIndexPlus, FragmentEntry<Kind>>;

// The fragments by object number, then plain section indexes before
// initializer indexes, then index number.
template <typename Kind>
using SectionFragmentIndex = std::map<file::elf::SectionIndexPlus, FragmentEntry<Kind>>;

namespace fragment_index_detail {

// `expanding` holds the scatter memories whose entries are being listed.
template <typename Kind>
void appendMemoryEntries(const Memory<Kind>& memory, const std::vector<Memory<Kind>>& sources,
                         ScatterExpansion& expanding,
                         std::vector<FragmentEntryPair<Kind>>& entries) {
  for (const Section& section : memory.m_sections) {
    if (!section.s_scatterMemory) {
      entries.emplace_back(section.s_index, FragmentEntry<Kind>{section.s_location, &memory,
                                                                &section, std::nullopt});
      continue;
    }
    const std::string& name = section.s_scatterMemory->first;
    const Memory<Kind>& copied = scatterSource(sources, name, section);
    if (!copied.m_range)
      common::internalError("scatter memory '" + name + "' has no range");
    const std::uint64_t rangeStart = copied.m_range->first;
    expanding.enter(name);
    std::vector<FragmentEntryPair<Kind>> copiedEntries;
    appendMemoryEntries(copied, sources, expanding, copiedEntries);
    expanding.leave();
    for (auto& [index, entry] : copiedEntries) {
      entry.scatterStart = section.s_location + (entry.sectionStart - rangeStart);
      entries.emplace_back(index, entry);
    }
  }
}

} // namespace fragment_index_detail

// The entries of one memory, section by section: a plain section gives its
// own entry; a scatter section gives, in its place, the entries of the memory
// it copies (looked up by name among `scatterSources`), each with the copy's
// address: the scatter section's location plus the fragment's distance from
// the start of the copied memory's range, modulo 2^64. A scatter memory that
// is not among the sources, or that copies itself through other memories,
// is an internal error.
template <typename Kind>
std::vector<FragmentEntryPair<Kind>>
memorySectionEntries(const Memory<Kind>& memory, const std::vector<Memory<Kind>>& scatterSources) {
  std::vector<FragmentEntryPair<Kind>> entries;
  ScatterExpansion expanding;
  fragment_index_detail::appendMemoryEntries(memory, scatterSources, expanding, entries);
  return entries;
}

// The entries of every memory, in the order given.
template <typename Kind>
std::vector<FragmentEntryPair<Kind>>
sectionLocationEntries(const std::vector<Memory<Kind>>& memories,
                       const std::vector<Memory<Kind>>& scatterSources) {
  std::vector<FragmentEntryPair<Kind>> entries;
  for (const Memory<Kind>& memory : memories) {
    auto own = memorySectionEntries(memory, scatterSources);
    entries.insert(entries.end(), own.begin(), own.end());
  }
  return entries;
}

// The same, the scatter memories being among the memories listed.
template <typename Kind>
std::vector<FragmentEntryPair<Kind>>
sectionLocationEntries(const std::vector<Memory<Kind>>& memories) {
  return sectionLocationEntries(memories, memories);
}

// Of two entries for one fragment, the newer one when it has a copy address,
// else the older one.
template <typename Kind>
FragmentEntry<Kind> preferScatterEntry(const file::elf::SectionIndexPlus&,
                                       FragmentEntry<Kind> newer, FragmentEntry<Kind> older) {
  return newer.scatterStart ? std::move(newer) : std::move(older);
}

// The entries folded into the index one by one, in list order, a collision
// decided by preferScatterEntry: each fragment keeps its last entry with a
// copy address, or its first entry when none has one.
template <typename Kind>
SectionFragmentIndex<Kind> buildFragmentIndex(SectionFragmentIndex<Kind> initial,
                                              const std::vector<FragmentEntryPair<Kind>>& pairs) {
  return collectPairs(
      [](const file::elf::SectionIndexPlus& key, const FragmentEntry<Kind>& entry,
         SectionFragmentIndex<Kind> index) {
        return insertCombined(preferScatterEntry<Kind>, key, entry, std::move(index));
      },
      std::move(initial), pairs);
}

// The index of the placed memories, built afresh from the memory list.
template <typename Kind>
SectionFragmentIndex<Kind> sectionEntryMap(const std::vector<Memory<Kind>>& memories) {
  return buildFragmentIndex(SectionFragmentIndex<Kind>{}, sectionLocationEntries(memories));
}

} // namespace vornale::translator::linker
