// White space, identifiers, words, single characters and path lists of
// command arguments, and the run's state.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/parse_util.hpp"
#include "common/unicode.hpp"

namespace vornale::debugger::kernel::interaction {

using namespace common::parse;

namespace {

bool isWordChar(char32_t c) { return !common::isSpaceChar(c); }

// The pieces of `text` between its colons, "." for each empty one.
std::vector<std::string> splitPathList(std::string_view text) {
  std::vector<std::string> paths;
  for (;;) {
    const std::size_t colon = text.find(':');
    const std::string_view piece = text.substr(0, colon);
    paths.emplace_back(piece.empty() ? "." : piece);
    if (colon == std::string_view::npos)
      return paths;
    text.remove_prefix(colon + 1);
  }
}

} // namespace

const ArgParser<const ArgumentParserState*>& argumentParserState() {
  static const ArgParser<const ArgumentParserState*> parser = environment<ArgumentParserState>();
  return parser;
}

const ArgParser<Unit>& sc() {
  static const ArgParser<Unit> parser = hidden(skipMany(satisfy(common::isSpaceChar)));
  return parser;
}

const ArgParser<std::string>& identifier() {
  static const ArgParser<std::string> parser = lexeme(common::identifier());
  return parser;
}

const ArgParser<std::string>& word() {
  static const ArgParser<std::string> parser = lexeme(takeWhile1(isWordChar));
  return parser;
}

ArgParser<char32_t> lexchar(char32_t c) { return lexeme(single(c)); }

const ArgParser<std::vector<std::string>>& parsePathList() {
  static const ArgParser<std::vector<std::string>> parser = map(word(), splitPathList);
  return parser;
}

} // namespace vornale::debugger::kernel::interaction
