#pragma once
// The placement keys under which each section looks for a memory or a
// placement group, the tables that gather sections by key, and the
// unlisted sections one per name.

#include "linker/core/data.hpp"
#include "linker/core/placement_tables.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The placement keys fixed for sections by name.
using PlacementKeyBindings = NameTable<std::vector<PlacementKey>>;

using SectionKeyEntries = KeyValuePairs<PlacementKey, std::vector<Section>>;

// (the name as text, the section).
using NamedSections = std::vector<std::pair<std::string, Section>>;

// The section's kind as a list: one element, or none when it has no kind.
std::vector<SectionType> sectionKinds(const Section& section);

// For each section in order, the first rule that applies: a fixed qualifier
// of its fragment gives (qualifier, its kinds); else a binding of its name
// gives one entry per bound key (none for an empty list); else the target's
// qualifier for the name gives (that qualifier, its kinds).
SectionKeyEntries sectionKeyEntries(
    const std::function<std::optional<Qualifier>(const Bytes&)>& qualifierForSpecificSection,
    const PlacementKeyBindings& initializerBindings,
    const SectionQualifiers& fragmentQualifierTable, const std::vector<Section>& sections);

// The sections of the table, key by key in stored order, each name once: the
// first section met under it.
NamedSections distinctUnlistedSections(const PlacementKeyTable<Section>& unlistedByPlacementKey);

} // namespace vornale::translator::linker
