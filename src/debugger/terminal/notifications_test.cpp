/*
 * Runs notifications through the console handler and checks the text on standard output, the
 * fields of the front end's state and the commands put on the channel. Fixture, state and options
 * last for a whole test, so a notification meets what the earlier ones left and the order of the
 * steps matters. Several expected texts come from calling the renderer directly, which checks the
 * handling and not the wording. The last test calls `recordReconnect` without the handler.
 */
#include "debugger/terminal/notifications.hpp"

#include "common/diagnostic_sink_test_support.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/console/response.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::notifications_test {
namespace {

using namespace std::chrono_literals;
using interaction::testing::describe;
using interpreter::console::testing::nutConfig;
using std::chrono::system_clock;
using testing::stopAt;

// The text that writing `text` puts on the terminal.
std::string written(const TextReturn& text) {
  if (const auto* line = std::get_if<Text>(&text))
    return line->text + "\n";
  if (const auto* part = std::get_if<TextNoNewline>(&text))
    return part->text;
  // An empty result ends here: it writes nothing, not even a line feed.
  return "";
}

struct Notifications : testing::NotificationHandling {
  // What handling the notification writes on standard output.
  std::string handled(const Notification& notification) {
    return testing::printedBy([&] { consoleNotificationHandler(setup, notification); });
  }
};

// Only the source description matters to these tests, so the address stays a default one. `start`
// and `end` are both shown, and `caret` is the line that gets the arrow.
Location sourceWindow(const std::string& file, std::int64_t start, std::int64_t end,
                      std::int64_t caret) {
  Location location = basicLocation(FullAddress{});
  location.locSourceDesc = SourceContextRange{file, start, end, caret};
  return location;
}

TEST_F(Notifications, EachConstructorIsShownOrKeptInStep) {
  const std::string firstLog = path("session.log");
  const std::string secondLog = path("second.log");
  logTo("session.log");
  // The table receives the second log's path because one of its notifications switches logging to
  // that file halfway through.
  const std::vector<std::pair<Notification, bool>> rows = testing::everyNotification(secondLog);
  ASSERT_EQ(rows.size(), notificationCount);
  // What is shown while the first log is open.
  std::string firstLogged;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [notification, shown] = rows[i];
    // Row i must hold the variant's alternative i. Together with the size check above, this makes
    // a new constructor fail the test until it has a row.
    EXPECT_EQ(notification.index(), i);
    if (std::holds_alternative<WrapNotify>(notification.notification)) {
      // The reader unwraps it; the console has no text for it.
      EXPECT_THROW(handled(notification), std::exception);
      continue;
    }
    const std::string expected = shown ? written(interpreter::console::notificationConsole(
                                             &options, nutConfig(), notification))
                                       : "";
    EXPECT_EQ(handled(notification), expected) << "constructor " << i;
    // Rows 0 to 19 are the ones shown while the first log is open. The bound is a position in the
    // table, so it has to move when a constructor is inserted before the row that switches the
    // log.
    if (i < 20)
      firstLogged += expected;
  }
  // The new log replaced the first, and logging then stopped: the first log
  // holds exactly what was shown, an empty result adding nothing.
  EXPECT_EQ(messages, std::vector<std::string>{"start logging to \"" + secondLog + "\""});
  EXPECT_EQ(state()._logHandle, nullptr);
  EXPECT_EQ(testing::fileText(firstLog), firstLogged);
  EXPECT_EQ(testing::fileText(secondLog), "");
}

TEST_F(Notifications, StateNotificationsChangeTheirFieldAndTheLookups) {
  handled(NotifyNewCommand{testing::addedCommand("hello")});
  EXPECT_TRUE(state()._commandTree->children.contains("hello"));
  handled(NotifyReconfigureCommands{});
  // Shared pointers compare by address, so this asks for the original tree itself. The command
  // `hello` added above is gone with the tree that held it.
  EXPECT_EQ(state()._commandTree, original);
  handled(SetSourceLanguage{common::Language::C});
  EXPECT_EQ(state()._language, common::Language::C);
  const std::shared_ptr<const ProgramDebugInfo> program;
  handled(SetDebugInfo{program});
  EXPECT_EQ(state()._debugInfo, nullptr);
  // Each change sent one completer.
  EXPECT_EQ(sent(), (std::vector<std::string>(4, "SetCompleter")));
  handled(EnqueueCommands{StepCommands{{Echo{"e"}}}});
  ASSERT_EQ(stopActions.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<StepCommands>(stopActions[0].command));
}

TEST_F(Notifications, AStopShowsItsSourceLinesFromTheCache) {
  const std::string file = path("prog.s");
  {
    std::ofstream out(file);
    for (int i = 1; i <= 8; ++i)
      out << "l" << i << "\n";
    out << "a\nb\nc\nd\n";
  }
  const std::string first = handled(stopAt(EndSteppingRange{}, sourceWindow(file, 9, 11, 10)));
  EXPECT_NE(first.find("    9 a\n-> 10 b\n   11 c\n"), std::string::npos) << first;
  // With the file gone, the second stop can get the same lines only from the cache.
  std::filesystem::remove(file);
  const std::string second = handled(stopAt(EndSteppingRange{}, sourceWindow(file, 9, 11, 10)));
  EXPECT_EQ(second, first);
}

