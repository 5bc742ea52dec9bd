#include "debugger/target/run_loop.hpp"

#include "debugger/internal_error_test_support.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_control.hpp"
#include "debugger/target/run_loop_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target {
namespace run_loop_test {
namespace {

using namespace kernel::interaction;
using run_loop_testing::RunLoopTest;
using Texts = std::vector<std::string>;

// Straight-line code: every instruction one word, none a call.
constexpr const char* straightLine = R"(
        .section code
        clrabc                  ; 0x8000
        c=c+1   w               ; 0x8001
        c=c+1   w               ; 0x8002
        c=c+1   w               ; 0x8003
        c=c+1   w               ; 0x8004
)";

class RunLoop : public RunLoopTest {};

TEST_F(RunLoop, DropsARequestWithoutAKnownThread) {
  for (const std::optional<ThreadId> bound :
       {std::optional<ThreadId>{}, std::optional{ThreadId{99}}}) {
    load(straightLine);
    atomically([&](Transaction& tx) { core.coreThread->write(tx, bound); });
    run(SingleStep{});
    EXPECT_TRUE(log->empty());
    EXPECT_TRUE(test_support::takeNotifications(driver).empty());
    EXPECT_TRUE(test_support::takeResponses(*driver.rendezvous->responseChannel).empty());
    EXPECT_EQ(pc(), 0x8000u);
  }
}

TEST_F(RunLoop, IgnoresWhatTheRunStateRefuses) {
  const std::vector<std::pair<RunState, ExecutionStrategy>> refused = {
      {RunStateKind::Stopped, Wake{}},        {RunStateKind::Stopped, Nudge{}},
      {RunStateKind::Sleeping, SingleStep{}}, {RunStateKind::Sleeping, StepOver{}},
      {RunStateKind::Sleeping, Go{}},         {RunStateKind::Sleeping, StartBeginning{}},
      {RunStateKind::Running, Go{}},          {RunStateKind::HitBreakpoint, SingleStep{}}};
  for (const auto& [state, strategy] : refused) {
    SCOPED_TRACE(common::show(state) + " " + common::show(strategy));
    load(straightLine);
    setRunState(state);
    drain();
    run(strategy);
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(runState(), state);
    EXPECT_EQ(pc(), 0x8000u);
  }
}

// What one request posts, in order, with each interpreter: the console
// is also answered whether it may accept commands.
struct PostingCase {
  std::string name;
  RunState before;
  ExecutionStrategy strategy;
  bool breakpointAhead;
  bool stopRequested;
  Texts console;
  Texts machineInterface;
};

TEST_F(RunLoop, PostsInTheOrderOfTheRequest) {
  const std::vector<PostingCase> cases = {
      {"single step",
       RunStateKind::Stopped,
       SingleStep{},
       false,
       false,
       {"AcceptingCommands false", "AsyncRunning", "AsyncStopped EndSteppingRange at 32769",
        "AcceptingCommands true"},
       {"AsyncRunning", "AsyncStopped EndSteppingRange at 32769"}},
      {"step over",
       RunStateKind::Stopped,
       StepOver{},
       false,
       false,
       {"AcceptingCommands false", "AsyncRunning", "AsyncStopped EndSteppingRange at 32769",
        "AcceptingCommands true"},
       {"AsyncRunning", "AsyncStopped EndSteppingRange at 32769"}},
      {"single step onto a breakpoint",
       RunStateKind::Stopped,
       SingleStep{},
       true,
       false,
       {"AcceptingCommands false", "AsyncRunning", "AsyncStopped BreakpointHit [1] at 32769",
        "AcceptingCommands true"},
       {"AsyncRunning", "AsyncStopped BreakpointHit [1] at 32769"}},
      {"nudge with a stop request",
       RunStateKind::Sleeping,
       Nudge{},
       false,
       true,
       {"AsyncStopped StopSignal interrupt at 32768", "AcceptingCommands true"},
       {"AsyncStopped StopSignal interrupt at 32768"}},
      {"nudge without a stop request",
       RunStateKind::Sleeping,
       Nudge{},
       false,
       false,
       {"AcceptingCommands true"},
       {}},
      {"source step",
       RunStateKind::Stopped,
       stepUntil(
           SingleStep{}, [](const Location&) { return true; },
           [](const Location&) { return [](const Location&) { return true; }; }),
       false,
       false,
       {"AcceptingCommands false", "AsyncRunning", "AsyncStopped EndSteppingRange at 32769",
        "AcceptingCommands true"},
       {"AsyncRunning", "AsyncStopped EndSteppingRange at 32769"}},
      {"go",
       RunStateKind::Stopped,
       Go{},
       true,
       false,
       {"AcceptingCommands false", "AsyncRunning", "AsyncStopped BreakpointHit [1] at 32769",
        "AcceptingCommands true"},
       {"AsyncRunning", "AsyncStopped BreakpointHit [1] at 32769"}},
      {"start",
       Starting(RunStateKind::Running),
       StartBeginning{},
       true,
       false,
       {"AcceptingCommands false", "AsyncRunning", "AsyncStopped BreakpointHit [1] at 32769",
        "AcceptingCommands true"},
       {"AsyncRunning", "AsyncStopped BreakpointHit [1] at 32769"}},
      {"wake",
       RunStateKind::Sleeping,
       Wake{},
       true,
       false,
       {"AsyncStopped BreakpointHit [1] at 32769", "AcceptingCommands true"},
       {"AsyncStopped BreakpointHit [1] at 32769"}},
  };
  for (const PostingCase& c : cases)
    for (const Interpreter interpreter : {Interpreter::Console, Interpreter::MI}) {
      SCOPED_TRACE(c.name + (interpreter == Interpreter::MI ? " (MI)" : " (console)"));
      load(straightLine, interpreter);
      setRunState(c.before);
      if (c.breakpointAhead)
        plantUser(1, 0x8001);
      if (c.stopRequested)
        atomically([&](Transaction& tx) {
          driver.rendezvous->targetStop.write(tx, TargetStop{true, {thread}, token()});
        });
      drain();
      run(c.strategy);
      EXPECT_EQ(*log, interpreter == Interpreter::MI ? c.machineInterface : c.console);
      EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
    }
}

TEST_F(RunLoop, ASingleStepToAPlainAddressEndsTheSteppingRangeOnce) {
  load(straightLine);
  run(SingleStep{});
  EXPECT_EQ(pc(), 0x8001u);
  EXPECT_EQ(std::ranges::count(*log, "AsyncStopped EndSteppingRange at 32769"), 1);
  EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
}

// A stopped thread standing on a breakpoint that no stop reported (moved
// there) goes on as from a reported one: the step executes the instruction.
TEST_F(RunLoop, AStepFromAnUnreportedBreakpointExecutesTheInstructionUnderIt) {
  load(straightLine);
  plantUser(1, 0x8000);
  run(SingleStep{});
  EXPECT_EQ(pc(), 0x8001u);
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                         "AsyncStopped EndSteppingRange at 32769", "AcceptingCommands true"}));
  EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
}

