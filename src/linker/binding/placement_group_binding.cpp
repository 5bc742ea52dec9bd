/*
 * Looks up the sections' names in order and stops at the first hit, so later sections cannot
 * change the binding; an empty list ends unbound.
 */
#include "linker/binding/placement_group_binding.hpp"

namespace vornale::translator::linker {

SectionGroup sectionGroupWithPlacement(const PlacementGroupByName& placementGroups,
                                       const std::vector<Section>& sections) {
  for (const Section& section : sections)
    if (const auto binding = placementGroups.find(sectionName(section));
        binding != placementGroups.end())
      return SectionGroup{sections, binding->second};
  return SectionGroup{sections, std::nullopt};
}

} // namespace vornale::translator::linker
