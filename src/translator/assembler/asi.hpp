#pragma once
// The one-line assembly interface through which the code-generation pass
// learns what a tokenised source line holds (an instruction, a label alone,
// nothing, or a label that is not a valid name), and the two
// transformations the pass applies to the lines it records into a macro
// body and, in place, to the lines of a macro expansion.

#include "common/symbol.hpp"
#include "common/unicode.hpp"
#include "object/symbol.hpp"
#include "translator/assembler/state.hpp"
#include "translator/assembler/tokenizer.hpp"

#include <algorithm>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vornale::translator::assembler {

// Runs the line's entry with the line's label on the pass's state: what
// the entry yields, the per-instruction state moved into it, or the message
// for the line, the state left as it was.
template <typename Instr>
using InstrHandler =
    std::function<EntryOutcome<Instr>(const std::optional<common::Symbol>&, CGState<Instr>&)>;

// An instruction line: its label, which a refused line still defines, and
// its handler. The label is held here rather than in the handler, which
// then fits a function wrapper without a heap block.
template <typename Instr> struct InstrASI {
  std::optional<common::Symbol> label;
  InstrHandler<Instr> handler;
};
struct LabelASI {
  common::Symbol name;
};
struct EmptyASI {};
struct ErrorASI {
  std::string text;
};

template <typename Instr>
using ResultASI = std::variant<InstrASI<Instr>, LabelASI, EmptyASI, ErrorASI>;

template <typename Instr> struct ASI {
  std::function<ResultASI<Instr>(const LineTokens&)> asi;
  std::function<LineTokens(const LineTokens&)> asiMacroRecord;
  std::function<void(TokenizedLine&)> asiMacroPlay;
};

// The lower-case form of a mnemonic, as the instruction tables have it: a
// mnemonic already in lower-case ASCII, as most are written, is its own
// form; any other is lowered into `lowered`.
inline std::string_view lowerCaseKey(const std::string& mnemonic, std::string& lowered) {
  const auto lowerAscii = [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z');
  };
  if (std::all_of(mnemonic.begin(), mnemonic.end(), lowerAscii))
    return mnemonic;
  lowered = common::toLowerText(mnemonic);
  return lowered;
}

// The assembler's classification: no label and no mnemonic is empty; a
// label must be a valid symbol name (else the line is an error, mnemonic or
// not); a mnemonic is looked up in lower case in the state's table when the
// pass runs the line.
template <typename Instr> ResultASI<Instr> assemblerASI(const LineTokens& tokens) {
  if (!tokens.lineLabel && !tokens.lineMnemonic)
    return EmptyASI{};
  std::optional<common::Symbol> label;
  if (tokens.lineLabel) {
    std::expected<common::Symbol, std::string> valid = validateSymbolString(*tokens.lineLabel);
    if (!valid)
      return ErrorASI{std::move(valid.error())};
    label = *valid;
  }
  if (!tokens.lineMnemonic)
    return LabelASI{*label};
  // The handler reads the tokens where they are, without copying them: the
  // pass runs it while it holds the line.
  return InstrASI<Instr>{label,
                         [&tokens](const std::optional<common::Symbol>& label,
                                   CGState<Instr>& cg) -> EntryOutcome<Instr> {
                           const std::string& mnemonic = *tokens.lineMnemonic;
                           std::string lowered;
                           const auto entry = cg.table.find(lowerCaseKey(mnemonic, lowered));
                           if (entry == cg.table.end())
                             return std::unexpected("unknown instruction: " + mnemonic);
                           return entry->second(label, tokens.lineOperands,
                                                std::move(cg.assemblerState));
                         }};
}

// The assembler's interface: assemblerASI, and recorded and expanded lines
// taken as they are.
template <typename Instr> ASI<Instr> assemblerInterface() {
  return ASI<Instr>{assemblerASI<Instr>, [](const LineTokens& t) { return t; },
                    [](TokenizedLine&) {}};
}

} // namespace vornale::translator::assembler
