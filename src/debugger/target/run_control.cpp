#include "debugger/target/run_control.hpp"

#include "common/exception.hpp"
#include "debugger/location.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/target/stop_notification.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace vornale::debugger::target {

using namespace kernel::interaction;

namespace {

bool isStopped(const kernel::Thread& thread) {
  return *thread.threadRunState == RunState{RunStateKind::Stopped};
}

// Stopped at a hit that the executor has yet to judge and tell.
bool atUntoldHit(const kernel::Thread& thread) {
  const RunStateKind kind = thread.threadRunState->base;
  return kind == RunStateKind::HitBreakpoint || kind == RunStateKind::HitFalseBreakpoint ||
         kind == RunStateKind::HitStepPoint;
}

const Core& coreOf(const Cores& cores, CoreId core) {
  const auto found = cores.find(core);
  if (found == cores.end())
    common::internalError("run control names core " + std::to_string(core.unCoreId) +
                          ", which the target does not have");
  return found->second;
}

} // namespace

bool runOnItsWay(Transaction& tx, const Driver& driver, const kernel::Thread& thread) {
  if (!thread.threadCore)
    return false;
  const Cores cores = driver.rendezvous->cores.read(tx);
  const auto core = cores.find(*thread.threadCore);
  if (core == cores.end())
    return false;
  return driver.rendezvous->coresTakingRequests.read(tx).contains(core->first) ||
         core->second.coreExecutorChan->holds(tx, [](const CoreCommand& command) {
           return goesOnFromAStopP(std::get<ExecuteCommand>(command).executionToken.execStrategy);
         });
}

namespace {

// Whether a user's kill or restart has come and is neither carried out nor
// answered without killing.
bool killComing(Transaction& tx, const Driver& driver) {
  return driver.rendezvous->stopActions.read(tx).killsComing > 0;
}

// Whether the thread stopped for no one: its run was told and its stop not,
// as a kill or a restart that has come ends the program's run. For the
// client it runs until then, and nothing resumes it from where it stands.
bool stopUntold(Transaction& tx, const Driver& driver, const kernel::Thread& thread) {
  return killComing(tx, driver) && driver.rendezvous->runsTold.read(tx).contains(thread.threadId);
}

// Whether the thread runs for the client while its record may say it
// stopped: a run of it is on its way, its stop is not yet told, or its run
// ended untold for a kill or a restart that has come.
bool runsForTheClient(Transaction& tx, const Driver& driver, const kernel::Thread& thread) {
  return runOnItsWay(tx, driver, thread) || stopRecordHeld(tx, driver, thread.threadId) ||
         stopUntold(tx, driver, thread);
}

} // namespace

bool readsRunning(Transaction& tx, const Driver& driver, const kernel::Thread& thread) {
  // The caller's copy may be older than the run: the thread as it is now.
  const kernel::Thread now = getThread(tx, driver, thread.threadId).value_or(thread);
  return kernel::executesNow(now) || runsForTheClient(tx, driver, now);
}

namespace {

bool sleepsInARun(Transaction& tx, const Driver& driver, const kernel::Thread& now) {
  return now.threadRunState && *now.threadRunState == RunState{RunStateKind::Sleeping} &&
         !runOnItsWay(tx, driver, now);
}

// A stop record that waits for its displays is the client's once they
// have run: until then the program runs for every line but the displays.
bool stopHeldForTheCommand(Transaction& tx, const Driver& driver, const kernel::Thread& now) {
  return stopRecordHeld(tx, driver, now.threadId) &&
         driver.rendezvous->stopActions.read(tx).takenAfter.has_value();
}

} // namespace

bool registersMove(Transaction& tx, const Driver& driver, const kernel::Thread& thread) {
  const kernel::Thread now = getThread(tx, driver, thread.threadId).value_or(thread);
  if (sleepsInARun(tx, driver, now) ||
      driver.rendezvous->hitsJudged.read(tx).contains(now.threadId))
    return false;
  // The told run stays in `runsTold` until its stop is told, in the
  // transaction that writes the stop's record.
  return kernel::executesNow(now) || runOnItsWay(tx, driver, now) ||
         driver.rendezvous->runsTold.read(tx).contains(now.threadId) ||
         stopHeldForTheCommand(tx, driver, now);
}

