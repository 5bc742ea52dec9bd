#include "debugger/target/instruction_stepping.hpp"

#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/run_loop_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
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

class Stepping : public RunLoopTest {
protected:
  // `run`, with the core asked to stop once ten seconds have passed: a
  // step that would never end stops there and fails the checks after it,
  // not the suite at its time limit.
  void runBounded(ExecutionStrategy strategy) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::jthread deadline([&] {
      std::unique_lock lock(mutex);
      if (!ended.wait_for(lock, std::chrono::seconds(10), [&] { return done; }))
        atomically([&](Transaction& tx) {
          driver.rendezvous->targetStop.write(tx, TargetStop{true, {thread}, token()});
        });
    });
    run(std::move(strategy));
    {
      const std::lock_guard lock(mutex);
      done = true;
    }
    ended.notify_all();
  }
};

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
// executes the call first; when that step traps, no step breakpoint is
// planted. A routine that starts at the call's return address stands
// there in its own activation: it runs to its return, where the step
// ends, as GDB's ends only in the caller's frame.
TEST_F(Stepping, AStepOverStandingOnABreakpointAtACallStepsFirst) {
  struct Case {
    std::string name;
    const char* source;
    std::optional<std::uint16_t> breakpointInside;
    std::uint64_t stopsAt;
    std::string stop;
    // C once the step ends: 1 where the routine ran.
    std::uint64_t c;
    bool plantsStep;
  };
  const std::vector<Case> cases = {
      {"runs a routine at the return address to its return", callIntoTheNextWord, std::nullopt,
       0x8003, "AsyncStopped EndSteppingRange at 32771", 1, true},
      {"traps at the routine's first word", callAndReturn, 0x8005, 0x8005,
       "AsyncStopped BreakpointHit [2] at 32773", 0, false},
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
    EXPECT_EQ(nut::testing::stateOf(core)._c, c.c);
    EXPECT_EQ(*log,
              (Texts{"AcceptingCommands false", "AsyncRunning", c.stop, "AcceptingCommands true"}));
    EXPECT_EQ(breakpointsUpdated(), c.plantsStep);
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
  const SteppingContext context{services,     config,  driver,  core,
                                nut::stepNut, token(), nullptr, nullptr};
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
  const SteppingContext context{services,     config,  driver,  core,
                                nut::stepNut, token(), nullptr, nullptr};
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
                                },
                                nullptr};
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

// How a step tells a recursive activation's return from the first one's:
// by the target's count of open calls, by the frames' CFAs without it, or
// by neither, where the first arrival ends the step.
enum class Activations : std::uint8_t { Counted, Unwound, Neither };

struct ActivationCase {
  std::string name;
  Activations by;
  // The return stack's entries once the step ends.
  std::size_t left;
};

const ActivationCase activationCases[] = {
    {"by the count of open calls", Activations::Counted, 0},
    {"by the frames without it", Activations::Unwound, 0},
    {"by neither", Activations::Neither, 1},
};

TEST_F(Stepping, AStepOverARecursiveCallEndsWhenTheFirstActivationReturns) {
  for (const ActivationCase& c : activationCases) {
    SCOPED_TRACE(c.name);
    load(recursiveCall);
    if (c.by != Activations::Counted)
      driver.openCalls = nullptr;
    if (c.by == Activations::Unwound)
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
    EXPECT_EQ(nut::testing::stateOf(core)._stack.size(), c.left);
    EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                           "AsyncStopped EndSteppingRange at 32771", "AcceptingCommands true"}));
    EXPECT_FALSE(tableHoldsStep());
    EXPECT_FALSE(nut::watchingReturn(nut::testing::stateOf(core)));
  }
}

