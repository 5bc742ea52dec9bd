#include "debugger/terminal/console_session.hpp"

#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/mi/decoder_test_support.hpp"
#include "debugger/terminal/command_line_test_support.hpp"
#include "debugger/terminal/line_source_test_support.hpp"
#include "debugger/terminal/notification_reader.hpp"
#include "debugger/terminal/terminal_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {
namespace {

using testing::describeSent;

// The console session against a scripted kernel on the real channels: the
// kernel answers every command with `AcceptingCommands true` for its token
// (after `answerDelay` for the chosen one), and asks the main thread to
// end once a `Quit` came.
struct ConsoleSessionLoop : testing::Terminal {
  CommandChannel commands;
  target::ResponseChannel responses;
  target::NotificationChannel notifications;
  MainThreadGate gate;
  const interpreter::mi::MIDecoder& decoder = interpreter::mi::test::plainDecoder();
  const ConsoleAnswerSetup answers{cell,
                                   commands,
                                   [](const auto&) { return std::string("r"); },
                                   {nullptr, interpreter::console::testing::nutConfig()},
                                   {}};
  const LineInterpreter lineInterpreter{
      Interpreter::Console,
      cell,
      commands,
      std::shared_ptr<const interpreter::mi::MIDecoder>(std::shared_ptr<void>(), &decoder),
      [](const auto&) { return std::string("r"); },
      {},
      screen};
  const ConsoleSessionSetup setup{lineInterpreter,
                                  answers,
                                  responses,
                                  gate,
                                  {Interpreter::Console, notifications, cell, commands},
                                  [] { return std::string("(tavrel) "); },
                                  false,
                                  [this] {
                                    if (afterAnswer)
                                      afterAnswer();
                                  }};
  // What the session does after each answer; nothing unless a test sets it.
  std::function<void()> afterAnswer;

  std::mutex receivedLock;
  // "N: command" for each command the kernel received.
  std::vector<std::string> received;
  // What the session wrote on standard output.
  std::string shownOnStdout;
  // Called with each command before it is answered; false: the command is
  // left unanswered.
  std::function<bool(const TokenCommand&)> onCommand;

  void SetUp() override {
    testing::Terminal::SetUp();
    lockedUpdate(cell, [](const CmdState& state) {
      CmdState next = state;
      next._commandTree = testing::consoleTree();
      return next;
    });
  }

  // Runs the session over `lines` until the kernel got `Quit`; gives the
  // commands it received.
  std::vector<std::string> runSession(LineSource& lines) {
    std::jthread kernel([&] {
      for (;;) {
        TokenCommand pair = commands.read();
        const std::string text = describeSent(pair.second);
        if (text == interaction::testing::describe(Echo{"stop"}))
          return;
        {
          const std::lock_guard hold(receivedLock);
          const auto& number = pair.first.tokenNumber;
          received.push_back((number ? std::to_string(*number) : "-") + ": " + text);
        }
        if (onCommand && !onCommand(pair))
          continue;
        if (std::holds_alternative<Quit>(pair.second.command)) {
          gate.requestExit(0);
          continue;
        }
        atomically([&](Transaction& tx) {
          responses.write(tx, {pair.first, Response{AcceptingCommands{true}}});
        });
      }
    });
    ::testing::internal::CaptureStdout();
    try {
      consoleSession(setup, lines);
    } catch (const ExitRequest& exit) {
      EXPECT_EQ(exit.status, 0);
    }
    shownOnStdout = ::testing::internal::GetCapturedStdout();
    commands.write({noToken, Echo{"stop"}});
    kernel.join();
    const std::lock_guard hold(receivedLock);
    return received;
  }
};

TEST_F(ConsoleSessionLoop, ProbesWithTokenOneAndNumbersOnlyWhatWentToTheKernel) {
  testing::PipedInput input("\n   \nfoo\nstepi\n  stepi\nquit\n");
  FdLineSource lines(input.fd(), screen, &gate);
  EXPECT_EQ(runSession(lines),
            (std::vector<std::string>{"1: ProbeAccepting", "2: StepInstruction 1",
                                      "3: StepInstruction 1", "4: Quit 0"}));
}

// A parser's message ends with its own line end: it shows as one line.
TEST_F(ConsoleSessionLoop, ShowsAnArgumentErrorAsOneLine) {
  testing::PipedInput input("stepi x\nquit\n");
  FdLineSource lines(input.fd(), screen, &gate);
  ::testing::internal::CaptureStderr();
  runSession(lines);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.find('\n'), shown.size() - 1) << shown;
}

