#include "debugger/target/stop_analysis.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/target/breakpoint_hit.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_control.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/target/stop_notification.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::target {

using namespace kernel::interaction;
using kernel::BPId;

namespace {

// What one analysis works with.
struct Analysis {
  const ExpressionServices& services;
  const DebuggerConfig& config;
  const Driver& driver;
  const Core& core;
  const TokenPlus& token;
  const std::optional<ContinueRequest>& continueRequest;
  const StopPair& stop;
  ThreadId thread;

  Rendezvous& rendezvous() const { return *driver.rendezvous; }
  const Location& stopLocation() const { return stop.second; }

  void announce(StopReason reason) const {
    stoppedNotification(driver, core, thread, token, asyncStopped(std::move(reason)),
                        stopLocation());
  }
};

// The breakpoints planted at the stop address that concern the core's
// thread, in reverse of the map's order: ascending, as the map lists the
// highest identity first; and whether any planted there concerns another
// thread only or has left the table since it was planted.
struct Candidates {
  std::vector<BPId> ids;
  bool otherThreads = false;
  bool removed = false;
};

Candidates candidatesAt(const BreakpointLocations& locations, const BreakpointTable& table,
                        const FullAddress& address, ThreadId thread) {
  Candidates candidates;
  const auto entry = locations.find(address);
  if (entry == locations.end())
    return candidates;
  for (const BPId& id : entry->second | std::views::reverse) {
    const auto found = table.find(id);
    if (found == table.end()) {
      candidates.removed = true;
      continue;
    }
    const std::optional<std::int64_t>& restriction = found->second.bpThread;
    if (!restriction || *restriction == thread.unThreadId)
      candidates.ids.push_back(id);
    else
      candidates.otherThreads = true;
  }
  return candidates;
}

// The ignore counts spent, applied by identity to the table as it is now:
// breakpoints added, changed or deleted meanwhile keep what was done to
// them. The hits that stop are recorded as their stop is told.
void storeHitCounts(Transaction& tx, Rendezvous& rendezvous, const std::set<BPId>& spent) {
  const BreakpointTable current = rendezvous.currentBreakpoints.read(tx);
  rendezvous.currentBreakpoints.write(tx, applyIgnoreCounts(current, spent).first);
}

// Runs the continue request with the seen hits forgotten; without one the
// core is left running.
StopPair continueRun(const Analysis& a) {
  if (!a.continueRequest)
    return {RunStateKind::Running, a.stopLocation()};
  atomically([&](Transaction& tx) { a.rendezvous().lastHit.write(tx, std::nullopt); });
  const ContinueRequest& request = *a.continueRequest;
  return request.runner([&] {
    return a.core.coreStateVar->modifyYielding(
        [&](const CoreState& state) { return request.stateFunction(state); });
  });
}

StopPair exitProgram(const Analysis& a, std::int64_t exitCode) {
  a.announce(ProgramExit{exitCode});
  (void)killProgram(a.driver, false);
  return {RunStateKind::HitExitPoint, a.stopLocation()};
}

// Whether the core's run still serves the thread of the analysis: a
// breakpoint's function may have killed the program or run it again, which
// gives the core a new thread.
bool threadStillRuns(const Analysis& a) { return servedThread(a.driver, a.core) == a.thread; }

// New user hits: the ignore counts are spent, the rest evaluated, and the
// stop is reported when any of them stops the program. A disabled
// breakpoint's hit (its word may stay planted until the next installation)
// spends nothing and stops nothing. A hit whose breakpoint an edit changed
// before the stop was told is judged again on the table as it is then, so
// that a stop told after an edit's answer follows the breakpoint as
// edited. A hit of a program that its breakpoints' functions ended is not
// reported: the run ends there.
StopPair judgeUserHits(const Analysis& a, const std::set<BPId>& seen,
                       const std::set<BPId>& newHits) {
  std::set<BPId> allSeen = seen;
  allSeen.insert(newHits.begin(), newHits.end());
  // The hits judged to stop, and the breakpoints as they were judged.
  std::vector<BPId> reported;
  BreakpointTable judged;
  std::set<BPId> judging = newHits;
  for (;;) {
    const BreakpointTable working =
        atomically([&](Transaction& tx) { return a.rendezvous().currentBreakpoints.read(tx); });
    std::erase_if(judging, [&](const BPId& id) {
      const auto found = working.find(id);
      return found != working.end() && !found->second.bpActive;
    });
    const auto [counted, remaining] = applyIgnoreCounts(working, judging);
    std::set<BPId> spent;
    std::ranges::set_difference(judging, remaining, std::inserter(spent, spent.end()));
    for (const BPId& id : remaining)
      if (evaluateHit(a.services, a.config, a.driver, a.core, a.token, a.stopLocation(), counted,
                      id)) {
        reported.push_back(id);
        judged.insert_or_assign(id, counted.at(id));
      }
    std::ranges::sort(reported);

    atomically([&](Transaction& tx) { storeHitCounts(tx, a.rendezvous(), spent); });
    if (!threadStillRuns(a))
      return a.stop;
    if (reported.empty())
      return continueRun(a);
    std::optional<TokenPlus> requester;
    std::vector<BPId> changed;
    switch (tellBreakpointHit(a.driver, a.core, a.thread, a.token, judged, reported,
                              kernel::BPHit{allSeen, a.stopLocation().locAdr}, a.stopLocation(),
                              requester, changed)) {
    case HitTelling::Told:
      if (requester)
        answerStopRequester(a.driver, a.token, *requester);
      return a.stop;
    case HitTelling::ThreadGone: return a.stop;
    case HitTelling::BreakpointsGone: return continueRun(a);
    case HitTelling::BreakpointsChanged:
      std::erase_if(reported, [&](const BPId& id) {
        return std::ranges::find(changed, id) != changed.end();
      });
      judging = std::set<BPId>(changed.begin(), changed.end());
      break;
    }
  }
}

// A request that stops the program (a raise, a failed assertion) has been
// served: its breakpoint counts as seen, as a reported user hit does, so
// that going on from the stop runs on from the request instead of serving
// it again, which would stop the program at it for ever.
void markRequestServed(const Analysis& a, std::set<BPId> seen, const BPId& semiHosting) {
  seen.insert(semiHosting);
  atomically([&](Transaction& tx) {
    a.rendezvous().lastHit.write(tx, kernel::BPHit{std::move(seen), a.stopLocation().locAdr});
  });
}

StopPair serveSemiHosting(const Analysis& a, const std::set<BPId>& seen, const BPId& semiHosting,
                          bool atStepPoint) {
  const std::shared_ptr<const SemiHosting> handler = atomically(
      [&](Transaction& tx) { return a.rendezvous().mVisitSemiHostingBreakpoint.read(tx); });
  if (!handler)
    common::internalError("semihosting breakpoint hit without a semihosting handler");
  const std::expected<SemiAction, std::string> action = handler->serve(a.core);
  if (!action) {
    atomically([&](Transaction& tx) {
      notify(tx, a.driver, a.token, StreamOutput{Stream::ConsoleStream, action.error()});
    });
    return continueRun(a);
  }
  return std::visit(common::overloaded{
                        [&](const Resume&) {
                          return atStepPoint
                                     ? StopPair{RunStateKind::HitStepPoint, a.stopLocation()}
                                     : continueRun(a);
                        },
                        [&](const Assert& failed) {
                          markRequestServed(a, seen, semiHosting);
                          a.announce(Assertion{failed.assertInfo});
                          return StopPair{RunStateKind::Stopped, a.stopLocation()};
                        },
                        [&](const RaiseSignal& raised) {
                          markRequestServed(a, seen, semiHosting);
                          a.announce(StopSignal{raised.signal});
                          return StopPair{RunStateKind::Stopped, a.stopLocation()};
                        },
                        [&](const Exit& exit) { return exitProgram(a, exit.exitCode); },
                    },
                    *action);
}

// No new user hit: the internal breakpoints decide, the semihosting one
// first (unless its request was served at the stop the run goes on from);
// a word without any breakpoint is a false breakpoint. A word planted only
// for other threads, or for breakpoints gone from the table, is passed as
// an ignored breakpoint is.
StopPair judgeSpecialBreakpoints(const Analysis& a, const std::set<BPId>& seen,
                                 const kernel::BreakpointKinds<BPId>& kinds, bool passed) {
  if (kinds.semiHostingBreakpoint) {
    if (!seen.contains(*kinds.semiHostingBreakpoint))
      return serveSemiHosting(a, seen, *kinds.semiHostingBreakpoint,
                              kinds.stepBreakpoint.has_value());
    if (!kinds.stepBreakpoint)
      return continueRun(a);
  }
  if (kinds.stepBreakpoint)
    return {RunStateKind::HitStepPoint, a.stopLocation()};
  if (kinds.exitBreakpoint)
    return exitProgram(a, a.driver.readExitCode(a.core));
  if (kinds.userBreakpoints.empty() && !passed) {
    atomically([&](Transaction& tx) { setThreadContext(tx, a.driver, a.thread, true); });
    a.announce(StopSignal{kernel::FalseBreakpointSignal{}});
    return {RunStateKind::HitFalseBreakpoint, a.stopLocation()};
  }
  return continueRun(a);
}

} // namespace

