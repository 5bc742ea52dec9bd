/*
 * Adds an error for each section that has shadows and whose name a placement group lists, keeping
 * earlier errors and going on after a finding.
 */
#include "linker/placement/description_checks.hpp"

#include "common/util.hpp"
#include "linker/core/placement_texts.hpp"

namespace vornale::translator::linker {

std::string shadowInPlacementGroupError(const Section& section, const MemoryId& group) {
  return "section " + common::tickify(escapeObjectName(sectionName(section))) +
         " has shadow relation and appears in placement group " + common::tickify(group.name) +
         std::string(notAllowedText);
}

PlacementState shadowGroupCheck(const std::vector<SectionGroup>& groups,
                                const PlacementGroupsByName& placementGroups,
                                PlacementState state) {
  for (const SectionGroup& group : groups)
    for (const Section& section : group.sg_sections) {
      if (section.s_shadows.empty())
        continue;
      const auto listed = placementGroups.find(sectionName(section));
      // The name may also be present with an empty list, on which front below must not be called.
      if (listed == placementGroups.end() || listed->second.empty())
        continue;
      // Sections that share a name each get their own error, since findings are not merged by
      // name.
      state = addPlacementError(std::move(state),
                                shadowInPlacementGroupError(section, listed->second.front()));
    }
  return state;
}

} // namespace vornale::translator::linker
