#include "debugger/target/instruction_stepping.hpp"

#include "debugger/cpu/cpu_return_watch.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/breakpoint_installation.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/stop_notification.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vornale::debugger::target {

using namespace kernel::interaction;

namespace {

// Judges the breakpoints at the place one instruction reached: a new
// arrival, whatever was seen before it. What is judged there and does not
// stop the program counts as seen for a run that starts there.
StepOutcome judgeBreakpointAt(const SteppingContext& context, const Location& location,
                              const BreakpointLocations& locations) {
  return stepOutcome(inspectBreakpoints(
      context.services, context.config, context.driver, context.core, context.token, std::nullopt,
      StopPair{RunStateKind::HitBreakpoint, location}, locations, /*arrivedByStep=*/true));
}

// The signal by which a trap met while stepping is announced.
kernel::Signal trapSignal(const RunState& state) {
  if (state == RunState{RunStateKind::HitFalseBreakpoint})
    return kernel::FalseBreakpointSignal{};
  return *faultSignal(state);
}

// The breakpoint table's map with the bank selection the core has now.
BreakpointLocations currentLocations(const Driver& driver, const Core& core) {
  const BankAtAddress bankAt = driver.defaultBankAtAddress(core);
  return atomically(
      [&](Transaction& tx) { return breakpointLocations(tx, *driver.rendezvous, bankAt); });
}

// The entry of currentLocations at the place when a breakpoint of the
// table takes effect there; nothing when none does. Either at a cost that
// does not grow with the table.
std::optional<BreakpointLocations> locationsWithBreakpointAt(const Driver& driver, const Core& core,
                                                             const FullAddress& place) {
  const BankAtAddress bankAt = driver.defaultBankAtAddress(core);
  return atomically([&](Transaction& tx) {
    return breakpointLocationsAt(tx, *driver.rendezvous, place, bankAt);
  });
}

// The temporary breakpoint that ends a step over a call at its return.
kernel::Breakpoint stepBreakpoint(const FullAddress& returnAddress) {
  return kernel::Breakpoint{
      .bpId = kernel::BPStep{},
      .bpAddress = returnAddress,
      .bpActive = true,
      .bpKeepStatus = kernel::BreakpointKeepStatus::BreakpointDelete,
      .bpOriginalLocation = nullptr,
      .bpHitCount = 0,
      .bpIgnoreCount = 0,
      .bpCondition = std::nullopt,
      .bpThread = std::nullopt,
      .bpCallBack = nullptr,
      .bpCommands = {},
      .bpCommandLines = {},
      ._bpAttributes = kernel::noBreakpointAttributes<kernel::ConditionContextFunction>,
      .bpMoreAddresses = {},
  };
}

// Plants the step breakpoint and yields the locations with it. A local
// target gets it written by the next free run; a remote one at once.
BreakpointLocations plantStepBreakpoint(const SteppingContext& context,
                                        const FullAddress& returnAddress) {
  const Driver& driver = context.driver;
  atomically([&](Transaction& tx) {
    addSpecialBreakpoint(tx, driver, stepBreakpoint(returnAddress));
    if (!driver.remoteTarget)
      bpsUpdated(tx, driver);
  });
  BreakpointLocations locations = currentLocations(driver, context.core);
  if (driver.remoteTarget) {
    const std::lock_guard installing(driver.rendezvous->installationMutex);
    installBreakpoints(context.config, driver, context.core, noTokenPlus, locations);
  }
  return locations;
}

StepOutcome removingStepBreakpoint(const SteppingContext& context, StepOutcome outcome) {
  atomically(
      [&](Transaction& tx) { (void)removeBreakpoint(tx, context.driver, kernel::BPStep{}); });
  return outcome;
}

// Where the program's own code lies for a step over the call at the
// place, as the program's units tell: all of them; nothing (all code) for
// a place in none (code of no symbol, the system's).
nut::WatchedCode watchedCode(const Rendezvous& rendezvous, const FullAddress& callSite) {
  const std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo =
      atomically([&](Transaction& tx) { return rendezvous.debugInfo.read(tx); });
  if (!debugInfo || !debugInfo->_codeUnits || !nut::unitHolding(*debugInfo->_codeUnits, callSite))
    return {};
  return {debugInfo->_codeUnits};
}

// The watch on the return of the call the program is about to make at the
// call site, for a target that counts its open calls: the calls open
// before it, and the core's return watch on it, so that the instruction
// with which the call's activation comes back ends the run or the step
// that executes it where it lands: where the address the call left (or a
// count past it, or the words read there, or an address from before the
// call) takes it, or, once the callee keeps no copy of those, in the
// program's own code. Taken off as it goes.
class CallReturn {
public:
  CallReturn(const Driver& driver, const Core& core, const FullAddress& callSite,
             const FullAddress& returnAddress)
      : driver_(driver), core_(core) {
    if (!driver_.openCalls || !driver_.watchReturn)
      return;
    before_ = driver_.openCalls(core_).open;
    driver_.watchReturn(core_,
                        WatchedCall{returnAddress, watchedCode(*driver_.rendezvous, callSite)});
  }
  CallReturn(const CallReturn&) = delete;
  CallReturn& operator=(const CallReturn&) = delete;
  ~CallReturn() {
    if (before_ && !returned_)
      driver_.watchReturn(core_, std::nullopt);
  }

