#include "debugger/nut/executor.hpp"

#include "debugger/nut/core_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace executor_auto_off_test {
namespace {

using testing::coreOf;
using testing::newState;
using testing::stateOf;

constexpr std::int64_t second = microsecondsPerSecond;
constexpr std::int64_t timeout = 600 * second;
// The automatic power-off starts at this time.
constexpr std::int64_t startSecond = 10'000;

// A calculator asleep with its display on and selected.
NutState lightSleep() {
  NutState state = newState();
  state._asleep = true;
  state._pers._lcd._lcdOn = true;
  state._pers._active = simulator::lcdSelect;
  return state;
}

// The automatic power-off on a core with a manual clock, recording the
// displays posted and the notifications sent, run in the test's thread
// for a given number of sleeps.
class AutoOff : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vornale-auto-off-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // `afterSleep` runs after each sleep with the number of sleeps so far.
  void runFor(
      std::size_t sleeps, NutState state, Activity activity,
      const std::function<void(std::size_t)>& afterSleep = [](std::size_t) {}) {
    core = coreOf(std::move(state));
    activityCell = std::make_shared<ActivityCell>(activity);
    std::stop_source stop;
    clock->onSleep([&] {
      afterSleep(clock->sleeps().size());
      if (clock->sleeps().size() == sleeps)
        stop.request_stop();
    });
    runAutoOff(stop.get_token(),
               AutoOffSetup{storageFile(),
                            simulator::newNotifier([this](const simulator::Notification& n) {
                              notifications.push_back(n);
                            }),
                            core, [this](const simulator::LCD& lcd) { posted.push_back(lcd); },
                            activityCell, clock});
  }

  std::string storageFile() const { return (dir_ / "state").string(); }

  std::filesystem::path dir_;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(WallTime{startSecond, 0});
  Core core = coreOf(newState());
  std::shared_ptr<ActivityCell> activityCell;
  std::vector<simulator::LCD> posted;
  std::vector<simulator::Notification> notifications;
};

// Ended a run cycle long before the start.
const Activity longIdle{{0, 0}, false};

TEST_F(AutoOff, TheFirstCheckComesAfterTheTimeoutHoweverLongTheCalculatorWasIdle) {
  runFor(1, lightSleep(), longIdle);
  EXPECT_EQ(clock->sleeps(), std::vector<std::int64_t>{timeout});
  EXPECT_TRUE(stateOf(core)._pers._lcd._lcdOn);
  EXPECT_TRUE(posted.empty());
}

TEST_F(AutoOff, AnIdleLightSleepIsSwitchedOffPostedNotifiedAndSaved) {
  NutState state = lightSleep();
  state._pc = 0x1234;
  state._cpuMode = CpuMode::Safe;
  runFor(2, std::move(state), longIdle);
  EXPECT_EQ(clock->sleeps(), (std::vector<std::int64_t>{timeout, timeout}));
  const NutState after = stateOf(core);
  EXPECT_FALSE(after._pers._lcd._lcdOn);
  // Only the display changes.
  EXPECT_EQ(after._pc, 0x1234);
  EXPECT_EQ(after._cpuMode, CpuMode::Safe);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_FALSE(posted[0]._lcdOn);
  EXPECT_EQ(notifications, std::vector<simulator::Notification>{simulator::NotifyDeepSleep{}});
  EXPECT_TRUE(std::filesystem::exists(storageFile()));
}

