#pragma once
// Places in the input: Pos (file, line, column; lines and columns count
// from 1), SourcePos (a Pos with the raw bytes of its source line, shared
// by every copy), and the two renderings used in messages. The file
// component is a type parameter: a file name in the translators and the
// tool exceptions, the debugger's source-file record in the debugger.

#include "common/bytes.hpp"
#include "common/show.hpp"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::common {

template <typename File = std::string> struct Pos {
  File posFile;
  std::int64_t posLine = 0;
  std::int64_t posCol = 0;

  friend bool operator==(const Pos&, const Pos&) = default;
  friend auto operator<=>(const Pos&, const Pos&) = default;
};

// An immutable byte string whose copies share one buffer: a source line is
// held once however many positions of items on it are copied around (a
// long line yields many words, each carrying its position). It may be a
// part of a larger shared text, such as one line of a whole source file,
// and then keeps that text alive.
class SharedBytes {
public:
  SharedBytes() = default;
  SharedBytes(const char* bytes) : SharedBytes(std::string_view(bytes)) {}
  SharedBytes(std::string_view bytes) : SharedBytes(Bytes(bytes)) {}
  SharedBytes(const Bytes& bytes) : SharedBytes(Bytes(bytes)) {}
  SharedBytes(Bytes&& bytes) {
    if (!bytes.empty()) {
      auto whole = std::make_shared<const Bytes>(std::move(bytes));
      *this = SharedBytes(whole, *whole);
    }
  }
  // `part` lies within `*text`.
  SharedBytes(const std::shared_ptr<const Bytes>& text, std::string_view part)
      : data_(part.empty() ? nullptr : std::shared_ptr<const char>(text, part.data())),
        size_(part.size()) {}

  std::string_view view() const { return {data_.get(), size_}; }
  operator std::string_view() const { return view(); }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // By content: unsigned bytes in order, a proper prefix first.
  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    return (a.data_ == b.data_ && a.size_ == b.size_) || a.view() == b.view();
  }
  friend std::strong_ordering operator<=>(const SharedBytes& a, const SharedBytes& b) {
    return a.view() <=> b.view();
  }

private:
  std::shared_ptr<const char> data_;
  std::size_t size_ = 0;
};

struct SourcePos {
  Pos<> sourcePosition;
  SharedBytes sourceText;

  friend bool operator==(const SourcePos&, const SourcePos&) = default;
  friend std::strong_ordering operator<=>(const SourcePos&, const SourcePos&) = default;
};

// The position of a value that has no real input position.
inline constinit const Pos<> unknownLoc{"internal", 0, 0};

// "file:line:col".
std::string showPosition(const Pos<>& pos);

// "file:line: ", the prefix of a diagnostic line; the column is not shown.
std::string showDiagPosition(const Pos<>& pos);

// "Pos {posFile = \"a.s\", posLine = 12, posCol = 7}", parenthesised as a
// constructor argument.
template <typename File> void showsPrec(std::string& out, int prec, const Pos<File>& pos) {
  showRecord(out, prec, "Pos", field("posFile", pos.posFile), field("posLine", pos.posLine),
             field("posCol", pos.posCol));
}

// "SourcePos {sourcePosition = Pos {...}, sourceText = \"...\"}", the text
// shown byte by byte.
void showsPrec(std::string& out, int prec, const SourcePos& pos);

// The inverse of the text form of a file-name position: white space between
// tokens and any number of enclosing parentheses are accepted; lines and
// columns may be negative, decimal, or hexadecimal after "0x" or octal
// after "0o", and must fit 64 bits. Anything else gives nothing.
std::optional<Pos<>> readPos(std::string_view text);

// The same for the list form "[Pos {...},Pos {...}]".
std::optional<std::vector<Pos<>>> readPosList(std::string_view text);

// Generic traversal: type, constructor and field names, and the fields in
// declaration order handed to a visitor.
inline constexpr std::array<std::string_view, 3> posFieldNames = {"posFile", "posLine", "posCol"};
inline constexpr std::array<std::string_view, 2> sourcePosFieldNames = {"sourcePosition",
                                                                        "sourceText"};

template <typename File> std::string_view dataTypeName(const Pos<File>&) { return "Pos"; }
template <typename File> std::string_view constructorName(const Pos<File>&) { return "Pos"; }
template <typename File> std::span<const std::string_view> constructorFieldNames(const Pos<File>&) {
  return posFieldNames;
}
template <typename File, typename Visitor>
void forEachField(const Pos<File>& pos, Visitor&& visit) {
  visit(pos.posFile);
  visit(pos.posLine);
  visit(pos.posCol);
}

inline std::string_view dataTypeName(const SourcePos&) { return "SourcePos"; }
inline std::string_view constructorName(const SourcePos&) { return "SourcePos"; }
inline std::span<const std::string_view> constructorFieldNames(const SourcePos&) {
  return sourcePosFieldNames;
}
template <typename Visitor> void forEachField(const SourcePos& pos, Visitor&& visit) {
  visit(pos.sourcePosition);
  visit(pos.sourceText);
}

} // namespace vornale::common
