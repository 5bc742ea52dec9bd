/*
 * Checks the fields of a register record built from small, well-formed descriptions, with expected
 * values that can be worked out by hand. Each test builds a record through newRegisterInfo or
 * unitInfo and reads fields from it; some fields hold plain tables, others hold functions that are
 * called with keys or registers. Several inputs are given out of order, listed twice or numbered
 * from five, since the results must depend on key order and key numbers and not on the order in
 * which classes were written.
 */
#include "translator/compiler/cg/register_info_test_support.hpp"

#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vornale::translator::compiler::cg::register_info_test {
namespace {

using namespace test_targets;
using type_test::expectInternalError;

// --- The fields of the record

TEST(RegInfoFields, WorstCasesOfThePairTarget) {
  const auto info =
      newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs());
  // Held by reference, so the record must stay alive while the table is in use.
  const auto& table = info->riWorstCache.get();
  using enum PairClass;
  // The expected value is the largest number of registers of b that a single register of c
  // overlaps. The order of the two keys matters, as P against S and S against P show.
  struct Case {
    PairClass b, c;
    std::int64_t worst;
  };
  // One single register aliases one pair; one pair aliases two singles.
  const Case cases[] = {{P, S, 1},  {S, P, 2},  {S, S, 1},   {P, P, 1},
                        {R0, P, 1}, {S, R2, 1}, {R0, R1, 0}, {R3, S, 1}};
  // Two entries traced: in R0 against P, only the pair containing r0 touches R0, so the maximum is
  // 1; R0 against R1 has no overlap at all and gives 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(common::show(c.b) + " against " + common::show(c.c));
    EXPECT_EQ(worstCacheLookup(c.b, c.c, table), c.worst);
  }
}

TEST(RegInfoFields, ASingleRegisterInTwoClassesGivesTheLaterKey) {
  using enum Key8;
  // C is written first but has the largest key. Getting C for u1 shows that key order decides, not
  // the order of the definitions. u0 occurs only in B, which has two registers, so it has no
  // single-register class.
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
  // Overlap must hold in both argument orders, so the whole register is tried first here and
  // second in the next check.
  EXPECT_TRUE(alias(p01, r1));
  EXPECT_TRUE(alias(r0, p01));
  EXPECT_FALSE(alias(r0, r1));
  EXPECT_FALSE(alias(p01, p23));

  using enum LetterReg;
  // C is a valid enumerator but is not in the register list, which makes it an error in either
  // argument position, not a plain false.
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
  // A and B share unit 1, which puts them in one pool. C and D each hold a unit of their own.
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
  // The keys have numbers 5 to 9, so a position in a class array is the number minus 5. An index
  // that used the raw number would go unnoticed with keys that start at 0.
  const auto info = unitInfo<FarKey>(
      {{a, units({0})}, {b, units({1})}, {c, units({2})}, {d, units({2, 3})}, {e, units({4})}});
  const auto& rcs = info->riRCs.get();
  EXPECT_EQ(rcs.size(), 5U);
  // c has number 7, hence position 2.
  EXPECT_EQ(rcs.atPosition(2).rcKey, c);
  EXPECT_EQ(info->rircfun.get()(c).rcKey, c);
  EXPECT_TRUE(info->riPool.get()(c, d));
  EXPECT_FALSE(info->riPool.get()(c, b));
  // The worst-case table has positions 0 to 9, the rows at the keys' own
  // numbers.
  const auto& table = info->riWorstCache.get();
  EXPECT_EQ(table.size(), 10U);
  // c holds unit 2 and d holds units 2 and 3. One register of c meets one of d; seen the other
  // way, unit 2 meets one of c and unit 3 none, so the maximum is again 1.
  EXPECT_EQ(worstCacheLookup(d, c, table), 1);
  EXPECT_EQ(worstCacheLookup(c, d, table), 1);
  EXPECT_EQ(worstCacheLookup(a, e, table), 0);
  // Row 3 exists as an entry below the first key's number, and fails only when it is read.
  expectInternalError([&] { table[3].get(); }, "internal error: worst-case table has no row for 3");

  // The pool table has the same five positions; number 7 is the third.
  const register_info_detail::RegisterModelParts<FarKey, Unit> parts(
      allUnits,
      {{a, units({0})}, {b, units({1})}, {c, units({2})}, {d, units({2, 3})}, {e, units({4})}},
      common::Lazy<IntMap<SplitRegClass<FarKey, Unit>>>(
          [] { return IntMap<SplitRegClass<FarKey, Unit>>(); }));
  // The pool array is read from the model parts directly, since the record offers only the
  // yes-or-no function over it.
  const auto& pools = parts.poolArray.get();
  EXPECT_EQ(pools.size(), 5U);
  EXPECT_EQ(pools.atPosition(2).poolMembers, (std::vector{c, d}));
  // Classes in one pool must carry the same pool key, since they are compared by it.
  EXPECT_EQ(pools.at(c).poolKey, pools.at(d).poolKey);
}

TEST(RegInfoFields, ClassesOfAnotherSize) {
  using enum LetterReg;
  using K = Key8;
  // Registers and class keys share letters here: a bare A is the register, K::A the class.
  const auto info = newRegisterInfo<K, LetterReg>({A, B, C, D, AB, CD}, {{K::A, {AB}},
                                                                         {K::B, {A}},
                                                                         {K::C, {B}},
                                                                         {K::D, {A, B}},
                                                                         {K::E, {B, A}},
                                                                         {K::F, {AB, CD}},
                                                                         {K::G, {A, C}}});
  const auto toSize = info->rcToSize.get();
  const auto rc = [&](K k) { return info->rircfun.get()(k); };
  // Asks for the class of the given size that corresponds to ref, where part selects the high or
  // low half.
  struct Case {
    std::string name;
    K ref;
    std::int64_t size;
    RegPart part;
    std::optional<K> found;
  };
  // For single-register classes the match runs through halves: going down, the half of ref's
  // register; going up, a register whose half is ref's. Classes with several registers match on
  // equal part sets instead. So K::D at size 8 fits both K::D and K::E, which cover A and B, and
  // the larger key K::E wins.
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
    // Must stop the test on a mismatch: the comparison below dereferences the expected key, which
    // is empty in the cases without a result.
    ASSERT_EQ(found.has_value(), c.found.has_value());
    if (found) {
      EXPECT_EQ(found->rcKey, *c.found);
    }
  }
}

TEST(RegInfoFields, CarriedValuesAndTheRegisterMaps) {
  using enum LetterReg;
  using Select = std::function<std::optional<LetterReg>(Key8, LetterReg, int)>;
  // The operand 41, the text and the selector are not interpreted; the record has to hand them
  // back unchanged. The empty braces are the split classes.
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

  // With the optional arguments left out, there is no selector and the split map is empty.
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
  // Relies on the enumerators of Key8 counting up from 0, so position and key value coincide for
  // A, B and C.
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
  // Addresses are stored, not trees: the check is that all readers get the same object, which
  // equal but separately computed values would not satisfy.
  std::array<const RegClassTrees<PairClass>*, 4> seen{};
  std::array<std::int64_t, 4> worst{};
  {
    // The threads join when this vector is destroyed at the end of the block. The results may be
    // read only after that.
    std::vector<std::jthread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i)
      readers.emplace_back([&, i] {
        // Each reader writes only its own slot, so the arrays need no lock.
        seen[i] = &info->riClassTrees.get();
        worst[i] = worstCacheLookup(PairClass::S, PairClass::P, info->riWorstCache.get());
      });
  }
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(worst[i], 2);
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::register_info_test