bool registersAsleep(Transaction& tx, const Driver& driver, const kernel::Thread& thread) {
  return sleepsInARun(tx, driver, getThread(tx, driver, thread.threadId).value_or(thread));
}

kernel::Thread asShown(Transaction& tx, const Driver& driver, kernel::Thread thread) {
  if (!kernel::executesNow(thread) && runsForTheClient(tx, driver, thread))
    thread.threadRunState = std::make_shared<const RunState>(RunStateKind::Running);
  return thread;
}

namespace {

// The thread as it is now: the caller read it in a transaction of its own,
// and a run may have begun or ended since.
kernel::Thread asItIsNow(Transaction& tx, const Driver& driver, const kernel::Thread& thread) {
  return getThread(tx, driver, thread.threadId).value_or(thread);
}

// A stop with displays or a list came after the kernel took the command:
// the program ran when it was taken, and for the command it runs still.
bool stoppedSinceTaken(Transaction& tx, const Driver& driver) {
  return driver.rendezvous->stopActions.read(tx).stopSinceTaken();
}

// Whether the thread is stopped with no run on its way.
bool atRestIn(Transaction& tx, const Driver& driver, const kernel::Thread& thread) {
  return isStopped(thread) && !runOnItsWay(tx, driver, thread) && !stoppedSinceTaken(tx, driver);
}

// Whether a stop's command list is left to run: it may resume the program.
bool listLeftToRun(Transaction& tx, const Driver& driver) {
  const StopActions actions = driver.rendezvous->stopActions.read(tx);
  return actions.listsRun < actions.listsPosted;
}

// The marker that ends a refused command: never wrapped, as the marker
// that follows every other answer (`CommandAnswers::sendAnswer`), so that
// the refusal stays the command's one answer in every front end.
void markAccepting(Transaction& tx, const Driver& driver, const TokenPlus& tp) {
  routeAnswer(tx, *driver.rendezvous->responseChannel, tp.token, AcceptingCommands{true});
}

// A run begins for the command that runs now: made by a stop's list, it is
// that list's resume (`StopActions::listResumed`). Made by anything else
// while a list is left to run (a script that the list sources restarts or
// continues the program), it ends the lists posted so far as a list's own
// resume ends its list: what is left of them is void, since the program
// has left their stops, and the stops of the run it begins bring lists of
// their own.
void noteRunBegun(Transaction& tx, const Driver& driver) {
  driver.rendezvous->stopActions.modify(tx, [](StopActions actions) {
    actions.listResumed = actions.takenFromList;
    if (!actions.takenFromList && actions.listsRun < actions.listsPosted)
      ++actions.listProgramRun;
    return actions;
  });
}

void postRequest(Transaction& tx, const Core& core, ExecutionToken token) {
  core.coreExecutorChan->write(tx, ExecuteCommand{std::move(token)});
}

// Tells the run of the threads in the transaction that answers the command
// starting it, right behind the answer: a client reads `*running` before
// the answer of any later line, and a script goes on only once the run is
// told. The executor that takes the request tells it no more.
void tellRunning(Transaction& tx, const Driver& driver, const std::vector<ThreadId>& starting) {
  if (starting.empty())
    return;
  auto [running, all] =
      threadIdsWithRunState(tx, driver.rendezvous->threadMap,
                            [](const RunState& state) { return !debuggerInControl(state); });
  std::set<ThreadId> runningSet(running.begin(), running.end());
  runningSet.insert(starting.begin(), starting.end());
  driver.rendezvous->runsTold.modify(tx, [&](std::set<ThreadId> told) {
    told.insert(starting.begin(), starting.end());
    return told;
  });
  notify(tx, driver, noTokenPlus,
         AsyncRunning{starting.front(), std::vector<ThreadId>(runningSet.begin(), runningSet.end()),
                      std::move(all)});
}

// Whether the thread stands where no line row and no function is.
bool inNoFunction(const kernel::Thread& thread) {
  const std::shared_ptr<const Location>& at = thread.threadLocation;
  return at && !locationHasStepPoint(*at) && !at->locFunction;
}

// A line step from a function without line rows runs on to the function's
// return: said as GDB says it, where the function has a name.
void tellSteppingToReturn(Transaction& tx, const Driver& driver, const kernel::Thread& thread,
                          const TokenPlus& tp) {
  const std::shared_ptr<const Location>& at = thread.threadLocation;
  if (!at || locationHasStepPoint(*at) || !at->locFunction)
    return;
  const std::string text = "Single stepping until exit from function " + at->locFunction->fiName +
                           ",\nwhich has no line number information.";
  // The console shows it among the step's answers, ahead of its stop. The
  // machine interface shows it as console output ahead of the step's one
  // result record, a console line's ("interpreter-exec console") too: an
  // answer of its own would be a second record under the line's token.
  // A console session shows an MI line's ("interpreter-exec mi") in the
  // MI's form.
  const Interpreter session = driver.rendezvous->activeInterpreter;
  if (session == Interpreter::Console && tp.minterp.value_or(session) == Interpreter::Console)
    respond(tx, driver, tp, RespOnlyText{text + "\n"});
  else
    notify(tx, driver, tp, StreamOutput{Stream::ConsoleStream, text});
}

// The procedure of the four step commands.
void stepThread(Transaction& tx, const kernel::Thread& taken, std::int64_t count,
                const Driver& driver, const TokenPlus& tp, ExecutionStrategy strategy) {
  const kernel::Thread thread = asItIsNow(tx, driver, taken);
  // A continue or step on its way runs the thread already, as GDB's
  // synchronous start does: one run is told and stops at a time.
  if (runOnItsWay(tx, driver, thread)) {
    respond(tx, driver, tp, ErrorMessage{"cannot step, target is running"});
    markAccepting(tx, driver, tp);
    return;
  }
  // A thread at a hit whose stop is not yet told runs on for the client, as
  // for a continue: the stop's displays and list come first, and the hit
  // may not stop at all. So does one whose stop came after the step was
  // taken.
  if (!debuggerInControl(*thread.threadRunState) || atUntoldHit(thread) ||
      stoppedSinceTaken(tx, driver) || stopUntold(tx, driver, thread)) {
    respond(tx, driver, tp, ErrorMessage{"cannot step, target is running"});
    // The marker lets the front end take the next line, as after any
    // answer; it goes unwrapped, being no answer of the line's own, which
    // the MI would print as one for a console line.
    routeAnswer(tx, *driver.rendezvous->responseChannel, tp.token, AcceptingCommands{true});
    return;
  }
  // A line step where neither a line row nor a function is has no range
  // to step through nor a return to run to: refused, as GDB refuses it,
  // the thread left where it stands.
  if (std::holds_alternative<StepUntil>(strategy) && inNoFunction(thread)) {
    respond(tx, driver, tp, ErrorMessage{"Cannot find bounds of current function"});
    markAccepting(tx, driver, tp);
    return;
  }
  if (std::holds_alternative<StepUntil>(strategy))
    tellSteppingToReturn(tx, driver, thread, tp);
  respond(tx, driver, tp, RespStepping{});
  if (!thread.threadCore)
    return;
  noteRunBegun(tx, driver);
  tellRunning(tx, driver, {thread.threadId});
  postRequest(tx, coreOf(driver.rendezvous->cores.read(tx), *thread.threadCore),
              ExecutionToken{tp, count, std::move(strategy), true, thread.threadId,
                             thread.groupMember});
}

// Whether a single step that reached a location ends a source-level step of
// the thread: a step point other than where the thread stands, or any step
// point when it stands nowhere known.
LocationCriterion newStepPointFrom(const kernel::Thread& thread) {
  if (const std::shared_ptr<const Location> start = thread.threadLocation)
    return [start](const Location& reached) { return differentStepPoint(*start, reached); };
  return [](const Location& reached) { return locationHasStepPoint(reached); };
}

ExecutionStrategy stepUntilNewStepPoint(const kernel::Thread& thread, ExecutionStrategy inner) {
  return stepUntil(
      std::move(inner), newStepPointFrom(thread), [](const Location& start) -> LocationCriterion {
        return [start](const Location& reached) { return differentStepPoint(start, reached); };
      });
}

} // namespace

