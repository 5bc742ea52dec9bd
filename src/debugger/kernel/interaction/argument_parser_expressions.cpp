// Expressions in command arguments: the debugger's expression parser reads
// as much of the rest of the argument text as forms an expression, and the
// argument parser goes on after what it used.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/utf8.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/expression/target_type_config.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_type_lookup.hpp"
#include "debugger/target/description.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel::interaction {

using namespace common::parse;
using translator::target::nut::Reg;

namespace {

// The expression parser's usual settings for this run: the run's language,
// the chosen address syntax and the target's address construction,
// registers and type qualifiers; the loaded program's typedef names are
// type names besides the target's own.
ExpressionConfig settingsOf(const ArgumentParserState& state, AddressSyntax syntax) {
  const DebuggerConfig& target = state.targetConfig;
  ExpressionConfig config = expression::parserConfig<Reg>(
      state.sourceLanguage, target.*syntax, target.createAddress, target.asConfig,
      expression::acceptedTypeQualifiers(target.targetTypeConfig(state.programDebugInfo)));
  if (state.programDebugInfo && state.programDebugInfo->_entries)
    for (std::string& name : typedefNames(*state.programDebugInfo))
      if (std::ranges::find(config.typeNames, name) == config.typeNames.end())
        config.typeNames.push_back(std::move(name));
  return config;
}

// The expression parser's refusal as an error of the argument parser at
// `start`. A refusal of the whole text (too long, nested too deeply) counts
// as consumed, so that no other reading of the argument (an optional
// expression left out) is tried and its message is the one reported. A
// stop consumes nothing; an empty text can name no characters: an empty
// unexpected text stands for the end of the input, and an empty expected
// text is left out.
Failed refusalAt(const State& start, const expression::ExprParseError& error) {
  return std::visit(common::overloaded{
                        [&](const expression::ExprParseFail& fail) {
                          return Failed{true, Error{start.pos, {}, {}, {fail.message}}};
                        },
                        [&](const expression::ExprParseStopped& stopped) {
                          ItemSet unexpected{EndOfInput{}};
                          if (stopped.unexpected && !stopped.unexpected->empty())
                            unexpected = {Tokens{common::decodeUtf8(*stopped.unexpected)}};
                          ItemSet expected;
                          for (const std::string& text : stopped.expected)
                            if (!text.empty())
                              expected.insert(Tokens{common::decodeUtf8(text)});
                          return emptyFailure(start, std::move(unexpected), std::move(expected));
                        },
                    },
                    error);
}

// The state after the next `bytes` bytes of the input, read character by
// character so that lines and columns come out as for any consumed text.
State advancedBy(State at, std::size_t bytes) {
  if (bytes > at.rest().size())
    common::internalError("expressionArgument: the expression parser used more than the text");
  const std::size_t end = at.pos.offset + bytes;
  while (at.pos.offset < end)
    at = at.after(at.peek());
  if (at.pos.offset != end)
    common::internalError("expressionArgument: the expression parser stopped inside a character");
  return at;
}

ExpressionConfig unchanged(ExpressionConfig config) { return config; }

ExpressionConfig withoutComma(ExpressionConfig config) {
  return expression::disableOperators(std::move(config), {common::expression::Op::Comma});
}

Expression expressionOf(LanguageExpression read) { return std::move(read.second); }

} // namespace

