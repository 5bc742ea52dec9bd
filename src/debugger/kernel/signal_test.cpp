/*
 * Checks the signal lookups against a separately written table, then the neighbours and the lazy
 * ranges, which both walk the numbers. The range tests drain most views into a vector through
 * listOf, and cover steps that land short of the end and both limits of the signed 64-bit range.
 */
#include "debugger/kernel/signal.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vornale::debugger::kernel {
namespace signal_test {
namespace {

struct Row {
  Signal signal;
  const char* name;
  const char* meaning;
  std::optional<std::int64_t> number;
};

const Row table[] = {
    {Interrupt{}, "SIGINT", "interrupt", 2},
    {FalseBreakpointSignal{}, "SIGILL", "spurious soft breakpoint instruction", std::nullopt},
    {IllegalInstructionSignal{}, "SIGILL", "illegal instruction", 4},
    {StopInstructionSignal{}, "SIGSTP", "stop instruction", 19},
    {BusErrorSignal{}, "SIGBUS", "bus error", 7},
    {SegmentationViolation{}, "SIGSEGV", "segmentation violation", 11},
    {TraceTrap{}, "SIGTRAP", "trace/breakpoint trap", 5},
    {UnknownSignal{-3}, "SIGUNK", "unknown signal -3", -3},
};

TEST(Signal, NamesMeaningsAndNumbersOfEveryAlternative) {
  // An alternative added to Signal without a row here fails this count before any row is checked.
  ASSERT_EQ(std::size(table), std::variant_size_v<Signal>);
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(signalName(row.signal), row.name);
    EXPECT_EQ(signalMeaning(row.signal), row.meaning);
    // Only FalseBreakpointSignal is skipped; UnknownSignal can make the round trip because -3
    // belongs to no other alternative.
    if (row.number) {
      EXPECT_EQ(signalNumber(row.signal), *row.number);
      EXPECT_EQ(signalOfNumber(*row.number), row.signal) << "round trip";
    }
  }
}

TEST(Signal, FalseBreakpointHasNoNumber) {
  EXPECT_THROW(signalNumber(FalseBreakpointSignal{}), common::MyException);
}

TEST(Signal, NumbersWithoutASignalOfTheirOwnAreUnknown) {
  // These lie between and around the numbers that have a signal (2, 4, 5, 7, 11 and 19), with zero
  // and a negative included.
  for (const std::int64_t n : {3, 0, -3, 9, 1, 6, 15}) {
    EXPECT_EQ(signalOfNumber(n), Signal{UnknownSignal{n}}) << n;
    EXPECT_EQ(signalName(signalOfNumber(n)), "SIGUNK");
  }
  EXPECT_EQ(signalMeaning(signalOfNumber(3)), "unknown signal 3");
  // 4 must give the numbered one of the two SIGILL signals.
  EXPECT_EQ(signalOfNumber(4), Signal{IllegalInstructionSignal{}});
}

TEST(Signal, SharedNameDifferentMeaning) {
  EXPECT_EQ(signalName(FalseBreakpointSignal{}), signalName(IllegalInstructionSignal{}));
  EXPECT_NE(signalMeaning(FalseBreakpointSignal{}), signalMeaning(IllegalInstructionSignal{}));
  // Equality compares the alternatives, not the names.
  EXPECT_NE(Signal{FalseBreakpointSignal{}}, Signal{IllegalInstructionSignal{}});
}

TEST(Signal, SuccessorAndPredecessorGoThroughTheNumbers) {
  EXPECT_EQ(succSignal(Interrupt{}), Signal{UnknownSignal{3}});
  EXPECT_EQ(succSignal(UnknownSignal{3}), Signal{IllegalInstructionSignal{}});
  EXPECT_EQ(predSignal(TraceTrap{}), Signal{IllegalInstructionSignal{}});
  EXPECT_EQ(predSignal(UnknownSignal{0}), Signal{UnknownSignal{-1}});
  EXPECT_THROW(succSignal(UnknownSignal{std::numeric_limits<std::int64_t>::max()}),
               common::ProgramError);
  EXPECT_THROW(predSignal(UnknownSignal{std::numeric_limits<std::int64_t>::min()}),
               common::ProgramError);
}

// Reads the view to its end, so it suits only short ranges.
template <typename Range> std::vector<Signal> listOf(Range&& range) {
  std::vector<Signal> out;
  for (const Signal& s : range)
    out.push_back(s);
  return out;
}

TEST(Signal, RangesGoThroughTheNumbers) {
  EXPECT_EQ(listOf(signalsFromTo(Interrupt{}, TraceTrap{})),
            (std::vector<Signal>{Interrupt{}, UnknownSignal{3}, IllegalInstructionSignal{},
                                 TraceTrap{}}));
  EXPECT_TRUE(listOf(signalsFromTo(TraceTrap{}, Interrupt{})).empty());
  // The step is 4 - 2 = 2; the list ends at 10 because 12 lies beyond 11.
  EXPECT_EQ(
      listOf(signalsFromThenTo(Interrupt{}, IllegalInstructionSignal{}, SegmentationViolation{})),
      (std::vector<Signal>{Interrupt{}, IllegalInstructionSignal{}, UnknownSignal{6},
                           UnknownSignal{8}, UnknownSignal{10}}));
  EXPECT_EQ(listOf(signalsFromThenTo(SegmentationViolation{}, UnknownSignal{8}, TraceTrap{})),
            (std::vector<Signal>{SegmentationViolation{}, UnknownSignal{8}, TraceTrap{}}));
  // The step is computed when the view is built, so the throw needs no element to be read.
  EXPECT_THROW(signalsFromThenTo(Interrupt{}, Interrupt{}, TraceTrap{}), common::ProgramError);

  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(listOf(signalsFrom(UnknownSignal{top - 1})),
            (std::vector<Signal>{UnknownSignal{top - 1}, UnknownSignal{top}}));
  // From 2 through top there are top - 2 + 1 numbers, far too many for listOf, so only the size is
  // asked for.
  EXPECT_EQ(signalsFrom(Interrupt{}).size(), static_cast<std::uint64_t>(top - 1));
  // The elements reach top exactly, and the view must end there because top + 2 does not fit.
  EXPECT_EQ(
      listOf(signalsFromThen(UnknownSignal{top - 4}, UnknownSignal{top - 2})),
      (std::vector<Signal>{UnknownSignal{top - 4}, UnknownSignal{top - 2}, UnknownSignal{top}}));
  constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(listOf(signalsFromThen(UnknownSignal{bottom + 1}, UnknownSignal{bottom})),
            (std::vector<Signal>{UnknownSignal{bottom + 1}, UnknownSignal{bottom}}));
  // -2 - top is one below the smallest signed 64-bit number, so the step itself does not fit.
  EXPECT_THROW(signalsFromThen(UnknownSignal{top}, UnknownSignal{-2}), common::ProgramError);
}

} // namespace
} // namespace signal_test
} // namespace vornale::debugger::kernel
