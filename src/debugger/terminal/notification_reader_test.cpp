#include "debugger/terminal/notification_reader.hpp"

#include "debugger/terminal/output_order.hpp"
#include "debugger/terminal/terminal_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::notification_reader_test {
namespace {

struct Reader : testing::Terminal {
  target::NotificationChannel channel;
  MainThreadGate gate;
  std::mutex mutex;
  std::condition_variable stepped;
  std::vector<std::string> steps;
  NotificationStep step = [this](const Token&, const Notification& notification) {
    if (std::holds_alternative<NotifyStopLogging>(notification.notification))
      stopLogging(cell);
    if (const auto* output = std::get_if<StreamOutput>(&notification.notification))
      std::fputs((output->text + "\n").c_str(), stdout);
    const std::lock_guard lock(mutex);
    steps.push_back(std::to_string(notification.index()));
    stepped.notify_all();
  };
  // The answers of a machine-interface session, and the turns of the two.
  target::ResponseChannel responses;
  OutputOrder order{responses, channel};
  std::jthread thread;

  // The turns among the answers as a machine-interface session gives
  // them; none in a console session.
  void start(OutputOrder* order = nullptr) {
    thread = std::jthread([this, order](std::stop_token stop) {
      runGuarded(stop, [&] { notificationReader(stop, {channel, cell, gate, step, order}); });
    });
  }
  void post(const Token& token, Notification notification) {
    atomically([&](Transaction& tx) { channel.write(tx, {token, std::move(notification)}); });
  }
  void awaitSteps(std::size_t count) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        stepped.wait_for(lock, std::chrono::seconds(10), [&] { return steps.size() >= count; }));
  }
};

TEST_F(Reader, AWrappedNotificationGoesToItsCallbackOnly) {
  std::mutex wrapMutex;
  std::condition_variable wrapped;
  std::optional<TokenNotification> received;
  Token token;
  token.tokenNumber = 4;
  start();
  ::testing::internal::CaptureStdout();
  post(token, WrapNotify{[&](const TokenNotification& inner) {
                           const std::lock_guard lock(wrapMutex);
                           received = inner;
                           wrapped.notify_all();
                         },
                         std::make_shared<const Notification>(Reconnect{"inner"})});
  post(noToken, AsyncRunning{});
  awaitSteps(1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  const std::lock_guard lock(wrapMutex);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->first.tokenNumber, 4);
  EXPECT_EQ(std::get<Reconnect>(received->second.notification).text, "inner");
  // Only the second notification reached the step.
  EXPECT_EQ(steps, std::vector<std::string>{std::to_string(Notification(AsyncRunning{}).index())});
}

TEST_F(Reader, AFailingNotificationIsReportedAndTheNextIsStillHandled) {
  // Closing a log on a full device fails: its pending text cannot go out.
  logTo("/dev/full")->write("pending");
  start();
  ::testing::internal::CaptureStderr();
  post(noToken, NotifyStopLogging{});
  post(noToken, AsyncRunning{});
  awaitSteps(1);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(errors.starts_with("tavrel: ")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(steps, std::vector<std::string>{std::to_string(Notification(AsyncRunning{}).index())});
}

TEST_F(Reader, EachTextIsOnAPipeBeforeTheNextNotification) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  std::fflush(stdout);
  const int savedStdout = ::dup(STDOUT_FILENO);
  ::dup2(pipeFds[1], STDOUT_FILENO);
  start();
  // What the pipe holds within a few seconds.
  const auto readPipe = [&] {
    pollfd readable{pipeFds[0], POLLIN, 0};
    if (::poll(&readable, 1, 5000) != 1)
      return std::string();
    char buffer[64];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  };
  post(noToken, StreamOutput{Stream::ConsoleStream, "one"});
  const std::string first = readPipe();
  post(noToken, StreamOutput{Stream::ConsoleStream, "two"});
  const std::string second = readPipe();
  std::fflush(stdout);
  ::dup2(savedStdout, STDOUT_FILENO);
  ::close(savedStdout);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  EXPECT_EQ(first, "one\n");
  EXPECT_EQ(second, "two\n");
}

// In a machine-interface session a notification waits for the answers
// written before it, the one that started a run before its `*running`
// say, and not for those written after it. The test plays the response
// thread, which takes the answer only once the first notification is shown.
TEST_F(Reader, ANotificationWaitsForTheAnswersWrittenBeforeIt) {
  start(&order);
  const std::string running = std::to_string(Notification(AsyncRunning{}).index());
  const std::string output =
      std::to_string(Notification(StreamOutput{Stream::ConsoleStream, "x"}).index());
  ::testing::internal::CaptureStdout();
  post(noToken, StreamOutput{Stream::ConsoleStream, "x"});
  atomically([&](Transaction& tx) { responses.write(tx, {noToken, RespRunning{}}); });
  post(noToken, AsyncRunning{});
  awaitSteps(1);
  ASSERT_TRUE(order.takeAnswer(std::stop_token()));
  {
    const std::lock_guard lock(mutex);
    steps.push_back("answer");
  }
  order.answerHandled();
  awaitSteps(3);
  ::testing::internal::GetCapturedStdout();
  const std::lock_guard lock(mutex);
  EXPECT_EQ(steps, (std::vector<std::string>{output, "answer", running}));
}

TEST_F(Reader, TerminateClosesTheLogAndAsksForTheMappedExit) {
  const std::shared_ptr<TerminalLog> log = logTo("session.log");
  log->write("pending, no line end");
  start();
  post(noToken, Terminate{256});
  // The reader goes on after it.
  post(noToken, AsyncRunning{});
  awaitSteps(1);
  EXPECT_EQ(testing::fileText(path("session.log")), "pending, no line end");
  try {
    gate.checkPending();
    FAIL() << "no exit requested";
  } catch (const ExitRequest& exit) {
    EXPECT_EQ(exit.status, 1);
  }
}

TEST_F(Reader, TerminateStillAsksForTheExitWhenTheLogCannotBeClosed) {
  logTo("/dev/full")->write("pending");
  start();
  ::testing::internal::CaptureStderr();
  post(noToken, Terminate{3});
  post(noToken, AsyncRunning{});
  awaitSteps(1);
  EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with("tavrel: "));
  EXPECT_THROW(
      {
        try {
          gate.checkPending();
        } catch (const ExitRequest& exit) {
          EXPECT_EQ(exit.status, 3);
          throw;
        }
      },
      ExitRequest);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::notification_reader_test
