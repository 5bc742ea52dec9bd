#include "debugger/target/stop_notification.hpp"

#include "debugger/target/breakpoint_hit.hpp"
#include "debugger/target/display_expressions.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_control.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace vornale::debugger::target {

using namespace kernel::interaction;
using kernel::BPId;

namespace {

bool holdsSilentStop(const std::vector<Command>& commands) {
  return std::ranges::any_of(
      commands, [](const Command& c) { return std::holds_alternative<SilentStop>(c.command); });
}

// The commands of the hit breakpoints that carry some, in identity order:
// those breakpoints and their commands one after the other. Hits whose
// breakpoint is gone carry none.
BreakCommands commandsOfHits(const BreakpointTable& table, const std::vector<BPId>& hits) {
  const std::set<BPId> hit(hits.begin(), hits.end());
  BreakCommands queued;
  for (const auto& [id, breakpoint] : table) {
    if (!hit.contains(id) || breakpoint.bpCommands.empty())
      continue;
    queued.breakpoints.push_back(id);
    for (const std::shared_ptr<const Command>& command : breakpoint.bpCommands)
      queued.commands.push_back(*command);
  }
  return queued;
}

// Marks the stop's displays as actions of the program's run, or each
// command of its list as one of the run's lists (`StopActions::listProgramRun`).
void markRun(Command& actions, const StopActions& posted) {
  if (auto* hits = std::get_if<BreakCommands>(&actions.command))
    for (Command& command : hits->commands)
      command.programRun = posted.listProgramRun;
  else if (auto* step = std::get_if<StepCommands>(&actions.command))
    for (Command& command : step->commands)
      command.programRun = posted.listProgramRun;
  else
    actions.programRun = posted.programRun;
}

// The posts of one stop, all through the way out that the interpreter
// takes, inside the announcing transaction.
class StopAnnouncement {
public:
  StopAnnouncement(Transaction& tx, const Driver& driver, const TokenPlus& tp)
      : tx_(tx), driver_(driver), tp_(tp) {}

  void post(Notification notification) {
    if (driver_.rendezvous->activeInterpreter == Interpreter::MI) {
      notify(tx_, driver_, tp_, std::move(notification));
      return;
    }
    // A script's queue holds the answers to its own lines alone: the stop of
    // a run that a script started is the console's to show when it comes,
    // and the script learns of it from its subscription.
    if (tp_.token.tokenResponseChannel) {
      notify(tx_, driver_, tp_, std::move(notification));
      return;
    }
    // Every stop reaches the scripts' subscriptions, whatever started the
    // run: a console command, a key's wake-up, a step.
    notifyLuaSubscriptions(tx_, driver_, notification);
    respond(tx_, driver_, tp_, WrappedNotification{std::move(notification)});
  }

  // Hands the stop's displays or command list to the interpreter. The
  // front end runs them for the kernel, which takes no later command until
  // they have run: counted here, in the stop's transaction, no command that
  // the kernel takes after the stop comes before them.
  void postActions(Command actions) {
    StopActions now;
    driver_.rendezvous->stopActions.modify(tx_, [&](StopActions posted) {
      if (std::holds_alternative<DisplayExpressions>(actions.command))
        ++posted.displaysPosted;
      else
        ++posted.listsPosted;
      now = posted;
      return posted;
    });
    markRun(actions, now);
    post(EnqueueCommands{std::move(actions)});
  }

  void postDisplays() {
    DisplayExpressionTable active = activeDisplayExpressions(tx_, driver_);
    if (!active.empty())
      postActions(DisplayExpressions{std::move(active), nullptr});
  }

  // The stop record and the displays. An MI session shows the displays
  // before the record, as GDB's MI does: the record is handed over with them,
  // and the kernel posts it once they are answered; the scripts learn of the
  // stop now. The record goes unwrapped, as an MI command's stop: the front
  // end prints a console line's text of the stop before the displays. The
  // console shows them after the record.
  void postRecordAndDisplays(std::optional<Notification> record) {
    if (driver_.rendezvous->activeInterpreter == Interpreter::MI && record) {
      DisplayExpressionTable active = activeDisplayExpressions(tx_, driver_);
      if (!active.empty()) {
        notifyLuaSubscriptions(tx_, driver_, *record);
        tellHeldStop(tx_, driver_);
        auto held = std::make_shared<const TokenNotification>(tp_.token, std::move(*record));
        driver_.rendezvous->heldStopRecord.write(tx_, held);
        postActions(DisplayExpressions{std::move(active), std::move(held)});
        return;
      }
    }
    if (record)
      post(std::move(*record));
    postDisplays();
  }

