#include "debugger/target/run_loop.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/stop_notification.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::target {

using namespace kernel::interaction;

namespace {

bool is(const RunState& state, RunStateKind kind) { return state == RunState{kind}; }

// The states in which a stop has been announced where it was found.
bool isStopState(const RunState& state) {
  return isTrapState(state) || is(state, RunStateKind::Stopped) ||
         is(state, RunStateKind::HitExitPoint);
}

// What the request does with the thread in its run state.
enum class Admission { Drop, MainPath, StartAsleep, StartStoppedRemote, StartStoppedLocal };

Admission admit(const RunState& old, const ExecutionStrategy& strategy, bool remoteTarget) {
  if (const std::optional<RunState> started = startedFrom(old)) {
    const bool known = is(*started, RunStateKind::Running) ||
                       is(*started, RunStateKind::Sleeping) || is(*started, RunStateKind::Stopped);
    if (!known)
      common::internalError("runTarget: a thread starts from the run state " + common::show(old));
    // A thread that a run made waits for that run's start: any other
    // request was queued for the program that the run killed.
    if (!startBeginningP(strategy))
      return Admission::Drop;
    if (is(*started, RunStateKind::Running))
      return Admission::MainPath;
    if (is(*started, RunStateKind::Sleeping))
      return Admission::StartAsleep;
    return remoteTarget ? Admission::StartStoppedRemote : Admission::StartStoppedLocal;
  }
  // A nudge serves the stop request of a sleeping thread: one that finds
  // the thread stopped comes after the stop it was posted for (a second
  // interrupt found the thread still asleep), and runs nothing.
  if (is(old, RunStateKind::Stopped))
    return wakeP(strategy) || nudgeP(strategy) ? Admission::Drop : Admission::MainPath;
  if (is(old, RunStateKind::Sleeping))
    return nudgeP(strategy) || wakeP(strategy) ? Admission::MainPath : Admission::Drop;
  return Admission::Drop;
}

// Whether a start from the beginning waits in the core's channel.
bool laterStartQueued(Transaction& tx, const Core& core) {
  return core.coreExecutorChan->holds(tx, [](const CoreCommand& command) {
    return startBeginningP(std::get<ExecuteCommand>(command).executionToken.execStrategy);
  });
}

// The stepper of a step state's strategy; `StepUntil` steps with its inner
// one, and over `SingleStep` enters only the calls whose code starts on a
// line row, as the state completes the places they land at.
Stepper stepperOf(const StepState& state) {
  const ExecutionStrategy& strategy = state._stepStrategy;
  if (std::holds_alternative<SingleStep>(strategy))
    return singleStepCore;
  if (std::holds_alternative<StepOver>(strategy))
    return stepOverCore;
  const ExecutionStrategy& inner = stepUntilStrategy(strategy);
  if (std::holds_alternative<SingleStep>(inner))
    return [complete = state._stepLocation](const SteppingContext& context,
                                            const StepOutcome& outcome) {
      return stepIntoCore(context, outcome, complete);
    };
  if (std::holds_alternative<StepOver>(inner))
    return stepOverCore;
  common::internalError("runTarget: a step until with the inner strategy " + common::show(inner));
}

// The strategies that go on from a breakpoint that does not stop the thread
// execute the instruction under it.
std::optional<ContinueRequest> continueFromBreakpoint(const ExecutionStrategy& strategy,
                                                      const StateFunction& stepFunction) {
  if (stepP(strategy))
    return std::nullopt;
  return ContinueRequest{stepFunction,
                         [](const std::function<StopPair()>& action) { return action(); }};
}

// A stopped thread that goes on from an address holding user breakpoints
// first executes the instruction there, whether it stopped at them or was
// moved there: they count as seen, as after a reported hit, so that the
// start does not report them again. A start from the beginning still stops
// at a breakpoint on its first address.
void passUserBreakpointsAt(Transaction& tx, Rendezvous& rendezvous,
                           const BreakpointLocations& locations, const FullAddress& start) {
  const auto planted = locations.find(start);
  if (planted == locations.end())
    return;
  const std::vector<kernel::BPId> users =
      kernel::partitionBreakpoints([](const kernel::BPId& id) { return id; }, planted->second)
          .userBreakpoints;
  if (users.empty())
    return;
  const std::optional<kernel::BPHit> hit = rendezvous.lastHit.read(tx);
  std::set<kernel::BPId> seen = hit ? hit->_bpHits : std::set<kernel::BPId>{};
  seen.insert(users.begin(), users.end());
  rendezvous.lastHit.write(tx, kernel::BPHit{std::move(seen), start});
}

// Runs the request's strategy from the outcome at the start; the final
// outcome.
StepOutcome runStrategy(const SteppingContext& context, const ExecutionToken& token,
                        const BreakpointLocations& locations, const StepOutcome& start,
                        const StepState& stepState) {
  const ExecutionStrategy& strategy = token.execStrategy;
  if (stepP(strategy))
    return stepLoop(context, stepperOf(stepState), start, stepState).first;
  if (nudgeP(strategy)) {
    (void)reportRequestedStop(context.driver, context.core, start.location, context.token);
    return StepOutcome{RunStateKind::Stopped, start.location};
  }
  if (std::holds_alternative<Kill>(strategy))
    common::internalError("runTarget: kill is the executor's own request");
  return context.runUntilStop(locations, start.location);
}

// The core's record of the thread its executor serves (`servedThreads`),
// written with the find of the thread and taken away as the request ends,
// however it ends.
class ServedThread {
public:
  ServedThread(const Driver& driver, CoreId core) : driver_(driver), core_(core) {}
  ServedThread(const ServedThread&) = delete;
  ServedThread& operator=(const ServedThread&) = delete;
  ~ServedThread() {
    atomically([&](Transaction& tx) {
      driver_.rendezvous->servedThreads.modify(tx, [&](std::map<CoreId, RunThread> served) {
        served.erase(core_);
        return served;
      });
    });
  }

