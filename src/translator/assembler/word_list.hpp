#pragma once
// The code words of one assembled item, one expression per word. Nearly
// every item has a single word: it sits in the list itself, and only a
// longer list takes a block of its own, so that most items cost no
// allocation for their words and a list is no larger than a std::vector.
// Reads as a contiguous range of expressions; converts from and to
// std::vector, and compares with one by content.

#include "translator/expr/expr.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

class WordList {
public:
  using value_type = expr::Expr;
  using iterator = expr::Expr*;
  using const_iterator = const expr::Expr*;
  using size_type = std::size_t;

  WordList() noexcept {}
  WordList(std::initializer_list<expr::Expr> words) { append(words.begin(), words.end()); }
  template <std::input_iterator Iterator> WordList(Iterator first, Iterator last) {
    append(first, last);
  }
  WordList(const std::vector<expr::Expr>& words) { append(words.begin(), words.end()); }
  WordList(std::vector<expr::Expr>&& words) {
    append(std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
  }
  WordList(const WordList& other) { append(other.begin(), other.end()); }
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
    if (size_ != 0 || onHeap())
      release();
  }

  operator std::vector<expr::Expr>() const { return {begin(), end()}; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  expr::Expr* data() { return onHeap() ? many_ : &one_; }
  const expr::Expr* data() const { return onHeap() ? many_ : &one_; }
  expr::Expr* begin() { return data(); }
  expr::Expr* end() { return data() + size_; }
  const expr::Expr* begin() const { return data(); }
  const expr::Expr* end() const { return data() + size_; }
  expr::Expr& operator[](std::size_t index) { return data()[index]; }
  const expr::Expr& operator[](std::size_t index) const { return data()[index]; }
  const expr::Expr& front() const { return data()[0]; }
  const expr::Expr& back() const { return data()[size_ - 1]; }

  void reserve(std::size_t capacity) {
    if (capacity <= capacity_)
      return;
    if (capacity > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("WordList: more words than a list holds");
    expr::Expr* block = std::allocator<expr::Expr>().allocate(capacity);
    std::uninitialized_move_n(data(), size_, block);
    const std::uint32_t size = size_;
    release();
    many_ = block;
    size_ = size;
    capacity_ = static_cast<std::uint32_t>(capacity);
  }

  template <typename... Args> expr::Expr& emplace_back(Args&&... args) {
    if (size_ == capacity_) {
      // The new word is made before the words move, so that it may be made
      // of one of them.
      expr::Expr word(std::forward<Args>(args)...);
      reserve(2 * static_cast<std::size_t>(capacity_));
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
  // A capacity of one is the word held in place.
  bool onHeap() const { return capacity_ > 1; }

  // Makes the next word in room the list has.
  template <typename... Args> expr::Expr& place(Args&&... args) {
    expr::Expr* placed = std::construct_at(data() + size_, std::forward<Args>(args)...);
    ++size_;
    return *placed;
  }

  template <typename Iterator> void append(Iterator first, Iterator last) {
    if constexpr (std::forward_iterator<Iterator>)
      reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first)
      emplace_back(*first);
  }

  // Takes the words of `other`, which is left empty; this list is empty.
  void take(WordList& other) noexcept {
    if (other.onHeap()) {
      many_ = other.many_;
      capacity_ = other.capacity_;
    } else if (other.size_ == 1) {
      // A word moved from holds no node, so its storage is simply left to
      // be reused: destroying it would do nothing but cost a call on every
      // move of an item.
      std::construct_at(&one_, std::move(other.one_));
    }
    size_ = other.size_;
    other.size_ = 0;
    other.capacity_ = 1;
  }

  // Destroys the words and gives back their block: the list is empty.
  void release() noexcept {
    std::destroy_n(data(), size_);
    if (onHeap())
      std::allocator<expr::Expr>().deallocate(many_, capacity_);
    size_ = 0;
    capacity_ = 1;
  }

  union {
    expr::Expr one_;
    expr::Expr* many_;
  };
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 1;
};

} // namespace vornale::translator::assembler