  // The stop record unless the commands silence it, the displays, then the
  // commands. An MI client learns of every stop from its record, as GDB's
  // does: there a silent list keeps only the console's text of the stop
  // from showing, and the record goes unwrapped, as an MI command's stop.
  void postWithCommands(Notification record, Command queued, bool silent) {
    if (silent && driver_.rendezvous->activeInterpreter == Interpreter::MI) {
      TokenPlus unwrapped;
      unwrapped.token = tp_.token;
      StopAnnouncement(tx_, driver_, unwrapped).postRecordAndDisplays(std::move(record));
    } else
      postRecordAndDisplays(silent ? std::nullopt : std::optional<Notification>(std::move(record)));
    postActions(std::move(queued));
  }

private:
  Transaction& tx_;
  const Driver& driver_;
  const TokenPlus& tp_;
};

// `hitCommands`: the commands of a breakpoint hit, taken by the caller from
// the table before the hit was recorded in it (a temporary breakpoint's
// hit removes it); read from the table when not given.
void announce(Transaction& tx, const Driver& driver, const TokenPlus& tp, Notification record,
              const BreakCommands* hitCommands) {
  Rendezvous& rendezvous = *driver.rendezvous;
  StopAnnouncement announcement(tx, driver, tp);
  const auto noteSilence = [&](bool silent) {
    rendezvous.stopActions.modify(tx, [&](StopActions actions) {
      actions.lastStopSilent = silent;
      return actions;
    });
  };
  const StopReason* reason = nullptr;
  if (const auto* stopped = std::get_if<AsyncStopped>(&record.notification))
    reason = &stopped->reason;

  if (reason && std::holds_alternative<EndSteppingRange>(*reason)) {
    std::vector<Command> stepCommands = rendezvous.stepCommands.read(tx);
    if (!stepCommands.empty()) {
      const bool silent = holdsSilentStop(stepCommands);
      noteSilence(silent);
      announcement.postWithCommands(std::move(record), StepCommands{std::move(stepCommands)},
                                    silent);
      return;
    }
  } else if (const auto* hit = reason ? std::get_if<BreakpointHit>(reason) : nullptr) {
    BreakCommands queued =
        hitCommands ? *hitCommands
                    : commandsOfHits(rendezvous.currentBreakpoints.read(tx), hit->breakpoints);
    if (!queued.breakpoints.empty()) {
      const bool silent = holdsSilentStop(queued.commands);
      noteSilence(silent);
      announcement.postWithCommands(std::move(record), std::move(queued), silent);
      return;
    }
  }
  noteSilence(false);
  announcement.postRecordAndDisplays(std::move(record));
}

} // namespace

void postHeldStop(Transaction& tx, const Driver& driver,
                  const std::shared_ptr<const TokenNotification>& held) {
  if (held && driver.rendezvous->heldStopRecord.read(tx) == held)
    tellHeldStop(tx, driver);
}

void voidStopActions(Transaction& tx, const Driver& driver) {
  Rendezvous& rendezvous = *driver.rendezvous;
  rendezvous.stopActions.modify(tx, [](StopActions actions) {
    actions.killCarriedOut();
    return actions;
  });
  // A kill that a list's command makes (it is a part of the actions) or
  // one taken after the stop (it waited for the actions) leaves them be.
  if (!rendezvous.stopActions.read(tx).stopSinceTaken())
    return;
  rendezvous.heldStopRecord.write(tx, nullptr);
  rendezvous.stopActions.modify(tx, [](StopActions actions) {
    ++actions.programRun;
    ++actions.listProgramRun;
    return actions;
  });
}