  // Whether the target counts its open calls: without, the frames tell
  // the activations apart.
  bool counted() const { return before_.has_value(); }

  // Whether the call's own return (or one further out) has met the watch.
  bool returned() {
    if (before_ && !returned_)
      returned_ = !driver_.openCalls(core_).watching;
    return returned_;
  }

  // Whether an arrival at the call's return address is by a deeper
  // activation than the call's: more calls are open than before it.
  bool deeper() const { return driver_.openCalls(core_).open > *before_; }

  // Whether a single step that reached the place ends the step over the
  // call: its return met the watch, or the place is the return address in
  // the call's own activation or further out (a routine that took its
  // return address off and jumps there). Without a count, any arrival at
  // the return address does.
  bool endsAt(const FullAddress& place, const FullAddress& returnAddress) {
    if (!before_)
      return place == returnAddress;
    return returned() || (place == returnAddress && !deeper());
  }

private:
  const Driver& driver_;
  const Core& core_;
  std::optional<std::int64_t> before_;
  bool returned_ = false;
};

// Where a run ended once a call's return met the watch: arrived at as by a
// single step, the breakpoints there judged (the step's own at the return
// address among them). A run that stopped otherwise is left as it is.
StepOutcome arrivedByReturn(const SteppingContext& context, const StepOutcome& run) {
  if (run.runState != RunState{RunStateKind::HitStepPoint})
    return run;
  if (const std::optional<BreakpointLocations> locations =
          locationsWithBreakpointAt(context.driver, context.core, run.location.locAdr))
    return judgeBreakpointAt(context, run.location, *locations);
  return run;
}

// Whether a single step inside a step over a call ends the whole step: a
// trap, a stop told on the way (a stop request served, a semihosting
// assertion or signal, a killed program) or the program's exit. Going on
// would run the program past a stop that was told.
bool endsTheStep(const RunState& state) {
  return isTrapState(state) || state == RunState{RunStateKind::Stopped} ||
         state == RunState{RunStateKind::HitExitPoint};
}

bool sameFunction(const Frame& a, const Frame& b) {
  return a.frameFunction && b.frameFunction && a.frameFunction->first == b.frameFunction->first;
}

// Whether the frame at an arrival at a call's return address is that of a
// recursive activation of the caller, returning to the same address first.
bool deeperActivation(const std::optional<Frame>& reached, const Frame& caller) {
  return reached && reached->frameCFA != caller.frameCFA && sameFunction(*reached, caller);
}

// The runs to the return address of a call, the step breakpoint planted
// there, until the program stands out of the call: where the call's
// return met the watch, or at the return address in the call's own
// activation or further out (a relative jump sequence's target). An
// arrival there by a deeper activation (a recursive call's) is stepped
// past. Without a count of open calls, the caller's frame tells a deeper
// activation of the same function apart by its CFA; with neither, the
// first arrival ends the step.
StepOutcome runToReturnOf(const SteppingContext& context, CallReturn& call,
                          const std::optional<Frame>& caller, const FullAddress& returnAddress,
                          BreakpointLocations locations, Location from) {
  const bool unwound = caller && caller->frameCFA && caller->frameFunction;
  for (;;) {
    const StepOutcome run = context.runUntilStop(locations, from);
    if (call.returned())
      return removingStepBreakpoint(context, arrivedByReturn(context, run));
    const bool deeperReturn =
        run.runState == RunState{RunStateKind::HitStepPoint} &&
        run.location.locAdr == returnAddress &&
        (call.counted()
             ? call.deeper()
             : unwound && deeperActivation(currentFrameAt(context, run.location), *caller));
    if (!deeperReturn)
      return removingStepBreakpoint(context, run);

    locations = currentLocations(context.driver, context.core);
    const StepOutcome past = singleStepCore(context, run);
    if (endsTheStep(past.runState) || call.returned())
      return removingStepBreakpoint(context, past);
    atomically([&](Transaction& tx) {
      std::optional<kernel::BPHit> hit = context.driver.rendezvous->lastHit.read(tx);
      if (!hit)
        return;
      hit->_bpHits.erase(kernel::BPStep{});
      context.driver.rendezvous->lastHit.write(tx, std::move(hit));
    });
    from = past.location;
  }
}

// Single steps on from a call's first step until the program stands out
// of the call (as runToReturnOf judges it), or stops on the way (a trap, a
// stop told, the program's exit, a sleep).
StepOutcome stepToReturnOf(const SteppingContext& context, CallReturn& call,
                           const std::optional<Frame>& caller, const FullAddress& returnAddress,
                           StepOutcome at) {
  const bool unwound = caller && caller->frameCFA && caller->frameFunction;
  for (;;) {
    at = singleStepCore(context, at);
    if (endsTheStep(at.runState) || at.runState == RunState{RunStateKind::Sleeping})
      return at;
    if (call.counted()
            ? call.endsAt(at.location.locAdr, returnAddress)
            : at.location.locAdr == returnAddress &&
                  !(unwound && deeperActivation(currentFrameAt(context, at.location), *caller)))
      return at;
  }
}

// Whether a call from a place on no line row entered a function at its
// first word from within that function's own code: a recursive call. A
// step through the function's code follows it, in every activation, as
// GDB's step stays in the function's range, so that it stops in the first
// function with line rows that a deeper activation enters. A call of
// another label within the code is a call of another function.
bool recursiveCall(const SteppingContext& context, const Location& call, const Location& entered) {
  if (locationHasStepPoint(call))
    return false;
  const Rendezvous& rendezvous = *context.driver.rendezvous;
  const std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo =
      atomically([&](Transaction& tx) { return rendezvous.debugInfo.read(tx); });
  if (!debugInfo || !debugInfo->_functionCode)
    return false;
  const std::optional<FullAddressRange> callee = debugInfo->_functionCode(entered.locAdr);
  return callee && callee->_addressRangeStart._address == entered.locAdr._address &&
         addressInRange(*callee, call.locAdr);
}

// Where a source-line step's unit stands to the activation it began in:
// one level deeper for every address the processor's return stack takes (a
// call, or a push), one higher for every address it gives (a return, or a
// pop). A return gives the address it goes to. A target that counts its
// open calls gives the levels, exact however deep the program goes;
// otherwise they are read from the stack before and after each step.
class UnitLevel {
public:
  explicit UnitLevel(const SteppingContext& context) : context_(context) {}

