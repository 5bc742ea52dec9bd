#pragma once
// The register description of a target, as the register allocator, the
// calling conventions, spilling and register-variable selection read it:
// what a target's class keys and registers must offer, register halves,
// register classes (compared and shown by their key alone), class pools,
// split descriptions and class trees; the decomposition of a register into
// its elementary parts; the relations of classes through the parts they
// occupy; and the overlap groups from which the class pools are formed.
//
// A target chooses two types: a class key type K (one value per register
// class) and a register type R (one value per register, pairs and other
// composite registers included). Sets of register numbers are `IntSet`s; a
// register's number is its position in the target's register list.

#include "common/enum.hpp"
#include "common/lazy.hpp"
#include "common/show.hpp"
#include "translator/compiler/int_map.hpp"

#include <algorithm>
#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg {

namespace register_detail {

using common::show_detail::showsPrec;

template <typename T>
concept HasTextForm = requires(std::string& out, int prec, const T& v) {
  showsPrec(out, prec, v);
};

[[noreturn]] void toNumFailed(const std::string& reg, const std::string& regMap);
[[noreturn]] void lookupFailed(const std::string& reg, const std::string& table);
[[noreturn]] void regPartsDiverges(const std::string& reg);
[[noreturn]] void worstCacheOutOfRange(const std::string& key1, const std::string& key2);

} // namespace register_detail

// ---------------------------------------------------------------------------
// What a target's types offer

// How the register description numbers the keys of a class key type: a
// key's enumeration number in both directions, its position among the keys
// from a lower bound (the index by which class arrays are laid out) with the
// number of positions between two bounds, and the keys between two bounds
// in position order. An enumeration of
// common/enum.hpp has them from its EnumInfo: its integer code, and its
// declaration position. Another key type specialises this.
template <typename K> struct ClassKeyTraits {};

template <common::Enumeration K> struct ClassKeyTraits<K> {
  static std::int64_t number(K k) { return common::fromEnum(k); }
  static K fromNumber(std::int64_t n) { return common::toEnum<K>(n); }
  static std::int64_t index(K low, K k) { return common::ordinal(k) - common::ordinal(low); }
  static std::int64_t rangeSize(K low, K high) {
    return std::max<std::int64_t>(0, common::ordinal(high) - common::ordinal(low) + 1);
  }
  static std::vector<K> keysFromTo(K low, K high) { return common::enumFromTo(low, high); }
};

// A class key type: ordered, shown at a precedence, numbered both ways and
// indexed by position.
template <typename K>
concept RegClassKey = std::copyable<K> && std::totally_ordered<K> && std::three_way_comparable<K> &&
    register_detail::HasTextForm<K> && requires(const K& k, std::int64_t n) {
  { ClassKeyTraits<K>::number(k) } -> std::same_as<std::int64_t>;
  { ClassKeyTraits<K>::fromNumber(n) } -> std::same_as<K>;
  { ClassKeyTraits<K>::index(k, k) } -> std::same_as<std::int64_t>;
  { ClassKeyTraits<K>::rangeSize(k, k) } -> std::same_as<std::int64_t>;
  { ClassKeyTraits<K>::keysFromTo(k, k) } -> std::same_as<std::vector<K>>;
};

template <RegClassKey K> std::int64_t keyNumber(const K& k) { return ClassKeyTraits<K>::number(k); }
template <RegClassKey K> K keyOfNumber(std::int64_t n) { return ClassKeyTraits<K>::fromNumber(n); }
// The position of `k` counted from `low`; outside 0 .. keyRangeSize - 1
// when `k` lies outside the bounds.
template <RegClassKey K> std::int64_t keyIndex(const K& low, const K& k) {
  return ClassKeyTraits<K>::index(low, k);
}
template <RegClassKey K> std::int64_t keyRangeSize(const K& low, const K& high) {
  return ClassKeyTraits<K>::rangeSize(low, high);
}
template <RegClassKey K> std::vector<K> keyRange(const K& low, const K& high) {
  return ClassKeyTraits<K>::keysFromTo(low, high);
}

// A register type: ordered, shown at a precedence, and with the operations
// found beside the type (by argument-dependent lookup):
//   regParts1(r)    one level of decomposition, the registers r consists
//                   of; an indivisible register gives the list of itself;
//   lowRegPart(r)   the low half of a composite register, if it has one;
//   highRegPart(r)  the high half, likewise;
//   regWidth(r)     the register's width.
template <typename R>
concept TargetRegister = std::copyable<R> && std::totally_ordered<R> &&
    register_detail::HasTextForm<R> && requires(const R& r) {
  { regParts1(r) } -> std::convertible_to<std::vector<R>>;
  { lowRegPart(r) } -> std::convertible_to<std::optional<R>>;
  { highRegPart(r) } -> std::convertible_to<std::optional<R>>;
  { regWidth(r) } -> std::convertible_to<std::int64_t>;
};

