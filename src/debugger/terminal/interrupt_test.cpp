#include "debugger/terminal/interrupt.hpp"

#include "debugger/kernel/scripts/call_interrupts.hpp"
#include "debugger/terminal/notification_reader.hpp"
#include "debugger/terminal/terminal_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal::interrupt_test {
namespace {

using common::options::Interpreter;
using interaction::testing::describe;

using testing::numbered;

struct Interrupting : testing::Terminal {
  target::NotificationChannel notifications;
  CommandChannel commands;

  void setState(bool accepting, const Token& token) {
    lockedUpdate(cell, [&](const CmdState& s) {
      CmdState next = s;
      next._accepting = accepting;
      next._aToken = token;
      next._lastCommand = interpreter::console::MatchInfo{};
      next._commands = queue();
      return next;
    });
  }
  // A stop's list, then a stop's displays (here an echo in their place).
  static std::vector<Command> queue() {
    return {Command{Echo{"listed"}}, Command{EndMarker{.list = true}}, Command{Echo{"displayed"}},
            Command{EndMarker{}}};
  }
  // The queue once a Ctrl-C has dropped its lists: the displays stay.
  static std::vector<std::string> displaysLeft(const CmdState& state) {
    std::vector<std::string> left;
    for (const Command& command : state._commands)
      left.push_back(describe(command));
    return left;
  }
  static std::vector<std::string> displaysOfTheQueue() {
    return {describe(Command{Echo{"displayed"}}), describe(Command{EndMarker{}})};
  }
  // The interrupt's standard output.
  std::string interrupt(Interpreter interpreter, std::optional<TakenInterrupt>* result = nullptr) {
    ::testing::internal::CaptureStdout();
    const TakenInterrupt taken = handleUserInterrupt({interpreter, notifications, cell, commands});
    if (result)
      *result = taken;
    return ::testing::internal::GetCapturedStdout();
  }
  // Each command sent, with its token's number (-1 for none).
  // Read up to a marker written now.
  std::vector<std::pair<std::int64_t, std::string>> sent() {
    const std::string marker = describe(Echo{"marker"});
    commands.write({noToken, Echo{"marker"}});
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (auto next = commands.read(); describe(next.second) != marker; next = commands.read())
      out.emplace_back(next.first.tokenNumber.value_or(-1), describe(next.second));
    return out;
  }
  std::vector<TokenNotification> posted() {
    atomically([&](Transaction& tx) { notifications.write(tx, {noToken, Reconnect{"marker"}}); });
    std::vector<TokenNotification> out;
    for (;;) {
      auto next = atomically([&](Transaction& tx) { return notifications.read(tx); });
      if (std::holds_alternative<Reconnect>(next.second.notification))
        return out;
      out.push_back(std::move(next));
    }
  }
};

TEST_F(Interrupting, AtStartUpInterruptsWithNoTokenAndStaysNotAccepting) {
  std::optional<TakenInterrupt> result;
  EXPECT_EQ(interrupt(Interpreter::MI, &result), "\n");
  EXPECT_EQ(result->token, noToken);
  EXPECT_FALSE(result->ofScripts);
  const auto commandsSent = sent();
  ASSERT_EQ(commandsSent.size(), 1u);
  EXPECT_EQ(commandsSent[0], (std::pair<std::int64_t, std::string>(-1, describe(Interrupt{true}))));
  EXPECT_FALSE(state()._accepting);
  EXPECT_TRUE(posted().empty());
}

TEST_F(Interrupting, WhileACommandRunsWritesOneLineFeedAndKeepsTheQueue) {
  for (const Interpreter interpreter : {Interpreter::Console, Interpreter::MI}) {
    setState(false, numbered(5));
    std::optional<TakenInterrupt> result;
    EXPECT_EQ(interrupt(interpreter, &result), "\n");
    EXPECT_EQ(result->token.tokenNumber, 5);
    EXPECT_FALSE(result->ofScripts);
    EXPECT_EQ(sent(),
              (std::vector<std::pair<std::int64_t, std::string>>{{5, describe(Interrupt{true})}}));
    const CmdState after = state();
    EXPECT_FALSE(after._accepting);
    EXPECT_EQ(after._aToken.tokenNumber, 5);
    EXPECT_EQ(after._commands.size(), queue().size());
    EXPECT_FALSE(after._lastCommand);
    EXPECT_TRUE(posted().empty());
  }
}

// The kernel gets a quiet interrupt, which stops only a program that runs
// and then ends the Lua calls that run: the front end ends none itself,
// which would end a breakpoint function before its stop is asked for. The
// queue's lists are dropped, its displays kept.
TEST_F(Interrupting, AtTheConsolePromptShowsQuitAndInterruptsQuietly) {
  setState(true, numbered(3));
  const std::uint64_t calls = luaCallInterrupts();
  std::optional<TakenInterrupt> result;
  EXPECT_EQ(interrupt(Interpreter::Console, &result), "Quit\n");
  EXPECT_FALSE(result->ofScripts);
  EXPECT_EQ(luaCallInterrupts(), calls);
  EXPECT_EQ(sent(), (std::vector<std::pair<std::int64_t, std::string>>{
                        {3, describe(Interrupt{.all = true, .quietWhenStopped = true})}}));
  const CmdState after = state();
  EXPECT_TRUE(after._accepting);
  EXPECT_EQ(displaysLeft(after), displaysOfTheQueue());
  EXPECT_FALSE(after._lastCommand);
  EXPECT_TRUE(posted().empty());
}

TEST_F(Interrupting, AtTheMIPromptPostsQuitAsALogStreamNotice) {
  setState(true, numbered(3));
  EXPECT_EQ(interrupt(Interpreter::MI), "");
  const auto notices = posted();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_FALSE(notices[0].first.tokenNumber);
  const auto& output = std::get<StreamOutput>(notices[0].second.notification);
  EXPECT_EQ(output.stream, Stream::LogStream);
  EXPECT_EQ(output.text, "Quit\n");
  EXPECT_EQ(sent(), (std::vector<std::pair<std::int64_t, std::string>>{
                        {3, describe(Interrupt{.all = true, .quietWhenStopped = true})}}));
  EXPECT_EQ(displaysLeft(state()), displaysOfTheQueue());
}

TEST_F(Interrupting, TwoAtThePromptInterruptTwiceWithTheSameToken) {
  setState(true, numbered(9));
  interrupt(Interpreter::Console);
  interrupt(Interpreter::Console);
  EXPECT_EQ(sent(), (std::vector<std::pair<std::int64_t, std::string>>{
                        {9, describe(Interrupt{.all = true, .quietWhenStopped = true})},
                        {9, describe(Interrupt{.all = true, .quietWhenStopped = true})}}));
  EXPECT_EQ(state()._aToken.tokenNumber, 9);
}

// While a script that the session started runs, at the prompt or not, in
// either interpreter: the interrupt goes under no token, wrapped so that
// its answer goes nowhere, marked as a script's, so that a stop it asks
// for once that script has ended is not lost with that answer. It is sent
// once the notifications posted before it are handled, the end of that
// script among them, if it has ended.
TEST_F(Interrupting, WhileAScriptRunsEndsItWithAnInterruptThatAnswersNoLine) {
  struct Row {
    Interpreter interpreter;
    bool accepting;
    std::string written;
  };
  const Row rows[] = {{Interpreter::Console, false, "\n"},
                      {Interpreter::Console, true, "\n"},
                      {Interpreter::MI, false, ""},
                      {Interpreter::MI, true, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(common::show(row.interpreter) + (row.accepting ? " accepting" : ""));
    setState(row.accepting, numbered(4));
    lockedUpdate(cell, [](const CmdState& s) {
      CmdState next = s;
      next._scriptsStarted = 1;
      return next;
    });
    // The notification reader: it takes what the interrupt waits for.
    bool handled = false;
    std::jthread reader([&](const std::stop_token& stop) {
      const auto next = atomically(stop, [&](Transaction& tx) { return notifications.read(tx); });
      if (!next)
        return;
      if (const auto* wrapped = std::get_if<WrapNotify>(&next->second.notification)) {
        handled = true;
        deliverWrapped(next->first, *wrapped);
      }
    });
    std::optional<TakenInterrupt> result;
    EXPECT_EQ(interrupt(row.interpreter, &result), row.written);
    reader.join();
    EXPECT_TRUE(handled);
    EXPECT_EQ(result->token.tokenNumber, 4);
    EXPECT_TRUE(result->ofScripts);
    const TokenCommand first = commands.read();
    EXPECT_FALSE(first.first.tokenNumber);
    const auto* wrapped = std::get_if<WrapCommand>(&first.second.command);
    ASSERT_NE(wrapped, nullptr);
    ASSERT_NE(wrapped->command, nullptr);
    const auto* inner = std::get_if<Interrupt>(&wrapped->command->command);
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->all);
    EXPECT_TRUE(inner->ofScripts);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(state()._commands.size(), queue().size());
    EXPECT_TRUE(posted().empty());
  }
}

// At the console, while a stop's actions run or the program runs for one of
// them (a list's `continue`), whether a line waits or not: the queue's
// lists are dropped (its displays, which the kernel counts, still run),
// the lists of the stops to come are dropped until the interrupt
// is served, and a quiet interrupt goes under no token to its own writer;
// the session's next line takes the next token. The list's step that
// waited for the Ctrl-C goes after the interrupt. An MI session keeps the
// branches it had.
TEST_F(Interrupting, WhileAListRunsTheProgramEndsTheListWithAnInterruptOfItsOwn) {
  struct Row {
    bool accepting;
    bool runningQueued;
    bool queuedRunning;
  };
  const Row rows[] = {{true, true, false}, {true, false, true}, {false, true, true}};
  bool written = false;
  const ResponseSink writer = [&](const TokenResponse&) { written = true; };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(&row - rows));
    setState(row.accepting, numbered(4));
    lockedUpdate(cell, [&](const CmdState& s) {
      CmdState next = s;
      next._runningQueued = row.runningQueued;
      next._queuedRunning = row.queuedRunning;
      return next;
    });
    MainThreadGate gate;
    gate.raiseInterrupt();
    EXPECT_THROW(gate.checkPending(), UserInterrupt);
    gate.unlessInterruptComes(
        [&] {
          commands.write({noToken, Echo{"next"}});
        },
        [] { return false; });
    ::testing::internal::CaptureStdout();
    const TakenInterrupt taken =
        handleUserInterrupt({Interpreter::Console, notifications, cell, commands, writer, &gate});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n");
    EXPECT_EQ(taken.token.tokenNumber, 5);
    EXPECT_TRUE(taken.ofList);
    EXPECT_FALSE(taken.ofScripts);
    EXPECT_EQ(displaysLeft(state()), displaysOfTheQueue());
    EXPECT_EQ(state()._listInterrupt, ListInterrupt::Asked);
    const TokenCommand first = commands.read();
    EXPECT_FALSE(first.first.tokenNumber);
    const auto* wrapped = std::get_if<WrapCommand>(&first.second.command);
    ASSERT_NE(wrapped, nullptr);
    ASSERT_NE(wrapped->command, nullptr);
    EXPECT_EQ(describe(*wrapped->command),
              describe(Interrupt{.all = true, .quietWhenStopped = true}));
    wrapped->responses({noToken, RespDone{}});
    EXPECT_TRUE(written);
    written = false;
    EXPECT_EQ(sent(),
              (std::vector<std::pair<std::int64_t, std::string>>{{-1, describe(Echo{"next"})}}));
  }
  // In an MI session a command that runs is interrupted as before.
  setState(false, numbered(4));
  EXPECT_EQ(interrupt(Interpreter::MI), "\n");
  EXPECT_EQ(sent(),
            (std::vector<std::pair<std::int64_t, std::string>>{{4, describe(Interrupt{true})}}));
}

// From the moment the signal comes, a step that asks waits for it: the
// signal is pending or raised, and the step runs once the Ctrl-C is served.
TEST(InterruptWatcher, ASignalToTheProcessRaisesCtrlCInTheGate) {
  blockInterruptSignal();
  MainThreadGate gate;
  const InterruptWatcher watcher(gate);
  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  bool ran = false;
  gate.unlessInterruptComes([&] { ran = true; }, interruptSignalPending);
  EXPECT_THROW(testing::awaitOnlyTheGate(gate), UserInterrupt);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(interruptSignalPending());
  gate.interruptServed();
  EXPECT_TRUE(ran);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::interrupt_test
