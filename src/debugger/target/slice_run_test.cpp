#include "debugger/target/slice_run.hpp"

#include "debugger/nut/executor.hpp"
#include "debugger/nut/step_functions.hpp"
#include "debugger/nut/test_program.hpp"
#include "debugger/target/slice_run_test_support.hpp"
#include "debugger/target/without_breakpoints.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::debugger::target {
namespace {

using namespace kernel::interaction;
using nut::testing::codeAt;
using nut::testing::programStart;
using test_support::NutTarget;
using test_support::softBreakpoint;
using test_support::userBreakpoint;

// Never leaves the loop: the test before the jump always clears the carry.
constexpr const char* loopSource = R"(
        .section code
        clrabc                  ; 0x8000
loop:   a=a+1   w               ; 0x8001
        c=a+c   m               ; 0x8002
        b=a     w               ; 0x8003
        ?c#0    s               ; 0x8004
        gonc    loop            ; 0x8005
)";

constexpr std::uint16_t loopStart = 0x8001;
constexpr std::uint16_t copyToB = 0x8003;
// Past the program's end, never reached.
constexpr std::uint16_t outside = 0x8010;

nut::NutState loopState() {
  auto state = nut::testing::programState(loopSource);
  if (!state)
    ADD_FAILURE() << state.error();
  return state ? *state : nut::testing::newState();
}

std::vector<UBaseVal> loopWords() {
  const auto words = nut::testing::assembledCode(loopSource);
  return words ? std::vector<UBaseVal>(words->begin(), words->end()) : std::vector<UBaseVal>{};
}

std::string stopText(const kernel::Signal& signal) {
  return "AsyncStopped StopSignal " + kernel::signalMeaning(signal);
}

std::pair<RunState, std::uint64_t> outcome(const StopPair& stop) {
  return {stop.first, stop.second.locAdr._address._unAddress};
}

class SliceRun : public testing::Test {
protected:
  StopPair slice(NutTarget& t) const {
    return runSliceTarget(services, t.config, t.driver, t.core, token,
                          nut::stateLocation(nut::testing::stateOf(t.core)), nut::sliceNut,
                          nut::stepNut);
  }

  StopPair run(NutTarget& t, const SliceFunction& sliceFunction = nut::sliceNut) const {
    const SliceRunner runner =
        unpacedSliceRunner(services, t.config, t.driver, t.core, sliceFunction, nut::stepNut);
    return runUntilStop(t.config, t.driver, t.core, token, runner, t.locations(),
                        nut::stateLocation(nut::testing::stateOf(t.core)));
  }

  // The program's words as the CPU would execute them now.
  std::vector<UBaseVal> romNow(const NutTarget& t) const {
    std::vector<UBaseVal> words;
    for (std::uint16_t address = programStart; address < programStart + loopWords().size();
         ++address)
      words.push_back(t.romWord(address));
    return words;
  }

  void setStopRequest(const NutTarget& t, std::set<ThreadId> threads,
                      const TokenPlus& requester) const {
    atomically([&](Transaction& tx) {
      t.driver.rendezvous->targetStop.write(tx, {true, std::move(threads), requester});
    });
  }

  ExpressionServices services;
  TokenPlus token{numToken(7), nullptr, nullptr, std::nullopt};
  NutTarget target{loopState()};
};

TEST_F(SliceRun, PendingStopRequestEndsTheRunBeforeAnything) {
  target.setTable({userBreakpoint(1, outside)});
  target.raiseUpdated();
  const TokenPlus requester{numToken(9), nullptr, nullptr, std::nullopt};
  setStopRequest(target, {target.thread}, requester);
  const nut::NutState before = nut::testing::stateOf(target.core);

  EXPECT_EQ(outcome(slice(target)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::Stopped, programStart}));

  const nut::NutState after = nut::testing::stateOf(target.core);
  EXPECT_EQ(after._pc, before._pc);
  EXPECT_EQ(after._cycles, before._cycles);
  EXPECT_EQ(target.calls->breakpointOperations(), 0);
  EXPECT_EQ(target.calls->bankSnapshots, 0);
  const std::vector<TokenNotification> posted = test_support::takeNotifications(target.driver);
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(posted[0].first, numToken(9));
  EXPECT_EQ(test_support::describeStop(posted[0].second), stopText(kernel::Interrupt{}));
}