// ---------------------------------------------------------------------------
// The description's types

// One half of a composite register; High orders before Low.
enum class RegPart : std::uint8_t { High, Low };

// The half operation that `part` names: highRegPart for High, lowRegPart
// for Low.
template <TargetRegister R> auto partfunc(RegPart part) {
  return [part](const R& r) -> std::optional<R> {
    return part == RegPart::High ? highRegPart(r) : lowRegPart(r);
  };
}

// A register class. Only the key is needed to make one: the three sets are
// computed when first read, so that a class naming a register the target
// does not list fails only the reads that need its number.
template <RegClassKey K, typename R> struct RegClass {
  K rcKey;
  // The numbers of the elementary parts of the class's registers.
  common::Lazy<IntSet> rcAliasParts;
  // The numbers of every register that shares an elementary part with a
  // register of the class.
  common::Lazy<IntSet> rcAliasSet;
  // The numbers of the class's registers.
  common::Lazy<IntSet> rcRegs;
  // The registers in the target's order, never empty; one listed twice
  // counts twice in rcLength.
  std::vector<R> rcRegList;
  std::int64_t rcLength;
  // The width of the first register.
  std::int64_t rcSize;

  // A class is its key: the other fields play no part.
  friend bool operator==(const RegClass& a, const RegClass& b) { return a.rcKey == b.rcKey; }
  friend auto operator<=>(const RegClass& a, const RegClass& b) { return a.rcKey <=> b.rcKey; }
};

// The text form of the class's key.
template <RegClassKey K, typename R> std::string rcName(const RegClass<K, R>& c) {
  return common::show(c.rcKey);
}

// The class's name at every precedence.
template <RegClassKey K, typename R>
void showsPrec(std::string& out, int, const RegClass<K, R>& c) {
  out += rcName(c);
}

// Of two classes with equal keys, `min` gives the first and `max` the
// second.
template <RegClassKey K, typename R>
const RegClass<K, R>& min(const RegClass<K, R>& a, const RegClass<K, R>& b) {
  return a.rcKey > b.rcKey ? b : a;
}
template <RegClassKey K, typename R>
const RegClass<K, R>& max(const RegClass<K, R>& a, const RegClass<K, R>& b) {
  return a.rcKey > b.rcKey ? a : b;
}

// The class with `f` applied to each of its registers. The other fields are
// the class's own, so the sets, the length and the size stay as they were
// even when `f` maps two registers to one.
template <RegClassKey K, typename R, typename F>
auto mapRegs(F f, const RegClass<K, R>& c)
    -> RegClass<K, std::remove_cvref_t<std::invoke_result_t<F&, const R&>>> {
  std::vector<std::remove_cvref_t<std::invoke_result_t<F&, const R&>>> regs;
  regs.reserve(c.rcRegList.size());
  for (const R& r : c.rcRegList)
    regs.push_back(f(r));
  return {c.rcKey, c.rcAliasParts, c.rcAliasSet, c.rcRegs, std::move(regs), c.rcLength, c.rcSize};
}

// The class with every register replaced by `value`, the other fields kept.
template <RegClassKey K, typename R, typename R2>
RegClass<K, R2> replaceRegs(const R2& value, const RegClass<K, R>& c) {
  return {c.rcKey,
          c.rcAliasParts,
          c.rcAliasSet,
          c.rcRegs,
          std::vector<R2>(c.rcRegList.size(), value),
          c.rcLength,
          c.rcSize};
}

// A numbered group of classes that share register parts (numbered from 1);
// in the description its members are class keys. A pool is its number.
template <typename M> struct RegClassPool {
  std::int64_t poolKey;
  std::vector<M> poolMembers;

  friend bool operator==(const RegClassPool& a, const RegClassPool& b) {
    return a.poolKey == b.poolKey;
  }
};

// "RegClassPool {poolKey = N, poolMembers = [...]}", parenthesised as an
// argument of a constructor.
template <typename M> void showsPrec(std::string& out, int prec, const RegClassPool<M>& p) {
  common::showRecord(out, prec, "RegClassPool", common::field("poolKey", p.poolKey),
                     common::field("poolMembers", p.poolMembers));
}

// How a target splits the values of a class into part classes: the part
// classes in order, and how a register of the class is made from one
// register of each part class (in that order).
template <RegClassKey K, typename R> struct SplitRegClass {
  std::vector<K> splitParts;
  std::function<R(const std::vector<R>&)> splitMerge;
};

// A vertex of a class tree: the keys of the classes with identical
// alias-part sets (never empty, the most recently added first) and the
// subtrees, whose alias-part sets are disjoint strict subsets of its own.
template <RegClassKey K> struct ClassTree;
template <RegClassKey K> using ClassTreePtr = std::shared_ptr<const ClassTree<K>>;

