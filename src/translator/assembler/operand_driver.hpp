#pragma once
// Ready-made instruction-table entries over the operand field of a line:
// fixed operand counts (asm0 to asm4), an optional trailing operand
// (asm0opt1, asm1opt2), alternative operand shapes (asmopsDriver and its
// variants, with parenthesised addressing modes in asmopsDriverParens),
// operand lists of any length (asmN, asmN0, asmNstring) and whole operand
// fields given to a target parser (asmopsCustomParseOperands, flatParse).
//
// An operand parser is any callable from `const Operand&` to an
// OperandResult; a builder makes the line's code from the parsed values.
// The state comes by rvalue reference and is moved only into a success, so
// each line's state is moved once however many layers it passes; a failure
// leaves it as it came. Only the entries that judge the operand field as a
// whole apply a pending instruction modifier.

#include "translator/assembler/entry.hpp"
#include "translator/assembler/operand_parser.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

inline const std::unexpected<std::string> missingOperand{"missing operand"};
inline const std::unexpected<std::string> tooManyOperands{"too many operands"};
inline const std::unexpected<std::string> invalidOperandField{"invalid operand field"};
inline const std::unexpected<std::string> emptyOperandField{"empty operand field"};

// An alternative judges the whole operand list, given the driver's argument.
template <typename Arg, typename Instr>
using Alternative = std::function<OperandResult<Instr>(const Arg&, const std::vector<Operand>&)>;

namespace driver_detail {

// Parses operands[i] with the i-th parser, left to right, stopping at the
// first failure; the continuation gets the values.
template <typename Code, typename K> OperandResult<Code> parseEach(const K& k, const Operand*) {
  return k();
}
template <typename Code, typename K, typename P, typename... Ps>
OperandResult<Code> parseEach(const K& k, const Operand* at, const P& parser, const Ps&... rest) {
  auto value = parser(*at);
  if (!value)
    return std::unexpected(std::move(value.error()));
  return parseEach<Code>([&](auto&&... more) { return k(*value, more...); }, at + 1, rest...);
}

template <typename Instr>
EntryOutcome<Instr> succeed(std::optional<common::Symbol> label, OperandResult<Instr> code,
                            AssemblerState<Instr>&& st) {
  if (!code)
    return std::unexpected(std::move(code.error()));
  return entrySuccess(std::move(label), std::move(*code), std::move(st));
}

} // namespace driver_detail

// Exactly as many operands as parsers; the count is checked before any
// operand is parsed.
template <typename Builder, typename Instr, typename... Parsers>
EntryOutcome<Instr> asmFixed(const Builder& builder, std::optional<common::Symbol> label,
                             const std::vector<Operand>& operands, AssemblerState<Instr>&& st,
                             const Parsers&... parsers) {
  if (operands.size() < sizeof...(Parsers))
    return missingOperand;
  if (operands.size() > sizeof...(Parsers))
    return tooManyOperands;
  return driver_detail::succeed(
      std::move(label),
      driver_detail::parseEach<Instr>([&](auto&&... values) -> Instr { return builder(values...); },
                                      operands.data(), parsers...),
      std::move(st));
}

template <typename Instr>
EntryOutcome<Instr> asm0(Instr code, std::optional<common::Symbol> label,
                         const std::vector<Operand>& operands, AssemblerState<Instr>&& st) {
  if (!operands.empty())
    return tooManyOperands;
  return entrySuccess(std::move(label), std::move(code), std::move(st));
}

template <typename Builder, typename P1, typename Instr>
EntryOutcome<Instr> asm1(const Builder& f, const P1& p1, std::optional<common::Symbol> label,
                         const std::vector<Operand>& operands, AssemblerState<Instr>&& st) {
  return asmFixed(f, std::move(label), operands, std::move(st), p1);
}

template <typename Builder, typename P1, typename P2, typename Instr>
EntryOutcome<Instr> asm2(const Builder& f, const P1& p1, const P2& p2,
                         std::optional<common::Symbol> label, const std::vector<Operand>& operands,
                         AssemblerState<Instr>&& st) {
  return asmFixed(f, std::move(label), operands, std::move(st), p1, p2);
}