// A breakpoint at the start that was reported already lets a step go on;
// without a step-over argument the analysis executes nothing, so the step
// command executes exactly the one instruction it asks for.
TEST_F(RunLoop, AStepStandingOnABreakpointIsJudgedWithoutExecuting) {
  load(straightLine);
  plantUser(1, 0x8000);
  seenAt(1, 0x8000);
  run(SingleStep{});
  EXPECT_EQ(pc(), 0x8001u);
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                         "AsyncStopped EndSteppingRange at 32769", "AcceptingCommands true"}));
}

TEST_F(RunLoop, ANudgeEndsStoppedWhetherOrNotAStopWasRequested) {
  for (const bool requested : {true, false}) {
    load(straightLine);
    setRunState(RunStateKind::Sleeping);
    if (requested)
      atomically([&](Transaction& tx) {
        driver.rendezvous->targetStop.write(tx, TargetStop{true, {thread}, token()});
      });
    run(Nudge{});
    EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
    EXPECT_EQ(pc(), 0x8000u);
    EXPECT_EQ(std::ranges::count(*log, "AsyncStopped StopSignal interrupt at 32768"),
              requested ? 1 : 0);
  }
}

TEST_F(RunLoop, AStartAsleepAnnouncesTheRunAndStaysAsleep) {
  load(straightLine);
  setRunState(Starting(RunStateKind::Sleeping));
  run(StartBeginning{});
  EXPECT_EQ(*log, (Texts{"AsyncRunning", "AcceptingCommands false"}));
  EXPECT_EQ(runState(), RunState{RunStateKind::Sleeping});
  EXPECT_EQ(pc(), 0x8000u);
}

