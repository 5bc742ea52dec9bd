/*
 * Checks how the main thread's waits end when another thread interrupts them or asks for an exit,
 * and how exit statuses and a guarded thread's failure come out. The gate keeps both kinds of
 * request: a Ctrl-C is used up by the wait or check that throws it, while an exit request stays
 * and wins over a Ctrl-C. Helper threads are declared after the gate, pipe and channel they use,
 * so they are joined before these are destroyed.
 */
#include "debugger/terminal/main_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace vornale::debugger::kernel::interaction::terminal {
namespace {

using namespace std::chrono_literals;

// A pipe that nothing is written to.
struct EmptyPipe {
  EmptyPipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~EmptyPipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  // The write end stays open during the wait: with it closed, a poll of ends[0] would report the
  // hang-up and could return without any request.
  int ends[2];
};

TEST(MainThreadGate, CtrlCRaisedFromAnotherThreadEndsAPollWithUserInterrupt) {
  MainThreadGate gate;
  EmptyPipe pipe;
  std::jthread raiser([&] {
    // The delay gives the main thread time to block first; a raise that comes earlier stays
    // pending in the gate.
    std::this_thread::sleep_for(20ms);
    gate.raiseInterrupt();
  });
  EXPECT_THROW(gate.awaitReadable(pipe.ends[0]), UserInterrupt);
  raiser.join();
  // Taken: the next wait waits for its input.
  ASSERT_EQ(::write(pipe.ends[1], "x", 1), 1);
  EXPECT_NO_THROW(gate.awaitReadable(pipe.ends[0]));
}

TEST(MainThreadGate, ExitRequestEndsAPollAndStays) {
  MainThreadGate gate;
  EmptyPipe pipe;
  std::jthread raiser([&] {
    std::this_thread::sleep_for(20ms);
    gate.requestExit(4);
  });
  try {
    gate.awaitReadable(pipe.ends[0]);
    ADD_FAILURE() << "no exit";
  } catch (const ExitRequest& exit) {
    EXPECT_EQ(exit.status, 4);
  }
  EXPECT_THROW(gate.checkPending(), ExitRequest);
}

TEST(MainThreadGate, FirstOfTwoExitRequestsWinsOverACtrlC) {
  MainThreadGate gate;
  gate.raiseInterrupt();
  gate.requestExit(3);
  gate.requestExit(5);
  try {
    gate.checkPending();
    ADD_FAILURE() << "no exit";
  } catch (const ExitRequest& exit) {
    EXPECT_EQ(exit.status, 3);
  }
}

TEST(MainThreadGate, ResponseChannelReadEndsWithACtrlCOrGivesTheElement) {
  MainThreadGate gate;
  TChan<int> responses;
  std::jthread raiser([&] {
    std::this_thread::sleep_for(20ms);
    gate.raiseInterrupt();
  });
  EXPECT_THROW(gate.readChannel(responses), UserInterrupt);
  raiser.join();
  std::jthread writer([&] {
    std::this_thread::sleep_for(20ms);
    atomically([&](Transaction& tx) { responses.write(tx, 8); });
  });
  EXPECT_EQ(gate.readChannel(responses), 8);
}

// The answers that came before the end of the session are still shown:
// the exit is raised only once the channel is empty.
TEST(MainThreadGate, AfterAnExitRequestTheChannelIsReadEmptyFirst) {
  MainThreadGate gate;
  TChan<int> responses;
  atomically([&](Transaction& tx) {
    responses.write(tx, 1);
    responses.write(tx, 2);
  });
  gate.requestExit(4);
  EXPECT_EQ(gate.readChannel(responses), 1);
  EXPECT_EQ(gate.readChannel(responses), 2);
  EXPECT_THROW(gate.readChannel(responses), ExitRequest);
}

// What waits for a Ctrl-C on its way runs once the main thread has served
// it, not when the wait takes it; with none coming it runs at once.
TEST(MainThreadGate, AStepWaitsForACtrlCOnItsWayUntilItIsServed) {
  MainThreadGate gate;
  int ran = 0;
  const auto step = [&] { ++ran; };
  gate.unlessInterruptComes(step, [] { return false; });
  EXPECT_EQ(ran, 1);
  // A signal that no thread has raised yet.
  gate.unlessInterruptComes(step, [] { return true; });
  EXPECT_EQ(ran, 1);
  gate.raiseInterrupt();
  gate.unlessInterruptComes(step, [] { return false; });
  // Throwing takes the Ctrl-C but does not serve it, so the step handed over next is held too,
  // though its predicate says that none is coming.
  EXPECT_THROW(gate.checkPending(), UserInterrupt);
  gate.unlessInterruptComes(step, [] { return false; });
  EXPECT_EQ(ran, 1);
  gate.interruptServed();
  // Three steps were held: one for the signal on its way, one while the Ctrl-C was pending, one
  // after it was taken. They bring 1 to 4.
  EXPECT_EQ(ran, 4);
  gate.unlessInterruptComes(step, [] { return false; });
  EXPECT_EQ(ran, 5);
}

TEST(ProcessStatus, KeepsWhatTheParentCanSeeAndNeverTurnsFailureIntoSuccess) {
  // A parent sees the low eight bits of an exit status, so 257 comes out as 1 and -1 as 255. In
  // 256, 512 and -256 those bits are all zero, which would look like success, so they must become
  // 1.
  const std::vector<std::pair<long long, int>> cases = {{0, 0},   {3, 3},    {255, 255}, {256, 1},
                                                        {257, 1}, {-1, 255}, {512, 1},   {-256, 1}};
  for (const auto& [status, seen] : cases)
    EXPECT_EQ(processStatus(status), seen) << status;
}

TEST(RunGuarded, FailureIsOneLineAndTheProcessGoesOn) {
  ::testing::internal::CaptureStderr();
  std::jthread guarded(
      [](std::stop_token stop) { runGuarded(stop, [] { throw std::runtime_error("boom"); }); });
  // Joined by hand: join() makes no stop request, whereas the destructor of a jthread does, and a
  // failure after such a request is not printed.
  guarded.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tavrel: boom\n");
}

TEST(RunGuarded, FailureAfterAStopRequestIsSilent) {
  ::testing::internal::CaptureStderr();
  std::stop_source stop;
  stop.request_stop();
  runGuarded(stop.get_token(), [] { throw std::runtime_error("stopped"); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal
