/*
 * Calls the run control operations on fresh drivers and checks what they leave behind: answers in
 * the response channel, requests in a core's command channel, notifications and the state in the
 * rendezvous. The usual course is to set the state up in a transaction, call the operation in the
 * same or a later one, and then take what it posted. Taking empties a channel, so the next look
 * shows just what came since, and the tests play the executor's part by reading the requests
 * themselves. Where a program has to start or be killed, `SimulatedDriver` stands behind the
 * driver's hooks and records the calls.
 */
#include "debugger/target/run_control.hpp"

#include "common/overloaded.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/run_loop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <latch>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vornale::debugger::target {
namespace {

using namespace test_support;

// The token that most commands here carry. Its number tells an answer or a notification posted for
// the command from one posted under `noToken`. Tests that need wrapped answers or a line's own
// interpreter change a copy, so this one keeps the plain wrappers.
const TokenPlus command{numToken(4), noTokenPlus.wrapr, noTokenPlus.wrapn, std::nullopt};

// The alternative's name and the fields the tests look at.
std::string describeResponse(const Response& response) {
  // The lambda taking `const auto&` catches the alternatives without a lambda of their own: a
  // non-template wins over a template at an equal match. An unexpected response therefore reads
  // "other" and fails the comparison, and a new alternative needs no change here to compile.
  return std::visit(common::overloaded{
                        [](const RespRunning&) { return std::string("RespRunning"); },
                        [](const RespStepping&) { return std::string("RespStepping"); },
                        [](const RespInterruptDone&) { return std::string("RespInterruptDone"); },
                        [](const RespDone&) { return std::string("RespDone"); },
                        [](const WrapResp& r) {
                          // Shows through the wrapper by describing the wrapped answer in turn, so
                          // that a wrapped refusal reads "WrapResp ErrorMessage ...". A wrapper
                          // that holds no answer leaves "WrapResp " with its trailing space.
                          return "WrapResp " + (r.response ? describeResponse(*r.response) : "");
                        },
                        [](const AcceptingCommands& r) {
                          return "AcceptingCommands " + std::string(r.accepting ? "true" : "false");
                        },
                        [](const ErrorMessage& r) { return "ErrorMessage " + r.message; },
                        [](const RespOnlyText& r) { return "RespOnlyText " + r.text; },
                        [](const RespKilled& r) {
                          // The text begins with its bracket, so `text.back()` below has a
                          // character to look at, and the bracket is last just before the first
                          // number. The processes 10 and 20 give "RespKilled [10,20]", none gives
                          // "RespKilled []".
                          std::string text = "RespKilled [";
                          for (const ProcessId pid : r.processes)
                            text +=
                                (text.back() == '[' ? "" : ",") + std::to_string(pid.unProcessId);
                          return text + "]";
                        },
                        [](const auto&) { return std::string("other"); },
                    },
                    response.response);
}

// Takes the waiting responses out of the channel and drops their tokens. A test that calls it for
// nothing but its effect clears the answers of its preparations, so that they are not counted with
// those of the operation it looks at.
std::vector<std::string> answers(const Driver& driver) {
  std::vector<std::string> texts;
  for (const auto& [token, response] : takeResponses(*driver.rendezvous->responseChannel))
    texts.push_back(describeResponse(response));
  return texts;
}

// Every run request waiting on the core: the strategy's text and the count.
std::vector<std::string> requests(const Driver& driver, CoreId core = onlyCore) {
  // One transaction holds the writing of the marker and the reading up to it, so no other thread's
  // request can come between. The requests are taken out: a second call on the same core yields
  // what was posted after the first.
  return atomically([&](Transaction& tx) {
    TChan<CoreCommand>& channel = *getCores(tx, driver).at(core).coreExecutorChan;
    // The marker goes in behind whatever waits and ends the loop, so the channel is not read once
    // it is empty. It is known by its count of -1 and not by its strategy, so a real `Kill` posted
    // with count 1 is still listed as "kill 1". No request under test may have the count -1.
    constexpr std::int64_t marker = -1;
    channel.write(tx, ExecuteCommand{ExecutionToken{noTokenPlus, marker, Kill{}}});
    std::vector<std::string> taken;
    for (;;) {
      const ExecutionToken token = std::get<ExecuteCommand>(channel.read(tx)).executionToken;
      if (token.execCount == marker)
        return taken;
      std::string text;
      showsPrec(text, 0, token.execStrategy);
      taken.push_back(text + " " + std::to_string(token.execCount));
    }
  });
}

// Runs each refusal on a driver of its own and checks three things: the exact answers in order,
// that nothing went to the core, and that no stop request is left pending. The marker
// `AcceptingCommands true` follows each refusal, since the client waits for it before it sends on.
TEST(RunControl, RefusalsAnswerTheirFixedTexts) {
  using enum RunStateKind;
  struct Row {
    const char* what;
    std::vector<RunState> states;
    std::function<void(Transaction&, const Driver&, const std::vector<kernel::Thread>&)> command;
    std::vector<std::string> answers;
  };
  // Besides the answers, a refused continue must yield no threads, or its caller would take them
  // for running.
  const auto continueCommand = [](Transaction& tx, const Driver& driver, const auto& threads) {
    EXPECT_TRUE(continueExecution(tx, driver, threads, command).empty());
  };
  const auto stopCommand = [](Transaction& tx, const Driver& driver, const auto& threads) {
    requestStop(tx, driver, threads, command);
  };
  // Makes a row's command from a step operation, which works for the four of them because they
  // share one signature. It steps the first thread, so a row that uses it must have at least one
  // state.
  const auto stepping = [](auto stepCommand) {
    return [stepCommand](Transaction& tx, const Driver& driver, const auto& threads) {
      stepCommand(tx, threads.front(), 1, driver, command);
    };
  };
  const std::vector<std::string> cannotStep{"ErrorMessage cannot step, target is running",
                                            "AcceptingCommands true"};
  // The text of a refused continue depends on how many threads were named: none, one, or several.
  // The row with two counts `HitBreakpoint` as running as well, since a hit whose stop is not told
  // is no stop to continue from.
  std::vector<Row> rows{
      {"continue, no threads",
       {},
       continueCommand,
       {"ErrorMessage the program is not being run", "AcceptingCommands true"}},
      {"continue, one running",
       {Running},
       continueCommand,
       {"ErrorMessage cannot continue, target not stopped", "AcceptingCommands true"}},
      {"continue, two running",
       {Running, HitBreakpoint},
       continueCommand,
       {"ErrorMessage cannot continue, all specified threads are already running",
        "AcceptingCommands true"}},
      {"stop, all stopped",
       {Stopped, Stopped},
       stopCommand,
       {"ErrorMessage target already stopped", "AcceptingCommands true"}},
  };
  // A hit whose stop is not yet told is no stop to step from.
  for (const RunState state : {RunState{Running}, RunState{Sleeping}, Starting(Stopped),
                               RunState{HitBreakpoint}, RunState{HitStepPoint}}) {
    // The five states times the four step commands add twenty rows to the four above, with the
    // same two answers for each: the refusal does not depend on the kind of step or on why the
    // thread is not stopped.
    rows.push_back({"step", {state}, stepping(step), cannotStep});
    rows.push_back({"next", {state}, stepping(next), cannotStep});
    rows.push_back({"stepi", {state}, stepping(stepInstruction), cannotStep});
    rows.push_back({"nexti", {state}, stepping(nextInstruction), cannotStep});
  }
  for (const Row& row : rows) {
    const Driver driver = newDriver();
    std::vector<kernel::Thread> threads;
    // The threads are numbered from 1 in the order of the row's states: {Stopped, Stopped} gives
    // threads 1 and 2. They are handed to the command but not written to the thread map, so the
    // operations have just the caller's copies to judge by.
    for (const RunState state : row.states)
      threads.push_back(thread(ThreadId{std::int64_t(threads.size()) + 1}, state, {}, onlyCore));
    atomically([&](Transaction& tx) { row.command(tx, driver, threads); });
    EXPECT_EQ(answers(driver), row.answers) << row.what;
    EXPECT_TRUE(requests(driver).empty()) << row.what;
    // The first field of `targetStop` says that a request is pending. A stop that was answered as
    // refused must leave it unset, or `interrupted` would later hand out a request that the client
    // believes was turned down.
    EXPECT_FALSE(std::get<0>(atomically([&](Transaction& tx) {
      return driver.rendezvous->targetStop.read(tx);
    }))) << row.what;
  }
}

// A console line that the MI runs has its answers wrapped for the MI's
// printer; the marker after a refused step is none of them, so that the
// line is answered once.
TEST(RunControl, TheMarkerAfterARefusedStepIsNoWrappedAnswer) {
  const Driver driver = newDriver();
  TokenPlus wrapping = command;
  // Stands in for the wrapping that the MI puts around a console line's answers, so that a wrapped
  // answer can be told from a plain one by its alternative.
  wrapping.wrapr = [](std::shared_ptr<const Response> answer) {
    return std::make_shared<const Response>(WrapResp{nullptr, std::move(answer)});
  };
  const kernel::Thread running = thread(ThreadId{1}, RunStateKind::Running, {}, onlyCore);
  atomically([&](Transaction& tx) { stepInstruction(tx, running, 1, driver, wrapping); });
  const auto taken = takeResponses(*driver.rendezvous->responseChannel);
  ASSERT_EQ(taken.size(), 2u);
  const auto* wrapped = std::get_if<WrapResp>(&taken[0].second.response);
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(describeResponse(*wrapped->response), "ErrorMessage cannot step, target is running");
  // The marker comes bare, yet under the command's own token: leaving out the wrapper must not
  // lose the number by which the client matches it to the command.
  EXPECT_EQ(describeResponse(taken[1].second), "AcceptingCommands true");
  EXPECT_EQ(taken[1].first, numToken(4));
}

TEST(RunControl, ContinueGoesOnWithTheStoppedThreadsOnly) {
  const Driver driver = newDriver();
  // A current frame is set beforehand so that the last check has something to find gone. The
  // frames of a thread that runs are not known, so a continue must clear the chosen one.
  atomically([&](Transaction& tx) { driver.rendezvous->currentFrame.write(tx, at(9)); });
  // One thread for each case: thread 1 is stopped on a core, thread 2 runs, and thread 3 is
  // stopped but has no core. Threads 1 and 3 are continued and yielded, but thread 3 has no
  // channel to post to, so two continued threads make one "go 1".
  const std::vector<kernel::Thread> threads{
      thread(ThreadId{1}, RunStateKind::Stopped, {}, onlyCore),
      thread(ThreadId{2}, RunStateKind::Running, {}, onlyCore),
      thread(ThreadId{3}, RunStateKind::Stopped)};
  const std::vector<kernel::Thread> continued =
      atomically([&](Transaction& tx) { return continueExecution(tx, driver, threads, command); });
  ASSERT_EQ(continued.size(), 2u);
  EXPECT_EQ(continued[0].threadId, ThreadId{1});
  EXPECT_EQ(continued[1].threadId, ThreadId{3});
  // However many threads go on, the command gets one answer.
  EXPECT_EQ(answers(driver), std::vector<std::string>{"RespRunning"});
  EXPECT_EQ(requests(driver), std::vector<std::string>{"go 1"});
  EXPECT_FALSE(
      atomically([&](Transaction& tx) { return driver.rendezvous->currentFrame.read(tx); }));
}

// The accepted counterpart of the refusals: a step is taken from a plain stop, from faults and
// illegal instructions, and at the program's exit point. The count is passed on unchanged, so that
// 3 arrives as "single step 3" in one request and not as three requests.
TEST(RunControl, StepCommandsPostTheirStrategyForThreadsUnderControl) {
  using enum RunStateKind;
  struct Row {
    const char* what;
    void (*command)(Transaction&, const kernel::Thread&, std::int64_t, const Driver&,
                    const TokenPlus&);
    RunState state;
    std::string request;
  };
  // `step` and `next` show the same text, "step until", because the text does not name the
  // strategy they repeat. What sets them apart is checked in `SourceStepsEndAtANewStepPoint`.
  const std::vector<Row> rows{
      {"stepi", stepInstruction, Stopped, "single step 3"},
      {"nexti", nextInstruction, IllegalInstr, "step over 3"},
      {"step", step, StopInstr, "step until 3"},
      {"next", next, BusError, "step until 3"},
      {"stepi after a fault", stepInstruction, SegmentationFault, "single step 3"},
      {"stepi at the exit", stepInstruction, HitExitPoint, "single step 3"},
  };
  for (const Row& row : rows) {
    const Driver driver = newDriver();
    atomically([&](Transaction& tx) {
      row.command(tx, thread(ThreadId{1}, row.state, {}, onlyCore), 3, driver, command);
    });
    EXPECT_EQ(answers(driver), std::vector<std::string>{"RespStepping"}) << row.what;
    EXPECT_EQ(requests(driver), std::vector<std::string>{row.request}) << row.what;
  }
  // A thread without a core is still answered as stepping, but there is no channel for the
  // request. This pins that the missing core is not an error here, unlike a core that is named and
  // unknown.
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) { step(tx, thread(ThreadId{1}, Stopped), 1, driver, command); });
  EXPECT_EQ(answers(driver), std::vector<std::string>{"RespStepping"}) << "without a core";
  EXPECT_TRUE(requests(driver).empty()) << "without a core";
}