// A restart queued a start behind the one taken: the later start runs the
// program, this one does nothing.
TEST_F(RunLoop, AStartWithALaterStartQueuedIsDropped) {
  load(straightLine);
  setRunState(Starting(RunStateKind::Sleeping));
  drain();
  atomically([&](Transaction& tx) {
    core.coreExecutorChan->write(tx, ExecuteCommand{ExecutionToken{token(), 1, StartBeginning{}}});
  });
  run(StartBeginning{});
  EXPECT_TRUE(log->empty());
  EXPECT_TRUE(test_support::takeNotifications(driver).empty());
  EXPECT_EQ(runState(), Starting(RunStateKind::Sleeping));
}

TEST_F(RunLoop, AStartStoppedOnARemoteTargetIsInterruptedAtOnce) {
  load(straightLine);
  driver.remoteTarget = true;
  setRunState(Starting(RunStateKind::Stopped));
  run(StartBeginning{});
  EXPECT_EQ(*log, (Texts{"AsyncStopped StopSignal interrupt at 32768", "AcceptingCommands true"}));
  EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
  EXPECT_EQ(pc(), 0x8000u);
}

TEST_F(RunLoop, ImpossibleRequestsAreInternalErrors) {
  const std::vector<std::pair<RunState, ExecutionStrategy>> impossible = {
      {Starting(RunStateKind::HitBreakpoint), Go{}},
      {RunStateKind::Stopped,
       stepUntil(
           Go{}, [](const Location&) { return true; },
           [](const Location&) { return [](const Location&) { return true; }; })},
      {RunStateKind::Stopped, Kill{}}};
  for (const auto& [state, strategy] : impossible) {
    SCOPED_TRACE(common::show(strategy));
    load(straightLine);
    setRunState(state);
    EXPECT_TRUE(internalErrorOf([&] { run(strategy); }).has_value());
  }
}

// A loop with a breakpoint in it, and a program that goes to sleep.
constexpr const char* loopWithBreakpointAt8002 = R"(
        .section code
        clrabc                  ; 0x8000
loop:   c=c+1   w               ; 0x8001
        c=c+1   w               ; 0x8002
        gonc    loop            ; 0x8003
)";

constexpr const char* goesToSleep = R"(
        .section code
        clrabc                  ; 0x8000
        c=c+1   w               ; 0x8001
        powoff                  ; 0x8002, two words
)";

TEST_F(RunLoop, AGoFromStoppedRunsUntilTheCoreStopsWithoutAnEndOfStep) {
  load(loopWithBreakpointAt8002);
  plantUser(1, 0x8002);
  run(Go{});
  EXPECT_EQ(pc(), 0x8002u);
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                         "AsyncStopped BreakpointHit [1] at 32770", "AcceptingCommands true"}));
  EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
}

// The breakpoint reported by the last stop does not stop a continue: the
// instruction under it is executed, and the loop comes round to it again.
TEST_F(RunLoop, AGoFromAReportedBreakpointExecutesTheInstructionUnderIt) {
  load(loopWithBreakpointAt8002);
  plantUser(1, 0x8002);
  run(Go{});
  EXPECT_EQ(nut::testing::stateOf(core)._c, 1u);
  log->clear();
  run(Go{});
  EXPECT_EQ(pc(), 0x8002u);
  EXPECT_EQ(nut::testing::stateOf(core)._c, 3u);
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                         "AsyncStopped BreakpointHit [1] at 32770", "AcceptingCommands true"}));
}