TEST_F(AutoOff, SleepsUntilTheTimeoutOfTheLastActivityAndChecksAgain) {
  // The run cycle ended 10 s after the start: 590 s before the first check.
  runFor(3, lightSleep(), Activity{{startSecond + 10, 700'000'000'000}, false});
  EXPECT_EQ(clock->sleeps(), (std::vector<std::int64_t>{timeout, 10 * second, timeout}));
  EXPECT_EQ(posted.size(), 1u);
  EXPECT_FALSE(stateOf(core)._pers._lcd._lcdOn);
}

TEST_F(AutoOff, LeavesACalculatorAloneThatIsOffBusyWithAPeripheralRunningOrStopped) {
  NutState off = lightSleep();
  off._pers._lcd._lcdOn = false;
  NutState otherPeripheral = lightSleep();
  otherPeripheral._pers._active = 0xFB;
  struct Case {
    std::string name;
    NutState state;
    Activity activity;
  };
  NutState awake = lightSleep();
  awake._asleep = false;
  const Activity heldLongAgo{{0, 0}, false, true};
  const Case cases[] = {
      {"off", off, longIdle},
      // The debugger holds the program at a stop, awake or where a step
      // over its power-off left it asleep: nothing changes under a stop.
      {"awake, stopped by the debugger", awake, heldLongAgo},
      {"asleep, stopped by the debugger", lightSleep(), heldLongAgo},
      {"another peripheral selected", otherPeripheral, longIdle},
      // The cycle started long ago and still goes on.
      {"in a run cycle", lightSleep(), Activity{{0, 0}, true}},
      // The clock was set back past the last activity.
      {"active in the clock's future", lightSleep(), Activity{{startSecond + 100'000, 0}, false}},
  };
  for (const Case& c : cases) {
    clock = std::make_shared<ManualClock>(WallTime{startSecond, 0});
    posted.clear();
    notifications.clear();
    runFor(4, c.state, c.activity);
    EXPECT_EQ(clock->sleeps(), std::vector<std::int64_t>(4, timeout)) << c.name;
    EXPECT_EQ(stateOf(core)._pers._lcd, c.state._pers._lcd) << c.name;
    EXPECT_TRUE(posted.empty()) << c.name;
    EXPECT_TRUE(notifications.empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(storageFile())) << c.name;
  }
}

TEST_F(AutoOff, ARunCycleGoingPastTheTimeoutIsNotSwitchedOffAndTimesFromItsEnd) {
  // The cycle started before the automatic power-off and ends 900 s after
  // its start, between the checks at 600 s and 1200 s.
  Activity running = longIdle;
  running.inRunCycle = true;
  runFor(4, lightSleep(), running, [this](std::size_t sleeps) {
    if (sleeps == 2)
      markRunCycleEnded(*activityCell, WallTime{startSecond + 900, 0}, false);
  });
  EXPECT_EQ(clock->sleeps(), (std::vector<std::int64_t>{timeout, timeout, 300 * second, timeout}));
  EXPECT_EQ(posted.size(), 1u);
  EXPECT_FALSE(stateOf(core)._pers._lcd._lcdOn);
}

TEST(ActivityMarks, AStartMarksTheCycleAndKeepsTheTimeAndAnEndRecordsTheTime) {
  ActivityCell cell(Activity{{5, 6}, false});
  markRunCycleStarted(cell);
  Activity activity = cell.with([](const Activity& a) { return a; });
  EXPECT_TRUE(activity.inRunCycle);
  EXPECT_EQ(activity.lastRunCycleEnd, (WallTime{5, 6}));
  markRunCycleEnded(cell, WallTime{70, 8}, false);
  activity = cell.with([](const Activity& a) { return a; });
  EXPECT_FALSE(activity.inRunCycle);
  EXPECT_EQ(activity.lastRunCycleEnd, (WallTime{70, 8}));
}

TEST(AutoOffThread, EndsWhenItsStopIsRequested) {
  const Core core = coreOf(lightSleep());
  std::jthread thread = newAutoOff(AutoOffSetup{
      "", simulator::newNotifier(simulator::nonotify), core, [](const simulator::LCD&) {},
      std::make_shared<ActivityCell>(Activity{}), std::make_shared<SystemClock>()});
  thread.request_stop();
  thread.join();
  EXPECT_TRUE(stateOf(core)._pers._lcd._lcdOn);
}

} // namespace
} // namespace executor_auto_off_test
} // namespace vornale::debugger::target::nut
