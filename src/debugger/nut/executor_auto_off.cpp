/*
 * Switches the calculator off once it has been idle for the timeout. `newAutoOff` runs
 * `runAutoOff` on its own thread, which sleeps for as long as the last `autoOffCheck` asked; the
 * check reads the CPU state and the activity cell that the run cycles mark.
 */
#include "common/diagnostic_sink.hpp"
#include "debugger/cpu/cpu_saved_state.hpp"
#include "debugger/nut/executor.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace vornale::debugger::target::nut {

namespace {

constexpr std::int64_t timeoutMicroseconds = autoOffTimeoutSeconds * microsecondsPerSecond;

} // namespace

std::int64_t autoOffCheck(const AutoOffSetup& setup) {
  LockedCell<NutState>& cpu = *setup.core.coreStateVar;
  const bool candidate = cpu.with([](const NutState& state) {
    return ison(state) && state._pers._active == simulator::lcdSelect;
  });
  if (!candidate)
    return timeoutMicroseconds;
  const Activity activity = setup.activity->with([](const Activity& a) { return a; });
  if (activity.inRunCycle || activity.heldAtStop)
    return timeoutMicroseconds;
  // A clock set back counts as no time idle rather than as a longer wait.
  const std::int64_t idle =
      std::max<std::int64_t>(0, setup.clock->now().seconds - activity.lastRunCycleEnd.seconds);
  // Only whole seconds are compared: a cycle that ended at second 10,010, checked at 10,600, is
  // 590 s idle and leaves 10 s to wait.
  if (idle < autoOffTimeoutSeconds)
    return (autoOffTimeoutSeconds - idle) * microsecondsPerSecond;
  simulator::LCD off;
  cpu.modify([&](const NutState& before) {
    // The file receives the state with the display still on.
    saveState(setup.storageFile, before);
    NutState state = before;
    state._pers._lcd._lcdOn = false;
    off = state._pers._lcd;
    return state;
  });
  setup.postDisplay(off);
  simulator::notify(setup.notifier, simulator::NotifyDeepSleep{});
  return timeoutMicroseconds;
}

void runAutoOff(std::stop_token stop, const AutoOffSetup& setup) {
  setup.clock->sleep(stop, timeoutMicroseconds);
  // Testing after each sleep keeps a sleep cut short by a stop from leading to another check.
  while (!stop.stop_requested())
    setup.clock->sleep(stop, autoOffCheck(setup));
}

std::jthread newAutoOff(AutoOffSetup setup) {
  return std::jthread([setup = std::move(setup)](std::stop_token stop) {
    // An exception leaving the thread's function would terminate the whole program.
    try {
      runAutoOff(stop, setup);
    } catch (const std::exception& e) {
      common::reportDiagnostic(std::string("automatic power-off ended: ") + e.what());
    }
  });
}

} // namespace vornale::debugger::target::nut
