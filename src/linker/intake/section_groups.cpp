/*
 * Merges section groups and splits them by whether they occupy memory. The first section of a
 * group stands for the whole: it decides the split and gives the name in error messages, so a
 * group that reaches either must not be empty. mergeGroups joins the section lists and leaves the
 * choice of placement to mergePlacementGroups, which raises an internal error when the two sides
 * disagree.
 */
#include "linker/intake/section_groups.hpp"

#include "linker/core/placement_texts.hpp"

#include <algorithm>

namespace vornale::translator::linker {

namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// An empty list raises the internal error of firstSection.
std::string quotedFirstSectionName(const std::vector<Section>& sections) {
  const SectionGroup group{sections, std::nullopt};
  return quotedSectionName(firstSection(group));
}

bool allocatedGroup(const SectionGroup& group) {
  const auto& flags = firstSection(group).s_header.sh_flags;
  return std::ranges::find(flags, file::elf::SectionAttributeFlags::SHF_ALLOC) != flags.end();
}

} // namespace

void combineSectionGroupsError(const std::vector<Section>& sections, std::string_view firstGroup,
                               std::string_view secondGroup) {
  common::internalError("combine section groups error " + quotedFirstSectionName(sections) +
                        " owned by " + quoted(firstGroup) + " and " + quoted(secondGroup));
}

std::optional<Placement> mergePlacementGroups(const std::vector<Section>& sections,
                                              const std::optional<Placement>& first,
                                              const std::optional<Placement>& second) {
  if (!first && !second)
    return std::nullopt;
  if (first && second) {
    // The key holds the instance as well as the name, but the message shows names alone: two
    // instances of A read as owned by 'A' and 'A'.
    if (first->key != second->key)
      combineSectionGroupsError(sections, first->key.name, second->key.name);
    return first;
  }
  // Groups of one key are made by one rule, so they are either all owned by
  // a placement group or none is.
  common::internalError("combine section groups error " + quotedFirstSectionName(sections) +
                        ": no rule for a group " +
                        (first ? "owned by " + quoted(first->key.name) + " and one owned by none"
                               : "owned by none and one owned by " + quoted(second->key.name)));
}

SectionGroup mergeGroups(const SectionGroup& first, const SectionGroup& second) {
  std::vector<Section> sections = first.sg_sections;
  sections.insert(sections.end(), second.sg_sections.begin(), second.sg_sections.end());
  // The first group's own list is passed, not the joined one, so a conflict is reported under a
  // section of the first group.
  std::optional<Placement> placement =
      mergePlacementGroups(first.sg_sections, first.sg_placementGroup, second.sg_placementGroup);
  return SectionGroup{std::move(sections), std::move(placement)};
}

// A section without any attributes counts as initialised.
bool initializedAtStartup(const Section& section) {
  return std::ranges::find(section.s_attributes, assembler::FragmentAttribute::NoInit) ==
         section.s_attributes.end();
}

// Escaping comes before quoting, so a line break in the name shows as \x0a inside the quotes.
std::string quotedSectionName(const Section& section) {
  return quoted(escapeObjectName(sectionName(section)));
}

std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>>
splitByAllocation(const std::vector<std::vector<SectionGroup>>& lists) {
  std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>> split;
  // An empty inner list adds nothing, while an empty group raises the internal error of
  // firstSection.
  for (const std::vector<SectionGroup>& list : lists)
    for (const SectionGroup& group : list)
      (allocatedGroup(group) ? split.first : split.second).push_back(group);
  return split;
}

SectionGroup ungroupedSectionGroup(const std::vector<Section>& sections) {
  return SectionGroup{sections, std::nullopt};
}

} // namespace vornale::translator::linker
