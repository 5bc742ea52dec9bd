#include "debugger/nut/command.hpp"
#include "debugger/nut/executor.hpp"

#include "common/io_failure.hpp"
#include "common/show.hpp"
#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/nut/test_program.hpp"
#include "debugger/target/slice_run_test_support.hpp"
#include "platform/host_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using testing::assembledCode;
using testing::newState;
using testing::withWords;

// A calculator whose ROM page 0 holds the source's words from address 0 on.
NutState programAtZero(const std::string& source) {
  const auto words = assembledCode(source);
  EXPECT_TRUE(words) << words.error();
  std::vector<std::pair<std::uint16_t, std::uint16_t>> placed;
  for (std::size_t i = 0; i < words->size(); ++i)
    placed.emplace_back(static_cast<std::uint16_t>(i), (*words)[i]);
  return withWords(newState(), placed);
}

// One full slice of 33 one-cycle steps, then the calculator switches off.
std::string sliceThenSwitchOff() {
  std::string source = "        .section code\n";
  for (std::uint64_t i = 0; i < sliceLength; ++i)
    source += "        nop\n";
  return source + "        powoff\n";
}

constexpr const char* endlessLoop = R"(
        .section code
loop:   nop
        goto    loop
)";

// The executor thread on a real core with a manual clock, recording the
// notifications and the posted displays, and the activity seen at the
// first pacing sleep. The core's thread is registered as a program start
// registers it, so the run loop takes it through its run states.
class ExecutorThread : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vornale-executor-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    executor = {};
    std::filesystem::remove_all(dir_);
  }

  void start(NutState state) {
    target = std::make_unique<test_support::NutTarget>(std::move(state));
    ExecutorSetup setup{storageFile(),
                        simulator::newNotifier([this](const simulator::Notification& n) {
                          const std::lock_guard held(mutex_);
                          notifications_.push_back(n.index() == 0   ? "Running"
                                                   : n.index() == 1 ? "LightSleep"
                                                   : n.index() == 2 ? "DeepSleep"
                                                                    : "Hardware");
                        }),
                        [this](const simulator::LCD& lcd) {
                          const std::lock_guard held(mutex_);
                          displays_.push_back(lcd);
                        },
                        target->config,
                        target->driver,
                        activity,
                        target->core,
                        clock,
                        {}};
    clock->onSleep([this] {
      const std::lock_guard held(mutex_);
      if (!activityAtFirstSleep_)
        activityAtFirstSleep_ = activity->with([](const Activity& a) { return a; });
    });
    executor = newExecutor(std::move(setup));
  }

  // A program start: the thread marked as starting, then the request.
  void sendStart() const {
    atomically([&](Transaction& tx) {
      updateThread(tx, target->driver, target->thread, [](kernel::Thread t) {
        t.threadRunState = std::make_shared<const RunState>(Starting(RunStateKind::Running));
        return t;
      });
    });
    send(StartBeginning{});
  }

  void send(ExecutionStrategy strategy) const {
    atomically([&](Transaction& tx) {
      target->core.coreExecutorChan->write(
          tx, ExecuteCommand{ExecutionToken{kernel::interaction::noTokenPlus, 1, strategy}});
    });
  }

  // Waits (up to ten seconds) until the executor has sent n notifications.
  void awaitNotifications(std::size_t n) const {
    awaitTrue([&] { return notifications().size() >= n; });
  }

  static void awaitTrue(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(condition());
  }

  std::vector<std::string> notifications() const {
    const std::lock_guard held(mutex_);
    return notifications_;
  }
  std::vector<simulator::LCD> displays() const {
    const std::lock_guard held(mutex_);
    return displays_;
  }
  std::optional<Activity> activityAtFirstSleep() const {
    const std::lock_guard held(mutex_);
    return activityAtFirstSleep_;
  }
  RunState threadRunState() const {
    return *atomically([&](Transaction& tx) {
              return *getThread(tx, target->driver, target->thread);
            }).threadRunState;
  }
  // Gives a request that should have no effect the time to show one.
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

  NutState cpu() const { return testing::stateOf(target->core); }
  void modifyCpu(const std::function<void(NutState&)>& change) const {
    target->core.coreStateVar->modify([&](const NutState& before) {
      NutState state = before;
      change(state);
      return state;
    });
  }

  std::string storageFile() const { return (dir_ / "state").string(); }

  std::filesystem::path dir_;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(WallTime{1000, 0});
  std::shared_ptr<ActivityCell> activity =
      std::make_shared<ActivityCell>(Activity{WallTime{5, 0}, false});
  std::unique_ptr<test_support::NutTarget> target;
  std::jthread executor;