// Locations made here share one address and differ just in line and file, so a criterion that
// tells two of them apart must do so by the source position.
Location onLine(std::int64_t line, const std::string& file = "main.c") {
  Location location = at(5);
  location.locPos = common::Pos<info::SourceFileInfo>{
      info::SourceFileInfo{file, std::nullopt, false, ""}, line, 1};
  return location;
}

// Takes the oldest request out of the core's channel and keeps its strategy. One must be waiting.
// Taking it also lets the next step be posted, as a step still in the channel would have it
// refused.
ExecutionStrategy postedStrategy(const Driver& driver) {
  return atomically([&](Transaction& tx) {
    return std::get<ExecuteCommand>(getCores(tx, driver).at(onlyCore).coreExecutorChan->read(tx))
        .executionToken.execStrategy;
  });
}

TEST(RunControl, SourceStepsEndAtANewStepPoint) {
  const Driver driver = newDriver();
  kernel::Thread placed = thread(ThreadId{1}, RunStateKind::Stopped, {}, onlyCore);
  placed.threadLocation = std::make_shared<const Location>(onLine(10));
  // Each step once the one before has left the core's channel: a step on
  // its way refuses the next.
  atomically([&](Transaction& tx) { next(tx, placed, 1, driver, command); });
  const ExecutionStrategy fromLine = postedStrategy(driver);
  EXPECT_TRUE(std::holds_alternative<StepOver>(stepUntilStrategy(fromLine)));
  EXPECT_FALSE(stepUntilCriteria(fromLine)(onLine(10)));
  EXPECT_TRUE(stepUntilCriteria(fromLine)(onLine(11)));
  EXPECT_TRUE(stepUntilNewCriteria(fromLine)(onLine(11))(onLine(12)));
  EXPECT_FALSE(stepUntilNewCriteria(fromLine)(onLine(11))(onLine(11)));

  atomically([&](Transaction& tx) {
    step(tx, thread(ThreadId{2}, RunStateKind::Stopped, {}, onlyCore), 1, driver, command);
  });
  const ExecutionStrategy fromNowhere = postedStrategy(driver);
  EXPECT_TRUE(std::holds_alternative<SingleStep>(stepUntilStrategy(fromNowhere)));
  EXPECT_FALSE(stepUntilCriteria(fromNowhere)(at(6)));
  EXPECT_TRUE(stepUntilCriteria(fromNowhere)(onLine(10)));
}

