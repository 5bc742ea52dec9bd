#pragma once
// The simulator's timekeeping beside the executor thread: the clock it
// paces against, the activity time it shares with the automatic power-off,
// what happens after each slice of a run cycle (display debounce, the sleep
// display at a stop, the pacing sleep that holds the simulation to the
// real calculator's 6786 cycles a second), and the automatic power-off
// thread that switches an idle calculator off after ten minutes; and the
// executor thread itself, which runs the CPU for run control.

#include "debugger/cpu/cpu.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/location.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/nut/ui.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/execution_strategy.hpp"
#include "debugger/target/expression_services.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/target/slice_run.hpp"
#include "simulator/lcd.hpp"
#include "simulator/notification.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vornale::debugger::target::nut {

// A wall-clock time: whole seconds and the picoseconds within the second.
struct WallTime {
  std::int64_t seconds = 0;
  std::int64_t picoseconds = 0;

  friend bool operator==(const WallTime&, const WallTime&) = default;
};

inline constexpr std::int64_t microsecondsPerSecond = 1'000'000;
inline constexpr std::int64_t picosecondsPerMicrosecond = 1'000'000;

// The wall clock and the sleeps of the simulator's threads.
class Clock {
public:
  virtual ~Clock() = default;
  virtual WallTime now() = 0;
  // Sleeps that many microseconds, or less when a stop is requested.
  virtual void sleep(std::stop_token stop, std::int64_t microseconds) = 0;
};

// The system's real-time clock and real sleeps.
class SystemClock : public Clock {
public:
  WallTime now() override;
  void sleep(std::stop_token stop, std::int64_t microseconds) override;
};

// A clock that only moves when told: a sleep records its length and moves
// the time on by it at once, then runs the hook (which may move the time
// further or request a stop).
class ManualClock : public Clock {
public:
  explicit ManualClock(WallTime start = {}) : now_(start) {}

  WallTime now() override;
  void sleep(std::stop_token stop, std::int64_t microseconds) override;

  void advance(std::int64_t microseconds);
  // Every sleep so far, in microseconds, oldest first.
  std::vector<std::int64_t> sleeps() const;
  void onSleep(std::function<void()> hook);

private:
  mutable std::mutex mutex_;
  WallTime now_;
  std::vector<std::int64_t> sleeps_;
  std::function<void()> hook_;
};

// The time the calculator was last in use, as the automatic power-off sees
// it: when the last run cycle ended, and whether a run cycle is going on
// now (a program that runs for longer than the timeout is in use all the
// while). A cycle that ended with the program stopped leaves the
// calculator held by the debugger (`heldAtStop`): in use until it goes on.
struct Activity {
  WallTime lastRunCycleEnd;
  bool inRunCycle = false;
  bool heldAtStop = false;
};

using ActivityCell = LockedCell<Activity>;

// The executor marks the start of a run cycle (the time stays) and its end
// (the time becomes `now`), telling whether the program stands stopped.
void markRunCycleStarted(ActivityCell& activity);
void markRunCycleEnded(ActivityCell& activity, WallTime now, bool heldAtStop);

// Queues one display state for the calculator front end.
using DisplayUpdate = std::function<void(const simulator::LCD&)>;

// ---------------------------------------------------------------------------
// A run cycle's slices

// The number of steps of one slice.
inline constexpr std::uint64_t sliceLength = 33;
// The display states kept while the display keeps changing.
inline constexpr std::size_t displayHistoryLimit = 4;

// How long to sleep after a slice so that the simulation does not run ahead
// of real time: the simulated time of the cycles run since c0 at 6786 a
// second, less the real time since t0, in microseconds; 0 when the
// simulation is behind. The reference point (c0, t0) stays for the whole
// run cycle, so a simulation that fell behind runs without sleeping until
// it has caught up.
std::int64_t pacingSleep(std::uint64_t c0, WallTime t0, std::uint64_t cycles, WallTime now);

// The display debounce: an unchanged display is posted after every slice;
// a changing one only once it has changed for more slices than the history
// holds. The display read at power-up starts the history.
class DisplayDebounce {
public:
  explicit DisplayDebounce(const simulator::LCD& powerUp) : history_{powerUp} {}

  // The display to post after a slice that left `current`, if any.
  std::optional<simulator::LCD> afterSlice(const simulator::LCD& current);

private:
  // Newest first.
  std::vector<simulator::LCD> history_;
};

