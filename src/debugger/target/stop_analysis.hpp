#pragma once
// What a stop at a soft-breakpoint word means: a hit of user breakpoints to
// report, a repeated stop at breakpoints reported already (the run goes
// on), a semihosting request, the end of a step, the program's exit, or a
// word where no breakpoint of the core's thread is set. The analysis keeps
// the rendezvous up to date, announces the stop where the case calls for it
// and says how the runner goes on.

#include "debugger/kernel/interaction/token.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/expression_services.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/target/types.hpp"

#include <functional>
#include <optional>
#include <utility>

namespace vornale::debugger::target {

// How a core stands after it stopped, and where.
using StopPair = std::pair<RunState, Location>;

// How a run goes on from a stop that is not reported: the state function
// turns the core's machine state into the new one and the stop it reaches;
// the runner performs an action (the state function's application) with
// the breakpoint words taken out of target memory and yields its result.
struct ContinueRequest {
  std::function<std::pair<CoreState, StopPair>(const CoreState&)> stateFunction;
  std::function<StopPair(const std::function<StopPair()>&)> runner;
};

// Judges the stop of the core at a soft-breakpoint word (its run state is
// `HitBreakpoint`) and yields how the core stands now: the stop unchanged
// for a reported hit or a core without thread, `HitStepPoint`,
// `HitExitPoint` (the program was killed), `Stopped` (a semihosting
// assertion or signal), `HitFalseBreakpoint`; when nothing is to be
// reported, `Running` without a continue request, or the continue
// request's result. Runs on the core's executor thread as a sequence of
// transactions; driver calls, the semihosting handler, condition
// evaluation, callbacks and the continue request run outside them. Each
// change to the breakpoint table is applied by identity to the table as it
// stands when it is written, so edits made meanwhile by other threads stay.
//
// The breakpoints at the stop address are those of `planted`, the map that
// put a breakpoint there for a core that executed no word (a single step,
// the start of a request), or else of the words written (the table's map
// when none is). One that the table no longer holds (deleted, spent or
// cleared since) stops nothing and is no false breakpoint: the core goes on
// as from a disabled one, whenever the edit came.
//
// The breakpoints counted as seen (`lastHit`: reported, served or passed
// where the core stands) are passed; a core that `arrivedByStep`, one
// instruction of a step from elsewhere, arrives anew and judges them all.
// When nothing stops the program and no continue request is given, what
// was judged at the stop counts as seen, so that the run that starts there
// passes it instead of judging the same arrival again.
//
// A breakpoint's function (or a condition) that writes the pc while it
// judges a hit moves the core: the stop is then told, and the stop pair
// given back, at the written place, and a run's hit that does not stop
// goes on from there as a run that starts there does (`Running`, the
// continue request left alone), passing none of the hits judged at the
// stop's address. The judgement reads the records of the breakpoints at
// the address alone and writes the table only for an ignore count spent,
// so that its cost does not grow with the breakpoints set elsewhere.
StopPair inspectBreakpoints(const ExpressionServices& services, const DebuggerConfig& config,
                            const Driver& driver, const Core& core,
                            const kernel::interaction::TokenPlus& token,
                            const std::optional<ContinueRequest>& continueRequest,
                            const StopPair& stop,
                            const std::optional<BreakpointLocations>& planted = std::nullopt,
                            bool arrivedByStep = false);

} // namespace vornale::debugger::target
