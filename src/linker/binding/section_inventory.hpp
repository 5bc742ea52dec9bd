#pragma once
// The stock that placement takes of the link's sections after the first
// object pass: every section in a fixed order, which of them the memory
// description names, the split into unnamed and named ones, and each
// section's name by its fragment key.

#include "file/elf/data.hpp"
#include "linker/core/data.hpp"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

using SectionNameByIndex = std::map<file::elf::SectionIndexPlus, Bytes>;

// (the sections no memory names, the sections some memory names).
using SectionsByListing = std::pair<std::vector<Section>, std::vector<Section>>;

// The sections of every group, group by group, then the block sections.
std::vector<Section> allSections(const std::vector<SectionGroup>& groups,
                                 const std::vector<Section>& blockSections);

// The names of the sections that no memory's own section entries list; a
// name that only a placement group lists counts as unlisted here.
template <typename Kind>
std::set<Bytes> unlistedSectionNames(const TopLevel<Kind>& description,
                                     const std::vector<Section>& sections) {
  std::vector<Bytes> names;
  names.reserve(sections.size());
  for (const Section& section : sections)
    names.push_back(section.s_header.sh_name);
  const std::vector<Bytes> unlisted = classifySections(description, names).second;
  return {unlisted.begin(), unlisted.end()};
}

// Each section goes to the first list when its name is unlisted, else to
// the second; both keep the order of `sections`.
SectionsByListing sectionsByListing(const std::vector<Section>& sections,
                                    const std::set<Bytes>& unlistedNames);

// A fragment key met again takes the later section's name.
SectionNameByIndex sectionNameByIndex(const std::vector<Section>& sections);

struct SectionInventory {
  std::vector<Section> allSections;
  std::set<Bytes> unlistedSectionNames;
  SectionsByListing sectionsByListing;
  SectionNameByIndex sectionNameByIndex;
};

// The four values at once, from the groups of the first placement stage,
// the initial block sections and the description of the rules file.
template <typename Kind>
SectionInventory sectionInventory(const std::vector<SectionGroup>& firstStageGroups,
                                  const std::vector<Section>& blockSections,
                                  const TopLevel<Kind>& description) {
  SectionInventory inventory;
  inventory.allSections = allSections(firstStageGroups, blockSections);
  inventory.unlistedSectionNames = unlistedSectionNames(description, inventory.allSections);
  inventory.sectionsByListing =
      sectionsByListing(inventory.allSections, inventory.unlistedSectionNames);
  inventory.sectionNameByIndex = sectionNameByIndex(inventory.allSections);
  return inventory;
}

} // namespace vornale::translator::linker
