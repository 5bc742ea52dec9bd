/*
 * Builds the shared number, identifier and string parsers from the kernel's combinators, and
 * renders a ParseError on one line. Parsers without parameters are function-local statics, built
 * on the first call and handed out by reference, so later calls share one object. Identifiers and
 * string pieces are parsed under match, which keeps the source text they covered instead of their
 * values. Rendering turns each item set into a clause with messageItemsPretty, joins the clauses
 * and messages, and can put the position in front.
 */
#include "common/parse_util.hpp"

#include "common/unicode.hpp"
#include "common/util.hpp"

namespace vornale::common {

using namespace parse;

namespace {

auto matchedText() {
  return [](auto matched) { return std::move(matched.first); };
}

// The >> drops the start character from the value, but match still covers it: x1 gives x1, not 1.
Parser<std::string> identifierWith(bool (*continues)(char32_t)) {
  return map(match(identStartChar() >> takeWhile(continues)), matchedText());
}

bool isIdentOrTick(char32_t c) { return isIdent(c) || c == U'\''; }

} // namespace

const Parser<Integer>& naturalNumber() {
  static const Parser<Integer> parser = [] {
    auto hex =
        (single('x') | 'X') >> map(takeWhile1(isHexDigit, "hexadecimal digit"),
                                   [](const std::string& ds) { return decodeHex<Integer>(ds); });
    auto bin =
        (single('b') | 'B') >> map(takeWhile1(isBinDigit, "binary digit"),
                                   [](const std::string& ds) { return decodeBin<Integer>(ds); });
    // The added 0 keeps the digit text non-empty when no octal digit follows, and leaves the value
    // alone: for 017 the parser collects 17 and decodes 017, which is 15.
    auto oct = map(takeWhile(isOctDigit, "octal digit"),
                   [](const std::string& ds) { return decodeOct<Integer>("0" + ds); });
    // The outer label renames what the inner one named, so errors say "integer", or "the rest of
    // integer" once digits were read.
    auto decimal =
        label("integer", label("decimal integer",
                               map(takeWhile1(isAsciiDigit, "digit"),
                                   [](const std::string& ds) { return decodeDec<Integer>(ds); })));
    // oct has to come last in the choice: it succeeds even on no digits and would hide the x and b
    // prefixes. That success makes a lone 0 read as zero. Once x or b is consumed a missing digit
    // is final, so 0xg fails instead of giving 0 with xg left over. decimal gets its turn only
    // when the text does not start with 0.
    return Parser<Integer>((single('0') >> choice(hex, bin, oct)) | decimal);
  }();
  return parser;
}

bool isBinDigit(char32_t c) { return c == U'0' || c == U'1'; }

const Parser<char32_t>& binDigitChar() {
  static const Parser<char32_t> parser = label("binary digit", satisfy(isBinDigit));
  return parser;
}

namespace {

// The ASCII letters and digits are the only ASCII letters, marks and
// numbers: the rest of ASCII needs no look-up in the Unicode database.
bool isAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

} // namespace

bool isIdentStart(char32_t c) {
  if (c < 0x80)
    return c == U'_' || isAsciiLetter(c);
  return isLetter(c);
}

bool isIdent(char32_t c) {
  if (c < 0x80)
    return c == U'_' || isAsciiLetter(c) || (c >= U'0' && c <= U'9');
  return isLetter(c) || isMark(c) || isNumber(c);
}

const Parser<char32_t>& identStartChar() {
  static const Parser<char32_t> parser = satisfy(isIdentStart);
  return parser;
}

const Parser<char32_t>& identChar() {
  static const Parser<char32_t> parser = satisfy(isIdent);
  return parser;
}

const Parser<std::string>& identifier() {
  static const Parser<std::string> parser = identifierWith(isIdent);
  return parser;
}

const Parser<std::string>& identifierTick() {
  static const Parser<std::string> parser = identifierWith(isIdentOrTick);
  return parser;
}

Parser<std::string> qstringChar(char32_t delimiter) {
  // The escape is tried first because plain would also take a backslash that is not the delimiter.
  // Since the backslash is consumed, a text that ends right after it fails and does not fall back
  // to plain.
  auto escaped = match(single('\\') >> label("character", anySingle()));
  auto plain = match(satisfy([delimiter](char32_t c) { return c != delimiter; }));
  return map(escaped | plain, matchedText());
}

const Parser<std::string>& parseQuotedString() {
  static const Parser<std::string> parser =
      single('"') >> map(many(qstringChar(U'"')), [](const std::vector<std::string>& pieces) {
                       std::string content;
                       // Size alone does not mark an escape, as a plain é is already two bytes in
                       // UTF-8; the first byte must be a backslash too. The views point into
                       // pieces, which outlives each append.
                       for (const std::string& piece : pieces)
                         content += piece.size() > 1 && piece[0] == '\\'
                                        ? std::string_view(piece).substr(1)
                                        : std::string_view(piece);
                       return content;
                     }) << single('"');
  return parser;
}

std::optional<std::string> messageItemsPretty(std::string_view prefix, const ItemSet& items,
                                              ItemRendering render) {
  // An absent value, unlike a bare prefix, lets the caller leave out the whole clause.
  if (items.empty())
    return std::nullopt;
  return std::string(prefix) + intercalateCommaOr(errorItemTexts(items, render));
}

std::string parserErrorTextSingleLine(const ParseError& error) {
  std::vector<std::string> parts;
  if (auto unexpected = messageItemsPretty("unexpected ", error.unexpected))
    parts.push_back(std::move(*unexpected));
  if (auto expected = messageItemsPretty("expecting ", error.expected))
    parts.push_back(std::move(*expected));
  // All messages form one part, so the comma stands before the first of them and not between them.
  if (!error.custom.empty()) {
    std::string messages;
    for (const std::string& message : error.custom)
      messages += message + '\n';
    parts.push_back(std::move(messages));
  }
  if (parts.empty())
    return "unknown parse error";
  std::string out;
  // No part is empty, as each holds a prefix or a line feed, so out is empty only before the first
  // part and no separator leads the line.
  for (const std::string& part : parts)
    out += (out.empty() ? "" : ", ") + part;
  return out;
}

std::string parserErrorTextSingleLinePos(const ParseError& error) {
  return sourcePosText(error.pos) + ": " + parserErrorTextSingleLine(error);
}

} // namespace vornale::common