template <RegClassKey K> struct ClassTree {
  std::vector<K> label;
  std::vector<ClassTreePtr<K>> children;
};

// The class forest and the two maps derived from it, both keyed by the
// enumeration number of a class key.
template <RegClassKey K> struct RegClassTrees {
  std::vector<ClassTreePtr<K>> rctClassTrees;
  // The whole tree that holds the class.
  IntMap<ClassTreePtr<K>> rctRootMap;
  // The subtrees from the class's vertex up to the root of its tree.
  IntMap<std::vector<ClassTreePtr<K>>> rctVertexPaths;
};

// A target's definition of one class: its key and its registers.
template <typename K, typename R> using RegClassDef = std::pair<K, std::vector<R>>;

// ---------------------------------------------------------------------------
// Registers by number

// The number of `r` in the target's register map; a register the map lacks
// is an internal error that shows the register and the whole map.
template <typename R> std::int64_t toNum(const std::map<R, std::int64_t>& regMap, const R& r) {
  const auto found = regMap.find(r);
  if (found == regMap.end())
    register_detail::toNumFailed(common::show(r), common::show(regMap));
  return found->second;
}

// The entry of `r` in a table kept per register; a register the table
// lacks is an internal error that shows the register and the table.
template <typename R, typename V> const V& lookupReg(const std::map<R, V>& table, const R& r) {
  const auto found = table.find(r);
  if (found == table.end())
    register_detail::lookupFailed(common::show(r), common::show(table));
  return found->second;
}

// ---------------------------------------------------------------------------
// Register parts and tuples

// The elementary parts of `r`: starting from regParts1(r), every element is
// replaced by its own regParts1, in order, pass after pass, until a pass
// leaves the list as it was. Duplicates stay; an element whose regParts1 is
// empty drops out. A decomposition that ends needs no more passes than the
// distinct registers it meets (each pass that changes the list goes one
// level deeper through registers that decompose further, and there are no
// cycles among them); one that needs more goes round a cycle and is an
// internal error.
template <TargetRegister R> std::vector<R> regParts(const R& r) {
  std::vector<R> parts = regParts1(r);
  std::set<R> met(parts.begin(), parts.end());
  for (std::size_t pass = 1;; ++pass) {
    std::vector<R> next;
    for (const R& part : parts) {
      const std::vector<R> sub = regParts1(part);
      next.insert(next.end(), sub.begin(), sub.end());
    }
    if (next == parts)
      return parts;
    if (pass > met.size())
      register_detail::regPartsDiverges(common::show(r));
    met.insert(next.begin(), next.end());
    parts = std::move(next);
  }
}

namespace register_detail {

template <typename T, std::size_t> using Same = T;

// Consecutive tuples of as many elements as `I` has; fewer elements left
// over at the end are dropped.
template <typename T, std::size_t... I>
std::vector<std::tuple<Same<T, I>...>> grabTuples(const std::vector<T>& xs,
                                                  std::index_sequence<I...>) {
  constexpr std::size_t n = sizeof...(I);
  std::vector<std::tuple<Same<T, I>...>> tuples;
  tuples.reserve(xs.size() / n);
  for (std::size_t at = 0; at + n <= xs.size(); at += n)
    tuples.emplace_back(xs[at + I]...);
  return tuples;
}

} // namespace register_detail

// Consecutive pairs, quads and octets of a list, first element first; the
// elements left over at the end are dropped.
template <typename T> std::vector<std::pair<T, T>> grabPairs(const std::vector<T>& xs) {
  std::vector<std::pair<T, T>> pairs;
  pairs.reserve(xs.size() / 2);
  for (std::size_t at = 0; at + 2 <= xs.size(); at += 2)
    pairs.emplace_back(xs[at], xs[at + 1]);
  return pairs;
}
template <typename T> auto grabQuads(const std::vector<T>& xs) {
  return register_detail::grabTuples(xs, std::make_index_sequence<4>{});
}
template <typename T> auto grabOctets(const std::vector<T>& xs) {
  return register_detail::grabTuples(xs, std::make_index_sequence<8>{});
}

// f applied to the elements of a 4-tuple, and of an 8-tuple.
template <typename F, typename Tuple>
requires(std::tuple_size_v<Tuple> == 4) decltype(auto) uncurry4(F&& f, const Tuple& t) {
  return std::apply(std::forward<F>(f), t);
}
template <typename F, typename Tuple>
requires(std::tuple_size_v<Tuple> == 8) decltype(auto) uncurry8(F&& f, const Tuple& t) {
  return std::apply(std::forward<F>(f), t);
}

// ---------------------------------------------------------------------------
// Class relations