std::vector<kernel::Thread> continueExecution(Transaction& tx, const Driver& driver,
                                              const std::vector<kernel::Thread>& threads,
                                              const TokenPlus& tp) {
  std::vector<kernel::Thread> stopped;
  for (const kernel::Thread& taken : threads)
    if (kernel::Thread thread = asItIsNow(tx, driver, taken);
        atRestIn(tx, driver, thread) && !stopUntold(tx, driver, thread))
      stopped.push_back(std::move(thread));
  if (stopped.empty()) {
    const char* refusal = threads.empty()       ? "the program is not being run"
                          : threads.size() == 1 ? "cannot continue, target not stopped"
                                                : "cannot continue, all specified threads are "
                                                  "already running";
    respond(tx, driver, tp, ErrorMessage{refusal});
    markAccepting(tx, driver, tp);
    return {};
  }
  respond(tx, driver, tp, RespRunning{});
  const Cores cores = driver.rendezvous->cores.read(tx);
  std::vector<ThreadId> starting;
  for (const kernel::Thread& thread : stopped)
    if (thread.threadCore) {
      postRequest(tx, coreOf(cores, *thread.threadCore),
                  ExecutionToken{tp, 1, Go{}, true, thread.threadId, thread.groupMember});
      starting.push_back(thread.threadId);
    }
  noteRunBegun(tx, driver);
  tellRunning(tx, driver, starting);
  driver.rendezvous->currentFrame.write(tx, std::nullopt);
  return stopped;
}