TEST_F(SliceRun, StopRequestForAnotherThreadLetsTheSliceRun) {
  setStopRequest(target, {ThreadId{99}}, token);
  const std::uint64_t cyclesBefore = nut::testing::stateOf(target.core)._cycles;
  EXPECT_EQ(slice(target).first, RunState{RunStateKind::Running});
  EXPECT_EQ(nut::testing::stateOf(target.core)._cycles, cyclesBefore + nut::sliceLength);
  EXPECT_TRUE(target.posted().empty());
  const TargetStop pending =
      atomically([&](Transaction& tx) { return target.driver.rendezvous->targetStop.read(tx); });
  EXPECT_TRUE(std::get<0>(pending));
}

// The program was killed under the run: its thread is gone from the core,
// or a restart put a new one there that is still starting. The run ends
// before the slice, announcing nothing, and a stop request for the new
// program stays for that program's own run.
TEST_F(SliceRun, RunWhoseProgramWasKilledEndsSilently) {
  const std::function<void(Transaction&, const NutTarget&)> kills[] = {
      [](Transaction& tx, const NutTarget& t) {
        threadTerminated(tx, t.driver, *getThread(tx, t.driver, t.thread));
      },
      [](Transaction& tx, const NutTarget& t) {
        updateThread(tx, t.driver, t.thread, [](kernel::Thread thread) {
          thread.threadRunState = std::make_shared<const RunState>(Starting(RunStateKind::Running));
          return thread;
        });
      },
  };
  for (const auto& kill : kills) {
    NutTarget t{loopState()};
    atomically([&](Transaction& tx) { kill(tx, t); });
    test_support::takeNotifications(t.driver);
    setStopRequest(t, {t.thread}, token);
    const std::uint64_t cyclesBefore = nut::testing::stateOf(t.core)._cycles;
    EXPECT_EQ(outcome(slice(t)),
              (std::pair<RunState, std::uint64_t>{RunStateKind::Stopped, programStart}));
    EXPECT_EQ(nut::testing::stateOf(t.core)._cycles, cyclesBefore);
    EXPECT_TRUE(test_support::takeNotifications(t.driver).empty());
    const TargetStop pending =
        atomically([&](Transaction& tx) { return t.driver.rendezvous->targetStop.read(tx); });
    EXPECT_TRUE(std::get<0>(pending));
  }
}

TEST_F(SliceRun, RaisedUpdateLiftsTheOldWordsAndWritesTheNewMap) {
  target.setTable({userBreakpoint(1, copyToB)});
  target.plant();
  target.setTable({userBreakpoint(2, outside)});
  target.raiseUpdated();

  // The old word inside the loop is gone before the slice: it runs free.
  EXPECT_EQ(slice(target).first, RunState{RunStateKind::Running});

  const BreakpointLocations expected = {{codeAt(outside), {kernel::BPNo{2}}}};
  Rendezvous& rendezvous = *target.driver.rendezvous;
  EXPECT_FALSE(atomically([&](Transaction& tx) { return rendezvous.breakpointsUpdated.read(tx); }));
  EXPECT_EQ(target.installed(), expected);
  EXPECT_EQ(target.restoreList(), (AddressWords{{codeAt(outside), 0}}));
  EXPECT_EQ(target.calls->resets,
            (std::vector<AddressWords>{{{codeAt(copyToB), loopWords().at(3)}}}));
  EXPECT_EQ(target.romWord(copyToB), loopWords().at(3));
  EXPECT_EQ(target.romWord(outside), softBreakpoint);
}

