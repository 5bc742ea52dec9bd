#pragma once
// The back end's ordered maps and sets of signed 64-bit keys. They are
// persistent values: an update returns a new map or set and leaves the one
// it was made from valid and unchanged, and the two share every part of
// their trees that the update did not touch, so copying is cheap and old
// versions can be kept. Nothing in a map or set changes once it is made, so
// several threads may read one at once. They iterate in ascending signed
// order of the keys.
//
// The trees are big-endian Patricia tries over the keys with the sign bit
// flipped, so that unsigned order of the stored form is signed order: a
// branch splits its keys at their highest differing bit, which bounds the
// depth by the width of a key and makes the shape depend on the keys alone.
// Unions, intersections and differences walk both tries together and keep
// the subtrees that the other side does not reach.

#include "common/show.hpp"

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace vornale::translator::compiler {

template <typename V> class IntMap;
class IntSet;

namespace int_map_detail {

template <typename V> struct Node;
template <typename V> using NodePtr = std::shared_ptr<const Node<V>>;

// A leaf holds one entry (mask 0, prefix the key's stored form); a branch
// holds the keys that share `prefix` above the bit `mask`, those with the
// bit clear on its left.
template <typename V> struct Node {
  std::uint64_t prefix;
  std::uint64_t mask;
  std::size_t size;
  bool leaf() const { return mask == 0; }
};

template <typename V> struct Leaf : Node<V> {
  Leaf(std::uint64_t stored, std::int64_t key, V value)
      : Node<V>{stored, 0, 1}, entry(key, std::move(value)) {}
  std::pair<const std::int64_t, V> entry;
};

template <typename V> struct Branch : Node<V> {
  Branch(std::uint64_t prefix, std::uint64_t mask, NodePtr<V> l, NodePtr<V> r)
      : Node<V>{prefix, mask, l->size + r->size}, left(std::move(l)), right(std::move(r)) {}
  NodePtr<V> left, right;
};

template <typename V> const Leaf<V>& asLeaf(const Node<V>& n) {
  return static_cast<const Leaf<V>&>(n);
}
template <typename V> const Branch<V>& asBranch(const Node<V>& n) {
  return static_cast<const Branch<V>&>(n);
}

constexpr std::uint64_t signBit = std::uint64_t{1} << 63;

constexpr std::uint64_t stored(std::int64_t key) {
  return static_cast<std::uint64_t>(key) ^ signBit;
}

// The bits of `key` above the bit `mask`.
constexpr std::uint64_t maskAbove(std::uint64_t key, std::uint64_t mask) {
  return key & (~(mask - 1) ^ mask);
}
constexpr bool zeroAt(std::uint64_t key, std::uint64_t mask) { return (key & mask) == 0; }
// `key` lies outside the branch of `prefix` and `mask`.
constexpr bool outside(std::uint64_t key, std::uint64_t prefix, std::uint64_t mask) {
  return maskAbove(key, mask) != prefix;
}
// A branch at mask `a` holds more keys than one at `b`, which it may hold.
constexpr bool wider(std::uint64_t a, std::uint64_t b) { return a > b; }

template <typename V> NodePtr<V> leaf(std::int64_t key, V value) {
  return std::make_shared<const Leaf<V>>(stored(key), key, std::move(value));
}

template <typename V>
NodePtr<V> branch(std::uint64_t prefix, std::uint64_t mask, NodePtr<V> l, NodePtr<V> r) {
  return std::make_shared<const Branch<V>>(prefix, mask, std::move(l), std::move(r));
}

// The branch `node` with new sides: the node itself when they are its own,
// the other side when one of them is empty.
template <typename V> NodePtr<V> rebuilt(const NodePtr<V>& node, NodePtr<V> l, NodePtr<V> r) {
  if (!l)
    return r;
  if (!r)
    return l;
  const auto& b = asBranch(*node);
  if (l == b.left && r == b.right)
    return node;
  return branch(b.prefix, b.mask, std::move(l), std::move(r));
}

// The trie of two disjoint tries whose keys first differ above both.
template <typename V>
NodePtr<V> join(std::uint64_t p1, NodePtr<V> t1, std::uint64_t p2, NodePtr<V> t2) {
  const std::uint64_t mask = std::uint64_t{1} << (63 - std::countl_zero(p1 ^ p2));
  if (zeroAt(p1, mask))
    return branch(maskAbove(p1, mask), mask, std::move(t1), std::move(t2));
  return branch(maskAbove(p1, mask), mask, std::move(t2), std::move(t1));
}

// The leaf of the stored key `k`, as its pointer into the trie.
template <typename V> const NodePtr<V>* findLeaf(const NodePtr<V>& t, std::uint64_t k) {
  const NodePtr<V>* at = &t;
  while (*at && !(*at)->leaf()) {
    const auto& b = asBranch(**at);
    if (outside(k, b.prefix, b.mask))
      return nullptr;
    at = zeroAt(k, b.mask) ? &b.left : &b.right;
  }
  return *at && (*at)->prefix == k ? at : nullptr;
}

// `combine(new, old)` gives the value when the key is there already.
template <typename V, typename F>
NodePtr<V> insertWith(const NodePtr<V>& t, std::int64_t key, V value, F& combine) {
  const std::uint64_t k = stored(key);
  if (!t)
    return leaf(key, std::move(value));
  if (t->leaf()) {
    if (t->prefix == k)
      return leaf(key, combine(std::move(value), asLeaf(*t).entry.second));
    return join(k, leaf(key, std::move(value)), t->prefix, t);
  }
  const auto& b = asBranch(*t);
  if (outside(k, b.prefix, b.mask))
    return join(k, leaf(key, std::move(value)), b.prefix, t);
  if (zeroAt(k, b.mask))
    return branch(b.prefix, b.mask, insertWith(b.left, key, std::move(value), combine), b.right);
  return branch(b.prefix, b.mask, b.left, insertWith(b.right, key, std::move(value), combine));
}

template <typename V> NodePtr<V> erase(const NodePtr<V>& t, std::uint64_t k) {
  if (!t)
    return t;
  if (t->leaf())
    return t->prefix == k ? nullptr : t;
  const auto& b = asBranch(*t);
  if (outside(k, b.prefix, b.mask))
    return t;
  if (zeroAt(k, b.mask))
    return rebuilt(t, erase(b.left, k), b.right);
  return rebuilt(t, b.left, erase(b.right, k));
}

// The union; `combine(left, right)` gives the value of a key in both.
template <typename V, typename F>
NodePtr<V> unionWith(const NodePtr<V>& s, const NodePtr<V>& t, F& combine) {
  if (!s)
    return t;
  if (!t)
    return s;
  if (s->leaf()) {
    const auto& e = asLeaf(*s).entry;
    auto leftFirst = [&](V left, const V& right) { return combine(std::move(left), right); };
    return insertWith(t, e.first, e.second, leftFirst);
  }
  if (t->leaf()) {
    const auto& e = asLeaf(*t).entry;
    auto leftKept = [&](V right, const V& left) { return combine(left, std::move(right)); };
    return insertWith(s, e.first, e.second, leftKept);
  }
  const auto& a = asBranch(*s);
  const auto& b = asBranch(*t);
  if (wider(a.mask, b.mask)) {
    if (outside(b.prefix, a.prefix, a.mask))
      return join(a.prefix, s, b.prefix, t);
    if (zeroAt(b.prefix, a.mask))
      return branch(a.prefix, a.mask, unionWith(a.left, t, combine), a.right);
    return branch(a.prefix, a.mask, a.left, unionWith(a.right, t, combine));
  }
  if (wider(b.mask, a.mask)) {
    if (outside(a.prefix, b.prefix, b.mask))
      return join(a.prefix, s, b.prefix, t);
    if (zeroAt(a.prefix, b.mask))
      return branch(b.prefix, b.mask, unionWith(s, b.left, combine), b.right);
    return branch(b.prefix, b.mask, b.left, unionWith(s, b.right, combine));
  }
  if (a.prefix != b.prefix)
    return join(a.prefix, s, b.prefix, t);
  return branch(a.prefix, a.mask, unionWith(a.left, b.left, combine),
                unionWith(a.right, b.right, combine));
}

// The entries of `s` whose keys `t` has.
template <typename V, typename W>
NodePtr<V> intersection(const NodePtr<V>& s, const NodePtr<W>& t) {
  if (!s || !t)
    return nullptr;
  if (s->leaf())
    return findLeaf(t, s->prefix) ? s : nullptr;
  if (t->leaf()) {
    const auto* found = findLeaf(s, t->prefix);
    return found ? *found : nullptr;
  }
  const auto& a = asBranch(*s);
  const auto& b = asBranch(*t);
  if (wider(a.mask, b.mask)) {
    if (outside(b.prefix, a.prefix, a.mask))
      return nullptr;
    return intersection(zeroAt(b.prefix, a.mask) ? a.left : a.right, t);
  }
  if (wider(b.mask, a.mask)) {
    if (outside(a.prefix, b.prefix, b.mask))
      return nullptr;
    return intersection(s, zeroAt(a.prefix, b.mask) ? b.left : b.right);
  }
  if (a.prefix != b.prefix)
    return nullptr;
  return rebuilt(s, intersection(a.left, b.left), intersection(a.right, b.right));
}

// The entries of `s` whose keys `t` lacks.
template <typename V, typename W> NodePtr<V> difference(const NodePtr<V>& s, const NodePtr<W>& t) {
  if (!s || !t)
    return s;
  if (s->leaf())
    return findLeaf(t, s->prefix) ? nullptr : s;
  if (t->leaf())
    return erase(s, t->prefix);
  const auto& a = asBranch(*s);
  const auto& b = asBranch(*t);
  if (wider(a.mask, b.mask)) {
    if (outside(b.prefix, a.prefix, a.mask))
      return s;
    if (zeroAt(b.prefix, a.mask))
      return rebuilt(s, difference(a.left, t), a.right);
    return rebuilt(s, a.left, difference(a.right, t));
  }
  if (wider(b.mask, a.mask)) {
    if (outside(a.prefix, b.prefix, b.mask))
      return s;
    return difference(s, zeroAt(a.prefix, b.mask) ? b.left : b.right);
  }
  if (a.prefix != b.prefix)
    return s;
  return rebuilt(s, difference(a.left, b.left), difference(a.right, b.right));
}

// `f(key)` for every key of `t`.
template <typename V, typename F> void forEachKey(const NodePtr<V>& t, F& f) {
  if (!t)
    return;
  if (t->leaf()) {
    f(asLeaf(*t).entry.first);
    return;
  }
  forEachKey(asBranch(*t).left, f);
  forEachKey(asBranch(*t).right, f);
}

// `f(key)` for every key whose leaf `s` and `t` do not share: a key of one
// of them only, or one that each holds in a leaf of its own. A key may come
// twice. Shared subtrees are passed over.
template <typename V, typename F>
void forEachUnsharedKey(const NodePtr<V>& s, const NodePtr<V>& t, F& f) {
  if (s == t)
    return;
  if (!s || !t) {
    forEachKey(s ? s : t, f);
    return;
  }
  if (s->leaf() || t->leaf()) {
    const NodePtr<V>& single = s->leaf() ? s : t;
    const NodePtr<V>& other = s->leaf() ? t : s;
    const NodePtr<V>* found = findLeaf(other, single->prefix);
    if (found != nullptr && *found == single) {
      auto others = [&f, key = asLeaf(*single).entry.first](std::int64_t k) {
        if (k != key)
          f(k);
      };
      forEachKey(other, others);
      return;
    }
    forEachKey(s, f);
    forEachKey(t, f);
    return;
  }
  const auto& a = asBranch(*s);
  const auto& b = asBranch(*t);
  if (wider(a.mask, b.mask) && !outside(b.prefix, a.prefix, a.mask)) {
    const bool left = zeroAt(b.prefix, a.mask);
    forEachUnsharedKey(left ? a.left : a.right, t, f);
    forEachKey(left ? a.right : a.left, f);
    return;
  }
  if (wider(b.mask, a.mask) && !outside(a.prefix, b.prefix, b.mask)) {
    const bool left = zeroAt(a.prefix, b.mask);
    forEachUnsharedKey(s, left ? b.left : b.right, f);
    forEachKey(left ? b.right : b.left, f);
    return;
  }
  if (a.mask == b.mask && a.prefix == b.prefix) {
    forEachUnsharedKey(a.left, b.left, f);
    forEachUnsharedKey(a.right, b.right, f);
    return;
  }
  forEachKey(s, f);
  forEachKey(t, f);
}

// Every key of `s` is a key of `t`.
template <typename V, typename W> bool keysWithin(const NodePtr<V>& s, const NodePtr<W>& t) {
  if (!s)
    return true;
  if (!t || s->size > t->size)
    return false;
  if (s->leaf())
    return findLeaf(t, s->prefix) != nullptr;
  if (t->leaf())
    return false;
  const auto& a = asBranch(*s);
  const auto& b = asBranch(*t);
  if (wider(a.mask, b.mask))
    return false;
  if (wider(b.mask, a.mask))
    return !outside(a.prefix, b.prefix, b.mask) &&
           keysWithin(s, zeroAt(a.prefix, b.mask) ? b.left : b.right);
  return a.prefix == b.prefix && keysWithin(a.left, b.left) && keysWithin(a.right, b.right);
}

// The entries for which `keep(entry)` holds, and the others.
template <typename V, typename P>
std::pair<NodePtr<V>, NodePtr<V>> partition(const NodePtr<V>& t, P& keep) {
  if (!t)
    return {};
  if (t->leaf()) {
    if (keep(asLeaf(*t).entry))
      return {t, nullptr};
    return {nullptr, t};
  }
  const auto& b = asBranch(*t);
  auto [leftIn, leftOut] = partition(b.left, keep);
  auto [rightIn, rightOut] = partition(b.right, keep);
  return {rebuilt(t, std::move(leftIn), std::move(rightIn)),
          rebuilt(t, std::move(leftOut), std::move(rightOut))};
}

// The same trie with a value of `W` made by `to(entry)` for every entry.
template <typename W, typename V, typename F> NodePtr<W> mapped(const NodePtr<V>& t, F& to) {
  if (!t)
    return nullptr;
  if (t->leaf()) {
    const auto& e = asLeaf(*t).entry;
    return leaf<W>(e.first, to(e));
  }
  const auto& b = asBranch(*t);
  return branch<W>(b.prefix, b.mask, mapped<W>(b.left, to), mapped<W>(b.right, to));
}

// `f(key, value, acc)` from the largest key down to the smallest.
template <typename V, typename A, typename F> A foldDescending(const NodePtr<V>& t, A acc, F& f) {
  if (!t)
    return acc;
  if (t->leaf()) {
    const auto& e = asLeaf(*t).entry;
    return f(e.first, e.second, std::move(acc));
  }
  const auto& b = asBranch(*t);
  return foldDescending(b.left, foldDescending(b.right, std::move(acc), f), f);
}

template <typename V> bool equalTries(const NodePtr<V>& s, const NodePtr<V>& t) {
  if (s == t)
    return true;
  if (!s || !t || s->prefix != t->prefix || s->mask != t->mask || s->size != t->size)
    return false;
  if (s->leaf())
    return asLeaf(*s).entry.second == asLeaf(*t).entry.second;
  return equalTries(asBranch(*s).left, asBranch(*t).left) &&
         equalTries(asBranch(*s).right, asBranch(*t).right);
}

// The leaves from left to right: the leaf at hand and the right sides of
// the branches above it that are still to come (at most one per bit).
template <typename V> class Leaves {
public:
  Leaves() = default;
  explicit Leaves(const Node<V>* root) {
    if (root)
      descend(root);
  }
  const Leaf<V>* current() const { return current_; }
  void next() {
    current_ = nullptr;
    if (depth_ > 0)
      descend(pending_[--depth_]);
  }

private:
  void descend(const Node<V>* n) {
    while (!n->leaf()) {
      const auto& b = asBranch(*n);
      pending_[depth_++] = b.right.get();
      n = b.left.get();
    }
    current_ = &asLeaf(*n);
  }
  const Leaf<V>* current_ = nullptr;
  std::array<const Node<V>*, 64> pending_{};
  std::size_t depth_ = 0;
};

// The value of a set's entries.
struct Present {
  friend bool operator==(Present, Present) = default;
};

// What the free functions below need of the maps' and sets' tries.
struct Access {
  template <typename V> static const NodePtr<V>& root(const IntMap<V>& m) { return m.root_; }
  template <typename V> static IntMap<V> make(NodePtr<V> root) {
    return IntMap<V>(std::move(root));
  }
  static const NodePtr<Present>& root(const IntSet& s);
  static IntSet make(NodePtr<Present> root);
};

} // namespace int_map_detail

template <typename V> class IntMap {
public:
  using value_type = std::pair<const std::int64_t, V>;

  // Ascending in signed key order.
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = IntMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return leaves_.current()->entry; }
    pointer operator->() const { return &leaves_.current()->entry; }
    const_iterator& operator++() {
      leaves_.next();
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      leaves_.next();
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.leaves_.current() == b.leaves_.current();
    }

  private:
    friend class IntMap;
    explicit const_iterator(const int_map_detail::Node<V>* root) : leaves_(root) {}
    int_map_detail::Leaves<V> leaves_;
  };

  IntMap() = default;
  // A later entry for a key replaces an earlier one.
  IntMap(std::initializer_list<value_type> entries) {
    for (const auto& [key, value] : entries)
      *this = insert(key, value);
  }

  bool empty() const { return !root_; }
  std::size_t size() const { return root_ ? root_->size : 0; }

  // The value of `key`, or null; valid while a map sharing the entry lives.
  const V* find(std::int64_t key) const {
    const auto* found = int_map_detail::findLeaf(root_, int_map_detail::stored(key));
    return found ? &int_map_detail::asLeaf(**found).entry.second : nullptr;
  }
  bool contains(std::int64_t key) const { return find(key) != nullptr; }

  // The map with `value` at `key`, replacing a value there.
  [[nodiscard]] IntMap insert(std::int64_t key, V value) const {
    return insertWith([](V newer, const V&) { return newer; }, key, std::move(value));
  }
  // The map with `value` at `key`, or `combine(value, old)` when the key
  // has the value `old`.
  template <typename F>
  [[nodiscard]] IntMap insertWith(F combine, std::int64_t key, V value) const {
    return IntMap(int_map_detail::insertWith(root_, key, std::move(value), combine));
  }
  [[nodiscard]] IntMap erase(std::int64_t key) const {
    return IntMap(int_map_detail::erase(root_, int_map_detail::stored(key)));
  }

  const_iterator begin() const { return const_iterator(root_.get()); }
  const_iterator end() const { return const_iterator(); }

  // `f(key, value, acc)` over the entries from the largest key down,
  // starting with `init`: f(k1, v1, f(k2, v2, ... f(kn, vn, init))).
  template <typename A, typename F> A foldDescending(A init, F f) const {
    return int_map_detail::foldDescending(root_, std::move(init), f);
  }

  friend bool operator==(const IntMap& a, const IntMap& b) requires std::equality_comparable<V> {
    return int_map_detail::equalTries(a.root_, b.root_);
  }

