#include "object/symbol.hpp"

#include "common/overloaded.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "common/util.hpp"
#include "object/char_escape.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vornale::translator {

using common::overloaded;
using common::showConstructor;

common::Symbol keySymbol(const SymbolKey& key) {
  return std::visit([](const auto& k) { return k.name; }, key);
}

namespace {

constexpr char32_t backQuote = U'`';
constexpr char32_t maxCharacter = 0x10FFFF;

bool isLetterOrDigit(char32_t c) { return common::isAlphaNumeric(c) || common::isMark(c); }
// In ASCII only the letters and digits are letters, marks or numbers, so
// the names of most programs need no lookup of character categories.
bool isNameChar(char32_t c) {
  if (c < 0x80)
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
           c == U'_';
  return isLetterOrDigit(c);
}

std::string unterminatedMessage(char32_t quote) {
  switch (quote) {
  case backQuote: return "unterminated back-quote symbol";
  case U'\'': return "unterminated character";
  default: return "unterminated string";
  }
}

char32_t hexDigitValue(char32_t digit) {
  return common::isAsciiDigit(digit) ? digit - U'0' : (digit | 0x20) - U'a' + 10;
}

// One evaluated escape: the character it stands for and the index after it.
struct Escape {
  char32_t character;
  std::size_t next;
};

// Evaluates the escape whose letter stands at `at` (just after a backslash)
// in `chars`, the decoded form of `text`.
std::expected<Escape, std::string> canonicalizeQuotedChar(char32_t quote,
                                                          const std::u32string& chars,
                                                          std::size_t at, std::string_view text) {
  const char32_t letter = chars[at];
  if (const auto escaped = escapeMap().find(letter); escaped != escapeMap().end())
    return Escape{escaped->second, at + 1};
  if (common::isOctDigit(letter)) {
    char32_t code = 0;
    std::size_t end = at;
    while (end < chars.size() && end < at + 3 && common::isOctDigit(chars[end]))
      code = code * 8 + (chars[end++] - U'0');
    return Escape{code, end};
  }
  if (letter == U'x') {
    std::size_t end = at + 1;
    char32_t code = 0;
    for (; end < chars.size() && common::isHexDigit(chars[end]); ++end) {
      // Once beyond the last character the value cannot come back, so stop
      // accumulating before it could wrap.
      if (code <= maxCharacter)
        code = code * 16 + hexDigitValue(chars[end]);
    }
    if (end == at + 1)
      return std::unexpected("empty hex escape sequence");
    // A surrogate code is no character either: UTF-8 has no form for it,
    // and replacing it would make different texts one.
    if (code > maxCharacter || (code >= 0xD800 && code <= 0xDFFF))
      return std::unexpected("illegal character: \\" +
                             common::encodeUtf8(std::u32string_view(chars).substr(at, end - at)));
    return Escape{code, end};
  }
  if (letter == quote)
    return Escape{quote, at + 1};
  std::string message = "illegal escape sequence: \\";
  common::appendUtf8(message, letter);
  message += ' ';
  message += text;
  return std::unexpected(message);
}

template <typename Text> bool allOf(Text chars, bool (*test)(char32_t)) {
  return std::all_of(chars.begin(), chars.end(), test);
}

// A run of '+' or of '-', told alike from a text's characters and from its
// bytes: both are single bytes that no other character's encoding holds.
template <typename Text> bool plusMinusRun(Text chars) {
  return !chars.empty() && (chars[0] == '+' || chars[0] == '-') &&
         std::all_of(chars.begin(), chars.end(), [&](auto c) { return c == chars[0]; });
}

bool plainIdentifierChars(std::u32string_view chars) {
  return !chars.empty() && (common::isLetter(chars[0]) || chars[0] == U'_') &&
         allOf(chars.substr(1), isNameChar);
}

std::expected<common::Symbol, std::string>
internedOrError(const std::expected<std::string, std::string>& text) {
  if (!text)
    return std::unexpected(text.error());
  return mkSymbol(*text);
}

std::string illegalSyntax(std::string_view text) {
  return "illegal symbol syntax: " + common::show(text);
}

} // namespace

std::expected<std::string, std::string> walkQuotes(bool inQuote, char32_t quote,
                                                   std::string_view text) {
  const std::u32string chars = common::decodeUtf8(text);
  // A back-quoted name is kept as written: bytes that are no UTF-8 would
  // decode to U+FFFD, and different names would become one symbol. The
  // walk fails where it reaches them.
  std::size_t illFormed = std::u32string::npos;
  if (quote == backQuote)
    if (const auto at = common::firstIllFormedUtf8(text))
      illFormed = common::decodeUtf8(text.substr(0, *at)).size();
  std::u32string result;
  std::size_t i = 0;
  while (i < chars.size()) {
    if (i == illFormed)
      return std::unexpected("invalid UTF-8 in back-quote symbol");
    const char32_t c = chars[i];
    if (inQuote && c == quote && i + 1 == chars.size())
      return common::encodeUtf8(result);
    if (c != U'\\') {
      result += c;
      ++i;
      continue;
    }
    // A backslash that ends the text escapes nothing: inside quotes the
    // closing quote is missing, elsewhere the escape is.
    if (i + 1 == chars.size())
      break;
    const auto escape = canonicalizeQuotedChar(quote, chars, i + 1, text);
    if (!escape)
      return std::unexpected(escape.error());
    result += escape->character;
    i = escape->next;
  }
  if (inQuote)
    return std::unexpected(unterminatedMessage(quote));
  if (i < chars.size())
    return std::unexpected("empty escape sequence");
  return common::encodeUtf8(result);
}