// The classes occupy a common elementary part.
template <RegClassKey K, typename R>
bool rcAliases(const RegClass<K, R>& a, const RegClass<K, R>& b) {
  return !intersection(a.rcAliasParts.get(), b.rcAliasParts.get()).empty();
}

// One class's parts lie within the other's (either way round; b's are not
// read when a's lie within them).
template <RegClassKey K, typename R>
bool aliasContained(const RegClass<K, R>& a, const RegClass<K, R>& b) {
  const IntSet& partsA = a.rcAliasParts.get();
  return isSubsetOf(partsA, b.rcAliasParts.get()) || isSubsetOf(b.rcAliasParts.get(), partsA);
}

namespace register_detail {

template <typename T> const T& entryValue(const T& entry) { return entry; }
template <typename T> const T& entryValue(const common::Lazy<T>& entry) { return entry.get(); }

} // namespace register_detail

// The entry of a worst-case table for two class keys: its row at the first
// key's enumeration number, and that row's element at the second's. The
// table and its rows are any tables with positions from 0 (rows computed
// on first use included). A number outside the table or the row is an
// internal error naming both keys.
template <RegClassKey K1, RegClassKey K2, typename Table>
auto worstCacheLookup(const K1& k1, const K2& k2, const Table& table) {
  const auto entry = [&](const auto& positions, std::int64_t at) -> decltype(auto) {
    if (at < 0 || static_cast<std::size_t>(at) >= std::size(positions))
      register_detail::worstCacheOutOfRange(common::show(k1), common::show(k2));
    return register_detail::entryValue(positions[static_cast<std::size_t>(at)]);
  };
  const auto& row = entry(table, keyNumber(k1));
  return entry(row, keyNumber(k2));
}

// ---------------------------------------------------------------------------
// Overlap groups

// A set of register parts with the members (classes) gathered under it. Two
// groups belong together when their sets share a number.
template <typename M> using OverlapGroup = std::pair<IntSet, std::vector<M>>;

namespace register_detail {

inline bool overlap(const IntSet& a, const IntSet& b) { return !intersection(a, b).empty(); }

template <typename M> auto firstOverlapping(const IntSet& s, std::vector<OverlapGroup<M>>& groups) {
  return std::find_if(groups.begin(), groups.end(),
                      [&](const OverlapGroup<M>& g) { return overlap(g.first, s); });
}

} // namespace register_detail

// `x` with the parts `s` added to the first group whose set overlaps `s`
// (its set grows by `s`, `x` becomes its first member; later groups stay as
// they are, even overlapping ones), or, when none overlaps, a new group
// ({s}, [x]) at the end.
template <typename M>
std::vector<OverlapGroup<M>> addToOverlapGroups(M x, const IntSet& s,
                                                std::vector<OverlapGroup<M>> groups) {
  const auto found = register_detail::firstOverlapping(s, groups);
  if (found == groups.end()) {
    groups.emplace_back(s, std::vector<M>{std::move(x)});
    return groups;
  }
  found->first = unite(found->first, s);
  found->second.insert(found->second.begin(), std::move(x));
  return groups;
}

// The first group whose set overlaps `s`, and the other groups in their
// order; nothing when no group overlaps.
template <typename M>
std::optional<std::pair<OverlapGroup<M>, std::vector<OverlapGroup<M>>>>
takeFirstOverlapping(const IntSet& s, std::vector<OverlapGroup<M>> groups) {
  const auto found = register_detail::firstOverlapping(s, groups);
  if (found == groups.end())
    return std::nullopt;
  OverlapGroup<M> group = std::move(*found);
  groups.erase(found);
  return std::pair{std::move(group), std::move(groups)};
}

// The groups merged until no two overlap: the first group absorbs the first
// group that overlaps its grown set, again and again (its members first,
// each absorbed group's after them), then the rest are merged likewise. The
// groups stand in the order of their first input group.
template <typename M>
std::vector<OverlapGroup<M>> mergeOverlapGroups(std::vector<OverlapGroup<M>> groups) {
  std::vector<OverlapGroup<M>> merged;
  while (!groups.empty()) {
    OverlapGroup<M> first = std::move(groups.front());
    groups.erase(groups.begin());
    for (auto found = register_detail::firstOverlapping(first.first, groups); found != groups.end();
         found = register_detail::firstOverlapping(first.first, groups)) {
      first.first = unite(first.first, found->first);
      first.second.insert(first.second.end(), found->second.begin(), found->second.end());
      groups.erase(found);
    }
    merged.push_back(std::move(first));
  }
  return merged;
}

} // namespace vornale::translator::compiler::cg

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::cg::RegPart> {
  static constexpr std::string_view typeName = "RegPart";
  static constexpr std::array<std::string_view, 2> names = {"High", "Low"};
};
