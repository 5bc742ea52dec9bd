/*
 * Builds register records from descriptions that break a rule, then pins which fields fail, with
 * which message, and which still answer. Construction itself is expected to succeed: the fields
 * are computed on demand, so a fault shows up only when a field that depends on the broken part is
 * read. Each test therefore pairs failing reads, wrapped in lambdas for expectInternalError, with
 * reads that must still work. Together the two halves record the dependencies between fields, so
 * computing a field earlier than needed can break these tests even if its value stays right.
 */
#include "translator/compiler/cg/register_info_test_support.hpp"

#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::register_info_test {
namespace {

using namespace test_targets;
using type_test::expectInternalError;

// --- Broken descriptions

TEST(BrokenDescriptions, NoClassDefinitions) {
  using enum LetterReg;
  // Inside this test the bare letters are registers; class keys need the Key8 prefix. The three
  // registers get their list positions as numbers: A is 0, B is 1, AB is 2.
  const auto info = newRegisterInfo<Key8, LetterReg>({A, B, AB}, {});
  const std::string noKeys = "internal error: Translator/Compiler/CG/Register:316:7-50: "
                             "Irrefutable pattern failed for pattern rckeys@(rckey0 : _)";
  // These five fields need the smallest and largest class key, which an empty class list cannot
  // supply, so they share one message.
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
  // AB is made of A and B, so it overlaps A, while A and B have no part in common. The answer
  // comes from the registers alone and needs no class.
  EXPECT_TRUE(info->riRegAlias.get()(A, AB));
  EXPECT_FALSE(info->riRegAlias.get()(A, B));
}

TEST(BrokenDescriptions, AClassWithoutRegisters) {
  const auto info = newRegisterInfo<LetterClass, LetterReg>(EmptyClassTarget::registers(),
                                                            EmptyClassTarget::classDefs());
  const std::string makeClass = "internal error: Translator/Compiler/CG/Register:(258,7)-(269,32): "
                                "Non-exhaustive patterns in function makeClass";
  // Binds the field, not its value. The get call stays inside the lambda below, so a failure is
  // raised where it is expected and not while the table is set up.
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
    // One message for all eight entries: each of these reads needs the class records, and the
    // class without registers fails while they are made.
    expectInternalError(read, makeClass);
  }
  using enum LetterReg;
  // The register maps and the alias relation are derived from the register list, so they survive a
  // bad class.
  EXPECT_EQ(info->riRegMap.get().size(), 2U);
  EXPECT_EQ(info->riRegs.get().size(), 2U);
  EXPECT_FALSE(info->riRegAlias.get()(A, B));
}

TEST(BrokenDescriptions, AClassNamingAnUnlistedRegister) {
  const auto info = newRegisterInfo<LetterClass, LetterReg>(UnknownRegisterTarget::registers(),
                                                            UnknownRegisterTarget::classDefs());
  using enum LetterClass;
  // Two messages for the same register R, because there are two lookups: one searches the part
  // sets of the listed registers, the other their numbers. Which one appears tells which lookup
  // ran first.
  const std::string lookup = "internal error: unable to look up reg: R from fromList "
                             "[(A,fromList [0]),(B,fromList [1])]";
  const std::string toNum = "internal error: toNum fail on R from fromList [(A,0),(B,1)]";
  // The records themselves are there: the arrays read keys only.
  const auto& broken = info->rircfun.get()(k2);
  // The length is 2 although R has no number, so counting must not resolve the registers.
  EXPECT_EQ(broken.rcLength, 2);
  expectInternalError([&] { broken.rcRegs.get(); }, toNum);
  expectInternalError([&] { broken.rcAliasParts.get(); }, lookup);
  expectInternalError([&] { info->riPool.get(); }, lookup);
  expectInternalError([&] { info->riClassTrees.get(); }, lookup);
  // Reading the table succeeds; its entries fail one by one when looked up. That is why get stands
  // outside expectInternalError here.
  const auto& table = info->riWorstCache.get();
  // Row k1 meets R among k2's registers; row k2 needs k2's numbers first.
  expectInternalError([&] { worstCacheLookup(k1, k1, table); },
                      "internal error: Translator/Compiler/CG/Register:450:17-52: Irrefutable "
                      "pattern failed for pattern Just alias");
  expectInternalError([&] { worstCacheLookup(k2, k1, table); }, toNum);
  // Fields that do not read k2's sets.
  EXPECT_EQ(info->riRCMap.get().size(), 2U);
  EXPECT_EQ(info->riSingleRegclass.get()(LetterReg::A), std::nullopt);
  // k1 keeps its full part set, 0 and 1: each class computes its sets separately, so k2's fault
  // stays in k2.
  EXPECT_EQ(info->rircfun.get()(k1).rcAliasParts.get(), (IntSet{0, 1}));
}

