/*
 * Supplies the non-template steps that bindUnlistedSections and its callers build on: joining two
 * binding tables, then putting an entry at the end of a group or the front of a memory's list.
 */
#include "linker/binding/unlisted_section_binding.hpp"

namespace vornale::translator::linker {

PlacementKeyBindings sectionBindTable(const PlacementKeyBindings& internalSectionBindTable,
                                      const PlacementKeyBindings& initializerBindings) {
  PlacementKeyBindings table = internalSectionBindTable;
  // Inserting a range skips names already in the table, so copying the target's table first is
  // what gives its keys precedence.
  table.insert(initializerBindings.begin(), initializerBindings.end());
  return table;
}

std::optional<std::vector<Placement>>
addSectionToPlacementGroups(const std::set<Qualifier>& accepted, const SectionDesc& entry,
                            const PlacementKey& key, std::vector<Placement> groups) {
  const auto group = std::ranges::find_if(groups, [&](const Placement& candidate) {
    return placementKeyAccept(accepted, key, candidate.placementKey);
  });
  if (group == groups.end())
    return std::nullopt;
  group->sections.push_back(entry);
  return groups;
}

std::vector<SectionDesc> withLeadingEntry(const SectionDesc& entry,
                                          const std::vector<SectionDesc>& entries) {
  // Seeding the result with the entry makes a later equal one the duplicate that is dropped.
  std::vector<SectionDesc> result{entry};
  for (const SectionDesc& old : entries)
    if (std::ranges::find(result, old) == result.end())
      result.push_back(old);
  return result;
}

} // namespace vornale::translator::linker