void stepInstruction(Transaction& tx, const kernel::Thread& thread, std::int64_t count,
                     const Driver& driver, const TokenPlus& tp) {
  stepThread(tx, thread, count, driver, tp, SingleStep{});
}

void nextInstruction(Transaction& tx, const kernel::Thread& thread, std::int64_t count,
                     const Driver& driver, const TokenPlus& tp) {
  stepThread(tx, thread, count, driver, tp, StepOver{});
}

void step(Transaction& tx, const kernel::Thread& thread, std::int64_t count, const Driver& driver,
          const TokenPlus& tp) {
  stepThread(tx, thread, count, driver, tp, stepUntilNewStepPoint(thread, SingleStep{}));
}

void next(Transaction& tx, const kernel::Thread& thread, std::int64_t count, const Driver& driver,
          const TokenPlus& tp) {
  stepThread(tx, thread, count, driver, tp, stepUntilNewStepPoint(thread, StepOver{}));
}

void requestStop(Transaction& tx, const Driver& driver, const std::vector<kernel::Thread>& threads,
                 const TokenPlus& tp) {
  // The threads as they are now: the caller read them in a transaction of
  // its own, and a run may have begun or ended since.
  std::vector<kernel::Thread> latest;
  for (const kernel::Thread& thread : threads)
    latest.push_back(asItIsNow(tx, driver, thread));
  const auto atRest = [&](const kernel::Thread& thread) { return atRestIn(tx, driver, thread); };
  // With a kill or a restart on its way the stop is the run's that the
  // restart starts: the program at rest now is not the one to stop.
  const bool restartComing = killComing(tx, driver);
  if (!latest.empty() && std::ranges::all_of(latest, atRest) && !listLeftToRun(tx, driver) &&
      !restartComing) {
    // GDB's machine interface answers the interrupt of a stopped program
    // as done, which the IDE adapters that pause a stopped thread expect.
    if (driver.rendezvous->activeInterpreter == Interpreter::MI)
      respond(tx, driver, tp, RespDone{});
    else
      respond(tx, driver, tp, ErrorMessage{"target already stopped"});
    markAccepting(tx, driver, tp);
    return;
  }
  Rendezvous& rendezvous = *driver.rendezvous;
  std::set<ThreadId> stopping;
  for (const kernel::Thread& thread : threads)
    stopping.insert(thread.threadId);
  rendezvous.targetStop.write(tx, TargetStop{true, std::move(stopping), tp});
  rendezvous.stopAwaitsRestart.write(tx, restartComing);
  respond(tx, driver, tp, RespInterruptDone{});

  const Cores cores = rendezvous.cores.read(tx);
  if (driver.remoteTarget) {
    std::set<CoreId> named;
    for (const kernel::Thread& thread : threads)
      if (thread.threadCore && cores.contains(*thread.threadCore))
        named.insert(*thread.threadCore);
    for (const CoreId core : named)
      driver.interruptExecution(tx, cores.at(core));
    return;
  }
  for (const kernel::Thread& thread : latest)
    if (*thread.threadRunState == RunState{RunStateKind::Sleeping} && thread.threadCore)
      postRequest(tx, coreOf(cores, *thread.threadCore),
                  ExecutionToken{tp, 1, Nudge{}, false, thread.threadId, thread.groupMember});
}