// Names four threads, one of them stopped. Since not all are stopped, the request is recorded, and
// for the whole list, stopped thread included.
TEST(RunControl, StopRecordsTheRequestAndNudgesSleepingThreads) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    requestStop(tx, driver,
                {thread(ThreadId{1}, RunStateKind::Stopped, {}, onlyCore),
                 thread(ThreadId{2}, RunStateKind::Running, {}, onlyCore),
                 thread(ThreadId{3}, RunStateKind::Sleeping, {}, onlyCore),
                 thread(ThreadId{4}, RunStateKind::Sleeping)},
                command);
  });
  EXPECT_EQ(answers(driver), std::vector<std::string>{"RespInterruptDone"});
  // One nudge comes of four threads: thread 3 sleeps on a core. Thread 1 is stopped, thread 2
  // runs, and thread 4 sleeps but has no core whose channel could take a nudge.
  EXPECT_EQ(requests(driver), std::vector<std::string>{"nudge 1"});
  const std::optional<StopRequest> request = interrupted(driver);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->threads, (std::set{ThreadId{1}, ThreadId{2}, ThreadId{3}, ThreadId{4}}));
  EXPECT_EQ(request->tokenPlus.token, command.token);
  // Taking the request clears its pending mark, so that one request is not served twice. The
  // threads it named stay recorded, which the check below reads from the rendezvous.
  EXPECT_FALSE(interrupted(driver));
  EXPECT_EQ(std::get<1>(atomically(
                [&](Transaction& tx) { return driver.rendezvous->targetStop.read(tx); })),
            request->threads);
}

// With no threads, "all of them are stopped" holds in the empty sense, yet the stop is not
// refused: it is recorded with an empty set and answered as done. A continue with no threads, by
// contrast, is refused.
TEST(RunControl, StopWithoutThreadsRecordsAnEmptyRequest) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) { requestStop(tx, driver, {}, command); });
  EXPECT_EQ(answers(driver), std::vector<std::string>{"RespInterruptDone"});
  EXPECT_TRUE(requests(driver).empty());
  const std::optional<StopRequest> request = interrupted(driver);
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->threads.empty());
}

TEST(RunControl, StopOnARemoteTargetInterruptsTheNamedKnownCores) {
  Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    // The cores are registered as 5 and then 2, and the threads name 5, 9, 2 and 5 again. The
    // expected calls, 2 and then 5, show three rules at once: a core is interrupted once however
    // many threads it has, the calls go by core number, and core 9, which is not registered, is
    // passed over without an error.
    driver.rendezvous->cores.write(tx, makeCores({newCore(CoreId{5}), newCore(CoreId{2})}));
  });
  driver.remoteTarget = true;
  std::vector<CoreId> interruptedCores;
  driver.interruptExecution = [&](Transaction&, const Core& core) {
    interruptedCores.push_back(core.coreId);
  };
  atomically([&](Transaction& tx) {
    requestStop(tx, driver,
                {thread(ThreadId{1}, RunStateKind::Sleeping, {}, CoreId{5}),
                 thread(ThreadId{2}, RunStateKind::Running, {}, CoreId{9}),
                 thread(ThreadId{3}, RunStateKind::Running, {}, CoreId{2}),
                 thread(ThreadId{4}, RunStateKind::Running, {}, CoreId{5})},
                command);
  });
  EXPECT_EQ(interruptedCores, (std::vector{CoreId{2}, CoreId{5}}));
  // On a remote target the interrupt takes the place of the nudge, so the sleeping thread's core
  // finds nothing in its channel.
  EXPECT_TRUE(requests(driver, CoreId{5}).empty());
}

// A continue for a thread on core 7, which the driver does not have, is an internal error and not
// a refusal, because the thread's record contradicts the list of cores.
TEST(RunControl, AnUnknownCoreAbandonsTheTransaction) {
  const Driver driver = newDriver();
  EXPECT_NE(internalErrorOf([&] {
              atomically([&](Transaction& tx) {
                continueExecution(tx, driver,
                                  {thread(ThreadId{1}, RunStateKind::Stopped, {}, CoreId{7})},
                                  command);
              });
            }),
            std::nullopt);
  // The error abandons the transaction with whatever it had written, answers included. The client
  // is therefore not told of a run that no core was asked for.
  EXPECT_TRUE(answers(driver).empty());
}

// Without threads the answer is true, as nothing runs. The thread that `startProgram` registers
// sleeps, which is not stopped, so the answer turns to false, and the probe sees it although it
// was registered in the same transaction.
TEST(RunControl, ProbeAcceptingAnswersWhetherEveryThreadIsStopped) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) { probeAccepting(tx, driver, command); });
  EXPECT_EQ(answers(driver), std::vector<std::string>{"AcceptingCommands true"});
  atomically([&](Transaction& tx) {
    startProgram(tx, driver);
    probeAccepting(tx, driver, command);
  });
  EXPECT_EQ(answers(driver), std::vector<std::string>{"AcceptingCommands false"});
}

// A stopped thread whose continue or step is on its way to its core (still
// in the core's channel, or taken by the executor and not yet begun) is not
// at rest: a stop request is recorded for the run to come, and a probe
// finds the debugger not accepting. Any other request leaves it at rest.
TEST(RunControl, AContinueOnItsWayKeepsAStoppedThreadFromRest) {
  struct Row {
    const char* what;
    std::function<void(Transaction&, const Driver&)> before;
    bool atRest;
  };
  // Puts a request straight into the core's channel, as an operation would leave it, while the
  // thread's record still says stopped. The rows then differ in the strategy alone: `Go` and
  // `SingleStep` start a run, `Wake` does not.
  const auto post = [](ExecutionStrategy strategy) {
    return [strategy](Transaction& tx, const Driver& driver) {
      getCores(tx, driver)
          .at(onlyCore)
          .coreExecutorChan->write(tx, ExecuteCommand{ExecutionToken{command, 1, strategy}});
    };
  };
  const Row rows[] = {
      {"nothing posted", [](Transaction&, const Driver&) {}, true},
      {"continue queued", post(Go{}), false},
      {"step queued", post(SingleStep{}), false},
      {"wake queued", post(Wake{}), true},
      {"continue taken",
       [](Transaction& tx, const Driver& driver) { markRequestTaken(tx, driver, onlyCore); },
       false},
      {"continue taken and settled",
       [](Transaction& tx, const Driver& driver) {
         // The pair of calls follows a request from being taken to being settled. In between, the
         // channel is already empty and the thread still reads stopped, so the mark is the one
         // trace of the run to come; once it is settled, the thread's own state counts again.
         markRequestTaken(tx, driver, onlyCore);
         settleTakenRequest(tx, driver, onlyCore);
       },
       true},
  };
  for (const Row& row : rows) {
    const Driver driver = newDriver();
    const kernel::Thread stopped = thread(ThreadId{1}, RunStateKind::Stopped, {}, onlyCore);
    atomically([&](Transaction& tx) {
      driver.rendezvous->threadMap.write(tx, {{stopped.threadId, stopped}});
      row.before(tx, driver);
    });
    // The probe goes first and its answer is taken before the stop is requested, as the stop may
    // change the rendezvous. Both judge the same state and must agree: where the probe says true
    // the stop is refused, and where it says false the stop is recorded.
    atomically([&](Transaction& tx) { probeAccepting(tx, driver, command); });
    EXPECT_EQ(answers(driver), std::vector<std::string>{row.atRest ? "AcceptingCommands true"
                                                                   : "AcceptingCommands false"})
        << row.what;
    atomically([&](Transaction& tx) { requestStop(tx, driver, {stopped}, command); });
    const std::vector<std::string> refused{"ErrorMessage target already stopped",
                                           "AcceptingCommands true"};
    const std::vector<std::string> recorded{"RespInterruptDone"};
    EXPECT_EQ(answers(driver), row.atRest ? refused : recorded) << row.what;
    EXPECT_EQ(interrupted(driver).has_value(), !row.atRest) << row.what;
  }
}

