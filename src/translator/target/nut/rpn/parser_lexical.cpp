// The lexical layer of RPN source text.

#include "common/unicode.hpp"
#include "translator/target/nut/rpn/parser.hpp"

namespace vornale::translator::target::nut::rpn {

using namespace common::parse;

namespace {

bool isWordDelimiter(char32_t c) {
  switch (c) {
  case U' ':
  case U'\t':
  case U'\n':
  case U'(':
  case U')':
  case U'[':
  case U']':
  case U'{':
  case U'}': return true;
  default: return false;
  }
}

bool isItemDelimiter(char32_t c) { return c == U',' || c == U' ' || c == U'\t' || c == U'\n'; }

bool atLineStart(const State& s) {
  return s.pos.offset == 0 || s.input->text[s.pos.offset - 1] == '\n';
}

// The parser, where a line starts; elsewhere an empty failure.
Parser<Unit> atLineStartOnly(Parser<Unit> parser) {
  return primitive([parser = std::move(parser)](const State& s) -> Reply<Unit> {
    if (!atLineStart(s))
      return failureHere(s);
    return parser(s);
  });
}

// A line marker of the preprocessor that makes a line of its own. It moves
// the position where it stands, so that no step or operand ever reads it.
const Parser<Unit>& markerAtLineStart() {
  static const Parser<Unit> parser =
      atLineStartOnly(lineMarker(choice(discard(lookAhead(single(U'\n'))), eof())));
  return parser;
}

// A pragma that the preprocessor does not know and passes on, to the end of
// its line: as C says, it is passed over.
const Parser<Unit>& pragmaLine() {
  static const Parser<Unit> parser = atLineStartOnly(
      discard(chunk("#pragma") >> takeWhile([](char32_t c) { return c != U'\n'; })));
  return parser;
}

} // namespace

bool isRpnWhiteSpace(char32_t c) { return common::isSpaceChar(c); }

namespace {

const Parser<Unit>& spaceOrComment() {
  static const Parser<Unit> parser =
      choice(discard(satisfy(isRpnWhiteSpace)),
             discard(single(';') >> takeWhile([](char32_t c) { return c != U'\n'; })));
  return parser;
}

} // namespace

const Parser<Unit>& spaceWithoutMarkers() {
  static const Parser<Unit> parser = hidden(skipMany(spaceOrComment()));
  return parser;
}

// The markers one after another, not one inside the other: a marker takes
// only the space without markers behind it.
const Parser<Unit>& spaceConsumer() {
  static const Parser<Unit> parser =
      hidden(skipMany(choice(spaceOrComment(), markerAtLineStart(), pragmaLine())));
  return parser;
}

const Parser<Unit>& operandEnd() {
  static const Parser<Unit> parser =
      label("end of operand", notFollowedBy(satisfy([](char32_t c) {
              return !isRpnWhiteSpace(c) && c != U';' && !isWordDelimiter(c);
            })));
  return parser;
}

const Parser<char32_t>& whiteSpaceChar() {
  static const Parser<char32_t> parser = label("white space", satisfy(isRpnWhiteSpace));
  return parser;
}

Parser<char32_t> charToken(char32_t c) { return single(c) << spaceConsumer(); }

const Parser<std::string>& bareWord() {
  static const Parser<std::string> parser =
      takeWhile1([](char32_t c) { return !isWordDelimiter(c); });
  return parser;
}

const Parser<std::string>& wordToken() {
  static const Parser<std::string> parser = bareWord() << spaceConsumer();
  return parser;
}

Parser<std::string> keyword(std::string_view k) { return chunkIgnoreCase(k) << spaceConsumer(); }

const Parser<std::vector<LocatedItem>>& locatedItemList() {
  static const Parser<std::vector<LocatedItem>> parser = [] {
    auto item = seq(getSourcePos(), takeWhile1([](char32_t c) { return !isItemDelimiter(c); }))
                << spaceConsumer();
    return Parser<std::vector<LocatedItem>>(sepBy1(item, charToken(U',')));
  }();
  return parser;
}

const Parser<std::vector<std::string>>& itemList() {
  static const Parser<std::vector<std::string>> parser =
      map(locatedItemList(), [](const std::vector<LocatedItem>& items) {
        std::vector<std::string> names;
        for (const auto& [at, name] : items)
          names.push_back(name);
        return names;
      });
  return parser;
}

Parser<std::vector<std::string>> keywordList(std::string_view k) {
  return keyword(k) >> itemList();
}

} // namespace vornale::translator::target::nut::rpn
