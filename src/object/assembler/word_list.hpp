#pragma once
// The code words of one assembled item, one expression per word. Nearly
// every item has a single word: it sits in the list itself, and only a
// longer list takes a block of its own, so that most items cost no
// allocation for their words and a list is no larger than one expression.
// Reads as a contiguous range of expressions; converts from and to
// std::vector, and compares with one by content.

#include "object/expr/expr.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

// A list is the room of one expression: the word itself, held in place, or
// a block's address tagged in its lowest bit, with the count and the
// capacity of the block (none for an empty list). An expression begins
// with the address of its node, or zero for a plain value: a node is
// aligned, so that bit is never set in a word held in place (the tests
// check this of every kind of expression).
class WordList {
public:
  using value_type = expr::Expr;
  using iterator = expr::Expr*;
  using const_iterator = const expr::Expr*;
  using size_type = std::size_t;

  WordList() noexcept { std::construct_at(&block_); }
  WordList(std::initializer_list<expr::Expr> words) : WordList() {
    append(words.begin(), words.end());
  }
  template <std::input_iterator Iterator> WordList(Iterator first, Iterator last) : WordList() {
    append(first, last);
  }
  WordList(const std::vector<expr::Expr>& words) : WordList() {
    append(words.begin(), words.end());
  }
  WordList(std::vector<expr::Expr>&& words) : WordList() {
    append(std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
  }
  WordList(const WordList& other) : WordList() { append(other.begin(), other.end()); }
  WordList(WordList&& other) noexcept { take(other); }
  WordList& operator=(const WordList& other) {
    if (this != &other) {
      WordList copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  WordList& operator=(WordList&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~WordList() {
    // Most lists that go have been moved from and hold nothing.
    if (inPlace() || hasBlock())
      release();
  }

  operator std::vector<expr::Expr>() const { return {begin(), end()}; }

  std::size_t size() const { return inPlace() ? 1 : block_.size; }
  bool empty() const { return size() == 0; }
  expr::Expr* data() { return inPlace() ? &one_ : blockWords(); }
  const expr::Expr* data() const { return inPlace() ? &one_ : blockWords(); }
  expr::Expr* begin() { return data(); }
  expr::Expr* end() { return data() + size(); }
  const expr::Expr* begin() const { return data(); }
  const expr::Expr* end() const { return data() + size(); }
  expr::Expr& operator[](std::size_t index) { return data()[index]; }
  const expr::Expr& operator[](std::size_t index) const { return data()[index]; }
  const expr::Expr& front() const { return data()[0]; }
  const expr::Expr& back() const { return data()[size() - 1]; }

  void reserve(std::size_t capacity) {
    if (capacity <= this->capacity())
      return;
    if (capacity > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("WordList: more words than a list holds");
    expr::Expr* block = std::allocator<expr::Expr>().allocate(capacity);
    const std::size_t size = this->size();
    std::uninitialized_move_n(data(), size, block);
    release();
    block_.words = reinterpret_cast<std::uintptr_t>(block) | blockTag;
    block_.size = static_cast<std::uint32_t>(size);
    block_.capacity = static_cast<std::uint32_t>(capacity);
  }

  template <typename... Args> expr::Expr& emplace_back(Args&&... args) {
    const std::size_t size = this->size();
    if (size == capacity()) {
      // The new word is made before the words move, so that it may be made
      // of one of them.
      expr::Expr word(std::forward<Args>(args)...);
      reserve(2 * size);
      return place(std::move(word));
    }
    return place(std::forward<Args>(args)...);
  }
  void push_back(const expr::Expr& word) { emplace_back(word); }
  void push_back(expr::Expr&& word) { emplace_back(std::move(word)); }

  friend bool operator==(const WordList& a, const WordList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const WordList& a, const std::vector<expr::Expr>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  static constexpr std::uintptr_t blockTag = 1;

  // The words in a block of their own, or none yet.
  struct Block {
    std::uintptr_t words = blockTag;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
  };
  static_assert(sizeof(Block) == sizeof(expr::Expr) && alignof(Block) == alignof(expr::Expr));

  // Whether the one word is held in place: the lowest bit of the first
  // word of the room, read as bytes whichever form the room holds.
  bool inPlace() const {
    std::uintptr_t first = 0;
    std::memcpy(&first, static_cast<const void*>(this), sizeof first);
    return (first & blockTag) == 0;
  }
  bool hasBlock() const { return !inPlace() && block_.words != blockTag; }
  expr::Expr* blockWords() const { return reinterpret_cast<expr::Expr*>(block_.words & ~blockTag); }
  // Room for one word in place while the list is empty.
  std::size_t capacity() const {
    return inPlace() ? 1 : std::max<std::size_t>(1, block_.capacity);
  }

  // Makes the next word in room the list has.
  template <typename... Args> expr::Expr& place(Args&&... args) {
    if (!inPlace() && !hasBlock())
      return *std::construct_at(&one_, std::forward<Args>(args)...);
    expr::Expr* placed = std::construct_at(blockWords() + block_.size, std::forward<Args>(args)...);
    ++block_.size;
    return *placed;
  }

  template <typename Iterator> void append(Iterator first, Iterator last) {
    if constexpr (std::forward_iterator<Iterator>)
      reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first)
      emplace_back(*first);
  }

  // Takes the words of `other`, which is left empty; this list's room
  // holds nothing to destroy.
  void take(WordList& other) noexcept {
    if (other.inPlace()) {
      // A word moved from holds no node, so its room is simply taken over
      // as an empty list: destroying it would do nothing but cost a call on
      // every move of an item.
      std::construct_at(&one_, std::move(other.one_));
    } else {
      std::construct_at(&block_, other.block_);
    }
    std::construct_at(&other.block_);
  }

  // Destroys the words and gives back their block: the list is empty.
  void release() noexcept {
    if (inPlace()) {
      std::destroy_at(&one_);
    } else if (hasBlock()) {
      std::destroy_n(blockWords(), block_.size);
      std::allocator<expr::Expr>().deallocate(blockWords(), block_.capacity);
    }
    std::construct_at(&block_);
  }

  union {
    expr::Expr one_;
    Block block_;
  };
};

static_assert(sizeof(WordList) == sizeof(expr::Expr));

} // namespace vornale::translator::assembler
