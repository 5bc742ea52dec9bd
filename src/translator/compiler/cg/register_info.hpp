#pragma once
// A target's register description, `RegInfo`, and its construction by
// `newRegisterInfo` from the target's register list and class definitions.
//
// Nothing is computed when the record is made. Every field, and every value
// behind the fields (the sorted definitions, the register map, the part and
// alias sets of the registers, the class records and arrays, the pools, the
// class forest), is a `common::Lazy` computed when first read, so that a
// broken description fails only the fields that read the broken value, and
// the other fields stay usable. Each lazy value holds copies of the lazy
// values it reads; copies share one state, so each is computed once however
// many fields read it, also across threads.

#include "common/lazy.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/int_map.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg {

namespace register_info_detail {

[[noreturn]] void keyOutOfRange(const std::string& key);
[[noreturn]] void noClassFor(const std::string& key);
[[noreturn]] void noClassDefinitions();
[[noreturn]] void classWithoutRegisters();
[[noreturn]] void noAliasSetInWorstCase();
[[noreturn]] void noWorstCaseRow(std::int64_t number);
[[noreturn]] void unknownRegisterInAlias();
[[noreturn]] void classesCannotBeOrdered(const std::string& placed, const std::string& head);
[[noreturn]] void classCannotBeOrderedWith(const std::string& placed,
                                           const std::vector<std::string>& names);

} // namespace register_info_detail

// ---------------------------------------------------------------------------
// Arrays over class keys

// How a key array places a key: by its position among the keys from the
// lower bound (the key type's index), or by its enumeration number counted
// from that of the lower bound.
enum class KeyPositions : std::uint8_t { ByIndex, ByNumber };

// An array with a position for every key from `low` to `high`, each holding
// a value or nothing. Reading a key outside the bounds, or a position that
// holds nothing, is an internal error naming the key.
template <RegClassKey K, typename V> class KeyArray {
public:
  KeyArray(K low, K high, KeyPositions positions)
      : low_(std::move(low)), high_(std::move(high)), positions_(positions) {
    const std::int64_t count =
        positions_ == KeyPositions::ByIndex
            ? keyRangeSize(low_, high_)
            : std::max<std::int64_t>(0, keyNumber(high_) - keyNumber(low_) + 1);
    values_.resize(static_cast<std::size_t>(count));
  }

  // `value` at the position of `k`, in place of what was there.
  void place(const K& k, V value) { values_[position(k)] = std::move(value); }

  const V& at(const K& k) const {
    const auto& value = values_[position(k)];
    if (!value)
      register_info_detail::noClassFor(common::show(k));
    return *value;
  }

  std::size_t size() const { return values_.size(); }

  // The value at a position counted from 0, below size().
  const V& atPosition(std::size_t at) const {
    const auto& value = values_.at(at);
    if (!value)
      register_info_detail::noClassFor(common::show(keyAt(at)));
    return *value;
  }

private:
  std::size_t position(const K& k) const {
    const std::int64_t at =
        positions_ == KeyPositions::ByIndex ? keyIndex(low_, k) : keyNumber(k) - keyNumber(low_);
    if (at < 0 || static_cast<std::size_t>(at) >= values_.size())
      register_info_detail::keyOutOfRange(common::show(k));
    return static_cast<std::size_t>(at);
  }
  K keyAt(std::size_t at) const {
    if (positions_ == KeyPositions::ByIndex)
      return keyRange(low_, high_)[at];
    return keyOfNumber<K>(keyNumber(low_) + static_cast<std::int64_t>(at));
  }

  K low_;
  K high_;
  KeyPositions positions_;
  std::vector<std::optional<V>> values_;
};

// ---------------------------------------------------------------------------
// The description

// The worst-case table: a row for each enumeration number from 0 to that of
// the last class key, each row computed as a whole when first read and
// holding an integer for each such number. Read through worstCacheLookup.
using WorstCache = std::vector<common::Lazy<std::vector<std::int64_t>>>;

