#pragma once
// The two states the code-generation pass threads through a unit: CGState,
// the state of the unit, and AssemblerState, the per-instruction state in
// which directives and target code generators leave their effects: queued
// adjustments of the CGState (applied by the pass with the position of the
// line), a wrapper for the line's node, a change armed for the next
// instruction and a pending instruction modifier. Both are values; every
// operation returns a changed copy, but for the attribute, which most
// lines' entries set where the state is held. Generic over the target's
// instruction type.
//
// The pass puts its own errors in front of `errors` and queued adjustments
// append theirs, so both diagnostic lists are double-ended queues.

#include "common/base_types.hpp"
#include "common/loc.hpp"
#include "common/symbol.hpp"
#include "object/alignment.hpp"
#include "object/assembler/section.hpp"
#include "object/i_attr.hpp"
#include "object/rt_attr.hpp"
#include "translator/assembler/environment.hpp"
#include "translator/assembler/node.hpp"
#include "translator/assembler/tokenizer.hpp"

#include <any>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

template <typename Instr> struct AssemblerState;
template <typename Instr> struct CGState;

// The items of the open fragment, in source order.
template <typename Instr> using NodeSequence = NodeBlocks<OpCode<Instr>>;

// The sections of a unit by name, with their closed fragments.
template <typename Instr> using SectionMap = std::map<SectionName, Section<OpCode<Instr>>>;

// A ".shadow" request of the open fragment: the prepared target and the
// directive's node.
template <typename Instr> struct ShadowRequest {
  expr::Expr target;
  Node<Instr> node;
};

// Closes the open fragment into its section: (state, sections, node
// sequence, location counter) to (next state, sections).
template <typename Instr>
using AddFragment = std::function<std::pair<CGState<Instr>, SectionMap<Instr>>(
    CGState<Instr>, SectionMap<Instr>, NodeSequence<Instr>, const expr::Expr&)>;

// What an instruction-table entry (of a mnemonic, a directive or a macro)
// yields: the label passed through, the line's instruction, if any, and the
// new per-instruction state; or the message for the line.
template <typename Instr> struct EntrySuccess {
  std::optional<common::Symbol> passThrough;
  std::optional<Instr> code;
  AssemblerState<Instr> state;
};

template <typename Instr> using EntryOutcome = std::expected<EntrySuccess<Instr>, std::string>;

// A success built where the outcome holds it: an EntrySuccess made first
// would be moved into the outcome once more, state and all.
template <typename Instr, typename Code>
EntryOutcome<Instr> entrySuccess(std::optional<common::Symbol> label, Code&& code,
                                 AssemblerState<Instr>&& st) {
  return EntryOutcome<Instr>(std::in_place, std::move(label), std::forward<Code>(code),
                             std::move(st));
}

// An entry takes the state it is handed on and moves from it only when it
// succeeds: a line that fails leaves the state exactly as it was, so the
// pass hands its own state in without copying it.
template <typename Instr>
using Entry = std::function<EntryOutcome<Instr>(
    std::optional<common::Symbol>, const std::vector<Operand>&, AssemblerState<Instr>&&)>;

// The hash of a name, for tables that look names up by any text.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// Mnemonics, directives and macros by lower-case name. Every line looks its
// mnemonic up and nothing walks the table, so it is hashed.
template <typename Instr>
using EntryTable = std::unordered_map<std::string, Entry<Instr>, TextHash, std::equal_to<>>;

template <typename Instr> struct CGState {
  std::deque<Diagnostic> warnings;
  std::deque<Diagnostic> errors;
  Environment environ;
  EntryTable<Instr> table;
  std::int64_t currentCode = 0;
  AssemblerState<Instr> assemblerState;
  // The alignment requests of the open fragment, newest first.
  std::deque<std::uint64_t> alignments;
  // The code alignment that the next placed code registers.
  std::optional<Alignment> codeAlignment;
  std::optional<ShadowRequest<Instr>> shadow;
  std::optional<common::SourcePos> spLastModifier;
  common::SectionType kind = common::SectionType::TEXT;
  // The first identifier of the endless supply for new fragments.
  std::int64_t fragmentIds = 1;
  SectionMap<Instr> sections;
  AddFragment<Instr> addFragment;
  std::map<common::Symbol, RTAttr> rtAttrs;
  // The unit's requirements (the name "requires" is a C++ keyword).
  std::set<common::Symbol> requires_;
  // The opening and closing texts of delimited macro arguments.
  std::optional<std::pair<std::string, std::string>> delims;
};

