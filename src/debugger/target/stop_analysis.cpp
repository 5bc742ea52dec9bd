#include "debugger/target/stop_analysis.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/location.hpp"
#include "debugger/target/breakpoint_hit.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_control.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/target/stop_notification.hpp"
#include "debugger/target/types.hpp"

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
  // Where the core stands: the stop's location until a breakpoint's
  // function writes the pc while it judges a hit, then the written place,
  // where the stop is told and the step goes on. The hits judged stay
  // those of the stop's address.
  Location place = stop.second;

  Rendezvous& rendezvous() const { return *driver.rendezvous; }
  const Location& stopLocation() const { return stop.second; }
  StopPair standing() const { return {stop.first, place}; }

  void announce(StopReason reason) const {
    stoppedNotification(driver, core, thread, token, asyncStopped(std::move(reason)), place);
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

// The records of the breakpoints named, as the table holds them now; those
// it no longer holds are left out. Copies no other record.
BreakpointTable recordsOf(Transaction& tx, const Rendezvous& rendezvous,
                          const std::set<BPId>& ids) {
  const BreakpointTable& table = rendezvous.currentBreakpoints.look(tx);
  BreakpointTable records;
  for (const BPId& id : ids)
    if (const auto found = table.find(id); found != table.end())
      records.insert_or_assign(found->first, found->second);
  return records;
}

// Where the core stands after a hit was judged: a breakpoint's function
// (or a condition) may have written the pc. The stop's location while the
// pc is still at its address, or when the target cannot read it.
Location placeAfterJudging(const Analysis& a) {
  if (!a.driver.targetView)
    return a.stopLocation();
  const auto pc = a.driver.targetView(a.core).registerValue(
      frame::ViewRegisterArgument{TargetRegister::PC, std::nullopt});
  const auto* address = pc ? std::get_if<expression::AddressValue<expression::DQT>>(&*pc) : nullptr;
  if (!address || address->address._address == a.stopLocation().locAdr._address)
    return a.stopLocation();
  return basicLocation(address->address);
}

// Runs the continue request with the seen hits forgotten. Without one the
// core is left running where it stands, and the breakpoints judged at the
// stop's address (`passed`) count as seen there: the run that starts from
// there passes them, as it passes a reported hit, so that one arrival is
// judged once; a run from a place that a breakpoint's function wrote
// passes none.
StopPair continueRun(const Analysis& a, const std::set<BPId>& passed) {
  if (!a.continueRequest) {
    // Written only when it changes: a write wakes every waiting thread.
    const kernel::BPHit hit{passed, a.stopLocation().locAdr};
    if (!passed.empty())
      atomically([&](Transaction& tx) {
        TVar<std::optional<kernel::BPHit>>& lastHit = a.rendezvous().lastHit;
        const std::optional<kernel::BPHit> recorded = lastHit.read(tx);
        if (!recorded || recorded->_bpHits != hit._bpHits ||
            recorded->_bpHitAddress != hit._bpHitAddress)
          lastHit.write(tx, hit);
      });
    return {RunStateKind::Running, a.place};
  }
  atomically([&](Transaction& tx) { a.rendezvous().lastHit.write(tx, std::nullopt); });
  // From a written place the run goes on as a run that starts there does,
  // with the breakpoints there in: it steps over none.
  if (a.place.locAdr._address != a.stopLocation().locAdr._address)
    return {RunStateKind::Running, a.place};
  const ContinueRequest& request = *a.continueRequest;
  return request.runner([&] {
    return a.core.coreStateVar->modifyYielding(
        [&](const CoreState& state) { return request.stateFunction(state); });
  });
}

StopPair exitProgram(const Analysis& a, std::int64_t exitCode) {
  a.announce(ProgramExit{exitCode});
  (void)killProgram(a.driver, false);
  return {RunStateKind::HitExitPoint, a.place};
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
// reported: the run ends there. Nothing when no hit stops the program.
// `allSeen` holds the hits seen before with the new ones. Only the records
// of the hits are read, so that a hit costs the same however many
// breakpoints are set elsewhere; a pc written while a hit is judged moves
// the place where the core stands (`Analysis::place`).
std::optional<StopPair> judgeUserHits(Analysis& a, const std::set<BPId>& allSeen,
                                      const std::set<BPId>& newHits) {
  // The hits judged to stop, and the breakpoints as they were judged.
  std::vector<BPId> reported;
  BreakpointTable judged;
  std::set<BPId> judging = newHits;
  for (;;) {
    const BreakpointTable working =
        atomically([&](Transaction& tx) { return recordsOf(tx, a.rendezvous(), judging); });
    std::erase_if(judging, [&](const BPId& id) {
      const auto found = working.find(id);
      return found != working.end() && !found->second.bpActive;
    });
    const auto [counted, remaining] = applyIgnoreCounts(working, judging);
    std::set<BPId> spent;
    std::ranges::set_difference(judging, remaining, std::inserter(spent, spent.end()));
    for (const BPId& id : remaining)
      if (evaluateHit(a.services, a.config, a.driver, a.core, a.token, a.place, counted, id)) {
        reported.push_back(id);
        judged.insert_or_assign(id, counted.at(id));
      }
    std::ranges::sort(reported);

    // The ignore counts spent are applied by identity to the table as it
    // is now: breakpoints added, changed or deleted meanwhile keep what was
    // done to them. The hits that stop are recorded as their stop is told.
    if (!spent.empty())
      atomically([&](Transaction& tx) { spendIgnoreCounts(tx, a.rendezvous(), spent); });
    if (!threadStillRuns(a))
      return a.standing();
    if (!remaining.empty())
      a.place = placeAfterJudging(a);
    if (reported.empty())
      return std::nullopt;
    std::optional<TokenPlus> requester;
    std::vector<BPId> changed;
    switch (tellBreakpointHit(a.driver, a.core, a.thread, a.token, judged, reported,
                              kernel::BPHit{allSeen, a.stopLocation().locAdr}, a.place, requester,
                              changed)) {
    case HitTelling::Told:
      if (requester)
        answerStopRequester(a.driver, a.token, *requester);
      return a.standing();
    case HitTelling::ThreadGone: return a.standing();
    case HitTelling::BreakpointsGone: return std::nullopt;
    case HitTelling::BreakpointsChanged:
      std::erase_if(reported, [&](const BPId& id) {
        return std::ranges::find(changed, id) != changed.end();
      });
      judging = std::set<BPId>(changed.begin(), changed.end());
      break;
    }
  }
}

// A request that has been served counts as seen, as a reported user hit
// does, so that going on from where it was served runs on from the request
// instead of serving it again: a raise or a failed assertion would stop the
// program at it for ever, any other request would be served twice.
void markRequestServed(const Analysis& a, const std::set<BPId>& served) {
  atomically([&](Transaction& tx) {
    a.rendezvous().lastHit.write(tx, kernel::BPHit{served, a.stopLocation().locAdr});
  });
}

StopPair serveSemiHosting(const Analysis& a, std::set<BPId> seen, const BPId& semiHosting,
                          bool atStepPoint) {
  const std::shared_ptr<const SemiHosting> handler = atomically(
      [&](Transaction& tx) { return a.rendezvous().mVisitSemiHostingBreakpoint.read(tx); });
  if (!handler)
    common::internalError("semihosting breakpoint hit without a semihosting handler");
  const std::expected<SemiAction, std::string> action = handler->serve(a.core);
  seen.insert(semiHosting);
  if (!action) {
    atomically([&](Transaction& tx) {
      notify(tx, a.driver, a.token, StreamOutput{Stream::ConsoleStream, action.error()});
    });
    return continueRun(a, seen);
  }
  return std::visit(common::overloaded{
                        [&](const Resume&) {
                          if (!atStepPoint)
                            return continueRun(a, seen);
                          markRequestServed(a, seen);
                          return StopPair{RunStateKind::HitStepPoint, a.place};
                        },
                        [&](const Assert& failed) {
                          markRequestServed(a, seen);
                          a.announce(Assertion{failed.assertInfo});
                          return StopPair{RunStateKind::Stopped, a.place};
                        },
                        [&](const RaiseSignal& raised) {
                          markRequestServed(a, seen);
                          a.announce(StopSignal{raised.signal});
                          return StopPair{RunStateKind::Stopped, a.place};
                        },
                        [&](const Exit& exit) { return exitProgram(a, exit.exitCode); },
                    },
                    *action);
}

// No user hit stops the program: the internal breakpoints decide, as if no
// user breakpoint were set there, the semihosting one first (unless its
// request was served at the stop the run goes on from); a word without any
// breakpoint is a false breakpoint. A word planted only for other threads,
// or for breakpoints gone from the table, is passed as an ignored
// breakpoint is. `seen` holds the user hits judged at this stop.
StopPair judgeSpecialBreakpoints(const Analysis& a, const std::set<BPId>& seen,
                                 const kernel::BreakpointKinds<BPId>& kinds, bool passed) {
  if (kinds.semiHostingBreakpoint) {
    if (!seen.contains(*kinds.semiHostingBreakpoint))
      return serveSemiHosting(a, seen, *kinds.semiHostingBreakpoint,
                              kinds.stepBreakpoint.has_value());
    if (!kinds.stepBreakpoint)
      return continueRun(a, seen);
  }
  if (kinds.stepBreakpoint)
    return {RunStateKind::HitStepPoint, a.place};
  if (kinds.exitBreakpoint)
    return exitProgram(a, a.driver.readExitCode(a.core));
  if (kinds.userBreakpoints.empty() && !passed) {
    atomically([&](Transaction& tx) { setThreadContext(tx, a.driver, a.thread, true); });
    a.announce(StopSignal{kernel::FalseBreakpointSignal{}});
    return {RunStateKind::HitFalseBreakpoint, a.place};
  }
  return continueRun(a, seen);
}

} // namespace

StopPair inspectBreakpoints(const ExpressionServices& services, const DebuggerConfig& config,
                            const Driver& driver, const Core& core, const TokenPlus& token,
                            const std::optional<ContinueRequest>& continueRequest,
                            const StopPair& stop, const std::optional<BreakpointLocations>& planted,
                            bool arrivedByStep) {
  Rendezvous& rendezvous = *driver.rendezvous;
  const BankAtAddress bankAt = driver.defaultBankAtAddress(core);
  // A hit of a program that a kill or a restart took (the core may hold the
  // new program's thread already): the run ends, telling nothing.
  const std::optional<ThreadId> thread = servedThread(driver, core);
  if (!thread)
    return stop;
  Analysis analysis{services, config, driver, core, token, continueRequest, stop, *thread};

  const Candidates candidates = atomically([&](Transaction& tx) {
    const BreakpointTable& table = rendezvous.currentBreakpoints.look(tx);
    if (planted)
      return candidatesAt(*planted, table, stop.second.locAdr, *thread);
    const BreakpointLocations& installed = rendezvous.installedBreakpoints.look(tx);
    if (!installed.empty() && !driver.remoteTarget)
      return candidatesAt(installed, table, stop.second.locAdr, *thread);
    return candidatesAt(breakpointLocationsAt(tx, rendezvous, stop.second.locAdr, bankAt)
                            .value_or(BreakpointLocations{}),
                        table, stop.second.locAdr, *thread);
  });
  const std::optional<kernel::BPHit> lastHit =
      arrivedByStep ? std::nullopt
                    : atomically([&](Transaction& tx) { return rendezvous.lastHit.read(tx); });
  const std::set<BPId> seen = lastHit ? lastHit->_bpHits : std::set<BPId>{};

  const kernel::BreakpointKinds<BPId> kinds =
      kernel::partitionBreakpoints([](const BPId& id) { return id; }, candidates.ids);
  std::set<BPId> newHits;
  for (const BPId& id : kinds.userBreakpoints)
    if (!seen.contains(id))
      newHits.insert(id);

  // A new user hit that stops the program is told; when every one is
  // ignored or rejected, the step's end, the semihosting request and the
  // exit there decide as if no user breakpoint were set.
  std::set<BPId> judged = seen;
  judged.insert(newHits.begin(), newHits.end());
  if (!newHits.empty())
    if (const std::optional<StopPair> told = judgeUserHits(analysis, judged, newHits))
      return *told;
  return judgeSpecialBreakpoints(analysis, judged, kinds,
                                 candidates.otherThreads || candidates.removed);
}

} // namespace vornale::debugger::target
