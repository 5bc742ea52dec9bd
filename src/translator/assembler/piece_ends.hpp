#pragma once
// The ends of code pieces that a later piece of the same section continues
// in the source. The linker places the pieces of a section by size, so the
// next piece need not follow such an end: code that can run on past it
// runs into other words, and the assembler warns at its line.

#include "common/base_types.hpp"
#include "object/assembler/section.hpp"
#include "translator/assembler/diagnostics.hpp"
#include "translator/assembler/environment.hpp"
#include "translator/assembler/node.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornale::translator::assembler {

namespace piece_ends_detail {

// The node of the last code word of a fragment, if code ends it: none when
// it ends in data or reserved room, or holds nothing.
template <typename Instr>
std::optional<Node<Instr>> lastCodeNode(const Fragment<OpCode<Instr>>& fragment) {
  for (std::size_t i = fragment.fragmentNodes.size(); i-- > 0;) {
    const OpCode<Instr>& item = node_detail::unwrapped(fragment.fragmentNodes[i]);
    if (const auto* words = std::get_if<OpWords<Instr>>(&item)) {
      if (!words->words.empty())
        return words->node;
    } else if (const auto* alternative = std::get_if<AltNode<Instr>>(&item)) {
      return alternative->node;
    } else if (const auto* space = std::get_if<SpaceNode<Instr>>(&item)) {
      if (space->size != 0)
        return std::nullopt;
    } else if (std::holds_alternative<Data<Instr>>(item)) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

} // namespace piece_ends_detail

// A warning at each piece of a code section (sections in source order of
// their pieces) that ends in an instruction after which execution can go
// on at the next word, where the section has a later piece; in order of
// position.
template <typename Instr>
std::vector<Diagnostic>
pieceEndWarnings(const std::vector<Section<OpCode<Instr>>>& sections,
                 const std::function<bool(const Node<Instr>&)>& runsOnToNextWord) {
  std::vector<Diagnostic> warnings;
  for (const Section<OpCode<Instr>>& section : sections) {
    if (section.sectionType != common::SectionType::TEXT)
      continue;
    const auto& pieces = section.sectionFragments;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      const std::optional<Node<Instr>> last = piece_ends_detail::lastCodeNode(pieces[i]);
      if (!last || !runsOnToNextWord(*last))
        continue;
      const std::vector<common::SourcePos> positions = nodeSourcePositions(*last);
      if (positions.empty())
        continue;
      const std::string name(section.sectionName.sectionNameSymbol.text());
      warnings.emplace_back(positions.front(),
                            "execution can run on past the end of this piece of section '" + name +
                                "': the piece that a later .section " + name +
                                " opens need not follow it");
    }
  }
  return sortedByPosition(std::move(warnings));
}

} // namespace vornale::translator::assembler