TEST_F(ConsoleSessionLoop, TakesTheEndOfPipedInputAsQuit) {
  testing::PipedInput input("stepi\n");
  FdLineSource lines(input.fd(), screen, &gate);
  EXPECT_EQ(runSession(lines),
            (std::vector<std::string>{"1: ProbeAccepting", "2: StepInstruction 1", "3: Quit 0"}));
}

TEST_F(ConsoleSessionLoop, IgnoresTheEndOfInputKeyAtATerminal) {
  testing::ScriptedTerminal lines({std::nullopt, "stepi", std::nullopt, "quit"});
  EXPECT_EQ(runSession(lines),
            (std::vector<std::string>{"1: ProbeAccepting", "2: StepInstruction 1", "3: Quit 0"}));
  EXPECT_EQ(lines.prompts, (std::vector<std::string>(4, "(tavrel) ")));
}

TEST_F(ConsoleSessionLoop, RunsTheStartUpLinesFirstEchoedThenProbes) {
  lockedUpdate(cell, [](const CmdState& state) {
    CmdState next = state;
    next._executeCommands = {"stepi", "", "foo", "stepi 2"};
    return next;
  });
  testing::ScriptedTerminal lines({"quit"});
  // The first start-up line waits for the answer to a probe: the kernel
  // gives it once its start's load is done.
  EXPECT_EQ(runSession(lines),
            (std::vector<std::string>{"1: ProbeAccepting", "2: StepInstruction 1",
                                      "3: StepInstruction 2", "4: ProbeAccepting", "5: Quit 0"}));
  EXPECT_EQ(shownOnStdout, "stepi\nfoo\nstepi 2\n");
  EXPECT_EQ(lines.prompts.size(), 1u);
}

// The kernel posts what a command shows as a notification before its
// answer. The notification reader is held back a little at each one, and
// still every such text shows before the echo of the next start-up line.
TEST_F(ConsoleSessionLoop, ShowsWhatACommandPostedBeforeTheNextLine) {
  lockedUpdate(cell, [](const CmdState& state) {
    CmdState next = state;
    next._executeCommands = {"stepi", "stepi 2", "stepi 3", "stepi 4", "stepi 5"};
    return next;
  });
  onCommand = [&](const TokenCommand& pair) {
    if (const auto* step = std::get_if<StepInstruction>(&pair.second.command))
      atomically([&](Transaction& tx) {
        notifications.write(
            tx, {pair.first, StreamOutput{Stream::ConsoleStream,
                                          "shown by stepi " + std::to_string(step->count)}});
      });
    return true;
  };
  const NotificationStep heldBack = [](const Token&, const Notification& notification) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (const auto* output = std::get_if<StreamOutput>(&notification.notification))
      std::fputs((output->text + "\n").c_str(), stdout);
  };
  std::jthread reader([&](const std::stop_token& stop) {
    runGuarded(stop, [&] { notificationReader(stop, {notifications, cell, gate, heldBack}); });
  });
  afterAnswer = [&] { awaitNotificationsShown(notifications, gate); };
  testing::ScriptedTerminal lines({"quit"});
  runSession(lines);
  std::string expected;
  for (const std::string line : {"stepi", "stepi 2", "stepi 3", "stepi 4", "stepi 5"})
    expected += line + "\nshown by " + (line == "stepi" ? "stepi 1" : line) + "\n";
  EXPECT_EQ(shownOnStdout, expected);
}