private:
  friend struct int_map_detail::Access;
  explicit IntMap(int_map_detail::NodePtr<V> root) : root_(std::move(root)) {}
  int_map_detail::NodePtr<V> root_;
};

class IntSet {
public:
  // Ascending in signed order.
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::int64_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::int64_t*;
    using reference = const std::int64_t&;

    const_iterator() = default;
    reference operator*() const { return *keys_; }
    pointer operator->() const { return &*keys_; }
    const_iterator& operator++() {
      ++keys_;
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++keys_;
      return old;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

  private:
    friend class IntSet;
    // Reads the key of each entry of the underlying map.
    struct Keys {
      IntMap<int_map_detail::Present>::const_iterator at;
      const std::int64_t& operator*() const { return at->first; }
      void operator++() { ++at; }
      friend bool operator==(const Keys&, const Keys&) = default;
    };
    explicit const_iterator(IntMap<int_map_detail::Present>::const_iterator at) : keys_{at} {}
    Keys keys_;
  };

  IntSet() = default;
  IntSet(std::initializer_list<std::int64_t> keys);
  template <std::input_iterator It> IntSet(It first, It last) {
    for (; first != last; ++first)
      *this = insert(*first);
  }

  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  bool contains(std::int64_t key) const { return keys_.contains(key); }

