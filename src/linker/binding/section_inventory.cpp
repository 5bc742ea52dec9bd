/*
 * Lists the sections of a link in a fixed order, and from such a list derives the split by
 * unlisted names and the lookup from fragment key to name.
 */
#include "linker/binding/section_inventory.hpp"

namespace vornale::translator::linker {

std::vector<Section> allSections(const std::vector<SectionGroup>& groups,
                                 const std::vector<Section>& blockSections) {
  std::vector<Section> sections;
  for (const SectionGroup& group : groups)
    sections.insert(sections.end(), group.sg_sections.begin(), group.sg_sections.end());
  sections.insert(sections.end(), blockSections.begin(), blockSections.end());
  return sections;
}

SectionsByListing sectionsByListing(const std::vector<Section>& sections,
                                    const std::set<Bytes>& unlistedNames) {
  SectionsByListing halves;
  // The conditional yields a reference to one of the two lists, so push_back changes halves itself
  // and each section lands in exactly one.
  for (const Section& section : sections)
    (unlistedNames.contains(section.s_header.sh_name) ? halves.first : halves.second)
        .push_back(section);
  return halves;
}

SectionNameByIndex sectionNameByIndex(const std::vector<Section>& sections) {
  SectionNameByIndex names;
  for (const Section& section : sections)
    names.insert_or_assign(section.s_index, section.s_header.sh_name);
  return names;
}

} // namespace vornale::translator::linker
