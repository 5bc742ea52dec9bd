#include "linker/intake/object_section_groups.hpp"

#include "common/util.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/core/placement_utilities.hpp"
#include "linker/intake/shadow_relations.hpp"

#include <algorithm>
#include <string>

namespace vornale::translator::linker {

namespace {

std::string unattachedShadowsError(const std::string& filepath,
                                   const std::vector<Section>& sections) {
  std::vector<std::string> names;
  names.reserve(sections.size());
  for (const Section& section : sections)
    names.push_back(escapeObjectName(sectionName(section)));
  return escapeObjectName(filepath) + ": failed to set up a shadow relation for " +
         common::intercalateCommaAnd(names);
}

} // namespace

std::vector<SectionGroup> groupObjectSections(const SectionGroupWrapper& wrap,
                                              const std::vector<Section>& sections) {
  std::vector<SectionGroup> groups;
  for (auto at = sections.begin(); at != sections.end();) {
    if (isReorderableFragment(*at)) {
      groups.push_back(wrap({*at}));
      ++at;
      continue;
    }
    const auto runEnd = std::find_if(at, sections.end(), isReorderableFragment);
    groups.push_back(wrap(std::vector<Section>(at, runEnd)));
    at = runEnd;
  }
  return groups;
}

std::pair<ObjectPlacement, PlacementState>
objectPlacementStep(const SectionGroupWrapper& wrap, const SectionIntakeSettings& settings,
                    const file::elf::ELFObject& object, PlacementState state) {
  ObjectSectionIntake intake = objectSectionIntake(settings, object);
  state = reportUnmatchedRelocations(object.eo_filepath, intake, std::move(state));
  state = addPlacementErrors(std::move(state), intake.errors);
  ObjectShadows shadows = setUpShadowRelations(object.eo_shadows, intake.sections);
  state = addPlacementErrors(std::move(state), shadows.errors);
  if (!shadows.unattached.empty())
    state = addPlacementError(std::move(state),
                              unattachedShadowsError(object.eo_filepath, shadows.unattached));
  ObjectPlacement placement{groupObjectSections(wrap, shadows.sections), std::move(intake.inits)};
  return {std::move(placement), std::move(state)};
}

} // namespace vornale::translator::linker
