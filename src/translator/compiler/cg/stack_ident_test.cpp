// The stack and region identifiers of the frame records. They are declared
// in object/stack_ident.hpp, where the call-frame writer reads them too.
#include "object/stack_ident.hpp"

#include "common/enum.hpp"
#include "common/show.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::cg::stack_ident_test {
namespace {

using R = StackRegionIdent;
using type_test::expectProgramError;

// Written out by hand as the reference for the tests below, so that a region added, removed or
// moved in the enumeration shows up as a difference. The position in this list is the region's
// index: ParametersIn is 0, AutoArea 6 and StackPointerAdjust 11.
const std::vector<R> frameOrder = {
    R::ParametersIn,       R::StackCFA,        R::StackCFA2,        R::ReturnAddress,
    R::SavedRegisters,     R::SavedRegisters2, R::AutoArea,         R::PermanentParameters,
    R::SpillAndParameters, R::SpillArea,       R::DummyRegionIdent, R::StackPointerAdjust};

TEST(StackIdent, IndicesFollowTheDeclarationOrderBothWays) {
  // An assertion that stops the test, since the loop below compares positions and means little
  // once the lists differ.
  ASSERT_EQ(common::allValues<R>(), frameOrder);
  for (std::size_t i = 0; i < frameOrder.size(); ++i) {
    EXPECT_EQ(common::fromEnum(frameOrder[i]), static_cast<std::int64_t>(i));
    EXPECT_EQ(common::toEnum<R>(static_cast<std::int64_t>(i)), frameOrder[i]);
  }
  EXPECT_EQ(common::toEnum<R>(11), R::StackPointerAdjust);
  EXPECT_EQ(common::fromEnum(StackIdent::CStack), 0);
  EXPECT_EQ(common::fromEnum(StackIdent::CPUStack), 1);
}

// Twelve regions have the indices 0 to 11 and two stacks 0 and 1, so 12, -1 and 2 are the nearest
// values outside. The message carries both the index and the range, and the range changes with the
// number of enumerators.
TEST(StackIdent, IndexOutsideTheRangeFailsNamingTheIndexAndTheRange) {
  struct Case {
    std::function<void()> call;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {[] { common::toEnum<R>(12); },
       "toEnum{StackRegionIdent}: tag (12) is outside of enumeration's range (0,11)"},
      {[] { common::toEnum<R>(-1); },
       "toEnum{StackRegionIdent}: tag (-1) is outside of enumeration's range (0,11)"},
      {[] { common::toEnum<StackIdent>(2); },
       "toEnum{StackIdent}: tag (2) is outside of enumeration's range (0,1)"},
  };
  for (const auto& c : cases)
    expectProgramError(c.call, c.expected);
}

// Neither end wraps around: the successor of the last value and the predecessor of the first are
// errors that name the enumeration.
TEST(StackIdent, SuccessorAndPredecessorStopAtTheEnds) {
  EXPECT_EQ(common::succ(R::StackCFA), R::StackCFA2);
  EXPECT_EQ(common::pred(R::AutoArea), R::SavedRegisters2);
  EXPECT_EQ(common::succ(StackIdent::CStack), StackIdent::CPUStack);
  struct Case {
    std::function<void()> call;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {[] { common::succ(R::StackPointerAdjust); },
       "succ{StackRegionIdent}: tried to take `succ' of last tag in enumeration"},
      {[] { common::succ(StackIdent::CPUStack); },
       "succ{StackIdent}: tried to take `succ' of last tag in enumeration"},
      {[] { common::pred(R::ParametersIn); },
       "pred{StackRegionIdent}: tried to take `pred' of first tag in enumeration"},
      {[] { common::pred(StackIdent::CStack); },
       "pred{StackIdent}: tried to take `pred' of first tag in enumeration"},
  };
  for (const auto& c : cases)
    expectProgramError(c.call, c.expected);
}

// A range with a second value takes its step from the difference of the first two indices, which
// may be negative. It stops before leaving the enumeration or passing its limit, without the error
// that `succ` gives at the end.
TEST(StackIdent, RangesStepOverTheIndices) {
  struct Case {
    std::vector<R> range;
    std::vector<R> expected;
  };
  // AutoArea (6) lies after StackCFA (1), so the upward range between them is empty. From 11 to 9
  // the step is -2, which ends at 1 because -1 is no index. From 0 to 6 the step is 6, which gives
  // 0 and 6.
  const std::vector<Case> cases = {
      {common::enumFrom(R::SpillArea), {R::SpillArea, R::DummyRegionIdent, R::StackPointerAdjust}},
      {common::enumFromTo(R::AutoArea, R::StackCFA), {}},
      {common::enumFromTo(R::SavedRegisters, R::AutoArea),
       {R::SavedRegisters, R::SavedRegisters2, R::AutoArea}},
      // Indices 11, 9, 7, 5, 3, 1.
      {common::enumFromThen(R::StackPointerAdjust, R::SpillArea),
       {R::StackPointerAdjust, R::SpillArea, R::PermanentParameters, R::SavedRegisters2,
        R::ReturnAddress, R::StackCFA}},
      // The next index, 12, is past the end.
      {common::enumFromThenTo(R::ParametersIn, R::AutoArea, R::StackPointerAdjust),
       {R::ParametersIn, R::AutoArea}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.range, c.expected);
  EXPECT_EQ(common::enumFrom(StackIdent::CStack),
            (std::vector<StackIdent>{StackIdent::CStack, StackIdent::CPUStack}));
}

// A name without fields needs no parentheses, so precedence 11 gives the same text as the top
// level, also inside an optional or a list.
TEST(StackIdent, ValuesShowAsTheirNamesNeverParenthesised) {
  EXPECT_EQ(common::show(R::SavedRegisters2), "SavedRegisters2");
  EXPECT_EQ(common::showPrec(11, R::SavedRegisters2), "SavedRegisters2");
  EXPECT_EQ(common::showPrec(11, StackIdent::CPUStack), "CPUStack");
  EXPECT_EQ(common::show(std::optional<StackIdent>(StackIdent::CPUStack)), "Just CPUStack");
  EXPECT_EQ(common::show(std::vector<R>{R::StackCFA2, R::ReturnAddress}),
            "[StackCFA2,ReturnAddress]");
  std::string all;
  for (const R r : frameOrder)
    all += common::show(r) + " ";
  EXPECT_EQ(all, "ParametersIn StackCFA StackCFA2 ReturnAddress SavedRegisters SavedRegisters2 "
                 "AutoArea PermanentParameters SpillAndParameters SpillArea DummyRegionIdent "
                 "StackPointerAdjust ");
}

// Constructor indices start at 1 and enumeration indices at 0, so the two differ by one:
// ParametersIn is constructor 1 but index 0.
TEST(StackIdent, RegionsDescribeThemselvesAsFieldlessConstructorsCountedFromOne) {
  for (std::size_t i = 0; i < frameOrder.size(); ++i) {
    const R r = frameOrder[i];
    EXPECT_EQ(dataTypeName(r), "StackRegionIdent");
    EXPECT_EQ(constructorName(r), common::show(r));
    EXPECT_TRUE(constructorFieldNames(r).empty());
    EXPECT_EQ(constructorIndex(r), static_cast<int>(i) + 1);
    EXPECT_EQ(stackRegionIdentFromConstructorIndex(static_cast<int>(i) + 1), r);
  }
  EXPECT_EQ(constructorName(R::SavedRegisters2), "SavedRegisters2");
  EXPECT_EQ(constructorIndex(R::ParametersIn), 1);
  EXPECT_EQ(constructorIndex(R::StackPointerAdjust), 12);
  // Outside 1 to 12 this conversion does not fail as `toEnum` does: 0 and 13 both give the last
  // region.
  EXPECT_EQ(stackRegionIdentFromConstructorIndex(0), R::StackPointerAdjust);
  EXPECT_EQ(stackRegionIdentFromConstructorIndex(13), R::StackPointerAdjust);
}

// Sorting and map keys use the declaration order, not the names. The maps of the frame records
// rely on this for the order in which they iterate and show.
TEST(StackIdent, RegionsSortAndKeyMapsInFrameOrder) {
  std::vector<R> shuffled = {R::StackPointerAdjust, R::AutoArea,  R::ParametersIn,
                             R::SpillArea,          R::StackCFA2, R::SavedRegisters,
                             R::ReturnAddress};
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled,
            (std::vector<R>{R::ParametersIn, R::StackCFA2, R::ReturnAddress, R::SavedRegisters,
                            R::AutoArea, R::SpillArea, R::StackPointerAdjust}));
  std::map<R, int> keyed;
  // Inserted from last to first, so a map that kept insertion order would begin with
  // StackPointerAdjust.
  for (const R r : {R::StackPointerAdjust, R::AutoArea, R::ParametersIn})
    keyed[r] = 0;
  EXPECT_EQ(keyed.begin()->first, R::ParametersIn);
  EXPECT_EQ(keyed.rbegin()->first, R::StackPointerAdjust);
  EXPECT_LT(StackIdent::CStack, StackIdent::CPUStack);
  // Ties the reference list to `operator<`, as the comparisons above cover just some of the
  // regions.
  EXPECT_TRUE(std::is_sorted(frameOrder.begin(), frameOrder.end()));
}

} // namespace
} // namespace vornale::translator::compiler::cg::stack_ident_test