// How the allocator picks the register of a split value's part: from the
// split class, the register of the whole value and the part's position.
template <RegClassKey K, typename R>
using SplitSelect = std::optional<std::function<std::optional<R>(K, R, int)>>;

// The split selection of a target that has none.
inline constexpr std::nullopt_t noSplitSelect = std::nullopt;

// A target's register description. `RegOp` and `TargetRegs` are values of
// the target's choosing that the description only carries.
template <RegClassKey K, TargetRegister R, typename RegOp = std::monostate,
          typename TargetRegs = std::monostate>
struct RegInfo {
  using Class = RegClass<K, R>;

  // The class of each enumeration number, from that of the smallest class
  // key to that of the largest.
  common::Lazy<KeyArray<K, Class>> riRCs;
  // The class of a key: its entry in riRCs, which lives as long as the
  // description does.
  common::Lazy<std::function<const Class&(const K&)>> rircfun;
  // The two classes lie in the same pool.
  common::Lazy<std::function<bool(const K&, const K&)>> riPool;
  // The class of each class name.
  common::Lazy<std::map<std::string, Class>> riRCMap;
  // The key of the class made of exactly this register (the largest such
  // key), if there is one.
  common::Lazy<std::function<std::optional<K>(const R&)>> riSingleRegclass;
  // The registers by number.
  common::Lazy<IntMap<R>> riRegs;
  // The number of each register: its position in the register list, the
  // later one for a register listed twice.
  common::Lazy<std::map<R, std::int64_t>> riRegMap;
  // The two registers share an elementary part.
  common::Lazy<std::function<bool(const R&, const R&)>> riRegAlias;
  common::Lazy<WorstCache> riWorstCache;
  common::Lazy<RegClassTrees<K>> riClassTrees;
  common::Lazy<RegOp> riRegOp;
  common::Lazy<TargetRegs> riTargetRegisters;
  // The class of another size that stands for the same registers.
  common::Lazy<std::function<std::optional<Class>(const Class&, std::int64_t, RegPart)>> rcToSize;
  // The classes the target splits, by enumeration number.
  common::Lazy<IntMap<SplitRegClass<K, R>>> rcSplitRCs;
  common::Lazy<SplitSelect<K, R>> rcSplitSelect;
};