// The same for a continue: from breakpoint 1 at the start the run goes
// through the loop's first pass (C becomes 1) to breakpoint 2.
TEST_F(RunLoop, AGoFromAnUnreportedBreakpointExecutesTheInstructionUnderIt) {
  load(loopWithBreakpointAt8002);
  plantUser(1, 0x8000);
  plantUser(2, 0x8002);
  run(Go{});
  EXPECT_EQ(pc(), 0x8002u);
  EXPECT_EQ(nut::testing::stateOf(core)._c, 1u);
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                         "AsyncStopped BreakpointHit [2] at 32770", "AcceptingCommands true"}));
}

TEST_F(RunLoop, AGoThatEndsAsleepLeavesTheThreadSleeping) {
  load(goesToSleep);
  run(Go{});
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning"}));
  EXPECT_EQ(runState(), RunState{RunStateKind::Sleeping});
}

// An interrupt that lands as the run goes to sleep, after the last slice's
// stop check, finds the thread running and nudges no one: the run's end
// nudges the sleeping thread, whose nudge then tells the requested stop.
TEST_F(RunLoop, AStopRequestedAsTheRunGoesToSleepIsServedByANudge) {
  load(goesToSleep);
  const SliceRunner slices = sliceRunner;
  sliceRunner = [&, slices](const TokenPlus& tp, const Location& from) {
    const StopPair outcome = slices(tp, from);
    atomically([&](Transaction& tx) {
      requestStop(tx, driver, {*getThread(tx, driver, thread)}, token());
    });
    return outcome;
  };
  run(Go{});
  EXPECT_EQ(runState(), RunState{RunStateKind::Sleeping});
  const std::optional<CoreCommand> posted =
      atomically([&](Transaction& tx) { return core.coreExecutorChan->tryRead(tx); });
  ASSERT_TRUE(posted.has_value());
  const ExecutionToken& nudge = std::get<ExecuteCommand>(*posted).executionToken;
  ASSERT_TRUE(nudgeP(nudge.execStrategy));
  log->clear();
  runTarget(services, config, driver, core, nudge, nut::stateLocation(nut::testing::stateOf(core)),
            nut::stepNut, sliceRunner);
  EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
  EXPECT_EQ(*log, (Texts{"AsyncStopped StopSignal interrupt at 0", "AcceptingCommands true"}));
}

// The executor's mark of a taken continue or step is settled by the
// request, whether it runs or is dropped: the core no longer counts as
// about to run, and serves no thread until its next request.
TEST_F(RunLoop, ATakenRequestIsSettledWhetherItRunsOrIsDropped) {
  struct Row {
    std::optional<RunState> state;
    const char* program;
    ExecutionStrategy strategy;
  };
  const std::vector<Row> rows = {{std::nullopt, straightLine, Go{}},
                                 {RunStateKind::Running, straightLine, Go{}},
                                 {RunStateKind::Stopped, goesToSleep, Go{}},
                                 {RunStateKind::Stopped, straightLine, SingleStep{}}};
  for (const Row& row : rows) {
    SCOPED_TRACE((row.state ? common::show(*row.state) : std::string("no thread")) + " " +
                 common::show(row.strategy));
    load(row.program);
    if (row.state)
      setRunState(*row.state);
    else
      atomically([&](Transaction& tx) { core.coreThread->write(tx, std::nullopt); });
    drain();
    atomically([&](Transaction& tx) { markRequestTaken(tx, driver, core.coreId); });
    run(row.strategy);
    EXPECT_TRUE(atomically([&](Transaction& tx) {
                  return driver.rendezvous->coresTakingRequests.read(tx);
                }).empty());
    EXPECT_TRUE(atomically([&](Transaction& tx) {
                  return driver.rendezvous->servedThreads.read(tx);
                }).empty());
  }
}

