#include "debugger/terminal/mi_notifications.hpp"

#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/mi/notification.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::mi_notifications_test {
namespace {

using namespace std::chrono_literals;
using interaction::testing::describe;
using interpreter::console::testing::nutConfig;
using std::chrono::system_clock;
using testing::numbered;
using testing::stopAt;

// The record line of a notification, worked out by the renderer that the
// front end uses; no token in front, as GDB writes its notifications.
std::string recordLine(const Notification& notification) {
  return interpreter::mi::show(*interpreter::mi::notificationMI(nutConfig(), notification)) + "\n";
}

struct MINotifications : testing::NotificationHandling {
  std::mutex consoleLock;
  // Each record asked for, with `_accepting` and the commands sent so far
  // at that moment.
  std::vector<std::pair<bool, std::vector<std::string>>> atRecord;
  MIRecordText records = miRecordText(nutConfig());
  MINotificationSetup miSetup{setup,
                              consoleLock,
                              [this](const Notification& notification) {
                                atRecord.emplace_back(state()._accepting, sent());
                                return records(notification);
                              },
                              {}};

  void setAccepting(bool accepting) { storeAccepting(cell, accepting); }

  std::string stepMI(const Token& token, const Notification& notification) {
    return testing::printedBy(
        [&] { notificationStep(common::options::Interpreter::MI, miSetup)(token, notification); });
  }
  // The notifications that `handleMINotification` hands to its output.
  std::vector<std::size_t> outputOf(const Notification& notification) {
    std::vector<std::size_t> shown;
    handleMINotification(setup, notification, [&](const Notification& n) {
      EXPECT_EQ(&n, &notification) << "passed on unchanged";
      shown.push_back(n.index());
    });
    return shown;
  }
};

TEST_F(MINotifications, RunningStopsAcceptingBeforeItIsPrinted) {
  setAccepting(true);
  EXPECT_EQ(stepMI(numbered(5), AsyncRunning{}), recordLine(AsyncRunning{}));
  ASSERT_EQ(atRecord.size(), 1u);
  EXPECT_FALSE(atRecord[0].first);
  EXPECT_FALSE(state()._accepting);
}

TEST_F(MINotifications, AStopAcceptsAndAProgramExitQuitsFirstWithTerminateOnExit) {
  struct Row {
    bool terminateOnExit;
    StopReason reason;
    std::vector<std::string> quits;
  };
  const std::vector<Row> rows = {
      {true, ProgramExit{3}, {describe(Quit{3, true})}},
      {true, ProgramExit{0}, {describe(Quit{0, true})}},
      {false, ProgramExit{3}, {}},
      {true, EndSteppingRange{}, {}},
      {true, StopSignal{}, {}},
      {true, BreakpointHit{}, {}},
      {true, Assertion{}, {}},
  };
  for (const Row& row : rows) {
    options._optTerminateOnExit = row.terminateOnExit;
    setAccepting(false);
    atRecord.clear();
    const Notification stop = stopAt(row.reason);
    EXPECT_EQ(stepMI(numbered(9), stop), recordLine(stop));
    // When the record was made, the state accepted and the Quit was queued.
    ASSERT_EQ(atRecord.size(), 1u);
    EXPECT_TRUE(atRecord[0].first);
    EXPECT_EQ(atRecord[0].second, row.quits);
    EXPECT_TRUE(state()._accepting);
  }
}

TEST_F(MINotifications, NoRecordCarriesTheTokenOfItsCommand) {
  const Notification output = StreamOutput{Stream::ConsoleStream, "abc"};
  EXPECT_EQ(stepMI(noToken, output), "~\"abc\\n\"\n");
  EXPECT_EQ(stepMI(numbered(12), output), "~\"abc\\n\"\n");
  EXPECT_EQ(stepMI(numbered(12), Notification{StreamOutput{Stream::LogStream, "x\n"}}),
            "&\"x\\n\"\n");
  EXPECT_EQ(stepMI(numbered(12), AsyncRunning{}), "*running,thread-id=\"all\"\n");
}

TEST_F(MINotifications, AWrappedRunOrStopLeavesAcceptingAlone) {
  int called = 0;
  const NotificationSink writer = [&](const TokenNotification&) { ++called; };
  for (const bool accepting : {false, true})
    for (const Notification& inner : {Notification(AsyncRunning{}), stopAt(ProgramExit{1})}) {
      options._optTerminateOnExit = true;
      setAccepting(accepting);
      const Notification wrapped = WrapNotify{writer, std::make_shared<const Notification>(inner)};
      EXPECT_EQ(testing::printedBy([&] { notificationCallbackMI(miSetup, wrapped); }),
                recordLine(inner));
      EXPECT_EQ(state()._accepting, accepting);
      EXPECT_EQ(sent(), std::vector<std::string>{});
    }
  EXPECT_EQ(called, 0);
}

TEST_F(MINotifications, TheConsoleStepLeavesAcceptingToTheConsoleHandler) {
  setAccepting(true);
  options._optTerminateOnExit = true;
  const NotificationStep step = notificationStep(common::options::Interpreter::Console, miSetup);
  EXPECT_EQ(testing::printedBy([&] { step(numbered(3), AsyncRunning{}); }), "");
  EXPECT_EQ(testing::printedBy([&] {
              step(numbered(3), StreamOutput{Stream::ConsoleStream, "abc"});
            }),
            "abc\n");
  EXPECT_TRUE(state()._accepting);
  EXPECT_TRUE(atRecord.empty());
}

TEST_F(MINotifications, FrontEndNotificationsAreHandledAndTheRestIsPrinted) {
  const std::vector<std::pair<Notification, bool>> rows =
      testing::everyNotification(path("other.log"));
  ASSERT_EQ(rows.size(), notificationCount);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [notification, reaches] = rows[i];
    ASSERT_EQ(notification.index(), i);
    EXPECT_EQ(outputOf(notification),
              reaches ? std::vector<std::size_t>{i} : std::vector<std::size_t>{})
        << "constructor " << i;
  }
}