namespace register_info_detail {

template <typename T> using Lazy = common::Lazy<T>;

// A per-register table whose entries are computed one by one, so that one
// register's failing decomposition fails its own entry alone.
template <typename R> using LazyTable = std::map<R, Lazy<IntSet>>;

// The table with every entry computed, as its text shows it.
template <typename R> std::map<R, IntSet> computed(const LazyTable<R>& table) {
  std::map<R, IntSet> out;
  for (const auto& [r, entry] : table)
    out.emplace(r, entry.get());
  return out;
}

template <typename R> const IntSet& lookupLazyReg(const LazyTable<R>& table, const R& r) {
  const auto found = table.find(r);
  if (found == table.end())
    lookupReg(computed(table), r);
  return found->second.get();
}

template <RegClassKey K, TargetRegister R> struct ClassForest {
  using Class = RegClass<K, R>;
  using Tree = ClassTreePtr<K>;
  using Trees = std::vector<Tree>;

  const KeyArray<K, Class>& classes;

  const IntSet& partsOf(const Tree& t) const {
    return classes.at(t->label.front()).rcAliasParts.get();
  }

  static Tree vertex(std::vector<K> label, Trees children) {
    return std::make_shared<const ClassTree<K>>(
        ClassTree<K>{std::move(label), std::move(children)});
  }

  // `x` placed into `tree`: into its root when their parts are equal, below
  // it when x lies inside, above it when x contains it.
  Tree place(const Tree& tree, const Class& x) const {
    const IntSet& root = partsOf(tree);
    const IntSet& parts = x.rcAliasParts.get();
    if (parts == root) {
      std::vector<K> label{x.rcKey};
      label.insert(label.end(), tree->label.begin(), tree->label.end());
      return vertex(std::move(label), tree->children);
    }
    if (isSubsetOf(parts, root))
      return vertex(tree->label, insertIntoForest(x, tree->children));
    if (isSubsetOf(root, parts))
      return vertex({x.rcKey}, {tree});
    classesCannotBeOrdered(common::show(x.rcKey), common::show(tree->label.front()));
  }

  // The children of a vertex after placing `x` below it. The subtree that x
  // refines, or the vertex it makes, goes in front of the others.
  Trees insertIntoForest(const Class& x, const Trees& children) const {
    const IntSet& parts = x.rcAliasParts.get();
    Trees overlapping;
    Trees others;
    for (const Tree& t : children)
      (intersection(partsOf(t), parts).empty() ? others : overlapping).push_back(t);
    Trees result;
    if (overlapping.empty()) {
      result.push_back(vertex({x.rcKey}, {}));
    } else if (overlapping.size() == 1) {
      result.push_back(place(overlapping.front(), x));
    } else {
      std::vector<std::string> notContained;
      for (const Tree& t : overlapping)
        if (!isSubsetOf(partsOf(t), parts))
          for (const K& k : t->label)
            notContained.push_back(common::show(k));
      if (!notContained.empty())
        classCannotBeOrderedWith(common::show(x.rcKey), notContained);
      result.push_back(vertex({x.rcKey}, std::move(overlapping)));
    }
    result.insert(result.end(), others.begin(), others.end());
    return result;
  }

  Tree populate(Tree tree, const std::vector<Class>& members) const {
    for (const Class& x : members)
      tree = place(tree, x);
    return tree;
  }

  // One tree per group of classes connected through shared parts, the
  // group found last first. The split classes take no part.
  Trees build(const IntMap<SplitRegClass<K, R>>& splitRCs) const {
    Trees forest;
    if (classes.size() == 0)
      return forest;
    IntSet splitNumbers;
    for (const auto& entry : splitRCs)
      splitNumbers = splitNumbers.insert(keyNumber(keyOfNumber<K>(entry.first)));
    std::vector<Class> candidates;
    for (std::size_t at = 0; at < classes.size(); ++at) {
      const Class& c = classes.atPosition(at);
      if (!splitNumbers.contains(keyNumber(c.rcKey)))
        candidates.push_back(c);
    }
    while (!candidates.empty()) {
      const Class x = candidates.front();
      std::vector<Class> rest(candidates.begin() + 1, candidates.end());
      // The group grows wave by wave: the classes that overlap the parts
      // gathered so far, in candidate order, then those that overlap the
      // grown parts.
      IntSet parts = x.rcAliasParts.get();
      std::vector<Class> group;
      for (;;) {
        std::vector<Class> hits;
        std::vector<Class> misses;
        for (const Class& c : rest)
          (intersection(c.rcAliasParts.get(), parts).empty() ? misses : hits).push_back(c);
        if (hits.empty())
          break;
        for (const Class& c : hits)
          parts = unite(parts, c.rcAliasParts.get());
        group.insert(group.end(), hits.begin(), hits.end());
        rest = std::move(misses);
      }
      forest.insert(forest.begin(), populate(vertex({x.rcKey}, {}), group));
      candidates = std::move(rest);
    }
    return forest;
  }
};

// The forest with the tree of every class and the path from its vertex up
// to the root, both by enumeration number.
template <RegClassKey K> RegClassTrees<K> withTreeMaps(std::vector<ClassTreePtr<K>> forest) {
  IntMap<ClassTreePtr<K>> roots;
  IntMap<std::vector<ClassTreePtr<K>>> paths;
  const auto walk = [&](const auto& self, const ClassTreePtr<K>& tree, const ClassTreePtr<K>& root,
                        std::vector<ClassTreePtr<K>> path) -> void {
    path.insert(path.begin(), tree);
    for (const K& k : tree->label) {
      const std::int64_t number = keyNumber(k);
      if (!roots.contains(number))
        roots = roots.insert(number, root);
      if (!paths.contains(number))
        paths = paths.insert(number, path);
    }
    for (const ClassTreePtr<K>& child : tree->children)
      self(self, child, root, path);
  };
  for (const ClassTreePtr<K>& tree : forest)
    walk(walk, tree, tree, {});
  return {std::move(forest), std::move(roots), std::move(paths)};
}

// `cand` stands for the same registers as `ref` at its own size: for two
// single-register classes, one register is the `part` half of the other;
// otherwise both have several registers over the same parts.
template <RegClassKey K, TargetRegister R>
bool correspondsInSize(const RegClass<K, R>& cand, const RegClass<K, R>& ref, RegPart part) {
  if (cand.rcRegList.size() == 1 && ref.rcRegList.size() == 1) {
    const R& r = cand.rcRegList.front();
    const R& q = ref.rcRegList.front();
    const auto half = partfunc<R>(part);
    if (cand.rcSize < ref.rcSize)
      return half(q) == std::optional<R>(r);
    if (cand.rcSize > ref.rcSize)
      return half(r) == std::optional<R>(q);
    return false;
  }
  return cand.rcLength > 1 && ref.rcLength > 1 && cand.rcAliasParts.get() == ref.rcAliasParts.get();
}

// The record of one class definition. Only the key and the registers are
// read now; the sets are computed when first read.
template <RegClassKey K, TargetRegister R>
RegClass<K, R> makeClass(const RegClassDef<K, R>& def, const Lazy<LazyTable<R>>& regPartSets,
                         const Lazy<std::map<R, IntSet>>& regAliasSets,
                         const Lazy<std::map<R, std::int64_t>>& riRegMap) {
  const auto& [key, regs] = def;
  if (regs.empty())
    classWithoutRegisters();
  const auto unionOver = [regs](const auto& setOf) {
    IntSet set;
    for (const R& r : regs)
      set = unite(set, setOf(r));
    return set;
  };
  return {key,
          Lazy<IntSet>([unionOver, partSets = regPartSets] {
            return unionOver([&](const R& r) { return lookupLazyReg(partSets.get(), r); });
          }),
          Lazy<IntSet>([unionOver, aliasSets = regAliasSets] {
            return unionOver([&](const R& r) { return lookupReg(aliasSets.get(), r); });
          }),
          Lazy<IntSet>([regs, regMap = riRegMap] {
            IntSet numbers;
            for (const R& r : regs)
              numbers = numbers.insert(toNum(regMap.get(), r));
            return numbers;
          }),
          regs,
          static_cast<std::int64_t>(regs.size()),
          static_cast<std::int64_t>(regWidth(regs.front()))};
}

// The largest number of b's registers that one register of c aliases.
template <RegClassKey K, TargetRegister R>
std::int64_t worst(const RegClass<K, R>& b, const RegClass<K, R>& c,
                   const std::map<R, IntSet>& aliases) {
  const IntSet& regsB = b.rcRegs.get();
  std::int64_t most = 0;
  for (const R& r : c.rcRegList) {
    const auto found = aliases.find(r);
    if (found == aliases.end())
      noAliasSetInWorstCase();
    most = std::max(most, static_cast<std::int64_t>(intersection(regsB, found->second).size()));
  }
  return most;
}

// The values that the fields rest on, each computed when first read. Each
// computation holds copies of the values it reads, never this object, so
// that the fields may outlive it.
template <RegClassKey K, TargetRegister R> struct RegisterModelParts {
  using Class = RegClass<K, R>;
  using Def = RegClassDef<K, R>;

  Lazy<std::vector<Def>> sortedDefs;
  // The smallest and the largest class key.
  Lazy<std::pair<K, K>> keyBounds;
  Lazy<std::map<R, std::int64_t>> riRegMap;
  // Every listed register's elementary parts, each decomposed when first
  // read.
  Lazy<std::map<R, Lazy<std::vector<R>>>> elementaryParts;
  Lazy<LazyTable<R>> regPartSets;
  Lazy<std::map<R, IntSet>> partOwners;
  Lazy<std::map<R, IntSet>> regAliasSets;
  Lazy<std::vector<Class>> classList;
  Lazy<KeyArray<K, Class>> classArray;
  Lazy<KeyArray<K, Class>> riRCs;
  Lazy<std::vector<OverlapGroup<K>>> classPools;
  Lazy<KeyArray<K, RegClassPool<K>>> poolArray;
  // The classes of each size, the largest key first.
  Lazy<IntMap<std::vector<Class>>> sizeBuckets;
  Lazy<RegClassTrees<K>> classTrees;
  Lazy<WorstCache> worstCache;

  RegisterModelParts(std::vector<R> registers, std::vector<Def> classDefs,
                     const Lazy<IntMap<SplitRegClass<K, R>>>& splitRCs);
};

template <RegClassKey K, TargetRegister R>
RegisterModelParts<K, R>::RegisterModelParts(std::vector<R> registers, std::vector<Def> classDefs,
                                             const Lazy<IntMap<SplitRegClass<K, R>>>& splitRCs)
    : sortedDefs([defs = std::move(classDefs)] {
        std::vector<Def> sorted = defs;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Def& a, const Def& b) { return a.first < b.first; });
        return sorted;
      }),
      keyBounds([defs = sortedDefs] {
        const auto& sorted = defs.get();
        if (sorted.empty())
          noClassDefinitions();
        return std::pair{sorted.front().first, sorted.back().first};
      }),
      riRegMap([registers] {
        std::map<R, std::int64_t> map;
        for (std::size_t at = 0; at < registers.size(); ++at)
          map.insert_or_assign(registers[at], static_cast<std::int64_t>(at));
        return map;
      }),
      elementaryParts([registers] {
        std::map<R, Lazy<std::vector<R>>> parts;
        for (const R& r : registers)
          parts.try_emplace(r, [r] { return regParts(r); });
        return parts;
      }),
      regPartSets([parts = elementaryParts, regMap = riRegMap] {
        LazyTable<R> table;
        for (const auto& [r, elementary] : parts.get())
          table.emplace(r, Lazy<IntSet>([elementary, regMap] {
                          IntSet numbers;
                          for (const R& p : elementary.get())
                            numbers = numbers.insert(toNum(regMap.get(), p));
                          return numbers;
                        }));
        return table;
      }),
      partOwners([registers, parts = elementaryParts, regMap = riRegMap] {
        std::map<R, IntSet> owners;
        for (const R& r : registers)
          owners.try_emplace(r);
        for (const R& r : registers) {
          const std::int64_t number = toNum(regMap.get(), r);
          for (const R& p : parts.get().at(r).get())
            owners[p] = owners[p].insert(number);
        }
        return owners;
      }),
      regAliasSets([registers, parts = elementaryParts, owners = partOwners] {
        std::map<R, IntSet> aliases;
        for (const R& r : registers) {
          IntSet set;
          for (const R& p : parts.get().at(r).get())
            set = unite(set, owners.get().at(p));
          aliases.insert_or_assign(r, set);
        }
        return aliases;
      }),
      classList(
          [defs = sortedDefs, partSets = regPartSets, aliasSets = regAliasSets, regMap = riRegMap] {
            std::vector<Class> classes;
            for (const Def& def : defs.get())
              classes.push_back(makeClass(def, partSets, aliasSets, regMap));
            return classes;
          }),
      classArray([classes = classList, bounds = keyBounds] {
        KeyArray<K, Class> array(bounds.get().first, bounds.get().second, KeyPositions::ByIndex);
        for (const Class& c : classes.get())
          array.place(c.rcKey, c);
        return array;
      }),
      riRCs([classes = classList, bounds = keyBounds] {
        KeyArray<K, Class> array(bounds.get().first, bounds.get().second, KeyPositions::ByNumber);
        for (const Class& c : classes.get())
          array.place(c.rcKey, c);
        return array;
      }),
      classPools([classes = classList] {
        std::vector<OverlapGroup<K>> groups;
        const auto& list = classes.get();
        for (auto c = list.rbegin(); c != list.rend(); ++c)
          groups = addToOverlapGroups(c->rcKey, c->rcAliasParts.get(), std::move(groups));
        return mergeOverlapGroups(std::move(groups));
      }),
      poolArray([pools = classPools, bounds = keyBounds] {
        std::vector<std::pair<K, RegClassPool<K>>> members;
        std::int64_t number = 0;
        for (const auto& pool : pools.get()) {
          const RegClassPool<K> record{++number, pool.second};
          for (const K& m : pool.second)
            members.emplace_back(m, record);
        }
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        KeyArray<K, RegClassPool<K>> array(bounds.get().first, bounds.get().second,
                                           KeyPositions::ByNumber);
        for (auto& [m, record] : members)
          array.place(m, std::move(record));
        return array;
      }),
      sizeBuckets([classes = classList] {
        IntMap<std::vector<Class>> buckets;
        for (const Class& c : classes.get()) {
          std::vector<Class> bucket{c};
          if (const auto* earlier = buckets.find(c.rcSize))
            bucket.insert(bucket.end(), earlier->begin(), earlier->end());
          buckets = buckets.insert(c.rcSize, std::move(bucket));
        }
        return buckets;
      }),
      classTrees([array = classArray, splitRCs] {
        return withTreeMaps(ClassForest<K, R>{array.get()}.build(splitRCs.get()));
      }),
      worstCache([bounds = keyBounds, classes = classArray, aliasSets = regAliasSets] {
        const auto& [low, high] = bounds.get();
        const std::int64_t last = keyNumber(high);
        WorstCache rows;
        for (std::int64_t n = 0; n <= last; ++n)
          rows.emplace_back([n]() -> std::vector<std::int64_t> { noWorstCaseRow(n); });
        const std::vector<K> keys = keyRange(low, high);
        for (const K& b : keys) {
          const std::int64_t row = keyNumber(b);
          if (row < 0 || row > last)
            keyOutOfRange(common::show(b));
          rows[static_cast<std::size_t>(row)] =
              Lazy<std::vector<std::int64_t>>([classes, aliasSets, b, keys, last] {
                std::vector<std::int64_t> entries(static_cast<std::size_t>(last + 1), 0);
                const KeyArray<K, Class>& array = classes.get();
                for (const K& c : keys) {
                  const std::int64_t column = keyNumber(c);
                  if (column < 0 || column > last)
                    keyOutOfRange(common::show(c));
                  entries[static_cast<std::size_t>(column)] =
                      worst(array.at(b), array.at(c), aliasSets.get());
                }
                return entries;
              });
        }
        return rows;
      }) {}

} // namespace register_info_detail

