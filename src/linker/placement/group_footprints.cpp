/*
 * Weighs section groups by the room they and their shadows may need, and reorders or splits lists
 * of groups by weight, placement group or type of the first section. The functions take their
 * lists by value and move the groups into the result, so no group is dropped or doubled.
 */
#include "linker/placement/group_footprints.hpp"

#include "linker/core/placement_tables.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>

namespace vornale::translator::linker {

// Grows with the number and nesting of shadows: one plain shadow gives 2 * (1 + 1) = 4, two give
// 6, and one that has a plain shadow itself gives 2 * (1 + 4) = 10.
std::uint64_t shadowFactor(const std::vector<SectionShadow>& shadows) {
  if (shadows.empty())
    return 1;
  std::uint64_t sum = 1;
  for (const SectionShadow& entry : shadows)
    sum += entry.first.s_shadows.empty() ? 1 : shadowFactor(entry.first.s_shadows);
  return 2 * sum;
}

// Size 8 and alignment 4 with one plain shadow of size 4 and alignment 4 give (12 + 8) * 4 = 80.
std::uint64_t sectionFootprint(const Section& section) {
  std::uint64_t base = section.s_size + section.s_header.sh_addralign.alignTo;
  for (const SectionShadow& entry : section.s_shadows)
    base += sectionFootprint(entry.first);
  return base * shadowFactor(section.s_shadows);
}

std::uint64_t groupWeight(const std::vector<Section>& sections) {
  return std::accumulate(
      sections.begin(), sections.end(), std::uint64_t{0},
      [](std::uint64_t sum, const Section& s) { return sum + sectionFootprint(s); });
}

std::vector<SectionGroup> orderByFootprint(std::vector<SectionGroup> groups) {
  std::vector<std::pair<std::uint64_t, std::size_t>> weighed;
  weighed.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i)
    weighed.emplace_back(groupWeight(groups[i].sg_sections), i);
  // Heaviest first; the stable sort keeps groups of equal weight in their given order.
  std::ranges::stable_sort(weighed, [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<SectionGroup> ordered;
  ordered.reserve(groups.size());
  // Each index occurs once, so no group is moved from twice.
  for (const auto& [weight, index] : weighed)
    ordered.push_back(std::move(groups[index]));
  return ordered;
}

std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>>
splitByPlacementGroup(std::vector<SectionGroup> groups) {
  std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>> parts;
  for (SectionGroup& group : groups)
    (group.sg_placementGroup ? parts.first : parts.second).push_back(std::move(group));
  return parts;
}

// Groups without a placement group share the empty optional as their key.
std::vector<SectionGroup> collectByPlacementGroup(std::vector<SectionGroup> groups) {
  // The table collects positions, so that regrouping copies numbers and the
  // groups themselves move once.
  KeyValuePairs<std::optional<Placement>, std::vector<std::size_t>> pairs;
  pairs.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i)
    pairs.emplace_back(groups[i].sg_placementGroup, std::vector<std::size_t>{i});
  const PlacementGroupTable<std::size_t> table = groupByPlacementGroup({}, pairs);
  std::vector<SectionGroup> collected;
  collected.reserve(groups.size());
  for (const auto& [placementGroup, positions] : table)
    for (const std::size_t position : positions)
      collected.push_back(std::move(groups[position]));
  return collected;
}

std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>>
splitProgbitsFirst(std::vector<SectionGroup> groups) {
  std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>> parts;
  for (SectionGroup& group : groups) {
    // The first section alone decides. The emptiness test must come first because `front` needs an
    // element; a group without sections goes to the second part.
    const bool progbits =
        !group.sg_sections.empty() &&
        group.sg_sections.front().s_header.sh_type == file::elf::ELFSectionType::SHT_PROGBITS;
    (progbits ? parts.first : parts.second).push_back(std::move(group));
  }
  return parts;
}

} // namespace vornale::translator::linker
