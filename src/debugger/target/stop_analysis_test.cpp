#include "debugger/target/stop_analysis.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/target/breakpoint_installation.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/run_control.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/target/semihosting_handler.hpp"
#include "debugger/target/semihosting_test_support.hpp"
#include "debugger/target/stop_notification.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target {
namespace stop_analysis_test {
namespace {

using namespace kernel::interaction;
using kernel::BPExit;
using kernel::BPId;
using kernel::BPNo;
using kernel::BPSemiHosting;
using kernel::BPStep;
using kernel::Breakpoint;
using nut::testing::codeAt;
using Type = expression::DQT;

constexpr UBaseVal softBreakpoint = 0x080;
constexpr std::uint16_t wordAddress = 0x4000;

// A small program at the start of page 4; the breakpoints sit on its first
// word, where the core's pc stands.
const std::vector<std::pair<std::uint16_t, std::uint16_t>> program = {
    {0x4000, 0x3E0}, {0x4001, 0x130}, {0x4002, 0x2A0}, {0x4003, 0x1B0}};

Breakpoint planted(BPId id) {
  Breakpoint b;
  b.bpId = id;
  b.bpAddress = codeAt(wordAddress);
  b.bpActive = true;
  return b;
}

Breakpoint user(std::int64_t number) { return planted(BPNo{number}); }

std::string describe(const StopReason& reason) {
  return std::visit(
      common::overloaded{
          [](const StopSignal& r) { return "StopSignal " + signalMeaning(r.signal); },
          [](const BreakpointHit& r) { return "BreakpointHit " + common::show(r.breakpoints); },
          [](const ProgramExit& r) { return "ProgramExit " + std::to_string(r.status); },
          [](const Assertion& r) {
            return std::string(r.assertInfo ? "Assertion some" : "Assertion none");
          },
          [](const EndSteppingRange&) { return std::string("EndSteppingRange"); },
      },
      reason);
}

// The stop records, console texts and thread events posted, as short texts.
std::vector<std::string> describe(const std::vector<TokenNotification>& posted) {
  std::vector<std::string> texts;
  for (const auto& [token, notification] : posted)
    texts.push_back(std::visit(
        common::overloaded{
            [](const AsyncStopped& n) { return "AsyncStopped " + describe(n.reason); },
            [](const StreamOutput& n) {
              return std::string(n.stream == Stream::ConsoleStream ? "console " : "other ") +
                     n.text;
            },
            [](const EnqueueCommands& n) {
              std::string text = "list";
              if (const auto* hits = std::get_if<BreakCommands>(&n.command.command))
                for (const Command& command : hits->commands)
                  if (const auto* echo = std::get_if<Echo>(&command.command))
                    text += " " + echo->text;
              return text;
            },
            [&](const auto&) { return test_support::describe(notification); },
        },
        notification.notification));
  return texts;
}

// The run state and the address of a stop.
std::pair<RunState, std::uint64_t> outcome(const StopPair& stop) {
  return {stop.first, stop.second.locAdr._address._unAddress};
}

// A real Nut core holding the program, bound to the program's thread, whose
// breakpoint words are planted by breakpoint installation and executed by
// the CPU. The machine interface is the interpreter, so that every stop
// record, console text and thread event arrives on the notification
// channel in the order posted. The continue request's state function moves pc to 0x4003 and
// stops there; it runs through the direct runner that the run loop passes.
class StopAnalysis : public testing::Test {
protected:
  StopAnalysis() {
    CoreState state = nut::testing::withWords(nut::testing::newState(), program);
    state._pc = wordAddress;
    core = nut::testing::coreOf(std::move(state));
    driver.rendezvous = atomically([&](Transaction& tx) {
      return newRendezvous(tx, std::make_shared<NotificationChannel>(),
                           std::make_shared<ResponseChannel>(), "(tavrel) ", makeCores({core}),
                           Interpreter::MI);
    });
    driver.defaultBankAtAddress = nut::defaultBankAtAddress;
    driver.setBreakpoints = nut::setBreakpointsNut;
    driver.resetBreakpoints = nut::resetBreakpointsNut;
    driver.readExitCode = [](const Core&) { return std::int64_t{42}; };
    driver.killProcess = [killed = killed](const kernel::ThreadGroup&) { ++*killed; };
    config.softBreakpointOpcode = softBreakpoint;
    thread = atomically([&](Transaction& tx) {
      const ThreadId started = test_support::startProgram(tx, driver);
      test_support::serveCoresThread(tx, driver, getCores(tx, driver).at(test_support::onlyCore));
      return started;
    });
    test_support::takeNotifications(driver);
  }

  void setTable(const std::vector<Breakpoint>& breakpoints) const {
    atomically([&](Transaction& tx) {
      BreakpointTable table;
      for (const Breakpoint& b : breakpoints)
        table.emplace(b.bpId, b);
      driver.rendezvous->currentBreakpoints.write(tx, std::move(table));
    });
  }

