#pragma once
// The progress of a step command: how many units remain, the strategy in
// force and how a bare location is completed with its source information.
// The run loop keeps one while a step command runs and asks `stepUpdate`
// after every step whether the command is finished.

#include "common/address.hpp"
#include "debugger/cpu/cpu.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/target/execution_strategy.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
  // The code of the function in which the current unit of a source-line
  // step began, on no line row: the unit also ends where the program leaves
  // it in the function's own activation, as GDB's step range ends at the
  // function's extent. Absent for a unit that began on a line row or in no
  // function, and where the program gives no extents.
  std::optional<FullAddressRange> _stepUnitCode = std::nullopt;
  // The debug information the functions' code is taken from; null without.
  std::shared_ptr<const kernel::ProgramDebugInfo> _stepDebugInfo = nullptr;
  // Whether the current unit of a source-line step began on a line row:
  // the unit also ends where a step in its own activation lands on none,
  // as GDB's step ends where it lands in code with no line number other
  // than by a call.
  bool _stepUnitOnLine = false;
};

// What a step of the core yields: its run state and where it stands.
using StepOutcome = nut::StepResult;

// The state of a step from the location, with the rendezvous's source
// completion and debug information as they are now, read in a transaction
// of its own: later changes do not reach a step under way.
StepState newStepState(std::int64_t count, ExecutionStrategy strategy, const Location& start,
                       const Rendezvous& rendezvous);

// Where a step stands to the activation of the function in which the
// current unit of a source-line step began: in it, in a call it made (the
// calls of a step into them), or returned from it.
enum class StepActivation : std::uint8_t { Own, Called, Returned };

// Whether the command is finished after this step, and the state for the
// next one. Only the step strategies have one; any other strategy is an
// internal error. A unit of a source-line step ends where its criterion
// holds, and where a return from the function it began in lands on no line
// row, which no later step of the unit could leave for a line of its own,
// but for a return into that function's own code (the activation the unit
// began in was a deeper one of a recursion), where the unit goes on in the
// function as in its own activation, as GDB's step range is the function's.
// One that began on a line row also ends where a step in its own
// activation lands on no line row, in a function or in none, however it
// gets there (a jump, a bank switch, a fall-through): the code there may
// never reach a line again, and its own return would run it through
// unseen. One that began on no line row in a function also ends where a
// step in its own activation leaves that function's code (`_stepUnitCode`),
// into another function or into none, however it leaves (a jump, a bank
// switch, the next word past its end); a jump to a label within the code
// goes on. Steps in a call that the unit made go on either way. A unit
// that ends in no function and on no line row ends the command: the next
// unit would have no extent to step through, as a line step that starts
// there is refused.
std::pair<bool, StepState> stepUpdate(const StepOutcome& outcome, const StepState& state,
                                      StepActivation activation = StepActivation::Own);

} // namespace vornale::debugger::target
