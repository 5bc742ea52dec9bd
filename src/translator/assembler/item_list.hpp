#pragma once
// The items of a data item, one per element. A list is built once with its
// items and keeps its length; the items may change in place. It is held in
// one block of the exact size that begins with the count, and the list
// itself is the address of its first item: every item of every section is
// as large as its largest kind, so a data item's list is kept as small as
// a pointer. Reads as a contiguous range; converts from std::vector and
// compares by content.

#include <algorithm>
#include <cstddef>
#include <new>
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
    std::byte* block = static_cast<std::byte*>(::operator new(blockSize(count)));
    T* items = reinterpret_cast<T*>(block + itemsOffset());
    try {
      std::uninitialized_copy(first, last, items);
    } catch (...) {
      ::operator delete(block, blockSize(count));
      throw;
    }
    std::construct_at(reinterpret_cast<std::uint32_t*>(block), static_cast<std::uint32_t>(count));
    items_ = items;
  }
  ItemList(const ItemList& other) : ItemList(other.begin(), other.end()) {}
  ItemList(ItemList&& other) noexcept : items_(std::exchange(other.items_, nullptr)) {}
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
    }
    return *this;
  }
  ~ItemList() { release(); }

  std::size_t size() const {
    return items_ ? *reinterpret_cast<const std::uint32_t*>(block()) : 0;
  }
  bool empty() const { return items_ == nullptr; }
  T* data() { return items_; }
  const T* data() const { return items_; }
  T* begin() { return items_; }
  T* end() { return items_ + size(); }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size(); }
  T& operator[](std::size_t index) { return items_[index]; }
  const T& operator[](std::size_t index) const { return items_[index]; }
  T& front() { return items_[0]; }
  const T& front() const { return items_[0]; }
  T& back() { return items_[size() - 1]; }
  const T& back() const { return items_[size() - 1]; }

  friend bool operator==(const ItemList& a, const ItemList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  // The count, then the items at the first place after it aligned for one
  // (a list may be declared where its item is not complete yet).
  static constexpr std::size_t itemsOffset() {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    return std::max(sizeof(std::uint32_t), alignof(T));
  }
  static std::size_t blockSize(std::size_t count) { return itemsOffset() + count * sizeof(T); }
  std::byte* block() const {
    return reinterpret_cast<std::byte*>(const_cast<T*>(items_)) - itemsOffset();
  }

  void release() noexcept {
    if (!items_)
      return;
    const std::size_t count = size();
    std::destroy_n(items_, count);
    ::operator delete(block(), blockSize(count));
    items_ = nullptr;
  }

  // Null for an empty list.
  T* items_ = nullptr;
};

} // namespace vornale::translator::assembler
