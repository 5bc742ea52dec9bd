#include "debugger/terminal/console_answers.hpp"

#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/terminal/queues.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::console_answers_test {
namespace {

using interaction::testing::describe;
using interpreter::console::testing::nutConfig;
using testing::numbered;
using testing::stopAt;

ShownValuePair five() {
  const expression::DQT intType =
      expression::test::signedOf(16, translator::clang::IntegerKind::IntegerInt);
  return std::make_shared<const expression::DisplayedValue>(expression::DisplayedValue{
      expression::IntegralValue<translator::target::nut::Reg, expression::DQT>{std::nullopt,
                                                                               intType, 5},
      expression::NutShownScalar{intType, std::nullopt, std::nullopt,
                                 [](common::options::Interpreter) { return "5"; }}});
}

Location sourceWindow(const std::string& file, std::int64_t start, std::int64_t end) {
  Location location = basicLocation(FullAddress{});
  location.locSourceDesc = SourceContextRange{file, start, end, start};
  return location;
}

struct ConsoleAnswerHandling : testing::Terminal {
  CommandChannel commands;
  target::ResponseChannel responses;
  MainThreadGate gate;
  translator::target::nut::NutOptions options = translator::target::nut::defaultOptionsNut();
  // What the answers handed over to run for a stop, and whether each
  // holds the next line.
  std::vector<Command> stopActions;
  std::vector<bool> holdLine;
  ConsoleAnswerSetup setup{cell,
                           commands,
                           target::nut::testing::registerText,
                           {&options, nutConfig()},
                           [this](const Command& carried, bool holdsLine) {
                             stopActions.push_back(carried);
                             holdLine.push_back(holdsLine);
                           }};

