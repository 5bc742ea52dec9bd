#include "debugger/terminal/mi_session.hpp"

#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/terminal/command_line_test_support.hpp"
#include "debugger/terminal/line_interpreter.hpp"
#include "debugger/terminal/line_source.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/terminal/messages.hpp"
#include "debugger/terminal/mi_answers.hpp"
#include "debugger/terminal/mi_response_thread.hpp"
#include "debugger/terminal/notification_reader.hpp"
#include "debugger/terminal/output_order.hpp"
#include "debugger/terminal/terminal_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal::mi_session_test {
namespace {

using interpreter::console::testing::nutConfig;

using testing::numbered;

// Standard output goes to a file while it lives, so that a test can read
// what was written so far.
class StdoutFile {
public:
  StdoutFile() : file_(std::tmpfile()) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    ::dup2(::fileno(file_), 1);
  }
  ~StdoutFile() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    std::fclose(file_);
  }
  std::string text() {
    std::fflush(stdout);
    std::string out;
    char buffer[4096];
    for (off_t offset = 0;;) {
      const ssize_t count = ::pread(::fileno(file_), buffer, sizeof buffer, offset);
      if (count <= 0)
        return out;
      out.append(buffer, static_cast<std::size_t>(count));
      offset += count;
    }
  }
  // Waits until the output holds `part`.
  bool awaitText(const std::string& part) {
    for (int i = 0; i < 2000; ++i) {
      if (text().find(part) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

private:
  std::FILE* file_;
  int saved_ = -1;
};

// The session with the real channels, decoder and line interpreter; the
// test plays the kernel on the channels. A stand-in of the kernel answers
// the probe that the end of input sends, as the kernel does once it has
// run the commands before it, and passes every other command on to `sent`,
// where the test reads them; a test that answers the probe itself clears
// `answerProbes`, and the probe reaches `sent` too.
struct Session : testing::Terminal {
  std::mutex consoleLock;
  const MIAnswerSetup answers{cell,
                              consoleLock,
                              common::options::Interpreter::MI,
                              target::nut::testing::registerText,
                              nutConfig(),
                              miRecordText(nutConfig())};
  CommandChannel commands;
  target::ResponseChannel responses;
  target::NotificationChannel notifications;
  MainThreadGate gate;
  const LineInterpreter lineInterpreter{
      common::options::Interpreter::MI,
      cell,
      commands,
      std::make_shared<const interpreter::mi::MIDecoder>(nutConfig()),
      target::nut::testing::registerText,
      {},
      stdout};
  int input[2] = {-1, -1};
  std::unique_ptr<FdLineSource> lines;
  bool batch = false;
  std::exception_ptr ended;
  CommandChannel sent;
  std::atomic<bool> answerProbes = true;
  // The notification thread's handling, as the session would set it up;
  // it shows nothing unless a test says otherwise.
  NotificationStep showNotification = [](const Token&, const Notification&) {};
  // The turns of the two printing threads, taken only when a test points
  // `order` at them.
  OutputOrder turns{responses, notifications};
  OutputOrder* order = nullptr;
  std::jthread kernel;
  std::jthread notificationThread;
  std::jthread mainThread;

  // The command that carries a line the session refused by itself: a
  // wrapped command that does nothing.
  static const WrapCommand* refusalIn(const Command& command) {
    const auto* wrap = std::get_if<WrapCommand>(&command.command);
    return wrap && std::holds_alternative<NullCommand>(wrap->command->command) ? wrap : nullptr;
  }
  void SetUp() override {
    testing::Terminal::SetUp();
    kernel = std::jthread([this](const std::stop_token& stop) {
      while (std::optional<TokenCommand> pair = commands.read(stop)) {
        if (answerProbes && pair->first == inputLoopProbe &&
            std::holds_alternative<ProbeAccepting>(pair->second.command))
          answer(pair->first, AcceptingCommands{true});
        else if (const auto* refusal = refusalIn(pair->second))
          // A refusal keeps its turn through the kernel, which answers it
          // as it answers the commands before it: through its writer.
          answer(pair->first,
                 WrapResp{refusal->responses, std::make_shared<const Response>(RespDone{})});
        else
          sent.write(std::move(*pair));
      }
    });
    ASSERT_EQ(::pipe(input), 0);
    lines = std::make_unique<FdLineSource>(input[0], stdout, &gate);
    lockedUpdate(cell, [](const CmdState& s) {
      CmdState next = s;
      next._commandTree = testing::consoleTree();
      return next;
    });
  }
  void TearDown() override {
    closeInput();
    if (mainThread.joinable())
      mainThread.join();
    if (notificationThread.joinable()) {
      notificationThread.request_stop();
      notificationThread.join();
    }
    kernel.request_stop();
    kernel.join();
    ::close(input[0]);
    testing::Terminal::TearDown();
  }
  void queue(std::vector<std::string> startUp) {
    lockedUpdate(cell, [&](const CmdState& s) {
      CmdState next = s;
      next._executeCommands = std::move(startUp);
      return next;
    });
  }
  void type(const std::string& text) {
    ASSERT_EQ(::write(input[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void closeInput() {
    if (input[1] >= 0)
      ::close(input[1]);
    input[1] = -1;
  }
  // Runs the session as the main thread would, beside the notification
  // thread, which the session waits for before it looks a line up.
  void start() {
    notificationThread = std::jthread([this](const std::stop_token& stop) {
      runGuarded(stop, [&] {
        notificationReader(stop, {notifications, cell, gate, showNotification, order});
      });
    });
    mainThread = std::jthread([this] {
      const MiSessionSetup setup{answers,   lineInterpreter,
                                 responses, notifications,
                                 gate,      [] { return std::string("(gdb) "); },
                                 batch,     order};
      try {
        miFrontEnd(setup, *lines);
      } catch (...) {
        ended = std::current_exception();
      }
    });
  }
  // Runs the session to its end; gives how it ended and its output.
  std::pair<std::string, std::string> runToTheEnd() {
    StdoutFile out;
    start();
    std::string ending = end();
    return {std::move(ending), out.text()};
  }
  // The first line waits for the kernel's answer to the lines before it,
  // the start's load among them: the probe of that wait, answered.
  void answerTheStartsLoadProbe() {
    EXPECT_EQ(nextSentWithin(), "-1: ProbeAccepting");
    answer(inputLoopProbe, AcceptingCommands{true});
  }
  // How the session ended: "exit N", "end of input" or another failure's
  // text.
  std::string end() {
    mainThread.join();
    try {
      std::rethrow_exception(ended);
    } catch (const ExitRequest& request) {
      return "exit " + std::to_string(request.status);
    } catch (const std::exception& failure) {
      return failure.what();
    }
  }
  // The pairs that have reached the kernel and are not read yet, as
  // `testing::sentPairs` shows them.
  std::vector<std::string> sentSoFar() {
    // The marker goes through the stand-in, behind what is sent already.
    commands.write({noToken, Echo{"end of sent pairs"}});
    std::vector<std::string> pairs;
    for (;;) {
      const std::vector<std::string> next = nextSent(1);
      if (next.front() == "-: " + interaction::testing::describe(Echo{"end of sent pairs"}))
        return pairs;
      pairs.push_back(next.front());
    }
  }
  // The next `count` pairs that reach the kernel, waited for, as
  // `testing::sentPairs` shows them.
  std::vector<std::string> nextSent(std::size_t count) {
    std::vector<std::string> pairs;
    while (pairs.size() < count) {
      const TokenCommand pair = sent.read();
      const auto& number = pair.first.tokenNumber;
      pairs.push_back((number ? std::to_string(*number) : "-") + ": " +
                      testing::describeSent(pair.second));
    }
    return pairs;
  }
  // The next pair that reaches the kernel, or "nothing" when none comes
  // within ten seconds.
  std::string nextSentWithin() {
    const std::string nothing = "-: " + interaction::testing::describe(Echo{"nothing"});
    std::jthread timer([&](const std::stop_token& stop) {
      std::mutex mutex;
      std::condition_variable_any never;
      std::unique_lock lock(mutex);
      if (!never.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; }) &&
          !stop.stop_requested())
        sent.write({noToken, Echo{"nothing"}});
    });
    const std::string next = nextSent(1).front();
    return next == nothing ? "nothing" : next;
  }
  void answer(const Token& token, Response response) {
    atomically([&](Transaction& tx) { responses.write(tx, {token, std::move(response)}); });
  }
};

// A session outside the test framework's runs: one for each round of a
// test.
struct SessionRound : Session {
  void TestBody() override {}
};

TEST(LineAnswers, TheFourFormsOfAnAnswerGivenByTheLoop) {
  using common::options::Interpreter;
  struct Case {
    Interpreter interpreter;
    Token token;
    std::string text;
    std::string output;
  };
  StateCell cell{newCmdState(std::make_shared<const ConsoleCommandTree>(), {})};
  std::mutex lock;
  const MIAnswerSetup answers{cell,
                              lock,
                              Interpreter::MI,
                              target::nut::testing::registerText,
                              nutConfig(),
                              miRecordText(nutConfig())};
  for (const Case& c : {
           Case{Interpreter::MI, numbered(12), "12^error,msg=\"bad\"",
                "12^error,msg=\"bad\"\n(gdb) \n"},
           Case{Interpreter::MI, numbered(12), "", "12^done\n(gdb) \n"},
           Case{Interpreter::MI, noToken, "", "^done\n(gdb) \n"},
           Case{Interpreter::Console, numbered(12), "M", "&\"M\\n\"\n12^error,msg=\"M\"\n(gdb) \n"},
           Case{Interpreter::Console, noToken, "M", "&\"M\\n\"\n^error,msg=\"M\"\n(gdb) \n"},
           Case{Interpreter::Console, numbered(12), "", "^done\n(gdb) \n"},
       }) {
    ::testing::internal::CaptureStdout();
    printLineAnswer(answers, {c.interpreter, c.token, c.text});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.text;
  }
}

TEST_F(Session, LinesItAnswersItselfGetTheirRecordsAndTheEndOfInputEndsIt) {
  type("5-no-such-command\n"
       "7-interpreter-exec console \"frobnicate\"\n");
  closeInput();
  const auto [ending, text] = runToTheEnd();
  EXPECT_EQ(ending, "end of input");
  EXPECT_EQ(text,
            "5^error,msg=\"unexpected \\\"no-such-command\\\", expecting \\\"MI command\\\"\"\n"
            "(gdb) \n"
            "&\"undefined command: frobnicate\\n\"\n"
            "7^error,msg=\"undefined command: frobnicate\"\n"
            "(gdb) \n");
  // The refusals passed the kernel only to keep their turn; nothing else
  // reached it.
  EXPECT_TRUE(sentSoFar().empty());
}

TEST_F(Session, QueuedLinesComeFirstAndConsoleLinesRunThroughTheConsole) {
  queue({"continue", "3-exec-continue"});
  type("4-exec-continue\n");
  closeInput();
  const auto [ending, text] = runToTheEnd();
  EXPECT_EQ(ending, "end of input");
  EXPECT_EQ(sentSoFar(), (std::vector<std::string>{"-: WrapCommand Console (Continue True)",
                                                   "3: Continue False", "4: Continue False"}));
  // A submitted command's answer comes from the kernel, not from the loop.
  EXPECT_EQ(text, "");
}

TEST_F(Session, TheKernelsAnswersArePrintedAsTheyArrive) {
  StdoutFile out;
  start();
  type("8-exec-continue\n");
  ASSERT_EQ(nextSent(1), std::vector<std::string>{"8: Continue False"});
  answer(numbered(8), RespRunning{});
  answer(numbered(8), AcceptingCommands{false});
  EXPECT_TRUE(out.awaitText("8^running\n(gdb) \n")) << out.text();
  closeInput();
  EXPECT_EQ(end(), "end of input");
  EXPECT_FALSE(state()._accepting);
}

// At the end of input the session waits for the answers of the lines
// sent before: a quit among them ends it with its exit record and status.
TEST_F(Session, AQuitSentBeforeTheEndOfInputEndsTheSession) {
  answerProbes = false;
  StdoutFile out;
  start();
  type("-gdb-version\n7-gdb-exit\n");
  closeInput();
  answerTheStartsLoadProbe();
  EXPECT_EQ(nextSent(2), (std::vector<std::string>{"-: Version", "7: Quit 0"}));
  EXPECT_EQ(nextSentWithin(), "-1: ProbeAccepting");
  answer(noToken, RespDone{});
  answer(numbered(7), RespExit{0});
  EXPECT_EQ(end(), "exit 0");
  EXPECT_TRUE(out.text().ends_with("^done\n(gdb) \n7^exit\n")) << out.text();
}

// A line sent after a load, in one go with it, is looked up only once the
// kernel has answered the load: the probe of that wait reaches the kernel
// behind the load and ahead of the next line, which goes only once it is
// answered. So is a wrapped load. A line after any other goes at once.
TEST_F(Session, ALineAfterALoadWaitsForTheLoadsAnswer) {
  answerProbes = false;
  StdoutFile out;
  start();
  type("1-file-exec-and-symbols p.elf\n2-interpreter-exec console \"file q.elf\"\n"
       "3-gdb-version\n4-gdb-version\n5-gdb-exit\n");
  answerTheStartsLoadProbe();
  const std::vector<std::string> load = nextSent(2);
  EXPECT_EQ(load[0].rfind("1: ", 0), 0u) << load[0];
  EXPECT_EQ(load[1], "-1: ProbeAccepting");
  answer(numbered(1), RespDone{});
  answer(inputLoopProbe, AcceptingCommands{true});
  const std::vector<std::string> wrapped = nextSent(2);
  EXPECT_EQ(wrapped[0].rfind("2: ", 0), 0u) << wrapped[0];
  EXPECT_EQ(wrapped[1], "-1: ProbeAccepting");
  EXPECT_EQ(nextSentWithin(), "nothing");
  answer(inputLoopProbe, AcceptingCommands{true});
  EXPECT_EQ(nextSent(3), (std::vector<std::string>{"3: Version", "4: Version", "5: Quit 0"}));
  answer(numbered(5), RespExit{0});
  EXPECT_EQ(end(), "exit 0");
}

// Without a quit the session ends as the end of input ends it, once the
// answers that came before the probe's are printed; the probe's answer
// leaves the recorded accepting state alone.
TEST_F(Session, TheEndOfInputWaitsForTheAnswersOfTheLinesSentBefore) {
  answerProbes = false;
  StdoutFile out;
  start();
  type("4-exec-continue\n");
  closeInput();
  answerTheStartsLoadProbe();
  EXPECT_EQ(nextSent(1), std::vector<std::string>{"4: Continue False"});
  EXPECT_EQ(nextSentWithin(), "-1: ProbeAccepting");
  answer(numbered(4), RespRunning{});
  answer(inputLoopProbe, AcceptingCommands{true});
  EXPECT_EQ(end(), "end of input");
  EXPECT_EQ(out.text(), "4^running\n(gdb) \n");
  EXPECT_FALSE(state()._accepting);
}

// Each case in a session of its own.
TEST(SessionQuit, AQuitEndsTheSessionWithTheExitRecordWhileTheInputWaits) {
  struct Case {
    std::string line;
    Token token;
    std::int64_t status;
    std::string lastLine;
    std::string end;
  };
  for (const Case& c : {Case{"7-gdb-exit\n", numbered(7), 0, "7^exit\n", "exit 0"},
                        Case{"-gdb-exit\n", noToken, 3, "^exit\n", "exit 3"},
                        Case{"-gdb-exit\n", noToken, 256, "^exit\n", "exit 1"}}) {
    SCOPED_TRACE(c.line + std::to_string(c.status));
    SessionRound session;
    session.SetUp();
    {
      StdoutFile out;
      session.start();
      session.type(c.line);
      EXPECT_TRUE(session.nextSent(1).at(0).ends_with(": Quit 0"));
      session.answer(c.token, RespExit{c.status});
      EXPECT_EQ(session.end(), c.end);
      EXPECT_TRUE(out.text().ends_with(c.lastLine)) << out.text();
    }
    session.TearDown();
  }
}

TEST_F(Session, BatchModeQuitsOnceTheStartUpLinesAreDone) {
  batch = true;
  queue({"-exec-continue"});
  StdoutFile out;
  start();
  EXPECT_EQ(nextSent(2),
            (std::vector<std::string>{"-: Continue False", "-: WrapCommand Console (Quit 0)"}));
  answer(noToken, RespExit{0});
  EXPECT_EQ(end(), "exit 0");
  // One quit only: the loop waited for input after it.
  EXPECT_TRUE(sentSoFar().empty());
}

// While a script that the batch session started runs, the input is not
// read: the script's end quits, and the exit of that quit ends the session.
TEST_F(Session, BatchModeWaitsForItsScriptsWithoutReadingTheInput) {
  batch = true;
  lockedUpdate(cell, [](const CmdState& s) {
    CmdState next = s;
    next._scriptsStarted = 1;
    return next;
  });
  type("2-exec-continue\n");
  closeInput();
  StdoutFile out;
  start();
  EXPECT_EQ(nextSentWithin(), "nothing");
  gate.requestExit(0);
  EXPECT_EQ(end(), "exit 0");
  EXPECT_TRUE(sentSoFar().empty());
}

TEST_F(Session, ACtrlCAtThePromptPostsQuitAndTheLoopReadsOn) {
  lockedUpdate(cell, [](const CmdState& s) {
    CmdState next = s;
    next._accepting = true;
    return next;
  });
  StdoutFile out;
  // The notice reaches standard output only through the notification
  // reader, as the record of a log stream.
  const MIRecordText recordText = miRecordText(nutConfig());
  showNotification = [&](const Token&, const Notification& notification) {
    printNotificationMI(consoleLock, cell, recordText, notification);
  };
  start();
  gate.raiseInterrupt();
  EXPECT_TRUE(out.awaitText("&\"Quit\\n\"\n")) << out.text();
  type("2-exec-continue\n");
  EXPECT_EQ(nextSent(2),
            (std::vector<std::string>{"-: Interrupt True (quiet)", "2: Continue False"}));
  closeInput();
  EXPECT_EQ(end(), "end of input");
  EXPECT_EQ(out.text(), "&\"Quit\\n\"\n");
}

// The kernel answers a quit and at once, from a thread of its own, posts
// the end of the session: the exit record must come out all the same.
TEST(SessionExit, TheExitRecordIsNeverOvertakenByTheEndOfTheSession) {
  for (int round = 0; round < 200; ++round) {
    SessionRound session;
    session.SetUp();
    StdoutFile out;
    session.order = &session.turns;
    session.start();
    session.type("7-gdb-exit\n");
    session.nextSent(1);
    session.answer(numbered(7), RespExit{0});
    atomically([&](Transaction& tx) { session.notifications.write(tx, {noToken, Terminate{0}}); });
    ASSERT_EQ(session.end(), "exit 0");
    // What `endProgram` would write out before the process ends.
    ASSERT_TRUE(out.text().ends_with("7^exit\n")) << "round " << round << ": " << out.text();
    session.TearDown();
  }
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::mi_session_test