// A line step by single steps over the recursive call, REC without line
// rows, steps past the deeper activation's return as a step over does.
TEST_F(Stepping, ALineStepThroughARecursiveCallEndsWhenTheFirstActivationReturns) {
  for (const ActivationCase& c : activationCases) {
    SCOPED_TRACE(c.name);
    load(recursiveCall);
    if (c.by != Activations::Counted)
      driver.openCalls = nullptr;
    atomically([&](Transaction& tx) {
      driver.rendezvous->upgradeLocationSource.write(tx, SourceUpgrade(rowsAt({0x8003})));
      if (c.by == Activations::Unwound) {
        driver.rendezvous->unwindStack.write(tx, stackDepthFrames());
        driver.rendezvous->debugInfo.write(tx, std::make_shared<const kernel::ProgramDebugInfo>());
      }
    });
    run(SingleStep{});
    log->clear();
    run(untilARow());
    EXPECT_EQ(pc(), 0x8003u);
    EXPECT_EQ(nut::testing::stateOf(core)._stack.size(), c.left);
    EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                           "AsyncStopped EndSteppingRange at 32771", "AcceptingCommands true"}));
    EXPECT_FALSE(nut::watchingReturn(nut::testing::stateOf(core)));
  }
}

// A routine without line rows that calls itself until A, from 2, runs out,
// and then calls LINED, which has them: the deeper activation's call of
// LINED comes first. The fall-through into REC is its first activation.
constexpr const char* recursionIntoALinedCall = R"(
REC     .equ    0x8003
LINED   .equ    0x800a
        .section code
        ldi     2               ; 0x8000, two words
        a=c     x               ; 0x8002
        a=a-1   x               ; 0x8003: REC
        goc     out             ; 0x8004
        gosub   REC             ; 0x8005, two words
        gosub   LINED           ; 0x8007, two words
out:    rtn                     ; 0x8009
        c=c+1   w               ; 0x800a: LINED
        rtn                     ; 0x800b
)";

// The code of REC and of LINED.
std::optional<FullAddressRange> recAndLinedCode(const FullAddress& place) {
  const std::uint64_t a = run_loop_testing::addressOf(basicLocation(place));
  const auto from = [&place](std::uint64_t first, std::uint64_t last) {
    FullAddress start = place;
    start._address = Address{first};
    return FullAddressRange{start, Address{last}};
  };
  if (a >= 0x8003 && a <= 0x8009)
    return from(0x8003, 0x8009);
  if (a >= 0x800a && a <= 0x800b)
    return from(0x800a, 0x800b);
  return std::nullopt;
}

// A line step from REC's call of itself in the first activation follows
// the call, as GDB's step stays in the function's range in every
// activation: it stops where the deeper activation enters LINED, before
// LINED ever ran, two calls open.
TEST_F(Stepping, ALineStepWithoutLineRowsFollowsARecursiveCallToTheFirstLinedFunctionEntered) {
  load(recursionIntoALinedCall);
  kernel::ProgramDebugInfo info;
  info._functionCode = recAndLinedCode;
  atomically([&](Transaction& tx) {
    driver.rendezvous->upgradeLocationSource.write(tx, SourceUpgrade(rowsAt({0x800a})));
    driver.rendezvous->debugInfo.write(
        tx, std::make_shared<const kernel::ProgramDebugInfo>(std::move(info)));
  });
  for (int steps = 0; pc() != 0x8005; ++steps) {
    ASSERT_LT(steps, 10);
    run(SingleStep{});
  }
  log->clear();
  runBounded(untilARow());
  EXPECT_EQ(pc(), 0x800au);
  EXPECT_EQ(nut::openCalls(nut::testing::stateOf(core)), 2);
  EXPECT_EQ(nut::testing::stateOf(core)._c, 0x2u);
  EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                         "AsyncStopped EndSteppingRange at 32778", "AcceptingCommands true"}));
  EXPECT_FALSE(nut::watchingReturn(nut::testing::stateOf(core)));
}