private:
  mutable std::mutex mutex_;
  std::vector<std::string> notifications_;
  std::vector<simulator::LCD> displays_;
  std::optional<Activity> activityAtFirstSleep_;
};

TEST_F(ExecutorThread, RequestsBeforeTheFirstStartAreDroppedUnseen) {
  start(programAtZero(sliceThenSwitchOff()));
  modifyCpu([](NutState& s) { s._pc = 7; });
  send(Go{});
  send(Wake{});
  send(Kill{});
  settle();
  EXPECT_TRUE(notifications().empty());
  EXPECT_TRUE(displays().empty());
  EXPECT_EQ(cpu()._pc, 7u);
  sendStart();
  awaitNotifications(2);
  settle();
  EXPECT_EQ(notifications(), (std::vector<std::string>{"Running", "DeepSleep"}));
  // The cycle's own displays only: the running slice's, then the sleeping
  // slice's debounced one and its sleep display.
  EXPECT_EQ(displays().size(), 3u);
}

TEST_F(ExecutorThread, AStartResetsTheCpuAndRunsACycleThatEndsInDeepSleepWithTheStateSaved) {
  NutState state = programAtZero(sliceThenSwitchOff());
  // Somewhere in the middle of nothing: only the reset brings pc to the
  // program at 0.
  state._pc = 0x0123;
  state._cpuMode = CpuMode::Safe;
  state._pers._lcd._lcdOn = true;
  start(std::move(state));
  sendStart();
  awaitNotifications(2);
  EXPECT_EQ(notifications(), (std::vector<std::string>{"Running", "DeepSleep"}));
  // The slice of nops from 0, then the power-off.
  EXPECT_EQ(cpu()._cycles, sliceLength + 2);
  EXPECT_EQ(cpu()._pc, 0u);
  EXPECT_EQ(cpu()._cpuMode, CpuMode::Off);
  EXPECT_TRUE(std::filesystem::exists(storageFile()));
  EXPECT_EQ(threadRunState(), RunState(RunStateKind::Sleeping));
}

TEST_F(ExecutorThread, ACycleEndingWithTheDisplayOnIsALightSleepAndSavesNothing) {
  start(programAtZero(sliceThenSwitchOff()));
  sendStart();
  awaitNotifications(2);
  std::filesystem::remove(storageFile());
  modifyCpu([](NutState& s) { s._pers._lcd._lcdOn = true; });
  send(Wake{});
  awaitNotifications(4);
  EXPECT_EQ(notifications(),
            (std::vector<std::string>{"Running", "DeepSleep", "Running", "LightSleep"}));
  EXPECT_EQ(cpu()._cycles, 2 * (sliceLength + 2));
  EXPECT_FALSE(std::filesystem::exists(storageFile()));
}

TEST_F(ExecutorThread, AWakeStartsANewCycleMeasuredFromItsOwnReferencePoint) {
  start(programAtZero(sliceThenSwitchOff()));
  sendStart();
  awaitNotifications(2);
  // Real time far ahead of the first cycle's reference point: a cycle that
  // kept it would never sleep.
  clock->advance(100 * microsecondsPerSecond);
  send(Wake{});
  awaitNotifications(4);
  const std::int64_t oneSlice = sliceLength * microsecondsPerSecond / simulator::cyclesPerSecond;
  EXPECT_EQ(clock->sleeps(), (std::vector<std::int64_t>{oneSlice, oneSlice}));
}