  void serve(Transaction& tx, const kernel::Thread& thread) const {
    driver_.rendezvous->servedThreads.modify(tx, [&](std::map<CoreId, RunThread> served) {
      served.insert_or_assign(core_, RunThread{thread.threadId, thread.groupMember});
      return served;
    });
  }

private:
  const Driver& driver_;
  CoreId core_;
};

// Runs the core freely for the request.
FreeRun freeRun(const DebuggerConfig& config, const Driver& driver, const Core& core,
                const TokenPlus& tp, const SliceRunner& sliceRunner) {
  return [&config, &driver, &core, tp, &sliceRunner](const BreakpointLocations& locations,
                                                     const Location& from) {
    return stepOutcome(runUntilStop(config, driver, core, tp, sliceRunner, locations, from));
  };
}

// Gives the thread the run state, answering the console as `setThreadRunState`
// says. A stop announced on the way to the state made the thread `Stopped`
// already: the answer is then judged on the state before the stop.
void changeThreadRunStateIn(Transaction& tx, const Driver& driver, const TokenPlus& token,
                            const RunState& state, const RunThread& thread,
                            const std::optional<RunState>& beforeStop) {
  Rendezvous& rendezvous = *driver.rendezvous;
  const bool console = rendezvous.activeInterpreter == Interpreter::Console;
  kernel::Threads threads = rendezvous.threadMap.read(tx);
  auto found = threads.find(thread.thread);
  // The new program's thread that a restart gave the number of the one it
  // killed is not the run's.
  if (found != threads.end() && found->second.groupMember != thread.group)
    found = threads.end();
  if (found == threads.end()) {
    // The thread's program was killed while it ran, or replaced by a new
    // run: the run served is over. A thread that waits for a start
    // answers the command that posted it.
    kernel::Threads others = threads;
    std::erase_if(others, [](const auto& entry) {
      return entry.second.threadRunState && isStarting(*entry.second.threadRunState);
    });
    if (console)
      respond(tx, driver, token, AcceptingCommands{allThreadsStopped(others)});
    return;
  }
  if (found->second.threadCore)
    settleTakenRequest(tx, driver, *found->second.threadCore);
  const RunState current = *found->second.threadRunState;
  const RunState old = beforeStop && is(current, RunStateKind::Stopped) ? *beforeStop : current;
  if (old == state)
    return;
  if (current != state) {
    found->second.threadRunState = std::make_shared<const RunState>(state);
    rendezvous.threadMap.write(tx, threads);
  }
  const bool stoppedChanges = is(old, RunStateKind::Stopped) != is(state, RunStateKind::Stopped);
  if (console && (stoppedChanges || isStarting(old)))
    respond(tx, driver, token, AcceptingCommands{allThreadsStopped(threads)});
}

void changeThreadRunState(const Driver& driver, const TokenPlus& token, const RunState& state,
                          const RunThread& thread, const std::optional<RunState>& beforeStop) {
  atomically([&](Transaction& tx) {
    changeThreadRunStateIn(tx, driver, token, state, thread, beforeStop);
  });
}

// A stop request for the thread that came as its run went to sleep, after
// the last slice's stop check, found it running and nudged no one: the
// nudge goes in the transaction that makes the thread sleep, so that the
// request is served. (A remote target's core was interrupted anyway.)
void nudgeForPendingStop(Transaction& tx, const Driver& driver, const Core& core, ThreadId thread) {
  const auto [requested, pending, requester] = driver.rendezvous->targetStop.read(tx);
  if (driver.remoteTarget || !requested || !pending.contains(thread))
    return;
  const std::optional<kernel::Thread> asleep = getThread(tx, driver, thread);
  if (asleep && asleep->threadRunState && is(*asleep->threadRunState, RunStateKind::Sleeping))
    core.coreExecutorChan->write(
        tx, ExecuteCommand{ExecutionToken{requester, 1, Nudge{}, false, thread, asleep->groupMember}});
}

} // namespace

