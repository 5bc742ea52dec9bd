/*
 * Sends answers, notifications and console lines through `CommandAnswers` and then drains the real
 * channels of a test driver to see what arrived, where, in which order and with which token. The
 * fixture's `answersFor` binds a token to the driver's channels. The cases cover plain tokens,
 * tokens that carry their own channel, wrapped answers and two threads writing at once.
 */
#include "debugger/kernel/command_answers.hpp"

#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

using interaction::Response;
using interaction::Token;
using target::test_support::newDriver;
using target::test_support::takeNotifications;
using target::test_support::takeResponses;

// An instance with a number and nothing else; never run.
std::shared_ptr<const lua::KeptLuaState> keptInstance(std::int64_t number) {
  // The tests compare the pointer to this instance, so its null parts do not matter.
  return std::make_shared<const lua::KeptLuaState>(
      lua::KeptLuaState{nullptr, lua::LuaId{number}, nullptr, nullptr, nullptr});
}

class CommandAnswersTest : public ::testing::Test {
protected:
  // Passes the driver's own channels, so what is sent here can be read back through `driver_`.
  CommandAnswers answersFor(Token token, AnswerWrapper wrapper = unwrappedAnswer) {
    return CommandAnswers(std::move(token), driver_.rendezvous->responseChannel,
                          driver_.rendezvous->notificationChannel, std::move(wrapper));
  }

  // GoogleTest builds a new fixture for each test, so each one starts with its own driver.
  target::Driver driver_ = newDriver();
};

// An `AcceptingCommands` that holds false is not the marker.
bool isMarker(const Response& response) {
  const auto* accepting = std::get_if<interaction::AcceptingCommands>(&response.response);
  return accepting && accepting->accepting;
}

TEST_F(CommandAnswersTest, AnswerAndMarkerGoToTheKernelChannelOfAPlainToken) {
  const CommandAnswers answers = answersFor(interaction::numToken(5));
  // Compares addresses: it must be the very same channel, not an equal one.
  EXPECT_EQ(&answers.answerChannel(), driver_.rendezvous->responseChannel.get());
  EXPECT_FALSE(answers.tokenLuaState());
  answers.sendAnswer(interaction::ErrorMessage{"no"});
  const auto sent = takeResponses(*driver_.rendezvous->responseChannel);
  // Stops the test before the indexing below could run past the end.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, interaction::numToken(5));
  EXPECT_EQ(std::get<interaction::ErrorMessage>(sent[0].second.response).message, "no");
  EXPECT_EQ(sent[1].first, interaction::numToken(5));
  EXPECT_TRUE(isMarker(sent[1].second));
}

TEST_F(CommandAnswersTest, ALuaTokensAnswersUseItsChannelAndItsEventsTheKernels) {
  auto own = std::make_shared<target::ResponseChannel>();
  auto instance = keptInstance(3);
  Token token = interaction::numToken(1);
  // A channel other than the driver's, so an answer sent the wrong way would turn up in the other
  // list.
  token.tokenResponseChannel = {own, instance};
  const CommandAnswers answers = answersFor(token);
  EXPECT_EQ(&answers.answerChannel(), own.get());
  EXPECT_EQ(answers.tokenLuaState(), instance);

  answers.sendAnswer(interaction::RespDone{});
  answers.postNotification(interaction::NotifyStopLogging{});
  const auto sent = takeResponses(*own);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<interaction::RespDone>(sent[0].second.response));
  EXPECT_TRUE(isMarker(sent[1].second));
  // Neither the answer nor its marker went to the kernel's channel.
  EXPECT_TRUE(takeResponses(*driver_.rendezvous->responseChannel).empty());
  const auto posted = takeNotifications(driver_);
  ASSERT_EQ(posted.size(), 1u);
  // The posted token equals a plain token 1, although the command's token also carries a channel.
  EXPECT_EQ(posted[0].first, interaction::numToken(1));
}

