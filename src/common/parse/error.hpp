#pragma once
// Parse errors of the parser kernel: positions, the items an error names,
// the error record and its multi-line rendering.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

namespace vornale::common::parse {

// Where a parser stands in its input: the offset in bytes from the start of
// the input, and the line and column, both counted from 1. A line feed
// starts a new line; a tab moves to the next tab stop; every other
// character moves one column.
struct Position {
  std::size_t offset = 0;
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

// A position together with the name of its source (which may be empty).
struct SourcePos {
  std::string sourceName;
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  friend auto operator<=>(const SourcePos&, const SourcePos&) = default;
};

// The items an error names as unexpected or expected: characters of the
// input (one or more), a label naming a construct, or the end of the input.
struct Tokens {
  std::u32string chars;
  friend auto operator<=>(const Tokens&, const Tokens&) = default;
};
struct Label {
  std::string text;
  friend auto operator<=>(const Label&, const Label&) = default;
};
struct EndOfInput {
  friend auto operator<=>(const EndOfInput&, const EndOfInput&) = default;
};
using ErrorItem = std::variant<Tokens, Label, EndOfInput>;

inline ErrorItem tokenItem(char32_t c) { return Tokens{std::u32string(1, c)}; }

// A small ordered set kept as a sorted vector: the item sets of errors hold
// a handful of entries and are built and merged on every failed alternative.
template <typename T> class FlatSet {
public:
  FlatSet() = default;
  FlatSet(std::initializer_list<T> items) {
    for (const T& item : items)
      insert(item);
  }

  void insert(T item) {
    auto at = std::lower_bound(items_.begin(), items_.end(), item);
    if (at == items_.end() || *at != item)
      items_.insert(at, std::move(item));
  }

  // Adds every element of `other`.
  void merge(const FlatSet& other) {
    if (other.items_.empty())
      return;
    if (items_.empty()) {
      items_ = other.items_;
      return;
    }
    std::vector<T> joined;
    joined.reserve(items_.size() + other.items_.size());
    std::set_union(items_.begin(), items_.end(), other.items_.begin(), other.items_.end(),
                   std::back_inserter(joined));
    items_ = std::move(joined);
  }
  void merge(FlatSet&& other) {
    if (items_.empty())
      items_ = std::move(other.items_);
    else
      merge(static_cast<const FlatSet&>(other));
  }

  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  bool contains(const T& item) const {
    return std::binary_search(items_.begin(), items_.end(), item);
  }
  void clear() { items_.clear(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  friend bool operator==(const FlatSet&, const FlatSet&) = default;

private:
  std::vector<T> items_;
};

using ItemSet = FlatSet<ErrorItem>;
// Failures raised explicitly, by their message texts.
using MessageSet = FlatSet<std::string>;

// A failed parse: where it failed, what was found there, what would have
// been accepted, and the messages of explicit failures.
struct ParseError {
  SourcePos pos;
  ItemSet unexpected;
  ItemSet expected;
  MessageSet custom;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// The text of an item: "end of input", a label's own text, a single
// character by its name ("tab", "space", "null (control character)", ...)
// or between single quotes, carriage return and line feed as
// "crlf newline", other character runs between double quotes.
std::string errorItemText(const ErrorItem& item);

// The texts of a set of items, sorted by character code, each text once.
using ItemRendering = std::string (*)(const ErrorItem&);
std::vector<std::string> errorItemTexts(const ItemSet& items, ItemRendering render = errorItemText);

// Joins texts as a list of alternatives: one alone, two with " or ", more
// with ", " and ", or " before the last.
std::string orList(const std::vector<std::string>& texts);

// "name:line:col", or "line:col" when the source has no name.
std::string sourcePosText(const SourcePos& pos);

// The error on lines of its own, each ended by a line feed: "unexpected "
// and the list of unexpected items, "expecting " and the list of expected
// items, then every message; "unknown parse error" when nothing is named.
// For example "unexpected '3'\nexpecting '0', '1', or '2'\n".
std::string errorTextMultiLine(const ParseError& error);

// The same after a line with the position and a colon.
std::string errorTextMultiLinePos(const ParseError& error);

} // namespace vornale::common::parse
