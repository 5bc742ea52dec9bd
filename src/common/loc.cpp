#include "common/loc.hpp"

#include "common/read_integer.hpp"
#include "common/string_literal.hpp"
#include "common/unicode.hpp"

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

  // A quoted text literal with every escape of the text form.
  std::optional<std::string> stringLiteral() {
    skipSpace();
    return readStringLiteralAt(text_, at_);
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