void setThreadRunState(const Driver& driver, const TokenPlus& token, RunState state,
                       ThreadId thread) {
  const std::optional<ThreadGroupId> group = atomically([&](Transaction& tx) {
    const std::optional<kernel::Thread> known = getThread(tx, driver, thread);
    return known ? known->groupMember : std::nullopt;
  });
  changeThreadRunState(driver, token, state, RunThread{thread, group}, std::nullopt);
}

void markRequestTaken(Transaction& tx, const Driver& driver, CoreId core) {
  driver.rendezvous->coresTakingRequests.modify(tx, [core](std::set<CoreId> taking) {
    taking.insert(core);
    return taking;
  });
}

void settleTakenRequest(Transaction& tx, const Driver& driver, CoreId core) {
  driver.rendezvous->coresTakingRequests.modify(tx, [core](std::set<CoreId> taking) {
    taking.erase(core);
    return taking;
  });
}

void notifyThreadRunning(const Driver& driver, ThreadId thread) {
  atomically([&](Transaction& tx) {
    auto [running, all] =
        threadIdsWithRunState(tx, driver.rendezvous->threadMap,
                              [](const RunState& state) { return !debuggerInControl(state); });
    driver.rendezvous->runsTold.modify(tx, [thread](std::set<ThreadId> told) {
      told.insert(thread);
      return told;
    });
    notify(tx, driver, noTokenPlus, AsyncRunning{thread, std::move(running), std::move(all)});
  });
}

