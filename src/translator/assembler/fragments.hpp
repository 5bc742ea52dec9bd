#pragma once
// Sections and fragments of the code-generation pass: the initial state of
// a unit with its first section "code" and open fragment 0, the closing of
// the open fragment into its section (newFragment), and the set of names
// of a unit's sections.

#include "common/exception.hpp"
#include "object/alignment.hpp"
#include "object/assembler/section.hpp"
#include "object/expr/expr.hpp"
#include "translator/assembler/assembler_setup.hpp"
#include "translator/assembler/state.hpp"
#include "translator/assembler/symbol_rules.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

// The operation that closes the open fragment (identifier, attributes,
// start, section), bound when the fragment was opened. The queued
// adjustments of its end are applied with the position of the last
// modifier line, or with the fragment's own position (that of the line that
// opened it) when there was none.
template <typename Instr>
AddFragment<Instr> newFragment(Alignment defaultCodeAlignment, FragmentID id,
                               std::vector<FragmentAttribute> attributes,
                               std::optional<std::uint64_t> start, SectionName section,
                               common::SourcePos opened) {
  return [=](CGState<Instr> cg, SectionMap<Instr> sections, NodeSequence<Instr> nodes,
             const expr::Expr& lc) -> std::pair<CGState<Instr>, SectionMap<Instr>> {
    std::uint64_t size = 0;
    if (const auto* r = lc.get<expr::Reloc>())
      size = r->offset;
    else if (const auto* a = lc.get<expr::Absloc>(); a && start)
      size = a->address - *start;
    else
      common::internalError("newFragment: the location counter is no fragment location");

    std::uint64_t align = 0;
    if (cg.alignments.size() == 1)
      align = cg.alignments.front();
    else if (cg.alignments.size() > 1)
      align = combinedAlignment(std::vector<Alignment>(cg.alignments.begin(), cg.alignments.end()))
                  .alignTo;

    std::optional<OpCode<Instr>> shadow;
    if (cg.shadow)
      shadow = OpCode<Instr>{ShadowNode<Instr>{id, cg.shadow->target, cg.shadow->node}};

    if (auto at = sections.find(section); at != sections.end()) {
      Section<OpCode<Instr>>& s = at->second;
      s.sectionFragments.insert(s.sectionFragments.begin(),
                                Fragment<OpCode<Instr>>{id, attributes, Alignment{align},
                                                        std::move(shadow), start, size,
                                                        std::move(nodes).takeAll()});
      s.sectionSize += size;
    }

    const common::SourcePos position = cg.spLastModifier.value_or(opened);
    AssemblerState<Instr> st = cg.assemblerState;
    if (st.nextAssemblerState) {
      const auto change = *st.nextAssemblerState; // the state moves into its own change
      st = change(std::move(st), false);
    }
    if (cg.assemblerState.instructionSequence) {
      auto [left, checked] =
          (*cg.assemblerState.instructionSequence)(std::nullopt, 0, position, st);
      if (left)
        common::internalError("newFragment: a look-ahead check left an instruction at the end "
                              "of a fragment");
      st = std::move(checked);
    }
    if (cg.assemblerState.instrModifier)
      st = addErrorMessage<Instr>("modifier instruction at end of section fragment", std::move(st));
    cg = applyStateAdjustments(std::move(cg), st, position);
    cg.alignments.clear();
    cg.codeAlignment = defaultCodeAlignment;
    cg.shadow.reset();
    return {std::move(cg), std::move(sections)};
  };
}

// The position of the unit's first section start: the source file, line 0,
// column 1.
inline common::SourcePos unitStartPosition(const std::string& sourceFile) {
  return common::SourcePos{common::Pos<>{sourceFile, 0, 1}, {}};
}

// The names of the sections.
template <typename Instr>
std::set<SectionName> knownSections(const std::vector<Section<OpCode<Instr>>>& sections) {
  std::set<SectionName> names;
  for (const auto& s : sections)
    names.insert(s.sectionName);
  return names;
}

template <typename Instr> std::set<SectionName> knownSections(const SectionMap<Instr>& sections) {
  std::set<SectionName> names;
  for (const auto& [name, s] : sections)
    names.insert(name);
  return names;
}

// What the pass starts a unit with: `functions` are those of the unit's
// code key, in the code key map that the pass is given.
template <typename Instr, typename Functions> struct InitialState {
  CGState<Instr> state;
  const Functions& functions;
  Alignment defaultCodeAlignment;
  SectionID section;
  expr::Expr locationCounter;
};

// The initial state of a unit: the target functions of the code key `key`
// (from the setup's functions as built for the options), the environment
// with the predefined symbols (added from the last to the first), the
// section "code" with its open fragment 0 at start 0.
template <typename Instr, typename Options, typename Record, typename Functions,
          typename DisasmContext>
InitialState<Instr, Functions>
initalCGState(const Options& options, const std::map<std::string, std::string>& hintedBadSymbols,
              const AssemblerSetup<Options, Record, Functions, DisasmContext>& setup,
              const CodeKeyMap<Functions>& codeKeys, std::int64_t key, const IsLocal& isTemporary,
              std::set<common::Symbol> requirements, const std::string& sourceFile) {
  const auto entry = codeKeys.find(key);
  if (entry == codeKeys.end())
    common::internalError("initalCGState: no target functions for the code key " +
                          std::to_string(key));
  const auto& [alignment, functions] = entry->second;

  Environment env = newAssemblerEnv(hintedBadSymbols);
  const auto predefined = setup.predefinedSymbols(options);
  for (auto it = predefined.rbegin(); it != predefined.rend(); ++it) {
    auto added = addSymbol(isTemporary, it->first, it->second, env);
    if (!added)
      common::internalError(added.error().message);
    env = std::move(added->first);
  }

  CGState<Instr> cg;
  cg.environ = std::move(env);
  cg.table =
      EntryTable<Instr>(functions.instructionTable.begin(), functions.instructionTable.end());
  cg.currentCode = key;
  cg.codeAlignment = alignment;
  cg.kind = common::SectionType::TEXT;
  cg.fragmentIds = 1;
  cg.sections.emplace(
      defaultSectionName(),
      Section<OpCode<Instr>>{
          SectionID{0}, defaultSectionName(), common::SectionType::TEXT, std::nullopt, {}, 0});
  cg.addFragment = newFragment<Instr>(alignment, FragmentID{0}, {}, 0, defaultSectionName(),
                                      unitStartPosition(sourceFile));
  cg.requires_ = std::move(requirements);
  return InitialState<Instr, Functions>{std::move(cg), functions, alignment, SectionID{0},
                                        expr::Reloc{SectionID{0}, FragmentID{0}, 0}};
}

} // namespace vornale::translator::assembler
