/*
 * Exercises the sleep and wake of the timer chip, mostly with host times the test sets in place of
 * the real clock. A chip gets a wake action that counts its runs, goes through a sleep, a wake or
 * both, and its state is then compared. The wake timer itself runs in real time on its own thread,
 * so its tests use short alarms and waits with a limit. The chip's _lastClock decides what a wake
 * does: present, it moves the clocks on; absent, it sets clock A from the host.
 */
#include "simulator/phineas.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace vornale::simulator {
namespace {

using namespace std::chrono_literals;

// A host clock that reads what the test set.
struct FixedClock final : HostClock {
  HostTime time;
  std::int64_t offset = 0;

  HostTime now() const override { return time; }
  std::int64_t utcOffset(const HostTime&) const override { return offset; }
};

FixedClock at(std::int64_t seconds, std::int64_t picoseconds = 0) {
  FixedClock clock;
  clock.time = {seconds, picoseconds};
  return clock;
}

// A chip whose wake action counts its runs.
Phineas counting(std::atomic<int>& runs, Phineas chip = newPhineas()) {
  // The action holds a reference to the counter, so the counter must outlive the chip and a timer
  // made from it. It is atomic because a wake timer runs the action on its own thread.
  return wakeAction(std::move(chip), [&runs] { ++runs; });
}

// Clock A at `value` with `alarm`; clock B halted; nothing pending.
Phineas clockA(std::atomic<int>& runs, Word value, Word alarm, bool alarmEnabled) {
  Phineas chip = counting(runs);
  chip._a._clock = value;
  chip._a._alarm = alarm;
  chip._a._enableAlarm = alarmEnabled;
  return chip;
}

// Polls until the count reaches `wanted` or the time is up.
bool reaches(const std::atomic<int>& runs, int wanted, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (runs < wanted && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
  // Reads the count once more, so a run that came just as the time ran out still counts.
  return runs >= wanted;
}

TEST(BumpTimerSleep, PendingEventRunsTheWakeActionAtOnceWithoutATimer) {
  std::atomic<int> runs = 0;
  Phineas chip = counting(runs);
  chip._status = statusMask(StatusBit::ALMB);
  const Phineas asleep = bumpTimerSleep(chip, 100, at(1000));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(asleep._wakeTimer, nullptr);
  EXPECT_EQ(asleep._lastClock, (HostTime{1000, 0}));
}

TEST(BumpTimerSleep, TimerStartsForTheNextClockEventOnly) {
  struct Case {
    const char* what;
    Word value;
    Word alarm;
    bool alarmEnabled;
    bool timer;
  };
  // Waits are in hundredths: 0x99999999999990 needs ten to reach zero, while 0x50, past its alarm
  // at 0x10, needs 10^14 - 50, far beyond the limit. The limit itself still starts a timer:
  // 3153600 * 10000 is exactly 31536000000 microseconds.
  const Case cases[] = {
      {"past its alarm: ten hundredths to zero", 0x99999999999990, 0, false, true},
      {"past its alarm: far from zero, even with the alarm on", 0x50, 0x10, true, false},
      {"below its disabled alarm", 0x50, 0x60, false, false},
      {"below its enabled alarm", 0x50, 0x60, true, true},
      {"at the longest delay", 0, toBCD(3'153'600), true, true},
      {"one hundredth beyond it", 0, toBCD(3'153'601), true, false},
  };
  for (const Case& c : cases) {
    std::atomic<int> runs = 0;
    const Phineas asleep = bumpTimerSleep(clockA(runs, c.value, c.alarm, c.alarmEnabled), 0, at(5));
    EXPECT_EQ(asleep._wakeTimer != nullptr, c.timer) << c.what;
    EXPECT_EQ(runs, 0) << c.what;
  }
}

TEST(BumpTimerSleep, StoppedClockIsRebasedAndNotMovedAtTheWake) {
  std::atomic<int> runs = 0;
  Phineas chip = counting(runs);
  chip._a._clock = 0x1000;
  // Stopped 10 hundredths in (679 cycles), then asleep at one second.
  chip = writePhineas(std::move(chip), 679, 12, 0);
  chip = bumpTimerSleep(std::move(chip), 6786, at(100));
  // 67900 div 6786 gives the 10 hundredths that ran before the stop; the sleep makes the sum the
  // new base value and drops the stop.
  EXPECT_EQ(chip._a._clock, 0x1010u);
  EXPECT_EQ(chip._a._cycleBase, 6786u);
  EXPECT_FALSE(chip._a._clockStoppedAt.has_value());
  EXPECT_EQ(chip._a._clockStoppedFor, 0u);

  chip = bumpTimerWake(std::move(chip), 6786, at(105));
  EXPECT_EQ(chip._a._clock, 0x1010u);
  EXPECT_EQ(chip._a._cycleBase, 6786u);
  // Started again 678 cycles later, it counts from the sleep's cycle count.
  chip = writePhineas(std::move(chip), 6786 + 678, 13, 0);
  // 2036 cycles past the base give 203600 div 6786 = 30 hundredths. With no stop recorded, the
  // start adds no stopped time, so the 678 halted cycles count too.
  EXPECT_EQ(clockValueAt(6786 + 678 + 1358, chip._a).first, 0x1040u);
}

TEST(BumpTimerSleep, HaltedClockKeepsItsValueAndTheSleepsCycleCount) {
  std::atomic<int> runs = 0;
  Phineas chip = counting(runs);
  chip._b._clock = 0x1234;
  chip = bumpTimerSleep(std::move(chip), 6786, at(100));
  chip = bumpTimerWake(std::move(chip), 6800, at(110));
  EXPECT_EQ(chip._b._clock, 0x1234u);
  EXPECT_EQ(chip._b._cycleBase, 6786u);
  EXPECT_FALSE(chip._b._runningClock);
  // Clock A ran on by the ten seconds slept.
  EXPECT_EQ(chip._a._clock, 0x1100u);
  EXPECT_EQ(chip._a._cycleBase, 6800u);
}

TEST(BumpTimerWake, MovesRunningClocksByTheRoundedHostTime) {
  struct Case {
    const char* what;
    HostTime asleep;
    HostTime awake;
    Word clock;
  };
  // Half a hundredth is added before a division that rounds down. Across the second, in
  // milliseconds: 100 + floor((4 - 998.5 + 5) / 10) = 100 - 99 = 1.
  const Case cases[] = {
      {"0.004 s", {1000, 0}, {1000, 4'000'000'000}, 0x100},
      {"0.005 s", {1000, 0}, {1000, 5'000'000'000}, 0x101},
      {"0.0055 s across a second", {1000, 998'500'000'000}, {1001, 4'000'000'000}, 0x101},
      {"1.5 s", {1000, 0}, {1001, 500'000'000'000}, 0x250},
      {"the host clock stepped back", {1000, 0}, {990, 0}, 0x100},
      {"the host clock stepped back a little", {1000, 500'000'000'000}, {1000, 0}, 0x100},
  };
  for (const Case& c : cases) {
    std::atomic<int> runs = 0;
    Phineas chip = counting(runs);
    chip._a._clock = 0x100;
    // A noted host time marks the chip as asleep; without it the wake would be a first start-up.
    chip._lastClock = c.asleep;
    FixedClock clock;
    clock.time = c.awake;
    chip = bumpTimerWake(std::move(chip), 50, clock);
    EXPECT_EQ(chip._a._clock, c.clock) << c.what;
    EXPECT_EQ(chip._status, 0u) << c.what;
    EXPECT_FALSE(chip._lastClock.has_value()) << c.what;
  }
}

TEST(BumpTimerWake, ClockPassingThroughZeroSetsItsBit) {
  std::atomic<int> runs = 0;
  Phineas chip = counting(runs);
  chip._a._clock = 0x99999999999990;
  chip._b._clock = 0x99999999999990;
  // Clock B of a new chip is halted, and a halted clock is not moved.
  chip._b._runningClock = true;
  chip._lastClock = HostTime{1000, 0};
  chip = bumpTimerWake(std::move(chip), 0, at(1001));
  EXPECT_EQ(chip._a._clock, 0x90u);
  EXPECT_EQ(chip._b._clock, 0x90u);
  EXPECT_EQ(chip._status, statusMask(StatusBit::DTZA) | statusMask(StatusBit::DTZB));
}

TEST(BumpTimerWake, IntervalCountWrapsModuloOneHundredThousand) {
  // 0.2 s, and 1000.2 s of which only the low five digits count.
  for (const std::int64_t awake : {1000, 2000}) {
    std::atomic<int> runs = 0;
    Phineas chip = counting(runs);
    chip._enableInterval = true;
    chip._intervalCount = 0x99990;
    chip._lastClock = HostTime{1000, 0};
    chip = bumpTimerWake(std::move(chip), 77, at(awake, 200'000'000'000));
    // 99990 + 20 is 100010, whose carry out of the fifth digit is dropped.
    EXPECT_EQ(chip._intervalCount, 0x00010u) << awake;
    EXPECT_EQ(chip._intervalBase, 77u) << awake;
  }
}

TEST(BumpTimerWake, FirstStartUpSetsClockAToLocalTime) {
  struct Case {
    std::int64_t seconds;
    std::int64_t picoseconds;
    std::int64_t offset;
    Word clock;
  };
  // Here the fraction is cut, not rounded: one picosecond short of a hundredth adds nothing. An
  // hour of offset is 360000 hundredths, added east of UTC and taken off west of it.
  const Case cases[] = {
      {0, 0, 0, 0x220898880000},
      {0, 9'999'999'999, 0, 0x220898880000},
      {0, 10'000'000'000, 0, 0x220898880001},
      {0, 0, 3600, 0x220899240000},
      {0, 0, -3600, 0x220898520000},
  };
  for (const Case& c : cases) {
    std::atomic<int> runs = 0;
    Phineas chip = counting(runs);
    // Halted beforehand, so that the check below shows the start-up setting it running.
    chip._a._runningClock = false;
    FixedClock clock = at(c.seconds, c.picoseconds);
    clock.offset = c.offset;
    chip = bumpTimerWake(std::move(chip), 7, clock);
    EXPECT_EQ(chip._a._clock, c.clock) << c.offset;
    EXPECT_EQ(chip._a._cycleBase, 7u);
    EXPECT_TRUE(chip._a._runningClock);
    EXPECT_EQ(chip._lastClock, (HostTime{c.seconds, c.picoseconds}));
  }
}

TEST(BumpTimerWake, SecondStartUpMovesTheClocksAndTheThirdSetsThemAgain) {
  std::atomic<int> runs = 0;
  Phineas chip = bumpTimerWake(counting(runs), 0, at(1000));
  EXPECT_EQ(chip._a._clock, 0x220898980000u);
  // The first start-up noted its host time, so this call takes the chip for one that slept five
  // seconds, and clears the note again.
  chip = bumpTimerWake(std::move(chip), 0, at(1005));
  EXPECT_EQ(chip._a._clock, 0x220898980500u);
  EXPECT_FALSE(chip._lastClock.has_value());
  chip = bumpTimerWake(std::move(chip), 0, at(2000));
  EXPECT_EQ(chip._a._clock, 0x220899080000u);
  EXPECT_EQ(chip._lastClock, (HostTime{2000, 0}));
}

TEST(WakeTimer, RunsTheWakeActionOnceWhenDue) {
  std::atomic<int> runs = 0;
  // An alarm two hundredths ahead gives a delay of 20 ms.
  const Phineas asleep = bumpTimerSleep(clockA(runs, 0, 2, true), 0, at(5));
  ASSERT_NE(asleep._wakeTimer, nullptr);
  EXPECT_TRUE(reaches(runs, 1, 1000ms));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(runs, 1);
}

TEST(WakeTimer, StoppedTimerNeverRunsTheWakeAction) {
  std::atomic<int> runs = 0;
  const Phineas asleep = bumpTimerSleep(clockA(runs, 0, 2, true), 0, at(5));
  // The wake gets a copy, so asleep still holds the timer: the action is held off by the stop, not
  // by the timer's destruction.
  const Phineas awake = bumpTimerWake(asleep, 0, at(5));
  EXPECT_EQ(awake._wakeTimer, nullptr);
  std::this_thread::sleep_for(220ms);
  EXPECT_EQ(runs, 0);
}

TEST(WakeTimer, SleepingAgainStopsTheEarlierTimer) {
  std::atomic<int> firstRuns = 0;
  std::atomic<int> secondRuns = 0;
  // The first chip keeps its handle to the first timer alive.
  const Phineas first = bumpTimerSleep(clockA(firstRuns, 0, 2, true), 0, at(5));
  // The copy shares the first timer but has its own action; the sleep stops the shared timer
  // before it makes a new one.
  const Phineas second = bumpTimerSleep(counting(secondRuns, first), 0, at(5));
  EXPECT_NE(second._wakeTimer, first._wakeTimer);
  EXPECT_TRUE(reaches(secondRuns, 1, 1000ms));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(firstRuns, 0);
  EXPECT_EQ(secondRuns, 1);
}

TEST(SystemHostClock, ReadsTheWallClock) {
  const HostTime time = systemHostClock().now();
  const auto expected = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  EXPECT_LE(std::abs(time.seconds - expected), 5);
  EXPECT_GE(time.picoseconds, 0);
  EXPECT_LT(time.picoseconds, 1'000'000'000'000);
  // Time zones lie within a day of UTC.
  EXPECT_LT(std::abs(systemHostClock().utcOffset(time)), 86400);
}

} // namespace
} // namespace vornale::simulator
