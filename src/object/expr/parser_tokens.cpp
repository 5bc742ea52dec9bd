// The lexical layer of the expression parser: white space, fixed texts,
// numbers, identifiers, local labels, character literals, back-quoted
// labels, and the one-pass classification of whole operand texts.

#include "object/expr/parser.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "object/expr/utilities.hpp"
#include "object/symbol.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

namespace vornale::translator::expr {

using namespace common::parse;

namespace {

// A walk over the characters after a position, for escapes that need more
// than one character of lookahead.
class Cursor {
public:
  explicit Cursor(const State& s) : state_(s) {}

  bool atEnd() const { return state_.atEnd(); }
  char32_t peek() const { return state_.peek().value; }
  void next() { state_ = state_.after(state_.peek()); }
  bool take(char32_t c) {
    if (atEnd() || peek() != c)
      return false;
    next();
    return true;
  }
  const State& state() const { return state_; }

private:
  State state_;
};

constexpr char32_t maxCharacter = 0x10FFFF;

// The digits of a base after the cursor, as long as the code stays a
// character; nothing when there is no digit or the code is too large.
std::optional<char32_t> readCode(Cursor& c, int base) {
  const auto digitValue = [base](char32_t d) -> int {
    int v = 99;
    if (d >= U'0' && d <= U'9')
      v = static_cast<int>(d - U'0');
    else if (d >= U'a' && d <= U'f')
      v = static_cast<int>(d - U'a') + 10;
    else if (d >= U'A' && d <= U'F')
      v = static_cast<int>(d - U'A') + 10;
    return v < base ? v : -1;
  };
  std::uint64_t code = 0;
  bool any = false;
  while (!c.atEnd() && digitValue(c.peek()) >= 0) {
    code =
        code * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digitValue(c.peek()));
    if (code > maxCharacter)
      return std::nullopt;
    any = true;
    c.next();
  }
  if (!any)
    return std::nullopt;
  return static_cast<char32_t>(code);
}

// The ASCII control names with their codes.
struct ControlName {
  std::u32string_view name;
  char32_t code;
};
constexpr std::array<ControlName, 34> controlNames = {{
    {U"NUL", 0},  {U"SOH", 1},  {U"STX", 2},  {U"ETX", 3},   {U"EOT", 4},  {U"ENQ", 5},
    {U"ACK", 6},  {U"BEL", 7},  {U"BS", 8},   {U"HT", 9},    {U"LF", 10},  {U"VT", 11},
    {U"FF", 12},  {U"CR", 13},  {U"SO", 14},  {U"SI", 15},   {U"DLE", 16}, {U"DC1", 17},
    {U"DC2", 18}, {U"DC3", 19}, {U"DC4", 20}, {U"NAK", 21},  {U"SYN", 22}, {U"ETB", 23},
    {U"CAN", 24}, {U"EM", 25},  {U"SUB", 26}, {U"ESC", 27},  {U"FS", 28},  {U"GS", 29},
    {U"RS", 30},  {U"US", 31},  {U"SP", 32},  {U"DEL", 127},
}};

// The longest control name at the cursor (SOH before SO).
std::optional<char32_t> readControlName(Cursor& c) {
  std::optional<Cursor> best;
  char32_t code = 0;
  std::size_t bestLength = 0;
  for (const ControlName& n : controlNames) {
    Cursor at = c;
    bool matches = true;
    for (char32_t ch : n.name)
      matches = matches && at.take(ch);
    if (matches && n.name.size() > bestLength) {
      best = at;
      code = n.code;
      bestLength = n.name.size();
    }
  }
  if (!best)
    return std::nullopt;
  c = *best;
  return code;
}

// The character an escape stands for; the cursor stands after the
// backslash.
std::optional<char32_t> readEscape(Cursor& c) {
  if (c.atEnd())
    return std::nullopt;
  static constexpr std::u32string_view letters = U"abfnrtv";
  static constexpr std::array<char32_t, 7> letterCodes = {7, 8, 12, 10, 13, 9, 11};
  const char32_t first = c.peek();
  if (const auto at = letters.find(first); at != letters.npos) {
    c.next();
    return letterCodes[at];
  }
  if (first == U'\\' || first == U'"' || first == U'\'') {
    c.next();
    return first;
  }
  if (first == U'^') {
    c.next();
    if (c.atEnd() || c.peek() < 64 || c.peek() > 95)
      return std::nullopt;
    const char32_t control = c.peek() - 64;
    c.next();
    return control;
  }
  if (first == U'x' || first == U'o') {
    c.next();
    return readCode(c, first == U'x' ? 16 : 8);
  }
  if (first >= U'0' && first <= U'9')
    return readCode(c, 10);
  return readControlName(c);
}

// One literal character: any character but a backslash, or an escape. A
// backslash that starts no escape fails without consuming, naming it.
Reply<char32_t> literalCharacter(const State& s) {
  if (s.atEnd())
    return emptyFailure(s, {EndOfInput{}});
  const Token t = s.peek();
  if (t.value != U'\\')
    return Reply<char32_t>(true, t.value, s.after(t));
  Cursor c(s.after(t));
  const std::optional<char32_t> escaped = readEscape(c);
  if (!escaped)
    return emptyFailure(s, {tokenItem(t.value)});
  return Reply<char32_t>(true, *escaped, c.state());
}

// Digits of 1, 3 or 4 bits each; nothing unless the text is one or more
// such digits whose value fits in 64 bits (the grammar refuses a wider one).
std::optional<Expr> wholeNumber(std::u32string_view digits, unsigned shift) {
  if (digits.empty())
    return std::nullopt;
  std::uint64_t v = 0;
  for (char32_t d : digits) {
    const bool ok = shift == 1   ? (d == U'0' || d == U'1')
                    : shift == 3 ? common::isOctDigit(d)
                                 : common::isHexDigit(d);
    if (!ok || (v >> (64 - shift)) != 0)
      return std::nullopt;
    v = (v << shift) | common::hexDigitVal<std::uint64_t>(d);
  }
  return Value{static_cast<std::int64_t>(v)};
}

} // namespace

