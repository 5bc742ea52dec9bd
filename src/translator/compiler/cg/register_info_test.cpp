#include "translator/compiler/cg/register_info.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::register_info_test {

// Class keys of the tests. Acb lists its keys in the order A, C, B, so that
// class C lies between A and B in array order.
enum class Key8 : std::uint8_t { A, B, C, D, E, F, G, H };
enum class TreeKey : std::uint8_t { P, Q, R, S, U };
enum class Acb : std::uint8_t { A, C, B };
// Keys numbered 5 to 9.
enum class FarKey : std::uint8_t { a, b, c, d, e };

// A key type of its own whose numbers fall while its order rises.
struct RevKey {
  int position;
  friend auto operator<=>(const RevKey&, const RevKey&) = default;
};
void showsPrec(std::string& out, int, const RevKey& k) {
  out += "rev" + std::to_string(k.position);
}

} // namespace vornale::translator::compiler::cg::register_info_test

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_info_test::Key8> {
  static constexpr std::string_view typeName = "Key8";
  static constexpr std::array<std::string_view, 8> names = {"A", "B", "C", "D", "E", "F", "G", "H"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_info_test::TreeKey> {
  static constexpr std::string_view typeName = "TreeKey";
  static constexpr std::array<std::string_view, 5> names = {"P", "Q", "R", "S", "U"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_info_test::Acb> {
  static constexpr std::string_view typeName = "Acb";
  static constexpr std::array<std::string_view, 3> names = {"A", "C", "B"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_info_test::FarKey> {
  static constexpr std::string_view typeName = "FarKey";
  static constexpr std::array<std::string_view, 5> names = {"a", "b", "c", "d", "e"};
  static constexpr std::array<std::int64_t, 5> codes = {5, 6, 7, 8, 9};
};

template <>
struct vornale::translator::compiler::cg::ClassKeyTraits<
    vornale::translator::compiler::cg::register_info_test::RevKey> {
  using RevKey = vornale::translator::compiler::cg::register_info_test::RevKey;
  static std::int64_t number(RevKey k) { return 10 - k.position; }
  static RevKey fromNumber(std::int64_t n) { return {static_cast<int>(10 - n)}; }
  static std::int64_t index(RevKey low, RevKey k) { return k.position - low.position; }
  static std::int64_t rangeSize(RevKey low, RevKey high) {
    return std::max(0, high.position - low.position + 1);
  }
  static std::vector<RevKey> keysFromTo(RevKey low, RevKey high) {
    std::vector<RevKey> keys;
    for (int p = low.position; p <= high.position; ++p)
      keys.push_back({p});
    return keys;
  }
};

namespace vornale::translator::compiler::cg::register_info_test {
namespace {

using namespace test_targets;
using type_test::expectInternalError;

static_assert(RegClassKey<RevKey>);

// --- Indivisible registers u0 .. u7, for classes over given part sets.

enum class Unit : std::uint8_t { u0, u1, u2, u3, u4, u5, u6, u7 };

} // namespace
} // namespace vornale::translator::compiler::cg::register_info_test

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_info_test::Unit> {
  static constexpr std::string_view typeName = "Unit";
  static constexpr std::array<std::string_view, 8> names = {"u0", "u1", "u2", "u3",
                                                            "u4", "u5", "u6", "u7"};
};

namespace vornale::translator::compiler::cg::register_info_test {
namespace {

std::vector<Unit> regParts1(Unit u) { return {u}; }
std::optional<Unit> lowRegPart(Unit) { return std::nullopt; }
std::optional<Unit> highRegPart(Unit) { return std::nullopt; }
std::int64_t regWidth(Unit) { return 8; }

const std::vector<Unit> allUnits = {Unit::u0, Unit::u1, Unit::u2, Unit::u3,
                                    Unit::u4, Unit::u5, Unit::u6, Unit::u7};

// The units with the given numbers: a class whose alias-part set is that set.
std::vector<Unit> units(std::initializer_list<int> numbers) {
  std::vector<Unit> out;
  for (int n : numbers)
    out.push_back(static_cast<Unit>(n));
  return out;
}

template <typename K> using UnitDefs = std::vector<RegClassDef<K, Unit>>;

template <typename K> auto unitInfo(UnitDefs<K> defs, IntMap<SplitRegClass<K, Unit>> split = {}) {
  return newRegisterInfo<K, Unit>(allUnits, std::move(defs), {}, {}, std::move(split));
}

// The text of a tree: the label's keys joined by ",", then the children in
// brackets, e.g. "P[U[S,Q][R]]".
template <typename K> std::string treeText(const ClassTreePtr<K>& t) {
  std::string out;
  for (std::size_t i = 0; i < t->label.size(); ++i)
    out += (i > 0 ? "," : "") + common::show(t->label[i]);
  for (const auto& child : t->children)
    out += "[" + treeText(child) + "]";
  return out;
}

template <typename K> std::vector<std::string> forestText(const RegClassTrees<K>& trees) {
  std::vector<std::string> out;
  for (const auto& t : trees.rctClassTrees)
    out.push_back(treeText(t));
  return out;
}

// --- Alias sets and class records

using LParts = register_info_detail::RegisterModelParts<Key8, LetterReg>;

common::Lazy<IntMap<SplitRegClass<Key8, LetterReg>>> noSplits() {
  return common::Lazy<IntMap<SplitRegClass<Key8, LetterReg>>>(
      [] { return IntMap<SplitRegClass<Key8, LetterReg>>(); });
}

TEST(RegisterModelParts, PartSetsOwnersAndAliasSetsOfAPairAndItsHalves) {
  using enum LetterReg;
  const LParts parts({A, B, AB}, {{Key8::A, {AB}}, {Key8::B, {A, B}}}, noSplits());
  const auto partSets = register_info_detail::computed(parts.regPartSets.get());
  EXPECT_EQ(partSets,
            (std::map<LetterReg, IntSet>{{A, IntSet{0}}, {B, IntSet{1}}, {AB, IntSet{0, 1}}}));
  EXPECT_EQ(parts.partOwners.get(),
            (std::map<LetterReg, IntSet>{{A, IntSet{0, 2}}, {B, IntSet{1, 2}}, {AB, IntSet{}}}));
  EXPECT_EQ(
      parts.regAliasSets.get(),
      (std::map<LetterReg, IntSet>{{A, IntSet{0, 2}}, {B, IntSet{1, 2}}, {AB, IntSet{0, 1, 2}}}));

  const auto& classes = parts.classList.get();
  ASSERT_EQ(classes.size(), 2U);
  struct Row {
    IntSet aliasParts, aliasSet, regs;
    std::int64_t length, size;
  };
  const Row rows[] = {{{0, 1}, {0, 1, 2}, {2}, 1, 16}, {{0, 1}, {0, 1, 2}, {0, 1}, 2, 8}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(classes[i].rcAliasParts.get(), rows[i].aliasParts);
    EXPECT_EQ(classes[i].rcAliasSet.get(), rows[i].aliasSet);
    EXPECT_EQ(classes[i].rcRegs.get(), rows[i].regs);
    EXPECT_EQ(classes[i].rcLength, rows[i].length);
    EXPECT_EQ(classes[i].rcSize, rows[i].size);
  }
}

TEST(RegisterModelParts, ARegisterTwiceInAClassAndTwoDefinitionsWithOneKey) {
  using enum LetterReg;
  const LParts parts({A, B}, {{Key8::B, {B}}, {Key8::A, {A, A}}, {Key8::B, {A, B}}}, noSplits());
  const auto& classes = parts.classList.get();
  ASSERT_EQ(classes.size(), 3U);
  EXPECT_EQ(classes[0].rcKey, Key8::A);
  EXPECT_EQ(classes[0].rcLength, 2);
  EXPECT_EQ(classes[0].rcRegs.get(), IntSet{0});
  // Both B definitions, in their input order; the arrays hold the later.
  EXPECT_EQ(classes[1].rcRegList, std::vector{B});
  EXPECT_EQ(classes[2].rcRegList, (std::vector{A, B}));
  EXPECT_EQ(parts.classArray.get().at(Key8::B).rcRegList, (std::vector{A, B}));
  EXPECT_EQ(parts.riRCs.get().at(Key8::B).rcRegList, (std::vector{A, B}));
}

TEST(RegisterModelParts, APartWithoutPartsGivesEmptySetsAndAPoolOfItsOwn) {
  using enum LetterReg;
  const LParts parts({A, N}, {{Key8::A, {A}}, {Key8::B, {N}}}, noSplits());
  EXPECT_EQ(parts.regPartSets.get().at(N).get(), IntSet{});
  EXPECT_EQ(parts.regAliasSets.get().at(N), IntSet{});
  const auto& pools = parts.classPools.get();
  ASSERT_EQ(pools.size(), 2U);
  EXPECT_EQ(pools[0], (OverlapGroup<Key8>{IntSet{}, {Key8::B}}));
  EXPECT_EQ(pools[1], (OverlapGroup<Key8>{IntSet{0}, {Key8::A}}));
}

TEST(RegisterModelParts, PoolsFollowTheKeysFromTheLargest) {
  using UParts = register_info_detail::RegisterModelParts<Key8, Unit>;
  struct Case {
    std::vector<std::vector<Unit>> classes;
    std::vector<OverlapGroup<Key8>> pools;
  };
  using enum Key8;
  const Case cases[] = {
      {{units({0}), units({1}), units({2})},
       {{IntSet{2}, {C}}, {IntSet{1}, {B}}, {IntSet{0}, {A}}}},
      {{units({0}), units({1}), units({0, 1})}, {{IntSet{0, 1}, {A, B, C}}}},
      {{units({0, 1}), units({1}), units({0})}, {{IntSet{0, 1}, {A, C, B}}}},
  };
  for (const auto& c : cases) {
    UnitDefs<Key8> defs;
    for (std::size_t i = 0; i < c.classes.size(); ++i)
      defs.push_back({static_cast<Key8>(i), c.classes[i]});
    const UParts parts(allUnits, defs, common::Lazy<IntMap<SplitRegClass<Key8, Unit>>>([] {
                         return IntMap<SplitRegClass<Key8, Unit>>();
                       }));
    EXPECT_EQ(parts.classPools.get(), c.pools);
  }
}

TEST(RegisterModelParts, ThePoolTableNumbersThePoolsInListOrder) {
  using UParts = register_info_detail::RegisterModelParts<Key8, Unit>;
  using enum Key8;
  // The pools come out as [C, D], [B], [A]: C and D share u1, and pools of
  // one class stand in descending key order.
  const UParts parts(allUnits,
                     {{A, units({3})}, {B, units({2})}, {C, units({0, 1})}, {D, units({1})}},
                     common::Lazy<IntMap<SplitRegClass<Key8, Unit>>>(
                         [] { return IntMap<SplitRegClass<Key8, Unit>>(); }));
  const auto& table = parts.poolArray.get();
  EXPECT_EQ(table.size(), 4U);
  const std::pair<Key8, RegClassPool<Key8>> rows[] = {
      {C, {1, {C, D}}}, {D, {1, {C, D}}}, {B, {2, {B}}}, {A, {3, {A}}}};
  for (const auto& [key, pool] : rows) {
    SCOPED_TRACE(common::show(key));
    EXPECT_EQ(table.at(key).poolKey, pool.poolKey);
    EXPECT_EQ(table.at(key).poolMembers, pool.poolMembers);
  }
}

// --- The class forest

TEST(ClassForest, TheWorkedExampleOfPlacingClassesIntoATree) {
  using enum TreeKey;
  const auto info = unitInfo<TreeKey>({{P, units({1, 2, 3, 4})},
                                       {Q, units({1, 2})},
                                       {R, units({3})},
                                       {S, units({1, 2})},
                                       {U, units({1, 2, 3})}});
  EXPECT_EQ(forestText(info->riClassTrees.get()), std::vector<std::string>{"P[U[S,Q][R]]"});
}

TEST(ClassForest, ShapesByContainmentAndOrder) {
  struct Case {
    std::string name;
    UnitDefs<Key8> defs;
    std::vector<std::string> forest;
  };
  using enum Key8;
  const Case cases[] = {
      {"A contains B contains C",
       {{A, units({0, 1, 2})}, {B, units({0, 1})}, {C, units({0})}},
       {"A[B[C]]"}},
      {"C contains B contains A, so C starts with the smallest",
       {{A, units({0})}, {B, units({0, 1})}, {C, units({0, 1, 2})}},
       {"C[B[A]]"}},
      {"pairwise disjoint",
       {{A, units({0})}, {B, units({1})}, {C, units({2, 3})}},
       {"C", "B", "A"}},
      {"equal sets share a vertex, the later key first",
       {{A, units({4})}, {B, units({4})}},
       {"B,A"}},
      {"a single class", {{A, units({0, 1})}}, {"A"}},
      {"two classes placed side by side come out in reverse",
       {{A, units({0, 1, 2, 3})}, {B, units({0})}, {C, units({1})}, {D, units({2})}},
       {"A[D][C][B]"}},
      {"a class inside one child that is refined moves to the front",
       {{A, units({0, 1, 2, 3})}, {B, units({0, 1})}, {C, units({2})}, {D, units({0})}},
       {"A[B[D]][C]"}},
      {"a class containing one child becomes its parent",
       {{A, units({0, 1, 2, 3})}, {B, units({0})}, {C, units({2})}, {D, units({0, 1})}},
       {"A[D[B]][C]"}},
      {"a class wider than the root becomes the root",
       {{A, units({0})}, {B, units({1})}, {C, units({0, 1})}},
       {"C[B][A]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(forestText(unitInfo<Key8>(c.defs)->riClassTrees.get()), c.forest);
  }
}

TEST(ClassForest, AGroupGrowsWaveByWave) {
  // A and C lie inside B and are disjoint; in array order A, C, B the group
  // of A finds B first and C through B.
  using enum Acb;
  const auto info = unitInfo<Acb>({{A, units({0})}, {C, units({1})}, {B, units({0, 1})}});
  EXPECT_EQ(forestText(info->riClassTrees.get()), std::vector<std::string>{"B[C][A]"});
}

TEST(ClassForest, OverlapsWithoutContainmentCannotBeOrdered) {
  using enum Key8;
  struct Case {
    std::string name;
    UnitDefs<Key8> defs;
    std::string text;
  };
  const Case cases[] = {
      {"two classes",
       {{A, units({0, 1})}, {B, units({1, 2})}},
       "internal error: register classes B and A aliases, but cannot be ordered"},
      {"a class against a deeper root",
       {{A, units({0, 1, 2})}, {B, units({0})}, {C, units({2, 3})}},
       "internal error: register classes C and A aliases, but cannot be ordered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = unitInfo<Key8>(c.defs);
    expectInternalError([&] { info->riClassTrees.get(); }, c.text);
  }
}

TEST(ClassForest, AClassOverlappingTwoChildrenMustContainBoth) {
  // Below P: Q {1} and the vertex [S, R] {2, 3}; U {1, 2} contains Q only.
  using enum TreeKey;
  const auto info = unitInfo<TreeKey>({{P, units({1, 2, 3, 4})},
                                       {Q, units({1})},
                                       {R, units({2, 3})},
                                       {S, units({2, 3})},
                                       {U, units({1, 2})}});
  expectInternalError([&] { info->riClassTrees.get(); },
                      "internal error: register class U cannot be ordered with S and R");
  // The failure leaves the other fields usable.
  EXPECT_EQ(info->riRCMap.get().size(), 5U);
  EXPECT_EQ(info->riRegMap.get().size(), 8U);
  EXPECT_TRUE(info->riPool.get()(P, U));
  EXPECT_EQ(info->rircfun.get()(S).rcAliasParts.get(), (IntSet{2, 3}));
}

TEST(ClassForest, SplitClassesTakeNoPart) {
  const auto split = SplitTarget::splitRCs();
  const auto info = newRegisterInfo<SplitClass, SplitReg>(SplitTarget::registers(),
                                                          SplitTarget::classDefs(), {}, {}, split);
  const auto& trees = info->riClassTrees.get();
  // L {0, 2} and H {1, 3} are disjoint: H's tree first.
  EXPECT_EQ(forestText(trees), (std::vector<std::string>{"H", "L"}));
  EXPECT_FALSE(trees.rctRootMap.contains(keyNumber(SplitClass::W)));
  EXPECT_FALSE(trees.rctVertexPaths.contains(keyNumber(SplitClass::W)));
  EXPECT_EQ(trees.rctRootMap.size(), 2U);

  const auto& w = *split.find(keyNumber(SplitClass::W));
  const auto everything =
      split.insert(keyNumber(SplitClass::L), w).insert(keyNumber(SplitClass::H), w);
  const auto allSplit = newRegisterInfo<SplitClass, SplitReg>(
      SplitTarget::registers(), SplitTarget::classDefs(), {}, {}, everything);
  EXPECT_TRUE(allSplit->riClassTrees.get().rctClassTrees.empty());
  EXPECT_TRUE(allSplit->riClassTrees.get().rctRootMap.empty());
  EXPECT_TRUE(allSplit->riClassTrees.get().rctVertexPaths.empty());
}

TEST(ClassForest, AKeyGapFailsTheForestEvenWhenTheGapIsSplit) {
  using enum Key8;
  const UnitDefs<Key8> defs = {{A, units({0})}, {C, units({1})}};
  IntMap<SplitRegClass<Key8, Unit>> gapSplit;
  gapSplit = gapSplit.insert(keyNumber(B), SplitRegClass<Key8, Unit>{{A}, {}});
  for (const auto& split : {IntMap<SplitRegClass<Key8, Unit>>(), gapSplit}) {
    const auto info = unitInfo<Key8>(defs, split);
    expectInternalError([&] { info->riClassTrees.get(); },
                        "internal error: class array has no class for B");
    expectInternalError([&] { info->rircfun.get()(B); },
                        "internal error: class array has no class for B");
    EXPECT_EQ(info->rircfun.get()(A).rcKey, A);
    EXPECT_EQ(info->rircfun.get()(C).rcKey, C);
  }
}

TEST(ClassTrees, RootMapAndVertexPathsOfAChain) {
  using enum Key8;
  const auto info = unitInfo<Key8>({{A, units({0, 1, 2})}, {B, units({0, 1})}, {C, units({0})}});
  const auto& trees = info->riClassTrees.get();
  ASSERT_EQ(trees.rctClassTrees.size(), 1U);
  const auto& whole = trees.rctClassTrees.front();
  const auto& atB = whole->children.front();
  const auto& atC = atB->children.front();
  for (Key8 k : {A, B, C})
    EXPECT_EQ(*trees.rctRootMap.find(keyNumber(k)), whole);
  using Path = std::vector<ClassTreePtr<Key8>>;
  EXPECT_EQ(*trees.rctVertexPaths.find(keyNumber(C)), (Path{atC, atB, whole}));
  EXPECT_EQ(*trees.rctVertexPaths.find(keyNumber(B)), (Path{atB, whole}));
  EXPECT_EQ(*trees.rctVertexPaths.find(keyNumber(A)), (Path{whole}));
}

TEST(ClassTrees, ASharedVertexAndDisjointTrees) {
  using enum Key8;
  // Keys 0, 1, 2 over r0, r1 and both: one tree, all three mapped to it.
  const auto one = unitInfo<Key8>({{A, units({0})}, {B, units({1})}, {C, units({0, 1})}});
  const auto& trees = one->riClassTrees.get();
  ASSERT_EQ(trees.rctClassTrees.size(), 1U);
  for (Key8 k : {A, B, C})
    EXPECT_EQ(*trees.rctRootMap.find(keyNumber(k)), trees.rctClassTrees.front());

  // A vertex labelled [B, A]: both keys lead to it, as tree and as path.
  const auto shared = unitInfo<Key8>({{A, units({3})}, {B, units({3})}});
  const auto& sharedTrees = shared->riClassTrees.get();
  const auto& vertex = sharedTrees.rctClassTrees.front();
  for (Key8 k : {A, B}) {
    EXPECT_EQ(*sharedTrees.rctRootMap.find(keyNumber(k)), vertex);
    EXPECT_EQ(*sharedTrees.rctVertexPaths.find(keyNumber(k)),
              std::vector<ClassTreePtr<Key8>>{vertex});
  }

  // Keys 0 and 1 disjoint: the tree of key 1 first.
  const auto two = unitInfo<Key8>({{A, units({0})}, {B, units({1})}});
  const auto& disjoint = two->riClassTrees.get().rctClassTrees;
  ASSERT_EQ(disjoint.size(), 2U);
  EXPECT_EQ(disjoint[0]->label, std::vector{B});
  EXPECT_EQ(disjoint[1]->label, std::vector{A});
}

// --- The fields of the record

TEST(RegInfoFields, WorstCasesOfThePairTarget) {
  const auto info =
      newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs());
  const auto& table = info->riWorstCache.get();
  using enum PairClass;
  struct Case {
    PairClass b, c;
    std::int64_t worst;
  };
  // One single register aliases one pair; one pair aliases two singles.
  const Case cases[] = {{P, S, 1},  {S, P, 2},  {S, S, 1},   {P, P, 1},
                        {R0, P, 1}, {S, R2, 1}, {R0, R1, 0}, {R3, S, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(common::show(c.b) + " against " + common::show(c.c));
    EXPECT_EQ(worstCacheLookup(c.b, c.c, table), c.worst);
  }
}

TEST(RegInfoFields, ASingleRegisterInTwoClassesGivesTheLaterKey) {
  using enum Key8;
  const auto info = unitInfo<Key8>({{C, units({1})}, {A, units({1})}, {B, units({0, 1})}});
  EXPECT_EQ(info->riSingleRegclass.get()(Unit::u1), C);
  EXPECT_EQ(info->riSingleRegclass.get()(Unit::u0), std::nullopt);
}

TEST(RegInfoFields, RegisterAliasing) {
  const auto info =
      newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs());
  const auto alias = info->riRegAlias.get();
  using enum PairReg;
  EXPECT_TRUE(alias(r0, r0));
  EXPECT_TRUE(alias(p01, r1));
  EXPECT_TRUE(alias(r0, p01));
  EXPECT_FALSE(alias(r0, r1));
  EXPECT_FALSE(alias(p01, p23));

  using enum LetterReg;
  const auto letters = newRegisterInfo<Key8, LetterReg>({A, B}, {{Key8::A, {A}}});
  expectInternalError([&] { letters->riRegAlias.get()(A, C); }, "internal error: alias");
  expectInternalError([&] { letters->riRegAlias.get()(C, A); }, "internal error: alias");
}

TEST(RegInfoFields, ThePoolTable) {
  using enum Key8;
  // Pools [A, B], [C], [D]: classes are added from the largest key, so the
  // pools come in the order D, C, then A with B.
  const auto info =
      unitInfo<Key8>({{A, units({0, 1})}, {B, units({1})}, {C, units({2})}, {D, units({3})}});
  const auto pool = info->riPool.get();
  EXPECT_TRUE(pool(A, B));
  EXPECT_FALSE(pool(A, C));
  EXPECT_FALSE(pool(C, D));
  EXPECT_TRUE(pool(D, D));
  // A key beyond the classes lies outside the table.
  expectInternalError([&] { pool(A, E); }, "internal error: class array index out of range: E");

  // With one pool the table is never read: even a key outside it answers.
  const auto single = unitInfo<Key8>({{A, units({0, 1})}, {B, units({1})}});
  EXPECT_TRUE(single->riPool.get()(A, H));
  EXPECT_TRUE(single->riPool.get()(H, G));
}

TEST(RegInfoFields, KeysNumberedFiveToNine) {
  using enum FarKey;
  const auto info = unitInfo<FarKey>(
      {{a, units({0})}, {b, units({1})}, {c, units({2})}, {d, units({2, 3})}, {e, units({4})}});
  const auto& rcs = info->riRCs.get();
  EXPECT_EQ(rcs.size(), 5U);
  EXPECT_EQ(rcs.atPosition(2).rcKey, c);
  EXPECT_EQ(info->rircfun.get()(c).rcKey, c);
  EXPECT_TRUE(info->riPool.get()(c, d));
  EXPECT_FALSE(info->riPool.get()(c, b));
  // The worst-case table has positions 0 to 9, the rows at the keys' own
  // numbers.
  const auto& table = info->riWorstCache.get();
  EXPECT_EQ(table.size(), 10U);
  EXPECT_EQ(worstCacheLookup(d, c, table), 1);
  EXPECT_EQ(worstCacheLookup(c, d, table), 1);
  EXPECT_EQ(worstCacheLookup(a, e, table), 0);
  expectInternalError([&] { table[3].get(); }, "internal error: worst-case table has no row for 3");

  // The pool table has the same five positions; number 7 is the third.
  const register_info_detail::RegisterModelParts<FarKey, Unit> parts(
      allUnits,
      {{a, units({0})}, {b, units({1})}, {c, units({2})}, {d, units({2, 3})}, {e, units({4})}},
      common::Lazy<IntMap<SplitRegClass<FarKey, Unit>>>(
          [] { return IntMap<SplitRegClass<FarKey, Unit>>(); }));
  const auto& pools = parts.poolArray.get();
  EXPECT_EQ(pools.size(), 5U);
  EXPECT_EQ(pools.atPosition(2).poolMembers, (std::vector{c, d}));
  EXPECT_EQ(pools.at(c).poolKey, pools.at(d).poolKey);
}

TEST(RegInfoFields, ClassesOfAnotherSize) {
  using enum LetterReg;
  using K = Key8;
  const auto info = newRegisterInfo<K, LetterReg>({A, B, C, D, AB, CD}, {{K::A, {AB}},
                                                                         {K::B, {A}},
                                                                         {K::C, {B}},
                                                                         {K::D, {A, B}},
                                                                         {K::E, {B, A}},
                                                                         {K::F, {AB, CD}},
                                                                         {K::G, {A, C}}});
  const auto toSize = info->rcToSize.get();
  const auto rc = [&](K k) { return info->rircfun.get()(k); };
  struct Case {
    std::string name;
    K ref;
    std::int64_t size;
    RegPart part;
    std::optional<K> found;
  };
  const Case cases[] = {
      {"the high half of AB", K::A, 8, RegPart::High, K::B},
      {"the low half of AB", K::A, 8, RegPart::Low, K::C},
      {"the register whose high half is A", K::B, 16, RegPart::High, K::A},
      {"A is no low half", K::B, 16, RegPart::Low, std::nullopt},
      {"the own size of a single register", K::B, 8, RegPart::High, std::nullopt},
      {"equal parts, the largest key", K::D, 8, RegPart::Low, K::E},
      {"equal parts at another size", K::F, 8, RegPart::High, std::nullopt},
      {"a multi-register class of its own size", K::G, 8, RegPart::High, K::G},
      {"no class of the size", K::A, 32, RegPart::High, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = toSize(rc(c.ref), c.size, c.part);
    ASSERT_EQ(found.has_value(), c.found.has_value());
    if (found) {
      EXPECT_EQ(found->rcKey, *c.found);
    }
  }
}

TEST(RegInfoFields, CarriedValuesAndTheRegisterMaps) {
  using enum LetterReg;
  using Select = std::function<std::optional<LetterReg>(Key8, LetterReg, int)>;
  const auto info = newRegisterInfo<Key8, LetterReg, int, std::string>(
      {A, B, A}, {{Key8::A, {A}}}, 41, "targets", {},
      Select([](Key8, LetterReg r, int) { return std::optional(r); }));
  EXPECT_EQ(info->riRegOp.get(), 41);
  EXPECT_EQ(info->riTargetRegisters.get(), "targets");
  ASSERT_TRUE(info->rcSplitSelect.get().has_value());
  EXPECT_EQ((*info->rcSplitSelect.get())(Key8::A, B, 0), B);
  // A register listed twice: both positions in riRegs, the later in riRegMap.
  EXPECT_EQ(info->riRegs.get(), (IntMap<LetterReg>{{0, A}, {1, B}, {2, A}}));
  EXPECT_EQ(info->riRegMap.get(), (std::map<LetterReg, std::int64_t>{{A, 2}, {B, 1}}));

  const auto plain = newRegisterInfo<Key8, LetterReg>({A}, {{Key8::A, {A}}});
  EXPECT_FALSE(plain->rcSplitSelect.get().has_value());
  EXPECT_TRUE(plain->rcSplitRCs.get().empty());
}

TEST(RegInfoFields, DefinitionsOutOfKeyOrder) {
  using enum Key8;
  const auto info = unitInfo<Key8>({{C, units({0, 1})}, {A, units({0})}, {B, units({1})}});
  // After the sort the array order is A, B, C: A starts, B and C join it.
  EXPECT_EQ(forestText(info->riClassTrees.get()), std::vector<std::string>{"C[B][A]"});
  const auto& rcs = info->riRCs.get();
  for (std::size_t at = 0; at < 3; ++at)
    EXPECT_EQ(rcs.atPosition(at).rcKey, static_cast<Key8>(at));
  std::vector<std::string> names;
  for (const auto& [name, c] : info->riRCMap.get())
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
}

TEST(RegInfoFields, ReadsFromSeveralThreadsSeeOneValue) {
  const auto info =
      newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs());
  std::array<const RegClassTrees<PairClass>*, 4> seen{};
  std::array<std::int64_t, 4> worst{};
  {
    std::vector<std::jthread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i)
      readers.emplace_back([&, i] {
        seen[i] = &info->riClassTrees.get();
        worst[i] = worstCacheLookup(PairClass::S, PairClass::P, info->riWorstCache.get());
      });
  }
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(worst[i], 2);
  }
}

// --- Broken descriptions

TEST(BrokenDescriptions, NoClassDefinitions) {
  using enum LetterReg;
  const auto info = newRegisterInfo<Key8, LetterReg>({A, B, AB}, {});
  const std::string noKeys = "internal error: Translator/Compiler/CG/Register:316:7-50: "
                             "Irrefutable pattern failed for pattern rckeys@(rckey0 : _)";
  expectInternalError([&] { info->riRCs.get(); }, noKeys);
  expectInternalError([&] { info->rircfun.get(); }, noKeys);
  expectInternalError([&] { info->riPool.get()(Key8::A, Key8::A); }, noKeys);
  expectInternalError([&] { info->riWorstCache.get(); }, noKeys);
  expectInternalError([&] { info->riClassTrees.get(); }, noKeys);
  // The fields without key bounds.
  EXPECT_EQ(info->riRegs.get(), (IntMap<LetterReg>{{0, A}, {1, B}, {2, AB}}));
  EXPECT_EQ(info->riRegMap.get(), (std::map<LetterReg, std::int64_t>{{A, 0}, {B, 1}, {AB, 2}}));
  EXPECT_TRUE(info->riRCMap.get().empty());
  EXPECT_EQ(info->riSingleRegclass.get()(A), std::nullopt);
  EXPECT_TRUE(info->riRegAlias.get()(A, AB));
  EXPECT_FALSE(info->riRegAlias.get()(A, B));
}

TEST(BrokenDescriptions, AClassWithoutRegisters) {
  const auto info = newRegisterInfo<LetterClass, LetterReg>(EmptyClassTarget::registers(),
                                                            EmptyClassTarget::classDefs());
  const std::string makeClass = "internal error: Translator/Compiler/CG/Register:(258,7)-(269,32): "
                                "Non-exhaustive patterns in function makeClass";
  const auto& worst = info->riWorstCache;
  const std::vector<std::pair<std::string, std::function<void()>>> failing = {
      {"riRCs", [&] { info->riRCs.get(); }},
      {"rircfun", [&] { info->rircfun.get(); }},
      {"riPool", [&] { info->riPool.get(); }},
      {"riRCMap", [&] { info->riRCMap.get(); }},
      {"riSingleRegclass", [&] { info->riSingleRegclass.get(); }},
      {"riWorstCache", [&] { worstCacheLookup(LetterClass::k1, LetterClass::k1, worst.get()); }},
      {"riClassTrees", [&] { info->riClassTrees.get(); }},
      {"rcToSize", [&] { info->rcToSize.get(); }},
  };
  for (const auto& [name, read] : failing) {
    SCOPED_TRACE(name);
    expectInternalError(read, makeClass);
  }
  using enum LetterReg;
  EXPECT_EQ(info->riRegMap.get().size(), 2U);
  EXPECT_EQ(info->riRegs.get().size(), 2U);
  EXPECT_FALSE(info->riRegAlias.get()(A, B));
}

TEST(BrokenDescriptions, AClassNamingAnUnlistedRegister) {
  const auto info = newRegisterInfo<LetterClass, LetterReg>(UnknownRegisterTarget::registers(),
                                                            UnknownRegisterTarget::classDefs());
  using enum LetterClass;
  const std::string lookup = "internal error: unable to look up reg: R from fromList "
                             "[(A,fromList [0]),(B,fromList [1])]";
  const std::string toNum = "internal error: toNum fail on R from fromList [(A,0),(B,1)]";
  // The records themselves are there: the arrays read keys only.
  const auto& broken = info->rircfun.get()(k2);
  EXPECT_EQ(broken.rcLength, 2);
  expectInternalError([&] { broken.rcRegs.get(); }, toNum);
  expectInternalError([&] { broken.rcAliasParts.get(); }, lookup);
  expectInternalError([&] { info->riPool.get(); }, lookup);
  expectInternalError([&] { info->riClassTrees.get(); }, lookup);
  const auto& table = info->riWorstCache.get();
  // Row k1 meets R among k2's registers; row k2 needs k2's numbers first.
  expectInternalError([&] { worstCacheLookup(k1, k1, table); },
                      "internal error: Translator/Compiler/CG/Register:450:17-52: Irrefutable "
                      "pattern failed for pattern Just alias");
  expectInternalError([&] { worstCacheLookup(k2, k1, table); }, toNum);
  // Fields that do not read k2's sets.
  EXPECT_EQ(info->riRCMap.get().size(), 2U);
  EXPECT_EQ(info->riSingleRegclass.get()(LetterReg::A), std::nullopt);
  EXPECT_EQ(info->rircfun.get()(k1).rcAliasParts.get(), (IntSet{0, 1}));
}

TEST(BrokenDescriptions, ARegisterThatDecomposesWithoutEnd) {
  const auto info = newRegisterInfo<LetterClass, LetterReg>(CyclicPartsTarget::registers(),
                                                            CyclicPartsTarget::classDefs());
  using enum LetterReg;
  const std::string cycle = "internal error: regParts does not terminate for U";
  expectInternalError([&] { info->riRegAlias.get()(A, U); }, cycle);
  expectInternalError([&] { info->riPool.get(); }, cycle);
  expectInternalError([&] { info->riClassTrees.get(); }, cycle);
  expectInternalError(
      [&] { worstCacheLookup(LetterClass::k1, LetterClass::k1, info->riWorstCache.get()); }, cycle);
  // A's own entry is computed alone.
  EXPECT_TRUE(info->riRegAlias.get()(A, A));
  EXPECT_EQ(info->rircfun.get()(LetterClass::k1).rcAliasParts.get(), IntSet{0});
  EXPECT_EQ(info->riRegMap.get().size(), 3U);
}

TEST(BrokenDescriptions, AnElementaryPartThatIsNotListed) {
  using enum LetterReg;
  // B, a part of AB, is missing from the list: AB's part set fails, the
  // alias sets do not.
  const auto info = newRegisterInfo<Key8, LetterReg>({AB, A}, {{Key8::A, {AB}}, {Key8::B, {A}}});
  const std::string toNum = "internal error: toNum fail on B from fromList [(A,1),(AB,0)]";
  expectInternalError([&] { info->riRegAlias.get()(AB, A); }, toNum);
  expectInternalError([&] { info->rircfun.get()(Key8::A).rcAliasParts.get(); }, toNum);
  expectInternalError([&] { info->riPool.get(); }, toNum);
  EXPECT_TRUE(info->riRegAlias.get()(A, A));
  EXPECT_EQ(info->rircfun.get()(Key8::A).rcAliasSet.get(), (IntSet{0, 1}));
  // AB aliases A, so the worst case of B against A is 1.
  EXPECT_EQ(worstCacheLookup(Key8::B, Key8::A, info->riWorstCache.get()), 1);
}

TEST(BrokenDescriptions, NumbersThatDisagreeWithTheKeyOrder) {
  using enum LetterReg;
  const auto info =
      newRegisterInfo<RevKey, LetterReg>({A, B}, {{RevKey{1}, {A}}, {RevKey{2}, {B}}});
  // rev1 has number 9, rev2 number 8: riRCs has no positions.
  expectInternalError([&] { info->riRCs.get(); },
                      "internal error: class array index out of range: rev1");
  expectInternalError([&] { info->rircfun.get(); },
                      "internal error: class array index out of range: rev1");
  // The class array goes by position and stands.
  EXPECT_EQ(forestText(info->riClassTrees.get()), (std::vector<std::string>{"rev2", "rev1"}));
}

// --- Generated descriptions, checked against a direct computation

// A generated target: single registers, pairs of two singles and quads of
// two pairs, by identity; the register list is the identities in a shuffled
// order.
struct GenDesc {
  std::vector<std::string> names;
  std::vector<std::vector<int>> direct;
  std::vector<std::optional<int>> low, high;
  std::vector<std::int64_t> width;
  std::vector<int> listed;
};

struct GenReg {
  int id;
  const GenDesc* desc;
  friend bool operator==(const GenReg& a, const GenReg& b) { return a.id == b.id; }
  friend auto operator<=>(const GenReg& a, const GenReg& b) { return a.id <=> b.id; }
};
void showsPrec(std::string& out, int, const GenReg& r) { out += r.desc->names[r.id]; }
std::vector<GenReg> regParts1(const GenReg& r) {
  std::vector<GenReg> out;
  for (int d : r.desc->direct[r.id])
    out.push_back({d, r.desc});
  return out;
}
std::optional<GenReg> lowRegPart(const GenReg& r) {
  if (const auto low = r.desc->low[r.id])
    return GenReg{*low, r.desc};
  return std::nullopt;
}
std::optional<GenReg> highRegPart(const GenReg& r) {
  if (const auto high = r.desc->high[r.id])
    return GenReg{*high, r.desc};
  return std::nullopt;
}
std::int64_t regWidth(const GenReg& r) { return r.desc->width[r.id]; }

static_assert(TargetRegister<GenReg>);

struct GenTarget {
  GenDesc desc;
  std::vector<RegClassDef<Key8, int>> classes;
  std::set<Key8> split;
};

GenTarget generate(std::mt19937& rng) {
  GenTarget t;
  GenDesc& d = t.desc;
  const auto add = [&](std::string name, std::vector<int> direct, std::int64_t width,
                       std::optional<int> low, std::optional<int> high) {
    const int id = static_cast<int>(d.names.size());
    d.names.push_back(std::move(name));
    d.direct.push_back(direct.empty() ? std::vector<int>{id} : std::move(direct));
    d.width.push_back(width);
    d.low.push_back(low);
    d.high.push_back(high);
    return id;
  };
  const auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  const int singles = 2 + static_cast<int>(rng() % 6);
  for (int i = 0; i < singles; ++i)
    add("s" + std::to_string(i), {}, 8, std::nullopt, std::nullopt);
  std::vector<std::optional<int>> pairs;
  for (int i = 0; i + 1 < singles; i += 2)
    pairs.push_back(chance(70)
                        ? std::optional(add("p" + std::to_string(i), {i, i + 1}, 16, i, i + 1))
                        : std::nullopt);
  for (std::size_t j = 0; j + 1 < pairs.size(); j += 2)
    if (pairs[j] && pairs[j + 1] && chance(60))
      add("q" + std::to_string(j), {*pairs[j], *pairs[j + 1]}, 32, *pairs[j], *pairs[j + 1]);
  const int count = static_cast<int>(d.names.size());
  d.listed.resize(static_cast<std::size_t>(count));
  std::iota(d.listed.begin(), d.listed.end(), 0);
  std::shuffle(d.listed.begin(), d.listed.end(), rng);

  // Classes: mostly all registers of one level below one register, which
  // keeps the family nested; sometimes all registers of one width, or a
  // few registers at random.
  const auto below = [&](int id, std::int64_t width) {
    std::vector<int> found;
    const auto walk = [&](const auto& self, int at) -> void {
      if (d.width[at] == width) {
        found.push_back(at);
        return;
      }
      if (d.direct[at] != std::vector<int>{at})
        for (int p : d.direct[at])
          self(self, p);
    };
    walk(walk, id);
    return found;
  };
  const int classCount = 1 + static_cast<int>(rng() % 8);
  for (int k = 0; k < classCount; ++k) {
    std::vector<int> regs;
    const int kind = static_cast<int>(rng() % 100);
    if (kind < 60) {
      const int top = static_cast<int>(rng() % count);
      std::vector<std::int64_t> widths;
      for (std::int64_t w = 8; w <= d.width[top]; w *= 2)
        widths.push_back(w);
      regs = below(top, widths[rng() % widths.size()]);
    } else if (kind < 85) {
      const std::int64_t width = d.width[rng() % count];
      for (int id = 0; id < count; ++id)
        if (d.width[id] == width)
          regs.push_back(id);
    } else {
      const int size = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < size; ++i)
        regs.push_back(static_cast<int>(rng() % count));
    }
    std::shuffle(regs.begin(), regs.end(), rng);
    const Key8 key = static_cast<Key8>(k);
    t.classes.push_back({key, regs});
    if (chance(15))
      t.split.insert(key);
  }
  return t;
}

// The direct computation: every set from the register hierarchy itself.
struct BruteForce {
  const GenTarget& t;
  std::map<int, std::int64_t> number;

  explicit BruteForce(const GenTarget& target) : t(target) {
    for (std::size_t at = 0; at < t.desc.listed.size(); ++at)
      number[t.desc.listed[at]] = static_cast<std::int64_t>(at);
  }
  std::set<std::int64_t> parts(int id) const {
    if (t.desc.direct[id] == std::vector<int>{id})
      return {number.at(id)};
    std::set<std::int64_t> out;
    for (int p : t.desc.direct[id])
      for (std::int64_t n : parts(p))
        out.insert(n);
    return out;
  }
  static bool meet(const std::set<std::int64_t>& a, const std::set<std::int64_t>& b) {
    return std::any_of(a.begin(), a.end(), [&](std::int64_t n) { return b.contains(n); });
  }
  std::set<std::int64_t> aliases(int id) const {
    std::set<std::int64_t> out;
    for (const auto& [other, n] : number)
      if (meet(parts(id), parts(other)))
        out.insert(n);
    return out;
  }
  const std::vector<int>& regsOf(Key8 k) const {
    return t.classes[static_cast<std::size_t>(k)].second;
  }
  std::set<std::int64_t> classParts(Key8 k) const {
    std::set<std::int64_t> out;
    for (int r : regsOf(k))
      for (std::int64_t n : parts(r))
        out.insert(n);
    return out;
  }
  std::set<std::int64_t> classAliases(Key8 k) const {
    std::set<std::int64_t> out;
    for (int r : regsOf(k))
      for (std::int64_t n : aliases(r))
        out.insert(n);
    return out;
  }
  std::set<std::int64_t> classRegs(Key8 k) const {
    std::set<std::int64_t> out;
    for (int r : regsOf(k))
      out.insert(number.at(r));
    return out;
  }
  std::int64_t worst(Key8 b, Key8 c) const {
    std::int64_t most = 0;
    const auto regsB = classRegs(b);
    for (int r : regsOf(c)) {
      std::int64_t n = 0;
      for (std::int64_t a : aliases(r))
        n += regsB.contains(a) ? 1 : 0;
      most = std::max(most, n);
    }
    return most;
  }
  // Classes joined through chains of shared parts, as a component number
  // for each key.
  std::map<Key8, int> components(const std::vector<Key8>& keys) const {
    std::map<Key8, int> component;
    int next = 0;
    for (Key8 k : keys) {
      if (component.contains(k))
        continue;
      std::vector<Key8> todo{k};
      component[k] = next;
      while (!todo.empty()) {
        const Key8 at = todo.back();
        todo.pop_back();
        for (Key8 other : keys)
          if (!component.contains(other) && meet(classParts(at), classParts(other))) {
            component[other] = next;
            todo.push_back(other);
          }
      }
      ++next;
    }
    return component;
  }
  std::optional<Key8> toSize(Key8 ref, std::int64_t size, RegPart part) const {
    std::optional<Key8> best;
    const auto half = [&](int r) { return part == RegPart::High ? t.desc.high[r] : t.desc.low[r]; };
    const auto width = [&](Key8 k) { return t.desc.width[regsOf(k).front()]; };
    for (std::size_t i = 0; i < t.classes.size(); ++i) {
      const Key8 cand = static_cast<Key8>(i);
      if (width(cand) != size)
        continue;
      bool corresponds = false;
      if (regsOf(cand).size() == 1 && regsOf(ref).size() == 1) {
        const int r = regsOf(cand).front();
        const int q = regsOf(ref).front();
        if (width(cand) < width(ref))
          corresponds = half(q) == r;
        else if (width(cand) > width(ref))
          corresponds = half(r) == q;
      } else {
        corresponds = regsOf(cand).size() > 1 && regsOf(ref).size() > 1 &&
                      classParts(cand) == classParts(ref);
      }
      if (corresponds)
        best = cand;
    }
    return best;
  }
};

std::set<std::int64_t> asSet(const IntSet& s) { return {s.begin(), s.end()}; }

using GenInfo = std::shared_ptr<const RegInfo<Key8, GenReg>>;

GenInfo infoOf(const GenTarget& t) {
  std::vector<GenReg> registers;
  for (int id : t.desc.listed)
    registers.push_back({id, &t.desc});
  std::vector<RegClassDef<Key8, GenReg>> defs;
  for (const auto& [key, ids] : t.classes) {
    std::vector<GenReg> regs;
    for (int id : ids)
      regs.push_back({id, &t.desc});
    defs.push_back({key, regs});
  }
  IntMap<SplitRegClass<Key8, GenReg>> split;
  for (Key8 k : t.split)
    split = split.insert(keyNumber(k), SplitRegClass<Key8, GenReg>{{k}, {}});
  return newRegisterInfo<Key8, GenReg>(registers, defs, {}, {}, split);
}

std::vector<Key8> keysOf(const GenTarget& t) {
  std::vector<Key8> keys;
  for (const auto& def : t.classes)
    keys.push_back(def.first);
  return keys;
}

void checkWorstCaseZeroExactlyForDisjointClasses(const auto& info, const auto& keys) {
  const auto& table = info->riWorstCache.get();
  for (const auto& b : keys)
    for (const auto& c : keys) {
      SCOPED_TRACE(common::show(b) + " against " + common::show(c));
      EXPECT_EQ(worstCacheLookup(b, c, table) == 0,
                !rcAliases(info->rircfun.get()(b), info->rircfun.get()(c)));
    }
}

TEST(GeneratedDescriptions, WorstCaseIsZeroExactlyForDisjointClasses) {
  checkWorstCaseZeroExactlyForDisjointClasses(
      newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs()),
      common::allValues<PairClass>());
  checkWorstCaseZeroExactlyForDisjointClasses(
      newRegisterInfo<SplitClass, SplitReg>(SplitTarget::registers(), SplitTarget::classDefs(), {},
                                            {}, SplitTarget::splitRCs()),
      common::allValues<SplitClass>());
  for (const unsigned seed : {11U, 12U, 13U}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const GenTarget t = generate(rng);
    checkWorstCaseZeroExactlyForDisjointClasses(infoOf(t), keysOf(t));
  }
}

// The forest against the direct computation: when every two overlapping
// classes are nested, one tree per component, containment from root to
// leaf, disjoint siblings, each class once, the maps leading to its tree and
// path; otherwise the ordering failure.
void checkForest(const GenTarget& t, const BruteForce& brute, const RegClassTrees<Key8>& trees) {
  std::vector<Key8> inForest;
  for (Key8 k : keysOf(t))
    if (!t.split.contains(k))
      inForest.push_back(k);
  const auto component = brute.components(inForest);
  std::map<Key8, int> seen;
  std::vector<Key8> smallest;
  for (const auto& root : trees.rctClassTrees) {
    std::set<int> components;
    Key8 least = root->label.front();
    const auto walk = [&](const auto& self, const ClassTreePtr<Key8>& v,
                          std::vector<ClassTreePtr<Key8>> path) -> void {
      path.insert(path.begin(), v);
      const auto parts = brute.classParts(v->label.front());
      for (Key8 k : v->label) {
        EXPECT_EQ(brute.classParts(k), parts) << common::show(k);
        ++seen[k];
        components.insert(component.at(k));
        least = std::min(least, k);
        ASSERT_TRUE(trees.rctRootMap.contains(keyNumber(k)));
        EXPECT_EQ(*trees.rctRootMap.find(keyNumber(k)), root);
        ASSERT_TRUE(trees.rctVertexPaths.contains(keyNumber(k)));
        EXPECT_EQ(*trees.rctVertexPaths.find(keyNumber(k)), path);
      }
      for (std::size_t i = 0; i < v->children.size(); ++i) {
        const auto childParts = brute.classParts(v->children[i]->label.front());
        EXPECT_TRUE(
            std::includes(parts.begin(), parts.end(), childParts.begin(), childParts.end()));
        EXPECT_NE(childParts, parts);
        for (std::size_t j = 0; j < i; ++j)
          EXPECT_FALSE(
              BruteForce::meet(childParts, brute.classParts(v->children[j]->label.front())));
        self(self, v->children[i], path);
      }
    };
    walk(walk, root, {});
    EXPECT_EQ(components.size(), 1U);
    smallest.push_back(least);
  }
  for (Key8 k : inForest)
    EXPECT_EQ(seen[k], 1) << common::show(k);
  EXPECT_EQ(seen.size(), inForest.size());
  std::set<int> allComponents;
  for (const auto& [k, c] : component)
    allComponents.insert(c);
  EXPECT_EQ(trees.rctClassTrees.size(), allComponents.size());
  EXPECT_TRUE(std::is_sorted(smallest.rbegin(), smallest.rend()));
  EXPECT_EQ(trees.rctRootMap.size(), inForest.size());
  EXPECT_EQ(trees.rctVertexPaths.size(), inForest.size());
}

TEST(GeneratedDescriptions, EveryFieldAgreesWithADirectComputation) {
  std::mt19937 rng(272);
  int ordered = 0;
  int unordered = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const GenTarget t = generate(rng);
    const BruteForce brute(t);
    const GenInfo info = infoOf(t);
    const auto keys = keysOf(t);
    const auto rc = info->rircfun.get();

    for (Key8 k : keys) {
      SCOPED_TRACE(common::show(k));
      EXPECT_EQ(asSet(rc(k).rcAliasParts.get()), brute.classParts(k));
      EXPECT_EQ(asSet(rc(k).rcAliasSet.get()), brute.classAliases(k));
      EXPECT_EQ(asSet(rc(k).rcRegs.get()), brute.classRegs(k));
    }
    for (int a : t.desc.listed)
      for (int b : t.desc.listed)
        EXPECT_EQ(info->riRegAlias.get()(GenReg{a, &t.desc}, GenReg{b, &t.desc}),
                  BruteForce::meet(brute.parts(a), brute.parts(b)));

    const auto component = brute.components(keys);
    const auto& table = info->riWorstCache.get();
    for (Key8 b : keys)
      for (Key8 c : keys) {
        EXPECT_EQ(info->riPool.get()(b, c), component.at(b) == component.at(c));
        EXPECT_EQ(worstCacheLookup(b, c, table), brute.worst(b, c));
      }

    const auto toSize = info->rcToSize.get();
    for (Key8 ref : keys)
      for (std::int64_t size : {8, 16, 32, 64})
        for (RegPart part : {RegPart::High, RegPart::Low}) {
          const auto found = toSize(rc(ref), size, part);
          EXPECT_EQ(found ? std::optional(found->rcKey) : std::nullopt,
                    brute.toSize(ref, size, part));
        }

    bool nested = true;
    for (Key8 a : keys)
      for (Key8 b : keys) {
        if (t.split.contains(a) || t.split.contains(b))
          continue;
        const auto pa = brute.classParts(a);
        const auto pb = brute.classParts(b);
        nested = nested && (!BruteForce::meet(pa, pb) ||
                            std::includes(pa.begin(), pa.end(), pb.begin(), pb.end()) ||
                            std::includes(pb.begin(), pb.end(), pa.begin(), pa.end()));
      }
    if (nested) {
      ++ordered;
      checkForest(t, brute, info->riClassTrees.get());
    } else {
      ++unordered;
      try {
        info->riClassTrees.get();
        ADD_FAILURE() << "the forest of overlapping classes that are not nested was built";
      } catch (const common::MyException& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be ordered"), std::string::npos) << e.what();
      }
    }
  }
  // Both kinds of description were met.
  EXPECT_GT(ordered, 100);
  EXPECT_GT(unordered, 10);
}

} // namespace
} // namespace vornale::translator::compiler::cg::register_info_test