// A changed table writes only the addresses that changed: the word of the
// one that left goes, the new one's comes, the one that stays is not
// touched; the restore list holds one entry for each written address, in
// address order.
TEST_F(SliceRun, RaisedUpdateWritesOnlyTheAddressesThatChanged) {
  constexpr std::uint16_t stays = 0x8011;
  target.setTable(
      {userBreakpoint(1, copyToB), userBreakpoint(2, outside), userBreakpoint(3, stays)});
  target.plant();
  target.calls->sets = 0;
  target.setTable({userBreakpoint(3, stays), userBreakpoint(4, loopStart)});
  target.raiseUpdated();

  EXPECT_EQ(slice(target).first, RunState{RunStateKind::HitBreakpoint});

  EXPECT_EQ(target.calls->resets, (std::vector<AddressWords>{{{codeAt(copyToB), loopWords().at(3)},
                                                              {codeAt(outside), 0}}}));
  EXPECT_EQ(target.calls->sets, 1);
  EXPECT_EQ(target.restoreList(),
            (AddressWords{{codeAt(loopStart), loopWords().at(1)}, {codeAt(stays), 0}}));
  EXPECT_EQ(target.installed(), target.locations());
  EXPECT_EQ(target.romWord(copyToB), loopWords().at(3));
  EXPECT_EQ(target.romWord(outside), 0U);
  EXPECT_EQ(target.romWord(stays), softBreakpoint);
}

TEST_F(SliceRun, LoweredUpdateCallsNoBreakpointOperation) {
  target.setTable({userBreakpoint(1, outside)});
  target.plant();
  const int before = target.calls->breakpointOperations();
  EXPECT_EQ(slice(target).first, RunState{RunStateKind::Running});
  EXPECT_EQ(target.calls->breakpointOperations(), before);
  EXPECT_EQ(target.romWord(outside), softBreakpoint);
}

TEST_F(SliceRun, BankTableIsTakenOnlyForARaisedUpdate) {
  target.setTable({userBreakpoint(1, outside)});
  target.plant();
  const int before = target.calls->bankSnapshots;
  EXPECT_EQ(slice(target).first, RunState{RunStateKind::Running});
  EXPECT_EQ(target.calls->bankSnapshots, before);
  target.raiseUpdated();
  EXPECT_EQ(slice(target).first, RunState{RunStateKind::Running});
  EXPECT_EQ(target.calls->bankSnapshots, before + 1);
}

// The slice runs on the core's state where it stands: what it did before
// failing stays, and the core's cell is free for the next user.
TEST_F(SliceRun, FailingSliceKeepsTheStepsItCompleted) {
  const SliceFunction failsAfterThreeSteps = [](CoreState& state) -> StopPair {
    nut::multiStep(3, state);
    throw std::runtime_error("slice failed");
  };
  const std::uint64_t cyclesBefore = nut::testing::stateOf(target.core)._cycles;
  EXPECT_THROW(runSliceTarget(services, target.config, target.driver, target.core, token,
                              nut::stateLocation(nut::testing::stateOf(target.core)),
                              failsAfterThreeSteps, nut::stepNut),
               std::runtime_error);
  const nut::NutState after = nut::testing::stateOf(target.core);
  EXPECT_EQ(after._cycles, cyclesBefore + 3);
  EXPECT_EQ(after._pc, loopStart + 2);
}

// The breakpoint's ignore count lets the hit pass: the word under it runs
// with its own word lifted, alone, and written again; the words of the
// breakpoints elsewhere stay where they are.
TEST_F(SliceRun, BreakpointThatDoesNotStopIsPassedWithItsOwnWord) {
  kernel::Breakpoint ignored = userBreakpoint(1, copyToB);
  ignored.bpIgnoreCount = 1;
  target.setTable({ignored, userBreakpoint(2, outside), userBreakpoint(3, 0x8F00)});
  target.plant();
  const AddressWords written = target.restoreList();
  const int sets = target.calls->sets;

  EXPECT_EQ(outcome(slice(target)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::Running, copyToB + 1}));

  const nut::NutState after = nut::testing::stateOf(target.core);
  EXPECT_EQ(after._b, 1U);
  EXPECT_EQ(target.romWord(copyToB), softBreakpoint);
  EXPECT_EQ(target.calls->resets,
            (std::vector<AddressWords>{{{codeAt(copyToB), loopWords().at(3)}}}));
  EXPECT_EQ(target.calls->sets, sets + 1);
  EXPECT_EQ(target.romWord(outside), softBreakpoint);
  EXPECT_EQ(target.romWord(0x8F00), softBreakpoint);
  EXPECT_EQ(target.restoreList(), written);
  EXPECT_EQ(target.installed(), target.locations());
  EXPECT_EQ(getCurrentBreakpoints(target.driver).at(kernel::BPNo{1}).bpIgnoreCount, 0);
  EXPECT_TRUE(target.posted().empty());
}