// What the slice loop of one run cycle does after each slice: posts the
// debounced display; when the slice put the calculator to sleep, gives the
// display its sleep appearance (saving the calculator state when the
// display is off) and posts it; when it stopped otherwise, posts the
// display as it is, leaving it to the program; while it runs, sleeps as
// pacing asks. The state cell is taken only to read and for the sleep
// display, never across the sleep.
class SlicePacing {
public:
  struct Setup {
    std::string storageFile;
    DisplayUpdate postDisplay;
    std::shared_ptr<LockedCell<NutState>> cpu;
    std::shared_ptr<Clock> clock;
  };

  // The reference point of the run cycle and the display read after its
  // power-up.
  SlicePacing(Setup setup, std::uint64_t c0, WallTime t0, const simulator::LCD& powerUp);

  void afterSlice(std::stop_token stop, RunState sliceResult);

private:
  Setup setup_;
  std::uint64_t c0_;
  WallTime t0_;
  DisplayDebounce debounce_;
};

// The slice runner of one run cycle: runs slices of `sliceLength` steps
// with runSliceTarget while the target stays `Running`, each followed by
// the pacing's afterSlice. A stop request for the thread is checked before
// every slice and ends the run with `ExecutorStopped`.
struct PacedSliceRun {
  ExpressionServices services;
  DebuggerConfig config;
  Driver driver;
  Core core;
  // Run after each slice that leaves the target running; none: nothing.
  std::function<void()> afterSlice = {};
};

SliceRunner pacedSliceRunner(PacedSliceRun run, std::shared_ptr<SlicePacing> pacing,
                             std::stop_token stop);

// Thrown out of the executor's waits and its slice loop when a stop is
// requested for its thread: the thread ends.
struct ExecutorStopped {};

// ---------------------------------------------------------------------------
// The executor thread

struct ExecutorSetup {
  std::string storageFile;
  simulator::Notifier notifier;
  DisplayUpdate postDisplay;
  DebuggerConfig config;
  Driver driver;
  std::shared_ptr<ActivityCell> activity;
  Core core;
  std::shared_ptr<Clock> clock;
  ExpressionServices services;
  // Puts the oldest waiting key stroke on the key queue: called as a run
  // cycle starts, after each of its slices and as it ends (a stroke then
  // wakes the calculator). None: no key waits.
  std::function<void(KeyMoment)> releaseHeldKey = {};
};

// The thread's body. Idle, it drops every request until `StartBeginning`,
// which applies the power-off reset (resetCPU, every banked page on bank 1,
// the return stack emptied) and starts a run cycle: the
// CPU powers up, the activity cell is marked as in a run cycle,
// `NotifyRunning`, the run loop (runTarget) with the paced slice runner,
// the activity time, then `NotifyLightSleep` when the calculator is still
// on and `NotifyDeepSleep` when it is off. The next request starts again
// (`StartBeginning`), kills (`Kill`: the power-off reset, its display
// posted, then every request dropped until `StartBeginning`) or starts a
// new run cycle (any other). A run whose program is killed under it ends
// before its next slice, so that the kill is taken at once. Returns when a
// stop is requested: in the channel wait, between slices or in a pacing
// sleep.
void runExecutor(std::stop_token stop, const ExecutorSetup& setup);

// Starts the executor thread and returns at once. An exception ends the
// thread with its text on standard error; nothing restarts it.
std::jthread newExecutor(ExecutorSetup setup);

// ---------------------------------------------------------------------------
// Automatic power-off

// Ten minutes idle switch the calculator off.
inline constexpr std::int64_t autoOffTimeoutSeconds = 600;

struct AutoOffSetup {
  std::string storageFile;
  simulator::Notifier notifier;
  Core core;
  DisplayUpdate postDisplay;
  std::shared_ptr<ActivityCell> activity;
  std::shared_ptr<Clock> clock;
};

// One check of the automatic power-off: a calculator that is on with the
// display selected and idle for the timeout is switched off (the state
// saved, the display off and posted, `NotifyDeepSleep`). One that the
// debugger holds at a stop is not idle: nothing changes under the stop.
// Returns the microseconds until the next check.
std::int64_t autoOffCheck(const AutoOffSetup& setup);

// The thread's body: the first check after the timeout, then one check
// after another until a stop is requested.
void runAutoOff(std::stop_token stop, const AutoOffSetup& setup);

// Starts the automatic power-off thread. An exception ends the thread with
// its text on standard error; the simulation goes on without it.
std::jthread newAutoOff(AutoOffSetup setup);

} // namespace vornale::debugger::target::nut
