/*
 * Splits the waiting groups into those an entry names, ordered by its names, and the rest in their
 * old order.
 */
#include "linker/placement/fixed_address_placement.hpp"

#include <cstddef>
#include <map>

namespace vornale::translator::linker {

std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>>
takeNamedGroups(const std::vector<Bytes>& names, std::vector<SectionGroup> waiting) {
  // Each name's place in the run, at its first occurrence.
  std::map<Bytes, std::size_t> position;
  // emplace keeps the first value of a repeated name: a, b, a gives a place 0 and b place 1.
  for (const Bytes& name : names)
    position.emplace(name, position.size());
  std::vector<std::pair<std::size_t, SectionGroup>> matched;
  std::vector<SectionGroup> kept;
  for (SectionGroup& group : waiting) {
    // The empty test comes first, so that a group is asked for its name only when it has a
    // section.
    const auto found =
        group.sg_sections.empty() ? position.end() : position.find(sectionGroupName(group));
    if (found == position.end())
      kept.push_back(std::move(group));
    else
      matched.emplace_back(found->second, std::move(group));
  }
  // The sort must be stable: groups of one name have equal places and have to stay in waiting
  // order.
  std::ranges::stable_sort(matched, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SectionGroup> run;
  run.reserve(matched.size());
  for (auto& [place, group] : matched)
    run.push_back(std::move(group));
  return {std::move(run), std::move(kept)};
}

} // namespace vornale::translator::linker