TEST_F(MINotifications, AddedAndReconfiguredCommandsInstallTheirList) {
  outputOf(NotifyNewCommand{testing::addedCommand("hello")});
  EXPECT_TRUE(state()._commandTree->children.contains("hello"));
  EXPECT_EQ(sent(), std::vector<std::string>{"SetCompleter"});
  // The empty list still installs: the tree is the original one and the
  // lookups follow it.
  outputOf(NotifyReconfigureCommands{});
  EXPECT_EQ(state()._commandTree, original);
  EXPECT_EQ(sent(), std::vector<std::string>{"SetCompleter"});
  EXPECT_TRUE(messages.empty());
}

TEST_F(MINotifications, AReconnectIsPrintedOnlyWhenItRepeatsWithinThreeSeconds) {
  const Reconnect reconnect{"Another user interface connects, disconnecting previous"};
  const std::string line = "~\"Another user interface connects, disconnecting previous\\n\"\n";
  struct Row {
    system_clock::duration at;
    bool shown;
  };
  for (const Row& row : {Row{0s, false}, Row{2900ms, true}, Row{5900ms, false}, Row{7s, true}}) {
    now = system_clock::time_point{} + row.at;
    EXPECT_EQ(stepMI(noToken, reconnect), row.shown ? line : "");
  }
}

TEST_F(MINotifications, AScriptEndCountsDownAndEndsABatch) {
  checkScriptEnds([&](const Notification& notification) { return stepMI(noToken, notification); });
}

TEST_F(MINotifications, StateNotificationsChangeOnlyTheirField) {
  const CmdState before = state();
  outputOf(NotifyStopLogging{});
  EXPECT_EQ(state()._logHandle, nullptr);
  EXPECT_EQ(state()._commandTree, before._commandTree);
  EXPECT_EQ(state()._cache, before._cache);
  EXPECT_EQ(sent(), std::vector<std::string>{});

  outputOf(SetSourceLanguage{common::Language::C});
  EXPECT_EQ(state()._language, common::Language::C);
  consoleCell.modify([](const CommandLookup&) { return CommandLookup(); });
  outputOf(SetDebugInfo{});
  EXPECT_EQ(state()._debugInfo, nullptr);
  EXPECT_TRUE(consoleCell.with([](const CommandLookup& lookup) { return bool(lookup); }))
      << "the console lookup is bound again";
  // Each rebinds the lookups: a new completer each.
  EXPECT_EQ(sent(), (std::vector<std::string>{"SetCompleter", "SetCompleter"}));
  EXPECT_EQ(state()._language, common::Language::C);
}

TEST_F(MINotifications, AFailedCloseOfTheLogKeepsItAndReachesTheCaller) {
  // Closing a log on a full device fails: its pending text cannot go out.
  const std::shared_ptr<TerminalLog> log = logTo("/dev/full");
  log->write("pending");
  EXPECT_THROW(stepMI(noToken, NotifyStopLogging{}), std::exception);
  EXPECT_EQ(state()._logHandle, log);
}