TEST_F(SliceRun, SleepingEndsTheRunWithTheWordsLiftedAndNoNotification) {
  auto sleeper = nut::testing::programState(R"(
        .section code
        a=a+1   w
        powoff
)");
  ASSERT_TRUE(sleeper) << sleeper.error();
  NutTarget t{*sleeper};
  t.setTable({userBreakpoint(1, outside)});
  EXPECT_EQ(run(t).first, RunState{RunStateKind::Sleeping});
  EXPECT_TRUE(t.restoreList().empty());
  EXPECT_TRUE(t.installed().empty());
  EXPECT_EQ(t.romWord(outside), 0U);
  EXPECT_TRUE(t.posted().empty());
}

TEST_F(SliceRun, TrapOnARemoteTargetIsAnnouncedOnceAndLiftsNothing) {
  NutTarget remote{loopState(), true};
  remote.setTable({userBreakpoint(1, outside)});
  const SliceFunction illegal = [](CoreState& state) {
    return StopPair{RunStateKind::IllegalInstr, nut::stateLocation(state)};
  };

  EXPECT_EQ(run(remote, illegal).first, RunState{RunStateKind::IllegalInstr});

  const std::vector<TokenNotification> posted = test_support::takeNotifications(remote.driver);
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(posted[0].first, token.token);
  EXPECT_EQ(test_support::describeStop(posted[0].second),
            stopText(kernel::IllegalInstructionSignal{}));
  EXPECT_TRUE(remote.calls->resets.empty());
  EXPECT_EQ(remote.romWord(outside), softBreakpoint);
  EXPECT_FALSE(remote.installed().empty());
}

// A program with a loop and two breakpoints in it, run by runUntilStop as
// the target run loop does for `continue`.
class ProgramRun : public SliceRun {
protected:
  ProgramRun() { target.setTable({userBreakpoint(1, loopStart), userBreakpoint(2, copyToB)}); }

  void expectCleanAfterRun() const {
    EXPECT_EQ(romNow(target), loopWords());
    EXPECT_TRUE(target.restoreList().empty());
    EXPECT_TRUE(target.installed().empty());
  }

  // The start of a `continue` at a reported breakpoint: the stop analysis
  // passes it with one direct step, as the target run loop asks.
  StopPair passReportedBreakpoint() const {
    const ContinueRequest direct{nut::stepNut,
                                 [](const std::function<StopPair()>& action) { return action(); }};
    return inspectBreakpoints(
        services, target.config, target.driver, target.core, token, direct,
        {RunStateKind::HitBreakpoint, nut::stateLocation(nut::testing::stateOf(target.core))});
  }
};

TEST_F(ProgramRun, StopsAtTheFirstBreakpointThenPassesItToTheSecond) {
  EXPECT_EQ(outcome(run(target)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::HitBreakpoint, loopStart}));
  EXPECT_EQ(target.posted(), std::vector<std::string>{"AsyncStopped BreakpointHit [1]"});
  expectCleanAfterRun();

  EXPECT_EQ(outcome(run(target)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::HitBreakpoint, copyToB}));
  // The word under breakpoint 1 ran once.
  EXPECT_EQ(nut::testing::stateOf(target.core)._a, 1U);
  EXPECT_EQ(target.posted(), std::vector<std::string>{"AsyncStopped BreakpointHit [2]"});
  expectCleanAfterRun();
}

// A failed run leaves its words written; the next run still records and
// restores the program's own words.
TEST_F(ProgramRun, RunAfterAFailedRunKeepsTheProgramsOwnWords) {
  const SliceFunction failing = [](CoreState&) -> StopPair {
    throw std::runtime_error("slice failed");
  };
  EXPECT_THROW(run(target, failing), std::runtime_error);
  EXPECT_EQ(target.romWord(loopStart), softBreakpoint);

  EXPECT_EQ(outcome(run(target)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::HitBreakpoint, loopStart}));
  expectCleanAfterRun();
}