void runTarget(const ExpressionServices& services, const DebuggerConfig& config,
               const Driver& driver, const Core& core, const ExecutionToken& token,
               const Location& location, const StateFunction& stepFunction,
               const SliceRunner& sliceRunner, const std::function<void()>& afterStep) {
  Rendezvous& rendezvous = *driver.rendezvous;
  const TokenPlus& tp = token.execTokenPlus;
  const ExecutionStrategy& strategy = token.execStrategy;
  // Read with the channel, so that a restart cannot come between. From here
  // on the request serves this thread alone. A request posted for another
  // thread is the ended run's: the start of a run that a restart killed
  // before it began would start the restart's new thread, whose start is
  // not yet told.
  const ServedThread served(driver, core.coreId);
  const std::optional<kernel::Thread> found =
      atomically([&](Transaction& tx) -> std::optional<kernel::Thread> {
        if (startBeginningP(strategy) && laterStartQueued(tx, core))
          return std::nullopt;
        const std::optional<ThreadId> id = core.coreThread->read(tx);
        if (token.execThread && id != token.execThread)
          return std::nullopt;
        std::optional<kernel::Thread> thread = id ? getThread(tx, driver, *id) : std::nullopt;
        if (thread && token.execThread && thread->groupMember != token.execGroup)
          return std::nullopt;
        if (thread)
          served.serve(tx, *thread);
        return thread;
      });
  if (!found) {
    atomically([&](Transaction& tx) { settleTakenRequest(tx, driver, core.coreId); });
    return;
  }
  const ThreadId thread = found->threadId;
  const RunThread own{thread, found->groupMember};
  const RunState old = *found->threadRunState;

  switch (admit(old, strategy, driver.remoteTarget)) {
  case Admission::Drop:
    atomically([&](Transaction& tx) { settleTakenRequest(tx, driver, core.coreId); });
    return;
  case Admission::StartAsleep:
    if (!token.runningTold)
      notifyThreadRunning(driver, thread);
    changeThreadRunState(driver, tp, RunStateKind::Sleeping, own, std::nullopt);
    return;
  case Admission::StartStoppedRemote:
    stoppedNotification(driver, core, thread, tp, asyncStopped(StopSignal{kernel::Interrupt{}}),
                        location);
    changeThreadRunState(driver, tp, RunStateKind::Stopped, own, old);
    return;
  case Admission::StartStoppedLocal:
    // The first stop check of the run completes it.
    atomically([&](Transaction& tx) {
      rendezvous.targetStop.write(tx, TargetStop{true, {thread}, noTokenPlus});
    });
    break;
  case Admission::MainPath: break;
  }

  const StepState stepState = newStepState(token.execCount, strategy, location, rendezvous);
  changeThreadRunState(driver, tp, RunStateKind::Running, own, std::nullopt);
  if ((is(old, RunStateKind::Stopped) || startBeginningP(strategy)) && !token.runningTold)
    notifyThreadRunning(driver, thread);

  const SteppingContext context{services,
                                config,
                                driver,
                                core,
                                stepFunction,
                                tp,
                                freeRun(config, driver, core, tp, sliceRunner),
                                afterStep};
  const BankAtAddress bankAt = driver.defaultBankAtAddress(core);
  const BreakpointLocations locations =
      atomically([&](Transaction& tx) { return breakpointLocations(tx, rendezvous, bankAt); });
  // A run of a core asleep executes nothing until the wake, whose first
  // instruction meets the breakpoints where the core rests: the hits that a
  // stop judged there (`lastHit`) are passed by it, and the others are the
  // wake's arrival, judged then. So the pass over them waits for the wake.
  // (A step executes the instruction itself: it finds the core asleep only
  // with a key waiting, which wakes it.)
  const bool startsAsleep = !stepP(strategy) && driver.coreAsleep && driver.coreAsleep(core);
  StepOutcome outcome{RunStateKind::Running, location};
  // A start from the beginning arrives at its first address anew: nothing
  // that the stops of the program it replaced passed counts as seen.
  if (startBeginningP(strategy))
    atomically([&](Transaction& tx) { rendezvous.lastHit.write(tx, std::nullopt); });
  if (is(old, RunStateKind::Stopped) && !startBeginningP(strategy) && !startsAsleep)
    atomically([&](Transaction& tx) {
      passUserBreakpointsAt(tx, rendezvous, locations, location.locAdr);
    });
  // An interrupt finds the program resting where it stands: a breakpoint
  // there is not hit by it.
  if (locations.contains(location.locAdr) && !nudgeP(strategy) && !startsAsleep)
    outcome = stepOutcome(inspectBreakpoints(
        services, config, driver, core, tp, continueFromBreakpoint(strategy, stepFunction),
        StopPair{RunStateKind::HitBreakpoint, location}, locations));

  if (!isTrapState(outcome.runState)) {
    if (!startsAsleep)
      atomically([&](Transaction& tx) { rendezvous.lastHit.write(tx, std::nullopt); });
    outcome = runStrategy(context, token, locations, outcome, stepState);
  }

  if (stepP(strategy) && !isStopState(outcome.runState))
    stoppedNotification(driver, core, thread, tp, asyncStopped(EndSteppingRange{}),
                        outcome.location);
  // A step ends with its stop told, also one that put the calculator to
  // sleep: the program is at rest until it is resumed, and a key wakes it
  // no sooner. A run that puts it to sleep goes on until it wakes.
  const bool asleep = !stepP(strategy) && is(outcome.runState, RunStateKind::Sleeping);
  atomically([&](Transaction& tx) {
    changeThreadRunStateIn(tx, driver, tp, asleep ? RunStateKind::Sleeping : RunStateKind::Stopped,
                           own, RunState{RunStateKind::Running});
    if (asleep)
      nudgeForPendingStop(tx, driver, core, thread);
  });
}

} // namespace vornale::debugger::target