void voidListsLeft(Transaction& tx, const Driver& driver) {
  driver.rendezvous->stopActions.modify(tx, [](StopActions actions) {
    ++actions.listProgramRun;
    return actions;
  });
}

bool voidStopAction(Transaction& tx, const Driver& driver, const Command& command) {
  const StopActions& actions = driver.rendezvous->stopActions.look(tx);
  const std::uint64_t run = std::holds_alternative<DisplayExpressions>(command.command)
                                ? actions.programRun
                                : actions.listProgramRun;
  return command.programRun != 0 && command.programRun != run;
}

bool stopRecordHeld(Transaction& tx, const Driver& driver, ThreadId thread) {
  const std::shared_ptr<const TokenNotification> held = driver.rendezvous->heldStopRecord.read(tx);
  const auto* stop = held ? std::get_if<AsyncStopped>(&held->second.notification) : nullptr;
  return stop && (stop->stoppedBy == thread ||
                  std::ranges::find(stop->stopped, thread) != stop->stopped.end());
}

void tellHeldStop(Transaction& tx, const Driver& driver) {
  Rendezvous& rendezvous = *driver.rendezvous;
  if (const std::shared_ptr<const TokenNotification> held = rendezvous.heldStopRecord.read(tx)) {
    rendezvous.notificationChannel->write(tx, *held);
    rendezvous.heldStopRecord.write(tx, nullptr);
  }
}

StopRecordMaker asyncStopped(StopReason reason) {
  return [reason = std::move(reason)](CoreId core, ThreadId thread, std::vector<ThreadId> stopped,
                                      std::vector<ThreadId> all, Location location) {
    return Notification{AsyncStopped{reason, core, thread, std::move(stopped), std::move(all),
                                     std::move(location)}};
  };
}

std::optional<kernel::Signal> faultSignal(const RunState& state) {
  if (state == RunState{RunStateKind::IllegalInstr})
    return kernel::IllegalInstructionSignal{};
  if (state == RunState{RunStateKind::StopInstr})
    return kernel::StopInstructionSignal{};
  if (state == RunState{RunStateKind::BusError})
    return kernel::BusErrorSignal{};
  if (state == RunState{RunStateKind::SegmentationFault})
    return kernel::SegmentationViolation{};
  return std::nullopt;
}

namespace {

// Whether a user's kill or restart has come and not yet been carried out
// nor answered without killing.
bool killComing(Transaction& tx, const Driver& driver) {
  return driver.rendezvous->stopActions.read(tx).killsComing > 0;
}

// Whether the core still holds the thread: a kill or a restart that took it
// between the stop and its telling began the new run for the client. While
// a kill or a restart is coming the run is held where it stands (a step, a
// slice, a stop to tell), and so is what it would tell: the kill that takes
// the thread ends it untold, one answered without killing (refused, failed)
// lets it go on as if none had come, whatever way the kill came in by. The
// session's end, which gives up the execution, lets it go too.
bool holdsThroughKills(Transaction& tx, const Driver& driver, const Core& core, ThreadId thread) {
  if (core.coreThread->read(tx) != thread)
    return false;
  if (!killComing(tx, driver))
    return true;
  if (!driver.rendezvous->execControl.read(tx))
    return false;
  retry(tx);
}

// The same for a thread named by its number: the new program's thread that
// a restart gave the number of the run's (`servedRecord`) is not held.
bool coreHolds(Transaction& tx, const Driver& driver, const Core& core, ThreadId thread) {
  return servedRecord(tx, driver, core, thread) && holdsThroughKills(tx, driver, core, thread);
}

// Tells the stop of the thread that the core holds, in the caller's
// transaction, and makes the thread `Stopped`.
void tellStop(Transaction& tx, const Driver& driver, const Core& core, ThreadId thread,
              const TokenPlus& tp, const StopRecordMaker& maker, const Location& upgraded,
              const BreakCommands* hitCommands) {
  // A command that judged the thread's registers while it moved answers
  // first: what it answers was true before this record.
  if (driver.rendezvous->registerReadsOwed.read(tx).contains(thread))
    retry(tx);
  auto [inControl, all] =
      threadIdsWithRunState(tx, driver.rendezvous->threadMap, debuggerInControl);
  std::vector<ThreadId> stopped{thread};
  std::ranges::copy_if(inControl, std::back_inserter(stopped),
                       [&](ThreadId other) { return other != thread; });
  driver.rendezvous->runsTold.modify(tx, [&](std::set<ThreadId> told) {
    for (const ThreadId id : stopped)
      told.erase(id);
    return told;
  });
  driver.rendezvous->stopActions.modify(tx, [](StopActions actions) {
    actions.listResumed = false;
    return actions;
  });
  announce(tx, driver, tp, maker(core.coreId, thread, std::move(stopped), std::move(all), upgraded),
           hitCommands);
  // A client that acts on the stop at once must find the thread stopped;
  // the console's answer to the change comes as the run ends.
  kernel::Threads threads = driver.rendezvous->threadMap.read(tx);
  if (const auto found = threads.find(thread); found != threads.end()) {
    found->second.threadRunState = std::make_shared<const RunState>(RunStateKind::Stopped);
    driver.rendezvous->threadMap.write(tx, threads);
  }
}

std::optional<TokenPlus> takeStopRequestIn(Transaction& tx, const Driver& driver, ThreadId thread);

} // namespace