template <typename Builder, typename P1, typename P2, typename P3, typename Instr>
EntryOutcome<Instr> asm3(const Builder& f, const P1& p1, const P2& p2, const P3& p3,
                         std::optional<common::Symbol> label, const std::vector<Operand>& operands,
                         AssemblerState<Instr>&& st) {
  return asmFixed(f, std::move(label), operands, std::move(st), p1, p2, p3);
}

template <typename Builder, typename P1, typename P2, typename P3, typename P4, typename Instr>
EntryOutcome<Instr> asm4(const Builder& f, const P1& p1, const P2& p2, const P3& p3, const P4& p4,
                         std::optional<common::Symbol> label, const std::vector<Operand>& operands,
                         AssemblerState<Instr>&& st) {
  return asmFixed(f, std::move(label), operands, std::move(st), p1, p2, p3, p4);
}

// No operand builds from the default.
template <typename Builder, typename P1, typename D, typename Instr>
EntryOutcome<Instr> asm0opt1(const Builder& f, const P1& p1, const D& fallback,
                             std::optional<common::Symbol> label,
                             const std::vector<Operand>& operands, AssemblerState<Instr>&& st) {
  if (operands.empty())
    return entrySuccess(std::move(label), Instr(f(fallback)), std::move(st));
  return asmFixed(f, std::move(label), operands, std::move(st), p1);
}

// One operand builds with the default second value.
template <typename Builder, typename P1, typename P2, typename D, typename Instr>
EntryOutcome<Instr> asm1opt2(const Builder& f, const P1& p1, const P2& p2, const D& fallback,
                             std::optional<common::Symbol> label,
                             const std::vector<Operand>& operands, AssemblerState<Instr>&& st) {
  if (operands.size() == 1)
    return asmFixed([&](const auto& v) -> Instr { return f(v, fallback); }, std::move(label),
                    operands, std::move(st), p1);
  return asmFixed(f, std::move(label), operands, std::move(st), p1, p2);
}

// The first alternative that accepts the operands gives the code; the
// post-operation sees the result before a pending modifier is applied.
template <typename Post, typename Arg, typename Instr>
EntryOutcome<Instr> asmopsDriver(const Post& post, const Arg& argument,
                                 const std::vector<Alternative<Arg, Instr>>& alternatives,
                                 std::optional<common::Symbol> label,
                                 const std::vector<Operand>& operands, AssemblerState<Instr>&& st) {
  if (operands.empty())
    return missingOperand;
  for (const Alternative<Arg, Instr>& alternative : alternatives)
    if (OperandResult<Instr> code = alternative(argument, operands))
      return wrapModifier(
          post(EntrySuccess<Instr>{std::move(label), std::move(*code), std::move(st)}));
  return invalidOperandField;
}

template <typename Post, typename Chooser, typename Instr>
EntryOutcome<Instr>
asmopsDriverVarAlts(const Post& post, const Chooser& choose, std::optional<common::Symbol> label,
                    const std::vector<Operand>& operands, AssemblerState<Instr>&& st) {
  std::optional<Instr> code = choose(operands);
  if (!code)
    return operands.empty() ? missingOperand : invalidOperandField;
  return wrapModifier(post(EntrySuccess<Instr>{std::move(label), std::move(*code), std::move(st)}));
}

struct PartialSplit {
  std::vector<Operand> leading;
  std::vector<Operand> middle;
  std::vector<Operand> trailing;
};

// The first n operands, a non-empty middle run and the last k operands.
OperandResult<PartialSplit> splitOperandsForPartialCustomParse(const std::vector<Operand>& operands,
                                                               std::int64_t leading,
                                                               std::int64_t trailing);

// Whether the operand is a plain operand wholly in one pair of parentheses.
// Parentheses inside character constants do not count.
bool fullyParenthesised(const Operand& operand);

