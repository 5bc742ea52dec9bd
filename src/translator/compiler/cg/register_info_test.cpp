/*
 * Checks what the register description derives from a list of registers and class definitions. The
 * first tests build RegisterModelParts directly and read its part sets, alias sets, class lists
 * and pools. The later ones go through newRegisterInfo and read riClassTrees, mostly as text from
 * forestText, which compares shape and order at once. Containment between the part sets of classes
 * decides parent and child, and an overlap without containment is an internal error. That error
 * comes when the field is read, not when the description is built, so the failing get() stands
 * inside the lambda given to expectInternalError.
 */
#include "translator/compiler/cg/register_info_test_support.hpp"

#include "common/lazy.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::register_info_test {
namespace {

using namespace test_targets;
using type_test::expectInternalError;

// --- Alias sets and class records

using LParts = register_info_detail::RegisterModelParts<Key8, LetterReg>;

// A split map without entries, for models in which no class is split. The model takes the map as a
// Lazy, so this hands over a function that makes the map and not a finished map.
common::Lazy<IntMap<SplitRegClass<Key8, LetterReg>>> noSplits() {
  return common::Lazy<IntMap<SplitRegClass<Key8, LetterReg>>>(
      [] { return IntMap<SplitRegClass<Key8, LetterReg>>(); });
}

TEST(RegisterModelParts, PartSetsOwnersAndAliasSetsOfAPairAndItsHalves) {
  using enum LetterReg;
  const LParts parts({A, B, AB}, {{Key8::A, {AB}}, {Key8::B, {A, B}}}, noSplits());
  // The entries of this map are lazy themselves, so computed() turns them into plain sets before
  // the comparison. The numbers are positions in the register list above: A is 0, B is 1 and AB is
  // 2.
  const auto partSets = register_info_detail::computed(parts.regPartSets.get());
  EXPECT_EQ(partSets,
            (std::map<LetterReg, IntSet>{{A, IntSet{0}}, {B, IntSet{1}}, {AB, IntSet{0, 1}}}));
  // The part sets turned round: part A belongs to register A (0) and to AB (2). AB is not an
  // indivisible part of any register, not even of itself, so it keeps an entry with an empty set.
  EXPECT_EQ(parts.partOwners.get(),
            (std::map<LetterReg, IntSet>{{A, IntSet{0, 2}}, {B, IntSet{1, 2}}, {AB, IntSet{}}}));
  // An alias set is the union of the owners of a register's parts. For AB, {0, 2} from part A and
  // {1, 2} from part B give {0, 1, 2}. A and B share no part, so neither is in the other's set.
  EXPECT_EQ(
      parts.regAliasSets.get(),
      (std::map<LetterReg, IntSet>{{A, IntSet{0, 2}}, {B, IntSet{1, 2}}, {AB, IntSet{0, 1, 2}}}));

  const auto& classes = parts.classList.get();
  // The loop below indexes two entries, so a wrong size has to end the test here; EXPECT_EQ would
  // carry on and read past the end.
  ASSERT_EQ(classes.size(), 2U);
  struct Row {
    IntSet aliasParts, aliasSet, regs;
    std::int64_t length, size;
  };
  // Both classes cover parts 0 and 1 and so have the same alias set, though they have no register
  // in common. The first is {AB}, one register of size 16; the second is {A, B}, two registers of
  // size 8.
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
  // The list is ordered by key although the input starts with a B class. rcLength counts the
  // entries as given, so {A, A} has length 2, while rcRegs is a set and holds register 0 once.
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
  // N is not even a part of itself. With no parts there are no owners to collect, so its alias set
  // lacks its own number, 1, as well.
  EXPECT_EQ(parts.regPartSets.get().at(N).get(), IntSet{});
  EXPECT_EQ(parts.regAliasSets.get().at(N), IntSet{});
  const auto& pools = parts.classPools.get();
  ASSERT_EQ(pools.size(), 2U);
  // An empty part set overlaps nothing, so class B cannot join the pool of class A. It comes first
  // because its key is the larger.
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
  // In the second and third case one class shares a part with each of two classes that are
  // disjoint from each other, which is enough to put all three into one pool. The members are not
  // always in key order: the third case gives A, C, B.
  const Case cases[] = {
      {{units({0}), units({1}), units({2})},
       {{IntSet{2}, {C}}, {IntSet{1}, {B}}, {IntSet{0}, {A}}}},
      {{units({0}), units({1}), units({0, 1})}, {{IntSet{0, 1}, {A, B, C}}}},
      {{units({0, 1}), units({1}), units({0})}, {{IntSet{0, 1}, {A, C, B}}}},
  };
  for (const auto& c : cases) {
    UnitDefs<Key8> defs;
    // The position of a class in its case becomes its key: 0 is A, 1 is B, 2 is C. Key8 has eight
    // keys, so a case can list at most eight classes.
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
  // Pool numbers start at 1, not 0. Every key has an entry with the full member list of its pool,
  // so C and D both read {1, {C, D}}.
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
  // Q and S have the same set {1, 2} and share a vertex, labelled with the later key first. U {1,
  // 2, 3} contains that vertex and R {3}, and P contains U, which gives P[U[S,Q][R]].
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
  // Sibling order is part of the expected text. In the refining case, B and C alone under A would
  // stand as [C][B]; D {0} then falls inside B {0, 1}, and the changed child goes to the front,
  // giving A[B[D]][C]. Likewise D {0, 1} takes over B {0} in the case after it and stands before
  // C.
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
  // Sharing a part is not enough for a place in a tree; one set must contain the other. In the
  // second case C {2, 3} meets A {0, 1, 2} in part 2 only, and neither holds the other. The
  // message names the later key first.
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
  // U shares part 1 with Q and part 2 with the vertex [S, R], so it would have to become the
  // parent of both. Part 3 is missing from U, so the error names the keys of the vertex that does
  // not fit.
  expectInternalError([&] { info->riClassTrees.get(); },
                      "internal error: register class U cannot be ordered with S and R");
  // The failure leaves the other fields usable.
  EXPECT_EQ(info->riRCMap.get().size(), 5U);
  // The register map covers the whole register list, all eight units, although these classes use
  // only four of them.
  EXPECT_EQ(info->riRegMap.get().size(), 8U);
  EXPECT_TRUE(info->riPool.get()(P, U));
  EXPECT_EQ(info->rircfun.get()(S).rcAliasParts.get(), (IntSet{2, 3}));
}

TEST(ClassForest, SplitClassesTakeNoPart) {
  const auto split = SplitTarget::splitRCs();
  // The same registers and classes as in the rest of the split target, with W marked as split by
  // the last argument. W is still among the class definitions; only its entry in the split map
  // keeps it out of the forest.
  const auto info = newRegisterInfo<SplitClass, SplitReg>(SplitTarget::registers(),
                                                          SplitTarget::classDefs(), {}, {}, split);
  const auto& trees = info->riClassTrees.get();
  // L {0, 2} and H {1, 3} are disjoint: H's tree first.
  EXPECT_EQ(forestText(trees), (std::vector<std::string>{"H", "L"}));
  EXPECT_FALSE(trees.rctRootMap.contains(keyNumber(SplitClass::W)));
  EXPECT_FALSE(trees.rctVertexPaths.contains(keyNumber(SplitClass::W)));
  EXPECT_EQ(trees.rctRootMap.size(), 2U);

  const auto& w = *split.find(keyNumber(SplitClass::W));
  // Insert returns a new map and leaves split as it was, so info above is not affected. The record
  // of W serves for L and H too, since here it only matters that their keys are present.
  const auto everything =
      split.insert(keyNumber(SplitClass::L), w).insert(keyNumber(SplitClass::H), w);
  const auto allSplit = newRegisterInfo<SplitClass, SplitReg>(
      SplitTarget::registers(), SplitTarget::classDefs(), {}, {}, everything);
  // With every class split there is nothing to place. That is a valid empty forest, not an error.
  EXPECT_TRUE(allSplit->riClassTrees.get().rctClassTrees.empty());
  EXPECT_TRUE(allSplit->riClassTrees.get().rctRootMap.empty());
  EXPECT_TRUE(allSplit->riClassTrees.get().rctVertexPaths.empty());
}

TEST(ClassForest, AKeyGapFailsTheForestEvenWhenTheGapIsSplit) {
  using enum Key8;
  // The keys run from A to C, so the class array has a slot for B with no class behind it.
  // Building the description does not fail; asking for that slot does.
  const UnitDefs<Key8> defs = {{A, units({0})}, {C, units({1})}};
  IntMap<SplitRegClass<Key8, Unit>> gapSplit;
  gapSplit = gapSplit.insert(keyNumber(B), SplitRegClass<Key8, Unit>{{A}, {}});
  // The second round marks B as split. That does not excuse the gap, and the message stays the
  // same. Lookups of A and C work in both rounds, even after the forest has failed.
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
  // The root map leads to the whole tree, not to the vertex of the key, so A, B and C all give the
  // same value.
  for (Key8 k : {A, B, C})
    EXPECT_EQ(*trees.rctRootMap.find(keyNumber(k)), whole);
  using Path = std::vector<ClassTreePtr<Key8>>;
  // A path starts at the vertex of the class itself and climbs to the root, both ends included.
  // For C that is C, B, A; for the root A it has one element.
  EXPECT_EQ(*trees.rctVertexPaths.find(keyNumber(C)), (Path{atC, atB, whole}));
  EXPECT_EQ(*trees.rctVertexPaths.find(keyNumber(B)), (Path{atB, whole}));
  EXPECT_EQ(*trees.rctVertexPaths.find(keyNumber(A)), (Path{whole}));
}

TEST(ClassTrees, ASharedVertexAndDisjointTrees) {
  using enum Key8;
  // Keys 0, 1, 2 over r0, r1 and both: one tree, all three mapped to it.
  const auto one = unitInfo<Key8>({{A, units({0})}, {B, units({1})}, {C, units({0, 1})}});
  // A {0} and B {1} share no part, but C {0, 1} contains both, so the forest is one tree with C at
  // its root.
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
  // Guards the two index accesses below. The trees of disjoint classes stand in descending key
  // order, as the pools do.
  ASSERT_EQ(disjoint.size(), 2U);
  EXPECT_EQ(disjoint[0]->label, std::vector{B});
  EXPECT_EQ(disjoint[1]->label, std::vector{A});
}

} // namespace
} // namespace vornale::translator::compiler::cg::register_info_test