template <typename Instr>
using Adjustment = std::function<CGState<Instr>(CGState<Instr>, const common::SourcePos&)>;

// An instruction modifier: changes the code of the instruction it precedes.
template <typename Instr> using InstrModifier = std::function<Instr(Instr)>;

// The look-ahead check that the next instruction may follow the current one:
// the next instruction (none at the end of a fragment), its offset and
// position and the state give an optional result and a new state. The
// state is taken as a value, which the check changes and hands back.
template <typename Instr>
using InstructionSequence = std::function<std::pair<std::optional<Instr>, AssemblerState<Instr>>(
    const std::optional<Instr>&, std::uint64_t, const common::SourcePos&, AssemblerState<Instr>)>;

// What becomes of the node of a line: given the attribute when there is
// one, else unchanged. A plain value, since every entry hands the state on.
template <typename Instr> struct NodeWrapper {
  std::optional<IAttr> attr;

  Node<Instr> operator()(Node<Instr> n) const {
    wrap(n);
    return n;
  }
  // Gives the node its attribute where it is.
  void wrap(Node<Instr>& n) const {
    if (attr)
      n.attr = *attr;
  }
};

template <typename Instr> struct AssemblerState {
  // Oldest first.
  std::vector<Adjustment<Instr>> adjustState;
  NodeWrapper<Instr> nodeWrapper;
  // Applied with true at the next generated code, with false when the
  // fragment ends first.
  std::optional<std::function<AssemblerState(AssemblerState, bool)>> nextAssemblerState;
  std::optional<InstructionSequence<Instr>> instructionSequence;
  std::optional<InstrModifier<Instr>> instrModifier;
  // State private to the target's code generator.
  std::any _tcodegen;
};

template <typename Instr> AssemblerState<Instr> newAssemblerState() { return {}; }

// Queues an adjustment that appends the warning made from the position.
template <typename Instr>
AssemblerState<Instr> addWarning(std::function<Diagnostic(const common::SourcePos&)> warning,
                                 AssemblerState<Instr> st) {
  st.adjustState.push_back(
      [warning = std::move(warning)](CGState<Instr> cg, const common::SourcePos& pos) {
        cg.warnings.push_back(warning(pos));
        return cg;
      });
  return st;
}

// Queues an adjustment that puts the alignment in front of the requests.
template <typename Instr> AssemblerState<Instr> updateAlignment(Alignment a, AssemblerState<Instr> st) {
  st.adjustState.push_back([a](CGState<Instr> cg, const common::SourcePos&) {
    cg.alignments.push_front(a.alignTo);
    return cg;
  });
  return st;
}

template <typename Instr>
AssemblerState<Instr> nextInSequence(std::optional<InstructionSequence<Instr>> check,
                                     AssemblerState<Instr> st) {
  st.instructionSequence = std::move(check);
  return st;
}

// Arms the change for after the next instruction; refused (nothing) while
// another one is armed.
template <typename Instr>
std::optional<AssemblerState<Instr>>
addNextAssemblerState(std::function<AssemblerState<Instr>(AssemblerState<Instr>, bool)> change,
                      AssemblerState<Instr> st) {
  if (st.nextAssemblerState)
    return std::nullopt;
  st.nextAssemblerState = std::move(change);
  return st;
}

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

// The node wrapper becomes the one that gives nodes the attribute; an earlier wrapper is replaced. The entries of most lines do
// this to the state they yield, where it is held.
template <typename Instr> void setInstrAttr(IAttr attr, AssemblerState<Instr>& st) {
  st.nodeWrapper = NodeWrapper<Instr>{attr};
}

template <typename Instr> AssemblerState<Instr> addInstrAttr(IAttr attr, AssemblerState<Instr> st) {
  setInstrAttr(attr, st);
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