TEST_F(Notifications, AnUnreadableSourceIsReportedAtEachStopAndNotCached) {
  const std::string missing = path("missing.s");
  const std::string fifo = path("fifo.s");
  // Opening a FIFO for reading blocks until a writer comes, and none does here. The handler must
  // therefore refuse it as not a regular file, or the test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& file : {missing, fifo})
    for (int stop = 0; stop < 2; ++stop) {
      // A fresh capture for each stop shows that the second one reports the file again and does
      // not stay silent after the first.
      const common::testing::CapturedDiagnostics diagnostics;
      const std::string text = handled(stopAt(EndSteppingRange{}, sourceWindow(file, 1, 2, 1)));
      EXPECT_EQ(diagnostics.lines().size(), 1u) << file;
      EXPECT_EQ(text, written(interpreter::console::notificationConsole(
                          &options, nutConfig(),
                          stopAt(EndSteppingRange{}, sourceWindow(file, 1, 2, 1)))));
      // A failure leaves no entry behind, so a file that becomes readable later is not hidden by
      // an old result.
      EXPECT_TRUE(state()._cache->_cache.empty());
    }
}

TEST_F(Notifications, AProgramExitEndsTheSessionOnlyWithTerminateOnExit) {
  options._optTerminateOnExit = true;
  // The Quit is on the channel before the stop is shown.
  channel.write({noToken, Echo{"before"}});
  const std::string text = handled(stopAt(ProgramExit{3}));
  EXPECT_EQ(text, "program exited with code 3\n");
  // This read takes the Echo written before the stop, which leaves only what the handler added for
  // `sent()`. The Quit carries the program's status, 3.
  EXPECT_EQ(channel.read().second.index(), Command(Echo{}).index());
  EXPECT_EQ(sent(), std::vector<std::string>{describe(Quit{3, true})});
  // The option is still on here: other reasons to stop must not end the session.
  for (const StopReason& reason :
       {StopReason(EndSteppingRange{}), StopReason(BreakpointHit{}), StopReason(Assertion{})}) {
    handled(stopAt(reason));
    EXPECT_EQ(sent(), std::vector<std::string>{});
  }
  options._optTerminateOnExit = false;
  handled(stopAt(ProgramExit{3}));
  EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(Notifications, AScriptEndCountsDownAndEndsABatch) {
  checkScriptEnds([&](const Notification& notification) { return handled(notification); });
}

TEST_F(Notifications, AReconnectIsShownOnlyWhenItRepeatsWithinThreeSeconds) {
  const system_clock::time_point start = system_clock::now();
  struct Row {
    system_clock::duration at;
    std::string text;
    bool shown;
  };
  // Times are kept for each text, and the limit is strict. A at 4 s comes exactly 3 s after the
  // one at 1 s and is hidden, while A at 6.999 s comes 2.999 s after that and is shown. B does not
  // count for A. A at 17 s follows one at 19 s, a clock set back, and is shown.
  const std::vector<Row> rows = {
      {0s, "A", false}, {1s, "A", true},   {4s, "A", false}, {6999ms, "A", true},
      {8s, "B", false}, {18s, "A", false}, {19s, "A", true}, {17s, "A", true},
  };
  for (const Row& row : rows) {
    now = start + row.at;
    EXPECT_EQ(handled(Reconnect{row.text}), row.shown ? row.text + "\n" : "")
        << row.text << " at "
        << std::chrono::duration_cast<std::chrono::milliseconds>(row.at).count();
    // The time is recorded for hidden reconnects too, and it moves back with the clock: after the
    // last row it is 17 s, not 19 s.
    EXPECT_EQ(lockedRead(reconnects, [&](const ReconnectTimes& t) { return t.at(row.text); }), now);
  }
}

TEST_F(Notifications, AFailedShowKeepsTheReconnectTimes) {
  const ReconnectTimes times{{"A", system_clock::time_point{}}};
  // One second after the recorded time, `show` has to run, and its exception leaves the function
  // before any new times are returned.
  EXPECT_THROW(recordReconnect(times, "A", system_clock::time_point{} + 1s,
                               [] { throw std::runtime_error("full"); }),
               std::runtime_error);
  int shows = 0;
  const ReconnectTimes after =
      recordReconnect(times, "A", system_clock::time_point{} + 3s, [&] { ++shows; });
  // At exactly 3 s nothing is shown, yet the new time is still recorded.
  EXPECT_EQ(shows, 0);
  EXPECT_EQ(after.at("A"), system_clock::time_point{} + 3s);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::notifications_test
