// White space, identifiers, words, single characters, file paths, path
// lists and free text of command arguments, and the run's state.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/parse_util.hpp"
#include "common/unicode.hpp"

namespace vornale::debugger::kernel::interaction {

using namespace common::parse;

namespace {

// Everything but white space belongs to a word, including quotes, colons and commas.
bool isWordChar(char32_t c) { return !common::isSpaceChar(c); }

// Lets free text run to the end of the input, across blanks and line feeds.
bool isAnyChar(char32_t) { return true; }

// The pieces of `text` between its colons, "." for each empty one.
std::vector<std::string> splitPathList(std::string_view text) {
  // Never returns an empty list: "a::b" gives "a", "." and "b", "a:" gives "a" and ".", and an
  // empty text gives a single ".".
  std::vector<std::string> paths;
  for (;;) {
    const std::size_t colon = text.find(':');
    // Without a further colon the count is npos, and substr then takes all that is left as the
    // last piece.
    const std::string_view piece = text.substr(0, colon);
    paths.emplace_back(piece.empty() ? "." : piece);
    if (colon == std::string_view::npos)
      return paths;
    text.remove_prefix(colon + 1);
  }
}

// The source directories that the paths of a directory command name.
EnvironmentDirectory directoriesOf(std::vector<std::string> paths) {
  // No path at all selects the basic search path and sets the flag that is false for named paths.
  if (paths.empty())
    return {true, basicSearchPath};
  // Only a lone path is split at its colons. With two or more, as in "a:b c", each is kept as
  // written, so "a:b" stays one path.
  if (paths.size() == 1 && paths.front().find(':') != std::string::npos)
    return {false, {splitPathList(paths.front())}};
  return {false, {std::move(paths)}};
}

} // namespace

// Yields the pointer that the run's Input carries. The state belongs to whoever started the run,
// so the pointer must not be kept beyond it.
const ArgParser<const ArgumentParserState*>& argumentParserState() {
  static const ArgParser<const ArgumentParserState*> parser = environment<ArgumentParserState>();
  return parser;
}

// Succeeds on no white space too. It is hidden so that error messages do not list blanks among the
// expected items.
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

// A word is never empty, so the split starts from at least one character; a lone ":" gives two "."
// entries.
const ArgParser<std::vector<std::string>>& parsePathList() {
  static const ArgParser<std::vector<std::string>> parser = map(word(), splitPathList);
  return parser;
}

// The quoted form has to come first, because a word may start with a quote and would stop at the
// first blank inside it.
const ArgParser<std::string>& filepath() {
  static const ArgParser<std::string> parser = lexeme(common::parseQuotedString()) | word();
  return parser;
}

const ArgParser<std::string>& parseString() { return filepath(); }

// Not a lexeme, so blanks at the end are part of the text. At least one character is required.
const ArgParser<std::string>& parseStringSpace() {
  static const ArgParser<std::string> parser = takeWhile1(isAnyChar, "character");
  return parser;
}

const ArgParser<std::string>& parseStringSpaceOrEmpty() {
  static const ArgParser<std::string> parser = takeWhile(isAnyChar, "character");
  return parser;
}

// An empty argument is valid and reaches directoriesOf as an empty list, which selects the basic
// search path.
const ArgParser<Command>& parseDirs() {
  static const ArgParser<Command> parser =
      map(many(filepath()), [](std::vector<std::string> paths) -> Command {
        return directoriesOf(std::move(paths));
      });
  return parser;
}

} // namespace vornale::debugger::kernel::interaction
