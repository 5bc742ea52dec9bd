#pragma once
// The qualifiers of section fragments: a fragment whose object records no
// qualifier takes the one that the recorded fragments of its name agree on.
// Fragments of one name that disagree while some fragment of the name has
// none end the link.

#include "linker/binding/section_inventory.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_tables.hpp"

#include <set>
#include <vector>

namespace vornale::translator::linker {

// The qualifiers that the recorded fragments of each name carry; every set
// holds at least one.
using QualifiersByName = NameTable<std::set<Qualifier>>;

// Recorded fragments that are not among the link's sections add nothing.
QualifiersByName qualifiersByName(const SectionQualifiers& objectFragmentTable,
                                  const SectionNameByIndex& sectionNameByIndex);

// The entries for the fragments without a recorded qualifier whose name has
// exactly one; the first such fragment whose name has several raises the
// fatal error "inconsistent qualifiers for section NAME: Q1 and Q2".
SectionQualifiers inferQualifiers(const SectionQualifiers& objectFragmentTable,
                                  const QualifiersByName& qualifiers,
                                  const std::vector<Section>& sections);

// The recorded entries together with the inferred ones.
SectionQualifiers fragmentQualifierTable(const SectionQualifiers& objectFragmentTable,
                                         const SectionNameByIndex& sectionNameByIndex,
                                         const std::vector<Section>& sections);

} // namespace vornale::translator::linker