// A stopped thread whose stop's list is left to run may be resumed by that
// list: an interrupt, in both forms, is recorded for the resume instead of
// being refused or answered as done; a probe still finds it at rest.
TEST(RunControl, AStopsListLeftToRunKeepsAnInterruptForItsResume) {
  const Driver driver = newDriver();
  const kernel::Thread stopped = thread(ThreadId{1}, RunStateKind::Stopped, {}, onlyCore);
  atomically([&](Transaction& tx) {
    driver.rendezvous->threadMap.write(tx, {{stopped.threadId, stopped}});
    // Raising `listsPosted` alone leaves one list posted and not yet run. The thread is stopped
    // and no run is on its way, so the open list is the one reason why the interrupt below is
    // kept.
    driver.rendezvous->stopActions.modify(tx, [](StopActions actions) {
      ++actions.listsPosted;
      return actions;
    });
    probeAccepting(tx, driver, command);
  });
  EXPECT_EQ(answers(driver), std::vector<std::string>{"AcceptingCommands true"});
  // The two forms differ at rest, one refusing and the other giving just the marker, but with a
  // list open they must do the same. `interrupted` at the end of a round takes the request, so the
  // second form starts with none pending.
  for (const auto& interrupt : {requestStop, requestStopOfRunning}) {
    atomically([&](Transaction& tx) { interrupt(tx, driver, {stopped}, command); });
    EXPECT_EQ(answers(driver), std::vector<std::string>{"RespInterruptDone"});
    EXPECT_TRUE(interrupted(driver));
  }
}

// A stop request judges each thread as it is when the request is made, not
// as the caller read it: a thread that began to run meanwhile is stopped.
TEST(RunControl, StopJudgesTheThreadsAsTheyAreNow) {
  const Driver driver = newDriver();
  const kernel::Thread readStopped = thread(ThreadId{1}, RunStateKind::Stopped, {}, onlyCore);
  atomically([&](Transaction& tx) {
    // The map holds the thread as running while the caller's copy says stopped. Judged by the
    // copy, the request would be refused with "target already stopped" and the program would run
    // on.
    driver.rendezvous->threadMap.write(
        tx, {{readStopped.threadId, thread(ThreadId{1}, RunStateKind::Running, {}, onlyCore)}});
    requestStop(tx, driver, {readStopped}, command);
  });
  EXPECT_EQ(answers(driver), std::vector<std::string>{"RespInterruptDone"});
  EXPECT_TRUE(interrupted(driver));
}

// The registers of a thread whose last record told says running are
// refused; those of a processor that stands are read: stopped at rest, at
// a stop told, at a hit that a breakpoint's function judges; those of a
// calculator asleep in a run stand while its core sleeps on.
TEST(RunControl, TheRegistersOfAThreadThatMovesAreRefused) {
  struct Row {
    const char* what;
    RunState state;
    std::function<void(Transaction&, const Driver&)> before;
    bool moving;
    bool asleep;
  };
  const auto nothing = [](Transaction&, const Driver&) {};
  // Marks thread 1's run as told with no stop told after it. By itself this makes the registers
  // move, even if the thread's own record says stopped.
  const auto told = [](Transaction& tx, const Driver& driver) {
    driver.rendezvous->runsTold.write(tx, {ThreadId{1}});
  };
  const auto continueQueued = [](Transaction& tx, const Driver& driver) {
    getCores(tx, driver)
        .at(onlyCore)
        .coreExecutorChan->write(tx, ExecuteCommand{ExecutionToken{command, 1, Go{}}});
  };
  // The stop's record waits for its displays; the command was taken before
  // the stop (`takenAfter`), or is one of the displays (none).
  const auto heldFor = [](std::optional<std::uint64_t> takenAfter) {
    // Holds the record of a finished step back, with one display posted. `takenAfter` 0 marks a
    // command taken before that display was posted, which must still see the thread running. With
    // no value the command is itself a display, and it may read the registers, since showing them
    // is what the stop waits for.
    return [takenAfter](Transaction& tx, const Driver& driver) {
      driver.rendezvous->heldStopRecord.write(
          tx, std::make_shared<const TokenNotification>(
                  noToken, Notification{AsyncStopped{EndSteppingRange{},
                                                     onlyCore,
                                                     ThreadId{1},
                                                     {ThreadId{1}},
                                                     {ThreadId{1}},
                                                     Location{}}}));
      driver.rendezvous->stopActions.modify(tx, [&](StopActions actions) {
        actions.takenAfter = takenAfter;
        ++actions.displaysPosted;
        return actions;
      });
    };
  };
  const Row rows[] = {
      {"stopped at rest", RunStateKind::Stopped, nothing, false, false},
      {"running", RunStateKind::Running, told, true, false},
      {"starting", Starting(RunStateKind::Stopped), nothing, true, false},
      {"a continue queued", RunStateKind::Stopped, continueQueued, true, false},
      {"a request taken", RunStateKind::Stopped,
       [](Transaction& tx, const Driver& driver) { markRequestTaken(tx, driver, onlyCore); }, true,
       false},
      {"its run told, not yet taken", RunStateKind::Stopped, told, true, false},
      {"taken before a stop with a list came, the stop told", RunStateKind::Stopped,
       [](Transaction& tx, const Driver& driver) {
         // The mark is read before `listsPosted` is raised, so that the command counts as taken
         // ahead of the list. The registers are still given, because the stop itself is told: an
         // open list alone does not make a thread move.
         driver.rendezvous->stopActions.modify(tx, [](StopActions actions) {
           actions.takenAfter = actions.posted();
           ++actions.listsPosted;
           return actions;
         });
       },
       false, false},
      {"its stop's record held for the displays", RunStateKind::Stopped, heldFor(0), true, false},
      {"a display of the held stop", RunStateKind::Stopped, heldFor(std::nullopt), false, false},
      {"asleep in a run", RunStateKind::Sleeping, told, false, true},
      {"asleep, a continue queued", RunStateKind::Sleeping, continueQueued, true, false},
      {"at a hit judged", RunStateKind::Running,
       [](Transaction& tx, const Driver& driver) {
         driver.rendezvous->runsTold.write(tx, {ThreadId{1}});
         driver.rendezvous->hitsJudged.write(tx, {ThreadId{1}});
       },
       false, false},
  };
  for (const Row& row : rows) {
    const Driver driver = newDriver();
    const kernel::Thread readStopped = thread(ThreadId{1}, RunStateKind::Stopped, {}, onlyCore);
    // The thread map gets the row's state while the functions are handed the stopped copy, so that
    // a row such as "running" passes only if the state is looked up in the map.
    kernel::Thread now = readStopped;
    now.threadRunState = std::make_shared<const RunState>(row.state);
    // Both questions are asked in the transaction that prepares the state, so they judge the same
    // moment. The two answers are not opposites: a thread at rest has neither, and a sleeping
    // thread with a continue queued moves and no longer counts as asleep.
    const auto [moving, asleep] = atomically([&](Transaction& tx) {
      driver.rendezvous->threadMap.write(tx, {{now.threadId, now}});
      row.before(tx, driver);
      return std::pair{registersMove(tx, driver, readStopped),
                       registersAsleep(tx, driver, readStopped)};
    });
    EXPECT_EQ(moving, row.moving) << row.what;
    EXPECT_EQ(asleep, row.asleep) << row.what;
  }
}

// A driver whose program start and kill do what the simulator's do, with
// each call recorded: start registers one sleeping thread on the only core
// in a new process and keeps the execution it is given; kill posts `Kill` to
// the core.
struct SimulatedDriver {
  Driver driver = newDriver();
  // One entry for each start of a program: the execution that `runProgram` handed over, or none
  // when there was no earlier one.
  std::vector<std::optional<ExecutionHandle>> handedHandles;
  std::vector<std::string> events;

  SimulatedDriver() {
    // The hooks capture `this`, so an object of this type must stay where it was built: a copy's
    // hooks would still write to the first one's lists. The tests keep it as a local and take a
    // reference to its driver.
    driver.runProcess = [this](const std::string&, const std::vector<std::string>&, bool,
                               const std::optional<ExecutionHandle>& previous) {
      handedHandles.push_back(previous);
      const ThreadId started =
          atomically([&](Transaction& tx) { return startProgram(tx, driver); });
      // Recorded after the transaction and not within it, so that a transaction that had to be run
      // again could not record the start twice.
      events.push_back("run " + std::to_string(started.unThreadId));
      // An execution handed in is passed back, so that the same one serves the next program.
      // Otherwise a `jthread` without a thread serves as the handle: it can be held and compared,
      // and nothing has to be stopped when it goes.
      return previous.value_or(std::make_shared<std::jthread>());
    };
    // The event is noted before the request is posted and names the group and its threads: "kill 1
    // [1]" is group 1 with thread 1. The request appears in `requests` as "kill 1", where the 1 is
    // the count and not the group.
    driver.killProcess = [this](const kernel::ThreadGroup& group) {
      events.push_back("kill " + groupText(group));
      atomically([&](Transaction& tx) {
        getCores(tx, driver)
            .at(onlyCore)
            .coreExecutorChan->write(tx, ExecuteCommand{ExecutionToken{noTokenPlus, 1, Kill{}}});
      });
    };
  }
};

