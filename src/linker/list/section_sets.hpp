#pragma once
// Sets of section keys as the list file uses them: the union of two sets,
// the union of a list of sets, the listing of a set in ascending key order,
// and the sections that refer to the global symbols of one section of the
// cross reference.
//
// A key orders by object index (signed), then every plain section index
// before every initializer index, then the index number (unsigned); the
// set's own order is that order.

#include "file/elf/data.hpp"
#include "linker/output/cross_reference.hpp"
#include "linker/shake/tree_shake_tables.hpp"

#include <vector>

namespace vornale::translator::linker {

using SectionSet = FragmentSet;

// Every key of either set; the left set is extended in place.
SectionSet unionSectionSets(SectionSet a, const SectionSet& b);

// The union of the sets, formed from left to right from the empty set.
SectionSet unionsSectionSets(const std::vector<SectionSet>& sets);

// The keys in ascending order, each once.
std::vector<file::elf::SectionIndexPlus> sectionSetList(const SectionSet& set);

// Every section that refers to at least one global symbol defined in the
// section of the reference, each once, in key order; the section's local
// symbols take no part.
std::vector<file::elf::SectionIndexPlus> referencingSections(const SectionReference& reference);

} // namespace vornale::translator::linker