  // Installs the table's breakpoints in the core as the target side does.
  void plant() const {
    const std::lock_guard held(driver.rendezvous->installationMutex);
    const BankAtAddress bankAt = nut::defaultBankAtAddress(core);
    const BreakpointLocations locations = atomically(
        [&](Transaction& tx) { return breakpointLocations(tx, *driver.rendezvous, bankAt); });
    installBreakpoints(config, driver, core, noTokenPlus, locations);
  }

  // The core executes the word at the breakpoints' address; the analysis
  // judges the stop.
  StopPair runToWord(bool withRequest) {
    const nut::StepResult step = core.coreStateVar->modifyYielding([](const CoreState& before) {
      CoreState after = before;
      after._pc = wordAddress;
      const nut::StepResult result = nut::singleStep(after);
      return std::pair{std::move(after), result};
    });
    EXPECT_EQ(step.runState, RunState(RunStateKind::HitBreakpoint));
    std::optional<ContinueRequest> request;
    if (withRequest)
      request = continueRequest();
    return inspectBreakpoints(services, config, driver, core, token, request,
                              {step.runState, step.location});
  }

  ContinueRequest continueRequest() const {
    return ContinueRequest{
        [continued = continued](const CoreState& state) {
          ++*continued;
          CoreState moved = state;
          moved._pc = 0x4003;
          return std::pair{moved, StopPair{RunStateKind::Stopped, test_support::at(0x4003)}};
        },
        [](const std::function<StopPair()>& action) { return action(); }};
  }

  std::vector<std::string> posted() const {
    return describe(test_support::takeNotifications(driver));
  }
  BreakpointTable table() const { return getCurrentBreakpoints(driver); }
  std::optional<std::set<BPId>> lastHit() const {
    const auto hit =
        atomically([&](Transaction& tx) { return driver.rendezvous->lastHit.read(tx); });
    if (!hit)
      return std::nullopt;
    return hit->_bpHits;
  }
  void setLastHit(std::set<BPId> hits) const {
    atomically([&](Transaction& tx) {
      driver.rendezvous->lastHit.write(tx, kernel::BPHit{std::move(hits), codeAt(wordAddress)});
    });
  }
  std::optional<ThreadId> currentThread() const {
    return atomically([&](Transaction& tx) { return driver.rendezvous->currentThread.read(tx); });
  }
  void clearCurrentThread() const {
    atomically([&](Transaction& tx) { driver.rendezvous->currentThread.write(tx, std::nullopt); });
  }
  void setHandler(std::expected<SemiAction, std::string> answer) const {
    atomically([&](Transaction& tx) {
      setVisitSemiHostingBreakpoint(tx, driver,
                                    std::make_shared<const SemiHosting>(
                                        SemiHosting{[answer](const Core&) { return answer; }}));
    });
  }
  // Breakpoint 1 with an ignore count of 2 and breakpoint 2 with a
  // condition that does not hold: hits that stop nothing.
  std::vector<Breakpoint> passingHits() const {
    Breakpoint ignoring = user(1);
    ignoring.bpIgnoreCount = 2;
    Breakpoint rejecting = user(2);
    rejecting.bpCondition =
        kernel::CompiledCondition{translator::clang::Endian::UnknownEndian,
                                  expression::test::sym("x"), "x", nullptr, nullptr};
    *conditionAnswer = expression::IntegralValue<TargetRegister, Type>{
        std::nullopt, expression::test::intType(), 0};
    return {ignoring, rejecting};
  }
  // A handler that answers `answer` to each request; the count of requests
  // it served.
  std::shared_ptr<int> setCountingHandler(SemiAction answer) const {
    const auto served = std::make_shared<int>(0);
    atomically([&](Transaction& tx) {
      setVisitSemiHostingBreakpoint(
          tx, driver,
          std::make_shared<const SemiHosting>(SemiHosting{[served, answer](const Core&) {
            ++*served;
            return std::expected<SemiAction, std::string>(answer);
          }}));
    });
    return served;
  }