// A routine that calls itself through one call until A, counting down from
// 6, runs out: seven activations, deeper than the return stack's four, so
// that the stack holds the same return address at every level and loses
// the oldest ones. The first activation is the fall-through into REC,
// with no call open; the one with two open returns to 0, as the stack has
// lost its return address by then.
constexpr const char* deepRecursion = R"(
REC     .equ    0x8004
        .section code
        clrabc                  ; 0x8000
        ldi     6               ; 0x8001, two words
        a=c     x               ; 0x8003
        a=a-1   x               ; 0x8004: REC
        rtn     c               ; 0x8005
        gosub   REC             ; 0x8006, two words
        c=c+1   x               ; 0x8008: the return address
        rtn                     ; 0x8009
)";

// The steps over the call by the activation that has `open` calls open:
// by an instruction step over it (the run to the return), by a line step
// through it (single steps) and by one over it. Each ends where that
// activation's callee returns, with as many calls open as at the call: at
// the return address, C counting from 6 the returns that came back that
// far, or at 0 for the ones with none and one open, whose callee's return
// address the stack lost, where the first return that finds the stack
// empty goes, one call left open.
TEST_F(Stepping, AStepOverARecursiveCallEndsInItsOwnActivationHoweverDeepTheRecursion) {
  struct Depth {
    std::int64_t open;
    std::uint64_t stop;
    std::uint64_t c;
    // The calls open where the step ends.
    std::int64_t left;
  };
  const Depth depths[] = {{0, 0x0000, 10, 1}, {1, 0x0000, 10, 1}, {2, 0x8008, 9, 2},
                          {3, 0x8008, 8, 3},  {4, 0x8008, 7, 4},  {5, 0x8008, 6, 5}};
  const LocationCriterion onARow = [](const Location& l) { return locationHasStepPoint(l); };
  const std::vector<std::pair<std::string, ExecutionStrategy>> steps = {
      {"nexti", StepOver{}},
      {"step", untilARow()},
      {"next", stepUntil(StepOver{}, onARow, [onARow](const Location&) { return onARow; })}};
  for (const auto& [stepName, strategy] : steps)
    for (const Depth& d : depths) {
      SCOPED_TRACE(stepName + " with " + std::to_string(d.open) + " open");
      load(deepRecursion);
      atomically([&](Transaction& tx) {
        driver.rendezvous->upgradeLocationSource.write(tx, SourceUpgrade(rowsAt({0x0000, 0x8008})));
      });
      for (int steps = 0;
           !(pc() == 0x8006 && nut::openCalls(nut::testing::stateOf(core)) == d.open); ++steps) {
        ASSERT_LT(steps, 100) << "the call with " << d.open << " open is never reached";
        run(SingleStep{});
      }
      log->clear();
      runBounded(strategy);
      EXPECT_EQ(pc(), d.stop);
      EXPECT_EQ(nut::openCalls(nut::testing::stateOf(core)), d.left);
      EXPECT_EQ(nut::testing::stateOf(core)._c, d.c);
      EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                             "AsyncStopped EndSteppingRange at " + std::to_string(d.stop),
                             "AcceptingCommands true"}));
      EXPECT_FALSE(tableHoldsStep());
      EXPECT_FALSE(nut::watchingReturn(nut::testing::stateOf(core)));
    }
}

// Routines that end the call other than by a return to its return address:
// SKIP takes the return address off, adds one and returns past the word
// after the call (a routine that reads the words after its call as
// arguments does so), JUMPS does the same by a computed jump, and the
// relative jump sequence's routine at 0x23D0 drops its return address and
// jumps to the sequence's target (0x8010, as its third word says). A step
// over the call ends there, by an instruction step and by a line step
// through the call. A step that ran on past any would put the calculator
// to sleep at the next word.
constexpr const char* callsThatEndElsewhere = R"(
SKIP    .equ    0x800A
GOL0    .equ    0x23D0
JUMPS   .equ    0x8019
        .section code
        clrabc                  ; 0x8000
        gosub   SKIP            ; 0x8001, two words
        .con    0x3ff           ; 0x8003: read as an argument
        a=a+1   x               ; 0x8004: SKIP returns here
        powoff                  ; 0x8005, two words
        gosub   GOL0            ; 0x8007, two words
        .con    0x010           ; 0x8009: the target 0x8010
        c=stk                   ; 0x800a: SKIP
        c=c+1   m               ; 0x800b
        stk=c                   ; 0x800c
        rtn                     ; 0x800d
        nop                     ; 0x800e
        nop                     ; 0x800f
        a=a+1   x               ; 0x8010: the target
        powoff                  ; 0x8011, two words
        gosub   JUMPS           ; 0x8013, two words
        .con    0x3ff           ; 0x8015: read as an argument
        a=a+1   x               ; 0x8016: JUMPS jumps here
        powoff                  ; 0x8017, two words
        c=stk                   ; 0x8019: JUMPS
        c=c+1   m               ; 0x801a
        gotoc                   ; 0x801b
)";

