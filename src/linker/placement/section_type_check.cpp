/*
 * Finds section names whose fragments disagree in kind and turns each into one error text.
 * sectionsByGroupName builds the table that sectionTypeCheck walks; for each name the check keeps
 * the first section of every distinct kind, and more than one kept section means an error. The
 * state is passed through, so errors already in it stay in front.
 */
#include "linker/placement/section_type_check.hpp"

#include "common/util.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/placement/placement_check_operations.hpp"

#include <algorithm>

namespace vornale::translator::linker {

NameTable<std::vector<Section>> sectionsByGroupName(const std::vector<SectionGroup>& groups) {
  NameTable<std::vector<Section>> table;
  for (const SectionGroup& group : groups) {
    auto [name, sections] = groupNameEntry(group);
    table = insertNameAppend(std::move(name), std::move(sections), std::move(table));
  }
  return table;
}

// A set drops order and repetition, so [W, W, A] and [A, W] both compare as {W}.
std::set<file::elf::SectionAttributeFlags> comparedFlags(const Section& section, bool hosted) {
  std::set<file::elf::SectionAttributeFlags> flags;
  if (hosted)
    return flags;
  for (const file::elf::SectionAttributeFlags flag : section.s_header.sh_flags)
    if (isNotAllocFlag(flag))
      flags.insert(flag);
  return flags;
}

bool sameSectionKind(const Section& a, const Section& b, bool hosted) {
  return a.s_header.sh_type == b.s_header.sh_type &&
         comparedFlags(a, hosted) == comparedFlags(b, hosted);
}

std::string sectionTypeMessage(const std::vector<Section>& sections,
                               const std::vector<Section>& kinds) {
  std::vector<std::string> names;
  // A name keeps the place of its first occurrence; the search is linear.
  for (const Section& section : sections)
    if (std::string name = sectionName(section); std::ranges::find(names, name) == names.end())
      names.push_back(std::move(name));
  for (std::string& name : names)
    name = common::tickify(escapeObjectName(name));
  std::vector<std::string> descriptions;
  // The descriptions show flags in a hosted link too, even though they were not compared there.
  for (const Section& kind : kinds)
    descriptions.push_back(describeSection(kind));
  const std::string namesPart = names.size() == 1
                                    ? "section " + names.front()
                                    : "sections " + common::intercalateCommaAnd(names);
  return "inconsistent section type used for " + namesPart + " found in " +
         common::intercalateCommaAnd(descriptions);
}

PlacementState sectionTypeCheck(const NameTable<std::vector<Section>>& sectionsByName, bool hosted,
                                PlacementState state) {
  for (const auto& [name, sections] : sectionsByName) {
    std::vector<Section> kinds;
    // Comparing with the first section of each kind is enough, since being of the same kind is
    // equality of type and flag set. Kinds therefore stay in the order of their first fragments.
    for (const Section& section : sections)
      if (std::ranges::none_of(
              kinds, [&](const Section& kept) { return sameSectionKind(kept, section, hosted); }))
        kinds.push_back(section);
    if (kinds.size() > 1)
      state = addPlacementError(std::move(state), sectionTypeMessage(sections, kinds));
  }
  return state;
}

} // namespace vornale::translator::linker
