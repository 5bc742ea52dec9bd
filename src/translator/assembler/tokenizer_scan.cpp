// The lexical blocks of one assembly line, the line scanner built from them,
// and the scanner of the preprocessor's line markers.

#include "translator/assembler/tokenizer.hpp"

#include "common/parse_util.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

#include <fmt/format.h>

#include <array>

namespace vornale::translator::assembler {

using namespace vornale::common;

namespace {

// The answers of `Test` for the ASCII characters, taken from the test itself
// once, so that the bytes of a line, nearly all ASCII, need no call each.
template <bool (*Test)(char32_t)> const std::array<bool, 0x80>& asciiAnswers() {
  static const std::array<bool, 0x80> answers = [] {
    std::array<bool, 0x80> table{};
    for (char32_t c = 0; c < 0x80; ++c)
      table[c] = Test(c);
    return table;
  }();
  return answers;
}

// The length in bytes of the longest run of characters that `Test` accepts.
template <bool (*Test)(char32_t)> std::size_t runLength(std::string_view text) {
  const std::array<bool, 0x80>& ascii = asciiAnswers<Test>();
  std::size_t offset = 0;
  while (offset < text.size()) {
    // An ASCII byte is its own character: nothing to decode.
    if (const auto byte = static_cast<unsigned char>(text[offset]); byte < 0x80) {
      if (!ascii[byte])
        break;
      ++offset;
      continue;
    }
    std::size_t next = offset;
    if (!Test(decodeUtf8At(text, next)))
      break;
    offset = next;
  }
  return offset;
}

// The bytes that end an operand in white space; U+00A0 is left alone, since
// its second byte would also end other two-byte characters.
bool isTrimmedByte(char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

bool isQuote(char b) { return b == '"' || b == '\'' || b == '`'; }

std::string invalidUtf8InStringMessage(unsigned char byte) {
  return fmt::format("invalid UTF-8 in string: byte 0x{:02X}", static_cast<unsigned>(byte));
}

// Appends the operands of `text` to `operands`, or gives the line's error.
std::expected<void, std::string> scanOperands(clang::Arch arch, std::string_view text,
                                              std::vector<Operand>& operands) {
  while (!text.empty() && text.front() != ';') {
    if (text.front() == '"') {
      const auto literal = quotedLiteralLength('"', text.substr(1));
      if (!literal)
        return std::unexpected(literal.error());
      const auto size = static_cast<std::size_t>(*literal);
      // A string's bytes become the characters or the bytes of its
      // directive: one that is no UTF-8 has no character to stand for.
      const std::string_view content = text.substr(1, size - 2);
      if (const auto bad = firstIllFormedUtf8(content))
        return std::unexpected(
            invalidUtf8InStringMessage(static_cast<unsigned char>(content[*bad])));
      operands.emplace_back(std::in_place_type<StringOp>, std::string(content));
      // Whatever stands between the closing quote and the next comma is dropped.
      const auto end = operandLength(0, skipWhiteSpace(text.substr(size)));
      if (!end)
        return std::unexpected(end.error());
      text = end->rest;
      continue;
    }
    if (arch == clang::Arch::ArchZ80 && text.starts_with("af'") &&
        skipWhiteSpace(text.substr(3)).empty()) {
      operands.emplace_back(std::in_place_type<Op>, "af'");
      break;
    }
    const auto end = operandLength(0, text);
    if (!end)
      return std::unexpected(end.error());
    operands.emplace_back(std::in_place_type<Op>,
                          wellFormedUtf8(text.substr(0, static_cast<std::size_t>(end->length))));
    text = skipWhiteSpace(end->rest);
  }
  return {};
}

// The mnemonic and the operands that follow the label (its bytes), if any.
// The tokens are made where the result returns them, never moved.
LineResult scanAfterLabel(clang::Arch arch, std::string_view text,
                          std::optional<std::string_view> label) {
  LineResult result(std::in_place);
  LineTokens& tokens = *result;
  if (label)
    tokens.lineLabel.emplace(wellFormedUtf8(*label));
  const std::size_t length = runLength<isWordChar>(text);
  if (length == 0)
    return result;
  if (auto scanned = scanOperands(arch, skipWhiteSpace(text.substr(length)), tokens.lineOperands))
    tokens.lineMnemonic.emplace(wellFormedUtf8(text.substr(0, length)));
  else
    result = std::unexpected(std::move(scanned.error()));
  return result;
}

LineResult scanQuotedLabel(clang::Arch arch, std::string_view text) {
  const auto literal = quotedLiteralLength('`', text.substr(1));
  if (!literal)
    return std::unexpected(literal.error());
  const auto size = static_cast<std::size_t>(*literal);
  return scanAfterLabel(arch, skipLabelColon(text.substr(size)), text.substr(0, size));
}

LineResult scanIndentedLine(clang::Arch arch, std::string_view text) {
  if (text.empty())
    return LineTokens{};
  if (text.front() == '`')
    return scanQuotedLabel(arch, text);
  const std::size_t length = runLength<isWordChar>(text);
  if (length == 0)
    return LineTokens{};
  if (text[length - 1] == ':')
    return scanAfterLabel(arch, skipWhiteSpace(text.substr(length)), text.substr(0, length - 1));
  return scanAfterLabel(arch, text, std::nullopt);
}

} // namespace

std::string_view skipWhiteSpace(std::string_view text) {
  return text.substr(runLength<isSpaceChar>(text));
}

std::string_view skipLabelColon(std::string_view text) {
  if (text.starts_with(':'))
    text.remove_prefix(1);
  return skipWhiteSpace(text);
}

bool isLabelChar(char32_t c) { return !isSpaceChar(c) && c != U':' && c != U';'; }

bool isWordChar(char32_t c) { return !isSpaceChar(c) && c != U';'; }

std::string unterminatedLiteralMessage(char quote) {
  switch (quote) {
  case '`': return "expecting a ` (back-quote) to mark end of symbol";
  case '\'': return "expecting a ' (single-quote) to mark end of character literal";
  default: return "expecting a \" (double-quote) to mark end of string";
  }
}

std::expected<std::int64_t, std::string> quotedLiteralLength(char quote,
                                                             std::string_view afterQuote) {
  for (std::size_t i = 0; i < afterQuote.size(); ++i) {
    if (afterQuote[i] == quote)
      return static_cast<std::int64_t>(i) + 2;
    if (afterQuote[i] == '\\')
      ++i;
  }
  return std::unexpected(unterminatedLiteralMessage(quote));
}

std::expected<OperandEnd, std::string> operandLength(std::int64_t count, std::string_view text) {
  // Bytes of the operand up to its last byte that is not trailing white space.
  std::size_t kept = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char b = text[i];
    if (b == ';')
      break;
    if (b == ',') {
      const std::string_view rest = skipWhiteSpace(text.substr(i + 1));
      if (rest.empty() || rest.front() == ';')
        return std::unexpected(std::string("no operand after comma"));
      return OperandEnd{count + static_cast<std::int64_t>(kept), rest};
    }
    if (isQuote(b)) {
      const auto literal = quotedLiteralLength(b, text.substr(i + 1));
      if (!literal)
        return std::unexpected(literal.error());
      i += static_cast<std::size_t>(*literal);
      kept = i;
      continue;
    }
    ++i;
    if (!isTrimmedByte(b))
      kept = i;
  }
  return OperandEnd{count + static_cast<std::int64_t>(kept), {}};
}

LineResult scanLine(clang::Arch arch, std::string_view line) {
  if (line.empty() || line.front() == ';')
    return LineTokens{};
  if (line.front() == ':')
    return std::unexpected(std::string("unexpected colon at start of line"));
  if (line.front() == '`')
    return scanQuotedLabel(arch, line);
  std::size_t first = 0;
  if (isSpaceChar(decodeUtf8At(line, first)))
    return scanIndentedLine(arch, skipWhiteSpace(line));
  const std::size_t length = runLength<isLabelChar>(line);
  return scanAfterLabel(arch, skipLabelColon(line.substr(length)), line.substr(0, length));
}

// ---- Line markers ---------------------------------------------------------------

namespace {

bool isMarkerSpace(char32_t c) { return c == 0x20 || c == 0xA0 || (c >= 0x09 && c <= 0x0D); }

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The bytes a marker's quoted file name stands for. The preprocessor writes
// a backslash, a double quote, a tab and a line feed of a name as \\, \",
// \t and \n, and every other byte outside printable ASCII as a backslash and
// three octal digits (so "\303\234bung.s" names "Übung.s" in UTF-8).
std::string markerFileName(std::string_view quoted) {
  const std::string_view body = quoted.substr(1, quoted.size() - 2);
  std::string name;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      name += body[i];
      continue;
    }
    ++i;
    if (isOctalDigit(body[i])) {
      unsigned value = 0;
      for (int digits = 0; digits < 3 && i < body.size() && isOctalDigit(body[i]); ++digits, ++i)
        value = value * 8 + static_cast<unsigned>(body[i] - '0');
      name += static_cast<char>(value & 0xFF);
      --i;
      continue;
    }
    name += body[i] == 'n' ? '\n' : body[i] == 't' ? '\t' : body[i];
  }
  return name;
}

} // namespace

const parse::Parser<LineMarker>& scanLineMarker() {
  using namespace vornale::common::parse;
  static const Parser<LineMarker> parser = [] {
    const auto whiteSpaceChar = label("white space", satisfy(isMarkerSpace));
    const auto skipTrailingSpace = hidden(skipMany(whiteSpaceChar));
    // The run leaves "digit" pending, which the label turns into "the rest
    // of integer".
    const auto decimalInteger =
        label("integer", map(takeWhile1(isAsciiDigit, "digit"),
                             [](const std::string& digits) { return decodeDec<Integer>(digits); }));
    const auto integerField = decimalInteger << skipTrailingSpace;
    return Parser<LineMarker>(lift(
        [](const Integer& line, std::string file, std::vector<Integer> flags) {
          return LineMarker{lowInt64(line), std::move(file), std::move(flags)};
        },
        skipMany(whiteSpaceChar) >> integerField,
        map(match(parseQuotedString()),
            [](const std::pair<std::string, std::string>& quoted) {
              return markerFileName(quoted.first);
            }) << skipTrailingSpace,
        many(integerField)));
  }();
  return parser;
}

} // namespace vornale::translator::assembler
