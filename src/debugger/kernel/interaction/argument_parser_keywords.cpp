// Keywords of command arguments, matched exactly or in any letter case, and
// the small vocabularies of languages, interpreters and on/off values.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include <algorithm>

namespace vornale::debugger::kernel::interaction {

using namespace common::parse;

ArgParser<std::string> symbol(std::string_view keyword) { return lexeme(chunk(keyword)); }

ArgParser<std::string> symbolPrime(std::string_view keyword) {
  return lexeme(chunkIgnoreCase(keyword));
}

const ArgParser<common::Language>& parseLanguage() {
  // A name that fails to match consumes nothing, so trying the longer names
  // first gives the longest match.
  static const ArgParser<common::Language> parser = [] {
    auto names = common::languages;
    std::ranges::stable_sort(
        names, [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::vector<ArgParser<common::Language>> alternatives;
    for (const auto& [name, language] : names)
      alternatives.emplace_back(withValue(symbolPrime(name), language));
    return ArgParser<common::Language>(choice(std::move(alternatives)));
  }();
  return parser;
}

const ArgParser<Interpreter>& parseInterpreter() {
  static const ArgParser<Interpreter> parser =
      label("interpreter name", choice(withValue(symbolPrime("mi"), Interpreter::MI),
                                       withValue(symbolPrime("console"), Interpreter::Console)));
  return parser;
}

const ArgParser<bool>& parseBool() {
  static const ArgParser<bool> parser =
      label("\"on\" or \"off\"",
            choice(withValue(symbolPrime("on"), true), withValue(symbolPrime("off"), false),
                   map(natural(), [](const common::Integer& n) { return n != 0; })));
  return parser;
}

} // namespace vornale::debugger::kernel::interaction