void stoppedNotification(const Driver& driver, const Core& core, ThreadId thread,
                         const TokenPlus& tp, const StopRecordMaker& maker,
                         const Location& stopLocation) {
  const Location upgraded = upgradeThreadLocation(driver, core, thread, stopLocation);
  atomically([&](Transaction& tx) {
    if (coreHolds(tx, driver, core, thread))
      tellStop(tx, driver, core, thread, tp, maker, upgraded, nullptr);
  });
}

HitTelling tellBreakpointHit(const Driver& driver, const Core& core, ThreadId thread,
                             const TokenPlus& tp, const BreakpointTable& judged,
                             const std::vector<BPId>& reported, const kernel::BPHit& seen,
                             const Location& stopLocation, std::optional<TokenPlus>& requester,
                             std::vector<BPId>& changed) {
  const Location upgraded = upgradeThreadLocation(driver, core, thread, stopLocation);
  return atomically([&](Transaction& tx) {
    Rendezvous& rendezvous = *driver.rendezvous;
    requester.reset();
    changed.clear();
    if (!coreHolds(tx, driver, core, thread))
      return HitTelling::ThreadGone;
    // The hits are judged on the table as it stands now: a breakpoint
    // deleted since its hit was judged stops nothing, one edited since is
    // judged again, and a stop runs the commands its breakpoints have as it
    // is told.
    const BreakpointTable table = rendezvous.currentBreakpoints.read(tx);
    std::vector<BPId> kept;
    for (const BPId& id : reported) {
      const auto now = table.find(id);
      if (now == table.end())
        continue;
      const auto before = judged.find(id);
      if (before == judged.end() || !judgedAlike(before->second, now->second))
        changed.push_back(id);
      kept.push_back(id);
    }
    if (!changed.empty())
      return HitTelling::BreakpointsChanged;
    if (kept.empty())
      return HitTelling::BreakpointsGone;
    // A stop asked for meanwhile (one that interrupted a breakpoint's
    // function, or a list's resume) is served by this one, in the
    // transaction that tells it; the interrupt ends the lists, so this
    // stop's does not run.
    requester = takeStopRequestIn(tx, driver, thread);
    // Taken before the hit is recorded: a temporary breakpoint's hit
    // deletes it, and its commands still run at its stop.
    const BreakCommands queued = requester ? BreakCommands{} : commandsOfHits(table, kept);
    rendezvous.currentBreakpoints.write(tx, recordHits(table, kept));
    rendezvous.lastHit.write(tx, seen);
    setThreadContext(tx, driver, thread, true);
    tellStop(tx, driver, core, thread, tp, asyncStopped(BreakpointHit{std::move(kept)}), upgraded,
             &queued);
    return HitTelling::Told;
  });
}

