/*
 * Copies the given sections into a group that names no placement group.
 */
#include "translator/linker/object_pass.hpp"

namespace vornale::translator::linker {

SectionGroup plainSectionGroup(const std::vector<Section>& sections) {
  return SectionGroup{sections, std::nullopt};
}

} // namespace vornale::translator::linker
