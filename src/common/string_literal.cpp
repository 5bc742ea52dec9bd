#include "common/string_literal.hpp"

#include "common/read_integer.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

#include <array>
#include <cstdint>

namespace vornale::common {

namespace {

class LiteralReader {
public:
  LiteralReader(std::string_view text, std::size_t& at) : text_(text), at_(at) {}

  std::optional<std::string> literal() {
    if (at_ >= text_.size() || text_[at_] != '"')
      return std::nullopt;
    ++at_;
    std::u32string chars;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return encodeUtf8(chars);
      }
      if (c != '\\') {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\\')
          ++at_;
        chars += decodeUtf8(text_.substr(start, at_ - start));
        continue;
      }
      ++at_;
      if (!escape(chars))
        return std::nullopt;
    }
    return std::nullopt;
  }

private:
  // After a backslash: appends the character the escape stands for, if any.
  bool escape(std::u32string& chars) {
    if (at_ >= text_.size())
      return false;
    const char c = text_[at_];
    static constexpr std::string_view singles = "abfnrtv\\\"'";
    static constexpr std::u32string_view singleChars = U"\a\b\f\n\r\t\v\\\"'";
    if (const auto i = singles.find(c); i != std::string_view::npos) {
      ++at_;
      chars += singleChars[i];
      return true;
    }
    if (c == '&') {
      ++at_;
      return true;
    }
    if (isAsciiSpace(c)) {
      while (at_ < text_.size() && isAsciiSpace(text_[at_]))
        ++at_;
      return at_ < text_.size() && text_[at_++] == '\\';
    }
    if (c == '^') {
      if (at_ + 1 >= text_.size() || text_[at_ + 1] < '@' || text_[at_ + 1] > '_')
        return false;
      chars += static_cast<char32_t>(text_[at_ + 1] - '@');
      at_ += 2;
      return true;
    }
    if (c == 'x' || c == 'o' || isAsciiDigit(static_cast<unsigned char>(c)))
      return numericEscape(chars);
    return asciiNameEscape(chars);
  }

  bool numericEscape(std::u32string& chars) {
    int base = 10;
    if (text_[at_] == 'x' || text_[at_] == 'o') {
      base = text_[at_] == 'x' ? 16 : 8;
      ++at_;
    }
    std::uint32_t code = 0;
    const std::size_t start = at_;
    while (at_ < text_.size() && digitValue(text_[at_]) < base) {
      code = code * static_cast<std::uint32_t>(base) +
             static_cast<std::uint32_t>(digitValue(text_[at_]));
      if (code > 0x10FFFF)
        return false;
      ++at_;
    }
    if (at_ == start)
      return false;
    chars += static_cast<char32_t>(code);
    return true;
  }

  // The ASCII control names; the longest name that matches wins, so "SOH"
  // is read before "SO".
  bool asciiNameEscape(std::u32string& chars) {
    static constexpr std::array<std::string_view, 34> names = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",
        "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
        "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP",  "DEL"};
    std::size_t best = names.size();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (text_.substr(at_, names[i].size()) == names[i] &&
          (best == names.size() || names[i].size() > names[best].size()))
        best = i;
    if (best == names.size())
      return false;
    at_ += names[best].size();
    chars += best < 32 ? static_cast<char32_t>(best) : best == 32 ? U' ' : U'\x7f';
    return true;
  }

  std::string_view text_;
  std::size_t& at_;
};

} // namespace

std::optional<std::string> readStringLiteralAt(std::string_view text, std::size_t& at) {
  return LiteralReader(text, at).literal();
}

std::optional<std::string> readStringLiteral(std::string_view text) {
  std::size_t at = 0;
  auto literal = readStringLiteralAt(text, at);
  if (!literal || at != text.size())
    return std::nullopt;
  return literal;
}

} // namespace vornale::common