TEST(BrokenDescriptions, ARegisterThatDecomposesWithoutEnd) {
  const auto info = newRegisterInfo<LetterClass, LetterReg>(CyclicPartsTarget::registers(),
                                                            CyclicPartsTarget::classDefs());
  using enum LetterReg;
  // U leads back to itself when it is split into parts. The expected result is an error naming U,
  // not endless recursion.
  const std::string cycle = "internal error: regParts does not terminate for U";
  expectInternalError([&] { info->riRegAlias.get()(A, U); }, cycle);
  expectInternalError([&] { info->riPool.get(); }, cycle);
  expectInternalError([&] { info->riClassTrees.get(); }, cycle);
  // k1's own parts are just register 0, yet its worst case still reaches U and fails.
  expectInternalError(
      [&] { worstCacheLookup(LetterClass::k1, LetterClass::k1, info->riWorstCache.get()); }, cycle);
  // A's own entry is computed alone.
  EXPECT_TRUE(info->riRegAlias.get()(A, A));
  EXPECT_EQ(info->rircfun.get()(LetterClass::k1).rcAliasParts.get(), IntSet{0});
  // Numbering needs no parts, so all three registers are present, U included.
  EXPECT_EQ(info->riRegMap.get().size(), 3U);
}

TEST(BrokenDescriptions, AnElementaryPartThatIsNotListed) {
  using enum LetterReg;
  // B, a part of AB, is missing from the list: AB's part set fails, the
  // alias sets do not.
  const auto info = newRegisterInfo<Key8, LetterReg>({AB, A}, {{Key8::A, {AB}}, {Key8::B, {A}}});
  // Numbers follow the list order, not the enum order: AB is listed first and gets 0, A gets 1.
  const std::string toNum = "internal error: toNum fail on B from fromList [(A,1),(AB,0)]";
  expectInternalError([&] { info->riRegAlias.get()(AB, A); }, toNum);
  expectInternalError([&] { info->rircfun.get()(Key8::A).rcAliasParts.get(); }, toNum);
  expectInternalError([&] { info->riPool.get(); }, toNum);
  EXPECT_TRUE(info->riRegAlias.get()(A, A));
  // Class A holds only AB. Its alias set is AB itself and A, numbers 0 and 1, and can be had even
  // though its part set cannot.
  EXPECT_EQ(info->rircfun.get()(Key8::A).rcAliasSet.get(), (IntSet{0, 1}));
  // AB aliases A, so the worst case of B against A is 1.
  EXPECT_EQ(worstCacheLookup(Key8::B, Key8::A, info->riWorstCache.get()), 1);
}

TEST(BrokenDescriptions, NumbersThatDisagreeWithTheKeyOrder) {
  using enum LetterReg;
  // The keys sort as rev1, rev2 while their numbers fall from 9 to 8. Bounds taken from the first
  // and last key then describe an empty range, and the first class stored is already outside it.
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

} // namespace
} // namespace vornale::translator::compiler::cg::register_info_test