  // The stack (and the calls open) before the next step: read before the
  // first; after that, what the last step counted left, as nothing runs
  // between two steps.
  void beforeStep() {
    if (!context_.config.returnAddresses || counted_)
      return;
    before_ = context_.config.returnAddresses(context_.core);
    if (context_.driver.openCalls)
      unitStart_ = context_.driver.openCalls(context_.core).open;
  }

  // Counts the step that reached the location; whether it returned from the
  // function the unit began in.
  bool returnedFromUnit(const Location& reached) {
    if (!context_.config.returnAddresses)
      return false;
    std::vector<FullAddress> after = context_.config.returnAddresses(context_.core);
    const bool returned = context_.driver.openCalls ? countOpen(reached) : count(after, reached);
    before_ = std::move(after);
    counted_ = true;
    return returned;
  }

  // Whether the step counted last stands in the activation the unit began
  // in: no call made by the unit is still to return (an address it pushed
  // and took off again counts as none).
  bool inOwnActivation() const { return level_ <= 0; }

  // A new unit begins where the last one ended.
  void unitEnded() {
    unitStart_ += level_;
    level_ = 0;
  }

private:
  static bool same(const FullAddress& a, const FullAddress& b) { return a._address == b._address; }

  // The level after a step, from the calls open; whether it returned from
  // the unit's function to the location: the address it went to was on top
  // of the stack (0 of an empty one, as the processor's return gives).
  bool countOpen(const Location& reached) {
    const std::int64_t was = level_;
    level_ = context_.driver.openCalls(context_.core).open - unitStart_;
    const FullAddress top = before_.empty() ? FullAddress{} : before_.front();
    return level_ < 0 && level_ < was && reached.locAdr._address == top._address;
  }