  // The console text of `response` as it came.
  std::string rendered(const Response& response) {
    const TextReturn text =
        interpreter::console::responseConsole(setup.registerText, &options, nutConfig(), response);
    if (const auto* line = std::get_if<Text>(&text))
      return line->text + "\n";
    if (const auto* part = std::get_if<TextNoNewline>(&text))
      return part->text;
    return "";
  }
  // What handling one answer prints.
  std::string handled(const Response& response) {
    ::testing::internal::CaptureStdout();
    printTextReturn(cell, handleConsoleResponse(setup, response));
    return ::testing::internal::GetCapturedStdout();
  }
  void write(Token token, Response response) {
    atomically([&](Transaction& tx) {
      responses.write(tx, {std::move(token), std::move(response)});
    });
  }
  // What the wait for `awaited` prints over the answers written before.
  std::string awaited(const Token& awaited, AcceptingWait wait = AcceptingWait::UntilAccepting) {
    return testing::printedBy([&] { awaitAccepting(setup, gate, responses, awaited, wait); });
  }
  // Whether a pair is still in the channel.
  bool channelHolds() {
    struct Found {};
    try {
      return atomically([&](Transaction& tx) {
        try {
          responses.read(tx);
        } catch (const transaction_detail::RetryRequest&) {
          return false;
        }
        // Rolls the read back.
        throw Found{};
      });
    } catch (const Found&) {
      return true;
    }
  }
  std::vector<std::string> sent() { return testing::sentCommands(commands); }
  // The list queued as one block, as a stop hands it over.
  void queue(const StepCommands& list) {
    lockedUpdate(cell, [&](const CmdState& s) {
      CmdState next = s;
      next._commands.insert(next._commands.end(), list.commands.begin(), list.commands.end());
      next._commands.emplace_back(EndMarker{true});
      return next;
    });
  }
  std::size_t queued() { return readPendingCommands(cell).size(); }
};

TEST_F(ConsoleAnswerHandling, AcceptingCommandsEndsTheWaitOnlyForItsToken) {
  constexpr AcceptingWait accepted = AcceptingWait::UntilAccepting;
  // A probe's wait ends with the probe's own answer, whatever it says.
  constexpr AcceptingWait answered = AcceptingWait::UntilAnswered;
  struct Row {
    bool accepting;
    Token arriving;
    Token awaited;
    AcceptingWait wait;
    bool ends;
  };
  const std::vector<Row> rows = {
      {false, noToken, numbered(1), accepted, false},
      {false, numbered(1), numbered(1), accepted, false},
      // A marker under no token (the end of a run that no line started)
      // is no line's answer.
      {true, noToken, numbered(7), accepted, false},
      {true, noToken, noToken, accepted, true},
      {true, numbered(3), noToken, accepted, false},
      {true, numbered(7), numbered(7), accepted, true},
      {true, numbered(6), numbered(7), accepted, false},
      {false, numbered(1), numbered(1), answered, true},
      {false, noToken, numbered(1), answered, false},
      {false, numbered(2), numbered(1), answered, false},
      {true, numbered(1), numbered(1), answered, true},
      {true, noToken, numbered(1), answered, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(&row - rows.data());
    write(row.arriving, AcceptingCommands{row.accepting});
    // The awaited line's own marker, which ends the wait when the row does
    // not.
    write(noToken, RespOnlyText{"after"});
    write(row.awaited, AcceptingCommands{true});
    const std::string printed = awaited(row.awaited, row.wait);
    EXPECT_EQ(printed, row.ends ? "" : rendered(RespOnlyText{"after"}));
    EXPECT_EQ(state()._accepting, row.accepting || !row.ends);
    EXPECT_EQ(state()._aToken.tokenNumber, row.awaited.tokenNumber);
    if (row.ends) {
      // The marker is still there: read it away.
      EXPECT_EQ(awaited(row.awaited), rendered(RespOnlyText{"after"}));
    }
  }
}

TEST_F(ConsoleAnswerHandling, AcceptingFalseRecordsTheAwaitedToken) {
  write(numbered(9), AcceptingCommands{false});
  std::thread kernel([&] {
    // The state is seen only after the wait took the first answer.
    while (channelHolds())
      std::this_thread::yield();
    EXPECT_FALSE(state()._accepting);
    EXPECT_EQ(state()._aToken.tokenNumber, 4);
    write(numbered(4), AcceptingCommands{true});
  });
  EXPECT_EQ(awaited(numbered(4)), "");
  kernel.join();
  EXPECT_EQ(state()._aToken.tokenNumber, 4);
}

// A queued command (a stop's list) shows what it shows on its own line;
// only a run drops the queue and hides its text.
TEST_F(ConsoleAnswerHandling, AnswersShowWhateverIsQueuedButARunDropsTheQueue) {
  struct Row {
    bool queuedBefore;
    Response response;
    bool shown;
    bool queueKept;
  };
  const ShownValuePair value = five();
  const std::vector<Row> rows = {
      {false, RespRunning{}, true, true},
      {true, RespRunning{}, false, false},
      {false, RespStepping{}, true, true},
      {true, RespStepping{}, false, false},
      {true, RespValue{1, value}, true, true},
      {true, RespOnlyValue{value}, true, true},
      {true, RespOnlyText{"abc"}, true, true},
      {true, RespAsValue{value}, true, true},
      {true, RespAsValues{{1, 2}}, true, true},
      {true, RespDisplayExpressions{}, true, true},
      {true, RespInfoDisplayExpressions{}, true, true},
      {true, ErrorMessage{"No symbol \"x\" in current context."}, true, true},
      {true, RespDone{}, true, true},
      {true, WrappedNotification{Notification(AsyncRunning{})}, true, true},
      {false, RespOnlyText{"abc"}, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(&row - rows.data());
    dropPendingCommands(cell);
    if (row.queuedBefore)
      queue(StepCommands{{Echo{"a"}}});
    const std::size_t before = queued();
    EXPECT_EQ(handled(row.response), row.shown ? rendered(row.response) : "");
    EXPECT_EQ(queued(), row.queueKept ? before : 0u);
  }
  EXPECT_EQ(handled(RespRunning{}), "running\n");
}

TEST_F(ConsoleAnswerHandling, EnqueueCommandsIsRunForItsStopSilently) {
  EXPECT_EQ(handled(WrappedNotification{Notification(EnqueueCommands{StepCommands{{Echo{"x"}}}})}),
            "");
  ASSERT_EQ(stopActions.size(), 1u);
  EXPECT_EQ(describe(stopActions[0]), describe(StepCommands{{Echo{"x"}}}));
}

// A list's resume or step holds the next line until a stop comes: shown,
// or silent, when the stop hands over its list alone; either serves a
// Ctrl-C's requested stop.
TEST_F(ConsoleAnswerHandling, AResumedListsHoldEndsAtAnyStopShownOrSilent) {
  const auto course = [&] {
    return lockedRead(cell, [](const CmdState& state) {
      return std::pair{state._queuedRunning, state._listInterrupt};
    });
  };
  const ResponseSink holding = stopActionAnswersConsole(setup, true);
  const Response stop = WrappedNotification{stopAt(BreakpointHit{{BPNo{1}}})};
  const Response list =
      WrappedNotification{Notification(EnqueueCommands{BreakCommands{{Echo{"x"}}, {BPNo{1}}}})};
  for (const Response& resume : {Response(RespRunning{}), Response(RespStepping{})})
    for (const bool shown : {true, false})
      for (const ListInterrupt before : {ListInterrupt::None, ListInterrupt::Requested}) {
        SCOPED_TRACE(std::string(shown ? "shown" : "silent") + ", interrupt " +
                     std::to_string(static_cast<int>(before)));
        lockedUpdate(cell, [&](const CmdState& state) {
          CmdState next = state;
          next._listInterrupt = before;
          return next;
        });
        testing::printedBy([&] { holding({noToken, resume}); });
        EXPECT_EQ(course(), std::pair(true, before));
        testing::printedBy([&] {
          if (shown)
            holding({noToken, stop});
          holding({noToken, list});
        });
        EXPECT_EQ(course(),
                  std::pair(false, before == ListInterrupt::None ? ListInterrupt::None
                                                                 : ListInterrupt::Served));
      }
}

// The answers to a stop's actions show as on their own lines. Where the
// list holds the next line, its resume (the answer `running`) holds the
// wait until the program stops; an acceptance answer says nothing there
// (that of the run before comes after the resume's answer). The lists that
// the stop hands over with it are taken too, and hold the line in turn.
TEST_F(ConsoleAnswerHandling, TheWaitForAStopsActionsShowsTheirAnswersUntilTheyHaveRun) {
  const auto wrappedAnswer = [&](const ResponseSink& writer, Response inner) {
    write(noToken, WrapResp{writer, std::make_shared<const Response>(std::move(inner))});
  };
  const auto queuedRunning = [&] {
    return lockedRead(cell, [](const CmdState& state) { return state._queuedRunning; });
  };
  const ResponseSink holding = stopActionAnswersConsole(setup, true);
  // Nothing runs: the wait returns at once, reading nothing.
  wrappedAnswer(holding, RespDone{});
  EXPECT_EQ(testing::printedBy([&] { awaitStopActions(setup, gate, responses); }), "");
  EXPECT_TRUE(channelHolds());
  atomically([&](Transaction& tx) { (void)responses.tryRead(tx); });

  // A list's resume: the wait goes on until the program has stopped again.
  lockedUpdate(cell, [](const CmdState& state) {
    CmdState next = state;
    next._runningQueued = true;
    return next;
  });
  // The resume drops the rest of its list.
  queue(StepCommands{{Echo{"rest"}}});
  wrappedAnswer(holding, RespRunning{});
  wrappedAnswer(holding, Response{RespOnlyText{"one"}});
  write(noToken, WrapResp{[&](const TokenResponse&) {
                            lockedUpdate(cell, [](const CmdState& state) {
                              CmdState next = state;
                              next._runningQueued = false;
                              return next;
                            });
                          },
                          std::make_shared<const Response>(RespDone{})});
  wrappedAnswer(holding, AcceptingCommands{true});
  wrappedAnswer(holding, Response{RespOnlyText{"two"}});
  const Response stop = WrappedNotification{stopAt(EndSteppingRange{})};
  wrappedAnswer(holding, stop);
  const Response list = WrappedNotification{Notification(EnqueueCommands{StepCommands{}})};
  wrappedAnswer(holding, list);
  wrappedAnswer(holding, Response{RespOnlyText{"after"}});
  const std::string stopText = handled(stop);
  EXPECT_EQ(testing::printedBy([&] { awaitStopActions(setup, gate, responses); }),
            rendered(RespOnlyText{"one"}) + rendered(RespOnlyText{"two"}) + stopText);
  EXPECT_FALSE(queuedRunning());
  ASSERT_EQ(stopActions.size(), 1u);
  EXPECT_EQ(describe(stopActions[0]), describe(StepCommands{}));
  EXPECT_EQ(holdLine, std::vector<bool>{true});
  EXPECT_TRUE(channelHolds());
  atomically([&](Transaction& tx) { (void)responses.tryRead(tx); });

  // The resume of a list that holds no line (of a script's or a key's run)
  // leaves the console reading: the wait returns at once.
  const ResponseSink other = stopActionAnswersConsole(setup, false);
  queue(StepCommands{{Echo{"rest"}}});
  other({noToken, RespRunning{}});
  EXPECT_FALSE(queuedRunning());
  wrappedAnswer(other, Response{RespOnlyText{"after"}});
  EXPECT_EQ(testing::printedBy([&] { awaitStopActions(setup, gate, responses); }), "");
  EXPECT_TRUE(channelHolds());
}

// The interrupt that a Ctrl-C sends while a list runs the program: its
// answer that the stop is requested holds the console's wait until a stop
// comes, which serves it; the lists handed over with that stop are dropped,
// its displays run, and the next answer ends the dropping. An interrupt of
// a program at rest (nothing to stop) ends it at once, and with it the wait
// for a list's resume whose stop is not told.
TEST_F(ConsoleAnswerHandling, ACtrlCsInterruptHoldsTheWaitUntilItsStopAndDropsItsLists) {
  const auto listInterrupt = [&] {
    return lockedRead(cell, [](const CmdState& state) { return state._listInterrupt; });
  };
  const auto setInterrupt = [&](ListInterrupt course, bool queuedRunning) {
    lockedUpdate(cell, [&](const CmdState& state) {
      CmdState next = state;
      next._listInterrupt = course;
      next._queuedRunning = queuedRunning;
      return next;
    });
  };
  const ResponseSink interrupt = listInterruptAnswersConsole(setup);
  const ResponseSink holding = stopActionAnswersConsole(setup, true);
  const auto wrappedAnswer = [&](const ResponseSink& writer, Response inner) {
    write(noToken, WrapResp{writer, std::make_shared<const Response>(std::move(inner))});
  };
  const Response stop = WrappedNotification{stopAt(EndSteppingRange{})};
  const std::string stopText = handled(stop);
  setInterrupt(ListInterrupt::Asked, true);
  // A hit that came before the interrupt was taken (a silent one, whose
  // list comes alone): its list is dropped.
  wrappedAnswer(holding, Response{WrappedNotification{
                             Notification(EnqueueCommands{BreakCommands{{Echo{"early"}}, {}}})}});
  wrappedAnswer(interrupt, RespInterruptDone{});
  wrappedAnswer(interrupt, stop);
  wrappedAnswer(interrupt, Response{WrappedNotification{
                               Notification(EnqueueCommands{BreakCommands{{Echo{"late"}}, {}}})}});
  wrappedAnswer(interrupt,
                Response{WrappedNotification{Notification(EnqueueCommands{DisplayExpressions{}})}});
  EXPECT_EQ(testing::printedBy([&] { awaitStopActions(setup, gate, responses); }), stopText);
  EXPECT_EQ(listInterrupt(), ListInterrupt::Served);
  EXPECT_FALSE(lockedRead(cell, [](const CmdState& state) { return state._queuedRunning; }));
  EXPECT_EQ(stopActions.size(), 3u);
  EXPECT_EQ(handled(RespOnlyText{"later"}), rendered(RespOnlyText{"later"}));
  EXPECT_EQ(listInterrupt(), ListInterrupt::None);

  // Nothing ran: the marker ends it, and the wait for a resume's stop.
  setInterrupt(ListInterrupt::Asked, true);
  wrappedAnswer(interrupt, AcceptingCommands{true});
  EXPECT_EQ(testing::printedBy([&] { awaitStopActions(setup, gate, responses); }), "");
  EXPECT_EQ(listInterrupt(), ListInterrupt::None);
  EXPECT_FALSE(lockedRead(cell, [](const CmdState& state) { return state._queuedRunning; }));

  // A refusal is shown and ends it.
  setInterrupt(ListInterrupt::Asked, false);
  wrappedAnswer(interrupt, ErrorMessage{"no"});
  EXPECT_EQ(testing::printedBy([&] { awaitStopActions(setup, gate, responses); }),
            rendered(ErrorMessage{"no"}));
  EXPECT_EQ(listInterrupt(), ListInterrupt::None);
}

// The marker of an earlier line (one whose wait a Ctrl-C ended) ends no
// later line's wait and leaves what the console takes of the kernel as it
// was.
TEST_F(ConsoleAnswerHandling, AnEarlierLinesMarkerLeavesAcceptingAsItWas) {
  storeAccepting(cell, false);
  write(numbered(3), AcceptingCommands{true});
  std::thread kernel([&] {
    // The state is seen only after the wait took the earlier marker.
    while (channelHolds())
      std::this_thread::yield();
    EXPECT_FALSE(state()._accepting);
    write(numbered(4), AcceptingCommands{true});
  });
  EXPECT_EQ(awaited(numbered(4)), "");
  kernel.join();
  EXPECT_TRUE(state()._accepting);
}

// A script's keys wake the program, and its stop at a breakpoint ends
// the run of no line: the marker of that end may come after the script's
// line was answered and the next line, a step, was submitted. It ends no
// wait: the step's wait goes on until the step's own stop and marker.
TEST_F(ConsoleAnswerHandling, TheMarkerOfARunOfNoLineEndsNoLinesWait) {
  const Response stop = WrappedNotification{stopAt(EndSteppingRange{})};
  write(numbered(3), AcceptingCommands{true});
  EXPECT_EQ(awaited(numbered(3)), "");
  write(noToken, AcceptingCommands{true});
  write(numbered(4), RespStepping{});
  write(numbered(4), AcceptingCommands{false});
  write(numbered(4), stop);
  write(numbered(4), AcceptingCommands{true});
  // The next line's answer, which must come after the step's wait.
  write(numbered(5), RespOnlyText{"five"});
  write(numbered(5), AcceptingCommands{true});
  const std::string step = awaited(numbered(4));
  EXPECT_NE(step.find(handled(stop)), std::string::npos) << step;
  EXPECT_TRUE(state()._accepting);
  EXPECT_EQ(awaited(numbered(5)), "five");
  EXPECT_FALSE(channelHolds());
}

// A `continue` of a calculator asleep: its run goes on, and a key wakes
// the program for a run of no line, whose stop and marker end the
// continue's wait. One that the line's own answers have not said runs on
// (a probe's, answered at rest) waits for its own marker.
TEST_F(ConsoleAnswerHandling, TheEndOfTheRunOfNoLineThatALinesRunWokeEndsItsWait) {
  const Response stop = WrappedNotification{stopAt(BreakpointHit{{BPNo{1}}})};
  write(numbered(6), RespRunning{});
  write(numbered(6), AcceptingCommands{false});
  write(noToken, AcceptingCommands{false});
  write(noToken, stop);
  write(noToken, AcceptingCommands{true});
  write(numbered(7), AcceptingCommands{true});
  const std::string continued = awaited(numbered(6));
  EXPECT_NE(continued.find(handled(stop)), std::string::npos) << continued;
  EXPECT_TRUE(state()._accepting);
  EXPECT_EQ(awaited(numbered(7)), "");
  EXPECT_FALSE(channelHolds());
}

TEST_F(ConsoleAnswerHandling, StopShowsItsSourceLinesWhileCommandsAreQueued) {
  std::ofstream(path("prog.c")) << "int a;\nint b;\nint c;\n";
  const Location location = sourceWindow(path("prog.c"), 2, 2);
  queue(StepCommands{{Echo{"a"}}});
  const std::string printed = handled(WrappedNotification{stopAt(EndSteppingRange{}, location)});
  EXPECT_NE(printed.find("int b;"), std::string::npos) << printed;
  EXPECT_EQ(queued(), 2u);
  EXPECT_TRUE(sent().empty());
}

TEST_F(ConsoleAnswerHandling, ProgramExitEndsTheSessionOnlyWithTheOption) {
  for (const bool terminate : {false, true}) {
    options._optTerminateOnExit = terminate;
    const Response stop = WrappedNotification{stopAt(ProgramExit{5}, basicLocation(FullAddress{}))};
    EXPECT_EQ(handled(stop), rendered(stop));
    const std::vector<std::string> expected =
        terminate ? std::vector<std::string>{describe(Quit{5, true})} : std::vector<std::string>{};
    EXPECT_EQ(sent(), expected);
    // Any other stop sends nothing.
    EXPECT_EQ(handled(WrappedNotification{stopAt(EndSteppingRange{}, basicLocation(FullAddress{}))})
                  .empty(),
              false);
    EXPECT_TRUE(sent().empty());
  }
}

TEST_F(ConsoleAnswerHandling, FramesTakeTheirLinesFromTheCache) {
  // Without a source range the cell is taken and the cache stays.
  const Response plain = RespAtFrame{FrameId{}, basicLocation(FullAddress{})};
  EXPECT_EQ(handled(plain), rendered(plain));
  EXPECT_TRUE(state()._cache->_cache.empty());

  // A second frame in the same file reads no file: its lines are cached.
  std::ofstream(path("frames.c")) << "one\ntwo\nthree\n";
  const Response first = RespAtFrame{FrameId{}, sourceWindow(path("frames.c"), 3, 3)};
  EXPECT_NE(handled(first).find("three"), std::string::npos);
  std::filesystem::remove(path("frames.c"));
  ::testing::internal::CaptureStderr();
  EXPECT_NE(handled(first).find("three"), std::string::npos);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ConsoleAnswerHandling, MissingSourceFileGivesOneErrorLinePerAnswer) {
  const Response missing = RespAtFrame{FrameId{}, sourceWindow(path("gone.c"), 1, 1)};
  for (int i = 0; i < 2; ++i) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(handled(missing), rendered(missing));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
  EXPECT_TRUE(state()._cache->_cache.empty());
}

TEST_F(ConsoleAnswerHandling, StackFramesRenderWhileTheCellIsHeld) {
  std::optional<StateCell::Held> held;
  held.emplace(cell);
  // Would wait for ever if it took the cell.
  std::string text;
  std::thread other([&] {
    const TextReturn rendered = renderResponseConsole(setup, RespStackFrames{});
    text = std::holds_alternative<EmptyResult>(rendered) ? "" : "shown";
  });
  other.join();
  held.reset();
  EXPECT_EQ(text, rendered(RespStackFrames{}).empty() ? "" : "shown");
}

TEST_F(ConsoleAnswerHandling, EarlierTokensPrintInArrivalOrderAndWrapRespGoesToItsWriter) {
  std::vector<std::pair<std::optional<std::int64_t>, std::size_t>> writerSaw;
  const ResponseSink writer = [&](const TokenResponse& pair) {
    writerSaw.emplace_back(pair.first.tokenNumber, pair.second.response.index());
  };
  std::thread kernel([&] {
    write(numbered(1), RespOnlyText{"one "});
    write(numbered(5), Response(WrapResp{writer, std::make_shared<const Response>(RespDone{})}));
    write(numbered(2), RespOnlyText{"two "});
    write(numbered(3), RespOnlyText{"three"});
    write(numbered(3), AcceptingCommands{true});
  });
  EXPECT_EQ(awaited(numbered(3)), "one two three");
  kernel.join();
  ASSERT_EQ(writerSaw.size(), 1u);
  EXPECT_EQ(writerSaw[0].first, 5);
  EXPECT_EQ(writerSaw[0].second, Response(RespDone{}).response.index());
}

// The answer to a command of the front end's own (logging given up) comes
// under no token with the kernel's marker after it: that marker ends no
// wait, so the awaited line's answer still comes in its wait.
TEST_F(ConsoleAnswerHandling, TheMarkerOfTheFrontEndsOwnCommandEndsNoWait) {
  int taken = 0;
  const ResponseSink own = [&](const TokenResponse&) { ++taken; };
  write(noToken, WrapResp{own, std::make_shared<const Response>(RespDone{})});
  write(noToken, AcceptingCommands{true});
  write(numbered(1), RespOnlyText{"one"});
  write(numbered(1), AcceptingCommands{true});
  EXPECT_EQ(awaited(numbered(1)), "one");
  EXPECT_EQ(taken, 1);

  write(noToken, WrapResp{own, std::make_shared<const Response>(RespDone{})});
  write(numbered(2), RespOnlyText{"two"});
  write(noToken, AcceptingCommands{true});
  write(numbered(2), AcceptingCommands{true});
  EXPECT_EQ(awaited(numbered(2)), "two");
  EXPECT_EQ(taken, 2);
  EXPECT_FALSE(channelHolds());
}

// The markers of the run that a line's MI command starts come wrapped with
// its answers, under the line's token: they end the line's wait as those of
// the line's own run do. Those of a command of the front end's own (a
// list's resume, under no token) and of an earlier line end none.
TEST_F(ConsoleAnswerHandling, TheWrappedMarkersOfALinesRunAreTheLines) {
  int taken = 0;
  const ResponseSink writer = [&](const TokenResponse&) { ++taken; };
  const auto wrapped = [&](Response inner) {
    return Response(WrapResp{writer, std::make_shared<const Response>(std::move(inner))});
  };
  write(numbered(4), wrapped(RespRunning{}));
  write(numbered(4), wrapped(AcceptingCommands{false}));
  write(noToken, wrapped(AcceptingCommands{true}));
  write(numbered(3), wrapped(AcceptingCommands{true}));
  write(numbered(4), RespOnlyText{"stopped"});
  write(numbered(4), wrapped(AcceptingCommands{true}));
  // A marker that ends the wait when the wrapped one does not.
  write(numbered(4), RespOnlyText{"after"});
  write(numbered(4), AcceptingCommands{true});
  EXPECT_EQ(awaited(numbered(4)), "stopped");
  EXPECT_EQ(taken, 5);
  EXPECT_TRUE(state()._accepting);
  ASSERT_TRUE(channelHolds());
  EXPECT_EQ(awaited(numbered(4)), "after");
}

TEST_F(ConsoleAnswerHandling, CtrlCEndsTheWaitAndLosesNoAnswer) {
  // Raised before the wait: the answer stays in the channel.
  write(noToken, AcceptingCommands{true});
  gate.raiseInterrupt();
  EXPECT_THROW(awaited(noToken), UserInterrupt);
  EXPECT_TRUE(channelHolds());
  awaited(noToken);

  // Raised while the wait blocks on an empty channel.
  bool interrupted = false;
  std::thread waiter([&] {
    try {
      awaitAccepting(setup, gate, responses, noToken);
    } catch (const UserInterrupt&) {
      interrupted = true;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  gate.raiseInterrupt();
  waiter.join();
  EXPECT_TRUE(interrupted);
  write(noToken, AcceptingCommands{true});
  EXPECT_TRUE(channelHolds());
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::console_answers_test
