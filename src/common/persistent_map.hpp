#pragma once
// An ordered map as a persistent balanced tree: a copy shares every node
// with the map it was made from and costs the same however many entries it
// holds; an insertion or removal makes a new path of a few nodes from the
// root and leaves every other copy as it was. Iteration, lookup and
// equality are those of `std::map`.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vornale::common {

// An iterator holds the way from the root to its entry in place down to
// `InlineDepth` nodes (a map of millions of entries is not deeper), and on
// the heap beyond, so that a look-up allocates nothing.
template <typename K, typename V, std::size_t InlineDepth = 32> class PersistentMap {
  struct Node;
  using Link = std::shared_ptr<const Node>;

public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<const K, V>;

  // In key order; stays good while this map or a copy of it lives.
  class const_iterator {
  public:
    using value_type = PersistentMap::value_type;
    using reference = const value_type&;
    using pointer = const value_type*;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    reference operator*() const { return path_.back()->entry; }
    pointer operator->() const { return &path_.back()->entry; }
    const_iterator& operator++() {
      const Node* at = path_.back();
      if (at->right != nullptr) {
        descendLeft(at->right.get());
        return *this;
      }
      // Up to the first ancestor reached from its left.
      path_.pop_back();
      while (!path_.empty() && path_.back()->right.get() == at) {
        at = path_.back();
        path_.pop_back();
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.path_.empty() ? b.path_.empty()
                             : !b.path_.empty() && a.path_.back() == b.path_.back();
    }

  private:
    friend class PersistentMap;
    void descendLeft(const Node* node) {
      for (; node != nullptr; node = node->left.get())
        path_.push_back(node);
    }
    // The nodes from the root to the entry.
    class Path {
    public:
      void push_back(const Node* node) {
        if (size_ < inlineDepth)
          inline_[size_] = node;
        else
          deeper_.push_back(node);
        ++size_;
      }
      void pop_back() {
        --size_;
        if (size_ >= inlineDepth)
          deeper_.pop_back();
      }
      const Node* back() const {
        return size_ <= inlineDepth ? inline_[size_ - 1] : deeper_.back();
      }
      bool empty() const { return size_ == 0; }

    private:
      static constexpr std::size_t inlineDepth = InlineDepth;
      std::array<const Node*, inlineDepth> inline_{};
      std::vector<const Node*> deeper_;
      std::size_t size_ = 0;
    };
    // From the root to the entry; empty at the end.
    Path path_;
  };
  using iterator = const_iterator;

  PersistentMap() = default;
  PersistentMap(std::initializer_list<value_type> entries) {
    for (const auto& [key, value] : entries)
      insert_or_assign(key, value);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  const_iterator begin() const {
    const_iterator it;
    it.descendLeft(root_.get());
    return it;
  }
  const_iterator end() const { return {}; }

  const_iterator find(const K& key) const {
    const_iterator it;
    for (const Node* node = root_.get(); node != nullptr;) {
      it.path_.push_back(node);
      if (key < node->entry.first)
        node = node->left.get();
      else if (node->entry.first < key)
        node = node->right.get();
      else
        return it;
    }
    return end();
  }
  bool contains(const K& key) const { return lookUp(key) != nullptr; }
  const V& at(const K& key) const {
    if (const Node* node = lookUp(key))
      return node->entry.second;
    throw std::out_of_range("PersistentMap::at: no such key");
  }

  // Records the value under the key, in place of any value there.
  void insert_or_assign(const K& key, V value) {
    bool added = false;
    root_ = withEntry(root_, key, std::move(value), added);
    if (added)
      ++size_;
  }
  // Records the entry unless the key has one; whether it did.
  bool emplace(const K& key, V value) {
    if (contains(key))
      return false;
    insert_or_assign(key, std::move(value));
    return true;
  }
  // The value under the key, a default one recorded when there is none.
  // The path to it is made anew, so that the reference reaches this map
  // alone; it stays good until the map is changed or copied.
  V& operator[](const K& key) {
    const Node* found = lookUp(key);
    insert_or_assign(key, found != nullptr ? found->entry.second : V{});
    return const_cast<V&>(lookUp(key)->entry.second);
  }
  // Changes the value under the key where it lies, by change(value), when
  // this map alone holds the way to it: no copy of the map shares a node
  // from the root to the entry, so that no copy sees the change, and no
  // node is made. Whether it did; with a key without entry, or a way that
  // a copy shares, the map is left as it was, for the caller to change the
  // value by insert_or_assign. No other thread may copy this map meanwhile.
  template <typename F> bool changeWhereUnshared(const K& key, F&& change) {
    const Link* link = &root_;
    while (*link != nullptr && link->use_count() == 1) {
      const Node* node = link->get();
      if (key < node->entry.first) {
        link = &node->left;
      } else if (node->entry.first < key) {
        link = &node->right;
      } else {
        // Every node is made mutable (`made`): only the links are const.
        std::invoke(std::forward<F>(change), const_cast<V&>(node->entry.second));
        return true;
      }
    }
    return false;
  }
  // Removes the key's entry; the number of entries removed.
  std::size_t erase(const K& key) {
    if (!contains(key))
      return 0;
    root_ = without(root_, key);
    --size_;
    return 1;
  }

  friend bool operator==(const PersistentMap& a, const PersistentMap& b) {
    return a.root_ == b.root_ || sameEntries(a, b);
  }
  friend bool operator==(const PersistentMap& a, const std::map<K, V>& b) {
    return sameEntries(a, b);
  }

private:
  struct Node {
    value_type entry;
    Link left;
    Link right;
    std::int32_t height = 1;
  };

  template <typename Other> static bool sameEntries(const PersistentMap& a, const Other& b) {
    if (a.size() != b.size())
      return false;
    auto other = b.begin();
    for (const value_type& entry : a)
      if (!(entry.first == other->first && entry.second == (other++)->second))
        return false;
    return true;
  }

  const Node* lookUp(const K& key) const {
    const Node* node = root_.get();
    while (node != nullptr && (key < node->entry.first || node->entry.first < key))
      node = key < node->entry.first ? node->left.get() : node->right.get();
    return node;
  }

  static std::int32_t heightOf(const Link& node) { return node ? node->height : 0; }

  static Link made(value_type entry, Link left, Link right) {
    const std::int32_t height = std::max(heightOf(left), heightOf(right)) + 1;
    return std::make_shared<Node>(
        Node{std::move(entry), std::move(left), std::move(right), height});
  }

  // The node over its two subtrees, whose heights differ by two at most,
  // rotated so that they differ by one at most.
  static Link balanced(value_type entry, Link left, Link right) {
    if (heightOf(left) > heightOf(right) + 1) {
      if (heightOf(left->left) >= heightOf(left->right))
        return made(left->entry, left->left, made(std::move(entry), left->right, std::move(right)));
      return made(left->right->entry, made(left->entry, left->left, left->right->left),
                  made(std::move(entry), left->right->right, std::move(right)));
    }
    if (heightOf(right) > heightOf(left) + 1) {
      if (heightOf(right->right) >= heightOf(right->left))
        return made(right->entry, made(std::move(entry), std::move(left), right->left),
                    right->right);
      return made(right->left->entry, made(std::move(entry), std::move(left), right->left->left),
                  made(right->entry, right->left->right, right->right));
    }
    return made(std::move(entry), std::move(left), std::move(right));
  }

  static Link withEntry(const Link& node, const K& key, V value, bool& added) {
    if (node == nullptr) {
      added = true;
      return made(value_type{key, std::move(value)}, nullptr, nullptr);
    }
    if (key < node->entry.first)
      return balanced(node->entry, withEntry(node->left, key, std::move(value), added),
                      node->right);
    if (node->entry.first < key)
      return balanced(node->entry, node->left,
                      withEntry(node->right, key, std::move(value), added));
    return made(value_type{key, std::move(value)}, node->left, node->right);
  }

  // The subtree without its least entry, which `least` receives.
  static Link withoutLeast(const Link& node, const Node*& least) {
    if (node->left == nullptr) {
      least = node.get();
      return node->right;
    }
    return balanced(node->entry, withoutLeast(node->left, least), node->right);
  }

  // The subtree without the key, which it holds.
  static Link without(const Link& node, const K& key) {
    if (key < node->entry.first)
      return balanced(node->entry, without(node->left, key), node->right);
    if (node->entry.first < key)
      return balanced(node->entry, node->left, without(node->right, key));
    if (node->left == nullptr)
      return node->right;
    if (node->right == nullptr)
      return node->left;
    const Node* least = nullptr;
    Link right = withoutLeast(node->right, least);
    return balanced(least->entry, node->left, std::move(right));
  }

  Link root_;
  std::size_t size_ = 0;
};

} // namespace vornale::common
