/*
 * Folds pairwise unions into one set: the accumulated set is moved into each step and assigned
 * back, and the cross-reference query applies the same fold to the global symbols before it lists
 * the result.
 */
#include "linker/list/section_sets.hpp"

#include <utility>

namespace vornale::translator::linker {

SectionSet unionSectionSets(SectionSet a, const SectionSet& b) {
  a.insert(b.begin(), b.end());
  // A by-value parameter is moved into the return value without an explicit move.
  return a;
}

SectionSet unionsSectionSets(const std::vector<SectionSet>& sets) {
  SectionSet result;
  for (const SectionSet& set : sets)
    result = unionSectionSets(std::move(result), set);
  return result;
}

std::vector<file::elf::SectionIndexPlus> sectionSetList(const SectionSet& set) {
  return {set.begin(), set.end()};
}

std::vector<file::elf::SectionIndexPlus> referencingSections(const SectionReference& reference) {
  SectionSet referencing;
  for (const XRefSectionSymbol& symbol : reference.sr_globalSymbols)
    referencing = unionSectionSets(std::move(referencing), symbol.ss_referencedFrom);
  return sectionSetList(referencing);
}

} // namespace vornale::translator::linker
