#pragma once
// OperandParser: the operand conversions of a target, bound to its
// expression parser; instruction-table entries and the directive table take
// their operands through it. And addSynonyms, which adds alternative
// mnemonics to an instruction table.
//
// A string or combined operand where a plain one is needed is a message for
// the line; only an operand list of the wrong length for the asmam
// operations (whose callers check the count) is an internal error.

#include "common/exception.hpp"
#include "object/expr/parser.hpp"
#include "translator/assembler/operand_driver.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

class OperandParser {
public:
  explicit OperandParser(expr::ExpressionParser parser) : parser_(std::move(parser)) {}

  const expr::ExpressionParser& expressionParser() const { return parser_; }

  // Runs a parser over a whole operand text.
  template <typename P> auto run(const P& p, std::string_view text) const {
    return parser_.runGenericParser(p, text);
  }

  // The builder over the values of the parsers on the operands, each parser
  // run on the text of its operand.
  template <typename Builder, typename... Ps>
  auto asmam(const Builder& builder, const std::vector<Operand>& operands, const Ps&... ps) const
      -> OperandResult<decltype(builder(*run(ps, "")...))> {
    using Result = decltype(builder(*run(ps, "")...));
    checkCount(operands, sizeof...(Ps));
    return driver_detail::parseEach<Result>(
        [&](auto&&... values) -> Result { return builder(values...); }, operands.data(),
        [&](const Operand& o) { return opparser(ps, o); }...);
  }
  template <typename B, typename P1>
  auto asmam1(const B& b, const P1& p1, const std::vector<Operand>& o) const {
    return asmam(b, o, p1);
  }
  template <typename B, typename P1, typename P2>
  auto asmam2(const B& b, const P1& p1, const P2& p2, const std::vector<Operand>& o) const {
    return asmam(b, o, p1, p2);
  }
  template <typename B, typename P1, typename P2, typename P3>
  auto asmam3(const B& b, const P1& p1, const P2& p2, const P3& p3,
              const std::vector<Operand>& o) const {
    return asmam(b, o, p1, p2, p3);
  }

  // As asmam, each parser yielding (x, v) and its check accept(x, v) asked;
  // the builder gets the v of each operand.
  template <typename Builder, typename... Pairs>
  auto asmamAccepting(const Builder& builder, const std::vector<Operand>& operands,
                      const Pairs&... pairs) const
      -> OperandResult<decltype(builder(run(pairs.first, "")->second...))> {
    using Result = decltype(builder(run(pairs.first, "")->second...));
    checkCount(operands, sizeof...(Pairs));
    return driver_detail::parseEach<Result>(
        [&](auto&&... values) -> Result { return builder(values...); }, operands.data(),
        [&](const Operand& o) { return accepted(pairs, o); }...);
  }
  template <typename B, typename A1>
  auto asmam1accepting(const B& b, const A1& a1, const std::vector<Operand>& o) const {
    return asmamAccepting(b, o, a1);
  }
  template <typename B, typename A1, typename A2>
  auto asmam2accepting(const B& b, const A1& a1, const A2& a2,
                       const std::vector<Operand>& o) const {
    return asmamAccepting(b, o, a1, a2);
  }
  template <typename B, typename A1, typename A2, typename A3>
  auto asmam3accepting(const B& b, const A1& a1, const A2& a2, const A3& a3,
                       const std::vector<Operand>& o) const {
    return asmamAccepting(b, o, a1, a2, a3);
  }

  template <typename P>
  auto parseExprOperand(const P& p, const std::vector<Operand>& operands) const {
    checkCount(operands, 1);
    return opparser(p, operands.front());
  }

  OperandResult<expr::Expr> opexpr(const Operand& operand) const;
  OperandResult<expr::Expr> opexprExt(const std::vector<expr::PrefixEntry>& extensions,
                                      const Operand& operand) const;
  // A name: an operand that parses to an identifier.
  OperandResult<common::Symbol> opsymbol(const Operand& operand) const;

  template <typename P> auto opparser(const P& p, const Operand& operand) const {
    using Result = decltype(run(p, ""));
    const OperandResult<std::string_view> text = unopView(operand);
    if (!text)
      return Result(std::unexpected(text.error()));
    return run(p, *text);
  }
  // The parser over the operands' texts joined by commas.
  template <typename P> auto opparser2(const P& p, const Operand& a, const Operand& b) const {
    return customParseOperands(p, {a, b});
  }
  template <typename P>
  auto opparser3(const P& p, const Operand& a, const Operand& b, const Operand& c) const {
    return customParseOperands(p, {a, b, c});
  }

  template <typename V>
  common::parse::Parser<V> parseWithLookup(std::map<std::string, V> table) const {
    return assembler::parseWithLookup(parser_.identifier(), std::move(table));
  }
  template <typename V> common::parse::Parser<V> parseReg(V value, const std::string& word) const {
    return assembler::parseReg([this](const std::string& w) { return parser_.symbol(w); },
                               std::move(value), word);
  }

  template <typename P>
  auto customParseOperands(const P& p, const std::vector<Operand>& operands) const {
    return assembler::customParseOperands(runner(), p, operands);
  }
  template <typename P, typename Builder, typename Instr>
  EntryOutcome<Instr> asmopsCustomParseOperands(const P& p, const Builder& builder,
                                                std::optional<common::Symbol> label,
                                                const std::vector<Operand>& operands,
                                                AssemblerState<Instr>&& st) const {
    return assembler::asmopsCustomParseOperands(runner(), p, builder, std::move(label), operands,
                                                std::move(st));
  }
  template <typename P, typename Instr>
  EntryOutcome<Instr> flatParse(const P& p, std::optional<common::Symbol> label,
                                const std::vector<Operand>& operands,
                                AssemblerState<Instr>&& st) const {
    return assembler::flatParse(runner(), p, std::move(label), operands, std::move(st));
  }

private:
  static void checkCount(const std::vector<Operand>& operands, std::size_t count) {
    if (operands.size() != count)
      common::internalError("operand parser: " + std::to_string(operands.size()) +
                            " operands where the caller promised " + std::to_string(count));
  }

  template <typename Pair> auto accepted(const Pair& pair, const Operand& operand) const {
    auto parsed = opparser(pair.first, operand);
    using Value = std::remove_cvref_t<decltype(parsed->second)>;
    if (!parsed)
      return OperandResult<Value>(std::unexpected(parsed.error()));
    if (!pair.second(parsed->first, parsed->second))
      return OperandResult<Value>(std::unexpected("operand out of range"));
    return OperandResult<Value>(parsed->second);
  }

  auto runner() const {
    return [this](const auto& p, std::string_view text) { return run(p, text); };
  }

  expr::ExpressionParser parser_;
};

inline OperandParser operandParser(expr::ExpressionParser parser) {
  return OperandParser(std::move(parser));
}

// Adds each new mnemonic with the entry of its existing one, in order; a
// pair whose existing mnemonic is unknown is skipped, and a new mnemonic
// that is already in the table is an internal error.
template <typename Entry>
std::map<std::string, Entry>
addSynonyms(const std::vector<std::pair<std::string, std::string>>& synonyms,
            std::map<std::string, Entry> table) {
  for (const auto& [added, existing] : synonyms) {
    if (table.contains(added))
      common::internalError("synonym already exists: " + added);
    if (const auto found = table.find(existing); found != table.end())
      table.emplace(added, found->second);
  }
  return table;
}

} // namespace vornale::translator::assembler