void requestStopOfRunning(Transaction& tx, const Driver& driver,
                          const std::vector<kernel::Thread>& threads, const TokenPlus& tp) {
  const kernel::Threads current = driver.rendezvous->threadMap.read(tx);
  const bool running = std::ranges::any_of(threads, [&](const kernel::Thread& thread) {
    const auto found = current.find(thread.threadId);
    return !atRestIn(tx, driver, found == current.end() ? thread : found->second);
  });
  if (running || (!threads.empty() && (listLeftToRun(tx, driver) || killComing(tx, driver))))
    requestStop(tx, driver, threads, tp);
  else
    respond(tx, driver, tp, AcceptingCommands{true});
}

std::optional<StopRequest> interrupted(const Driver& driver) {
  return atomically([&](Transaction& tx) -> std::optional<StopRequest> {
    auto [pending, threads, tp] = driver.rendezvous->targetStop.read(tx);
    if (!pending)
      return std::nullopt;
    driver.rendezvous->targetStop.write(tx, TargetStop{false, threads, tp});
    return StopRequest{std::move(threads), std::move(tp)};
  });
}

void probeAccepting(Transaction& tx, const Driver& driver, const TokenPlus& tp) {
  const kernel::Threads threads = driver.rendezvous->threadMap.read(tx);
  respond(tx, driver, tp, AcceptingCommands{std::ranges::all_of(threads, [&](const auto& entry) {
            return atRestIn(tx, driver, entry.second);
          })});
}

void someScriptReady(Transaction& tx, const Driver& driver) {
  driver.rendezvous->luaWakeUp.write(tx, true);
}

std::expected<Response, std::string> killProgram(const Driver& driver, bool mustExist) {
  Rendezvous& rendezvous = *driver.rendezvous;
  const std::vector<kernel::ThreadGroup> processes = atomically([&](Transaction& tx) {
    std::vector<kernel::ThreadGroup> taken;
    for (const auto& [id, group] : rendezvous.threadGroups.read(tx))
      if (group.threadGroupPID)
        taken.push_back(group);
    return taken;
  });
  if (processes.empty() && mustExist)
    return std::unexpected(std::string("process does not exist"));

  RespKilled killed;
  for (const kernel::ThreadGroup& process : processes) {
    driver.killProcess(process);
    // Each thread is looked up again: one that went meanwhile is skipped.
    for (const ThreadId id : process.threadGroupThreads)
      atomically([&](Transaction& tx) {
        const kernel::Threads threads = rendezvous.threadMap.read(tx);
        if (const auto found = threads.find(id); found != threads.end())
          threadTerminated(tx, driver, found->second);
      });
  }
  atomically([&](Transaction& tx) { rendezvous.currentThread.write(tx, std::nullopt); });
  for (const kernel::ThreadGroup& process : processes)
    killed.processes.push_back(*process.threadGroupPID);
  return Response{std::move(killed)};
}

namespace {

// Whether none of the threads that a pending stop request names is left:
// gone, or the new program's thread that a restart gave the number, which
// waits for its start.
bool stopRequestOfKilled(Transaction& tx, const Driver& driver) {
  const auto& [requested, pending, requester] = driver.rendezvous->targetStop.look(tx);
  const kernel::Threads& threads = driver.rendezvous->threadMap.look(tx);
  return requested && std::ranges::none_of(pending, [&](ThreadId id) {
           const auto found = threads.find(id);
           return found != threads.end() && found->second.threadRunState &&
                  !isStarting(*found->second.threadRunState);
         });
}

// The pending stop request ends, its requester told at the console that
// commands are accepted, as at a stop.
void endStopRequest(Transaction& tx, const Driver& driver) {
  const TokenPlus requester = std::get<2>(driver.rendezvous->targetStop.read(tx));
  driver.rendezvous->targetStop.write(tx, TargetStop{false, {}, noTokenPlus});
  driver.rendezvous->stopAwaitsRestart.write(tx, false);
  if (driver.rendezvous->activeInterpreter == Interpreter::Console)
    respond(tx, driver, requester, AcceptingCommands{true});
}

} // namespace