TEST(ProgramLifetime, RunStartsTheProgramOnItsCore) {
  SimulatedDriver simulated;
  const Driver& driver = simulated.driver;
  runProgram(driver, command, "prog", {"a", "b"}, false);
  EXPECT_EQ(simulated.handedHandles, std::vector<std::optional<ExecutionHandle>>{std::nullopt});
  EXPECT_EQ(answers(driver), std::vector<std::string>{"RespRunning"});
  EXPECT_EQ(requests(driver), std::vector<std::string>{"start from beginning 1"});
  const kernel::Threads threads =
      atomically([&](Transaction& tx) { return driver.rendezvous->threadMap.read(tx); });
  ASSERT_EQ(threads.size(), 1u);
  // The driver registered the thread as sleeping, and the run wraps that state in `Starting` until
  // the core takes the start. The state inside is kept.
  EXPECT_EQ(*threads.begin()->second.threadRunState, Starting(RunStateKind::Sleeping));
  EXPECT_TRUE(atomically([&](Transaction& tx) { return driver.rendezvous->execControl.read(tx); }));
}

// A thread that the driver made waiting for its start (as the simulator's
// is, so that the end of the killed program's run told meanwhile does not
// take it for running) waits for that one start: it is not wrapped again.
TEST(ProgramLifetime, AThreadMadeStartingWaitsForThatOneStart) {
  SimulatedDriver simulated;
  Driver& driver = simulated.driver;
  // Replaces the hook with one that leaves the thread in `Starting` already. Registering it and
  // changing its state share one transaction, so no other thread can see it without the mark.
  driver.runProcess = [&driver](const std::string&, const std::vector<std::string>&, bool,
                                const std::optional<ExecutionHandle>& previous) {
    atomically([&](Transaction& tx) {
      const ThreadId started = startProgram(tx, driver);
      kernel::Threads threads = driver.rendezvous->threadMap.read(tx);
      threads.at(started).threadRunState =
          std::make_shared<const RunState>(Starting(RunStateKind::Running));
      driver.rendezvous->threadMap.write(tx, threads);
    });
    return previous.value_or(std::make_shared<std::jthread>());
  };
  runProgram(driver, command, "prog", {}, false);
  EXPECT_EQ(requests(driver), std::vector<std::string>{"start from beginning 1"});
  const kernel::Threads threads =
      atomically([&](Transaction& tx) { return driver.rendezvous->threadMap.read(tx); });
  ASSERT_EQ(threads.size(), 1u);
  // Had the run wrapped the state again, the thread would read as starting within starting, and
  // one start would not be enough to free it.
  EXPECT_EQ(*threads.begin()->second.threadRunState, Starting(RunStateKind::Running));
}

TEST(ProgramLifetime, RunAgainRetiresTheFirstProgramAndHandsOnItsHandle) {
  SimulatedDriver simulated;
  const Driver& driver = simulated.driver;
  runProgram(driver, command, "prog", {}, false);
  const std::optional<ExecutionHandle> first =
      atomically([&](Transaction& tx) { return driver.rendezvous->execControl.read(tx); });
  // Drops what the first run told, so that the first notification read later belongs to the second
  // run.
  takeNotifications(driver);
  runProgram(driver, command, "prog", {}, true);
  // The old program is killed before the new one is started. The other order would leave two
  // programs on one core, with the kill coming after the new thread was registered.
  EXPECT_EQ(simulated.events, (std::vector<std::string>{"run 1", "kill 1 [1]", "run 1"}));
  ASSERT_EQ(simulated.handedHandles.size(), 2u);
  EXPECT_EQ(simulated.handedHandles[1], first);
  // Nothing took the requests of the first run, so the channel shows the whole course: the first
  // start, the kill, and the second start behind it. A core that takes them in order ends the old
  // run before it begins the new one.
  EXPECT_EQ(requests(driver), (std::vector<std::string>{"start from beginning 1", "kill 1",
                                                        "start from beginning 1"}));
  const std::vector<std::string> posted = describe(takeNotifications(driver));
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.front(), "NotifyThreadExited (1, 1)");
  const kernel::Threads threads =
      atomically([&](Transaction& tx) { return driver.rendezvous->threadMap.read(tx); });
  // The new program's thread has the number of the one it replaced, in a
  // group of its own.
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.begin()->first, ThreadId{1});
  EXPECT_EQ(threads.begin()->second.groupMember, ThreadGroupId{2});
}

// An interrupt that comes while a kill or a restart is on its way (read by
// the kernel, waiting for the stops' actions) is for the run that the
// restart starts, also with the program at rest: recorded, never refused.
// The restart passes it to its new program's thread, which starts with it
// (and a restart in a row passes it on again); a kill ends it. A request
// that came before the restart was read is no new run's: it ends with the
// program it was for.
TEST(ProgramLifetime, AnInterruptBehindARestartOnItsWayStopsTheRunItStarts) {
  for (const bool behindTheRestart : {true, false}) {
    SCOPED_TRACE(behindTheRestart ? "behind the restart" : "before it");
    SimulatedDriver simulated;
    const Driver& driver = simulated.driver;
    runProgram(driver, command, "prog", {}, false);
    const kernel::Thread first =
        atomically([&](Transaction& tx) { return *getThread(tx, driver, ThreadId{1}); });
    const TokenPlus pause{numToken(9), nullptr, nullptr, std::nullopt};
    // The run left the thread waiting for its start, so it is set to stopped here to have the
    // program at rest. With `killsComing` at 1 the stop request must be recorded all the same;
    // with 0 no restart is on its way to keep it for.
    atomically([&](Transaction& tx) {
      driver.rendezvous->threadMap.modify(tx, [](kernel::Threads threads) {
        threads.begin()->second.threadRunState =
            std::make_shared<const RunState>(RunStateKind::Stopped);
        return threads;
      });
      driver.rendezvous->stopActions.modify(tx, [&](StopActions actions) {
        actions.killsComing = behindTheRestart ? 1 : 0;
        return actions;
      });
      requestStop(tx, driver, {first}, pause);
    });
    takeNotifications(driver);
    answers(driver);
    // Without a restart on its way the request is written by hand, so that one is surely pending
    // when the restart comes. It must then end with the old program instead of stopping the new
    // one.
    if (!behindTheRestart)
      atomically([&](Transaction& tx) {
        driver.rendezvous->targetStop.write(tx, TargetStop{true, {ThreadId{1}}, pause});
      });
    // The second round restarts a program that itself began with the request passed on, and the
    // request must survive again, still for thread 1, whose number is used anew, and still with
    // the requester's token 9.
    for (int restart = 0; restart < 2; ++restart) {
      runProgram(driver, command, "prog", {}, false);
      const auto [requested, threads, requester] =
          atomically([&](Transaction& tx) { return driver.rendezvous->targetStop.read(tx); });
      EXPECT_EQ(requested, behindTheRestart);
      if (behindTheRestart) {
        EXPECT_EQ(threads, std::set<ThreadId>{ThreadId{1}});
        EXPECT_EQ(requester.token, pause.token);
      }
    }
    (void)killProgram(driver, true);
    // Called here by itself after the kill: whatever the restarts passed on must end with the last
    // program, since no run is left that it could stop.
    atomically([&](Transaction& tx) { endStopRequestOfKilled(tx, driver); });
    EXPECT_FALSE(interrupted(driver));
  }
}

