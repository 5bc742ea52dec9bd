/*
 * Collects the definitions that tree shaking removed and builds the messages for relocation
 * targets that cannot be resolved. Each message ends with `site`, which has to bring its own
 * leading space. The message functions only return text; adding it to the placement state is left
 * to the caller.
 */
#include "linker/relocation/relocation_symbol_values.hpp"

#include "common/utf8.hpp"
#include "common/util.hpp"

namespace vornale::translator::linker {

PrunedSymbolMap prunedSymbolMap(const std::vector<file::elf::ELFObject>& objects) {
  PrunedSymbolMap pruned;
  // `emplace` leaves an existing key alone, so the order of `objects` decides: with f = 1 in the
  // first object and f = 2 in the second, f stays 1.
  for (const file::elf::ELFObject& object : objects)
    for (const auto& [name, definition] : object.eo_defs_pruned)
      pruned.emplace(name, definition);
  return pruned;
}

std::string localSymbolOutsideSectionsError(std::string_view name, std::string_view site) {
  return "unable to find the section of " + describeSymbol(name) + std::string(site);
}

std::string undefinedSymbolError(std::string_view name, std::string_view site) {
  return "undefined " + describeSymbol(name) + std::string(site);
}

std::string undefinedDirectiveSectionError(std::string_view directive, std::string_view section,
                                           std::string_view site) {
  return "directive " + escapeObjectName(common::wellFormedUtf8(directive)) +
         " refers to an undefined section named " + showSymbolName(section) + "," +
         std::string(site);
}

std::string undefinedSectionError(std::string_view section, std::string_view site) {
  return "undefined section " + showSymbolName(section) + std::string(site);
}

std::string sectionInSeveralMemoriesError(std::string_view section, SectionOperatorKind kind,
                                          const std::vector<std::string>& memories,
                                          std::string_view site) {
  // Two memories read "A and B", three read "A, B and C".
  return "section " + showSymbolName(section) + " is placed in multiple memories (" +
         common::intercalateCommaAnd(memories) + "), cannot apply " +
         std::string(sectionOperatorName(kind)) + " operator," + std::string(site);
}

} // namespace vornale::translator::linker