void endStopRequestOfKilled(Transaction& tx, const Driver& driver) {
  if (stopRequestOfKilled(tx, driver))
    endStopRequest(tx, driver);
}

void passStopRequestOn(Transaction& tx, const Driver& driver, const std::vector<ThreadId>& started) {
  if (!stopRequestOfKilled(tx, driver))
    return;
  if (!driver.rendezvous->stopAwaitsRestart.read(tx)) {
    endStopRequest(tx, driver);
    return;
  }
  const TokenPlus requester = std::get<2>(driver.rendezvous->targetStop.read(tx));
  driver.rendezvous->targetStop.write(
      tx, TargetStop{true, std::set<ThreadId>(started.begin(), started.end()), requester});
}

void runProgram(const Driver& driver, const TokenPlus& tp, const std::string& program,
                const std::vector<std::string>& arguments, bool flag) {
  Rendezvous& rendezvous = *driver.rendezvous;
  (void)killProgram(driver, false);
  const std::optional<ExecutionHandle> previous =
      atomically([&](Transaction& tx) { return rendezvous.execControl.read(tx); });
  const ExecutionHandle execution = driver.runProcess(program, arguments, flag, previous);
  atomically([&](Transaction& tx) {
    tellHeldStop(tx, driver);
    rendezvous.execControl.write(tx, execution);
    respond(tx, driver, tp, RespRunning{});
    const Cores cores = rendezvous.cores.read(tx);
    kernel::Threads threads = rendezvous.threadMap.read(tx);
    std::vector<ThreadId> starting;
    for (auto& [id, thread] : threads) {
      if (thread.threadCore) {
        postRequest(tx, coreOf(cores, *thread.threadCore),
                    ExecutionToken{tp, 1, StartBeginning{arguments}, true, id, thread.groupMember});
        starting.push_back(id);
      }
      // A thread that the driver made waiting for this start already is.
      if (!isStarting(*thread.threadRunState))
        thread.threadRunState = std::make_shared<const RunState>(Starting(*thread.threadRunState));
    }
    rendezvous.threadMap.write(tx, std::move(threads));
    passStopRequestOn(tx, driver, starting);
    noteRunBegun(tx, driver);
    tellRunning(tx, driver, starting);
  });
}

bool programExists(Transaction& tx, const Driver& driver) {
  return !driver.rendezvous->threadMap.read(tx).empty();
}

void notifyTargetOutput(Transaction& tx, const Driver& driver, const TokenPlus& tp,
                        std::string text) {
  notify(tx, driver, tp, StreamOutput{Stream::TargetOutput, std::move(text)});
}

void notifyTargetOutputOnlyText(Transaction& tx, const Driver& driver, const TokenPlus& tp,
                                std::string text) {
  notify(tx, driver, tp, StreamOutputOnlyText{Stream::TargetOutput, std::move(text)});
}

std::jthread exitDebugger(const Driver& driver, std::int64_t status) {
  return std::jthread([driver, status] {
    Rendezvous& rendezvous = *driver.rendezvous;
    // The execution and its threads, when there is something to terminate.
    using Termination = std::optional<std::pair<ExecutionHandle, std::vector<kernel::Thread>>>;
    const Termination termination = atomically([&](Transaction& tx) -> Termination {
      const std::optional<ExecutionHandle> execution = rendezvous.execControl.read(tx);
      const kernel::Threads threads = rendezvous.threadMap.read(tx);
      if (!execution || threads.empty())
        return std::nullopt;
      std::vector<kernel::Thread> all;
      for (const auto& [id, thread] : threads)
        all.push_back(thread);
      return std::pair{*execution, std::move(all)};
    });
    // The handle given up is let go only after the commit: ending the
    // execution's threads runs transactions of their own.
    std::optional<ExecutionHandle> givenUp;
    atomically([&](Transaction& tx) {
      givenUp = rendezvous.execControl.read(tx);
      notify(tx, driver, noTokenPlus, Terminate{status});
      rendezvous.execControl.write(tx, std::nullopt);
    });
    if (termination)
      driver.terminateThreads(termination->first, termination->second);
  });
}

} // namespace vornale::debugger::target