// A memory read of the kernel while the core stands at a breakpoint leaves
// no breakpoint word behind: the continue runs the program's own word and
// the run goes on to the next breakpoint.
TEST_F(ProgramRun, MemoryReadAtAStopLeavesNoWordForTheNextRun) {
  run(target);
  target.posted();
  const auto read = withoutBreakpoints(target.config, target.driver, target.core, [&] {
    return nut::readMemoryNut(target.core, codeAt(programStart),
                              static_cast<std::int64_t>(loopWords().size()));
  });
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, loopWords());

  EXPECT_EQ(outcome(passReportedBreakpoint()),
            (std::pair<RunState, std::uint64_t>{RunStateKind::Running, loopStart + 1}));
  EXPECT_EQ(outcome(run(target)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::HitBreakpoint, copyToB}));
  EXPECT_EQ(nut::testing::stateOf(target.core)._a, 1U);
  EXPECT_EQ(target.posted(), std::vector<std::string>{"AsyncStopped BreakpointHit [2]"});
  expectCleanAfterRun();
}

// The kernel thread reads the breakpoint addresses in a loop while the
// executor thread runs the program from breakpoint to breakpoint: it never
// reads a breakpoint word, the run stops at every breakpoint in turn, and
// the reader does not starve the run: the runs take a bounded multiple of
// what the same runs take alone (the slices wait for one read each, not for
// the reader to stop; a generous bound, for a loaded machine).
TEST_F(ProgramRun, KernelReadsDuringRunsSeeNoWordAndMissNoBreakpoint) {
  constexpr int runs = 200;
  using Clock = std::chrono::steady_clock;
  const auto runAlone = [&] {
    NutTarget alone{loopState()};
    alone.setTable({userBreakpoint(1, loopStart), userBreakpoint(2, copyToB)});
    const Clock::time_point start = Clock::now();
    for (int k = 0; k < runs; ++k)
      run(alone);
    return Clock::now() - start;
  };
  const Clock::duration alone = runAlone();
  std::atomic<bool> done = false;
  std::atomic<int> wordsSeen = 0;
  std::atomic<int> reads = 0;
  std::jthread kernel([&] {
    const auto readBoth = [&] { return nut::readMemoryNut(target.core, codeAt(loopStart), 3); };
    for (bool safe = false; !done; safe = !safe) {
      const auto words =
          safe ? safeWithoutBreakpoints(target.config, target.driver, target.core, readBoth)
               : withoutBreakpoints(target.config, target.driver, target.core, readBoth);
      if (!words || words->at(0) == softBreakpoint || words->at(2) == softBreakpoint)
        ++wordsSeen;
      ++reads;
    }
  });
  // On a loaded machine the runs could all end before the reader is ever
  // scheduled: they start once it has read.
  while (reads == 0)
    std::this_thread::yield();

  std::vector<std::pair<std::uint64_t, std::uint64_t>> stops;
  const Clock::time_point start = Clock::now();
  for (int k = 0; k < runs; ++k) {
    const StopPair stop = run(target);
    stops.emplace_back(stop.second.locAdr._address._unAddress,
                       nut::testing::stateOf(target.core)._a);
  }
  const Clock::duration withReader = Clock::now() - start;
  done = true;
  kernel.join();

  EXPECT_LT(withReader, 20 * alone + std::chrono::milliseconds(250))
      << std::chrono::duration<double>(withReader).count() << " s with the reader, "
      << std::chrono::duration<double>(alone).count() << " s alone";

  EXPECT_EQ(wordsSeen, 0);
  EXPECT_GT(reads, 0);
  for (int k = 0; k < runs; ++k) {
    const std::pair<std::uint64_t, std::uint64_t> expected{k % 2 == 0 ? loopStart : copyToB,
                                                           (k + 1) / 2};
    ASSERT_EQ(stops[k], expected) << "run " << k;
  }
  EXPECT_EQ(target.posted().size(), static_cast<std::size_t>(runs));
  expectCleanAfterRun();
}

} // namespace
} // namespace vornale::debugger::target
