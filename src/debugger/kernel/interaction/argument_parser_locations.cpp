// The locations that the clear and break commands take: a file and line, a
// line alone, a function name, an address expression; for break also a
// back-quoted label and a condition.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/symbol.hpp"
#include "common/unicode.hpp"
#include "object/expr/parser.hpp"

#include <memory>
#include <utility>

namespace vornale::debugger::kernel::interaction {

using namespace common::parse;

namespace {

bool isControlChar(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool isFileNameStart(char32_t c) { return c != U'*'; }

bool isFileNameChar(char32_t c) {
  return c != U':' && c != U'*' && c != U'?' && !common::isSpaceChar(c) && !isControlChar(c);
}

Command clearAt(LocationDesc location) {
  return Clear{std::make_shared<const LocationDesc>(std::move(location))};
}

const ArgParser<LocationDesc>& lineAlone() {
  static const ArgParser<LocationDesc> parser = map(lineNumber(), [](std::int64_t line) {
    return LocationDesc{FileLocation{std::nullopt, line}};
  });
  return parser;
}

const ArgParser<LocationDesc>& backQuotedLabel() {
  static const ArgParser<LocationDesc> parser =
      map(lexeme(translator::expr::quoteLabel()),
          [](common::Symbol label) { return LocationDesc{SymbolLocation{label}}; });
  return parser;
}

} // namespace

const ArgParser<LocationDesc>& parseFileLine() {
  // Until a number follows the colon the text may be of another form and is
  // given back; a line past its range is then refused as such.
  static const ArgParser<LocationDesc> parser = lift(
      [](std::pair<std::string, std::string> name, std::int64_t line) {
        return LocationDesc{FileLocation{std::move(name.first), line}};
      },
      attempt(match(satisfy(isFileNameStart) >> takeWhile(isFileNameChar))
              << sc() << lexchar(U':') << lookAhead(decimal())),
      lineNumber());
  return parser;
}

ArgParser<Command> parseClearArgument(const TargetRegisters& registers) {
  return map(label("location", choice(parseFileLine(), lineAlone(), parseBreakFunction(),
                                      parseBreakAddress(registers))),
             clearAt);
}

ArgParser<Command> parseBreakArgument(const TargetRegisters& registers,
                                      std::vector<BreakpointCreateAttribute> attributes) {
  // A label opened and not closed ends the argument, and so does a line
  // number that lineNumber refuses, alone or after a file; the expression
  // parser fails only without reading any.
  auto location = label("break location",
                        choice(backQuotedLabel(), parseFileLine(), lineAlone(),
                               parseBreakAddress(registers), pure(LocationDesc{BreakHere{}})));
  auto ifCondition = maybe(symbolPrime("if") >> writtenConditionOf(parseExprHis(registers)));
  return lift(
      [attributes = std::move(attributes)](LocationDesc at,
                                           std::optional<WrittenCondition> condition) -> Command {
        std::vector<BreakpointCreateAttribute> all = attributes;
        if (condition)
          all.emplace_back(BreakpointCondition{std::move(*condition)});
        return Break{std::move(all), std::make_shared<const LocationDesc>(std::move(at)),
                     std::nullopt};
      },
      std::move(location), std::move(ifCondition));
}

} // namespace vornale::debugger::kernel::interaction
