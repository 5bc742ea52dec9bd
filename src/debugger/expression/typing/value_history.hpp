#pragma once
// The value history's store: history number to value, as a persistent map.
// A copy shares everything with the map it was made from and costs the
// same however many values it holds; a change makes a new path of a few
// small nodes and leaves every other copy as it was. So each `print`, which
// records one value and hands the history to the expression it types,
// costs the same at the history's thousandth value as at its first. The
// variable objects' tree keeps its nodes and links in such maps too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {

// Keys are spread over a trie of 32-way nodes, five bits of the key a
// level, as deep as the largest key needs (at most 13 levels for 64 bits).
// Nodes are immutable once made and shared between copies.
template <typename V> class PersistentNumberMap {
public:
  using Entry = std::pair<const std::int64_t, V>;

  PersistentNumberMap() = default;
  PersistentNumberMap(std::initializer_list<std::pair<std::int64_t, V>> entries) {
    for (const auto& [number, value] : entries)
      insert_or_assign(number, value);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The value recorded under `number`; null when there is none. The
  // pointer stays good while this map or a copy of it lives.
  const V* find(std::int64_t number) const {
    const std::uint64_t key = static_cast<std::uint64_t>(number);
    if (root_ == nullptr || (levels_ < maxLevels && (key >> (bits * levels_)) != 0))
      return nullptr;
    const Node* node = root_.get();
    for (unsigned level = levels_; level-- > 1;) {
      node = node->children[slot(key, level)].get();
      if (node == nullptr)
        return nullptr;
    }
    const std::size_t at = slot(key, 0);
    return (node->present >> at & 1U) != 0 ? &node->values[at] : nullptr;
  }

  // Records `value` under `number`, in place of any value there.
  void insert_or_assign(std::int64_t number, V value) {
    const std::uint64_t key = static_cast<std::uint64_t>(number);
    if (root_ == nullptr)
      levels_ = 1;
    while (levels_ < maxLevels && (key >> (bits * levels_)) != 0) {
      // A new root above the old one, which stays its first child.
      if (root_ != nullptr) {
        auto grown = std::make_shared<Node>();
        grown->children[0] = std::move(root_);
        root_ = std::move(grown);
      }
      ++levels_;
    }
    bool added = false;
    root_ = withValue(root_.get(), levels_ - 1, key, std::move(value), added);
    if (added)
      ++size_;
  }

  // Removes the value under `number`, if any. A node left empty goes, so
  // that a map emptied again holds no nodes.
  void erase(std::int64_t number) {
    if (find(number) == nullptr)
      return;
    root_ = without(*root_, levels_ - 1, static_cast<std::uint64_t>(number));
    --size_;
  }

  // The largest number as unsigned; nothing for the empty map.
  std::optional<std::int64_t> largest() const {
    if (root_ == nullptr)
      return std::nullopt;
    const Node* node = root_.get();
    std::uint64_t key = 0;
    for (unsigned level = levels_; level-- > 1;) {
      std::size_t at = width;
      while (node->children[--at] == nullptr) {
      }
      key |= static_cast<std::uint64_t>(at) << (bits * level);
      node = node->children[at].get();
    }
    std::size_t at = width;
    while ((node->present >> --at & 1U) == 0) {
    }
    return static_cast<std::int64_t>(key | at);
  }

  // The entries in the order of their numbers as unsigned (the order of
  // the numbers for those that are not negative).
  std::vector<std::pair<std::int64_t, V>> entries() const {
    std::vector<std::pair<std::int64_t, V>> all;
    all.reserve(size_);
    if (root_ != nullptr)
      collect(*root_, levels_ - 1, 0, all);
    return all;
  }

  friend bool operator==(const PersistentNumberMap& a, const PersistentNumberMap& b) {
    return a.root_ == b.root_ || (a.size_ == b.size_ && a.entries() == b.entries());
  }

private:
  static constexpr unsigned bits = 5;
  static constexpr std::size_t width = std::size_t{1} << bits;
  static constexpr unsigned maxLevels = (64 + bits - 1) / bits;

  struct Node {
    // Below the lowest level: the subtrees.
    std::array<std::shared_ptr<const Node>, width> children{};
    // At the lowest level: the values, with a bit of `present` for each.
    std::array<V, width> values{};
    std::uint32_t present = 0;
  };

  static std::size_t slot(std::uint64_t key, unsigned level) {
    return static_cast<std::size_t>((key >> (bits * level)) & (width - 1));
  }

  // A copy of `node` (an empty node for none) at `level` with the value
  // recorded, the path below it copied the same way.
  static std::shared_ptr<const Node> withValue(const Node* node, unsigned level, std::uint64_t key,
                                               V value, bool& added) {
    auto copy = node != nullptr ? std::make_shared<Node>(*node) : std::make_shared<Node>();
    const std::size_t at = slot(key, level);
    if (level == 0) {
      added = (copy->present >> at & 1U) == 0;
      copy->values[at] = std::move(value);
      copy->present |= std::uint32_t{1} << at;
    } else {
      copy->children[at] =
          withValue(copy->children[at].get(), level - 1, key, std::move(value), added);
    }
    return copy;
  }

  // A copy of `node` at `level` without the value under `key`, which it
  // holds; null when nothing is left in it.
  static std::shared_ptr<const Node> without(const Node& node, unsigned level, std::uint64_t key) {
    auto copy = std::make_shared<Node>(node);
    const std::size_t at = slot(key, level);
    if (level == 0) {
      copy->values[at] = V{};
      copy->present &= ~(std::uint32_t{1} << at);
      return copy->present == 0 ? nullptr : copy;
    }
    copy->children[at] = without(*copy->children[at], level - 1, key);
    for (const auto& child : copy->children)
      if (child != nullptr)
        return copy;
    return nullptr;
  }

  static void collect(const Node& node, unsigned level, std::uint64_t prefix,
                      std::vector<std::pair<std::int64_t, V>>& all) {
    for (std::size_t at = 0; at < width; ++at) {
      const std::uint64_t key = prefix | (static_cast<std::uint64_t>(at) << (bits * level));
      if (level == 0) {
        if ((node.present >> at & 1U) != 0)
          all.emplace_back(static_cast<std::int64_t>(key), node.values[at]);
      } else if (node.children[at] != nullptr) {
        collect(*node.children[at], level - 1, key, all);
      }
    }
  }

  std::shared_ptr<const Node> root_;
  unsigned levels_ = 0;
  std::size_t size_ = 0;
};

} // namespace vornale::debugger::expression