TEST_F(RunLoop, AStartAnnouncesTheRunAndRunsToTheStop) {
  load(loopWithBreakpointAt8002);
  plantUser(1, 0x8002);
  setRunState(Starting(RunStateKind::Running));
  run(StartBeginning{});
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                         "AsyncStopped BreakpointHit [1] at 32770", "AcceptingCommands true"}));
  EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
}

// A start that a run posted for its thread, taken only once a restart has
// killed that thread and made its own, which waits for the restart's
// start, is the killed run's: it starts no other thread, tells nothing,
// and leaves the new thread to its own start, also one that the restart
// gave the killed thread's number (in a group of its own). Its own thread
// it starts.
TEST_F(RunLoop, AStartPostedForAnotherThreadStartsNone) {
  const struct {
    std::string what;
    std::int64_t number;
    std::int64_t group;
    bool own;
  } rows[] = {
      {"its own thread", 0, 0, true},
      {"a thread a restart made since", 1, 0, false},
      {"a thread of the same number a restart made since", 0, 1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    load(loopWithBreakpointAt8002);
    plantUser(1, 0x8002);
    setRunState(Starting(RunStateKind::Running));
    drain();
    const std::optional<ThreadGroupId> group = atomically(
        [&](Transaction& tx) { return getThread(tx, driver, thread)->groupMember; });
    ExecutionToken start{token(),
                         1,
                         StartBeginning{},
                         true,
                         ThreadId{thread.unThreadId + row.number},
                         ThreadGroupId{group->unThreadGroupId + row.group}};
    runTarget(services, config, driver, core, start,
              nut::stateLocation(nut::testing::stateOf(core)), nut::stepNut, sliceRunner);
    if (row.own) {
      EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncStopped BreakpointHit [1] at 32770",
                             "AcceptingCommands true"}));
      EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
    } else {
      EXPECT_TRUE(log->empty());
      EXPECT_TRUE(test_support::takeNotifications(driver).empty());
      EXPECT_EQ(runState(), Starting(RunStateKind::Running));
      EXPECT_EQ(pc(), 0x8000u);
    }
    EXPECT_TRUE(atomically([&](Transaction& tx) {
                  return driver.rendezvous->servedThreads.read(tx);
                }).empty());
  }
}

// A continue or step queued before a restart reaches the thread that the
// restart made, which waits for its own start: the request was for the
// program the restart killed, and is dropped; the thread runs only from
// its start, so that a stop asked for meanwhile holds.
TEST_F(RunLoop, ARequestOtherThanAStartLeavesAStartingThreadToItsStart) {
  for (const RunStateKind kind :
       {RunStateKind::Running, RunStateKind::Stopped, RunStateKind::Sleeping})
    for (const ExecutionStrategy& strategy :
         {ExecutionStrategy{Go{}}, ExecutionStrategy{SingleStep{}}, ExecutionStrategy{Nudge{}},
          ExecutionStrategy{Wake{}}}) {
      SCOPED_TRACE(common::show(Starting(kind)) + " " + common::show(strategy));
      load(straightLine);
      setRunState(Starting(kind));
      drain();
      run(strategy);
      EXPECT_TRUE(log->empty());
      EXPECT_TRUE(test_support::takeNotifications(driver).empty());
      EXPECT_EQ(runState(), Starting(kind));
      EXPECT_EQ(pc(), 0x8000u);
    }
}

// The interrupt goes to no command's token, so the machine interface,
// which receives every stop as a notification, shows it.
TEST_F(RunLoop, AStartStoppedOnTheSimulatorStopsAtOnceThroughTheStopCheck) {
  load(loopWithBreakpointAt8002, Interpreter::MI);
  setRunState(Starting(RunStateKind::Stopped));
  run(StartBeginning{});
  EXPECT_EQ(*log, (Texts{"AsyncRunning", "AsyncStopped StopSignal interrupt at 32768"}));
  EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
  EXPECT_EQ(pc(), 0x8000u);
}

// The requests posted to the core and not yet taken, in order.
std::vector<ExecutionToken> takePosted(const Core& core) {
  std::vector<ExecutionToken> posted;
  while (const std::optional<CoreCommand> command =
             atomically([&](Transaction& tx) { return core.coreExecutorChan->tryRead(tx); }))
    posted.push_back(std::get<ExecuteCommand>(*command).executionToken);
  return posted;
}

