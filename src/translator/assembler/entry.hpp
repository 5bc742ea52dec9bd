#pragma once
// Instruction-table entries and what they do to the code of other lines.
//
// An entry (of a mnemonic or a directive) gets the line's label (passed
// through), the operands and the assembler state, and gives a message or
// the label, the line's code (if any) and the new state. Attributes attach
// to the code of the same line (applyAttr) or are armed for the next code
// (applyNextAttr); a modifier entry leaves a pending modifier that the next
// entry passing through wrapModifier applies to its code.

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/symbol.hpp"
#include "object/expr/expr.hpp"
#include "object/expr/reduce.hpp"
#include "translator/assembler/state.hpp"
#include "translator/assembler/tokenizer.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

// Runs the handler; a success gets the attribute on its line's node.
template <typename Instr, typename Handler>
EntryOutcome<Instr> applyAttr(IAttr attr, Handler&& handler, std::optional<common::Symbol> label,
                              const std::vector<Operand>& operands, AssemblerState<Instr>&& st) {
  EntryOutcome<Instr> out = handler(std::move(label), operands, std::move(st));
  if (out)
    setInstrAttr(attr, out->state);
  return out;
}

// Runs the handler; a success arms the attribute for the next generated
// code. Arming while armed queues `alreadyArmed` and keeps the first
// arming; a fragment that ends while armed queues `sectionEnds` and ends
// the arming, so the attribute never reaches the next fragment's code.
template <typename Instr, typename Handler>
EntryOutcome<Instr> applyNextAttr(IAttr attr, std::string alreadyArmed, std::string sectionEnds,
                                  Handler&& handler, std::optional<common::Symbol> label,
                                  const std::vector<Operand>& operands,
                                  AssemblerState<Instr>&& st) {
  EntryOutcome<Instr> out = handler(std::move(label), operands, std::move(st));
  if (!out)
    return out;
  if (out->state.nextAssemblerState) {
    out->state = addErrorMessage(std::move(alreadyArmed), std::move(out->state));
    return out;
  }
  out->state.nextAssemblerState =
      [attr, sectionEnds = std::move(sectionEnds)](AssemblerState<Instr> s, bool nextCode) {
        if (!nextCode)
          return resetNextAssemblerState(addErrorMessage(sectionEnds, std::move(s)));
        return resetNextAssemblerState(addInstrAttr(attr, std::move(s)));
      };
  return out;
}

// The code of a modifier entry becomes the pending modifier; the line keeps
// no code of its own.
template <typename Instr>
EntrySuccess<Instr> stateUpdateModifier(std::optional<common::Symbol> label,
                                        std::optional<InstrModifier<Instr>> modifier,
                                        AssemblerState<Instr> st) {
  if (!modifier)
    common::internalError("stateUpdateModifier: a modifier entry without a modifier");
  return {std::move(label), std::nullopt, insertInstrModifier(std::move(*modifier), std::move(st))};
}

// Applies a pending modifier to the code and clears it.
template <typename Instr> EntrySuccess<Instr> wrapModifier(EntrySuccess<Instr> result) {
  if (!result.code || !result.state.instrModifier)
    return result;
  result.code = (*result.state.instrModifier)(std::move(*result.code));
  result.state = resetInstrModifier(std::move(result.state));
  return result;
}

// "." before a non-empty text.
std::string prefixDot(const std::string& text);

// The items whose extension (numbered by its position in its enumeration)
// is enabled, in order.
template <typename Extension, typename Item>
std::vector<Item> selectActiveExtensions(const std::vector<std::pair<Extension, Item>>& pairs,
                                         const std::set<int>& enabled) {
  std::vector<Item> out;
  for (const auto& [extension, item] : pairs)
    if (enabled.contains(static_cast<int>(common::ordinal(extension))))
      out.push_back(item);
  return out;
}

// The distance from the current location to the target when both lie in the
// same fragment; none while it cannot be known.
std::optional<std::int64_t> directionHeuristics(const expr::NodeFunction& resolver,
                                                const expr::Expr& here, const expr::Expr& target);

// Whether the target lies at or after the current location; a target not
// known yet counts as ahead.
bool forwardHeuristics(const expr::NodeFunction& resolver, const expr::Expr& here,
                       const expr::Expr& target);

} // namespace vornale::translator::assembler