TEST_F(ConsoleSessionLoop, OnlyATypedCommandMarksTheKernelBusyWhenSubmitted) {
  lockedUpdate(cell, [](const CmdState& state) {
    CmdState next = state;
    next._executeCommands = {"stepi", "stepi 2"};
    return next;
  });
  // `_accepting` as each step finds it before its answer. The front end
  // marks a typed command busy just after submitting it, so the kernel
  // gives the typed one (the fifth command, after the probe before the
  // start-up lines and the one after them) a moment, at most 5 s, to be
  // marked before it looks.
  std::vector<bool> accepting;
  onCommand = [&](const TokenCommand& pair) {
    if (!std::holds_alternative<StepInstruction>(pair.second.command))
      return true;
    if (pair.first.tokenNumber == 5) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (state()._accepting && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    accepting.push_back(state()._accepting);
    return true;
  };
  testing::ScriptedTerminal lines({"stepi 3", "quit"});
  runSession(lines);
  // The first queued line comes after the answer to the probe before it,
  // which took the kernel as accepting, and leaves it so; the typed one is
  // marked busy before it is answered. What the second queued line finds
  // depends on whether the first one's answer has been read yet, so it is
  // not checked.
  ASSERT_EQ(accepting.size(), 3u);
  EXPECT_TRUE(accepting[0]);
  EXPECT_FALSE(accepting[2]);
}

// The kernel's start leaves the marker of the target's attach, under no
// token, in the channel: the first start-up line still waits for its own
// answer before the second one goes to the kernel.
TEST_F(ConsoleSessionLoop, StartUpLinesWaitForTheirAnswersBehindTheAttachMarker) {
  atomically([&](Transaction& tx) {
    responses.write(tx, {noToken, Response{AcceptingCommands{true}}});
  });
  lockedUpdate(cell, [](const CmdState& state) {
    CmdState next = state;
    next._executeCommands = {"stepi", "stepi 2"};
    return next;
  });
  std::vector<std::string> events;
  std::jthread lateAnswer;
  onCommand = [&](const TokenCommand& pair) {
    const std::lock_guard hold(receivedLock);
    events.push_back("received " + describeSent(pair.second));
    if (pair.first.tokenNumber != 2)
      return true;
    lateAnswer = std::jthread([&, token = pair.first] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      {
        const std::lock_guard later(receivedLock);
        events.push_back("answered 2");
      }
      atomically([&](Transaction& tx) {
        responses.write(tx, {token, Response{AcceptingCommands{true}}});
      });
    });
    return false;
  };
  testing::ScriptedTerminal lines({"quit"});
  runSession(lines);
  lateAnswer.join();
  EXPECT_EQ(events,
            (std::vector<std::string>{"received ProbeAccepting", "received StepInstruction 1",
                                      "answered 2", "received StepInstruction 2",
                                      "received ProbeAccepting", "received Quit 0"}));
}

// A batch session whose start-up lines are done while a script that it
// started runs submits nothing and reads no line: it waits for the quit
// that the script's end brings, here an exit requested already.
TEST_F(ConsoleSessionLoop, BatchModeWaitsForItsScriptsWithoutReadingALine) {
  lockedUpdate(cell, [](const CmdState& state) {
    CmdState next = state;
    next._scriptsStarted = 1;
    return next;
  });
  const ConsoleSessionSetup batch{
      setup.lineInterpreter, setup.answers, setup.responses, setup.gate, setup.interrupt,
      setup.prompt,          true};
  testing::ScriptedTerminal lines({"stepi"});
  gate.requestExit(0);
  EXPECT_THROW(consoleSession(batch, lines), ExitRequest);
  EXPECT_TRUE(lines.prompts.empty());
  EXPECT_EQ(testing::sentPairs(commands), std::vector<std::string>{});
}

TEST_F(ConsoleSessionLoop, BatchModeQuitsOnceTheStartUpLinesAreDone) {
  lockedUpdate(cell, [](const CmdState& state) {
    CmdState next = state;
    next._executeCommands = {"stepi"};
    return next;
  });
  const ConsoleSessionSetup batch{
      setup.lineInterpreter, setup.answers, setup.responses, setup.gate, setup.interrupt,
      setup.prompt,          true};
  testing::ScriptedTerminal lines({});
  std::jthread kernel([&] {
    for (;;) {
      TokenCommand pair = commands.read();
      received.push_back(describeSent(pair.second));
      if (std::holds_alternative<Quit>(pair.second.command))
        return gate.requestExit(0);
      atomically([&](Transaction& tx) {
        responses.write(tx, {pair.first, Response{AcceptingCommands{true}}});
      });
    }
  });
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(consoleSession(batch, lines), ExitRequest);
  kernel.join();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "stepi\nquit\n");
  EXPECT_EQ(received, (std::vector<std::string>{"ProbeAccepting", "StepInstruction 1", "Quit 0"}));
  EXPECT_TRUE(lines.prompts.empty());
}

// The actions of a stop that a line brought (its displays, a list) run
// before the next line is read: the answer that ends them comes after the
// line's own, and the next line goes only once it has been handled.
TEST_F(ConsoleSessionLoop, TheNextLineWaitsForTheActionsOfTheStopBeforeIt) {
  onCommand = [&](const TokenCommand& pair) {
    if (!std::holds_alternative<ProbeAccepting>(pair.second.command))
      return true;
    lockedUpdate(cell, [](const CmdState& state) {
      CmdState next = state;
      next._runningQueued = true;
      return next;
    });
    const ResponseSink actionsEnd = [&](const TokenResponse&) {
      {
        const std::lock_guard hold(receivedLock);
        received.push_back("the stop's actions have run");
      }
      lockedUpdate(cell, [](const CmdState& state) {
        CmdState next = state;
        next._runningQueued = false;
        return next;
      });
    };
    atomically([&](Transaction& tx) {
      responses.write(tx, {pair.first, Response{AcceptingCommands{true}}});
      responses.write(
          tx, {noToken, WrapResp{actionsEnd, std::make_shared<const Response>(RespDone{})}});
    });
    return false;
  };
  testing::ScriptedTerminal lines({"stepi", "quit"});
  EXPECT_EQ(runSession(lines),
            (std::vector<std::string>{"1: ProbeAccepting", "the stop's actions have run",
                                      "2: StepInstruction 1", "3: Quit 0"}));
}

