#include "common/loc.hpp"

#include "common/read_integer.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace vornale::common {

std::string showPosition(const Pos<>& pos) {
  return pos.posFile + ":" + std::to_string(pos.posLine) + ":" + std::to_string(pos.posCol);
}

std::string showDiagPosition(const Pos<>& pos) {
  return pos.posFile + ":" + std::to_string(pos.posLine) + ": ";
}

namespace {

// The source line as a literal in which every byte is one character.
struct ByteText {
  std::string_view bytes;
};
void showsPrec(std::string& out, int, const ByteText& text) { showBytesLiteral(out, text.bytes); }

// ASCII classes, whatever locale the process has set: the text forms are
// ASCII.
bool isAsciiDigitByte(char c) { return isAsciiDigit(static_cast<unsigned char>(c)); }
bool isIdentChar(char c) {
  return isAsciiDigitByte(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '\'';
}

// Reads the text form of positions back: a cursor over the input with one
// reader per token kind; each returns false (or nothing) on a mismatch.
class PosReader {
public:
  explicit PosReader(std::string_view text) : text_(text) {}

  bool atEnd() {
    skipSpace();
    return at_ == text_.size();
  }

  // Any number of parentheses around "Pos {...}".
  std::optional<Pos<>> pos() {
    if (symbol('(')) {
      auto inner = pos();
      if (!inner || !symbol(')'))
        return std::nullopt;
      return inner;
    }
    Pos<> p;
    if (!keyword("Pos") || !symbol('{') || !fieldStart("posFile"))
      return std::nullopt;
    auto file = stringLiteral();
    if (!file || !symbol(',') || !fieldStart("posLine"))
      return std::nullopt;
    auto line = integer();
    if (!line || !symbol(',') || !fieldStart("posCol"))
      return std::nullopt;
    auto col = integer();
    if (!col || !symbol('}'))
      return std::nullopt;
    return Pos<>{std::move(*file), *line, *col};
  }

  std::optional<std::vector<Pos<>>> posList() {
    std::vector<Pos<>> out;
    if (!symbol('['))
      return std::nullopt;
    if (symbol(']'))
      return out;
    do {
      auto p = pos();
      if (!p)
        return std::nullopt;
      out.push_back(std::move(*p));
    } while (symbol(','));
    if (!symbol(']'))
      return std::nullopt;
    return out;
  }

private:
  void skipSpace() {
    while (at_ < text_.size() && isAsciiSpace(text_[at_]))
      ++at_;
  }

  bool symbol(char c) {
    skipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // A whole identifier token equal to `word`.
  bool keyword(std::string_view word) {
    skipSpace();
    std::size_t end = at_;
    while (end < text_.size() && isIdentChar(text_[end]))
      ++end;
    if (text_.substr(at_, end - at_) != word)
      return false;
    at_ = end;
    return true;
  }

  bool fieldStart(std::string_view name) { return keyword(name) && symbol('='); }

  std::optional<std::int64_t> integer() { return readIntegerAt(text_, at_); }

  static int digitValue(char c) {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return 99;
  }

  // A quoted text literal with every escape of the text form and the rest
  // of the literal syntax: "\^X" controls, "\x" and "\o" codes, "\&" and
  // gaps of white space between two backslashes.
  std::optional<std::string> stringLiteral() {
    if (!symbol('"'))
      return std::nullopt;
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
      skipSpace();
      return at_ < text_.size() && text_[at_++] == '\\';
    }
    if (c == '^') {
      if (at_ + 1 >= text_.size() || text_[at_ + 1] < '@' || text_[at_ + 1] > '_')
        return false;
      chars += static_cast<char32_t>(text_[at_ + 1] - '@');
      at_ += 2;
      return true;
    }
    if (c == 'x' || c == 'o' || isAsciiDigitByte(c))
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
  std::size_t at_ = 0;
};

} // namespace

void showsPrec(std::string& out, int prec, const SourcePos& pos) {
  showRecord(out, prec, "SourcePos", field("sourcePosition", pos.sourcePosition),
             field("sourceText", ByteText{pos.sourceText}));
}

std::optional<Pos<>> readPos(std::string_view text) {
  PosReader reader(text);
  auto pos = reader.pos();
  if (!pos || !reader.atEnd())
    return std::nullopt;
  return pos;
}

std::optional<std::vector<Pos<>>> readPosList(std::string_view text) {
  PosReader reader(text);
  auto list = reader.posList();
  if (!list || !reader.atEnd())
    return std::nullopt;
  return list;
}

} // namespace vornale::common
