#pragma once
// The run state of a debugger thread: whether its core is executing, asleep,
// starting a program, or stopped and why. The CPU's stepping reports it, stop
// analysis decides it, and run control asks `debuggerInControl` before it
// steps or reports a thread.
//
// A run state is a plain value without allocation: the alternative it comes
// down to, and how many `Starting` wrappers enclose it. So "Starting
// (Starting Running)" is Running inside two wrappers.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornale::debugger::target {

// Every alternative of a run state except `Starting`, which only wraps one.
enum class RunStateKind : std::uint8_t {
  Stopped,            // stopped under the debugger's control
  HitBreakpoint,      // the core executed the soft-breakpoint opcode
  HitFalseBreakpoint, // ... where this thread has no breakpoint
  HitStepPoint,       // a step reached the point at which it ends
  HitExitPoint,       // the program reached its exit point
  Running,            // the core is executing
  IllegalInstr,
  StopInstr,
  Sleeping, // the core is asleep, waiting for something to wake it
  BusError,
  SegmentationFault,
};

struct RunState {
  RunStateKind base = RunStateKind::Stopped;
  // The number of `Starting` wrappers around `base`.
  std::uint32_t starting = 0;

  constexpr RunState() = default;
  constexpr RunState(RunStateKind kind) : base(kind) {}

  friend constexpr bool operator==(const RunState&, const RunState&) = default;
};

// `Starting` r: a program start is under way; r is the state the thread had.
constexpr RunState Starting(RunState before) {
  ++before.starting;
  return before;
}

constexpr bool isStarting(const RunState& state) { return state.starting > 0; }

// The state that a `Starting` value carries; nothing for any other.
constexpr std::optional<RunState> startedFrom(RunState state) {
  if (state.starting == 0)
    return std::nullopt;
  --state.starting;
  return state;
}

// Whether the debugger may act on the thread now (step it, report it as
// stopped): true for the stops, the three trap states included; false while
// the core runs, sleeps or starts.
bool debuggerInControl(const RunState& state);

// The alternative's name; `Starting` r as "Starting " and r at precedence 11,
// in parentheses at precedence 11 and above.
void showsPrec(std::string& out, int prec, const RunState& state);

} // namespace vornale::debugger::target

template <> struct vornale::common::EnumInfo<vornale::debugger::target::RunStateKind> {
  static constexpr std::string_view typeName = "RunState";
  static constexpr std::array<std::string_view, 11> names = {
      "Stopped",      "HitBreakpoint", "HitFalseBreakpoint", "HitStepPoint",
      "HitExitPoint", "Running",       "IllegalInstr",       "StopInstr",
      "Sleeping",     "BusError",      "SegmentationFault"};
};