namespace {

// Takes the thread off a pending stop request that names it (ending the
// request with the last one); the requester's token, nothing when no
// request names the thread. The stop that serves the request ends the
// lists left to run: they are those of stops told before the interrupt,
// which ended them, and a resume of one of them (the list of a second stop
// queued behind the list whose resume this stop ends) would run the
// program on after the interrupt's stop.
std::optional<TokenPlus> takeStopRequestIn(Transaction& tx, const Driver& driver, ThreadId thread) {
  Rendezvous& rendezvous = *driver.rendezvous;
  auto [requested, pending, tp] = rendezvous.targetStop.read(tx);
  if (!requested || !pending.contains(thread))
    return std::nullopt;
  pending.erase(thread);
  const bool stillPending = !pending.empty();
  rendezvous.targetStop.write(
      tx, TargetStop{stillPending, std::move(pending), stillPending ? tp : noTokenPlus});
  voidListsLeft(tx, driver);
  return tp;
}

} // namespace

bool servedRecord(Transaction& tx, const Driver& driver, const Core& core, ThreadId thread) {
  const std::map<CoreId, RunThread>& served = driver.rendezvous->servedThreads.look(tx);
  const auto entry = served.find(core.coreId);
  if (entry == served.end() || entry->second.thread != thread)
    return true;
  const kernel::Threads& threads = driver.rendezvous->threadMap.look(tx);
  const auto found = threads.find(thread);
  return found != threads.end() && found->second.groupMember == entry->second.group;
}

std::optional<ThreadId> servedThreadIn(Transaction& tx, const Driver& driver, const Core& core) {
  const std::map<CoreId, RunThread>& served = driver.rendezvous->servedThreads.look(tx);
  const auto entry = served.find(core.coreId);
  if (entry == served.end())
    return std::nullopt;
  // Asked at every instruction of a step: the record is read where it lies,
  // whatever frames it keeps.
  const kernel::Threads& threads = driver.rendezvous->threadMap.look(tx);
  const auto thread = threads.find(entry->second.thread);
  if (thread == threads.end() || thread->second.groupMember != entry->second.group ||
      (thread->second.threadRunState && isStarting(*thread->second.threadRunState)) ||
      !holdsThroughKills(tx, driver, core, entry->second.thread))
    return std::nullopt;
  return entry->second.thread;
}

std::optional<ThreadId> servedThread(const Driver& driver, const Core& core) {
  return atomically([&](Transaction& tx) { return servedThreadIn(tx, driver, core); });
}

bool reportRequestedStop(const Driver& driver, const Core& core, const Location& location,
                         const TokenPlus& run) {
  Rendezvous& rendezvous = *driver.rendezvous;
  // The thread that the core's run serves, when a pending request names it.
  // A stop request for a program that a restart is starting is not the
  // killed one's to serve: read with the request, so that the restart
  // cannot come between.
  const auto askedToStop = [&](Transaction& tx) -> std::optional<ThreadId> {
    const std::optional<ThreadId> thread = servedThreadIn(tx, driver, core);
    if (!thread)
      return std::nullopt;
    const auto& [requested, pending, requester] = rendezvous.targetStop.read(tx);
    return requested && pending.contains(*thread) ? thread : std::nullopt;
  };
  const std::optional<ThreadId> thread = atomically(askedToStop);
  if (!thread)
    return false;
  const Location upgraded = upgradeThreadLocation(driver, core, *thread, location);
  // The request is taken in the transaction that tells its stop and makes
  // the thread stopped: an interrupt that comes before it is served by this
  // stop, one that comes after finds the thread stopped. Neither leaves a
  // request behind for the next run.
  const std::optional<TokenPlus> honoured =
      atomically([&](Transaction& tx) -> std::optional<TokenPlus> {
        if (askedToStop(tx) != thread)
          return std::nullopt;
        std::optional<TokenPlus> requester = takeStopRequestIn(tx, driver, *thread);
        tellStop(tx, driver, core, *thread, *requester,
                 asyncStopped(StopSignal{kernel::Interrupt{}}), upgraded, nullptr);
        return requester;
      });
  if (!honoured)
    return false;
  answerStopRequester(driver, run, *honoured);
  return true;
}

