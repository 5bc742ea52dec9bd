/*
 * Checks the joins of optional facts and of whole flag records, then the use/def pairs and the
 * order of LibUseStack. A fact survives a join only when both sides know it and agree.
 */
#include "translator/compiler/ebk/instr_info.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::ebk::instr_info_test {
namespace {

using Flags = common::Flags<std::optional<bool>>;
using common::FlagRef;

TEST(JoinValue, KeepsOnlyAnAgreedPresentValue) {
  struct Case {
    std::optional<int> first;
    std::optional<int> second;
    std::optional<int> joined;
  };
  // The last row has both values present, 3 and 4, and still joins to nothing: presence alone does
  // not keep a fact.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, 3, std::nullopt},
      {3, std::nullopt, std::nullopt},
      {3, 3, 3},
      {3, 4, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(joinValue(c.first, c.second), c.joined)
        << common::show(c.first) << " " << common::show(c.second);
}

TEST(JoinFlags, JoinsEachFlagWithItsOwnPair) {
  const Flags mixed{true, false, std::nullopt, true, false, true, std::nullopt, false, true};
  // Joining a record with itself changes nothing, its two unknown flags included.
  EXPECT_EQ(joinFlags(mixed, mixed), mixed);
  // An unknown flag wins from either side, so the all-unknown record is tried as the first
  // argument and then as the second.
  EXPECT_EQ(joinFlags(common::newFlags<std::optional<bool>>(std::nullopt), mixed),
            common::newFlags<std::optional<bool>>(std::nullopt));
  EXPECT_EQ(joinFlags(mixed, common::newFlags<std::optional<bool>>(std::nullopt)),
            common::newFlags<std::optional<bool>>(std::nullopt));

  // Carry disagrees; each other flag is known and equal on one side only
  // where the other side agrees.
  const Flags a{true, true, true, false, false, true, false, true, false};
  // Against `a`, the second, third and seventh flags differ and the fifth is unknown here, so
  // those four come out absent; the other five agree and are kept.
  const Flags b{true, false, false, false, std::nullopt, true, true, true, false};
  const Flags joined = joinFlags(a, b);
  EXPECT_EQ(joined, (Flags{true, std::nullopt, std::nullopt, false, std::nullopt, true,
                           std::nullopt, true, false}));
  // Reads the flag by its member name, where the comparison above goes by position.
  EXPECT_EQ(joined._carry, std::nullopt);
}

TEST(UseDef, TheNeutralPairHasEmptyParts) {
  EXPECT_TRUE(usePart(noUseDef).empty());
  EXPECT_TRUE(defPart(noUseDef).empty());
  EXPECT_EQ(common::show(usePart(noUseDef)), common::show(noUse));
  EXPECT_EQ(common::show(defPart(noUseDef)), common::show(noDef));
  // The two sets differ, so swapped parts would show.
  const UseDef pair{IntSet{1, 2}, IntSet{3}};
  EXPECT_EQ(common::show(usePart(pair)), "fromList [1,2]");
  EXPECT_EQ(common::show(defPart(pair)), "fromList [3]");
}

TEST(LibUseStack, StackParamsSortsFirstAndEachEqualsOnlyItself) {
  EXPECT_LT(LibUseStack::StackParams, LibUseStack::StackAltered);
  EXPECT_EQ(LibUseStack::StackParams, LibUseStack::StackParams);
  EXPECT_EQ(LibUseStack::StackAltered, LibUseStack::StackAltered);
  EXPECT_NE(LibUseStack::StackParams, LibUseStack::StackAltered);
}

} // namespace
} // namespace vornale::translator::compiler::ebk::instr_info_test
