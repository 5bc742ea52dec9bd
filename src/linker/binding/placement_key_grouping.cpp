/*
 * Turns sections into (placement key, section) entries and, from a table grouped by such keys,
 * picks one section per name. The three sources of a key exclude each other: the first that
 * matches a section ends the search for it. One section can therefore yield several entries or
 * none.
 */
#include "linker/binding/placement_key_grouping.hpp"

#include "linker/description/placement_queries.hpp"

#include <set>

namespace vornale::translator::linker {

std::vector<SectionType> sectionKinds(const Section& section) {
  if (const auto kind = file::elf::sectionType(section.s_header))
    return {*kind};
  return {};
}

SectionKeyEntries sectionKeyEntries(
    const std::function<std::optional<Qualifier>(const Bytes&)>& qualifierForSpecificSection,
    const PlacementKeyBindings& initializerBindings,
    const SectionQualifiers& fragmentQualifierTable, const std::vector<Section>& sections) {
  SectionKeyEntries entries;
  for (const Section& section : sections) {
    // Looked up by fragment index, not by name, so two fragments with the same name can get
    // different keys.
    if (const auto fixed = fragmentQualifierTable.find(section.s_index);
        fixed != fragmentQualifierTable.end()) {
      entries.emplace_back(PlacementKey{fixed->second, sectionKinds(section)},
                           std::vector{section});
    } else if (const auto bound = initializerBindings.find(section.s_header.sh_name);
               bound != initializerBindings.end()) {
      // Bound keys are used as they stand, without the section's own kind. An empty list yields no
      // entry and does not fall back to the target's qualifier.
      for (const PlacementKey& key : bound->second)
        entries.emplace_back(key, std::vector{section});
    } else {
      entries.emplace_back(
          PlacementKey{qualifierForSpecificSection(sectionName(section)), sectionKinds(section)},
          std::vector{section});
    }
  }
  return entries;
}

NamedSections distinctUnlistedSections(const PlacementKeyTable<Section>& unlistedByPlacementKey) {
  NamedSections distinct;
  std::set<std::string> seen;
  // The set copies the name before the pair is moved, and insertion succeeds only for the first
  // pair of a name.
  for (auto& pair : sectionsByName(unlistedByPlacementKey, {}))
    if (seen.insert(pair.first).second)
      distinct.push_back(std::move(pair));
  return distinct;
}

} // namespace vornale::translator::linker
