/*
 * Checks the helpers around the flag record: the listing of known flags, the update that preserves
 * one flag, member references, truth values as numbers and the record's text. Records start from
 * newFlags with one value everywhere and single members are then changed, so a helper that touches
 * the wrong member shows up in the comparison.
 */
#include "common/flags.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::common {
namespace {

using Known = Flags<std::optional<bool>>;

TEST(ShowFlags, ListsKnownSignZeroOverflowCarryExtendInThatOrder) {
  Known mixed = newFlags<std::optional<bool>>(std::nullopt);
  mixed._carry = true;
  mixed._zero = false;
  // Known, yet absent from the expected texts: the interrupt flag is not among the five listed.
  mixed._interrupt = true;
  const std::vector<std::pair<Known, std::vector<std::string>>> cases = {
      {newFlags<std::optional<bool>>(std::nullopt), {}},
      {newFlags<std::optional<bool>>(true), {"s", "z", "v", "cy", "x"}},
      {newFlags<std::optional<bool>>(false), {"no-s", "no-z", "no-v", "no-cy", "no-x"}},
      {mixed, {"no-z", "cy"}},
  };
  for (const auto& [flags, texts] : cases)
    EXPECT_EQ(showFlags(flags), texts) << common::show(flags);
}

TEST(PreserveFlag, KeepsTheNamedFlagAndTheUpdatesEffectOnTheOthers) {
  Flags<bool> flags = newFlags(true);
  flags._zero = false;
  // Ignores its argument and clears every flag, so a true carry in the result can only come from
  // the original record.
  const auto clearAll = [](const Flags<bool>&) { return newFlags(false); };
  const Flags<bool> kept = preserveFlag(carry<bool>, clearAll, flags);
  Flags<bool> expected = newFlags(false);
  expected._carry = true;
  EXPECT_EQ(kept, expected);
}

TEST(FlagRef, ReadsAndReplacesOneMember) {
  const Flags<int> flags = newFlags(3);
  const Flags<int> changed = xmode<int>.set(flags, 7);
  EXPECT_EQ(xmode<int>.get(changed), 7);
  EXPECT_EQ(changed._sign, 3);
  EXPECT_NE(changed, flags);
  // Writing the value a member already has gives an equal record.
  EXPECT_EQ(sign<int>.set(flags, 3), flags);
}

TEST(FlagVal, TruthValuesAsNumbers) {
  EXPECT_EQ(flagVal<int>(false), 0);
  EXPECT_EQ(flagVal<double>(false), 0.0);
  EXPECT_EQ(flagVal<int>(true), 1);
  EXPECT_EQ(flagVal<double>(true), 1.0);
}

TEST(FlagsText, RecordOfAllMembersParenthesisedAsAnArgument) {
  const std::string allTrue =
      "Flags {_sign = True, _zero = True, _carry = True, _extend = True, _overflow = True, "
      "_interrupt = True, _decimal = True, _mode = True, _xmode = True}";
  EXPECT_EQ(common::show(newFlags(true)), allTrue);
  EXPECT_EQ(common::showPrec(11, newFlags(true)), "(" + allTrue + ")");
  EXPECT_EQ(common::showPrec(10, newFlags(true)), allTrue);
  Known known = newFlags<std::optional<bool>>(std::nullopt);
  known._sign = false;
  // The first 42 characters end right after the second field's value, which leaves the other seven
  // members out of the comparison.
  EXPECT_EQ(common::show(known).substr(0, 42), "Flags {_sign = Just False, _zero = Nothing");
}

} // namespace
} // namespace vornale::common
