/*
 * Reports section entries whose sections mix bits and BSS, or include a section of neither type.
 * checkEntriesBitsBssMix first scans the table without copying; only when that finds something are
 * the sections gathered, split into the two kinds and turned into an error on the placement state.
 * The state is taken by value and handed back, so each path has to return it.
 */
#include "linker/placement/bits_bss_check.hpp"

#include "common/util.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/placement/placement_check_operations.hpp"

#include <algorithm>

namespace vornale::translator::linker {

namespace {

// The quoted names of the sections, each text once at its first place.
std::vector<std::string> quotedDistinctNames(const std::vector<Section>& sections) {
  std::vector<std::string> names;
  for (const Section& section : sections) {
    std::string quoted = common::tickify(sectionName(section));
    // A linear search keeps the names in order of first appearance, which a sorted set would lose.
    if (std::ranges::find(names, quoted) == names.end())
      names.push_back(std::move(quoted));
  }
  return names;
}

} // namespace

std::string bitsBssMixError(const BitsAndBss& sections) {
  return "cannot mix sections providing bits (" +
         common::intercalateCommaAnd(quotedDistinctNames(sections.first)) + ") with BSS (" +
         common::intercalateCommaAnd(quotedDistinctNames(sections.second)) +
         std::string(sameMemoryCloseText);
}

PlacementState checkBitsBssMix(const BitsAndBss& sections, PlacementState state) {
  if (sections.first.empty() || sections.second.empty())
    return state;
  return addPlacementError(std::move(state), bitsBssMixError(sections));
}

std::vector<Section> namedSections(const SectionDesc& entry, const SectionsByGroupName& table) {
  std::vector<Section> sections;
  // A name without a table entry adds nothing, and a name listed twice adds its sections twice;
  // the message later drops the repeats.
  for (const Bytes& name : entry.names)
    if (const auto it = table.find(name); it != table.end())
      sections.insert(sections.end(), it->second.begin(), it->second.end());
  return sections;
}

namespace {

// Whether the entries' sections hold anything to report: bits beside BSS, or
// a section of neither kind. Looked at without copying a section, since
// most memories hold only one kind.
bool findsBitsBssFault(const std::vector<SectionDesc>& entries, const SectionsByGroupName& table) {
  // The flags span all entries, so bits in one entry and BSS in another count as a mix. Another
  // type ends the scan at once, whatever the flags hold, because the caller must then go on to the
  // split that words its error.
  bool bits = false;
  bool bss = false;
  for (const SectionDesc& entry : entries)
    for (const Bytes& name : entry.names)
      if (const auto it = table.find(name); it != table.end())
        for (const Section& section : it->second) {
          const file::elf::ELFSectionType type = section.s_header.sh_type;
          if (type == file::elf::ELFSectionType::SHT_PROGBITS)
            bits = true;
          else if (type == file::elf::ELFSectionType::SHT_NOBITS)
            bss = true;
          else
            return true;
        }
  return bits && bss;
}

} // namespace

PlacementState checkEntriesBitsBssMix(const std::vector<SectionDesc>& entries,
                                      const SectionsByGroupName& table, PlacementState state) {
  if (!findsBitsBssFault(entries, table))
    return state;
  // The sections of all entries go into one list before the split; split entry by entry, a mix
  // across two entries would be missed.
  std::vector<Section> sections;
  for (const SectionDesc& entry : entries) {
    std::vector<Section> named = namedSections(entry, table);
    sections.insert(sections.end(), std::make_move_iterator(named.begin()),
                    std::make_move_iterator(named.end()));
  }
  const auto split = splitBitsNoBits(sections);
  if (!split)
    return addPlacementError(std::move(state), split.error());
  return checkBitsBssMix(*split, std::move(state));
}

} // namespace vornale::translator::linker
