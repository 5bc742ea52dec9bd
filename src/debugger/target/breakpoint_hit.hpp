#pragma once
// What becomes of the user breakpoints that a stop hit: the hits that spend
// an ignore count, the conditions and callbacks that decide whether a hit
// stops the program, and the table after the stopping hits (hit counts
// grown, temporary breakpoints gone). Also the recording of a stopped
// thread's location, which a callback and the stop announcement see.

#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/expression_services.hpp"
#include "debugger/types.hpp"

#include <set>
#include <utility>
#include <vector>

namespace vornale::debugger::target {

// The table with one unit of ignore count spent by each hit breakpoint that
// had some left, and the hits that had none (or whose breakpoint is not in
// the table): those go on to be evaluated.
std::pair<kernel::interaction::BreakpointTable, std::set<kernel::BPId>>
applyIgnoreCounts(const kernel::interaction::BreakpointTable& table,
                  const std::set<kernel::BPId>& hits);

// Whether the hit of the breakpoint with this identity stops the program:
// not when the breakpoint is gone from the table or its condition is false;
// otherwise as its callback decides, asked with the thread's location
// recorded. A condition that cannot be evaluated is reported on the console
// stream to the token and stops the program. Runs transactions of its own;
// the evaluation and the callback run outside them.
bool evaluateHit(const ExpressionServices& services, const DebuggerConfig& config,
                 const Driver& driver, const Core& core,
                 const kernel::interaction::TokenPlus& token, const Location& stopLocation,
                 const kernel::interaction::BreakpointTable& table, const kernel::BPId& id);

// Whether a hit judged with the breakpoint as `judged` is judged alike with
// it as `now`: the same enabling, ignore count, condition, thread and
// callback. An edit made between a hit's judgement and its telling that
// changes any of them calls for a new judgement.
bool judgedAlike(const kernel::Breakpoint& judged, const kernel::Breakpoint& now);

// The table after the reported hits: each temporary breakpoint removed, each
// other one's hit count grown by one.
kernel::interaction::BreakpointTable recordHits(const kernel::interaction::BreakpointTable& table,
                                                const std::vector<kernel::BPId>& reported);

// The stop location completed with its disassembly, recorded as the
// thread's location (its unwound frames dropped) when the thread is known.
// Runs two transactions; the completion runs between them.
Location upgradeThreadLocation(const Driver& driver, const Core& core, ThreadId thread,
                               const Location& stopLocation);

} // namespace vornale::debugger::target
