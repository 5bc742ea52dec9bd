/*
 * Keeps a run cycle in step with real time and feeds the display while it runs. `pacedSliceRunner`
 * runs slice after slice; following each one, `SlicePacing` reads the display and cycle count,
 * passes the display through `DisplayDebounce` and, while the target runs, sleeps for the lead
 * that `pacingSleep` works out. The clocks supply the time, and the activity marks tell the
 * automatic power-off when a cycle starts and ends.
 */
#include "debugger/nut/executor.hpp"

#include "debugger/cpu/cpu_saved_state.hpp"
#include "debugger/nut/step_functions.hpp"
#include "debugger/nut/ui.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <utility>

namespace vornale::debugger::target::nut {

WallTime SystemClock::now() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  // Rounding down keeps the part within the second from going negative, even before the epoch:
  // -0.25 s becomes second -1 and 750 ms.
  const auto whole = floor<seconds>(since);
  return WallTime{whole.count(), duration_cast<nanoseconds>(since - whole).count() * 1000};
}

void SystemClock::sleep(std::stop_token stop, std::int64_t microseconds) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // The predicate is never true, so a spurious wake-up goes back to waiting; only the timeout or a
  // stop request ends the sleep.
  woken.wait_for(lock, stop, std::chrono::microseconds(microseconds), [] { return false; });
}

WallTime ManualClock::now() {
  std::scoped_lock lock(mutex_);
  return now_;
}

void ManualClock::sleep(std::stop_token, std::int64_t microseconds) {
  std::function<void()> hook;
  {
    std::scoped_lock lock(mutex_);
    sleeps_.push_back(microseconds);
    // The hook is copied so that it runs with the mutex free: `advance` locks it again, and the
    // hook itself may call the clock.
    hook = hook_;
  }
  advance(microseconds);
  if (hook)
    hook();
}

void ManualClock::advance(std::int64_t microseconds) {
  constexpr std::int64_t picosecondsPerSecond = microsecondsPerSecond * picosecondsPerMicrosecond;
  std::scoped_lock lock(mutex_);
  // Whole seconds are split off first so that a long step does not overflow in picoseconds. From
  // 0.7 s, a step of 1,500,000 microseconds makes 1.2 s of fraction: one second is carried and the
  // time becomes 2.2 s.
  const std::int64_t picoseconds =
      now_.picoseconds + microseconds % microsecondsPerSecond * picosecondsPerMicrosecond;
  now_.seconds += microseconds / microsecondsPerSecond + picoseconds / picosecondsPerSecond;
  now_.picoseconds = picoseconds % picosecondsPerSecond;
}

std::vector<std::int64_t> ManualClock::sleeps() const {
  std::scoped_lock lock(mutex_);
  return sleeps_;
}

void ManualClock::onSleep(std::function<void()> hook) {
  std::scoped_lock lock(mutex_);
  hook_ = std::move(hook);
}

void markRunCycleStarted(ActivityCell& activity) {
  activity.modify([](const Activity& before) {
    return Activity{before.lastRunCycleEnd, true, false};
  });
}

void markRunCycleEnded(ActivityCell& activity, WallTime now, bool heldAtStop) {
  activity.modify([now, heldAtStop](const Activity&) { return Activity{now, false, heldAtStop}; });
}

