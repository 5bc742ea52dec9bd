#pragma once
// The two states the code-generation pass threads through a unit: CGState,
// the state of the unit, and AssemblerState, the per-instruction state in
// which directives and target code generators leave their effects: queued
// adjustments of the CGState (applied by the pass with the position of the
// line), a wrapper for the line's node, a change armed for the next
// instruction and a pending instruction modifier. Both are values; every
// operation returns a changed copy. Generic over the target's instruction
// type.
//
// CGState holds what the entries and the symbol operations reach so far:
// the diagnostics and the symbol environment.

#include "common/loc.hpp"
#include "translator/assembler/environment.hpp"
#include "translator/assembler/node.hpp"
#include "translator/i_attr.hpp"

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

template <typename Instr> struct AssemblerState;

template <typename Instr> struct CGState {
  std::vector<Diagnostic> warnings;
  std::vector<Diagnostic> errors;
  Environment environ;
};

template <typename Instr>
using Adjustment = std::function<CGState<Instr>(CGState<Instr>, const common::SourcePos&)>;

// An instruction modifier: changes the code of the instruction it precedes.
template <typename Instr> using InstrModifier = std::function<Instr(Instr)>;

// The look-ahead check that the next instruction may follow the current one:
// the next instruction (none at the end of a fragment), its offset and
// position and the state give an optional result and a new state.
template <typename Instr>
using InstructionSequence = std::function<std::pair<std::optional<Instr>, AssemblerState<Instr>>(
    const std::optional<Instr>&, std::uint64_t, const common::SourcePos&,
    const AssemblerState<Instr>&)>;

template <typename Instr> struct AssemblerState {
  // Oldest first.
  std::vector<Adjustment<Instr>> adjustState;
  std::function<Node<Instr>(Node<Instr>)> nodeWrapper = [](Node<Instr> n) { return n; };
  // Applied with true at the next generated code, with false when the
  // fragment ends first.
  std::optional<std::function<AssemblerState(AssemblerState, bool)>> nextAssemblerState;
  std::optional<InstructionSequence<Instr>> instructionSequence;
  std::optional<InstrModifier<Instr>> instrModifier;
  // State private to the target's code generator.
  std::any _tcodegen;
};

template <typename Instr> AssemblerState<Instr> newAssemblerState() { return {}; }

// Queues an adjustment that appends the error made from the position.
template <typename Instr>
AssemblerState<Instr> addError(std::function<Diagnostic(const common::SourcePos&)> error,
                               AssemblerState<Instr> st) {
  st.adjustState.push_back(
      [error = std::move(error)](CGState<Instr> cg, const common::SourcePos& pos) {
        cg.errors.push_back(error(pos));
        return cg;
      });
  return st;
}

// Queues the error with the message at the position the adjustments get.
template <typename Instr>
AssemblerState<Instr> addErrorMessage(std::string message, AssemblerState<Instr> st) {
  return addError<Instr>(
      [message = std::move(message)](const common::SourcePos& pos) {
        return Diagnostic{pos, message};
      },
      std::move(st));
}

// The node wrapper becomes the one that wraps in an ANode with the
// attribute; an earlier wrapper is replaced.
template <typename Instr> AssemblerState<Instr> addInstrAttr(IAttr attr, AssemblerState<Instr> st) {
  st.nodeWrapper = [attr](Node<Instr> n) { return aNode(attr, std::move(n)); };
  return st;
}

template <typename Instr>
AssemblerState<Instr> insertInstrModifier(InstrModifier<Instr> modifier, AssemblerState<Instr> st) {
  st.instrModifier = std::move(modifier);
  return st;
}

template <typename Instr> AssemblerState<Instr> resetInstrModifier(AssemblerState<Instr> st) {
  st.instrModifier.reset();
  return st;
}

template <typename Instr> AssemblerState<Instr> resetNextAssemblerState(AssemblerState<Instr> st) {
  st.nextAssemblerState.reset();
  return st;
}

// Applies the queued adjustments, oldest first, each with the position; the
// queue itself stays.
template <typename Instr>
CGState<Instr> applyStateAdjustments(CGState<Instr> cg, const AssemblerState<Instr>& st,
                                     const common::SourcePos& pos) {
  for (const Adjustment<Instr>& adjust : st.adjustState)
    cg = adjust(std::move(cg), pos);
  return cg;
}

} // namespace vornale::translator::assembler