TEST(ProgramLifetime, KillRetiresEveryProcessInGroupOrder) {
  SimulatedDriver simulated;
  const Driver& driver = simulated.driver;
  atomically([&](Transaction& tx) {
    Rendezvous& r = *driver.rendezvous;
    // The numbers are crossed on purpose: thread 1 belongs to group 2 and thread 2 to group 1. An
    // order by thread would kill process 20 first, while the expected order by group kills 10 and
    // then 20.
    r.threadMap.write(
        tx, {{ThreadId{1}, thread(ThreadId{1}, RunStateKind::Stopped, ThreadGroupId{2})},
             {ThreadId{2}, thread(ThreadId{2}, RunStateKind::Stopped, ThreadGroupId{1})},
             {ThreadId{3}, thread(ThreadId{3}, RunStateKind::Stopped, ThreadGroupId{3})}});
    // Group 2 also lists thread 9, which the thread map does not hold; the kill must cope with
    // that. Group 3 has no process, so there is nothing to kill: the driver is not called for it
    // and its thread 3 stays.
    r.threadGroups.write(
        tx, {{ThreadGroupId{2},
              {ThreadGroupId{2}, ProcessId{20}, {ThreadId{1}, ThreadId{9}}, {}, "", {}}},
             {ThreadGroupId{1}, {ThreadGroupId{1}, ProcessId{10}, {ThreadId{2}}, {}, "", {}}},
             {ThreadGroupId{3}, {ThreadGroupId{3}, std::nullopt, {ThreadId{3}}, {}, "", {}}}});
    r.currentThread.write(tx, ThreadId{1});
  });
  const auto killed = killProgram(driver, true);
  ASSERT_TRUE(killed);
  EXPECT_EQ(describeResponse(*killed), "RespKilled [10,20]");
  EXPECT_EQ(simulated.events, (std::vector<std::string>{"kill 1 [2]", "kill 2 [1,9]"}));
  atomically([&](Transaction& tx) {
    const Rendezvous& r = *driver.rendezvous;
    const kernel::Threads threads = r.threadMap.read(tx);
    // `ASSERT_EQ` leaves just the lambda when it fails, and needs one that returns nothing. It
    // guards the `begin()` below against an empty map.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.begin()->first, ThreadId{3});
    EXPECT_EQ(r.currentThread.read(tx), std::nullopt);
  });
}

TEST(ProgramLifetime, KillWithNothingToKill) {
  SimulatedDriver simulated;
  const Driver& driver = simulated.driver;
  EXPECT_EQ(killProgram(driver, true), std::unexpected(std::string("process does not exist")));
  // A current thread is left over that no thread map entry backs. When the kill need not find a
  // program it succeeds with an empty list, and it still clears this choice, so that later
  // commands do not refer to a thread that is gone.
  atomically([&](Transaction& tx) { driver.rendezvous->currentThread.write(tx, ThreadId{4}); });
  const auto killed = killProgram(driver, false);
  ASSERT_TRUE(killed);
  EXPECT_EQ(describeResponse(*killed), "RespKilled []");
  EXPECT_EQ(atomically([&](Transaction& tx) { return driver.rendezvous->currentThread.read(tx); }),
            std::nullopt);
  EXPECT_TRUE(simulated.events.empty());
}

TEST(ProgramLifetime, ProgramExistsWithAnyThread) {
  const Driver driver = newDriver();
  EXPECT_FALSE(atomically([&](Transaction& tx) { return programExists(tx, driver); }));
  atomically([&](Transaction& tx) { startProgram(tx, driver); });
  EXPECT_TRUE(atomically([&](Transaction& tx) { return programExists(tx, driver); }));
}

// Both posts go to the target's stream with their text unchanged, and differ in the kind of
// notification and in the token: the first carries the command's, the second none. The kind tells
// the printers whether the text is a line of its own.
TEST(TargetOutput, PostsUnderThePostersToken) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    notifyTargetOutput(tx, driver, command, "line");
    notifyTargetOutputOnlyText(tx, driver, noTokenPlus, "bare");
  });
  const std::vector<TokenNotification> posted = takeNotifications(driver);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].first, command.token);
  const auto* line = std::get_if<StreamOutput>(&posted[0].second.notification);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->stream, Stream::TargetOutput);
  EXPECT_EQ(line->text, "line");
  EXPECT_EQ(posted[1].first, noToken);
  const auto* bare = std::get_if<StreamOutputOnlyText>(&posted[1].second.notification);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->stream, Stream::TargetOutput);
  EXPECT_EQ(bare->text, "bare");
}

TEST(ExitDebugger, PostsTerminateThenTerminatesTheThreadsInOrder) {
  Driver driver = newDriver();
  std::vector<std::string> calls;
  // The checks are made from within the hook, because what matters is the state at the moment the
  // threads are terminated: `Terminate` is already posted, and the execution is no longer in the
  // rendezvous. Both go into the text of the call, along with the threads' numbers.
  driver.terminateThreads = [&](const ExecutionHandle&, const std::vector<kernel::Thread>& all) {
    std::vector<ThreadId> ids;
    for (const kernel::Thread& each : all)
      ids.push_back(each.threadId);
    const bool released =
        !atomically([&](Transaction& tx) { return driver.rendezvous->execControl.read(tx); });
    calls.push_back(describe(takeNotifications(driver)).at(0) + " " + numbers(ids) +
                    (released ? " released" : ""));
    // Takes the threads out of the map as they end, which the last check of the test reads.
    atomically([&](Transaction& tx) {
      for (const kernel::Thread& each : all)
        threadTerminated(tx, driver, each);
    });
  };
  atomically([&](Transaction& tx) {
    Rendezvous& r = *driver.rendezvous;
    // Listed as 3, 1, 2 and expected as 1, 2, 3: the hook gets the threads in the order of their
    // numbers.
    r.threadMap.write(tx, {{ThreadId{3}, thread(ThreadId{3})},
                           {ThreadId{1}, thread(ThreadId{1})},
                           {ThreadId{2}, thread(ThreadId{2})}});
    r.execControl.write(tx, std::make_shared<std::jthread>());
  });
  // The hook runs on the thread started here. Joining it first makes `calls` readable without a
  // race, and the test's locals outlive their use.
  exitDebugger(driver, 6).join();
  EXPECT_EQ(calls, std::vector<std::string>{"Terminate 6 [1,2,3] released"});
  EXPECT_TRUE(
      atomically([&](Transaction& tx) { return driver.rendezvous->threadMap.read(tx); }).empty());
}

TEST(ExitDebugger, WithoutAnExecutionTerminatesNothing) {
  // One round has a thread but no execution, the other an execution but no threads. If either is
  // missing there is nothing to terminate, so the hook is not called, but `Terminate` is posted
  // and the execution is given up in both.
  for (const bool withThreads : {false, true}) {
    Driver driver = newDriver();
    int calls = 0;
    driver.terminateThreads = [&](const ExecutionHandle&, const std::vector<kernel::Thread>&) {
      ++calls;
    };
    atomically([&](Transaction& tx) {
      if (withThreads)
        startProgram(tx, driver);
      else
        driver.rendezvous->execControl.write(tx, std::make_shared<std::jthread>());
    });
    takeNotifications(driver);
    exitDebugger(driver, 0).join();
    EXPECT_EQ(calls, 0) << withThreads;
    EXPECT_EQ(describe(takeNotifications(driver)), std::vector<std::string>{"Terminate 0"});
    EXPECT_FALSE(
        atomically([&](Transaction& tx) { return driver.rendezvous->execControl.read(tx); }));
  }
}

