#include "debugger/target/slice_run.hpp"

#include "debugger/target/breakpoint_installation.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/stop_notification.hpp"
#include "debugger/target/without_breakpoints.hpp"

#include <mutex>
#include <optional>
#include <utility>

namespace vornale::debugger::target {

using kernel::interaction::noTokenPlus;
using kernel::interaction::TokenPlus;

namespace {

// The breakpoint map of a raised `breakpointsUpdated`, taken in the same
// transaction that lowers the flag; nothing when the flag is down.
std::optional<BreakpointLocations> takeUpdatedLocations(Rendezvous& rendezvous,
                                                        const BankAtAddress& bankAt) {
  return atomically([&](Transaction& tx) -> std::optional<BreakpointLocations> {
    if (!rendezvous.breakpointsUpdated.read(tx))
      return std::nullopt;
    rendezvous.breakpointsUpdated.write(tx, false);
    return breakpointLocations(tx, rendezvous, bankAt);
  });
}

// Brings the written breakpoints up to a changed table. The caller holds the
// installation mutex. The bank table borrows the core's state, which no
// transaction may do: it is built before the transaction that takes the
// change, and only when there is one, not for every slice.
void refreshBreakpoints(const DebuggerConfig& config, const Driver& driver, const Core& core) {
  Rendezvous& rendezvous = *driver.rendezvous;
  if (!atomically([&](Transaction& tx) { return rendezvous.breakpointsUpdated.read(tx); }))
    return;
  const BankAtAddress bankAt = driver.defaultBankAtAddress(core);
  const std::optional<BreakpointLocations> updated = takeUpdatedLocations(rendezvous, bankAt);
  if (!updated)
    return;
  installBreakpointChanges(config, driver, core, noTokenPlus, *updated);
}

} // namespace

StopPair runSliceTarget(const ExpressionServices& services, const DebuggerConfig& config,
                        const Driver& driver, const Core& core, const TokenPlus& token,
                        const Location& location, const SliceFunction& slice,
                        const StateFunction& step) {
  if (coreProgramKilled(driver, core) || reportRequestedStop(driver, core, location, token))
    return {RunStateKind::Stopped, location};
  StopPair outcome = [&] {
    const std::lock_guard held(driver.rendezvous->installationMutex);
    refreshBreakpoints(config, driver, core);
    return core.coreStateVar->update(slice);
  }();
  if (outcome.first != RunState{RunStateKind::HitBreakpoint})
    return outcome;
  // The instruction under the breakpoint runs with the words at its own
  // address lifted; those elsewhere stay.
  const ContinueRequest passOver{step, [&](const std::function<StopPair()>& action) {
                                   return withoutBreakpointsIn(config, driver, core,
                                                               outcome.second.locAdr, 1, action);
                                 }};
  return inspectBreakpoints(services, config, driver, core, token, passOver, outcome);
}

StopPair runUntilStop(const DebuggerConfig& config, const Driver& driver, const Core& core,
                      const TokenPlus& token, const SliceRunner& sliceRunner,
                      const BreakpointLocations& locations, const Location& location) {
  Rendezvous& rendezvous = *driver.rendezvous;
  // The run passes the breakpoints counted as seen where it starts, and
  // none that an earlier step passed elsewhere.
  atomically([&](Transaction& tx) {
    const std::optional<kernel::BPHit> hit = rendezvous.lastHit.read(tx);
    if (hit && hit->_bpHitAddress != location.locAdr)
      rendezvous.lastHit.write(tx, std::nullopt);
  });
  {
    const std::lock_guard held(rendezvous.installationMutex);
    // A run that failed leaves its words written; the fresh installation
    // below must record the program's own words.
    if (!driver.remoteTarget)
      liftBreakpoints(driver, core);
    installBreakpoints(config, driver, core, noTokenPlus, locations);
  }
  const StopPair outcome = sliceRunner(token, location);
  if (!driver.remoteTarget) {
    const std::lock_guard held(rendezvous.installationMutex);
    liftBreakpoints(driver, core);
  }
  if (const std::optional<kernel::Signal> signal = faultSignal(outcome.first)) {
    // A trap that races a kill or a restart is the killed program's: not told.
    if (const std::optional<ThreadId> thread = servedThread(driver, core))
      stoppedNotification(driver, core, *thread, token,
                          asyncStopped(kernel::interaction::StopSignal{*signal}), outcome.second);
  }
  return outcome;
}

SliceRunner unpacedSliceRunner(ExpressionServices services, DebuggerConfig config, Driver driver,
                               Core core, SliceFunction slice, StateFunction step) {
  return [=](const TokenPlus& token, const Location& location) {
    StopPair outcome{RunStateKind::Running, location};
    do
      outcome = runSliceTarget(services, config, driver, core, token, outcome.second, slice, step);
    while (outcome.first == RunState{RunStateKind::Running});
    return outcome;
  };
}

} // namespace vornale::debugger::target