  Driver driver;
  Core core;
  DebuggerConfig config;
  std::shared_ptr<std::expected<ConditionValue, std::string>> conditionAnswer =
      std::make_shared<std::expected<ConditionValue, std::string>>(
          expression::IntegralValue<TargetRegister, Type>{std::nullopt, expression::test::intType(),
                                                          1});
  ExpressionServices services{
      [answer = conditionAnswer](const DebuggerConfig&, const kernel::CompiledCondition&,
                                 const frame::ViewFunction&, const Core&) { return *answer; },
      {},
      {},
      {},
      {}};
  TokenPlus token{numToken(7), nullptr, nullptr, std::nullopt};
  ThreadId thread;
  std::shared_ptr<int> killed = std::make_shared<int>(0);
  std::shared_ptr<int> continued = std::make_shared<int>(0);
};

const std::pair<RunState, std::uint64_t> reportedAtWord{RunStateKind::HitBreakpoint, wordAddress};
const std::pair<RunState, std::uint64_t> continuedToEnd{RunStateKind::Stopped, 0x4003};

// A kill or a restart took the run's thread from the core before the hit
// was judged: the core has no thread, or the new program's, which a
// restart binds first and only then marks as waiting for its start. The
// hit is the killed program's: told to no one, the stop given back.
TEST_F(StopAnalysis, AHitOfAProgramThatAKillOrARestartTookGivesTheStopBack) {
  const struct {
    const char* name;
    std::optional<RunState> newThread;
  } cases[] = {
      {"the core has no thread", std::nullopt},
      {"the new thread is bound", RunState{RunStateKind::Running}},
      {"the new thread waits for its start", Starting(RunStateKind::Running)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setTable({user(1)});
    plant();
    atomically([&](Transaction& tx) {
      threadTerminated(tx, driver, *getThread(tx, driver, thread));
      if (c.newThread) {
        const kernel::Thread started = newThread(tx, driver, [&](ThreadId id) {
          return test_support::thread(id, *c.newThread, {}, test_support::onlyCore);
        });
        core.coreThread->write(tx, started.threadId);
      }
    });
    test_support::takeNotifications(driver);
    EXPECT_EQ(outcome(runToWord(true)), reportedAtWord);
    EXPECT_EQ(posted(), std::vector<std::string>{});
    EXPECT_EQ(lastHit(), std::nullopt);
    EXPECT_EQ(table().at(BPNo{1}).bpHitCount, 0);
    EXPECT_EQ(*continued, 0);
    // The next case starts from a run of a living program again.
    atomically([&](Transaction& tx) {
      if (const std::optional<ThreadId> bound = core.coreThread->read(tx))
        threadTerminated(tx, driver, *getThread(tx, driver, *bound));
      thread = test_support::startProgram(tx, driver);
      test_support::serveCoresThread(tx, driver, core);
    });
    test_support::takeNotifications(driver);
  }
}

TEST_F(StopAnalysis, WordWithoutBreakpointIsAFalseBreakpoint) {
  nut::setBreakpointsNut(core, {{codeAt(wordAddress), softBreakpoint}});
  setTable({});
  plant();
  clearCurrentThread();
  EXPECT_EQ(outcome(runToWord(true)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::HitFalseBreakpoint, wordAddress}));
  EXPECT_EQ(currentThread(), thread);
  const std::vector<std::string> announced = posted();
  ASSERT_EQ(announced.size(), 2U);
  EXPECT_TRUE(announced[0].starts_with("NotifyThreadSelected (1,")) << announced[0];
  EXPECT_EQ(announced[1], "AsyncStopped StopSignal spurious soft breakpoint instruction");
  EXPECT_EQ(*continued, 0);
}

// The word is planted for another thread: this one passes it without a
// stop, as it passes an ignored breakpoint, with or without a continue
// request.
TEST_F(StopAnalysis, WordPlantedForAnotherThreadIsPassed) {
  Breakpoint otherThread = user(1);
  otherThread.bpThread = 99;
  setTable({otherThread});
  plant();
  EXPECT_EQ(outcome(runToWord(false)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::Running, wordAddress}));
  EXPECT_EQ(outcome(runToWord(true)), continuedToEnd);
  EXPECT_EQ(*continued, 1);
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(lastHit(), std::nullopt);
  EXPECT_EQ(table().at(BPNo{1}).bpHitCount, 0);
}

TEST_F(StopAnalysis, ReportedBreakpointIsNotReportedAgainAtTheNextStop) {
  setTable({user(3)});
  plant();
  EXPECT_EQ(outcome(runToWord(false)), reportedAtWord);
  EXPECT_EQ(posted(), (std::vector<std::string>{"AsyncStopped BreakpointHit [3]"}));
  EXPECT_EQ(lastHit(), (std::set<BPId>{BPNo{3}}));

  EXPECT_EQ(outcome(runToWord(false)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::Running, wordAddress}));
  EXPECT_EQ(lastHit(), (std::set<BPId>{BPNo{3}}));

  EXPECT_EQ(outcome(runToWord(true)), continuedToEnd);
  EXPECT_EQ(*continued, 1);
  EXPECT_EQ(nut::testing::stateOf(core)._pc, 0x4003);
  EXPECT_EQ(lastHit(), std::nullopt);
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(table().at(BPNo{3}).bpHitCount, 1);
}

TEST_F(StopAnalysis, IgnoredBreakpointIsSeenButOnlyTheOtherIsReported) {
  Breakpoint ignoring = user(5);
  ignoring.bpIgnoreCount = 1;
  setTable({user(2), ignoring});
  plant();
  EXPECT_EQ(outcome(runToWord(true)), reportedAtWord);
  EXPECT_EQ(posted(), (std::vector<std::string>{"AsyncStopped BreakpointHit [2]"}));
  EXPECT_EQ(table().at(BPNo{5}).bpIgnoreCount, 0);
  EXPECT_EQ(table().at(BPNo{5}).bpHitCount, 0);
  EXPECT_EQ(table().at(BPNo{2}).bpHitCount, 1);
  EXPECT_EQ(lastHit(), (std::set<BPId>{BPNo{2}, BPNo{5}}));
  EXPECT_EQ(*continued, 0);
}

