/*
 * Builds the linker-made boundary symbols for a list of section names, three for each distinct
 * name, and puts the caller's own symbols after them.
 */
#include "linker/description/section_entry_queries.hpp"

#include <array>
#include <set>

namespace vornale::translator::linker {

std::vector<SectionSymbol> sectionBoundarySymbols(const std::vector<Bytes>& names,
                                                  std::vector<SectionSymbol> tail) {
  static constexpr std::array kinds{SectionOperatorKind::SectionStart,
                                    SectionOperatorKind::SectionEnd,
                                    SectionOperatorKind::SectionSize};
  std::vector<SectionSymbol> symbols;
  std::set<Bytes> seen;
  for (const Bytes& name : names) {
    // insert gives false for a name already handled, while the vector keeps first-seen order,
    // which the sorted set would lose.
    if (!seen.insert(name).second)
      continue;
    for (const SectionOperatorKind kind : kinds) {
      const SectionOperator<Bytes> op{kind, name};
      symbols.emplace_back(
          mkSectionSpecialSymbol(op),
          std::vector<LinkSymbolTableEntry>{file::elf::SectionOperatorEntry<Bytes>{op}});
    }
  }
  // The tail is not checked against the names seen, so a section present in both keeps both
  // triples.
  symbols.insert(symbols.end(), std::make_move_iterator(tail.begin()),
                 std::make_move_iterator(tail.end()));
  return symbols;
}

} // namespace vornale::translator::linker
