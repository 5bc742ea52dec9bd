#pragma once
// The steppers of the step commands: one instruction at a time, a
// subroutine call run to its return address under a temporary step
// breakpoint (`next`) or stepped through to it (`step`, where the callee's
// code has no line row at its start), and the loop that repeats a stepper
// until the step state says the command is complete or the core stops. The run loop
// builds one stepping context per request; everything here runs on the
// core's executor thread, each rendezvous access a transaction of its own.

#include "debugger/frame.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/signal.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/expression_services.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/target/slice_run.hpp"
#include "debugger/target/step_state.hpp"
#include "debugger/target/stop_analysis.hpp"

#include <functional>
#include <optional>
#include <utility>

namespace vornale::debugger::target {

// Runs the core freely from the location with the breakpoints of the map
// written until it stops.
using FreeRun = std::function<StepOutcome(const BreakpointLocations&, const Location&)>;

// What the steppers of one request work with.
struct SteppingContext {
  const ExpressionServices& services;
  const DebuggerConfig& config;
  const Driver& driver;
  const Core& core;
  StateFunction stepFunction;
  // The request's token.
  kernel::interaction::TokenPlus token;
  FreeRun runUntilStop;
  // Called after each instruction stepped that leaves the core running, as
  // a run calls its slice runner's after each slice (the keys that wait go
  // on with the program so); none where empty.
  std::function<void()> afterStep = nullptr;
};

StepOutcome stepOutcome(const StopPair& stop);

// The breakpoint word executed or reached, the faults, and a word where no
// breakpoint is wanted: the states in which a core stops on its own.
bool isTrapState(const RunState& state);

// The next outcome from the current one; only its location is used.
using Stepper = std::function<StepOutcome(const SteppingContext&, const StepOutcome&)>;

// Repeats the stepper until the step state says the command is complete or
// the core stops; a trap is announced here, every other stop where it was
// found.
std::pair<StepOutcome, StepState> stepLoop(const SteppingContext& context, const Stepper& stepper,
                                           StepOutcome outcome, StepState state);

// One instruction: nothing when the core's program was killed under the
// step or a stop request for the core's thread is pending; a breakpoint
// that the table holds at the address reached, as it stands after the
// instruction, is judged by the stop analysis; a breakpoint word executed
// elsewhere is a false breakpoint. A local target's single steps run with
// no word written: the table's map, taken afresh for every instruction,
// stands for the words, so that the breakpoints added, enabled, deleted,
// disabled or spent at a stop or meanwhile count at once, as a run's slices
// rewrite the words for them.
StepOutcome singleStepCore(const SteppingContext& context, const StepOutcome& outcome);

// One instruction, or a call run until the program stands out of it, in
// the activation that made the call: where the target's return watch finds
// the call's activation come back into the caller (its own return, or one
// further out, wherever it lands; a return or a computed jump back to the
// return address or past the words the callee skips or reads there, as a
// routine that reads the words after its call as arguments returns), or at
// the call's return address (a relative jump sequence's target) with no
// more calls open than before it. A deeper activation's return to the same
// address, a recursive call's, is stepped past, however deep the program
// goes: the target's count of open calls tells the activations apart. A
// target that does not count them falls back on the step breakpoint at the
// return address, told apart by the frames' CFAs where they differ, and
// without frames ended at the first arrival. A return's landing place is
// arrived at as by a single step: its breakpoints are judged.
StepOutcome stepOverCore(const SteppingContext& context, const StepOutcome& outcome);

// One instruction, or a call whose first word is on no line row stepped
// through until the program stands out of it, as stepOverCore judges it:
// a source-line step enters only the calls whose code starts on a line
// row, as GDB's step steps over a call into a function without line
// information, whatever that calls or jumps into. The call is
// single-stepped, unpaced as every step, so that its breakpoints, traps
// and sleep end the step as anywhere else. A recursive call from code
// without line rows (a call of the function from within its own code) is
// entered, as GDB's step stays within the function's range in every
// activation: the step stops in the first function with line rows that a
// deeper activation enters. `complete` gives a location its source information.
StepOutcome stepIntoCore(const SteppingContext& context, const StepOutcome& outcome,
                         const SourceUpgrade& complete);

// Announces a trap met while stepping with the signal; a core without a
// thread is an internal error.
std::pair<StepOutcome, StepState> reportTrapStop(const SteppingContext& context,
                                                 kernel::Signal signal, RunState state,
                                                 const Location& location, StepState stepState);

// The innermost frame at the location; absent without debug information,
// without an installed unwinder, or when the unwinder yields no frame 0.
std::optional<Frame> currentFrameAt(const SteppingContext& context, const Location& location);

} // namespace vornale::debugger::target