// Interrupts written in one go reach a sleeping calculator before its
// executor takes the first nudge: each finds the thread asleep and nudges
// it. The first nudge tells the one stop; those after it find the thread
// stopped and run nothing: no run is told that no command asked for, and
// the thread's registers read as those of a stopped thread.
TEST_F(RunLoop, InterruptsInOneGoOfASleepingThreadTellOneStopAndNoRun) {
  for (const int interrupts : {2, 3})
    for (const Interpreter interpreter : {Interpreter::Console, Interpreter::MI}) {
      SCOPED_TRACE(std::to_string(interrupts) +
                   (interpreter == Interpreter::MI ? " interrupts (MI)" : " interrupts (console)"));
      load(straightLine, interpreter);
      setRunState(RunStateKind::Sleeping);
      for (int i = 0; i < interrupts; ++i)
        atomically([&](Transaction& tx) {
          requestStop(tx, driver, {*getThread(tx, driver, thread)}, token());
        });
      const std::vector<ExecutionToken> nudges = takePosted(core);
      ASSERT_EQ(nudges.size(), static_cast<std::size_t>(interrupts));
      for (const ExecutionToken& nudge : nudges)
        runTarget(services, config, driver, core, nudge,
                  nut::stateLocation(nut::testing::stateOf(core)), nut::stepNut, sliceRunner);
      const Texts told =
          interpreter == Interpreter::MI
              ? Texts{"AsyncStopped StopSignal interrupt at 32768"}
              : Texts{"AsyncStopped StopSignal interrupt at 32768", "AcceptingCommands true"};
      EXPECT_EQ(*log, told);
      EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
      EXPECT_FALSE(atomically([&](Transaction& tx) {
        return registersMove(tx, driver, *getThread(tx, driver, thread));
      }));
    }
}

// An interrupt that comes while the stop of the one before is being told
// (between the stop check that found the request and the stop's record,
// while the stop's place is looked up) is served by that stop, whether a
// sleeping thread's nudge or a running loop's slice tells it: the next run
// is left no request to stop at, and runs to its breakpoint.
TEST_F(RunLoop, AnInterruptThatComesAsTheStopIsToldIsServedByIt) {
  for (const bool asleep : {true, false}) {
    SCOPED_TRACE(asleep ? "a sleeping thread's nudge" : "a running loop's stop check");
    load(loopWithBreakpointAt8002, Interpreter::MI);
    bool interruptedAgain = false;
    atomically([&](Transaction& tx) {
      driver.rendezvous->upgradeLocationWithDisasm.write(
          tx, [&](const Driver&, const Core&, const Location& at) {
            if (!std::exchange(interruptedAgain, true))
              atomically([&](Transaction& inner) {
                requestStop(inner, driver, {*getThread(inner, driver, thread)}, token());
              });
            return at;
          });
    });
    if (asleep) {
      setRunState(RunStateKind::Sleeping);
      atomically([&](Transaction& tx) {
        requestStop(tx, driver, {*getThread(tx, driver, thread)}, token());
      });
      for (const ExecutionToken& nudge : takePosted(core))
        runTarget(services, config, driver, core, nudge,
                  nut::stateLocation(nut::testing::stateOf(core)), nut::stepNut, sliceRunner);
    } else {
      atomically([&](Transaction& tx) {
        driver.rendezvous->targetStop.write(tx, TargetStop{true, {thread}, token()});
      });
      run(Go{});
    }
    ASSERT_TRUE(interruptedAgain);
    EXPECT_EQ(std::ranges::count(*log, "AsyncStopped StopSignal interrupt at 32768"), 1);
    EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
    plantUser(1, 0x8002);
    log->clear();
    run(Go{});
    EXPECT_EQ(*log, (Texts{"AsyncRunning", "AsyncStopped BreakpointHit [1] at 32770"}));
  }
}

} // namespace
} // namespace run_loop_test
} // namespace vornale::debugger::target