ArgParser<LanguageExpression> expressionArgument(const TargetRegisters& registers,
                                                 AddressSyntax syntax,
                                                 ExpressionConfigChange change) {
  return primitive([&registers, syntax,
                    change = std::move(change)](const State& s) -> Reply<LanguageExpression> {
    const ArgumentParserState& state = **argumentParserState()(s).value;
    auto leading = expression::parseExpressionUnconsumed(
        registers, change(settingsOf(state, syntax)), s.rest());
    if (!leading)
      return refusalAt(s, leading.error());
    const State after = advancedBy(s, leading->charactersUsed);
    auto blanks = sc()(after);
    return Reply<LanguageExpression>(
        leading->charactersUsed > 0 || blanks.consumed,
        LanguageExpression{leading->language, std::move(leading->expression)}, blanks.state);
  });
}

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isAsciiAlphanumeric(char c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of the bank "B:" that begins the text, as the console writes
// a banked code address ("2:0x9004"): a number (a digit, then digits and
// letters) and a colon that no second colon follows; 0 when none does.
std::size_t bankPrefixLength(std::string_view text) {
  if (text.empty() || !isAsciiDigit(text.front()))
    return 0;
  std::size_t end = 1;
  while (end < text.size() && isAsciiAlphanumeric(text[end]))
    ++end;
  if (end == text.size() || text[end] != ':' || (end + 1 < text.size() && text[end + 1] == ':'))
    return 0;
  return end + 1;
}

// A code address as the console writes it with its bank, "B:N", read as
// the address literal "*B:N" (and what follows it in the expression); an
// empty failure for a text that does not begin with a bank, or whose
// address literal is no expression, so that the plain reading is tried.
ArgParser<LanguageExpression> consoleBankedAddress(const TargetRegisters& registers,
                                                   ExpressionConfigChange change) {
  return primitive([&registers,
                    change = std::move(change)](const State& s) -> Reply<LanguageExpression> {
    const std::size_t prefix = bankPrefixLength(s.rest());
    if (prefix == 0)
      return emptyFailure(s, {});
    const ArgumentParserState& state = **argumentParserState()(s).value;
    const std::string starred = "*" + std::string(s.rest());
    auto leading = expression::parseExpressionUnconsumed(
        registers, change(settingsOf(state, &DebuggerConfig::codeAddressParser)), starred);
    if (!leading || leading->charactersUsed <= prefix + 1)
      return emptyFailure(s, {});
    auto blanks = sc()(advancedBy(s, leading->charactersUsed - 1));
    return Reply<LanguageExpression>(
        true, LanguageExpression{leading->language, std::move(leading->expression)}, blanks.state);
  });
}

} // namespace

ArgParser<LanguageExpression> exprCodeAdr(const TargetRegisters& registers) {
  return expressionArgument(registers, &DebuggerConfig::codeAddressParser, unchanged);
}

ArgParser<LanguageExpression> exprDataAdr(const TargetRegisters& registers) {
  return expressionArgument(registers, &DebuggerConfig::dataAddressParser, unchanged);
}

ArgParser<LanguageExpression> codeAddressExpression(const TargetRegisters& registers,
                                                    std::string terminator) {
  return expressionArgument(registers, &DebuggerConfig::codeAddressParser,
                            [terminator = std::move(terminator)](ExpressionConfig config) {
                              return expression::withTerminator(std::move(config), terminator);
                            });
}

ArgParser<Expression> parseExprHis(const TargetRegisters& registers) {
  return map(expressionArgument(registers, &DebuggerConfig::dataAddressParser,
                                expression::withHistory<Reg>),
             expressionOf);
}

ArgParser<LocationDesc> parseBreakAddress(const TargetRegisters& registers) {
  return map(exprCodeAdr(registers),
             [](const LanguageExpression& read) { return locationDesc(read.second); });
}

const ArgParser<LocationDesc>& parseBreakFunction() {
  static const ArgParser<LocationDesc> parser = map(identifier(), [](const std::string& name) {
    return LocationDesc{SymbolLocation{common::intern(name)}};
  });
  return parser;
}

ArgParser<WrittenCondition> writtenConditionOf(ArgParser<Expression> expression) {
  return map(match(std::move(expression)), [](std::pair<std::string, Expression> read) {
    return writtenCondition(read.first, std::move(read.second));
  });
}

ArgParser<std::optional<WrittenCondition>> optionalCondition(const TargetRegisters& registers) {
  return maybe(writtenConditionOf(parseExprHis(registers)));
}

ArgParser<Command> disassemblerArgument(const TargetRegisters& registers) {
  using disassembler::DisassembleEnd;
  using End = std::pair<Expression, DisassembleEnd>;
  // A bound is an address expression, or a banked address as the console
  // writes it.
  const auto bound =
      map(consoleBankedAddress(registers, withoutComma) |
              expressionArgument(registers, &DebuggerConfig::codeAddressParser, withoutComma),
          expressionOf);
  const auto endOfKind = [](DisassembleEnd kind) {
    return [kind](Expression end) { return End{std::move(end), kind}; };
  };
  // After the comma a "+" starts the number of words; anything else is the
  // last address.
  const ArgParser<End> end = (lexchar(U'+') >> map(bound, endOfKind(DisassembleEnd::EndLength))) |
                             map(bound, endOfKind(DisassembleEnd::EndAddress));
  return lift(
      [](Expression start, std::optional<End> end) -> Command {
        disassembler::DisassembleRange range{std::move(start), nullptr,
                                             DisassembleEnd::EndOfFunction};
        if (end)
          std::tie(range.disEnd, range.disEndKind) = std::move(*end);
        return DataDisassemble{
            std::make_shared<const disassembler::DisassembleRange>(std::move(range)),
            std::make_shared<const disassembler::DisassembleMode>(
                disassembler::onlyDisassemblerMode)};
      },
      bound, maybe(lexchar(U',') >> end));
}

} // namespace vornale::debugger::kernel::interaction