TEST_F(MINotifications, AWrappedMICommandKeepsTheConsoleSessionInStep) {
  // A console session runs an MI command: its notifications come to the
  // callback that went with it.
  const NotificationSink callback = notificationCallbackMI(miSetup);
  options._optTerminateOnExit = true;
  setAccepting(true);
  const std::string running = testing::printedBy([&] { callback({numbered(4), AsyncRunning{}}); });
  EXPECT_FALSE(state()._accepting);
  const std::string stopped = testing::printedBy([&] {
    callback({numbered(6), stopAt(ProgramExit{2})});
  });
  EXPECT_TRUE(state()._accepting);
  EXPECT_EQ(running, recordLine(AsyncRunning{}));
  EXPECT_EQ(stopped, recordLine(stopAt(ProgramExit{2})));
  ASSERT_EQ(atRecord.size(), 2u);
  EXPECT_EQ(atRecord[1].second, std::vector<std::string>{describe(Quit{2, true})});
}

// A console command run in an MI session: its notifications are console
// texts in console-stream records.
struct ConsoleNotificationsInMI : MINotifications {
  std::string printedMI(const Token& token, const Notification& notification) {
    return testing::printedBy([&] { printConsoleNotificationMI(miSetup)({token, notification}); });
  }
};

TEST_F(ConsoleNotificationsInMI, ATextIsOneStreamRecordLineWithoutToken) {
  logTo("session.log");
  // A line's text ends with its newline; a text without line end gets
  // none, and still ends its record line.
  const std::string line = "~\"abc\\n\"\n";
  const std::string part = "~\"abc\"\n";
  EXPECT_EQ(printedMI(numbered(3), StreamOutput{Stream::ConsoleStream, "abc"}), line);
  EXPECT_EQ(printedMI(numbered(3), StreamOutputOnlyText{Stream::ConsoleStream, "abc"}), part);
  EXPECT_EQ(testing::fileText(path("session.log")), line + part);
}

TEST_F(ConsoleNotificationsInMI, NoTextWritesNothingNotEvenToTheLog) {
  logTo("session.log");
  EXPECT_EQ(printedMI(numbered(3), AttachTarget{false}), "");
  EXPECT_EQ(testing::fileText(path("session.log")), "");
}

// A run that a console command started is the session's as any other: its
// `*running` stops accepting, and its stop's console text is followed by
// the `*stopped` record, after the quit of a program exit that ends the
// session.
TEST_F(ConsoleNotificationsInMI, ARunAndItsStopAreToldAsForAnMICommand) {
  options._optTerminateOnExit = true;
  setAccepting(true);
  EXPECT_EQ(printedMI(numbered(3), AsyncRunning{}), recordLine(AsyncRunning{}));
  EXPECT_FALSE(state()._accepting);
  struct Row {
    StopReason reason;
    std::vector<std::string> quits;
  };
  for (const Row& row : {Row{EndSteppingRange{}, {}}, Row{BreakpointHit{}, {}},
                         Row{ProgramExit{2}, {describe(Quit{2, true})}}}) {
    setAccepting(false);
    atRecord.clear();
    const Notification stop = stopAt(row.reason);
    const TextReturn text = renderNotification(cell, setup.rendering, stop);
    ASSERT_TRUE(std::holds_alternative<Text>(text));
    // The console's line, with its line end, then the stop record.
    const std::string console =
        recordLine(StreamOutput{Stream::ConsoleStream, std::get<Text>(text).text + "\n"});
    EXPECT_EQ(printedMI(numbered(3), stop), console + recordLine(stop));
    // When the stop record was made, the state accepted and the Quit was
    // queued.
    ASSERT_EQ(atRecord.size(), 2u);
    EXPECT_TRUE(atRecord[1].first);
    EXPECT_EQ(atRecord[1].second, row.quits);
    EXPECT_TRUE(state()._accepting);
  }
}

TEST_F(ConsoleNotificationsInMI, AWrapNotifyGoesWholeToItsCallback) {
  std::vector<std::pair<std::optional<std::int64_t>, std::size_t>> delivered;
  const NotificationSink writer = [&](const TokenNotification& pair) {
    delivered.emplace_back(pair.first.tokenNumber, pair.second.index());
  };
  const auto wrap = [&](Notification inner) -> Notification {
    return WrapNotify{writer, std::make_shared<const Notification>(std::move(inner))};
  };
  EXPECT_EQ(printedMI(numbered(8), wrap(StreamOutput{Stream::ConsoleStream, "abc"})), "");
  // The inner one stays wrapped.
  EXPECT_EQ(printedMI(numbered(9), wrap(wrap(AsyncRunning{}))), "");
  const std::size_t wrapIndex = Notification(WrapNotify{}).index();
  EXPECT_EQ(delivered, (std::vector<std::pair<std::optional<std::int64_t>, std::size_t>>{
                           {8, Notification(StreamOutput{}).index()}, {9, wrapIndex}}));
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::mi_notifications_test