// A refusal is the one answer of a wrapped command: the marker after it is
// never wrapped, so that a front end prints no second answer for it. In an
// MI session an interrupt of a program at rest is done, as GDB's MI answers.
TEST(RunControl, ARefusalIsTheOneAnswerOfAWrappedCommand) {
  using enum RunStateKind;
  TokenPlus wrapped = command;
  wrapped.wrapr = [](std::shared_ptr<const Response> answer) {
    return std::make_shared<const Response>(WrapResp{{}, std::move(answer)});
  };
  const struct {
    // `stop` picks the operation, and the interpreter is that of the session. The last two rows
    // differ in the interpreter alone: the same stop at rest is an error in a console session and
    // done in an MI one, with the same bare marker after it.
    const char* what;
    Interpreter interpreter;
    std::vector<RunState> states;
    bool stop;
    std::vector<std::string> answers;
  } rows[] = {
      {"continue, no threads",
       Interpreter::MI,
       {},
       false,
       {"WrapResp ErrorMessage the program is not being run", "AcceptingCommands true"}},
      {"continue, running",
       Interpreter::MI,
       {Running},
       false,
       {"WrapResp ErrorMessage cannot continue, target not stopped", "AcceptingCommands true"}},
      {"stop, stopped, console",
       Interpreter::Console,
       {Stopped},
       true,
       {"WrapResp ErrorMessage target already stopped", "AcceptingCommands true"}},
      {"stop, stopped, MI",
       Interpreter::MI,
       {Stopped},
       true,
       {"WrapResp RespDone", "AcceptingCommands true"}},
  };
  for (const auto& row : rows) {
    const Driver driver = newDriver(row.interpreter);
    std::vector<kernel::Thread> threads;
    for (std::size_t i = 0; i < row.states.size(); ++i)
      threads.push_back(
          thread(ThreadId{static_cast<std::int64_t>(i + 1)}, row.states[i], {}, onlyCore));
    // The threads are put in the map first, as in a live session, so the refusals here rest on the
    // debugger's state and the caller's copies alike.
    atomically([&](Transaction& tx) {
      kernel::Threads map;
      for (const kernel::Thread& each : threads)
        map.insert_or_assign(each.threadId, each);
      driver.rendezvous->threadMap.write(tx, map);
      if (row.stop)
        requestStop(tx, driver, threads, wrapped);
      else
        (void)continueExecution(tx, driver, threads, wrapped);
    });
    EXPECT_EQ(answers(driver), row.answers) << row.what;
  }
}

// A command that starts a run tells it in the transaction of its answer,
// after the answer, and the executor is told not to tell it again: a
// continue, a step and a run of the program.
TEST(RunControl, ARunIsToldWithItsAnswer) {
  using enum RunStateKind;
  const struct {
    const char* what;
    std::function<void(Transaction&, const Driver&, const kernel::Thread&)> start;
    std::string answer;
  } rows[] = {
      {"continue",
       [](Transaction& tx, const Driver& driver, const kernel::Thread& stopped) {
         (void)continueExecution(tx, driver, {stopped}, command);
       },
       "RespRunning"},
      {"stepi",
       [](Transaction& tx, const Driver& driver, const kernel::Thread& stopped) {
         stepInstruction(tx, stopped, 1, driver, command);
       },
       "RespStepping"},
      {"next",
       [](Transaction& tx, const Driver& driver, const kernel::Thread& stopped) {
         next(tx, stopped, 1, driver, command);
       },
       "RespStepping"},
  };
  for (const auto& row : rows) {
    const Driver driver = newDriver(Interpreter::MI);
    const kernel::Thread stopped = thread(ThreadId{1}, Stopped, {}, onlyCore);
    atomically([&](Transaction& tx) {
      // The thread must be in the map, since the notification compares the threads that run with
      // all there are.
      driver.rendezvous->threadMap.write(tx, {{stopped.threadId, stopped}});
      row.start(tx, driver, stopped);
    });
    EXPECT_EQ(answers(driver), std::vector<std::string>{row.answer}) << row.what;
    const std::vector<TokenNotification> posted = takeNotifications(driver);
    // One notification, not two: the run is told by the command alone. The flag checked at the
    // end, `runningTold`, goes with the request, so that whoever takes it knows the run was told.
    ASSERT_EQ(posted.size(), 1u) << row.what;
    const auto* running = std::get_if<AsyncRunning>(&posted.front().second.notification);
    ASSERT_NE(running, nullptr) << row.what;
    EXPECT_EQ(running->resumed, ThreadId{1}) << row.what;
    // The run of every thread there is: `*running,thread-id="all"`.
    EXPECT_EQ(running->running, running->all) << row.what;
    const bool told = atomically([&](Transaction& tx) {
      TChan<CoreCommand>& channel = *getCores(tx, driver).at(onlyCore).coreExecutorChan;
      return std::get<ExecuteCommand>(channel.read(tx)).executionToken.runningTold;
    });
    EXPECT_TRUE(told) << row.what;
  }
}

// A continue or step that waits for its core runs the thread already: a
// second one is refused, as while the thread runs, so that each run is
// told and stops before the next.
TEST(RunControl, ARunOnItsWayRefusesTheNextStart) {
  using enum RunStateKind;
  const struct {
    const char* what;
    std::function<void(Transaction&, const Driver&, const kernel::Thread&)> second;
    std::string refusal;
  } rows[] = {
      {"continue",
       [](Transaction& tx, const Driver& driver, const kernel::Thread& stopped) {
         EXPECT_TRUE(continueExecution(tx, driver, {stopped}, command).empty());
       },
       "ErrorMessage cannot continue, target not stopped"},
      {"stepi",
       [](Transaction& tx, const Driver& driver, const kernel::Thread& stopped) {
         stepInstruction(tx, stopped, 1, driver, command);
       },
       "ErrorMessage cannot step, target is running"},
  };
  for (const auto& row : rows) {
    const Driver driver = newDriver(Interpreter::MI);
    const kernel::Thread stopped = thread(ThreadId{1}, Stopped, {}, onlyCore);
    atomically([&](Transaction& tx) {
      driver.rendezvous->threadMap.write(tx, {{stopped.threadId, stopped}});
      // This step stays in the core's channel, and nothing changes the thread's record, which
      // still says stopped. The second command can tell that the thread is to run just by the
      // request that waits.
      stepInstruction(tx, stopped, 1, driver, command);
    });
    (void)answers(driver);
    (void)takeNotifications(driver);
    atomically([&](Transaction& tx) { row.second(tx, driver, stopped); });
    EXPECT_EQ(answers(driver), (std::vector<std::string>{row.refusal, "AcceptingCommands true"}))
        << row.what;
    EXPECT_TRUE(takeNotifications(driver).empty()) << row.what;
    // The first step's request is still there and unchanged, and the refused command added none
    // behind it.
    EXPECT_EQ(requests(driver), std::vector<std::string>{"single step 1"}) << row.what;
  }
}

// A stop that a kill or a restart on its way took from the client (the
// run was told, its stop told to no one) is no stop to resume from: a
// continue and every step are refused as while the thread runs, and
// nothing goes to the core. Once its stop is told the thread goes on.
TEST(RunControl, AStopToldToNoOneIsNoStopToResumeFrom) {
  using enum RunStateKind;
  using Resume = std::function<void(Transaction&, const Driver&, const kernel::Thread&)>;
  const auto stepping = [](auto stepCommand) -> Resume {
    return [stepCommand](Transaction& tx, const Driver& driver, const kernel::Thread& stopped) {
      stepCommand(tx, stopped, 1, driver, command);
    };
  };
  const std::string cannotStep = "ErrorMessage cannot step, target is running";
  const struct {
    const char* what;
    Resume resume;
    std::string answer;
    std::string refusal;
    std::string request;
  } rows[] = {
      {"continue",
       [](Transaction& tx, const Driver& driver, const kernel::Thread& stopped) {
         (void)continueExecution(tx, driver, {stopped}, command);
       },
       "RespRunning", "ErrorMessage cannot continue, target not stopped", "go 1"},
      {"step", stepping(step), "RespStepping", cannotStep, "step until 1"},
      {"next", stepping(next), "RespStepping", cannotStep, "step until 1"},
      {"stepi", stepping(stepInstruction), "RespStepping", cannotStep, "single step 1"},
      {"nexti", stepping(nextInstruction), "RespStepping", cannotStep, "step over 1"},
  };
  for (const auto& row : rows)
    for (const bool told : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (told ? ", stop told" : ", stop told to no one"));
      const Driver driver = newDriver(Interpreter::MI);
      const kernel::Thread stopped = thread(ThreadId{1}, Stopped, {}, onlyCore);
      atomically([&](Transaction& tx) {
        driver.rendezvous->threadMap.write(tx, {{stopped.threadId, stopped}});
        if (!told) {
          // The run is told, the thread has stopped, and a kill or restart is coming: the state in
          // which the stop is held back from the client. For the client the thread still runs, so
          // resuming it would tell a second run with no stop between them.
          driver.rendezvous->runsTold.write(tx, {stopped.threadId});
          driver.rendezvous->stopActions.modify(tx, [](StopActions actions) {
            ++actions.killsComing;
            return actions;
          });
        }
      });
      atomically([&](Transaction& tx) { row.resume(tx, driver, stopped); });
      (void)takeNotifications(driver);
      if (told) {
        EXPECT_EQ(answers(driver), std::vector<std::string>{row.answer});
        EXPECT_EQ(requests(driver), std::vector<std::string>{row.request});
      } else {
        EXPECT_EQ(answers(driver),
                  (std::vector<std::string>{row.refusal, "AcceptingCommands true"}));
        EXPECT_TRUE(requests(driver).empty());
      }
    }
}

