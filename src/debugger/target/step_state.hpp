#pragma once
// The progress of a step command: how many units remain, the strategy in
// force and how a bare location is completed with its source information.
// The run loop keeps one while a step command runs and asks `stepUpdate`
// after every step whether the command is finished.

#include "debugger/cpu/cpu.hpp"
#include "debugger/location.hpp"
#include "debugger/target/execution_strategy.hpp"

#include <cstdint>
#include <functional>
#include <utility>

namespace vornale::debugger::target {

struct Rendezvous;

struct StepState {
  // The units still to perform, the current one included.
  std::int64_t _stepCounter = 0;
  // For a source-line step a `StepUntil`, whose criterion is renewed after
  // every completed unit.
  ExecutionStrategy _stepStrategy;
  // Completes the location a step reached before the criteria see it.
  std::function<Location(const Location&)> _stepLocation;
};

// What a step of the core yields: its run state and where it stands.
using StepOutcome = nut::StepResult;

// The state with the rendezvous's source completion as it is now, read in a
// transaction of its own: later changes do not reach a step under way.
StepState newStepState(std::int64_t count, ExecutionStrategy strategy,
                       const Rendezvous& rendezvous);

// Whether the command is finished after this step, and the state for the
// next one. Only the step strategies have one; any other strategy is an
// internal error.
std::pair<bool, StepState> stepUpdate(const StepOutcome& outcome, const StepState& state);

// `stepUpdate` for a step that returned from the function in which the
// current unit of a source-line step began: the unit also ends where the
// return lands on no line row, which no later step of the unit could leave
// for a line of its own.
std::pair<bool, StepState> stepUpdateAfterReturn(const StepOutcome& outcome,
                                                 const StepState& state);

} // namespace vornale::debugger::target
