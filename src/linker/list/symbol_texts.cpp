/*
 * Turns raw symbol names into text fit for the list file and picks the symbol that heads a
 * section. Lookups go by name into the link's table, so the values compared are those of the
 * link's entries, not those of the object that lists the symbol. The heading choice filters a
 * section's symbols through that lookup, then takes the lowest value.
 */
#include "linker/list/symbol_texts.hpp"

#include "common/utf8.hpp"
#include "linker/core/placement_texts.hpp"
#include "object/special_symbol.hpp"
#include "object/symbol.hpp"

#include <variant>
#include <vector>

namespace vornale::translator::linker {

namespace {

std::string directiveText(std::string_view rest) {
  // Only the first "_" splits, so later ones stay in the argument: "section_.a_b" gives "section"
  // and ".a_b".
  const std::size_t separator = rest.find('_');
  const std::string_view directive = rest.substr(0, separator);
  const std::string_view argument =
      separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 1);
  // Each part is escaped on its own, so the parentheses added here stay as they are.
  return escapeObjectName(common::wellFormedUtf8(directive)) + "(" +
         escapeObjectName(common::wellFormedUtf8(argument)) + ")";
}

// The symbols of the list that the link holds as symbol entries.
std::vector<NamingCandidate> linkedCandidates(const std::vector<XRefSectionSymbol>& sectionSymbols,
                                              const LinkSymbolsByName& symbols) {
  std::vector<NamingCandidate> candidates;
  // The candidates keep the order of the section's list, which is what decides between equal
  // values later.
  for (const XRefSectionSymbol& symbol : sectionSymbols)
    if (std::optional<NamingCandidate> found = sectionSymbolEntry(symbols, symbol))
      candidates.push_back(std::move(*found));
  return candidates;
}

} // namespace

std::string symbolText(std::string_view name) {
  if (name.empty())
    return {};
  if (isSpecialSymbol(name))
    return directiveText(name.substr(specialSymbolPrefix.size()));
  return showSymbolString(name);
}

std::optional<NamingCandidate> symbolEntryByName(const LinkSymbolsByName& symbols,
                                                 const file::elf::ObjectSymbol& symbol) {
  const auto found = symbols.find(symbol.st_name);
  if (found == symbols.end())
    return std::nullopt;
  // get_if gives null for an entry of another kind, which then counts like a missing name.
  const auto* entry = std::get_if<file::elf::ObjectSymbol>(&found->second);
  if (!entry)
    return std::nullopt;
  return NamingCandidate{symbol.st_name, *entry};
}

std::optional<NamingCandidate> sectionSymbolEntry(const LinkSymbolsByName& symbols,
                                                  const XRefSectionSymbol& symbol) {
  return symbolEntryByName(symbols, symbol.ss_symbol);
}

const NamingCandidate& lowestValueSymbol(const NamingCandidate& first,
                                         std::span<const NamingCandidate> rest) {
  const NamingCandidate* lowest = &first;
  // The strict comparison keeps the earlier of equal values. The result refers to one of the
  // arguments, so it lives no longer than they do.
  for (const NamingCandidate& candidate : rest)
    if (candidate.second.st_value < lowest->second.st_value)
      lowest = &candidate;
  return *lowest;
}

std::optional<NamingCandidate> headingSymbol(const SectionReference& reference,
                                             const LinkSymbolsByName& symbols) {
  std::vector<NamingCandidate> candidates = linkedCandidates(reference.sr_globalSymbols, symbols);
  // Locals count only when no global is linked; a local with a lower value never displaces a
  // global.
  if (candidates.empty())
    candidates = linkedCandidates(reference.sr_localSymbols, symbols);
  if (candidates.empty())
    return std::nullopt;
  // The check above makes front() and subspan(1) valid, and the result is copied out before the
  // vector goes.
  return lowestValueSymbol(candidates.front(), std::span(candidates).subspan(1));
}

} // namespace vornale::translator::linker