  // The level after a step that left the stack `after`; whether it
  // returned from the unit's function to the location.
  bool count(const std::vector<FullAddress>& after, const Location& reached) {
    if (!before_.empty() && after.size() + 1 == before_.size() &&
        std::equal(after.begin(), after.end(), before_.begin() + 1, same)) {
      --level_;
      return level_ < 0 && same(reached.locAdr, before_.front());
    }
    // A full stack loses its oldest address to the push.
    if (!after.empty() &&
        after.size() == std::min(before_.size() + 1, context_.config.returnStackDepth) &&
        std::equal(after.begin() + 1, after.end(), before_.begin(), same))
      ++level_;
    return false;
  }

  const SteppingContext& context_;
  std::vector<FullAddress> before_;
  // Whether before_ holds the stack the last step left.
  bool counted_ = false;
  // The calls open where the unit began, with a target that counts them.
  std::int64_t unitStart_ = 0;
  std::int64_t level_ = 0;
};

} // namespace

StepOutcome stepOutcome(const StopPair& stop) { return StepOutcome{stop.first, stop.second}; }

bool isTrapState(const RunState& state) {
  return state == RunState{RunStateKind::HitBreakpoint} ||
         state == RunState{RunStateKind::HitFalseBreakpoint} || faultSignal(state).has_value();
}

std::pair<StepOutcome, StepState> stepLoop(const SteppingContext& context, const Stepper& stepper,
                                           StepOutcome outcome, StepState state) {
  const bool lineStep = std::holds_alternative<StepUntil>(state._stepStrategy);
  UnitLevel level(context);
  for (;;) {
    if (lineStep)
      level.beforeStep();
    outcome = stepper(context, outcome);
    const RunState reached = outcome.runState;
    // A step that puts the calculator to sleep ends there, at the address
    // it wakes at: nothing runs on until the program is resumed.
    if (reached == RunState{RunStateKind::Stopped} ||
        reached == RunState{RunStateKind::HitBreakpoint} ||
        reached == RunState{RunStateKind::Sleeping})
      return {outcome, state};
    if (isTrapState(reached))
      return reportTrapStop(context, trapSignal(reached), reached, outcome.location,
                            std::move(state));

    const bool returned = lineStep && level.returnedFromUnit(outcome.location);
    auto [finished, next] = stepUpdate(outcome, state,
                                       returned                  ? StepActivation::Returned
                                       : level.inOwnActivation() ? StepActivation::Own
                                                                 : StepActivation::Called);
    if (next._stepCounter != state._stepCounter)
      level.unitEnded();
    state = std::move(next);
    if (finished)
      return {outcome, state};
  }
}