TEST_F(StopAnalysis, TemporaryBreakpointIsDeletedWhenReported) {
  Breakpoint temporary = user(4);
  temporary.bpKeepStatus = kernel::BreakpointKeepStatus::BreakpointDelete;
  setTable({temporary});
  plant();
  EXPECT_EQ(outcome(runToWord(true)), reportedAtWord);
  EXPECT_FALSE(table().contains(BPNo{4}));
}

TEST_F(StopAnalysis, UserHitComesFirstAndTheNextStopTakesTheExitPath) {
  setTable({user(1), planted(BPExit{})});
  plant();
  EXPECT_EQ(outcome(runToWord(true)), reportedAtWord);
  EXPECT_EQ(posted(), (std::vector<std::string>{"AsyncStopped BreakpointHit [1]"}));
  EXPECT_EQ(*killed, 0);

  EXPECT_EQ(outcome(runToWord(true)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::HitExitPoint, wordAddress}));
  EXPECT_EQ(*killed, 1);
  // The exit is announced before the program's thread and process go.
  EXPECT_EQ(posted(), (std::vector<std::string>{
                          "AsyncStopped ProgramExit 42", "NotifyThreadExited (1, 1)",
                          "NotifyThreadGroupExited 1 []", "NotifyThreadGroupRemoved 1 []"}));
  EXPECT_EQ(*continued, 0);
}

TEST_F(StopAnalysis, StepPointEndsTheStepWithoutAnnouncement) {
  setTable({planted(BPStep{})});
  plant();
  EXPECT_EQ(outcome(runToWord(true)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::HitStepPoint, wordAddress}));
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(*continued, 0);
}

struct SemiHostingCase {
  std::string name;
  std::expected<SemiAction, std::string> answer;
  bool atStepPoint;
  std::pair<RunState, std::uint64_t> expected;
  std::vector<std::string> announced;
  int kills;
};

TEST_F(StopAnalysis, SemiHostingRequestGoesOnAsTheHandlerSays) {
  const std::pair<RunState, std::uint64_t> stopped{RunStateKind::Stopped, wordAddress};
  const std::vector<SemiHostingCase> cases = {
      {"resume at the step point",
       Resume{},
       true,
       {RunStateKind::HitStepPoint, wordAddress},
       {},
       0},
      {"resume", Resume{}, false, continuedToEnd, {}, 0},
      {"handler error",
       std::unexpected(std::string("semi-hosted problem: 'x' (ensure you link with --debug)")),
       true,
       continuedToEnd,
       {"console semi-hosted problem: 'x' (ensure you link with --debug)"},
       0},
      {"assertion", Assert{nullptr}, false, stopped, {"AsyncStopped Assertion none"}, 0},
      {"signal",
       RaiseSignal{kernel::SegmentationViolation{}},
       false,
       stopped,
       {"AsyncStopped StopSignal segmentation violation"},
       0},
      {"exit",
       Exit{3},
       false,
       {RunStateKind::HitExitPoint, wordAddress},
       {"AsyncStopped ProgramExit 3", "NotifyThreadExited (1, 1)", "NotifyThreadGroupExited 1 []",
        "NotifyThreadGroupRemoved 1 []"},
       1},
  };
  for (const SemiHostingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Breakpoint> breakpoints = {planted(BPSemiHosting{})};
    if (c.atStepPoint)
      breakpoints.push_back(planted(BPStep{}));
    setTable(breakpoints);
    plant();
    setHandler(c.answer);
    setLastHit({BPNo{8}});
    *killed = 0;
    *continued = 0;
    const StopPair stop = runToWord(true);
    EXPECT_EQ(outcome(stop), c.expected);
    EXPECT_EQ(posted(), c.announced);
    EXPECT_EQ(*killed, c.kills);
    const bool continues = c.expected == continuedToEnd;
    EXPECT_EQ(*continued, continues ? 1 : 0);
    EXPECT_EQ(lastHit().has_value(), !continues);
  }
}

// A request that stopped the program is served once: going on from that
// stop runs on, and the next arrival at the break routine is a new request.
TEST_F(StopAnalysis, GoingOnFromARequestsStopDoesNotServeItAgain) {
  setTable({planted(BPSemiHosting{})});
  plant();
  const auto served = setCountingHandler(RaiseSignal{kernel::SegmentationViolation{}});
  const std::pair<RunState, std::uint64_t> stopped{RunStateKind::Stopped, wordAddress};
  EXPECT_EQ(outcome(runToWord(true)), stopped);
  EXPECT_EQ(lastHit(), (std::set<BPId>{BPSemiHosting{}}));
  EXPECT_EQ(outcome(runToWord(true)), continuedToEnd);
  EXPECT_EQ(*served, 1);
  EXPECT_EQ(lastHit(), std::nullopt);
  EXPECT_EQ(outcome(runToWord(true)), stopped);
  EXPECT_EQ(*served, 2);
  EXPECT_EQ(posted(), (std::vector<std::string>{"AsyncStopped StopSignal segmentation violation",
                                                "AsyncStopped StopSignal segmentation violation"}));
}