// An answer that comes while the user types (that of a stop's action, for a
// run that no line started) is handled at once, not at the next line: the
// kernel holds every later command, the web front end's too, until it is.
TEST_F(ConsoleSessionLoop, AnAnswerThatComesWhileALineIsTypedIsHandledAtOnce) {
  struct WaitingTerminal final : LineSource {
    target::ResponseChannel& responses;
    bool handledWhileTyping = false;
    explicit WaitingTerminal(target::ResponseChannel& r) : responses(r) {}
    std::optional<std::string> readLine(std::string_view) override {
      std::promise<void> handled;
      std::future<void> done = handled.get_future();
      const ResponseSink writer = [&](const TokenResponse&) { handled.set_value(); };
      atomically([&](Transaction& tx) {
        responses.write(tx,
                        {noToken, WrapResp{writer, std::make_shared<const Response>(RespDone{})}});
      });
      handledWhileTyping = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
      return "quit";
    }
    bool isTerminal() const override { return true; }
    LineHistory history() const override { return {}; }
    void setHistory(LineHistory) override {}
  } lines(responses);
  runSession(lines);
  EXPECT_TRUE(lines.handledWhileTyping);
}

TEST_F(ConsoleSessionLoop, CtrlCAtThePromptSaysQuitAndProbesAgain) {
  // A terminal that a Ctrl-C reaches at its second read.
  struct InterruptedTerminal final : LineSource {
    MainThreadGate& gate;
    int reads = 0;
    explicit InterruptedTerminal(MainThreadGate& g) : gate(g) {}
    std::optional<std::string> readLine(std::string_view) override {
      if (++reads == 2) {
        gate.raiseInterrupt();
        gate.checkPending();
      }
      return reads == 1 ? "stepi" : "quit";
    }
    bool isTerminal() const override { return true; }
    LineHistory history() const override { return {}; }
    void setHistory(LineHistory) override {}
  } lines(gate);
  const std::vector<std::string> sent = runSession(lines);
  EXPECT_EQ(shownOnStdout, "Quit\n");
  // The quiet interrupt of the Ctrl-C and the probe of the new start carry
  // the token of the line being read; the next command the number after it.
  EXPECT_EQ(sent, (std::vector<std::string>{"1: ProbeAccepting", "2: StepInstruction 1",
                                            "3: Interrupt True (quiet)", "3: ProbeAccepting",
                                            "4: Quit 0"}));
}

TEST_F(ConsoleSessionLoop, CtrlCWhileACommandRunsInterruptsItAndWaitsForTheKernelAgain) {
  // The kernel keeps the step running until the Ctrl-C's interrupt.
  std::atomic<bool> stepping = false;
  onCommand = [&](const TokenCommand& pair) {
    if (!std::holds_alternative<StepInstruction>(pair.second.command))
      return true;
    stepping = true;
    gate.raiseInterrupt();
    return false;
  };
  testing::ScriptedTerminal lines({"stepi", "quit"});
  const std::vector<std::string> sent = runSession(lines);
  EXPECT_TRUE(stepping);
  EXPECT_EQ(shownOnStdout, "\n");
  // The interrupt and the probe after it carry the token of the command
  // they interrupt, whose answers end the wait.
  EXPECT_EQ(sent, (std::vector<std::string>{"1: ProbeAccepting", "2: StepInstruction 1",
                                            "2: " + describeSent(Interrupt{true}),
                                            "2: ProbeAccepting", "3: Quit 0"}));
}

TEST_F(ConsoleSessionLoop, LogsEachLineBehindItsPromptAsTyped) {
  logTo("session.log");
  testing::PipedInput input("  stepi\nquit\n");
  FdLineSource lines(input.fd(), screen, &gate);
  runSession(lines);
  EXPECT_EQ(testing::fileText(path("session.log")), "(tavrel)   stepi\n(tavrel) quit\n");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal
