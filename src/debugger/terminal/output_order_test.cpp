#include "debugger/terminal/output_order.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal::output_order_test {
namespace {

// The kernel's writes, each a channel and the number that the element
// carries, in the order written; `together` ones share a transaction with
// the write before.
struct Write {
  bool answer;
  int number;
  bool together = false;
};

// Both channels handled by a thread each, as an MI session handles them,
// one of the two slow: what they handle comes out in the order written.
TEST(OutputOrder, EachThreadHandlesItsElementsInTheirTurnWhicheverIsSlow) {
  const std::vector<Write> writes = {{true, 1},        {false, 2},      {false, 3},
                                     {true, 4},        {false, 5},      {true, 6},
                                     {false, 7, true}, {true, 8, true}, {false, 9}};
  std::vector<std::string> expected;
  for (const Write& write : writes)
    expected.push_back((write.answer ? "answer " : "notification ") + std::to_string(write.number));
  for (const bool slowAnswers : {true, false}) {
    SCOPED_TRACE(slowAnswers ? "slow answers" : "slow notifications");
    target::ResponseChannel responses;
    target::NotificationChannel notifications;
    for (std::size_t i = 0; i < writes.size();) {
      atomically([&](Transaction& tx) {
        do {
          const Write& write = writes[i];
          if (write.answer)
            responses.write(tx, {numToken(write.number), RespDone{}});
          else
            notifications.write(tx, {numToken(write.number), Notification{}});
          ++i;
        } while (i < writes.size() && writes[i].together);
      });
    }
    OutputOrder order(responses, notifications);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> handled;
    const auto record = [&](const std::string& what, const Token& token, bool slow) {
      // The slow side gives the other every chance to run ahead.
      if (slow)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::lock_guard lock(mutex);
      handled.push_back(what + std::to_string(*token.tokenNumber));
      changed.notify_all();
    };
    {
      const std::jthread answerThread([&](const std::stop_token& stop) {
        while (const auto next = order.takeAnswer(stop)) {
          record("answer ", next->first, slowAnswers);
          order.answerHandled();
        }
      });
      const std::jthread notificationThread([&](const std::stop_token& stop) {
        while (const auto next = order.takeNotification(stop)) {
          record("notification ", next->first, !slowAnswers);
          order.notificationHandled();
        }
      });
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return handled.size() == writes.size(); });
    }
    EXPECT_EQ(handled, expected);
  }
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::output_order_test