// The relative jump sequence's routine, placed at 0x23D0.
constexpr const char* relativeJumpRoutine = R"(
TARGET  .equ    0x8010
        .section code
        spopnd
        golong  TARGET
)";

TEST_F(Stepping, AStepOverACallEndsWhereTheCallEndsPastItsReturnAddress) {
  const auto routine = nut::testing::assembledCode(relativeJumpRoutine);
  ASSERT_TRUE(routine.has_value()) << routine.error();
  struct Case {
    std::string name;
    // The call's address.
    std::uint16_t call;
    std::uint64_t stop;
  };
  const Case cases[] = {{"a return past the word after the call", 0x8001, 0x8004},
                        {"a relative jump sequence", 0x8007, 0x8010},
                        {"a computed jump past the word after the call", 0x8013, 0x8016}};
  for (const Case& c : cases)
    for (const bool lineStep : {false, true}) {
      SCOPED_TRACE(c.name + (lineStep ? " by a line step" : " by an instruction step"));
      load(callsThatEndElsewhere);
      core.coreStateVar->modify([&](const CoreState& state) {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> words;
        for (std::size_t k = 0; k < routine->size(); ++k)
          words.emplace_back(static_cast<std::uint16_t>(0x23D0 + k), (*routine)[k]);
        CoreState placed = nut::testing::withWords(state, words);
        // At the call as an instruction before it leaves the processor.
        placed._pc = c.call;
        placed._carry = false;
        placed._cpuMode = nut::CpuMode::Safe;
        return placed;
      });
      atomically([&](Transaction& tx) {
        driver.rendezvous->upgradeLocationSource.write(
            tx, SourceUpgrade(rowsAt({0x8004, 0x8010, 0x8016})));
      });
      run(lineStep ? untilARow() : ExecutionStrategy{StepOver{}});
      EXPECT_EQ(pc(), c.stop);
      EXPECT_EQ(nut::openCalls(nut::testing::stateOf(core)), 0);
      EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                             "AsyncStopped EndSteppingRange at " + std::to_string(c.stop),
                             "AcceptingCommands true"}));
      EXPECT_FALSE(tableHoldsStep());
    }
}

// Where the call's return lands is arrived at as by a single step: a
// breakpoint there ends the step over the call as its hit, at the return
// address and past it alike.
TEST_F(Stepping, ABreakpointWhereTheCallsReturnLandsEndsTheStepAsItsHit) {
  struct Case {
    std::string name;
    const char* source;
    std::uint16_t landing;
  };
  const Case cases[] = {{"at the return address", callAndReturn, 0x8003},
                        {"past the word after the call", callsThatEndElsewhere, 0x8004}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.source);
    run(SingleStep{});
    plantUser(2, c.landing);
    log->clear();
    run(StepOver{});
    EXPECT_EQ(pc(), c.landing);
    EXPECT_EQ(*log, (Texts{"AcceptingCommands false", "AsyncRunning",
                           "AsyncStopped BreakpointHit [2] at " + std::to_string(c.landing),
                           "AcceptingCommands true"}));
    EXPECT_FALSE(tableHoldsStep());
    EXPECT_FALSE(nut::watchingReturn(nut::testing::stateOf(core)));
  }
}

} // namespace
} // namespace vornale::debugger::target
