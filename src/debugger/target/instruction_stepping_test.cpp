#include "debugger/target/instruction_stepping.hpp"

#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/run_loop_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vornale::debugger::target {
namespace {

using namespace kernel::interaction;
using run_loop_testing::RunLoopTest;
using Texts = std::vector<std::string>;

constexpr const char* straightLine = R"(
        .section code
        clrabc                  ; 0x8000
        c=c+1   w               ; 0x8001
        c=c+1   w               ; 0x8002
        c=c+1   w               ; 0x8003
        c=c+1   w               ; 0x8004
        c=c+1   w               ; 0x8005
)";

// A call whose routine starts right at its return address.
constexpr const char* callIntoTheNextWord = R"(
NEXT    .equ    0x8003
        .section code
        clrabc                  ; 0x8000
        gosub   NEXT            ; 0x8001, two words
        c=c+1   w               ; 0x8003: NEXT
        rtn                     ; 0x8004
)";

// A call to a routine further on.
constexpr const char* callAndReturn = R"(
INCC    .equ    0x8005
        .section code
        clrabc                  ; 0x8000
        gosub   INCC            ; 0x8001, two words
        a=a+c   w               ; 0x8003
        c=c+1   w               ; 0x8004
        c=c+1   w               ; 0x8005: INCC
        rtn                     ; 0x8006
)";

class Stepping : public RunLoopTest {};

TEST_F(Stepping, APendingStopRequestExecutesNothing) {
  load(straightLine);
  atomically([&](Transaction& tx) {
    driver.rendezvous->targetStop.write(tx, TargetStop{true, {thread}, token()});
  });
  run(SingleStep{});
  EXPECT_EQ(pc(), 0x8000u);
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                         "AsyncStopped StopSignal interrupt at 32768", "AcceptingCommands true"}));
}

TEST_F(Stepping, ABreakpointWordWhereNoneIsWantedStopsOnceAsAFalseBreakpoint) {
  load(straightLine);
  core.coreStateVar->modify([](const CoreState& state) {
    return nut::testing::withWords(
        state, {{0x8000, static_cast<std::uint16_t>(nut::nutSoftBreakpointOpcode)}});
  });
  run(SingleStep{}, 3);
  EXPECT_EQ(std::ranges::count_if(
                *log, [](const std::string& text) { return text.starts_with("AsyncStopped"); }),
            1);
  EXPECT_EQ(std::ranges::count(
                *log, "AsyncStopped StopSignal spurious soft breakpoint instruction at 32768"),
            1);
  EXPECT_EQ(pc(), 0x8000u);
  EXPECT_EQ(runState(), RunState{RunStateKind::Stopped});
}

TEST_F(Stepping, AStepOverANonCallIsASingleStep) {
  Texts singleStepped;
  std::uint64_t afterSingleStep = 0;
  for (const ExecutionStrategy& strategy :
       {ExecutionStrategy{SingleStep{}}, ExecutionStrategy{StepOver{}}}) {
    load(straightLine);
    run(strategy, 2);
    if (std::holds_alternative<SingleStep>(strategy)) {
      singleStepped = *log;
      afterSingleStep = pc();
    }
  }
  EXPECT_EQ(*log, singleStepped);
  EXPECT_EQ(pc(), afterSingleStep);
  EXPECT_EQ(pc(), 0x8002u);
}

TEST_F(Stepping, ACountOfThreeTakesThreeStepsAndEndsOnce) {
  load(straightLine);
  run(SingleStep{}, 3);
  EXPECT_EQ(pc(), 0x8003u);
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                         "AsyncStopped EndSteppingRange at 32771", "AcceptingCommands true"}));
}