// `cycles` must not be below `c0`, as the unsigned difference would wrap. Example: 6786 cycles are
// 1,000,000 microseconds; from 10.9 s to 11.4 s the real time is 1,000,000 - 500,000, so the sleep
// is 500,000.
std::int64_t pacingSleep(std::uint64_t c0, WallTime t0, std::uint64_t cycles, WallTime now) {
  // 128 bits hold every product and difference of 64-bit values here.
  const unsigned __int128 simulated =
      static_cast<unsigned __int128>(cycles - c0) * microsecondsPerSecond / cyclesPerSecond;
  const __int128 picoseconds = static_cast<__int128>(now.picoseconds) - t0.picoseconds;
  // Floor division: a negative sub-second difference borrows a microsecond.
  const __int128 subMicroseconds =
      picoseconds >= 0
          ? picoseconds / picosecondsPerMicrosecond
          : -((-picoseconds + picosecondsPerMicrosecond - 1) / picosecondsPerMicrosecond);
  const __int128 real =
      (static_cast<__int128>(now.seconds) - t0.seconds) * microsecondsPerSecond + subMicroseconds;
  const __int128 ahead = static_cast<__int128>(simulated) - real;
  if (ahead <= 0)
    return 0;
  return static_cast<std::int64_t>(
      std::min<__int128>(ahead, std::numeric_limits<std::int64_t>::max()));
}

std::optional<simulator::LCD> DisplayDebounce::afterSlice(const simulator::LCD& current) {
  // The history is never empty, so `front` is valid. Starting from A, the changes B, C and D are
  // held back and E is posted; further changes are then posted too, until an unchanged slice cuts
  // the history to one entry.
  if (history_.front() == current) {
    history_.assign({current});
    return current;
  }
  history_.insert(history_.begin(), current);
  if (history_.size() <= displayHistoryLimit)
    return std::nullopt;
  history_.resize(displayHistoryLimit);
  return current;
}

SlicePacing::SlicePacing(Setup setup, std::uint64_t c0, WallTime t0, const simulator::LCD& powerUp)
    : setup_(std::move(setup)), c0_(c0), t0_(t0), debounce_(powerUp) {}

void SlicePacing::afterSlice(std::stop_token stop, RunState sliceResult) {
  // Both values are copied under one hold of the cell, so they belong to the same moment and the
  // cell is free while posting and sleeping.
  const auto [lcd, cycles] = setup_.cpu->with([](const NutState& state) {
    return std::pair{state._pers._lcd, state._cycles};
  });
  if (const std::optional<simulator::LCD> posted = debounce_.afterSlice(lcd))
    setup_.postDisplay(*posted);
  if (sliceResult == RunState(RunStateKind::Running)) {
    const std::int64_t ahead = pacingSleep(c0_, t0_, cycles, setup_.clock->now());
    if (ahead > 0)
      setup_.clock->sleep(stop, ahead);
    return;
  }
  // Only a sleep gives the display its sleep appearance: a stop (a
  // breakpoint, a step's end, an interrupt) leaves the display registers as
  // the program left them, for the program reads them when it goes on.
  if (sliceResult == RunState(RunStateKind::Sleeping)) {
    simulator::LCD asleep;
    setup_.cpu->modify([&](const NutState& before) {
      NutState state = before;
      asleep = grabAtSleepLCD(setup_.storageFile, state);
      return state;
    });
    setup_.postDisplay(asleep);
    return;
  }
  // Posted whatever the debounce decided, so that a last change it held back still shows at the
  // stop.
  setup_.postDisplay(lcd);
}

SliceRunner pacedSliceRunner(PacedSliceRun run, std::shared_ptr<SlicePacing> pacing,
                             std::stop_token stop) {
  return [run = std::move(run), pacing = std::move(pacing), stop = std::move(stop)](
             const kernel::interaction::TokenPlus& token, const Location& location) {
    StopPair outcome{RunStateKind::Running, location};
    do {
      if (stop.stop_requested())
        throw ExecutorStopped{};
      // Each slice starts at the location where the one before ended. A stop requested during the
      // pacing sleep is seen by the check at the top of the next round.
      outcome = runSliceTarget(run.services, run.config, run.driver, run.core, token,
                               outcome.second, sliceNut, stepNut);
      pacing->afterSlice(stop, outcome.first);
      if (run.afterSlice && outcome.first == RunState{RunStateKind::Running})
        run.afterSlice();
    } while (outcome.first == RunState{RunStateKind::Running});
    return outcome;
  };
}

} // namespace vornale::debugger::target::nut
