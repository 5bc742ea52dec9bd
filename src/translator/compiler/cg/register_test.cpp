/*
 * Tests register classes and the helpers around them: key numbering, decomposition of registers
 * into parts, tuples, class relations, worst-case table lookups, overlap groups and the class
 * forest. Cases mostly sit in small tables of inputs and expected results, run through one loop
 * per test. Small targets from the test support supply registers and classes, while FarKey and
 * GapKey add keys whose numbers differ from their positions. Sets inside a class are lazy, so
 * several tests check when a value or a failure appears, not just what it is. Failures are
 * compared by their full message text, so rewording an error breaks these tests.
 */
#include "translator/compiler/cg/register.hpp"

#include "common/lazy.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/graphviz_test_support.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::register_test {

// Keys numbered by codes of their own: 5 to 9, and 0, 2, 5 with gaps.
enum class FarKey : std::uint8_t { a, b, c, d, e };
enum class GapKey : std::uint8_t { g0, g2, g5 };

} // namespace vornale::translator::compiler::cg::register_test

// The codes run parallel to the names and are separate from the enumerators' own values: c is 2 as
// an enumerator, but its number is 7.
template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_test::FarKey> {
  static constexpr std::string_view typeName = "FarKey";
  static constexpr std::array<std::string_view, 5> names = {"a", "b", "c", "d", "e"};
  static constexpr std::array<std::int64_t, 5> codes = {5, 6, 7, 8, 9};
};

// Here g5 has position 2 and number 5, so code that confuses a key's position with its number
// gives a wrong answer for this type.
template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_test::GapKey> {
  static constexpr std::string_view typeName = "GapKey";
  static constexpr std::array<std::string_view, 3> names = {"g0", "g2", "g5"};
  static constexpr std::array<std::int64_t, 3> codes = {0, 2, 5};
};