std::expected<std::string, std::string> evaluateStrippedSymbolString(char32_t quote,
                                                                     std::string_view text) {
  return walkQuotes(false, quote, text);
}

std::expected<common::Symbol, std::string> validateStrippedSymbolString(char32_t quote,
                                                                        std::string_view text) {
  return internedOrError(evaluateStrippedSymbolString(quote, text));
}

std::expected<common::Symbol, std::string> validateSymbolString(std::string_view text) {
  if (text.empty())
    return std::unexpected("empty symbol string");
  if (text == "`" || text == "``")
    return std::unexpected(illegalSyntax(text));
  if (text.front() == '`')
    return internedOrError(walkQuotes(true, backQuote, text.substr(1)));
  if (plainSymbol(text))
    return mkSymbol(text);
  return std::unexpected(illegalSyntax(text));
}

bool isPlusMinus(std::string_view text) { return plusMinusRun(text); }

bool plainIdentifierSymbol(std::string_view text) {
  return plainIdentifierChars(common::decodeUtf8(text));
}

namespace {

// The rule of plainSymbol over the characters of a text.
template <typename Text> bool plainSymbolChars(Text chars) {
  if (chars.empty())
    return false;
  if (common::isAsciiDigit(chars[0]))
    return chars.back() == U'$' && allOf(chars.substr(0, chars.size() - 1), common::isAsciiDigit);
  if (chars.size() >= 2 && chars.back() == U'$')
    return allOf(chars.substr(0, chars.size() - 1), isNameChar);
  if (chars[0] == U'+' || chars[0] == U'-')
    return plusMinusRun(chars);
  return allOf(chars, isNameChar);
}

} // namespace

bool plainSymbol(std::string_view text) {
  // An ASCII text, as most names are, is its own characters.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return plainSymbolChars(text);
  const std::u32string chars = common::decodeUtf8(text);
  return plainSymbolChars(std::u32string_view(chars));
}

namespace {

// Always three digits: a shorter escape would take a digit after it into
// it ("\32" then "0" reads back as "\320").
std::string octalEscape(char32_t c) {
  return fmt::format("\\{:03o}", static_cast<std::uint32_t>(c));
}

} // namespace

std::string showCharC(char32_t quote, char32_t c) {
  std::string out;
  if (c == quote || c == U'\\') {
    out += '\\';
    common::appendUtf8(out, c);
  } else if (common::isPrintable(c)) {
    common::appendUtf8(out, c);
  } else if (const auto named = std::find_if(
                 ctrlCharList.begin(), ctrlCharList.end(),
                 [&](const CtrlChar& entry) { return static_cast<char32_t>(entry.code) == c; });
             named != ctrlCharList.end()) {
    out += '\\';
    common::appendUtf8(out, named->letter);
  } else if (c <= 0xFF) {
    out += octalEscape(c);
  } else if (c <= 0xFFFF) {
    out += "\\u" + common::hex4(c);
  } else {
    out += "\\U" + common::hex8(c);
  }
  return out;
}

std::string showSymbolString(std::string_view text) {
  const std::u32string chars = common::decodeUtf8(text);
  if (plainIdentifierChars(chars))
    return std::string(text);
  std::string out = "`";
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // A source text goes through the C preprocessor, back quotes or not:
    // there "//" and "/*" start comments and a run of blanks becomes one,
    // so the second character is escaped.
    if (i > 0 && ((chars[i - 1] == U'/' && (chars[i] == U'/' || chars[i] == U'*')) ||
                  (chars[i - 1] == U' ' && chars[i] == U' ')))
      out += octalEscape(chars[i]);
    else
      out += showCharC(backQuote, chars[i]);
  }
  out += '`';
  return out;
}

void showsPrec(std::string& out, int prec, const SymbolBinding& v) {
  std::visit(overloaded{
                 [&](const Local&) { out += "Local"; },
                 [&](const Extern&) { out += "Extern"; },
                 [&](const Public&) { out += "Public"; },
                 [&](const Weak&) { out += "Weak"; },
                 [&](const DynamicInitializer& d) {
                   showConstructor(out, prec, "DynamicInitializer", d.value);
                 },
                 [&](const HiddenRefReturn&) { out += "HiddenRefReturn"; },
             },
             v);
}

void showsPrec(std::string& out, int prec, const SymbolType& v) {
  std::visit(
      overloaded{
          [&](const SymObject&) { out += "SymObject"; },
          [&](const SymFunc&) { out += "SymFunc"; },
          [&](const SymSection&) { out += "SymSection"; },
          [&](const SymbolBucket& b) { showConstructor(out, prec, "SymbolBucket", b.number); },
      },
      v);
}

void showsPrec(std::string& out, int prec, const SymbolKey& v) {
  std::visit(overloaded{
                 [&](const LocalSymbolKey& k) {
                   showConstructor(out, prec, "LocalSymbolKey", k.scope, k.name);
                 },
                 [&](const PlusMinusSymbolKey& k) {
                   showConstructor(out, prec, "PlusMinusSymbolKey", k.context, k.name);
                 },
                 [&](const PlainSymbolKey& k) { showConstructor(out, prec, "SymbolKey", k.name); },
             },
             v);
}

void showsPrec(std::string& out, int prec, const PreSymbol& v) {
  common::showRecord(out, prec, "PreSymbol", common::field("unPreSymbol", v.unPreSymbol));
}

} // namespace vornale::translator
