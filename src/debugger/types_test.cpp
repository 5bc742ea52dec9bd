/*
 * Pins the observable behaviour of the debugger's number identifiers: their printed text, their
 * ordering and their enumeration. Expected results are written as plain integers, with the helper
 * below unwrapping each enumerated range for comparison. Several cases sit at the limits of the
 * signed 64-bit range, where stepping past the last value would overflow.
 */
#include "debugger/types.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <ranges>
#include <vector>

namespace vornale::debugger {
namespace {

// Walks the range to its end, so it can only be given ranges that finish.
template <typename Range> std::vector<std::int64_t> numbers(Range&& ids) {
  std::vector<std::int64_t> out;
  for (const auto& id : ids)
    out.push_back(id.value());
  return out;
}

TEST(IdentifierText, NumberInDecimalInferiorsAfterI) {
  EXPECT_EQ(common::show(ThreadId{7}), "7");
  EXPECT_EQ(common::show(FrameId{-1}), "-1");
  // Precedence 11 puts no parentheses around a negative number.
  EXPECT_EQ(common::showPrec(11, FrameId{-1}), "-1");
  EXPECT_EQ(common::show(InferiorId{1}), "i1");
  EXPECT_EQ(common::showPrec(11, InferiorId{-2}), "i-2");
  EXPECT_EQ(common::show(ThreadGroupId{3}), "3");
  EXPECT_EQ(common::show(CoreId{0}), "0");
  EXPECT_EQ(common::show(ProcessId{std::numeric_limits<std::int64_t>::min()}),
            "-9223372036854775808");
  EXPECT_EQ(common::show(std::vector<ThreadId>{ThreadId{1}, ThreadId{2}}), "[1,2]");
  EXPECT_EQ(common::show(std::vector<InferiorId>{InferiorId{1}, InferiorId{2}}), "[i1,i2]");
}

TEST(IdentifierOrder, SignedOrderOfTheNumbers) {
  EXPECT_LT(ThreadId{-1}, ThreadId{0});
  EXPECT_EQ(FrameId{4}, FrameId{4});
  EXPECT_EQ(ThreadId{9}.unThreadId, 9);
  EXPECT_EQ(InferiorId{-3}.unInferiorId, -3);
  // Inserted out of order; each mapped value is the rank its key should take, so iteration must
  // give 0, 1, 2.
  const std::map<FrameId, int> frames = {{FrameId{2}, 2}, {FrameId{-5}, 0}, {FrameId{0}, 1}};
  std::vector<int> order;
  for (const auto& [id, v] : frames)
    order.push_back(v);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // Comparing identifiers of different kinds must not compile, even though both wrap a number.
  static_assert(!std::equality_comparable_with<ThreadId, FrameId>);
  static_assert(!std::totally_ordered_with<ThreadGroupId, ProcessId>);
}

TEST(IdentifierEnumeration, StepsAsSignedIntegers) {
  constexpr std::int64_t maxId = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t minId = std::numeric_limits<std::int64_t>::min();
  EXPECT_TRUE(numbers(enumFromTo(FrameId{3}, FrameId{1})).empty());
  EXPECT_EQ(numbers(enumFromTo(FrameId{1}, FrameId{3})), (std::vector<std::int64_t>{1, 2, 3}));
  // The upper bound is the largest value, so the range must end without stepping beyond it.
  EXPECT_EQ(numbers(enumFromTo(ThreadId{maxId - 1}, ThreadId{maxId})),
            (std::vector<std::int64_t>{maxId - 1, maxId}));
  EXPECT_EQ(numbers(enumFrom(CoreId{maxId - 2})),
            (std::vector<std::int64_t>{maxId - 2, maxId - 1, maxId}));
  // The step is 7 - 10 = -3; after 1 comes -2, which is below the limit 0.
  EXPECT_EQ(numbers(enumFromThenTo(FrameId{10}, FrameId{7}, FrameId{0})),
            (std::vector<std::int64_t>{10, 7, 4, 1}));
  // The step is +2 and the start already lies above the limit, so not even the first number
  // appears.
  EXPECT_EQ(numbers(enumFromThenTo(FrameId{1}, FrameId{3}, FrameId{0})),
            std::vector<std::int64_t>{});
  // After minId + 1 a step of -2 has no representable result, so the range ends there instead of
  // wrapping.
  EXPECT_EQ(numbers(enumFromThen(InferiorId{minId + 5}, InferiorId{minId + 3})),
            (std::vector<std::int64_t>{minId + 5, minId + 3, minId + 1}));
  EXPECT_EQ(succ(ThreadId{4}), ThreadId{5});
  EXPECT_EQ(pred(ThreadId{4}), ThreadId{3});
  // Left open by the design; the numbers wrap.
  EXPECT_EQ(succ(ThreadId{maxId}), ThreadId{minId});
  EXPECT_EQ(pred(ThreadId{minId}), ThreadId{maxId});
  // Equal first and second numbers give a step of zero, which is refused with an exception.
  EXPECT_THROW(enumFromThen(FrameId{1}, FrameId{1}), common::ProgramError);
}

} // namespace
} // namespace vornale::debugger