// The register description of a target: its registers (a register's number
// is its position in `registers`), its class definitions, two values it
// carries for the target, the classes it splits (by enumeration number; they
// take no part in the class forest) and its split selection. Computes
// nothing and never fails; each field is computed when first read.
template <RegClassKey K, TargetRegister R, typename RegOp = std::monostate,
          typename TargetRegs = std::monostate>
std::shared_ptr<const RegInfo<K, R, RegOp, TargetRegs>>
newRegisterInfo(std::vector<R> registers, std::vector<RegClassDef<K, R>> classDefs,
                RegOp regOp = {}, TargetRegs targetRegisters = {},
                IntMap<SplitRegClass<K, R>> splitRCs = {},
                SplitSelect<K, R> splitSelect = noSplitSelect) {
  using Parts = register_info_detail::RegisterModelParts<K, R>;
  using Class = RegClass<K, R>;
  using register_info_detail::Lazy;
  const Lazy<IntMap<SplitRegClass<K, R>>> split([splitRCs] { return splitRCs; });
  const Parts parts(registers, std::move(classDefs), split);
  return std::make_shared<const RegInfo<K, R, RegOp, TargetRegs>>(RegInfo<K, R, RegOp, TargetRegs>{
      parts.riRCs, Lazy<std::function<const Class&(const K&)>>([rcs = parts.riRCs] {
        rcs.get();
        return std::function<const Class&(const K&)>(
            [rcs](const K& k) -> const Class& { return rcs.get().at(k); });
      }),
      Lazy<std::function<bool(const K&, const K&)>>([pools = parts.classPools,
                                                     poolArray = parts.poolArray] {
        if (pools.get().size() == 1)
          return std::function<bool(const K&, const K&)>([](const K&, const K&) { return true; });
        return std::function<bool(const K&, const K&)>([poolArray](const K& a, const K& b) {
          return poolArray.get().at(a).poolKey == poolArray.get().at(b).poolKey;
        });
      }),
      Lazy<std::map<std::string, Class>>([classes = parts.classList] {
        std::map<std::string, Class> byName;
        for (const Class& c : classes.get())
          byName.insert_or_assign(rcName(c), c);
        return byName;
      }),
      Lazy<std::function<std::optional<K>(const R&)>>([classes = parts.classList] {
        std::map<R, K> single;
        for (const Class& c : classes.get())
          if (c.rcRegList.size() == 1)
            single.insert_or_assign(c.rcRegList.front(), c.rcKey);
        return std::function<std::optional<K>(const R&)>(
            [single = std::move(single)](const R& r) -> std::optional<K> {
              const auto found = single.find(r);
              return found == single.end() ? std::nullopt : std::optional<K>(found->second);
            });
      }),
      Lazy<IntMap<R>>([registers] {
        IntMap<R> byNumber;
        for (std::size_t at = 0; at < registers.size(); ++at)
          byNumber = byNumber.insert(static_cast<std::int64_t>(at), registers[at]);
        return byNumber;
      }),
      parts.riRegMap, Lazy<std::function<bool(const R&, const R&)>>([partSets = parts.regPartSets] {
        return std::function<bool(const R&, const R&)>([partSets](const R& r1, const R& r2) {
          const auto& table = partSets.get();
          const auto first = table.find(r1);
          if (first == table.end())
            register_info_detail::unknownRegisterInAlias();
          const auto second = table.find(r2);
          if (second == table.end())
            register_info_detail::unknownRegisterInAlias();
          return !intersection(first->second.get(), second->second.get()).empty();
        });
      }),
      parts.worstCache, parts.classTrees, Lazy<RegOp>([regOp] { return regOp; }),
      Lazy<TargetRegs>([targetRegisters] { return targetRegisters; }),
      Lazy<std::function<std::optional<Class>(const Class&, std::int64_t, RegPart)>>(
          [buckets = parts.sizeBuckets] {
            return std::function<std::optional<Class>(const Class&, std::int64_t, RegPart)>(
                [sized = buckets.get()](const Class& ref, std::int64_t size,
                                        RegPart part) -> std::optional<Class> {
                  const auto* bucket = sized.find(size);
                  if (bucket == nullptr)
                    return std::nullopt;
                  for (const Class& cand : *bucket)
                    if (register_info_detail::correspondsInSize(cand, ref, part))
                      return cand;
                  return std::nullopt;
                });
          }),
      split, Lazy<SplitSelect<K, R>>([splitSelect] { return splitSelect; })});
}

} // namespace vornale::translator::compiler::cg

// The instantiation of `newRegisterInfo` (with the default carried values)
// and of the values behind its fields, for class key K and register type R.
// `VORNALE_REGISTER_INFO_INSTANCE(extern, K, R);` in a header and
// `VORNALE_REGISTER_INFO_INSTANCE(, K, R);` in one source compile them once
// for every source that describes that target: each instance costs seconds.
#define VORNALE_REGISTER_INFO_INSTANCE(EXTERN, K, R)                                               \
  EXTERN template struct ::vornale::translator::compiler::cg::register_info_detail::               \
      RegisterModelParts<K, R>;                                                                    \
  EXTERN template std::shared_ptr<const ::vornale::translator::compiler::cg::RegInfo<K, R>>        \
  vornale::translator::compiler::cg::newRegisterInfo<K, R, std::monostate, std::monostate>(        \
      std::vector<R>, std::vector<::vornale::translator::compiler::cg::RegClassDef<K, R>>,         \
      std::monostate, std::monostate,                                                              \
      ::vornale::translator::compiler::IntMap<                                                     \
          ::vornale::translator::compiler::cg::SplitRegClass<K, R>>,                               \
      ::vornale::translator::compiler::cg::SplitSelect<K, R>)