TEST_F(CommandAnswersTest, AWrappedAnswerIsFollowedByAnUnwrappedMarker) {
  // Does nothing, as the wrapper merely carries the writer along and the test does not call it.
  const interaction::ResponseSink writer = [](const interaction::TokenResponse&) {};
  const CommandAnswers answers = answersFor(interaction::numToken(2), wrapAnswersFor(writer));
  answers.sendAnswer(interaction::RespDone{});
  answers.sendAnswer(interaction::RespDone{});
  const auto sent = takeResponses(*driver_.rendezvous->responseChannel);
  ASSERT_EQ(sent.size(), 4u);
  // Two answers give two pairs, at 0 and 1 and at 2 and 3; the second pair shows that the wrapper
  // works more than once.
  for (std::size_t pair = 0; pair < 4; pair += 2) {
    const auto* wrapped = std::get_if<interaction::WrapResp>(&sent[pair].second.response);
    ASSERT_TRUE(wrapped);
    EXPECT_TRUE(std::holds_alternative<interaction::RespDone>(wrapped->response->response));
    EXPECT_TRUE(isMarker(sent[pair + 1].second));
  }
}

TEST_F(CommandAnswersTest, UnderConcurrentWritersEveryAnswerIsFollowedByItsMarker) {
  constexpr int perWriter = 300;
  const auto writer = [this](std::int64_t number) {
    // Each thread has its own `CommandAnswers`, and both write to the one channel of the driver.
    const CommandAnswers answers = answersFor(interaction::numToken(number));
    for (int n = 0; n < perWriter; ++n)
      answers.sendAnswer(interaction::RespDone{});
  };
  std::thread first(writer, 1);
  std::thread second(writer, 2);
  // Both threads are joined before the channel is drained, so the count below is final.
  first.join();
  second.join();
  const auto sent = takeResponses(*driver_.rendezvous->responseChannel);
  // Two writers, 300 answers each, and two records for each answer: 1200.
  ASSERT_EQ(sent.size(), 4u * perWriter);
  for (std::size_t at = 0; at < sent.size(); at += 2) {
    EXPECT_TRUE(std::holds_alternative<interaction::RespDone>(sent[at].second.response)) << at;
    EXPECT_TRUE(isMarker(sent[at + 1].second)) << at;
    // The tokens tell the writers apart. A marker of writer 2 behind an answer of writer 1 would
    // still pass the two checks above, but not this one.
    EXPECT_EQ(sent[at].first, sent[at + 1].first) << at;
  }
}

TEST_F(CommandAnswersTest, ReportsEachMissingBreakpointAsAConsoleLine) {
  const CommandAnswers answers = answersFor(interaction::numToken(8));
  answers.reportNoBreakpoints({BPNo{7}, BPStep{}});
  // An empty list must add no line; the two expected texts below come from the first call alone.
  answers.reportNoBreakpoints({});
  std::vector<std::string> texts;
  for (const auto& [token, notification] : takeNotifications(driver_)) {
    EXPECT_EQ(token, interaction::numToken(8));
    const auto& output = std::get<interaction::StreamOutput>(notification.notification);
    EXPECT_EQ(output.stream, interaction::Stream::ConsoleStream);
    texts.push_back(output.text);
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{"no breakpoint number 7", "no breakpoint number step"}));
}

TEST_F(CommandAnswersTest, ConsoleOutputIsOneConsoleLineNotificationPerTextInOrder) {
  const CommandAnswers answers = answersFor(interaction::numToken(4));
  // The empty text in the middle must still become a notification of its own.
  answers.consoleOutput({"first", "", "third"});
  std::vector<std::string> texts;
  for (const auto& [token, notification] : takeNotifications(driver_)) {
    EXPECT_EQ(token, interaction::numToken(4));
    const auto& output = std::get<interaction::StreamOutput>(notification.notification);
    EXPECT_EQ(output.stream, interaction::Stream::ConsoleStream);
    texts.push_back(output.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "", "third"}));
  // Console lines bring no answer and no marker with them.
  EXPECT_TRUE(takeResponses(*driver_.rendezvous->responseChannel).empty());
}

TEST_F(CommandAnswersTest, ALastAnswerIsWrappedAndHasNoMarker) {
  const interaction::ResponseSink writer = [](const interaction::TokenResponse&) {};
  const CommandAnswers answers = answersFor(interaction::numToken(6), wrapAnswersFor(writer));
  answers.sendLastAnswer(interaction::RespExit{3});
  const auto sent = takeResponses(*driver_.rendezvous->responseChannel);
  // `sendAnswer` would have left two records here.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, interaction::numToken(6));
  const auto* wrapped = std::get_if<interaction::WrapResp>(&sent[0].second.response);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(std::get<interaction::RespExit>(wrapped->response->response).status, 3);
}

} // namespace
} // namespace vornale::debugger::kernel