  [[nodiscard]] IntSet insert(std::int64_t key) const;
  [[nodiscard]] IntSet erase(std::int64_t key) const;

  const_iterator begin() const { return const_iterator(keys_.begin()); }
  const_iterator end() const { return const_iterator(keys_.end()); }

  // `f(key, acc)` over the keys from the largest down, starting with `init`.
  template <typename A, typename F> A foldDescending(A init, F f) const {
    return keys_.foldDescending(std::move(init), [&](std::int64_t key, const auto&, A acc) {
      return f(key, std::move(acc));
    });
  }

  friend bool operator==(const IntSet&, const IntSet&) = default;

private:
  friend struct int_map_detail::Access;
  explicit IntSet(IntMap<int_map_detail::Present> keys) : keys_(std::move(keys)) {}
  IntMap<int_map_detail::Present> keys_;
};

namespace int_map_detail {

inline const NodePtr<Present>& Access::root(const IntSet& s) { return root(s.keys_); }
inline IntSet Access::make(NodePtr<Present> root) { return IntSet(make<Present>(std::move(root))); }

} // namespace int_map_detail

// The union; a key in both keeps the value of `a`.
template <typename V> IntMap<V> unite(const IntMap<V>& a, const IntMap<V>& b) {
  return uniteWith([](const V& left, const V&) { return left; }, a, b);
}

