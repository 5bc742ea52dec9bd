#include "common/show.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"

#include <algorithm>
#include <array>

namespace vornale::common {

namespace {

constexpr std::array<std::string_view, 32> controlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",   "n",
    "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Appends one character of a literal whose delimiter is `quote`; `next` is
// the character after it (0 at the end), for the "\&" separators. A
// character for which `plain` holds is written as itself.
void showLiteralChar(std::string& out, char32_t c, char32_t next, char32_t quote,
                     bool (*plain)(char32_t) = nullptr) {
  if (c == quote || c == U'\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (plain && plain(c)) {
    appendUtf8(out, c);
  } else if (c >= 32 && c <= 126) {
    out += static_cast<char>(c);
  } else if (c == 127) {
    out += "\\DEL";
  } else if (c < 32) {
    out += '\\';
    out += controlNames[c];
    if (c == 14 && next == U'H')
      out += "\\&";
  } else {
    out += '\\';
    out += std::to_string(static_cast<std::uint32_t>(c));
    if (isAsciiDigit(next))
      out += "\\&";
  }
}

// The characters between the quotes of a double-quoted literal; the
// closing quote follows the last, so no separator goes after it.
void showCodePointsBody(std::string& out, const std::u32string& text,
                        bool (*plain)(char32_t) = nullptr) {
  for (std::size_t i = 0; i < text.size(); ++i)
    showLiteralChar(out, text[i], i + 1 < text.size() ? text[i + 1] : 0, U'"', plain);
}

} // namespace

void showCodePointsLiteral(std::string& out, const std::u32string& text) {
  out += '"';
  showCodePointsBody(out, text);
  out += '"';
}

void showStringLiteral(std::string& out, std::string_view utf8) {
  showCodePointsLiteral(out, decodeUtf8(utf8));
}

void showStringLiteralBody(std::string& out, std::string_view utf8, bool (*plain)(char32_t)) {
  showCodePointsBody(out, decodeUtf8(utf8), plain);
}

std::string readableText(std::string_view utf8, bool (*plain)(char32_t)) {
  const std::u32string text = decodeUtf8(utf8);
  if (!firstIllFormedUtf8(utf8) && std::ranges::all_of(text, plain))
    return std::string(utf8);
  std::string out;
  showCodePointsBody(out, text, plain);
  return out;
}

void showBytesLiteral(std::string& out, std::string_view bytes) {
  std::u32string text;
  text.reserve(bytes.size());
  for (char b : bytes)
    text += static_cast<char32_t>(static_cast<unsigned char>(b));
  showCodePointsLiteral(out, text);
}

void showCharLiteral(std::string& out, char32_t c) {
  out += '\'';
  showLiteralChar(out, c, 0, U'\'');
  out += '\'';
}

void showParen(std::string& out, bool parens, std::string_view text) {
  if (parens)
    out += '(';
  out += text;
  if (parens)
    out += ')';
}

namespace show_detail {

void showsPrec(std::string& out, int prec, const Integer& v) {
  showParen(out, sgn(v) < 0 && prec > 6, v.get_str());
}

} // namespace show_detail
} // namespace vornale::common