// Stopped at a breakpoint on a call (reported already), a step over
// executes the call first; when that step traps or reaches the return
// address, no step breakpoint is planted.
TEST_F(Stepping, AStepOverStandingOnABreakpointAtACallStepsFirst) {
  struct Case {
    std::string name;
    const char* source;
    std::optional<std::uint16_t> breakpointInside;
    std::uint64_t stopsAt;
    std::string stop;
  };
  const std::vector<Case> cases = {
      {"reaches the return address", callIntoTheNextWord, std::nullopt, 0x8003,
       "AsyncStopped EndSteppingRange at 32771"},
      {"traps at the routine's first word", callAndReturn, 0x8005, 0x8005,
       "AsyncStopped BreakpointHit [2] at 32773"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.source);
    run(SingleStep{});
    plantUser(1, 0x8001);
    seenAt(1, 0x8001);
    if (c.breakpointInside)
      plantUser(2, *c.breakpointInside);
    atomically([&](Transaction& tx) { driver.rendezvous->breakpointsUpdated.write(tx, false); });
    log->clear();
    run(StepOver{});
    EXPECT_EQ(pc(), c.stopsAt);
    EXPECT_EQ(*log,
              (Texts{"AcceptingCommands false", "AsyncRunning", c.stop, "AcceptingCommands true"}));
    EXPECT_FALSE(breakpointsUpdated());
    EXPECT_FALSE(tableHoldsStep());
  }
}

// A source step's criterion holds at chosen addresses; only the steps that
// reach one of them count.
TEST_F(Stepping, ASourceStepEndsAtTheLocationThatMeetsItsCriterionForTheCount) {
  for (const ExecutionStrategy& inner :
       {ExecutionStrategy{SingleStep{}}, ExecutionStrategy{StepOver{}}}) {
    load(straightLine);
    const std::set<std::uint64_t> met = {0x8002, 0x8004};
    const LocationCriterion criterion = [met](const Location& reached) {
      return met.contains(run_loop_testing::addressOf(reached));
    };
    run(stepUntil(inner, criterion, [criterion](const Location&) { return criterion; }), 2);
    EXPECT_EQ(pc(), 0x8004u);
    EXPECT_EQ(std::ranges::count(*log, "AsyncStopped EndSteppingRange at 32772"), 1);
  }
}

// Frames handed out by a test unwinder for chosen addresses.
TEST_F(Stepping, TheCurrentFrameIsFrameZeroOfTheInstalledUnwinder) {
  load(straightLine);
  const SteppingContext context{services, config, driver, core, nut::stepNut, token(), nullptr};
  const Location at = nut::stateLocation(nut::testing::stateOf(core));
  EXPECT_FALSE(currentFrameAt(context, at).has_value());

  const FullAddress cfa = nut::testing::dataAt(0x10);
  atomically([&](Transaction& tx) {
    driver.rendezvous->unwindStack.write(
        tx, StackUnwinder{[cfa](const DebuggerConfig&, const kernel::ProgramDebugInfo&,
                                const frame::ViewFunction&, const Core&, const Location& x) {
          std::map<FrameId, Frame> frames;
          if (run_loop_testing::addressOf(x) == 0x8000)
            frames.emplace(FrameId{0}, Frame{x, {}, cfa, std::nullopt, std::nullopt});
          return frames;
        }});
  });
  EXPECT_FALSE(currentFrameAt(context, at).has_value()) << "no debug information";

  atomically([&](Transaction& tx) {
    driver.rendezvous->debugInfo.write(tx, test_support::placeholder<kernel::ProgramDebugInfo>());
  });
  const std::optional<Frame> frame = currentFrameAt(context, at);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->frameCFA, cfa);
  EXPECT_FALSE(currentFrameAt(context, test_support::at(0x8001)).has_value());
}

// A restart put a new program's thread on the core under the step: the
// step ends before its instruction, announcing nothing.
TEST_F(Stepping, AStepWhoseProgramWasKilledEndsBeforeItsInstruction) {
  load(straightLine);
  setRunState(Starting(RunStateKind::Running));
  const SteppingContext context{services, config, driver, core, nut::stepNut, token(), nullptr};
  const Location at = nut::stateLocation(nut::testing::stateOf(core));
  const StepOutcome reached = singleStepCore(context, StepOutcome{RunStateKind::Running, at});
  EXPECT_EQ(reached.runState, RunState{RunStateKind::Stopped});
  EXPECT_EQ(pc(), run_loop_testing::addressOf(at));
  EXPECT_TRUE(log->empty());
}