// The union; a key in both has the value `combine(value in a, value in b)`.
template <typename V, typename F>
IntMap<V> uniteWith(F combine, const IntMap<V>& a, const IntMap<V>& b) {
  using A = int_map_detail::Access;
  return A::make(int_map_detail::unionWith(A::root(a), A::root(b), combine));
}

// The entries of `a` whose keys `b` has.
template <typename V> IntMap<V> intersection(const IntMap<V>& a, const IntMap<V>& b) {
  using A = int_map_detail::Access;
  return A::make(int_map_detail::intersection(A::root(a), A::root(b)));
}

// The entries of `a` whose keys `b` lacks.
template <typename V> IntMap<V> difference(const IntMap<V>& a, const IntMap<V>& b) {
  using A = int_map_detail::Access;
  return A::make(int_map_detail::difference(A::root(a), A::root(b)));
}

// The keys whose entries `a` and `b` do not share: those of one map only,
// and those that the two hold apart, which includes every key updated since
// one was made from the other. Only the parts of the tries that differ are
// walked, so between two versions of a map the cost follows the updates.
template <typename V> IntSet unsharedKeys(const IntMap<V>& a, const IntMap<V>& b) {
  using A = int_map_detail::Access;
  IntSet keys;
  auto add = [&keys](std::int64_t k) { keys = keys.insert(k); };
  int_map_detail::forEachUnsharedKey(A::root(a), A::root(b), add);
  return keys;
}

