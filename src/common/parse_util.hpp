#pragma once
// Parsing pieces that several text languages of the toolchain share: the
// unsigned integer literal, identifiers, quoted strings with backslash
// escapes, the digit decoders, and the one-line rendering of parse errors.
// The parsers run over texts and over byte strings alike.

#include "common/integer.hpp"
#include "common/parse/parse.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vornale::common {

// The unsigned integer literal, of any size: 0x or 0X and hexadecimal
// digits, 0b or 0B and binary digits, 0 and octal digits (so 010 is
// eight), or decimal digits. A digit outside the chosen base ends the
// literal and stays in the input.
const parse::Parser<Integer>& naturalNumber();

// The digit decoders read digit text from the left, starting from zero;
// they are given digits of their base only. N needs addition,
// multiplication and construction from int, and for the bit-wise decoders
// left shifts and bit-wise or.
template <typename N> N decodeDec(std::string_view digits) {
  N value(0);
  for (char c : digits)
    value = value * N(10) + N(c - '0');
  return value;
}

template <typename N> N decodeOctBin(int bitsPerDigit, std::string_view digits) {
  N value(0);
  for (char c : digits)
    value = (value << bitsPerDigit) | N(c - '0');
  return value;
}
template <typename N> N decodeBin(std::string_view digits) { return decodeOctBin<N>(1, digits); }
template <typename N> N decodeOct(std::string_view digits) { return decodeOctBin<N>(3, digits); }

template <typename N> N hexDigitVal(char32_t c) {
  const int k = static_cast<int>(c);
  return N(k <= '9' ? k - 48 : k <= 'F' ? k - 55 : k - 87);
}
template <typename N> N decodeHex(std::string_view digits) {
  N value(0);
  for (char c : digits)
    value = (value << 4) | hexDigitVal<N>(static_cast<unsigned char>(c));
  return value;
}

// Integers take the digits as a whole: digit by digit, every step would
// copy the value so far, which makes long literals quadratic.
template <> inline Integer decodeDec<Integer>(std::string_view digits) {
  return integerFromDigits(digits, 10);
}
template <> inline Integer decodeOctBin<Integer>(int bitsPerDigit, std::string_view digits) {
  return integerFromDigits(digits, 1 << bitsPerDigit);
}
template <> inline Integer decodeHex<Integer>(std::string_view digits) {
  return integerFromDigits(digits, 16);
}

bool isBinDigit(char32_t c);
// '0' or '1', labelled "binary digit".
const parse::Parser<char32_t>& binDigitChar();

// Identifiers start with '_' or a letter and go on with '_', letters,
// marks and numbers (of the Unicode database).
bool isIdentStart(char32_t c);
bool isIdent(char32_t c);
const parse::Parser<char32_t>& identStartChar();
const parse::Parser<char32_t>& identChar();

// An identifier's text as written; identifierTick also takes ticks (')
// after the first character.
const parse::Parser<std::string>& identifier();
const parse::Parser<std::string>& identifierTick();

// One piece of quoted text as written: a backslash and the character after
// it (labelled "character"), or one character other than the delimiter.
parse::Parser<std::string> qstringChar(char32_t delimiter);

// A double-quoted string; a backslash stands for the character after it,
// which gives the content. No other escapes are translated.
const parse::Parser<std::string>& parseQuotedString();

// The prefix and the items' texts, sorted, each once, joined with ", " and
// " or " before the last; nothing for no items.
std::optional<std::string> messageItemsPretty(std::string_view prefix, const parse::ItemSet& items,
                                              parse::ItemRendering render = parse::errorItemText);

// "unexpected ...", "expecting ..." and the messages (each ended by a line
// feed), joined with ", "; "unknown parse error" when nothing is named.
std::string parserErrorTextSingleLine(const parse::ParseError& error);

// The position ("name:line:col", or "line:col" without a name), ": " and
// the one-line text.
std::string parserErrorTextSingleLinePos(const parse::ParseError& error);

// The parsers one after the other, then f of their six (seven) values.
template <typename F, parse::ParserArg... Ps>
requires(sizeof...(Ps) == 6) auto liftM6(F f, Ps&&... ps) {
  return parse::lift(std::move(f), std::forward<Ps>(ps)...);
}
template <typename F, parse::ParserArg... Ps>
requires(sizeof...(Ps) == 7) auto liftM7(F f, Ps&&... ps) {
  return parse::lift(std::move(f), std::forward<Ps>(ps)...);
}

} // namespace vornale::common
