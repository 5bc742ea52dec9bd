/*
 * Checks range decisions from the builders up to the expression nodes. Most cases pass through two
 * helpers: check wraps a number in a RangeCheck node and decides it, and outcome flattens the
 * result into one string, so accepted values and refusals are compared in the same way. The
 * remaining tests call the masking, restriction and Bottom helpers directly, or build nodes by
 * hand where a custom message or an unreduced operand matters.
 */
#include "object/expr/range.hpp"

#include "common/exception.hpp"
#include "object/expr/operators.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::expr {
namespace range_test {
namespace {

std::int64_t identity(std::int64_t n) { return n; }
Expr v(std::int64_t n) { return Value{n}; }
Expr id(std::string_view name) { return Identifier{common::intern(name)}; }

// Passes no message, so a refusal carries the generated out-of-range text.
Expr check(const RangeInfo& info, std::int64_t n) {
  return decideRangeCheck(RangeCheck{v(n), info, std::nullopt});
}

// The decided value, or the out-of-range message.
std::string outcome(const RangeInfo& info, std::int64_t n) {
  const Expr e = check(info, n);
  if (const Value* value = e.get<Value>())
    return std::to_string(value->value);
  // Without a value, the result must be a Bottom with no location and the RangeError kind; these
  // checks run for each refusal that a test compares.
  EXPECT_TRUE(bottomp(e));
  EXPECT_FALSE(bottomLoc(e).has_value());
  EXPECT_EQ(bottomText(e).kind, ExprErrorKind::RangeError);
  return bottomText(e).message;
}

TEST(RangeCheck, BuildersGiveRangesAndMasksOfTheirWidth) {
  struct Case {
    RangeInfo info;
    std::int64_t lo, hi, mask;
  };
  // Width 1 is the smallest field here: its mask 1 halves to 0, so the signed range is -1 to 0.
  // Width 63 has the mask INT64_MAX, the largest one that is still positive.
  const std::vector<Case> cases = {
      {signedRangeCheck(8, identity), -128, 127, 255},
      {unsignedRangeCheck(8, identity), 0, 255, 255},
      {mixedRangeCheck(8, identity), -128, 255, 255},
      {signedRangeCheck(10, identity), -512, 511, 1023},
      {unsignedRangeCheck(10, identity), 0, 1023, 1023},
      {mixedRangeCheck(16, identity), -32768, 65535, 65535},
      {signedRangeCheck(1, identity), -1, 0, 1},
      {unsignedRangeCheck(1, identity), 0, 1, 1},
      {signedRangeCheck(63, identity), -(std::int64_t{1} << 62), (std::int64_t{1} << 62) - 1,
       INT64_MAX},
      {unsignedRangeCheck(64, identity), 0, -1, -1},
      {arbitraryRangeCheck(100, identity), 0, 100, 0},
      {rangeCheck(255, identity), 0, 255, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rcRange(c.info), std::make_pair(c.lo, c.hi));
    EXPECT_EQ(c.info.mask, c.mask);
  }
}

TEST(RangeCheck, DecidesValuesByInclusiveRangeAndMasksThem) {
  const RangeInfo s8 = signedRangeCheck(8, identity);
  // An accepted negative comes back as its unsigned bit pattern: -128 & 255 is 128.
  EXPECT_EQ(outcome(s8, -128), "128");
  EXPECT_EQ(outcome(s8, 127), "127");
  EXPECT_EQ(outcome(s8, 128), "value 128 is out of range, allowed range is -128 to 127");
  EXPECT_EQ(outcome(s8, -129), "value -129 is out of range, allowed range is -128 to 127");

  const RangeInfo u8 = unsignedRangeCheck(8, identity);
  EXPECT_EQ(outcome(u8, 255), "255");
  EXPECT_EQ(outcome(u8, 0), "0");
  EXPECT_EQ(outcome(u8, 256), "value 256 is out of range, allowed range is 0 to 255");
  EXPECT_EQ(outcome(u8, -1), "value -1 is out of range, allowed range is 0 to 255");

  const RangeInfo m8 = mixedRangeCheck(8, identity);
  // Two spellings of one pattern meet here: -1 & 255 and 255 & 255 both give 255.
  EXPECT_EQ(outcome(m8, -1), "255");
  EXPECT_EQ(outcome(m8, 255), "255");
  EXPECT_EQ(outcome(m8, -128), "128");
  EXPECT_EQ(outcome(m8, -129), "value -129 is out of range, allowed range is -128 to 255");
  EXPECT_EQ(outcome(m8, 256), "value 256 is out of range, allowed range is -128 to 255");

  // The single bit of a signed one-bit field: -1 & 1 is 1.
  EXPECT_EQ(outcome(signedRangeCheck(1, identity), -1), "1");

  // 100 is no run of ones, which is allowed here because the mask is 0 and the value is returned
  // as it is.
  const RangeInfo upTo100 = arbitraryRangeCheck(100, identity);
  EXPECT_EQ(outcome(upTo100, 100), "100");
  EXPECT_EQ(outcome(upTo100, 0), "0");
  EXPECT_EQ(outcome(upTo100, 101), "value 101 is out of range, allowed range is 0 to 100");

  EXPECT_EQ(outcome(rangeCheck(255, identity), 200), "200");
  EXPECT_EQ(outcome(rangeCheck(255, identity), 256),
            "value 256 is out of range, allowed range is 0 to 255");
}

TEST(RangeCheck, TheDisplayConversionAppliesToEveryNumberOfTheMessage) {
  // The comparison uses raw numbers, 16 against 15; only the message shows them doubled, as 32 and
  // 30.
  const RangeInfo doubled = unsignedRangeCheck(4, [](std::int64_t n) { return n * 2; });
  EXPECT_EQ(outcome(doubled, 16), "value 32 is out of range, allowed range is 0 to 30");
  // A constant display shows that the value and both bounds go through it, while 300 is still
  // refused against the raw bound 127.
  EXPECT_EQ(outcome(signedRangeCheck(8, [](std::int64_t) { return INT64_MIN; }), 300),
            "value -9223372036854775808 is out of range, allowed range is "
            "-9223372036854775808 to -9223372036854775808");
}

TEST(RangeCheck, ACustomMessageReplacesTheGeneratedText) {
  const Expr e = decideRangeCheck(RangeCheck{v(300), unsignedRangeCheck(8, identity), "too far"});
  EXPECT_EQ(bottomText(e).message, "too far");
}

TEST(RangeCheck, StaysUndecidedUntilItsExpressionIsAValue) {
  // A name is not a Value, so the node comes back as a RangeCheck, to be decided after a later
  // reduction.
  const Expr onName = RangeCheck{id("x"), unsignedRangeCheck(8, identity), std::nullopt};
  EXPECT_TRUE(decideRangeCheck(onName).is<RangeCheck>());
  const Expr onSum = RangeCheck{eadd(id("x"), v(1)), unsignedRangeCheck(8, identity), std::nullopt};
  EXPECT_TRUE(decideRangeCheck(onSum).is<RangeCheck>());
}

TEST(RangeCheck, AnIllegalRangeCheckMaskFailsWhenFirstUsed) {
  const RangeInfo bad = rangeCheck(100, identity);
  // 101 is refused by the bounds before the mask is looked at, so the bad mask goes unnoticed
  // here.
  EXPECT_EQ(outcome(bad, 101), "value 101 is out of range, allowed range is 0 to 100");
  try {
    // 50 lies within 0 to 100 and so reaches the mask test, where 100 & 101 is not 0.
    check(bad, 50);
    // Reached only if nothing was thrown; FAIL records the failure and leaves the test.
    FAIL() << "expected an internal error";
  } catch (const common::MyException& e) {
    EXPECT_EQ(common::show(e), "internal error: illegal hi value for rangeCheck: 100");
  }
  // The mask -1 is all ones: adding 1 wraps to 0, so it passes the test and keeps each bit of 77.
  // rcMasked does not look at the bounds.
  EXPECT_EQ(rcMasked(rangeCheck(-1, identity), 77), 77);
  EXPECT_EQ(rcMasked(arbitraryRangeCheck(100, identity), 77), 77);
}

TEST(RangeCheck, RestrictValueRangeCutsToTheWidthUnchecked) {
  EXPECT_EQ(restrictValueRange(8, v(-1)).get<Value>()->value, 255);
  EXPECT_EQ(restrictValueRange(8, v(5)).get<Value>()->value, 5);
  EXPECT_EQ(restrictValueRange(64, v(-1)).get<Value>()->value, -1);
  // Width 0 has the mask 0, which clears the value here because restrictValueRange masks directly,
  // unlike rcMasked, where 0 means no masking.
  EXPECT_EQ(restrictValueRange(0, v(7)).get<Value>()->value, 0);
  EXPECT_THROW(restrictValueRange(8, id("x")), common::MyException);
}

TEST(RangeCheck, BottompLooksAtTheRootOnly) {
  EXPECT_TRUE(bottomp(check(unsignedRangeCheck(8, identity), 256)));
  EXPECT_FALSE(bottomp(v(0)));
  // The Bottom is only an operand of the sum, and bottomp does not descend into operands.
  EXPECT_FALSE(bottomp(eadd(id("x"), Bottom{std::nullopt, exprError("e")})));
}

} // namespace
} // namespace range_test
} // namespace vornale::translator::expr