// The semihosting handler of the semihosted test program decodes the
// request that the core holds at the stop.
TEST_F(StopAnalysis, TheProgramsRequestDecidesHowTheStopGoesOn) {
  namespace fixture = semihosting_fixture;
  Driver viewed = driver;
  viewed.targetView = nut::targetViewNut;
  const auto cell = std::make_shared<LockedCell<SemiHostingState>>(newSemiHostingState(
      nullptr, [](const std::string&) {}, nullptr));
  const auto handler =
      newSemiHosting(std::nullopt, nut::testing::plainDebuggerConfig(), viewed,
                     *fixture::semiHostedProgram(), fixture::semiHostedStop(), cell);
  ASSERT_TRUE(handler) << handler.error();
  atomically([&](Transaction& tx) {
    setVisitSemiHostingBreakpoint(tx, driver, std::make_shared<const SemiHosting>(*handler));
  });
  const std::pair<RunState, std::uint64_t> stopped{RunStateKind::Stopped, wordAddress};
  const struct {
    std::int64_t action;
    std::vector<std::int64_t> members;
    std::pair<RunState, std::uint64_t> expected;
    std::vector<std::string> announced;
  } cases[] = {
      {0, {}, continuedToEnd, {"console cannot handle semi-hosted action 0"}},
      {1, {}, continuedToEnd, {"console cannot handle semi-hosted action 1"}},
      {10, {}, continuedToEnd, {"console cannot handle semi-hosted action 10"}},
      {15, {}, continuedToEnd, {"console cannot handle semi-hosted action 15"}},
      {16, {}, continuedToEnd, {"console cannot handle semi-hosted action 16"}},
      {-1, {}, continuedToEnd, {"console cannot handle semi-hosted action -1"}},
      {2, {11, 0}, stopped, {"AsyncStopped StopSignal segmentation violation"}},
      {9, {0, 0}, stopped, {"AsyncStopped Assertion none"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    setTable({planted(BPSemiHosting{})});
    plant();
    fixture::placeRequest(core, c.action, c.members);
    // Each request arrives after the stop before it was gone on from.
    setLastHit({});
    *continued = 0;
    EXPECT_EQ(outcome(runToWord(true)), c.expected);
    EXPECT_EQ(posted(), c.announced);
  }
}

TEST_F(StopAnalysis, SemiHostingBreakpointWithoutHandlerIsAnInternalError) {
  setTable({planted(BPSemiHosting{})});
  plant();
  EXPECT_TRUE(internalErrorOf([&] { runToWord(true); }).has_value());
}

TEST_F(StopAnalysis, RejectedHitsStoreTheSpentCountsWithOrWithoutContinueRequest) {
  setTable(passingHits());
  plant();

  EXPECT_EQ(outcome(runToWord(false)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::Running, wordAddress}));
  EXPECT_EQ(table().at(BPNo{1}).bpIgnoreCount, 1);
  // Judged at this arrival, they count as seen: the run that starts here
  // passes them without judging them again.
  EXPECT_EQ(lastHit(), (std::set<BPId>{BPNo{1}, BPNo{2}}));
  EXPECT_EQ(outcome(runToWord(true)), continuedToEnd);
  EXPECT_EQ(table().at(BPNo{1}).bpIgnoreCount, 1);
  EXPECT_EQ(lastHit(), std::nullopt);

  *continued = 0;
  setLastHit({BPNo{9}});
  EXPECT_EQ(outcome(runToWord(true)), continuedToEnd);
  EXPECT_EQ(table().at(BPNo{1}).bpIgnoreCount, 0);
  EXPECT_EQ(table().at(BPNo{2}).bpHitCount, 0);
  EXPECT_EQ(lastHit(), std::nullopt);
  EXPECT_EQ(*continued, 1);
  EXPECT_TRUE(posted().empty());
}

// User hits that all pass (an ignore count, a condition that does not
// hold) leave the step's end, the semihosting request and the exit at the
// same word to decide, as if no user breakpoint were there; the counts are
// spent all the same.
TEST_F(StopAnalysis, RejectedUserHitsLeaveTheSpecialBreakpointsThereToDecide) {
  const std::pair<RunState, std::uint64_t> exited{RunStateKind::HitExitPoint, wordAddress};
  const struct {
    std::string what;
    std::vector<Breakpoint> special;
    std::pair<RunState, std::uint64_t> expected;
    std::string announced;
    int kills;
  } cases[] = {
      {"the step's end", {planted(BPStep{})}, {RunStateKind::HitStepPoint, wordAddress}, "", 0},
      {"a semihosted exit", {planted(BPSemiHosting{})}, exited, "AsyncStopped ProgramExit 3", 1},
      {"the exit", {planted(BPExit{})}, exited, "AsyncStopped ProgramExit 42", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Breakpoint> breakpoints = passingHits();
    breakpoints.insert(breakpoints.end(), c.special.begin(), c.special.end());
    setTable(breakpoints);
    plant();
    setHandler(Exit{3});
    setLastHit({});
    *killed = 0;
    *continued = 0;
    EXPECT_EQ(outcome(runToWord(true)), c.expected);
    // The stop told, if any; the exits' thread events follow it.
    const std::vector<std::string> told = posted();
    EXPECT_EQ(told.empty() ? "" : told.front(), c.announced);
    EXPECT_EQ(*killed, c.kills);
    EXPECT_EQ(*continued, 0);
    EXPECT_EQ(table().at(BPNo{1}).bpIgnoreCount, 1);
    EXPECT_EQ(table().at(BPNo{2}).bpHitCount, 0);
    // The next case starts from a run of a living program again.
    atomically([&](Transaction& tx) {
      if (const std::optional<ThreadId> bound = core.coreThread->read(tx))
        if (const std::optional<kernel::Thread> running = getThread(tx, driver, *bound))
          threadTerminated(tx, driver, *running);
      thread = test_support::startProgram(tx, driver);
      test_support::serveCoresThread(tx, driver, core);
    });
    test_support::takeNotifications(driver);
  }
}

// A request served where a step arrived counts as seen for the run that
// starts there: it is served once.
TEST_F(StopAnalysis, ARequestServedAtAStepsArrivalIsNotServedAgainByTheRunFromThere) {
  setTable({planted(BPSemiHosting{})});
  plant();
  const auto served = setCountingHandler(Resume{});
  EXPECT_EQ(outcome(runToWord(false)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::Running, wordAddress}));
  EXPECT_EQ(lastHit(), (std::set<BPId>{BPSemiHosting{}}));
  EXPECT_EQ(outcome(runToWord(true)), continuedToEnd);
  EXPECT_EQ(*served, 1);
  EXPECT_EQ(lastHit(), std::nullopt);
}

TEST_F(StopAnalysis, TableEditsMadeDuringTheAnalysisSurviveItsWrite) {
  // The callback of breakpoint 1 runs between the analysis' two table reads
  // and its write: there the user sets breakpoint 7 and deletes 4.
  Breakpoint editing = user(1);
  editing.bpCallBack = std::make_shared<const lua::BreakpointCallBack>(lua::BreakpointCallBack{
      lua::PluginOwner{"test"},
      [this](const Core&, const Location&, const BPId&, const std::function<bool()>&) {
        insertBreakpoint(driver, user(7));
        atomically([&](Transaction& tx) { removeBreakpoint(tx, driver, BPNo{4}); });
        return true;
      }});
  Breakpoint ignoring = user(4);
  ignoring.bpIgnoreCount = 3;
  setTable({editing, ignoring});
  plant();
  EXPECT_EQ(outcome(runToWord(true)), reportedAtWord);
  const BreakpointTable after = table();
  EXPECT_TRUE(after.contains(BPNo{7}));
  EXPECT_FALSE(after.contains(BPNo{4}));
  EXPECT_EQ(after.at(BPNo{1}).bpHitCount, 1);
  EXPECT_EQ(after.at(BPNo{7}).bpHitCount, 0);
}

// A breakpoint's function that starts the program again ends the run it
// was called in: the old program's hit is not reported and does not count.
TEST_F(StopAnalysis, AHitWhoseFunctionStartedTheProgramAgainIsNotReported) {
  Breakpoint restarting = user(1);
  restarting.bpCallBack = std::make_shared<const lua::BreakpointCallBack>(lua::BreakpointCallBack{
      lua::PluginOwner{"test"},
      [this](const Core&, const Location&, const BPId&, const std::function<bool()>&) {
        atomically([&](Transaction& tx) { test_support::startProgram(tx, driver); });
        return true;
      }});
  setTable({restarting});
  plant();
  EXPECT_EQ(outcome(runToWord(true)), reportedAtWord);
  for (const std::string& notice : posted())
    EXPECT_EQ(notice.find("AsyncStopped"), std::string::npos) << notice;
  EXPECT_EQ(*continued, 0);
  EXPECT_EQ(lastHit(), std::nullopt);
  EXPECT_EQ(table().at(BPNo{1}).bpHitCount, 0);
}

// A stop asked for while a breakpoint's function runs: the function learns
// of it, and the reported hit serves it, so that the next run goes on. The
// interrupt ends the breakpoint's list, which would resume the program: it
// does not run at that stop.
TEST_F(StopAnalysis, AReportedHitServesAStopAskedForWhileItsFunctionRan) {
  auto asked = std::make_shared<bool>(false);
  Breakpoint interrupted = user(1);
  interrupted.bpCallBack = std::make_shared<const lua::BreakpointCallBack>(lua::BreakpointCallBack{
      lua::PluginOwner{"test"}, [this, asked](const Core&, const Location&, const BPId&,
                                              const std::function<bool()>& stopAsked) {
        const bool before = stopAsked();
        atomically([&](Transaction& tx) {
          requestStop(tx, driver, {*getThread(tx, driver, thread)}, token);
        });
        *asked = !before && stopAsked();
        return true;
      }});
  interrupted.bpCommands = {std::make_shared<const Command>(Continue{})};
  setTable({interrupted});
  plant();
  EXPECT_EQ(outcome(runToWord(true)), reportedAtWord);
  EXPECT_TRUE(*asked);
  EXPECT_FALSE(stopRequested(driver, thread));
  EXPECT_EQ(posted(), (std::vector<std::string>{"AsyncStopped BreakpointHit [1]"}));
}

// A hit is judged (its breakpoint's function says it stops), then a line
// changes the breakpoints before the stop is told: the stop is told with
// the breakpoints as they are then. A deleted breakpoint stops nothing, nor
// does one disabled, given an ignore count or a condition that does not
// hold (the hit is judged again, and spends the count), a replaced list is
// the one that runs, and a temporary breakpoint's list runs although its
// stop deletes it.
TEST_F(StopAnalysis, AHitIsToldWithItsBreakpointsAsTheyStandWhenTheStopIsTold) {
  const auto echoes = [](const std::vector<std::string>& texts) {
    std::vector<std::shared_ptr<const Command>> commands;
    for (const std::string& text : texts)
      commands.push_back(std::make_shared<const Command>(Echo{text}));
    return commands;
  };
  struct Row {
    std::string name;
    bool temporary;
    // What the line does to the breakpoints while breakpoint 1 is judged.
    std::function<void(const Driver&)> change;
    std::pair<RunState, std::uint64_t> outcome;
    std::vector<std::string> posted;
    bool firstKept;
  };
  const std::vector<Row> rows = {
      {"breakpoint 1 deleted",
       false,
       [](const Driver& d) {
         atomically([&](Transaction& tx) { removeBreakpoint(tx, d, BPNo{1}); });
       },
       continuedToEnd,
       {},
       false},
      {"breakpoint 1 disabled",
       false,
       [](const Driver& d) {
         atomically([&](Transaction& tx) {
           BreakpointTable table = d.rendezvous->currentBreakpoints.read(tx);
           table[BPNo{1}].bpActive = false;
           d.rendezvous->currentBreakpoints.write(tx, std::move(table));
         });
       },
       continuedToEnd,
       {},
       true},
      {"breakpoint 1 given an ignore count",
       false,
       [](const Driver& d) {
         atomically([&](Transaction& tx) {
           BreakpointTable table = d.rendezvous->currentBreakpoints.read(tx);
           table[BPNo{1}].bpIgnoreCount = 2;
           d.rendezvous->currentBreakpoints.write(tx, std::move(table));
         });
       },
       continuedToEnd,
       {},
       true},
      {"breakpoint 1 given a condition that does not hold",
       false,
       [&](const Driver& d) {
         *conditionAnswer = expression::IntegralValue<TargetRegister, Type>{
             std::nullopt, expression::test::intType(), 0};
         atomically([&](Transaction& tx) {
           BreakpointTable table = d.rendezvous->currentBreakpoints.read(tx);
           table[BPNo{1}].bpCondition = kernel::CompiledCondition{};
           d.rendezvous->currentBreakpoints.write(tx, std::move(table));
         });
       },
       continuedToEnd,
       {},
       true},
      {"the list of breakpoint 1 replaced",
       false,
       [&](const Driver& d) {
         atomically([&](Transaction& tx) {
           BreakpointTable table = d.rendezvous->currentBreakpoints.read(tx);
           table[BPNo{1}].bpCommands = echoes({"new"});
           d.rendezvous->currentBreakpoints.write(tx, std::move(table));
         });
       },
       reportedAtWord,
       {"AsyncStopped BreakpointHit [1]", "list new"},
       true},
      {"a temporary breakpoint left as it was",
       true,
       [](const Driver&) {},
       reportedAtWord,
       {"AsyncStopped BreakpointHit [1]", "list old"},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    *continued = 0;
    Breakpoint judged = user(1);
    judged.bpCommands = echoes({"old"});
    if (row.temporary)
      judged.bpKeepStatus = kernel::BreakpointKeepStatus::BreakpointDelete;
    judged.bpCallBack = std::make_shared<const lua::BreakpointCallBack>(lua::BreakpointCallBack{
        lua::PluginOwner{"test"},
        [this, change = row.change](const Core&, const Location&, const BPId&,
                                    const std::function<bool()>&) {
          change(driver);
          return true;
        }});
    setLastHit({});
    setTable({judged});
    plant();
    EXPECT_EQ(outcome(runToWord(true)), row.outcome);
    EXPECT_EQ(posted(), row.posted);
    EXPECT_EQ(*continued, row.outcome == continuedToEnd ? 1 : 0);
    EXPECT_EQ(table().contains(BPNo{1}), row.firstKept);
    if (row.name.ends_with("ignore count")) {
      EXPECT_EQ(table().at(BPNo{1}).bpIgnoreCount, 1);
    }
  }
}

// Two breakpoints at the word stop the program, and one of them is deleted
// while the other's function judges the hit: the stop names the one left.
TEST_F(StopAnalysis, AHitToldAfterOneOfItsBreakpointsWentNamesTheOthers) {
  Breakpoint deleting = user(2);
  deleting.bpCallBack = std::make_shared<const lua::BreakpointCallBack>(lua::BreakpointCallBack{
      lua::PluginOwner{"test"},
      [this](const Core&, const Location&, const BPId&, const std::function<bool()>&) {
        atomically([&](Transaction& tx) { removeBreakpoint(tx, driver, BPNo{1}); });
        return true;
      }});
  setTable({user(1), deleting});
  plant();
  EXPECT_EQ(outcome(runToWord(true)), reportedAtWord);
  EXPECT_EQ(posted(), (std::vector<std::string>{"AsyncStopped BreakpointHit [2]"}));
  EXPECT_EQ(table().at(BPNo{2}).bpHitCount, 1);
}

// A breakpoint's function that writes the pc while it judges the hit moves
// the core: the stop is told where the pc now stands, and a hit that does
// not stop leaves the core running from there. The hits judged count as
// seen at the breakpoint's address, so that a run from the written place
// passes none of them; a run's hit is not stepped over from there.
TEST_F(StopAnalysis, AFunctionThatWritesThePcMovesTheStop) {
  driver.targetView = nut::targetViewNut;
  constexpr std::uint16_t written = 0x4002;
  const struct {
    const char* name;
    bool stops;
    bool withRequest;
    std::pair<RunState, std::uint64_t> outcome;
    std::vector<std::string> posted;
    std::optional<std::set<BPId>> seen;
  } rows[] = {
      {"a hit that stops",
       true,
       true,
       {RunStateKind::HitBreakpoint, written},
       {"AsyncStopped BreakpointHit [1]"},
       std::set<BPId>{BPNo{1}}},
      {"a step's arrival that goes on",
       false,
       false,
       {RunStateKind::Running, written},
       {},
       std::set<BPId>{BPNo{1}}},
      {"a run's hit that goes on", false, true, {RunStateKind::Running, written}, {}, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    setLastHit({});
    Breakpoint writing = user(1);
    writing.bpCallBack = std::make_shared<const lua::BreakpointCallBack>(lua::BreakpointCallBack{
        lua::PluginOwner{"test"}, [stops = row.stops](const Core& at, const Location&, const BPId&,
                                                      const std::function<bool()>&) {
          at.coreStateVar->update([](CoreState& state) { state._pc = written; });
          return stops;
        }});
    setTable({writing});
    plant();
    EXPECT_EQ(outcome(runToWord(row.withRequest)), row.outcome);
    EXPECT_EQ(posted(), row.posted);
    EXPECT_EQ(*continued, 0);
    EXPECT_EQ(lastHit(), row.seen);
    const auto [located, hitAddress] = atomically([&](Transaction& tx) {
      const std::optional<kernel::BPHit> hit = driver.rendezvous->lastHit.read(tx);
      return std::pair{getThread(tx, driver, thread)->threadLocation,
                       hit ? std::optional(hit->_bpHitAddress) : std::nullopt};
    });
    if (row.stops) {
      ASSERT_NE(located, nullptr);
      EXPECT_EQ(located->locAdr._address._unAddress, written);
    }
    if (hitAddress) {
      EXPECT_EQ(*hitAddress, codeAt(wordAddress));
    }
  }
}

// A hit whose condition does not hold writes nothing to the breakpoint
// table, so that the next step finds the addresses it keeps of the table
// still good; a spent ignore count keeps them too.
TEST_F(StopAnalysis, AHitThatDoesNotStopKeepsTheTablesAddresses) {
  setTable(passingHits());
  plant();
  const auto changes = [&] {
    return atomically([&](Transaction& tx) {
      const BankAtAddress bankAt = nut::defaultBankAtAddress(core);
      (void)breakpointTakesEffectAt(tx, *driver.rendezvous, codeAt(wordAddress), bankAt);
      return std::pair{driver.rendezvous->currentBreakpoints.changes(tx),
                       driver.rendezvous->enabledBreakpointAddresses.look(tx)->breakpoints};
    });
  };
  const auto before = changes();
  EXPECT_EQ(outcome(runToWord(false)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::Running, wordAddress}));
  const auto after = changes();
  EXPECT_EQ(table().at(BPNo{1}).bpIgnoreCount, 1);
  // One write: the ignore count spent.
  EXPECT_EQ(after.first, before.first + 1);
  EXPECT_EQ(after.second, before.second);
  Breakpoint rejecting = passingHits()[1];
  setTable({rejecting});
  plant();
  const auto rejected = changes();
  setLastHit({});
  EXPECT_EQ(outcome(runToWord(false)),
            (std::pair<RunState, std::uint64_t>{RunStateKind::Running, wordAddress}));
  EXPECT_EQ(changes(), rejected);
}

} // namespace
} // namespace stop_analysis_test
} // namespace vornale::debugger::target