void endStopRequestAtRest(Transaction& tx, const Driver& driver) {
  Rendezvous& rendezvous = *driver.rendezvous;
  const auto [requested, pending, requester] = rendezvous.targetStop.read(tx);
  // A request that waits for a restart on its way stops the run that the
  // restart starts, not the program at rest now.
  if (!requested || (rendezvous.stopAwaitsRestart.read(tx) && killComing(tx, driver)))
    return;
  const kernel::Threads threads = rendezvous.threadMap.read(tx);
  std::optional<kernel::Thread> resting;
  for (const ThreadId id : pending) {
    const auto found = threads.find(id);
    if (found == threads.end())
      continue;
    const kernel::Thread& thread = found->second;
    if (!thread.threadRunState || *thread.threadRunState != RunState{RunStateKind::Stopped} ||
        runOnItsWay(tx, driver, thread))
      return;
    if (!resting)
      resting = thread;
  }
  rendezvous.targetStop.write(tx, TargetStop{false, {}, noTokenPlus});
  if (rendezvous.activeInterpreter == Interpreter::Console &&
      rendezvous.stopActions.read(tx).lastStopSilent && resting && resting->threadCore &&
      resting->threadLocation) {
    const Cores cores = rendezvous.cores.read(tx);
    if (const auto core = cores.find(*resting->threadCore); core != cores.end())
      tellStop(tx, driver, core->second, resting->threadId, requester,
               asyncStopped(StopSignal{kernel::Interrupt{}}), *resting->threadLocation, nullptr);
  }
  respond(tx, driver, requester, AcceptingCommands{true});
}

void stopRequestAfterKillsRefused(Transaction& tx, const Driver& driver) {
  Rendezvous& rendezvous = *driver.rendezvous;
  if (killComing(tx, driver) || !rendezvous.stopAwaitsRestart.read(tx))
    return;
  rendezvous.stopAwaitsRestart.write(tx, false);
  const StopActions actions = rendezvous.stopActions.read(tx);
  if (actions.listsRun == actions.listsPosted)
    endStopRequestAtRest(tx, driver);
}

bool stopRequested(const Driver& driver, ThreadId thread) {
  return atomically([&](Transaction& tx) {
    const auto& [requested, pending, tp] = driver.rendezvous->targetStop.read(tx);
    return requested && pending.contains(thread);
  });
}

std::optional<TokenPlus> takeStopRequest(const Driver& driver, ThreadId thread) {
  return atomically([&](Transaction& tx) { return takeStopRequestIn(tx, driver, thread); });
}

// The end of a run answers the command that started it: a run that a
// script started answers the script alone, and one that no line started (a
// stop's list resumed it, a key woke the program) answers the front end's
// own command or no one. A console line that asked for the stop of such a
// run waits for the stop.
void answerStopRequester(const Driver& driver, const TokenPlus& run, const TokenPlus& requester) {
  const bool scriptsRun = run.token.tokenResponseChannel.has_value();
  const bool runOfNoLine = !run.token.tokenNumber && requester.token.tokenNumber;
  if ((scriptsRun || runOfNoLine) && !requester.token.tokenResponseChannel &&
      driver.rendezvous->activeInterpreter == Interpreter::Console)
    atomically([&](Transaction& tx) { respond(tx, driver, requester, AcceptingCommands{true}); });
}

bool coreProgramKilled(const Driver& driver, const Core& core) {
  return !servedThread(driver, core);
}

std::pair<std::vector<ThreadId>, std::vector<ThreadId>>
threadIdsWithRunState(Transaction& tx, const TVar<kernel::Threads>& threadMap,
                      const std::function<bool(const RunState&)>& predicate) {
  std::pair<std::vector<ThreadId>, std::vector<ThreadId>> ids;
  for (const auto& [id, thread] : threadMap.read(tx)) {
    if (thread.threadRunState && predicate(*thread.threadRunState))
      ids.first.push_back(id);
    ids.second.push_back(id);
  }
  return ids;
}

bool allThreadsStopped(const kernel::Threads& threads) {
  return std::ranges::all_of(threads, [](const auto& entry) {
    const std::shared_ptr<const RunState>& state = entry.second.threadRunState;
    return state && *state == RunState{RunStateKind::Stopped};
  });
}

} // namespace vornale::debugger::target
