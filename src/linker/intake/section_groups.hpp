#pragma once
// Operations on the section groups that placement gathers: merging two
// groups that meet under one key, the split into groups that occupy memory
// and the others, wrapping a plain section list as a group, the tests that
// filter maps of groups, and the section names that messages show.

#include "linker/core/data.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// --- Merging ---------------------------------------------------------------------------

// The placement group of a merged group whose first part holds `sections`:
// none when neither part has one, the first's when both have one with the
// same key (name and instance). Different keys, or a placement group on one
// side only, are an internal error naming the first section.
std::optional<Placement> mergePlacementGroups(const std::vector<Section>& sections,
                                              const std::optional<Placement>& first,
                                              const std::optional<Placement>& second);

// "combine section groups error '<section>' owned by '<first>' and
// '<second>'", raised as an internal error.
[[noreturn]] void combineSectionGroupsError(const std::vector<Section>& sections,
                                            std::string_view firstGroup,
                                            std::string_view secondGroup);

// The sections of the first group followed by those of the second, with
// their merged placement group.
SectionGroup mergeGroups(const SectionGroup& first, const SectionGroup& second);

// Two entries of a map of groups that meet under one key: the first's key
// with both groups merged; the second's key is not used.
template <typename Key>
std::pair<Key, SectionGroup> mergeSectionGroups(const std::pair<Key, SectionGroup>& first,
                                                const std::pair<Key, SectionGroup>& second) {
  return {first.first, mergeGroups(first.second, second.second)};
}

// --- Tests and names -----------------------------------------------------------------------

// Whether the first section of the entry's group is zero-initialised data;
// the keys are not looked at.
template <typename Key, typename EntryKey>
bool firstSectionIsBss(const Key&, const std::pair<EntryKey, SectionGroup>& entry) {
  return bssSection(firstSection(entry.second));
}

// Whether the first section of the entry's group is set up at start-up: it
// does not carry NoInit.
bool initializedAtStartup(const Section& section);
template <typename Key, typename EntryKey>
bool firstSectionIsInitialized(const Key&, const std::pair<EntryKey, SectionGroup>& entry) {
  return initializedAtStartup(firstSection(entry.second));
}

template <typename First, typename Second, typename Any>
std::pair<std::vector<First>, std::vector<Second>> emptyPairOfLists(const Any&) {
  return {};
}

// The section's name between single quotes.
std::string quotedSectionName(const Section& section);

// The name of a (number, header) pair as text.
template <typename Number, typename Name, typename Data>
std::string sectionNameText(const std::pair<Number, file::elf::SectionHeader<Name, Data>>& entry) {
  return sectionNameText(std::string_view{entry.second.sh_name});
}

// --- Allocation split and plain groups ---------------------------------------------------

// The groups of all lists in order, split into those whose first section
// carries SHF_ALLOC and the others, each part in that order.
std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>>
splitByAllocation(const std::vector<std::vector<SectionGroup>>& lists);

// Makes the section group of a non-empty list of sections.
using SectionGroupMaker = std::function<SectionGroup(const std::vector<Section>&)>;

// The sections as one group without placement group: the plain maker.
SectionGroup ungroupedSectionGroup(const std::vector<Section>& sections);

// Follows the name of a relocation section whose target section is not in
// the link; a warning.
inline constexpr std::string_view noMatchingTextSectionText =
    ": failed to find matching text section for relocation section";

} // namespace vornale::translator::linker