namespace vornale::translator::compiler::cg::register_test {
namespace {

using namespace test_targets;
using common::Lazy;

// These checks run at compile time, so a key or register type that stops meeting its concept
// breaks the build rather than a test.
static_assert(RegClassKey<PairClass> && RegClassKey<SplitClass> && RegClassKey<LetterClass> &&
              RegClassKey<FarKey>);
static_assert(TargetRegister<PairReg> && TargetRegister<SplitReg> && TargetRegister<LetterReg>);
// Numbers are ordered and shown, but they are neither keys nor registers.
static_assert(!RegClassKey<std::int64_t> && !TargetRegister<std::int64_t>);

// Wraps a set that is already known. The lambda keeps its own copy, because the lazy value may be
// read long after the parameter is gone.
Lazy<IntSet> ready(IntSet s) {
  return Lazy<IntSet>([s] { return s; });
}

// A class with the given alias-part set and registers, its other sets
// empty.
template <typename K, typename R>
RegClass<K, R> classOf(K key, IntSet parts, std::vector<R> regs = {}) {
  // The length is taken before the list is moved into the result. The initializers are evaluated
  // from left to right, so reading the size there would come after the move.
  const auto length = static_cast<std::int64_t>(regs.size());
  return {key, ready(std::move(parts)), ready({}), ready({}), std::move(regs), length, 8};
}

TEST(ClassKey, NumbersAndPositionsComeFromTheEnumeration) {
  EXPECT_EQ(keyNumber(FarKey::c), 7);
  EXPECT_EQ(keyOfNumber<FarKey>(7), FarKey::c);
  // An index is the distance from the lower bound in positions, so a to c is 2 although their
  // numbers are 5 and 7.
  EXPECT_EQ(keyIndex(FarKey::a, FarKey::c), 2);
  EXPECT_EQ(keyRangeSize(FarKey::a, FarKey::e), 5);
  EXPECT_EQ(keyRangeSize(FarKey::c, FarKey::c), 1);
  // Reversed bounds make an empty range of size 0, not the -3 that last minus first plus one would
  // give.
  EXPECT_EQ(keyRangeSize(FarKey::e, FarKey::a), 0);
  // Numbers with gaps: three positions, numbers up to 5.
  EXPECT_EQ(keyRangeSize(GapKey::g0, GapKey::g5), 3);
  EXPECT_EQ(keyIndex(GapKey::g0, GapKey::g5), 2);
  EXPECT_EQ(keyNumber(GapKey::g5), 5);
  EXPECT_EQ(keyNumber(PairClass::R3), 5);
  // Outside the bounds the position is outside the range.
  EXPECT_EQ(keyIndex(FarKey::c, FarKey::a), -2);
}

TEST(RegParts, DecomposesIntoElementaryPartsInOrder) {
  using enum LetterReg;
  struct Case {
    LetterReg reg;
    std::vector<LetterReg> parts;
  };
  // W goes through two levels, AB and CD, down to four parts. X shows that a repeated part is
  // kept, and N that a register may have no parts at all.
  const Case cases[] = {
      {A, {A}}, {AB, {A, B}}, {W, {A, B, C, D}}, {X, {Y, Y}}, {N, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(regParts(c.reg), c.parts) << common::show(c.reg);
}

TEST(RegParts, PairsAreMadeOfTheirHalves) {
  for (const PairReg r : PairTarget::registers()) {
    const auto low = lowRegPart(r), high = highRegPart(r);
    // A register without a low half counts as elementary and is its own single part. The high half
    // is read only when a low one exists, so the two must come together.
    const std::vector<PairReg> expected = low ? std::vector{*low, *high} : std::vector{r};
    EXPECT_EQ(regParts(r), expected) << common::show(r);
  }
  for (const SplitReg r : SplitTarget::registers()) {
    if (const auto low = lowRegPart(r))
      EXPECT_EQ(regParts(r), (std::vector{*low, *highRegPart(r)})) << common::show(r);
    else
      EXPECT_EQ(regParts(r), std::vector{r});
  }
}

TEST(RegParts, ACyclicDecompositionIsAnInternalError) {
  // The message names the register that was asked for, so U and V are each reported under their
  // own name.
  type_test::expectInternalError([] { regParts(LetterReg::U); },
                                 "internal error: regParts does not terminate for U");
  type_test::expectInternalError([] { regParts(LetterReg::V); },
                                 "internal error: regParts does not terminate for V");
  // The same failure must appear for a register taken from a target's class definitions; the first
  // register of the second class is U.
  const auto cyclic = CyclicPartsTarget::classDefs()[1].second;
  type_test::expectInternalError([&] { regParts(cyclic.front()); },
                                 "internal error: regParts does not terminate for U");
}

TEST(PartFunc, SelectsTheHalfThatThePartNames) {
  using enum LetterReg;
  struct Case {
    RegPart part;
    LetterReg reg;
    std::optional<LetterReg> half;
  };
  // Only one level is taken: the high half of W is AB, not A. A register without the named half
  // gives an empty optional, as X does for Low even though regParts splits it.
  const Case cases[] = {
      {RegPart::High, AB, A}, {RegPart::Low, AB, B},  {RegPart::High, W, AB},
      {RegPart::Low, W, CD},  {RegPart::High, A, {}}, {RegPart::Low, X, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(partfunc<LetterReg>(c.part)(c.reg), c.half)
        << common::show(c.part) << " " << common::show(c.reg);
}

TEST(RegPart, TextFormsAndOrder) {
  EXPECT_EQ(common::show(RegPart::High), "High");
  // A bare constructor name has no arguments, so it gets no parentheses even in argument position.
  EXPECT_EQ(common::showPrec(common::appPrec, RegPart::Low), "Low");
  EXPECT_EQ(common::show(std::vector{RegPart::Low, RegPart::High}), "[Low,High]");
  // High orders before Low, and min and max have to agree with that order.
  EXPECT_LT(RegPart::High, RegPart::Low);
  EXPECT_EQ(std::min(RegPart::Low, RegPart::High), RegPart::High);
  EXPECT_EQ(std::max(RegPart::High, RegPart::Low), RegPart::Low);
}

TEST(Tuples, GrabConsecutiveElementsAndDropTheRest) {
  const std::vector<std::string> abc = {"a", "b", "c"};
  // Three elements hold one whole pair; the leftover c is dropped without an error.
  EXPECT_EQ(grabPairs(abc), (std::vector<std::pair<std::string, std::string>>{{"a", "b"}}));
  EXPECT_TRUE(grabPairs(std::vector<std::string>{"a"}).empty());
  EXPECT_TRUE(grabPairs(std::vector<std::string>{}).empty());

  std::vector<int> upTo16(16);
  std::iota(upTo16.begin(), upTo16.end(), 1);
  // Seven elements give one group of four, and 5, 6 and 7 are dropped.
  const std::vector<int> seven(upTo16.begin(), upTo16.begin() + 7);
  EXPECT_EQ(grabQuads(seven), (std::vector<std::tuple<int, int, int, int>>{{1, 2, 3, 4}}));
  using Octet = std::tuple<int, int, int, int, int, int, int, int>;
  EXPECT_EQ(grabOctets(upTo16),
            (std::vector<Octet>{{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}}));
  // Fifteen elements are one short of two groups of eight, so a single group remains.
  EXPECT_EQ(grabOctets(std::vector<int>(upTo16.begin(), upTo16.end() - 1)).size(), 1u);
}

TEST(Tuples, UncurryAppliesAFunctionToTheElementsInOrder) {
  // Each argument lands in its own decimal place, so swapping two of them would change 1234.
  const auto digits4 = [](int a, int b, int c, int d) { return ((a * 10 + b) * 10 + c) * 10 + d; };
  EXPECT_EQ(uncurry4(digits4, std::tuple{1, 2, 3, 4}), 1234);
  // A left fold starting from an empty string; concatenation is not commutative, so the result
  // exposes the order of the arguments.
  const auto joined = [](auto... parts) { return (std::string() + ... + parts); };
  EXPECT_EQ(
      uncurry8(joined, std::tuple<std::string, std::string, std::string, std::string, std::string,
                                  std::string, std::string, std::string>{"a", "b", "c", "d", "e",
                                                                         "f", "g", "h"}),
      "abcdefgh");
}

TEST(RegClass, ClassesAreTheirKeys) {
  using enum LetterReg;
  // The two classes share a key but differ in parts and registers, which shows that comparison
  // looks at the key alone.
  const auto first = classOf(LetterClass::k1, IntSet{0}, std::vector{A});
  const auto second = classOf(LetterClass::k1, IntSet{1, 2}, std::vector{B, AB});
  EXPECT_EQ(first, second);
  EXPECT_FALSE(first < second);
  EXPECT_FALSE(second < first);
  // Equal classes can be told apart only by address. On a tie min returns its first argument and
  // max its second, whereas std::max would return the first.
  EXPECT_EQ(&min(first, second), &first);
  EXPECT_EQ(&max(first, second), &second);

  const auto later = classOf(LetterClass::k2, IntSet{0}, std::vector{A});
  EXPECT_NE(first, later);
  EXPECT_LT(first, later);
  // With the later class passed first, min has to pick by key and not by argument position.
  EXPECT_EQ(&min(later, first), &first);
  EXPECT_EQ(&max(first, later), &later);
}

TEST(RegClass, TextFormIsTheKeyAtEveryPrecedence) {
  // The register type is spelled out because it cannot be deduced from the defaulted, empty
  // register list.
  const auto k1 = classOf<LetterClass, LetterReg>(LetterClass::k1, IntSet{});
  const auto k2 = classOf<LetterClass, LetterReg>(LetterClass::k2, IntSet{});
  EXPECT_EQ(common::show(std::vector{k1, k2}), "[k1,k2]");
  EXPECT_EQ(common::show(std::vector<RegClass<LetterClass, LetterReg>>{}), "[]");
  EXPECT_EQ(common::showPrec(common::appPrec, k2), "k2");
  // The key stands after Just without parentheses, since a class is shown as a bare name and not
  // as a record.
  EXPECT_EQ(common::show(std::optional{k1}), "Just k1");
  EXPECT_EQ(rcName(k1), "k1");
}

TEST(RegClass, MappingTheRegistersKeepsTheOtherFields) {
  using enum LetterReg;
  // The alias set has a third element, so a mapping that put one of the other two sets in its
  // place would be caught.
  const RegClass<LetterClass, LetterReg> c{
      LetterClass::k3, ready({0, 1}), ready({0, 1, 2}), ready({0, 1}), {A, B}, 2, 8};
  // The mapped function may keep the register type, as here, or change it, as in the next line,
  // where the registers become strings.
  const auto oneRegister = mapRegs([](LetterReg) { return Y; }, c);
  const auto named = mapRegs([](LetterReg r) { return common::show(r) + "'"; }, c);
  const auto replaced = replaceRegs(W, c);
  EXPECT_EQ(oneRegister.rcRegList, (std::vector{Y, Y}));
  EXPECT_EQ(named.rcRegList, (std::vector<std::string>{"A'", "B'"}));
  EXPECT_EQ(replaced.rcRegList, (std::vector{W, W}));
  // The register lists are left out of these tuples. With them the string version would have
  // another type, and a braced list in a range-for needs elements of one type.
  for (const auto& [key, parts, alias, regs, length, size] :
       {std::tuple{oneRegister.rcKey, oneRegister.rcAliasParts.get(), oneRegister.rcAliasSet.get(),
                   oneRegister.rcRegs.get(), oneRegister.rcLength, oneRegister.rcSize},
        std::tuple{named.rcKey, named.rcAliasParts.get(), named.rcAliasSet.get(),
                   named.rcRegs.get(), named.rcLength, named.rcSize},
        std::tuple{replaced.rcKey, replaced.rcAliasParts.get(), replaced.rcAliasSet.get(),
                   replaced.rcRegs.get(), replaced.rcLength, replaced.rcSize}}) {
    EXPECT_EQ(key, LetterClass::k3);
    EXPECT_EQ(parts, (IntSet{0, 1}));
    EXPECT_EQ(alias, (IntSet{0, 1, 2}));
    EXPECT_EQ(regs, (IntSet{0, 1}));
    EXPECT_EQ(length, 2);
    EXPECT_EQ(size, 8);
  }
}

// The fields of a class of UnknownRegisterTarget as a description computes
// them: register numbers through the register map, parts and aliases
// through the per-register tables.
RegClass<LetterClass, LetterReg> classOfDescription(const RegClassDef<LetterClass, LetterReg>& def,
                                                    const std::map<LetterReg, std::int64_t>& regMap,
                                                    const std::map<LetterReg, IntSet>& partSets,
                                                    const std::map<LetterReg, IntSet>& aliasSets) {
  const auto& regs = def.second;
  // Both lambdas capture by value, so the lazy sets own copies of the registers and the table and
  // stay valid after the definition and the maps are gone.
  const auto unionOf = [regs](const std::map<LetterReg, IntSet>& table) {
    return Lazy<IntSet>([regs, table] {
      IntSet all;
      for (const LetterReg r : regs)
        all = unite(all, lookupReg(table, r));
      return all;
    });
  };
  // Only the three sets are deferred. The key, the list, the length and the width are computed at
  // once, and the width comes from the first register, so the list must not be empty.
  return {def.first,
          unionOf(partSets),
          unionOf(aliasSets),
          Lazy<IntSet>([regs, regMap] {
            IntSet numbers;
            for (const LetterReg r : regs)
              numbers = numbers.insert(toNum(regMap, r));
            return numbers;
          }),
          regs,
          static_cast<std::int64_t>(regs.size()),
          regWidth(regs.front())};
}

TEST(RegClass, AnUnlistedRegisterFailsOnlyTheFieldsThatNumberIt) {
  using enum LetterReg;
  const auto registers = UnknownRegisterTarget::registers();
  std::map<LetterReg, std::int64_t> regMap;
  std::map<LetterReg, IntSet> partSets;
  // Registers are numbered by their place in the target's list, which gives A the number 0 and B
  // the number 1. R is not listed and gets no entry.
  for (std::size_t i = 0; i < registers.size(); ++i)
    regMap[registers[i]] = static_cast<std::int64_t>(i);
  for (const LetterReg r : registers)
    partSets[r] = IntSet{toNum(regMap, r)};
  const auto defs = UnknownRegisterTarget::classDefs();
  // The same table serves for parts and aliases, because here each register has only itself in its
  // set.
  const auto whole = classOfDescription(defs[0], regMap, partSets, partSets);
  const auto broken = classOfDescription(defs[1], regMap, partSets, partSets);

  EXPECT_EQ(whole.rcRegs.get(), (IntSet{0, 1}));
  EXPECT_EQ(whole.rcAliasParts.get(), (IntSet{0, 1}));
  // Each field is read twice: a failed computation must fail again in the same way and must not
  // leave a value behind in the lazy field.
  for (int read = 0; read < 2; ++read) {
    // The register numbers go through toNum and the other two sets through lookupReg, hence the
    // two different messages.
    type_test::expectInternalError([&] { broken.rcRegs.get(); },
                                   "internal error: toNum fail on R from fromList [(A,0),(B,1)]");
    type_test::expectInternalError(
        [&] { broken.rcAliasParts.get(); },
        "internal error: unable to look up reg: R from fromList [(A,fromList [0]),(B,fromList "
        "[1])]");
    type_test::expectInternalError(
        [&] { broken.rcAliasSet.get(); },
        "internal error: unable to look up reg: R from fromList [(A,fromList [0]),(B,fromList "
        "[1])]");
  }
  // The fields that need no number for R stay readable. The width is available as well, since it
  // is taken from A, the first register.
  EXPECT_EQ(broken.rcKey, LetterClass::k2);
  EXPECT_EQ(broken.rcRegList, (std::vector{A, R}));
  EXPECT_EQ(broken.rcLength, 2);
  EXPECT_EQ(broken.rcSize, 8);
  EXPECT_EQ(common::show(broken), "k2");
}

TEST(RegClassPool, TextForms) {
  struct Case {
    std::string shown, expected;
  };
  const RegClassPool<PairClass> two{2, {}};
  const RegClassPool<PairClass> minusOne{-1, {}};
  // The record is parenthesised only as an argument, and a negative number inside a field gets no
  // parentheses of its own.
  const Case cases[] = {
      {common::show(two), "RegClassPool {poolKey = 2, poolMembers = []}"},
      {common::show(minusOne), "RegClassPool {poolKey = -1, poolMembers = []}"},
      {common::showPrec(common::appPrec, two), "(RegClassPool {poolKey = 2, poolMembers = []})"},
      {common::show(std::optional{minusOne}),
       "Just (RegClassPool {poolKey = -1, poolMembers = []})"},
      {common::show(RegClassPool<PairClass>{1, {PairClass::S, PairClass::P}}),
       "RegClassPool {poolKey = 1, poolMembers = [S,P]}"},
      {common::show(std::vector{RegClassPool<PairClass>{1, {PairClass::S}}, two}),
       "[RegClassPool {poolKey = 1, poolMembers = [S]},RegClassPool {poolKey = 2, poolMembers = "
       "[]}]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.shown, c.expected);
}

TEST(RegClassPool, PoolsAreTheirNumbers) {
  // Equality compares the pool numbers and ignores the members: different members under 3 are
  // equal, while the same member under 3 and 4 is not.
  EXPECT_EQ((RegClassPool<PairClass>{3, {PairClass::S}}),
            (RegClassPool<PairClass>{3, {PairClass::P, PairClass::R0}}));
  EXPECT_NE((RegClassPool<PairClass>{3, {PairClass::S}}),
            (RegClassPool<PairClass>{4, {PairClass::S}}));
}

TEST(ClassRelations, AliasingAndContainmentOfTheParts) {
  struct Case {
    IntSet a, b;
    bool aliases, contained;
  };
  // Aliasing needs a shared part, and containment needs one set to lie within the other. {1,2} and
  // {2,3} share 2 but neither contains the other, while an empty set aliases nothing and is
  // contained in any set.
  const Case cases[] = {
      {{1, 2}, {1, 2}, true, true}, {{1, 2}, {1, 2, 3}, true, true}, {{1, 2}, {2, 3}, true, false},
      {{1}, {2}, false, false},     {{}, {4}, false, true},          {{}, {}, false, true},
      {{-1, 7}, {7}, true, true},
  };
  for (const auto& c : cases) {
    const auto a = classOf<LetterClass, LetterReg>(LetterClass::k1, c.a);
    const auto b = classOf<LetterClass, LetterReg>(LetterClass::k2, c.b);
    const auto which = common::show(c.a) + " " + common::show(c.b);
    EXPECT_EQ(rcAliases(a, b), c.aliases) << which;
    // Both relations are checked with the arguments swapped too; containment is symmetric because
    // either class may be the smaller one.
    EXPECT_EQ(rcAliases(b, a), c.aliases) << which;
    EXPECT_EQ(aliasContained(a, b), c.contained) << which;
    EXPECT_EQ(aliasContained(b, a), c.contained) << which;
  }
}

TEST(WorstCacheLookup, ReadsTheRowOfTheFirstKeyAtTheSecond) {
  // Rows belong to the first key and columns to the second: S is position 0 and P position 1, so S
  // with P reads 2 and P with S reads 3.
  const std::vector<std::vector<std::int64_t>> table = {{1, 2}, {3, 4}};
  EXPECT_EQ(worstCacheLookup(PairClass::S, PairClass::S, table), 1);
  EXPECT_EQ(worstCacheLookup(PairClass::S, PairClass::P, table), 2);
  EXPECT_EQ(worstCacheLookup(PairClass::P, PairClass::S, table), 3);
  // Keys of two types, and rows computed when first read.
  int computed = 0;
  const std::vector<Lazy<std::vector<std::int64_t>>> rows = {
      Lazy<std::vector<std::int64_t>>([&] { return ++computed, std::vector<std::int64_t>{5}; }),
      Lazy<std::vector<std::int64_t>>([&] {
        return ++computed, std::vector<std::int64_t>{6, 7, 8};
      })};
  // P selects the second row and k3 its third column. The count of 1 proves that the first row was
  // not computed.
  EXPECT_EQ(worstCacheLookup(PairClass::P, LetterClass::k3, rows), 8);
  EXPECT_EQ(computed, 1);
}

TEST(WorstCacheLookup, APositionOutsideTheTableIsAnInternalError) {
  // The second row is shorter on purpose: R0 fails for want of a row, whereas P with P finds its
  // row but no second column.
  const std::vector<std::vector<std::int64_t>> table = {{1, 2}, {3}};
  type_test::expectInternalError([&] { worstCacheLookup(PairClass::R0, PairClass::S, table); },
                                 "internal error: worstCacheLookup: no entry for R0 and S");
  type_test::expectInternalError([&] { worstCacheLookup(PairClass::P, PairClass::P, table); },
                                 "internal error: worstCacheLookup: no entry for P and P");
  type_test::expectInternalError(
      [&] { worstCacheLookup(PairClass::S, PairClass::S, std::vector<std::vector<int>>{}); },
      "internal error: worstCacheLookup: no entry for S and S");
}

using Groups = std::vector<OverlapGroup<std::string>>;

TEST(OverlapGroups, AddingJoinsTheFirstOverlappingGroup) {
  struct Case {
    std::string x;
    IntSet s;
    Groups groups, expected;
  };
  // In the second case {2,3} overlaps both {3} and {2} but joins only the first. That group grows
  // to {2,3} with x in front, and {2} stays separate despite the new overlap. An empty set
  // overlaps nothing, not even another empty set, so it forms a new group at the end.
  const Case cases[] = {
      {"x", {1}, {}, {{{1}, {"x"}}}},
      {"x",
       {2, 3},
       {{{1}, {"a"}}, {{3}, {"b"}}, {{2}, {"c"}}},
       {{{1}, {"a"}}, {{2, 3}, {"x", "b"}}, {{2}, {"c"}}}},
      {"x", {}, {{{1}, {"a"}}}, {{{1}, {"a"}}, {{}, {"x"}}}},
      {"x", {}, {{{}, {"a"}}}, {{{}, {"a"}}, {{}, {"x"}}}},
      {"x", {-5}, {{{-5, 9}, {"a", "b"}}}, {{{-5, 9}, {"x", "a", "b"}}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(addToOverlapGroups(c.x, c.s, c.groups), c.expected) << common::show(c.s);
}

TEST(OverlapGroups, TakingTheFirstOverlappingGroup) {
  // Both later groups contain 3, but only the earlier one is taken; the rest keep their order.
  const Groups groups = {{{1}, {"a"}}, {{3, 4}, {"b"}}, {{3}, {"c"}}};
  const auto taken = takeFirstOverlapping(IntSet{3}, groups);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->first, (OverlapGroup<std::string>{{3, 4}, {"b"}}));
  EXPECT_EQ(taken->second, (Groups{{{1}, {"a"}}, {{3}, {"c"}}}));
  // No overlap gives an empty optional, and an empty set cannot overlap anything.
  EXPECT_FALSE(takeFirstOverlapping(IntSet{9}, groups));
  EXPECT_FALSE(takeFirstOverlapping(IntSet{}, groups));
}

TEST(OverlapGroups, MergingAbsorbsWithTheGrownSet) {
  struct Case {
    Groups groups, expected;
  };
  // In the first case {1} passes over {5}, absorbs {1,5} and grows to {1,5}, and only then takes
  // {5}. The members therefore read a, c, b, in order of absorption and not of position.
  const Case cases[] = {
      {{{{1}, {"a"}}, {{5}, {"b"}}, {{1, 5}, {"c"}}}, {{{1, 5}, {"a", "c", "b"}}}},
      {{{{1}, {"a"}}, {{2}, {"b"}}}, {{{1}, {"a"}}, {{2}, {"b"}}}},
      {{{{}, {"a"}}, {{}, {"b"}}, {{1}, {"c"}}}, {{{}, {"a"}}, {{}, {"b"}}, {{1}, {"c"}}}},
      {{}, {}},
      // {1} takes {1,2} first, then with {1,2} the group {2}, then {2,3},
      // and with {1,2,3} at last {3}.
      {{{{1}, {"a"}}, {{2}, {"b"}}, {{3}, {"c"}}, {{2, 3}, {"d"}}, {{1, 2}, {"e"}}},
       {{{1, 2, 3}, {"a", "e", "b", "d", "c"}}}},
      {{{{7}, {"a"}}, {{1}, {"b"}}, {{7, 8}, {"c"}}, {{1, 2}, {"d"}}},
       {{{7, 8}, {"a", "c"}}, {{1, 2}, {"b", "d"}}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mergeOverlapGroups(c.groups), c.expected);
}

// Merged groups are the connected components of the groups under overlap,
// in the order of their first group: checked against components found by
// union-find on random groups.
TEST(OverlapGroups, MergedGroupsAreTheComponentsOfOverlappingGroups) {
  // The seed is fixed, so a failure in a given round can be reproduced.
  std::mt19937 random(58);
  for (int round = 0; round < 500; ++round) {
    // A round has from 0 to 8 groups, each with at most two parts out of 12, so empty inputs,
    // empty sets and chains of overlaps can all occur.
    const std::size_t n = random() % 9;
    std::vector<OverlapGroup<std::size_t>> groups;
    for (std::size_t i = 0; i < n; ++i) {
      IntSet parts;
      for (std::size_t k = random() % 3; k > 0; --k)
        parts = parts.insert(static_cast<std::int64_t>(random() % 12));
      // Each group's only member is its own index, which lets the result be traced back to the
      // input groups.
      groups.push_back({parts, {i}});
    }
    std::vector<std::size_t> component(n);
    std::iota(component.begin(), component.end(), 0);
    const auto root = [&](std::size_t i) {
      while (component[i] != i)
        i = component[i];
      return i;
    };
    // The larger root is hung under the smaller one, so the root of a component is the index of
    // its first group.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (!intersection(groups[i].first, groups[j].first).empty())
          component[std::max(root(i), root(j))] = std::min(root(i), root(j));
    // Keyed by that smallest index, the ordered map lists the components in the order in which the
    // merged groups are expected.
    std::map<std::size_t, std::pair<IntSet, std::set<std::size_t>>> expected;
    for (std::size_t i = 0; i < n; ++i) {
      auto& [parts, members] = expected[root(i)];
      parts = unite(parts, groups[i].first);
      members.insert(i);
    }

    const auto merged = mergeOverlapGroups(groups);
    // The sizes must agree before the loop below, which advances an iterator over the expected
    // components once per merged group and would otherwise run past the end.
    ASSERT_EQ(merged.size(), expected.size()) << "round " << round;
    auto want = expected.begin();
    for (const auto& [parts, members] : merged) {
      EXPECT_EQ(parts, want->second.first) << "round " << round;
      EXPECT_EQ(members.front(), want->first) << "round " << round;
      EXPECT_EQ(std::set(members.begin(), members.end()), want->second.second) << "round " << round;
      // The set comparison hides repetitions, so the count is compared as well to catch a member
      // listed twice.
      EXPECT_EQ(members.size(), want->second.second.size()) << "round " << round;
      ++want;
    }
  }
}

TEST(SplitTarget, MergingTheHalvesGivesTheRegister) {
  const auto splits = SplitTarget::splitRCs();
  ASSERT_EQ(splits.size(), 1u);
  const auto* split = splits.find(keyNumber(SplitClass::W));
  // The lookup yields a pointer that is null for a missing class, so the test stops here before
  // reading through it.
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->splitParts, (std::vector{SplitClass::L, SplitClass::H}));
  for (const SplitReg w : {SplitReg::w01, SplitReg::w23})
    EXPECT_EQ(split->splitMerge({*lowRegPart(w), *highRegPart(w)}), w) << common::show(w);
  type_test::expectInternalError(
      [&] {
        // The merge depends on order: the low half comes first, as in the calls above, and no
        // register has x1 as its low half and x0 as its high half.
        split->splitMerge({SplitReg::x1, SplitReg::x0});
      },
      "internal error: SplitTarget: no register is made of [x1,x0]");
}

// The class forest as a graph: a vertex per tree vertex, labelled with its
// keys and coloured by depth, an edge from each vertex to each child.
template <RegClassKey K> graphviz_test::Graph forestGraph(const RegClassTrees<K>& trees) {
  static constexpr std::array<std::string_view, 3> colours = {"black", "blue", "darkgreen"};
  graphviz_test::Graph g;
  // The lambda receives itself as an argument because it cannot refer to itself by name. It
  // returns the name of the vertex it added, so that the caller can draw the edge to it.
  const auto add = [&](const auto& self, const ClassTreePtr<K>& t,
                       std::size_t depth) -> std::string {
    std::string label;
    for (const K& k : t->label)
      label += (label.empty() ? "" : ",") + common::show(k);
    // The name comes from the vertex count before the insertion, which makes it unique. Adding the
    // vertex before its children puts the vertices in preorder.
    const std::string name = "v" + std::to_string(g.vertices.size());
    g.vertices.push_back({name, label, std::string(colours[depth % colours.size()])});
    // The recursive call finishes before the edge is stored, so the edges below a child come
    // before the edge that leads to it.
    for (const auto& child : t->children)
      g.edges.push_back({name, self(self, child, depth + 1)});
    return name;
  };
  for (const auto& t : trees.rctClassTrees)
    add(add, t, 0);
  return g;
}

TEST(ClassForestGraph, DotDrawsEveryVertexAndEdge) {
  // PairTarget: [P, S] over the four single classes. The nested target:
  // a = {W} over b = {AB} and c = {CD}, which hold d = {A} and e = {C}.
  const auto pair =
      newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs());
  using enum LetterReg;
  const auto nested = newRegisterInfo<FarKey, LetterReg>(
      {A, B, C, D, AB, CD, W},
      {{FarKey::a, {W}}, {FarKey::b, {AB}}, {FarKey::c, {CD}}, {FarKey::d, {A}}, {FarKey::e, {C}}});
  struct Case {
    std::string name;
    graphviz_test::Graph graph;
    std::size_t vertices, edges;
    std::vector<std::string> labels;
  };
  // The labels are expected in preorder, with later keys visited first among siblings: a, then c
  // with its e, then b with its d. P and S share one vertex, hence the label P,S. Each forest is a
  // single tree, so five vertices have four edges.
  const Case cases[] = {
      {"PairTarget", forestGraph(pair->riClassTrees.get()), 5, 4, {"P,S", "R3", "R2", "R1", "R0"}},
      {"nested", forestGraph(nested->riClassTrees.get()), 5, 4, {"a", "c", "e", "b", "d"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> labels;
    for (const auto& v : c.graph.vertices)
      labels.push_back(v.label);
    EXPECT_EQ(labels, c.labels);
    // The graph itself is checked first, so that a wrong count in the drawing below points to the
    // drawing and not to the forest.
    ASSERT_EQ(c.graph.edges.size(), c.edges);
    const auto drawing = graphviz_test::drawWithDot(c.graph);
    EXPECT_EQ(drawing.status, 0);
    EXPECT_EQ(drawing.vertices, c.vertices);
    EXPECT_EQ(drawing.edges, c.edges);
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::register_test

// The tree bundle's types are complete over a target's keys.
template struct vornale::translator::compiler::cg::ClassTree<
    vornale::translator::compiler::cg::test_targets::PairClass>;
// An explicit instantiation compiles the members of the template even if no test uses them, so an
// error in one shows up here.
template struct vornale::translator::compiler::cg::RegClassTrees<
    vornale::translator::compiler::cg::test_targets::PairClass>;