TEST_F(Stepping, AStepOverACallStopsAtItsReturnAddress) {
  load(callAndReturn);
  run(SingleStep{});
  log->clear();
  run(StepOver{});
  EXPECT_EQ(pc(), 0x8003u);
  EXPECT_EQ(nut::testing::stateOf(core)._c, 1u) << "the routine ran";
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                         "AsyncStopped EndSteppingRange at 32771", "AcceptingCommands true"}));
  EXPECT_FALSE(tableHoldsStep());
  EXPECT_TRUE(nut::testing::stateOf(core)._stack.empty());
}

// The stepper itself tells the arrival at the step breakpoint.
TEST_F(Stepping, TheRunOfAStepOverStopsAtTheStepPoint) {
  load(callAndReturn);
  run(SingleStep{});
  atomically([&](Transaction& tx) { test_support::serveCoresThread(tx, driver, core); });
  const SteppingContext context{services,
                                config,
                                driver,
                                core,
                                nut::stepNut,
                                token(),
                                [&](const BreakpointLocations& locations, const Location& from) {
                                  return stepOutcome(runUntilStop(config, driver, core, token(),
                                                                  sliceRunner, locations, from));
                                }};
  const StepOutcome reached = stepOverCore(
      context, StepOutcome{RunStateKind::Running, nut::stateLocation(nut::testing::stateOf(core))});
  EXPECT_EQ(reached.runState, RunState{RunStateKind::HitStepPoint});
  EXPECT_EQ(run_loop_testing::addressOf(reached.location), 0x8003u);
  EXPECT_FALSE(tableHoldsStep());
  EXPECT_TRUE(breakpointsUpdated());
}

TEST_F(Stepping, AUserBreakpointInsideTheCallEndsTheStepOverThere) {
  load(callAndReturn);
  run(SingleStep{});
  plantUser(2, 0x8006);
  log->clear();
  run(StepOver{});
  EXPECT_EQ(pc(), 0x8006u);
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                         "AsyncStopped BreakpointHit [2] at 32774", "AcceptingCommands true"}));
  EXPECT_FALSE(tableHoldsStep());
}

// A completion that gives the addresses line rows, and no others.
SourceUpgrade rowsAt(std::set<std::uint64_t> rows) {
  return [rows = std::move(rows)](const Location& l) {
    Location completed = l;
    if (rows.contains(run_loop_testing::addressOf(l)))
      completed.locPos = common::Pos<info::SourceFileInfo>{
          info::SourceFileInfo{"l.s", std::nullopt, false, ""}, 1, 1};
    return completed;
  };
}

// A line step by single steps to the next line row.
ExecutionStrategy untilARow() {
  const LocationCriterion onARow = [](const Location& l) { return locationHasStepPoint(l); };
  return stepUntil(SingleStep{}, onARow, [onARow](const Location&) { return onARow; });
}

// A call into a routine that calls another, LINED; only the places of a
// test's choice have line rows.
constexpr const char* callThroughARoutine = R"(
ROUT    .equ    0x8005
LINED   .equ    0x8008
        .section code
        clrabc                  ; 0x8000
        gosub   ROUT            ; 0x8001, two words
        a=a+c   w               ; 0x8003: the return address
        rtn                     ; 0x8004
        gosub   LINED           ; 0x8005: ROUT
        rtn                     ; 0x8007
        c=c+1   w               ; 0x8008: LINED
        rtn                     ; 0x8009
)";

