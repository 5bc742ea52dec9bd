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
#include <utility>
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
// sets of errors hold a handful of entries and are mostly copied from the
// parsers that expect them, so copies cost no allocation.
//
// Sets are merged on every failed alternative, and most merged sets are
// never read: a label or a later error further on replaces them. A merge
// therefore only records the other set's shared vectors; the union is
// formed when the set is first read. A set with merges pending is read
// from one thread at a time (the sets that grammars keep are never merged
// into, and reading them changes nothing).
template <typename T> class FlatSet {
public:
  FlatSet() = default;
  FlatSet(std::initializer_list<T> items);
  // A copy shares the union, formed first.
  FlatSet(const FlatSet& other);
  FlatSet(FlatSet&&) noexcept = default;
  FlatSet& operator=(const FlatSet& other);
  FlatSet& operator=(FlatSet&&) noexcept = default;

  void insert(T item);

  // Adds every element of `other`.
  void merge(const FlatSet& other);
  // The same, taking over `other`'s parts when it holds more: a set that
  // gathers the errors of many alternatives is merged into each new one.
  void merge(FlatSet&& other);

  bool empty() const { return !items_ && !pending_; }
  std::size_t size() const;
  bool contains(const T& item) const;
  void clear() {
    items_.reset();
    pending_.reset();
  }
  const T* begin() const;
  const T* end() const { return begin() + size(); }

  friend bool operator==(const FlatSet& a, const FlatSet& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  using Items = std::shared_ptr<const std::vector<T>>; // never empty

  void share(std::vector<T> items);

  std::size_t pendingCount() const { return pending_ ? pending_->size() : 0; }

  // Records a part of the union; a part the set already holds adds nothing.
  void add(const Items& part);

  // Forms the union of the pending parts.
  void settle() const;

  mutable Items items_; // null when empty
  // The parts merged in and not yet joined to items_; null when none.
  mutable std::unique_ptr<std::vector<Items>> pending_;
};

// The operations are defined out of the class, so that the two sets below,
// compiled once in error.cpp, are not compiled again in every source that
// parses.

template <typename T> FlatSet<T>::FlatSet(std::initializer_list<T> items) {
  std::vector<T> sorted(items);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  share(std::move(sorted));
}

template <typename T>
FlatSet<T>::FlatSet(const FlatSet& other) : items_((other.settle(), other.items_)) {}

template <typename T> FlatSet<T>& FlatSet<T>::operator=(const FlatSet& other) {
  if (this != &other) {
    other.settle();
    items_ = other.items_;
    pending_.reset();
  }
  return *this;
}

template <typename T> void FlatSet<T>::insert(T item) {
  if (contains(item))
    return;
  std::vector<T> grown(begin(), end());
  grown.insert(std::lower_bound(grown.begin(), grown.end(), item), std::move(item));
  share(std::move(grown));
}

template <typename T> void FlatSet<T>::merge(const FlatSet& other) {
  if (other.items_)
    add(other.items_);
  if (other.pending_)
    for (const Items& part : *other.pending_)
      add(part);
}

template <typename T> void FlatSet<T>::merge(FlatSet&& other) {
  if (other.pendingCount() > pendingCount())
    std::swap(*this, other);
  merge(std::as_const(other));
}

template <typename T> std::size_t FlatSet<T>::size() const {
  settle();
  return items_ ? items_->size() : 0;
}

template <typename T> bool FlatSet<T>::contains(const T& item) const {
  return std::binary_search(begin(), end(), item);
}

template <typename T> const T* FlatSet<T>::begin() const {
  settle();
  return items_ ? items_->data() : nullptr;
}

template <typename T> void FlatSet<T>::share(std::vector<T> items) {
  pending_.reset();
  if (items.empty())
    items_.reset();
  else
    items_ = std::make_shared<const std::vector<T>>(std::move(items));
}

template <typename T> void FlatSet<T>::add(const Items& part) {
  if (!items_) {
    if (!pending_) {
      items_ = part;
      return;
    }
  } else if (part == items_) {
    return;
  }
  if (!pending_)
    pending_ = std::make_unique<std::vector<Items>>();
  else if (std::find(pending_->begin(), pending_->end(), part) != pending_->end())
    return;
  pending_->push_back(part);
}

template <typename T> void FlatSet<T>::settle() const {
  if (!pending_)
    return;
  std::vector<T> joined = items_ ? *items_ : std::vector<T>{};
  for (const Items& part : *pending_)
    joined.insert(joined.end(), part->begin(), part->end());
  std::sort(joined.begin(), joined.end());
  joined.erase(std::unique(joined.begin(), joined.end()), joined.end());
  pending_.reset();
  items_ = std::make_shared<const std::vector<T>>(std::move(joined));
}

using ItemSet = FlatSet<ErrorItem>;
// Failures raised explicitly, by their message texts.
using MessageSet = FlatSet<std::string>;

extern template class FlatSet<ErrorItem>;
extern template class FlatSet<std::string>;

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
