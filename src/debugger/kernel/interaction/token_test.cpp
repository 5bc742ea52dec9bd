/*
 * Pins down that a token is compared by its number alone, how tokens are shown, how the number
 * counts up, and that `noTokenPlus` passes things through.
 */
#include "debugger/kernel/interaction/token.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vornale::debugger::kernel::interaction {
namespace {

TEST(TokenEquality, ComparesTheNumberOnly) {
  // Has threads and a frame but no number, which is enough to equal `noToken`.
  const Token threadsOnly{
      std::nullopt, {ThreadIdContext{ThreadId{2}}}, FrameId{1}, std::nullopt, std::nullopt};
  EXPECT_EQ(threadsOnly, noToken);

  Token five = numToken(5);
  five.tokenThreadContext = {InferiorContext{InferiorId{1}}};
  five.tokenFrame = FrameId{3};
  EXPECT_EQ(numToken(5), five);
  EXPECT_NE(numToken(5), numToken(6));
  EXPECT_NE(numToken(5), noToken);
}

TEST(TokenText, ShowsTheOptionalNumber) {
  EXPECT_EQ(common::show(numToken(7)), "token Just 7");
  EXPECT_EQ(common::show(noToken), "token Nothing");
  EXPECT_EQ(common::show(numToken(-3)), "token Just (-3)");
  // At precedence 11 an optional on its own would be put in parentheses; the token's text is the
  // same as at the top level.
  EXPECT_EQ(common::showPrec(11, numToken(7)), "token Just 7");
  EXPECT_EQ(common::show(noTokenPlus), "token-plus token Nothing");
  EXPECT_EQ(common::showPrec(11, TokenPlus{numToken(4), {}, {}, {}}), "token-plus token Just 4");
}

TEST(IncToken, CountsUpAndWrapsAtTheLargestNumber) {
  EXPECT_EQ(incToken(noToken).tokenNumber, std::nullopt);
  EXPECT_EQ(incToken(numToken(1)).tokenNumber, 2);
  EXPECT_EQ(incToken(numToken(std::numeric_limits<std::int64_t>::max())).tokenNumber,
            std::numeric_limits<std::int64_t>::min());
}

TEST(IncToken, KeepsTheOtherFields) {
  Token token = numToken(1);
  token.tokenFrame = FrameId{2};
  // Compares the frame itself, since token equality would not notice a lost one.
  EXPECT_EQ(incToken(token).tokenFrame, FrameId{2});
}

TEST(NoTokenPlus, PassesAnswersAndEventsUnchangedForNoInterpreter) {
  EXPECT_EQ(noTokenPlus.token, noToken);
  // A null pointer will do as input, because the function hands back the pointer without looking
  // behind it.
  EXPECT_EQ(noTokenPlus.wrapr(nullptr), nullptr);
  EXPECT_EQ(noTokenPlus.wrapn(nullptr), nullptr);
  EXPECT_EQ(noTokenPlus.minterp, std::nullopt);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction
