// The locations that the clear command takes: a file and line, a line
// alone or a function name.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/symbol.hpp"
#include "common/unicode.hpp"

#include <memory>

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

} // namespace

const ArgParser<LocationDesc>& parseFileLine() {
  static const ArgParser<LocationDesc> parser = lift(
      [](std::pair<std::string, std::string> name, std::int64_t line) {
        return LocationDesc{FileLocation{std::move(name.first), line}};
      },
      match(satisfy(isFileNameStart) >> takeWhile(isFileNameChar)) << sc() << lexchar(U':'),
      decint());
  return parser;
}

const ArgParser<Command>& parseClearArgument() {
  static const ArgParser<Command> parser = map(
      label("location", choice(attempt(parseFileLine()),
                               attempt(map(decint(),
                                           [](std::int64_t line) {
                                             return LocationDesc{FileLocation{std::nullopt, line}};
                                           })),
                               map(identifier(),
                                   [](const std::string& name) {
                                     return LocationDesc{SymbolLocation{common::intern(name)}};
                                   }))),
      clearAt);
  return parser;
}

} // namespace vornale::debugger::kernel::interaction
