#pragma once
// The per-object step that gives placement an object's sections: their
// intake, the shadow relations among them, and their cut into section
// groups. A section forms a group of its own unless it belongs to a run of
// consecutive no-reorder sections, which the linker keeps together, in order,
// as one group.

#include "file/elf/linking_read.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/intake/object_section_intake.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// Makes one section group of a non-empty list of sections.
using SectionGroupWrapper = std::function<SectionGroup(const std::vector<Section>&)>;

std::vector<SectionGroup> groupObjectSections(const SectionGroupWrapper& wrap,
                                              const std::vector<Section>& sections);

struct ObjectPlacement {
  std::vector<SectionGroup> groups;
  std::vector<Init> inits;
};

// The object's groups and data-initialisation entries. The state gains the
// warning of relocations no section takes, then the errors of the object's
// contents, then one error naming every section whose shadow relation could
// not be set up.
std::pair<ObjectPlacement, PlacementState>
objectPlacementStep(const SectionGroupWrapper& wrap, const SectionIntakeSettings& settings,
                    const file::elf::ELFObject& object, PlacementState state);

} // namespace vornale::translator::linker