const Parser<Unit>& whiteSpaceChar() {
  static const Parser<Unit> parser = discard(label("white space", satisfy(common::isSpaceChar)));
  return parser;
}

const Parser<Unit>& whiteSpace() {
  static const Parser<Unit> parser = hidden(skipMany(whiteSpaceChar()));
  return parser;
}

Parser<std::string> symbol(std::string_view text) { return lexeme(chunk(text)); }

Parser<std::string> symbolAnyCase(std::string_view text) { return lexeme(chunkIgnoreCase(text)); }

const Parser<common::Integer>& natural() {
  static const Parser<common::Integer> parser = lexeme(common::naturalNumber());
  return parser;
}

const Parser<std::string>& plainIdentifierToken() { return common::identifier(); }

const Parser<std::string>& dollarIdentifierToken() {
  static const Parser<std::string> parser =
      map(match(plainIdentifierToken() >> maybe(single(U'$'))),
          [](std::pair<std::string, std::optional<char32_t>> m) { return std::move(m.first); });
  return parser;
}

const Parser<char32_t>& identifierTailChar() {
  static const Parser<char32_t> parser = satisfy(common::isIdent);
  return parser;
}

const Parser<std::string>& localLabelDigits() {
  static const Parser<std::string> parser = takeWhile1(common::isAsciiDigit, "digit")
                                            << single(U'$');
  return parser;
}

const Parser<char32_t>& dotToken() {
  static const Parser<char32_t> parser = single(U'.');
  return parser;
}

const Parser<char32_t>& literalChar() {
  static const Parser<char32_t> parser = label("literal character", primitive(literalCharacter));
  return parser;
}

const Parser<char32_t>& quotedCharLiteral() {
  static const Parser<char32_t> parser = single(U'\'') >> literalChar() << single(U'\'');
  return parser;
}

const Parser<common::Symbol>& quoteLabel() {
  static const Parser<common::Symbol> parser =
      sequence([](Steps& st) -> std::optional<common::Symbol> {
        if (!st(single(U'`')))
          return std::nullopt;
        const auto units = st(some(common::qstringChar(U'`')));
        if (!units || !st(single(U'`')))
          return std::nullopt;
        std::string raw;
        for (const std::string& unit : *units)
          raw += unit;
        const auto name = walkQuotes(false, U'`', raw);
        if (!name) {
          st(fail(name.error()));
          return std::nullopt;
        }
        return common::intern(*name);
      });
  return parser;
}

std::optional<Expr> classifyOperandText(std::string_view text) {
  // Most operands are short and ASCII, their bytes their characters: they
  // are read from a buffer on the stack instead of a decoded copy.
  std::array<char32_t, 32> ascii;
  std::u32string decoded;
  std::u32string_view chars;
  const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (text.size() <= ascii.size() && std::all_of(text.begin(), text.end(), isAscii)) {
    std::copy(text.begin(), text.end(), ascii.begin());
    chars = std::u32string_view(ascii.data(), text.size());
  } else {
    decoded = common::decodeUtf8(text);
    chars = decoded;
  }
  if (chars.empty())
    return std::nullopt;
  const char32_t first = chars.front();
  if (first == U'0') {
    const std::u32string_view rest = chars.substr(1);
    if (!rest.empty() && (rest.front() == U'x' || rest.front() == U'X'))
      return wholeNumber(rest.substr(1), 4);
    if (!rest.empty() && (rest.front() == U'b' || rest.front() == U'B'))
      return wholeNumber(rest.substr(1), 1);
    return wholeNumber(rest, 3);
  }
  if (common::isAsciiDigit(first)) {
    std::size_t end = 0;
    std::uint64_t v = 0;
    for (; end < chars.size() && common::isAsciiDigit(chars[end]); ++end) {
      const std::uint64_t digit = chars[end] - U'0';
      if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
        return std::nullopt; // wider than 64 bits: the grammar refuses it
      v = v * 10 + digit;
    }
    if (end == chars.size())
      return Value{static_cast<std::int64_t>(v)};
    if (end + 1 == chars.size() && chars[end] == U'$')
      return Identifier{common::intern(text)};
    return std::nullopt;
  }
  if (common::isIdentStart(first)) {
    if (std::all_of(chars.begin() + 1, chars.end(), common::isIdent))
      return Identifier{common::intern(text)};
    return std::nullopt;
  }
  if ((first == U'+' || first == U'-') && isPlusMinus(text))
    return Identifier{common::intern(text)};
  return std::nullopt;
}

} // namespace vornale::translator::expr
