#pragma once
// The check that every section fragment placed under one name is of one
// kind: the same ELF section type and, in a link that is not hosted, the
// same flags besides the allocation flag. Each name whose fragments differ
// adds one error.

#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/core/placement_tables.hpp"

#include <set>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// The sections of every group under the name of the group's first section,
// in group order; the other sections of a group are found only under that
// name.
NameTable<std::vector<Section>> sectionsByGroupName(const std::vector<SectionGroup>& groups);

// The flags that the kind comparison looks at: none in a hosted link, else
// the section's flags without SHF_ALLOC, as a set.
std::set<file::elf::SectionAttributeFlags> comparedFlags(const Section& section, bool hosted);

bool sameSectionKind(const Section& a, const Section& b, bool hosted);

// "inconsistent section type used for section 'N' found in K1 and K2": the
// distinct names of `sections`, then the descriptions of `kinds`, the first
// section of each kind.
std::string sectionTypeMessage(const std::vector<Section>& sections,
                               const std::vector<Section>& kinds);

// One error per name whose sections are of more than one kind, in name
// order, after the errors of the state.
PlacementState sectionTypeCheck(const NameTable<std::vector<Section>>& sectionsByName, bool hosted,
                                PlacementState state);

} // namespace vornale::translator::linker
