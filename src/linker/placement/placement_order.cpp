/*
 * Sorts section groups into the sequence in which placement tries them. `PlacementPriority`
 * gathers the qualifying names once, `splitByPriority` tests groups against them, and
 * `orderGroupsForPlacement` combines that split with the footprint order and the placement groups.
 * Groups are moved from step to step, so each appears once in the result.
 */
#include "linker/placement/placement_order.hpp"

namespace vornale::translator::linker {

void PlacementPriority::addEntries(const std::vector<SectionDesc>& entries,
                                   const std::set<Bytes>& priorityNames) {
  for (const SectionDesc& entry : entries) {
    // A `StartVal` does not count as a window, and neither does an entry without a range.
    const bool window = entry.range && std::holds_alternative<RangeVal>(*entry.range);
    const auto prioritised = [&](const Bytes& name) { return priorityNames.contains(name); };
    // One match qualifies the entry as a whole: if b is a priority name, an entry listing p and b
    // gives p priority too.
    if (window || std::ranges::any_of(entry.names, prioritised))
      names_.insert(entry.names.begin(), entry.names.end());
  }
}

bool PlacementPriority::hasPlacementPriority(const Section& section) const {
  if (names_.contains(section.s_header.sh_name))
    return true;
  // Recurses into the shadows, so a match deep in the tree lifts the outermost section.
  return std::ranges::any_of(section.s_shadows, [&](const SectionShadow& entry) {
    return hasPlacementPriority(entry.first);
  });
}

std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>>
splitByPriority(const PlacementPriority& priority, std::vector<SectionGroup> groups) {
  std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>> parts;
  for (SectionGroup& group : groups) {
    const bool first = std::ranges::any_of(group.sg_sections, [&](const Section& section) {
      return priority.hasPlacementPriority(section);
    });
    (first ? parts.first : parts.second).push_back(std::move(group));
  }
  return parts;
}

std::vector<SectionGroup> orderGroupsForPlacement(
    bool progbitsFirst,
    const std::function<std::vector<SectionGroup>(std::vector<SectionGroup>)>& orderSectionGroups,
    const PlacementPriority& priority, std::vector<SectionGroup> groups) {
  auto [prioritised, others] = splitByPriority(priority, std::move(groups));
  std::vector<SectionGroup> ordered = orderByFootprint(std::move(prioritised));
  for (SectionGroup& group : orderByFootprint(std::move(others)))
    ordered.push_back(std::move(group));
  // Splitting after the footprint sort lets both parts inherit the order, priority groups ahead of
  // the others.
  auto [grouped, ungrouped] = splitByPlacementGroup(std::move(ordered));
  std::vector<SectionGroup> collected = collectByPlacementGroup(std::move(grouped));
  if (progbitsFirst) {
    auto [bits, rest] = splitProgbitsFirst(std::move(collected));
    collected = std::move(bits);
    for (SectionGroup& group : rest)
      collected.push_back(std::move(group));
  }
  // The hook receives just the groups that have a placement group; those without one are already
  // in `ungrouped` and stay in front.
  for (SectionGroup& group : orderSectionGroups(std::move(collected)))
    ungrouped.push_back(std::move(group));
  return ungrouped;
}

} // namespace vornale::translator::linker