StepOutcome singleStepCore(const SteppingContext& context, const StepOutcome& outcome) {
  if (coreProgramKilled(context.driver, context.core) ||
      reportRequestedStop(context.driver, context.core, outcome.location, context.token))
    return StepOutcome{RunStateKind::Stopped, outcome.location};
  const StopPair stepped = context.core.coreStateVar->modifyYielding(
      [&](const CoreState& state) { return context.stepFunction(state); });
  if (context.afterStep && stepped.first == RunState{RunStateKind::Running})
    context.afterStep();
  // The breakpoints as the table holds them once the instruction has run,
  // in the banks it left selected: an edit made at a stop or during the
  // step counts before the next instruction.
  if (const std::optional<BreakpointLocations> locations =
          locationsWithBreakpointAt(context.driver, context.core, stepped.second.locAdr))
    return judgeBreakpointAt(context, stepped.second, *locations);
  if (stepped.first == RunState{RunStateKind::HitBreakpoint})
    return StepOutcome{RunStateKind::HitFalseBreakpoint, stepped.second};
  return stepOutcome(stepped);
}

StepOutcome stepOverCore(const SteppingContext& context, const StepOutcome& outcome) {
  const std::optional<FullAddress> returnAddress = context.driver.stepOverCall(
      context.config.normalizeAddress, context.core, outcome.location.locAdr);
  if (!returnAddress)
    return singleStepCore(context, outcome);

  CallReturn call(context.driver, context.core, outcome.location.locAdr, *returnAddress);
  Location from = outcome.location;
  if (locationsWithBreakpointAt(context.driver, context.core, from.locAdr)) {
    // The instruction under the breakpoint is executed first; the run from
    // where it arrived passes what that arrival judged.
    const StepOutcome first = singleStepCore(context, outcome);
    if (endsTheStep(first.runState) || call.endsAt(first.location.locAdr, *returnAddress))
      return first;
    from = first.location;
  }

  const BreakpointLocations withStep = plantStepBreakpoint(context, *returnAddress);
  const std::optional<Frame> caller = call.counted() ? std::nullopt : currentFrameAt(context, from);
  return runToReturnOf(context, call, caller, *returnAddress, withStep, from);
}

StepOutcome stepIntoCore(const SteppingContext& context, const StepOutcome& outcome,
                         const SourceUpgrade& complete) {
  const std::optional<FullAddress> returnAddress = context.driver.stepOverCall(
      context.config.normalizeAddress, context.core, outcome.location.locAdr);
  if (!returnAddress)
    return singleStepCore(context, outcome);
  CallReturn call(context.driver, context.core, outcome.location.locAdr, *returnAddress);
  const std::optional<Frame> caller =
      call.counted() ? std::nullopt : currentFrameAt(context, outcome.location);
  const StepOutcome entered = singleStepCore(context, outcome);
  if (endsTheStep(entered.runState) || call.endsAt(entered.location.locAdr, *returnAddress) ||
      locationHasStepPoint(complete(entered.location)) ||
      recursiveCall(context, complete(outcome.location), entered.location))
    return entered;
  return stepToReturnOf(context, call, caller, *returnAddress, entered);
}

std::pair<StepOutcome, StepState> reportTrapStop(const SteppingContext& context,
                                                 kernel::Signal signal, RunState state,
                                                 const Location& location, StepState stepState) {
  // A trap that races a kill or a restart is the killed program's: not told.
  if (const std::optional<ThreadId> thread = servedThread(context.driver, context.core))
    stoppedNotification(context.driver, context.core, *thread, context.token,
                        asyncStopped(StopSignal{std::move(signal)}), location);
  return {StepOutcome{state, location}, std::move(stepState)};
}

std::optional<Frame> currentFrameAt(const SteppingContext& context, const Location& location) {
  const Rendezvous& rendezvous = *context.driver.rendezvous;
  const auto [debugInfo, unwinder] = atomically([&](Transaction& tx) {
    return std::pair{rendezvous.debugInfo.read(tx), rendezvous.unwindStack.read(tx)};
  });
  if (!debugInfo || !unwinder)
    return std::nullopt;
  const std::map<FrameId, Frame> frames =
      (*unwinder)(context.config, *debugInfo, context.driver.targetView, context.core, location);
  const auto innermost = frames.find(FrameId{0});
  if (innermost == frames.end())
    return std::nullopt;
  return innermost->second;
}

} // namespace vornale::debugger::target
