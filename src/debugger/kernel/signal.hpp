#pragma once
// Stop signals: how the debugger reports a stop that is neither a
// breakpoint, a step nor the program's exit, in the manner of a Unix
// debugger, by a signal name and its meaning. The Nut has no signals of its
// own: run control reports the target's exceptional stops as signals, and
// semihosting turns the number a program raises into one.

#include "common/integer_steps.hpp"

#include <cstdint>
#include <limits>
#include <ranges>
#include <string>
#include <variant>

namespace vornale::debugger::kernel {

struct Interrupt {
  friend bool operator==(const Interrupt&, const Interrupt&) = default;
};
// A soft breakpoint instruction where no breakpoint is set; it has no number.
struct FalseBreakpointSignal {
  friend bool operator==(const FalseBreakpointSignal&, const FalseBreakpointSignal&) = default;
};
struct IllegalInstructionSignal {
  friend bool operator==(const IllegalInstructionSignal&,
                         const IllegalInstructionSignal&) = default;
};
struct StopInstructionSignal {
  friend bool operator==(const StopInstructionSignal&, const StopInstructionSignal&) = default;
};
struct BusErrorSignal {
  friend bool operator==(const BusErrorSignal&, const BusErrorSignal&) = default;
};
struct SegmentationViolation {
  friend bool operator==(const SegmentationViolation&, const SegmentationViolation&) = default;
};
struct TraceTrap {
  friend bool operator==(const TraceTrap&, const TraceTrap&) = default;
};
struct UnknownSignal {
  std::int64_t number = 0;
  friend bool operator==(const UnknownSignal&, const UnknownSignal&) = default;
};

using Signal =
    std::variant<Interrupt, FalseBreakpointSignal, IllegalInstructionSignal, StopInstructionSignal,
                 BusErrorSignal, SegmentationViolation, TraceTrap, UnknownSignal>;

// "SIGINT", "SIGILL", ...; an unknown signal is "SIGUNK".
std::string signalName(const Signal& signal);
// "interrupt", ...; an unknown signal n is "unknown signal n".
std::string signalMeaning(const Signal& signal);

// The signal's number; FalseBreakpointSignal has none (an internal error).
std::int64_t signalNumber(const Signal& signal);
// The signal of a number: a number without a signal of its own gives
// UnknownSignal, and none gives FalseBreakpointSignal.
Signal signalOfNumber(std::int64_t number);

// Successor and predecessor go through the numbers: the successor of
// Interrupt (2) is UnknownSignal 3. The largest and the smallest number have
// none (a program error).
Signal succSignal(const Signal& signal);
Signal predSignal(const Signal& signal);

namespace signal_detail {

// The signals of the numbers from, from + step, ... not beyond `to` (step
// not zero), converted as their elements are read.
inline auto signalSteps(std::int64_t from, std::int64_t step, std::int64_t to) {
  return common::integerSteps(from, step, to) |
         std::views::transform([](std::int64_t n) { return signalOfNumber(n); });
}

// The step from a's number to b's; a zero step or one beyond the signed
// range is a program error.
std::int64_t stepBetween(std::string_view operation, const Signal& a, const Signal& b);

} // namespace signal_detail

// [a .. b], [a, then .. b], [a ..] and [a, then ..] over the numbers, as lazy
// views; the open ranges end at the largest (or, stepping down, the
// smallest) number.
inline auto signalsFromTo(const Signal& a, const Signal& b) {
  return signal_detail::signalSteps(signalNumber(a), 1, signalNumber(b));
}
inline auto signalsFromThenTo(const Signal& a, const Signal& then, const Signal& b) {
  return signal_detail::signalSteps(
      signalNumber(a), signal_detail::stepBetween("signalsFromThenTo", a, then), signalNumber(b));
}
inline auto signalsFrom(const Signal& a) {
  return signal_detail::signalSteps(signalNumber(a), 1, std::numeric_limits<std::int64_t>::max());
}
inline auto signalsFromThen(const Signal& a, const Signal& then) {
  const std::int64_t step = signal_detail::stepBetween("signalsFromThen", a, then);
  return signal_detail::signalSteps(signalNumber(a), step,
                                    step > 0 ? std::numeric_limits<std::int64_t>::max()
                                             : std::numeric_limits<std::int64_t>::min());
}

} // namespace vornale::debugger::kernel