// The entries of `m` whose keys are in `keys`.
template <typename V> IntMap<V> restrictKeys(const IntMap<V>& m, const IntSet& keys) {
  using A = int_map_detail::Access;
  return A::make(int_map_detail::intersection(A::root(m), A::root(keys)));
}

// The entries for which `keep(key, value)` holds, and the others.
template <typename V, typename P>
std::pair<IntMap<V>, IntMap<V>> partition(const IntMap<V>& m, P keep) {
  using A = int_map_detail::Access;
  auto byEntry = [&](const std::pair<const std::int64_t, V>& e) { return keep(e.first, e.second); };
  auto [in, out] = int_map_detail::partition(A::root(m), byEntry);
  return {A::make(std::move(in)), A::make(std::move(out))};
}

// The keys of `keys` that `m` has, sharing the parts of `keys`' trie that
// lie wholly within `m`.
template <typename V> IntSet keysPresentIn(const IntSet& keys, const IntMap<V>& m) {
  using A = int_map_detail::Access;
  return A::make(int_map_detail::intersection(A::root(keys), A::root(m)));
}

template <typename V> IntSet keysSet(const IntMap<V>& m) {
  using A = int_map_detail::Access;
  auto present = [](const auto&) { return int_map_detail::Present{}; };
  return A::make(int_map_detail::mapped<int_map_detail::Present>(A::root(m), present));
}

IntSet unite(const IntSet& a, const IntSet& b);
IntSet intersection(const IntSet& a, const IntSet& b);
IntSet difference(const IntSet& a, const IntSet& b);
// Every key of `a` is in `b`.
bool isSubsetOf(const IntSet& a, const IntSet& b);

// The keys for which `keep(key)` holds, and the others.
template <typename P> std::pair<IntSet, IntSet> partition(const IntSet& s, P keep) {
  using A = int_map_detail::Access;
  auto byKey = [&](const std::pair<const std::int64_t, int_map_detail::Present>& e) {
    return keep(e.first);
  };
  auto [in, out] = int_map_detail::partition(A::root(s), byKey);
  return {A::make(std::move(in)), A::make(std::move(out))};
}

// "fromList [(k,v),...]" and "fromList [k,...]" in ascending key order,
// parenthesised as an argument of a constructor.
template <typename V> void showsPrec(std::string& out, int prec, const IntMap<V>& m) {
  const bool parens = prec >= common::appPrec;
  if (parens)
    out += '(';
  out += "fromList ";
  common::showList(out, m);
  if (parens)
    out += ')';
}
void showsPrec(std::string& out, int prec, const IntSet& s);

} // namespace vornale::translator::compiler