// A source-line step by single steps enters a call whose first word is on a
// line row, and runs one whose first word is on none on to its return,
// whatever the routine calls; a breakpoint in it stops the run there.
TEST_F(Stepping, ALineStepEntersOnlyACallWhoseCodeStartsOnALineRow) {
  struct Case {
    std::string what;
    std::set<std::uint64_t> rows;
    std::optional<std::uint16_t> breakpoint;
    std::uint64_t stop;
    std::string told;
  };
  const std::vector<Case> cases = {
      {"a routine without rows",
       {0x8003, 0x8008},
       std::nullopt,
       0x8003,
       "AsyncStopped EndSteppingRange at 32771"},
      {"a routine with rows",
       {0x8003, 0x8005, 0x8008},
       std::nullopt,
       0x8005,
       "AsyncStopped EndSteppingRange at 32773"},
      {"a breakpoint in LINED",
       {0x8003, 0x8008},
       0x8008,
       0x8008,
       "AsyncStopped BreakpointHit [2] at 32776"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(callThroughARoutine);
    atomically([&](Transaction& tx) {
      driver.rendezvous->upgradeLocationSource.write(tx, SourceUpgrade(rowsAt(c.rows)));
    });
    run(SingleStep{});
    if (c.breakpoint)
      plantUser(2, *c.breakpoint);
    log->clear();
    run(untilARow());
    EXPECT_EQ(pc(), c.stop);
    EXPECT_EQ(*log,
              (Texts{"AcceptingCommands false", "AsyncRunning", c.told, "AcceptingCommands true"}));
    EXPECT_FALSE(tableHoldsStep());
  }
}

// The routine calls itself once through the same call, so that the deeper
// activation returns to the same address first.
constexpr const char* recursiveCall = R"(
REC     .equ    0x8005
        .section code
        clrabc                  ; 0x8000
call:   gosub   REC             ; 0x8001, two words
        a=a+c   w               ; 0x8003: the return address
        rtn                     ; 0x8004
        ?a#0    w               ; 0x8005: REC; carry from the second activation on
        goc     out             ; 0x8006
        a=a+1   w               ; 0x8007
        gonc    call            ; 0x8008: the deeper activation
out:    rtn                     ; 0x8009
)";

// Frames whose canonical frame address is the depth of the return stack,
// all in one function.
StackUnwinder stackDepthFrames() {
  return [](const DebuggerConfig&, const kernel::ProgramDebugInfo&, const frame::ViewFunction&,
            const Core& core, const Location& x) {
    const std::size_t depth = nut::testing::stateOf(core)._stack.size();
    std::map<FrameId, Frame> frames;
    frames.emplace(FrameId{0},
                   Frame{x, {}, nut::testing::dataAt(depth), std::nullopt, FrameFunction{1, {}}});
    return frames;
  };
}

TEST_F(Stepping, AStepOverARecursiveCallEndsWhenTheFirstActivationReturns) {
  for (const bool unwound : {true, false}) {
    SCOPED_TRACE(unwound ? "with frames" : "without frames");
    load(recursiveCall);
    if (unwound)
      atomically([&](Transaction& tx) {
        driver.rendezvous->unwindStack.write(tx, stackDepthFrames());
        driver.rendezvous->debugInfo.write(tx,
                                           test_support::placeholder<kernel::ProgramDebugInfo>());
      });
    run(SingleStep{});
    log->clear();
    run(StepOver{});
    EXPECT_EQ(pc(), 0x8003u);
    // The deeper activation's return leaves the first one's on the stack.
    EXPECT_EQ(nut::testing::stateOf(core)._stack.size(), unwound ? 0u : 1u);
    EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                           "AsyncStopped EndSteppingRange at 32771", "AcceptingCommands true"}));
    EXPECT_FALSE(tableHoldsStep());
  }
}

// A line step by single steps over the recursive call, REC without line
// rows, steps past the deeper activation's return as a step over does.
TEST_F(Stepping, ALineStepThroughARecursiveCallEndsWhenTheFirstActivationReturns) {
  for (const bool unwound : {true, false}) {
    SCOPED_TRACE(unwound ? "with frames" : "without frames");
    load(recursiveCall);
    atomically([&](Transaction& tx) {
      driver.rendezvous->upgradeLocationSource.write(tx, SourceUpgrade(rowsAt({0x8003})));
      if (unwound) {
        driver.rendezvous->unwindStack.write(tx, stackDepthFrames());
        driver.rendezvous->debugInfo.write(tx, std::make_shared<const kernel::ProgramDebugInfo>());
      }
    });
    run(SingleStep{});
    log->clear();
    run(untilARow());
    EXPECT_EQ(pc(), 0x8003u);
    EXPECT_EQ(nut::testing::stateOf(core)._stack.size(), unwound ? 0u : 1u);
    EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                           "AsyncStopped EndSteppingRange at 32771", "AcceptingCommands true"}));
  }
}

} // namespace
} // namespace vornale::debugger::target