// The calculator asleep stays so for every request that does not wake it:
// an interrupt's nudge stops it where it rests, and a continue or a step
// after it executes nothing and leaves the thread sleeping, as does a
// continue from a breakpoint on the power-off; a wake runs it again, and
// so does a key that waits on the queue (which the program never takes:
// it runs on).
TEST_F(ExecutorThread, TheSleepingCalculatorRunsOnlyOnceWoken) {
  start(programAtZero(sliceThenSwitchOff()));
  sendStart();
  awaitNotifications(2);
  const std::uint64_t asleepAt = cpu()._cycles;
  std::size_t told = 2;
  for (const ExecutionStrategy& resume :
       {ExecutionStrategy{Go{}}, ExecutionStrategy{SingleStep{}}, ExecutionStrategy{StepOver{}}}) {
    SCOPED_TRACE(common::show(resume));
    send(Nudge{});
    awaitNotifications(told += 2);
    EXPECT_EQ(threadRunState(), RunState(RunStateKind::Stopped));
    send(resume);
    awaitNotifications(told += 2);
    EXPECT_EQ(threadRunState(), RunState(RunStateKind::Sleeping));
    EXPECT_EQ(cpu()._cycles, asleepAt);
    EXPECT_EQ(cpu()._pc, 0u);
  }
  send(Wake{});
  awaitNotifications(told += 2);
  EXPECT_EQ(cpu()._cycles, asleepAt + sliceLength + 2);
  send(Nudge{});
  awaitNotifications(told += 2);
  modifyCpu([](NutState& s) {
    s._pers = simulator::appendKeyEvent(
        std::move(s._pers), simulator::KeyEvent{0xc3, simulator::KeyStatus::KeyPressed, s._cycles});
  });
  const std::uint64_t interruptedAt = cpu()._cycles;
  send(Go{});
  awaitTrue([&] { return cpu()._cycles > interruptedAt; });
  EXPECT_EQ(threadRunState(), RunState(RunStateKind::Running));
}

TEST_F(ExecutorThread, AKillWhileAsleepSwitchesOffAndIgnoresRunsUntilTheNextStart) {
  start(programAtZero(sliceThenSwitchOff()));
  sendStart();
  awaitNotifications(2);
  modifyCpu([](NutState& s) {
    s._pc = 0x0042;
    s._cpuMode = CpuMode::Safe;
    s._pers._lcd._lcdOn = true;
  });
  const std::size_t displaysBefore = displays().size();
  send(Kill{});
  awaitTrue([&] { return displays().size() > displaysBefore; });
  EXPECT_FALSE(displays().back()._lcdOn);
  EXPECT_EQ(cpu()._pc, 0u);
  EXPECT_EQ(cpu()._cpuMode, CpuMode::Off);
  send(Go{});
  send(Wake{});
  settle();
  EXPECT_EQ(notifications().size(), 2u);
  EXPECT_EQ(displays().size(), displaysBefore + 1);
  sendStart();
  awaitNotifications(4);
  EXPECT_EQ(notifications(),
            (std::vector<std::string>{"Running", "DeepSleep", "Running", "DeepSleep"}));
}

// A kill retires the program's thread before it asks the executor: the run
// going on ends at once, and the kill switches the calculator off.
TEST_F(ExecutorThread, AKillWhileRunningEndsTheRunAtOnce) {
  start(programAtZero(endlessLoop));
  sendStart();
  awaitTrue([&] { return cpu()._cycles > 10 * sliceLength; });
  atomically([&](Transaction& tx) {
    threadTerminated(tx, target->driver, *getThread(tx, target->driver, target->thread));
  });
  send(Kill{});
  awaitNotifications(2);
  EXPECT_EQ(notifications(), (std::vector<std::string>{"Running", "DeepSleep"}));
  awaitTrue([&] { return cpu()._cpuMode == CpuMode::Off; });
  EXPECT_EQ(cpu()._pc, 0u);
}

// Two restarts while the program runs, before the executor looks: the run
// ends, the first start is dropped for the second, and the program runs
// from that one with nothing of the first restart left waiting.
TEST_F(ExecutorThread, RestartsWhileRunningRunOnlyTheLastStart) {
  start(programAtZero(endlessLoop));
  sendStart();
  awaitTrue([&] { return cpu()._cycles > 10 * sliceLength; });
  atomically([&](Transaction& tx) {
    updateThread(tx, target->driver, target->thread, [](kernel::Thread t) {
      t.threadRunState = std::make_shared<const RunState>(Starting(RunStateKind::Running));
      return t;
    });
    for (int restart = 0; restart < 2; ++restart)
      for (const ExecutionStrategy& strategy :
           {ExecutionStrategy{Kill{}}, ExecutionStrategy{StartBeginning{}}})
        target->core.coreExecutorChan->write(
            tx, ExecuteCommand{ExecutionToken{kernel::interaction::noTokenPlus, 1, strategy}});
  });
  const auto queued = [&] {
    return atomically([&](Transaction& tx) {
      return target->core.coreExecutorChan->holds(tx, [](const CoreCommand&) { return true; });
    });
  };
  awaitTrue([&] { return !queued() && threadRunState() == RunState{RunStateKind::Running}; });
  const std::uint64_t cycles = cpu()._cycles;
  settle();
  EXPECT_FALSE(queued());
  EXPECT_EQ(threadRunState(), RunState{RunStateKind::Running});
  EXPECT_GT(cpu()._cycles, cycles);
  EXPECT_EQ(notifications().back(), "Running");
}