StopPair inspectBreakpoints(const ExpressionServices& services, const DebuggerConfig& config,
                            const Driver& driver, const Core& core, const TokenPlus& token,
                            const std::optional<ContinueRequest>& continueRequest,
                            const StopPair& stop,
                            const std::optional<BreakpointLocations>& planted) {
  Rendezvous& rendezvous = *driver.rendezvous;
  const BankAtAddress bankAt = driver.defaultBankAtAddress(core);
  // A hit of a program that a kill or a restart took (the core may hold the
  // new program's thread already): the run ends, telling nothing.
  const std::optional<ThreadId> thread = servedThread(driver, core);
  if (!thread)
    return stop;
  const Analysis analysis{services, config, driver, core, token, continueRequest, stop, *thread};

  const Candidates candidates = atomically([&](Transaction& tx) {
    const BreakpointTable table = rendezvous.currentBreakpoints.read(tx);
    if (planted)
      return candidatesAt(*planted, table, stop.second.locAdr, *thread);
    BreakpointLocations locations = rendezvous.installedBreakpoints.read(tx);
    if (locations.empty() || driver.remoteTarget)
      locations = breakpointLocations(tx, rendezvous, bankAt);
    return candidatesAt(locations, table, stop.second.locAdr, *thread);
  });
  const std::optional<kernel::BPHit> lastHit =
      atomically([&](Transaction& tx) { return rendezvous.lastHit.read(tx); });
  const std::set<BPId> seen = lastHit ? lastHit->_bpHits : std::set<BPId>{};

  const kernel::BreakpointKinds<BPId> kinds =
      kernel::partitionBreakpoints([](const BPId& id) { return id; }, candidates.ids);
  std::set<BPId> newHits;
  for (const BPId& id : kinds.userBreakpoints)
    if (!seen.contains(id))
      newHits.insert(id);

  // A stop with a new user hit is judged by the user breakpoints alone,
  // even when all of them are ignored or rejected.
  if (!newHits.empty())
    return judgeUserHits(analysis, seen, newHits);
  return judgeSpecialBreakpoints(analysis, seen, kinds,
                                 candidates.otherThreads || candidates.removed);
}

} // namespace vornale::debugger::target