// Parenthesised operands at flagged positions select the parenthesised
// alternatives; without them they are an invalid addressing mode.
template <typename Post, typename Arg, typename Instr>
EntryOutcome<Instr>
asmopsDriverParens(const Post& post, const Arg& argument,
                   const std::vector<Alternative<Arg, Instr>>& parenthesised,
                   const std::vector<Alternative<Arg, Instr>>& plain,
                   const std::vector<bool>& flags, std::optional<common::Symbol> label,
                   const std::vector<Operand>& operands, AssemblerState<Instr>&& st) {
  bool marked = false;
  for (std::size_t i = 0; i < flags.size() && i < operands.size(); ++i)
    marked = marked || (flags[i] && fullyParenthesised(operands[i]));
  if (parenthesised.empty()) {
    if (marked)
      return std::unexpected<std::string>("invalid addressing mode");
    return asmopsDriver(post, argument, plain, std::move(label), operands, std::move(st));
  }
  // A failure leaves the state as it came, for the plain alternatives.
  EntryOutcome<Instr> first =
      asmopsDriver(post, argument, parenthesised, label, operands, std::move(st));
  if (first || marked || plain.empty())
    return first;
  return asmopsDriver(post, argument, plain, std::move(label), operands, std::move(st));
}

// ---- Operand lists ---------------------------------------------------------------

// Every operand through the same parser; the builder gets the values in
// order. A pending modifier stays pending.
template <typename Builder, typename Parser, typename Instr>
EntryOutcome<Instr> asmN0(const Builder& builder, const Parser& parser,
                          std::optional<common::Symbol> label, const std::vector<Operand>& operands,
                          AssemblerState<Instr>&& st) {
  using Value = typename decltype(parser(std::declval<const Operand&>()))::value_type;
  std::vector<Value> values;
  values.reserve(operands.size());
  for (const Operand& operand : operands) {
    auto value = parser(operand);
    if (!value)
      return std::unexpected(std::move(value.error()));
    values.push_back(std::move(*value));
  }
  return entrySuccess(std::move(label), Instr(builder(std::move(values))), std::move(st));
}

template <typename Builder, typename Parser, typename Instr>
EntryOutcome<Instr> asmN(const Builder& builder, const Parser& parser,
                         std::optional<common::Symbol> label, const std::vector<Operand>& operands,
                         AssemblerState<Instr>&& st) {
  if (operands.empty())
    return emptyOperandField;
  return asmN0(builder, parser, std::move(label), operands, std::move(st));
}

// The operand, a string operand as one character constant per character,
// in front of the already expanded rest.
std::vector<Operand> expandStringOperand(const Operand& operand, std::vector<Operand> rest);

template <typename Builder, typename Parser, typename Instr>
EntryOutcome<Instr> asmNstring(const Builder& builder, const Parser& parser,
                               std::optional<common::Symbol> label,
                               const std::vector<Operand>& operands, AssemblerState<Instr>&& st) {
  std::vector<Operand> expanded;
  for (auto at = operands.rbegin(); at != operands.rend(); ++at)
    expanded = expandStringOperand(*at, std::move(expanded));
  return asmN(builder, parser, std::move(label), expanded, std::move(st));
}

// The joined operand text through the parse runner; the builder makes the
// code of its value, and a pending modifier applies to it.
template <typename Runner, typename Parser, typename Builder, typename Instr>
EntryOutcome<Instr>
asmopsCustomParseOperands(const Runner& run, const Parser& parser, const Builder& builder,
                          std::optional<common::Symbol> label, const std::vector<Operand>& operands,
                          AssemblerState<Instr>&& st) {
  auto value = customParseOperands(run, parser, operands);
  if (!value)
    return std::unexpected(std::move(value.error()));
  return wrapModifier(
      EntrySuccess<Instr>{std::move(label), Instr(builder(std::move(*value))), std::move(st)});
}

// The parser, whose value is the code, must read the whole joined operand
// text.
template <typename Runner, typename Parser, typename Instr>
EntryOutcome<Instr> flatParse(const Runner& run, const Parser& parser,
                              std::optional<common::Symbol> label,
                              const std::vector<Operand>& operands, AssemblerState<Instr>&& st) {
  namespace p = common::parse;
  using Code = p::ValueOf<p::ParserOf<const Parser&>>;
  const p::Parser<Code> whole = p::asParser(parser) << p::eof();
  auto code = customParseOperands(run, whole, operands);
  if (!code)
    return std::unexpected(std::move(code.error()));
  return wrapModifier(
      EntrySuccess<Instr>{std::move(label), Instr(std::move(*code)), std::move(st)});
}

} // namespace vornale::translator::assembler
