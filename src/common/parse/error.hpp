#pragma once
// Parse errors of the parser kernel: positions, the items an error names,
// the error record and its multi-line rendering.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vornale::common::parse {

// Where a parser stands in its input: the offset in bytes from the start of
// the input, and the line and column, both counted from 1. A line feed
// starts a new line; a tab moves to the next tab stop; every other
// character moves one column. The source is the input's own name (0) or
// one that a parser gave to the text from here on (see Input).
struct Position {
  std::size_t offset = 0;
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::uint32_t source = 0;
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

// A small ordered set kept as a sorted vector that copies share: the item
// sets of errors hold a handful of entries, are built and merged on every
// failed alternative, and are mostly copied from the parsers that expect
// them, so copies cost no allocation.
template <typename T> class FlatSet {
public:
  FlatSet() = default;
  FlatSet(std::initializer_list<T> items) {
    std::vector<T> sorted(items);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    share(std::move(sorted));
  }

  void insert(T item) {
    if (contains(item))
      return;
    std::vector<T> grown(begin(), end());
    grown.insert(std::lower_bound(grown.begin(), grown.end(), item), std::move(item));
    share(std::move(grown));
  }

  // Adds every element of `other`.
  void merge(const FlatSet& other) {
    if (other.empty() || items_ == other.items_ ||
        std::includes(begin(), end(), other.begin(), other.end()))
      return;
    if (std::includes(other.begin(), other.end(), begin(), end())) {
      items_ = other.items_;
      return;
    }
    std::vector<T> joined;
    joined.reserve(size() + other.size());
    std::set_union(begin(), end(), other.begin(), other.end(), std::back_inserter(joined));
    share(std::move(joined));
  }

  bool empty() const { return !items_; }
  std::size_t size() const { return items_ ? items_->size() : 0; }
  bool contains(const T& item) const { return std::binary_search(begin(), end(), item); }
  void clear() { items_.reset(); }
  const T* begin() const { return items_ ? items_->data() : nullptr; }
  const T* end() const { return begin() + size(); }

  friend bool operator==(const FlatSet& a, const FlatSet& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  void share(std::vector<T> items) {
    if (items.empty())
      items_.reset();
    else
      items_ = std::make_shared<const std::vector<T>>(std::move(items));
  }

  std::shared_ptr<const std::vector<T>> items_; // null when empty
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