// A line step from a function without line rows tells that it runs to the
// function's return: in a console session a console line's answers hold
// the text, ahead of the step's own; every other line (the MI's, a console
// line of an MI session, an MI line of a console session) has it as
// console output, so that the step's answer stays its one answer.
TEST(RunControl, ALineStepWithoutLineRowsTellsItsRunToTheReturnInItsSessionsForm) {
  using enum RunStateKind;
  const std::string text = "Single stepping until exit from function XL,\n"
                           "which has no line number information.";
  // `line` is the interpreter of the single command, none meaning the session's own. The text is
  // an answer just in the first row, a console session with a plain console line; the other three
  // have it as a notification.
  const struct {
    Interpreter session;
    std::optional<Interpreter> line;
    bool answered;
  } rows[] = {
      {Interpreter::Console, std::nullopt, true},
      {Interpreter::Console, Interpreter::MI, false},
      {Interpreter::MI, std::nullopt, false},
      {Interpreter::MI, Interpreter::Console, false},
  };
  // The location names a function and has no source position, which is what makes a line step run
  // on to the function's return.
  Location inXL = at(0x000a);
  inXL.locFunction = info::FunctionInfo{"XL", std::nullopt};
  for (const auto& row : rows)
    for (const auto stepCommand : {next, step}) {
      SCOPED_TRACE(std::string(row.session == Interpreter::MI ? "MI" : "console") +
                   " session, line " +
                   (row.line ? (*row.line == Interpreter::MI ? "MI" : "console") : "its own"));
      const Driver driver = newDriver(row.session);
      kernel::Thread stopped = thread(ThreadId{1}, Stopped, {}, onlyCore);
      stopped.threadLocation = std::make_shared<const Location>(inXL);
      TokenPlus tp = command;
      tp.minterp = row.line;
      atomically([&](Transaction& tx) {
        driver.rendezvous->threadMap.write(tx, {{stopped.threadId, stopped}});
        stepCommand(tx, stopped, 1, driver, tp);
      });
      std::vector<std::string> told;
      for (const auto& [token, notification] : takeNotifications(driver))
        if (const auto* stream = std::get_if<StreamOutput>(&notification.notification))
          told.push_back(stream->text);
      if (row.answered) {
        // As an answer the text ends with a newline and comes ahead of `RespStepping`. As console
        // output it has no newline of its own, and the step's answer stands alone.
        EXPECT_EQ(answers(driver),
                  (std::vector<std::string>{"RespOnlyText " + text + "\n", "RespStepping"}));
        EXPECT_TRUE(told.empty());
      } else {
        EXPECT_EQ(answers(driver), std::vector<std::string>{"RespStepping"});
        EXPECT_EQ(told, std::vector<std::string>{text});
      }
    }
}

// Each request names the thread it is posted for, so that a request left
// by a run that a kill or a restart ended serves no other thread: a
// continue, every step, an interrupt of a sleeping thread and a run's
// start.
TEST(RunControl, EachRequestNamesTheThreadItIsPostedFor) {
  using enum RunStateKind;
  using Post = std::function<void(Transaction&, const Driver&, const kernel::Thread&)>;
  const auto stepping = [](auto stepCommand) -> Post {
    return [stepCommand](Transaction& tx, const Driver& driver, const kernel::Thread& stopped) {
      stepCommand(tx, stopped, 1, driver, command);
    };
  };
  const struct {
    const char* what;
    RunState state;
    Post post;
  } rows[] = {
      {"continue", Stopped,
       [](Transaction& tx, const Driver& driver, const kernel::Thread& stopped) {
         (void)continueExecution(tx, driver, {stopped}, command);
       }},
      {"step", Stopped, stepping(step)},
      {"next", Stopped, stepping(next)},
      {"stepi", Stopped, stepping(stepInstruction)},
      {"nexti", Stopped, stepping(nextInstruction)},
      {"interrupt", Sleeping,
       [](Transaction& tx, const Driver& driver, const kernel::Thread& asleep) {
         requestStop(tx, driver, {asleep}, command);
       }},
  };
  // Reads the oldest request in the core's channel and yields the thread it names, so one must
  // have been posted before.
  const auto postedFor = [](const Driver& driver) {
    return atomically([&](Transaction& tx) {
      TChan<CoreCommand>& channel = *getCores(tx, driver).at(onlyCore).coreExecutorChan;
      return std::get<ExecuteCommand>(channel.read(tx)).executionToken.execThread;
    });
  };
  for (const auto& row : rows) {
    const Driver driver = newDriver(Interpreter::MI);
    // The thread has number 3, not 1, so that a request filled with the first number or left
    // without one could not pass.
    const kernel::Thread taken = thread(ThreadId{3}, row.state, {}, onlyCore);
    atomically([&](Transaction& tx) {
      driver.rendezvous->threadMap.write(tx, {{taken.threadId, taken}});
      row.post(tx, driver, taken);
    });
    EXPECT_EQ(postedFor(driver), std::optional<ThreadId>(ThreadId{3})) << row.what;
  }
  // A run of the program is checked apart from the rows, because its thread does not exist before
  // the command: its number is read from the map once the program has started.
  SimulatedDriver simulated;
  runProgram(simulated.driver, command, "prog", {}, false);
  const ThreadId started = atomically([&](Transaction& tx) {
    return simulated.driver.rendezvous->threadMap.read(tx).begin()->first;
  });
  EXPECT_EQ(postedFor(simulated.driver), std::optional<ThreadId>(started)) << "run";
}

// The simulator's execution threads run a transaction when they are asked
// to stop; the last holder of the execution must let it go outside the
// transaction that gives it up.
TEST(ExitDebugger, GivesUpAnExecutionThatStopsThroughATransaction) {
  Driver driver = newDriver();
  std::latch listening(1);
  auto execution = std::make_shared<std::jthread>([&](std::stop_token stop) {
    // A stop callback runs on the thread that requests the stop, here the one that lets go of the
    // last handle. If that happened inside a transaction, this would begin a second one within it.
    const std::stop_callback onStop(stop, [&] {
      atomically([&](Transaction& tx) { driver.rendezvous->luaWakeUp.write(tx, true); });
    });
    listening.count_down();
    while (!stop.stop_requested())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // Waits until the callback is registered. Were the stop requested sooner, the callback would run
  // on the execution's own thread, and the test would pass without touching the case it is for.
  listening.wait();
  atomically([&](Transaction& tx) { driver.rendezvous->execControl.write(tx, execution); });
  // The test gives up its own handle, so that the rendezvous holds the last one. Kept here, the
  // execution would not stop until the test's end, and `exitDebugger` would not be the one to let
  // it go.
  execution.reset();
  exitDebugger(driver, 2).join();
  // Letting the last handle go requests the stop and joins the thread, so by now the callback has
  // run, and its write shows that its transaction went through.
  EXPECT_TRUE(atomically([&](Transaction& tx) { return driver.rendezvous->luaWakeUp.read(tx); }));
}

} // namespace
} // namespace vornale::debugger::target
