#pragma once
// The items of a data item, one per element. A list is built once with its
// items and keeps its length; the items may change in place. It is held in
// one block of the exact size, and the list itself is a pointer and a
// count: every item of every section is as large as its largest kind, so a
// data item's list is kept as small as a word list. Reads as a contiguous
// range; converts from std::vector and compares by content.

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

template <typename T> class ItemList {
public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using size_type = std::size_t;

  ItemList() noexcept = default;
  ItemList(std::initializer_list<T> items) : ItemList(items.begin(), items.end()) {}
  ItemList(const std::vector<T>& items) : ItemList(items.begin(), items.end()) {}
  ItemList(std::vector<T>&& items)
      : ItemList(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())) {}
  // From a range whose length is known before it is read.
  template <std::input_iterator Iterator>
  requires std::sized_sentinel_for<Iterator, Iterator>
  ItemList(Iterator first, Iterator last) {
    const auto count = static_cast<std::size_t>(std::distance(first, last));
    if (count == 0)
      return;
    if (count > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("ItemList: more items than a list holds");
    T* block = std::allocator<T>().allocate(count);
    try {
      std::uninitialized_copy(first, last, block);
    } catch (...) {
      std::allocator<T>().deallocate(block, count);
      throw;
    }
    items_ = block;
    size_ = static_cast<std::uint32_t>(count);
  }
  ItemList(const ItemList& other) : ItemList(other.begin(), other.end()) {}
  ItemList(ItemList&& other) noexcept
      : items_(std::exchange(other.items_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  ItemList& operator=(const ItemList& other) {
    if (this != &other) {
      ItemList copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  ItemList& operator=(ItemList&& other) noexcept {
    if (this != &other) {
      release();
      items_ = std::exchange(other.items_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~ItemList() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return items_; }
  const T* data() const { return items_; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }
  T& operator[](std::size_t index) { return items_[index]; }
  const T& operator[](std::size_t index) const { return items_[index]; }
  T& front() { return items_[0]; }
  const T& front() const { return items_[0]; }
  T& back() { return items_[size_ - 1]; }
  const T& back() const { return items_[size_ - 1]; }

  friend bool operator==(const ItemList& a, const ItemList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  void release() noexcept {
    if (!items_)
      return;
    std::destroy_n(items_, size_);
    std::allocator<T>().deallocate(items_, size_);
    items_ = nullptr;
    size_ = 0;
  }

  T* items_ = nullptr;
  std::uint32_t size_ = 0;
};

} // namespace vornale::translator::assembler
