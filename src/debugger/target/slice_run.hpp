#pragma once
// A core running freely: in slices of a bounded number of CPU steps, with
// the kernel's stop requests and breakpoint changes taken up between two
// slices, a slice that ends on a breakpoint word judged by the stop
// analysis, and the run as a whole from the breakpoints written before it
// to the report of a trap after it. Runs on the core's executor thread.

#include "debugger/kernel/interaction/token.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/expression_services.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/stop_analysis.hpp"

#include <functional>

namespace vornale::debugger::target {

// Turns the core's state into the new state and the outcome it reached:
// exactly one step.
using StateFunction = decltype(ContinueRequest::stateFunction);

// Runs one slice of steps on the core's state where it stands and yields
// the outcome it reached. A slice that fails keeps the steps it completed
// before the one that failed.
using SliceFunction = std::function<StopPair(CoreState&)>;

// Runs the core from the location until it stops and yields the outcome:
// repeats runSliceTarget with the token while the outcome is `Running`.
using SliceRunner = std::function<StopPair(const kernel::interaction::TokenPlus&, const Location&)>;

// One slice of a run from the location. A run whose program was killed
// under it ends at once (`Stopped` at the location), announcing nothing; a
// stop request pending for the core's thread ends it so too, with the
// interrupt announced to the requester; both before anything else is done.
// Otherwise changed breakpoints are written first (the words of the
// addresses that changed: `installBreakpointChanges`), then the slice runs
// on the core's state in place, under the core's lock. A slice that ends
// on a breakpoint word yields what the stop analysis decides, with the
// step function, run with the words at the stop's address lifted and the
// others left planted, to pass breakpoints that do not stop (a word whose
// breakpoint an edit took from the table while the slice ran among them);
// any other outcome is yielded as it is. Neither costs more for the
// breakpoints written elsewhere.
//
// The installation mutex is held from the breakpoint refresh to the end of
// the slice and let go before the stop analysis.
StopPair runSliceTarget(const ExpressionServices& services, const DebuggerConfig& config,
                        const Driver& driver, const Core& core,
                        const kernel::interaction::TokenPlus& token, const Location& location,
                        const SliceFunction& slice, const StateFunction& step);

// The run of one request until the core stops: the breakpoints counted as
// seen elsewhere than at the start are forgotten, the breakpoints of the map
// are written (a local target first loses every word a failed run may have
// left), the slice runner runs the core with the request's token, a local
// target's words are lifted again, and a trap (illegal or stop instruction,
// bus error, segmentation fault) is announced to the token. Yields the
// slice runner's outcome. A failure passes on and leaves the words written.
StopPair runUntilStop(const DebuggerConfig& config, const Driver& driver, const Core& core,
                      const kernel::interaction::TokenPlus& token, const SliceRunner& sliceRunner,
                      const BreakpointLocations& locations, const Location& location);

// A slice runner that runs slice after slice without waiting between them.
SliceRunner unpacedSliceRunner(ExpressionServices services, DebuggerConfig config, Driver driver,
                               Core core, SliceFunction slice, StateFunction step);

} // namespace vornale::debugger::target