TEST_F(ExecutorThread, TheActivityTimeChangesOnlyWhenACycleEnds) {
  start(programAtZero(sliceThenSwitchOff()));
  sendStart();
  awaitNotifications(2);
  // During the cycle: the old time, marked as in a run cycle.
  const std::optional<Activity> during = activityAtFirstSleep();
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(during->lastRunCycleEnd, (WallTime{5, 0}));
  EXPECT_TRUE(during->inRunCycle);
  const Activity after = activity->with([](const Activity& a) { return a; });
  EXPECT_EQ(after.lastRunCycleEnd, clock->now());
  EXPECT_FALSE(after.inRunCycle);
}

// A cycle that ends with the program stopped leaves the calculator held by
// the debugger, which the automatic power-off leaves alone; one that ends
// with the program asleep in its run does not, nor does a cycle going on.
TEST_F(ExecutorThread, ACycleEndingAtAStopHoldsTheCalculator) {
  const auto held = [&] { return activity->with([](const Activity& a) { return a.heldAtStop; }); };
  start(programAtZero(sliceThenSwitchOff()));
  sendStart();
  awaitNotifications(2);
  EXPECT_FALSE(held());
  send(Nudge{});
  awaitNotifications(4);
  EXPECT_EQ(threadRunState(), RunState(RunStateKind::Stopped));
  EXPECT_TRUE(held());
  send(Go{});
  awaitNotifications(6);
  EXPECT_EQ(threadRunState(), RunState(RunStateKind::Sleeping));
  EXPECT_FALSE(held());
  EXPECT_FALSE(activityAtFirstSleep()->heldAtStop);
}

TEST_F(ExecutorThread, AStopRequestEndsTheThreadWhileItRunsAndWhileItWaits) {
  start(programAtZero(endlessLoop));
  // Waiting on the channel.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  executor.request_stop();
  executor.join();

  start(programAtZero(endlessLoop));
  sendStart();
  awaitTrue([&] { return cpu()._cycles > 10 * sliceLength; });
  executor.request_stop();
  executor.join();
  EXPECT_EQ(notifications(), std::vector<std::string>{"Running"});
}

TEST_F(ExecutorThread, AStopRequestFailsASemihostedTerminalRead) {
  start(programAtZero(endlessLoop));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  platform::HostFile terminal(ends[0], "tty");
  const platform::ReadInterrupt* interrupt = target->driver.rendezvous->semiHostingInterrupt.get();
  executor.request_stop();
  executor.join();
  // At the end of the pipe a read that is not interrupted gives nothing.
  ::close(ends[1]);
  EXPECT_THROW(terminal.read(1, interrupt), common::IOFailure);
}

// A manual clock whose sleeps last until a stop is requested.
class SleepsUntilStopped : public ManualClock {
public:
  void sleep(std::stop_token stop, std::int64_t) override {
    sleeping = true;
    SystemClock().sleep(std::move(stop), 3600 * microsecondsPerSecond);
  }
  std::atomic<bool> sleeping = false;
};

TEST_F(ExecutorThread, AStopRequestEndsAPacingSleep) {
  auto sleepy = std::make_shared<SleepsUntilStopped>();
  clock = sleepy;
  start(programAtZero(endlessLoop));
  sendStart();
  awaitTrue([&] { return sleepy->sleeping.load(); });
  const auto before = std::chrono::steady_clock::now();
  executor.request_stop();
  executor.join();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
  EXPECT_EQ(notifications(), std::vector<std::string>{"Running"});
}

TEST_F(ExecutorThread, AModuleAttachFromAFifoAnswersAtOnceWhileTheCpuRuns) {
  start(programAtZero(endlessLoop));
  sendStart();
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  awaitTrue([&] { return cpu()._cycles > sliceLength; });
  const auto answer = doCommand([](const simulator::Notification&) {}, *target->core.coreStateVar,
                                ModuleAttach{fifo});
  EXPECT_FALSE(answer.has_value());
  const std::uint64_t cycles = cpu()._cycles;
  awaitTrue([&] { return cpu()._cycles > cycles + 10 * sliceLength; });
}

} // namespace
} // namespace vornale::debugger::target::nut
