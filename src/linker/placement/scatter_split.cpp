/*
 * Divides section groups by counting how many of a group's sections carry a name from the source
 * set: all of them sends it to the first run, anything less to the second.
 */
#include "linker/placement/scatter_split.hpp"

#include "common/util.hpp"
#include "linker/core/placement_texts.hpp"

#include <algorithm>

namespace vornale::translator::linker {

std::string mixedScatterGroupError(const SectionGroup& group) {
  return "section group " + common::tickify(escapeObjectName(sectionGroupNameString(group))) +
         " holds sections both of scatter-to memories and of other memories";
}

std::pair<ScatterGroupSplit, PlacementState>
scatterGroupSplit(const std::set<Bytes>& sourceNames, const std::vector<SectionGroup>& groups,
                  PlacementState state) {
  ScatterGroupSplit split;
  for (const SectionGroup& group : groups) {
    const auto listed = [&](const Section& section) {
      return sourceNames.contains(section.s_header.sh_name);
    };
    const auto inside = std::ranges::count_if(group.sg_sections, listed);
    // An empty group counts 0 of 0 and so passes as fully listed.
    if (inside == std::ssize(group.sg_sections)) {
      split.scatterGroups.push_back(group);
      continue;
    }
    // With 1 of 2 listed, for example, the state gathers the message and the loop goes on, so
    // every mixed group is reported.
    if (inside > 0)
      state = addPlacementError(std::move(state), mixedScatterGroupError(group));
    split.otherGroups.push_back(group);
  }
  return {std::move(split), std::move(state)};
}

} // namespace vornale::translator::linker
