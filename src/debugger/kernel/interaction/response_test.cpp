/*
 * Pins the numbers of selected answer and notification alternatives at compile time, then tests
 * answer routing, listing words, wrapped answers and notification copies. The routing tests write
 * in one transaction and read in later ones, so they see only what was committed. To show that a
 * channel is empty they push a marker and expect it back first.
 */
#include "debugger/kernel/interaction/response.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction {
namespace {

// Renderers dispatch on the alternative number: the first, the last and the
// wrappers keep their places.
static_assert(std::is_same_v<std::variant_alternative_t<0, Response::Alternatives>, RespVersion>);
static_assert(
    std::is_same_v<std::variant_alternative_t<24, Response::Alternatives>, AcceptingCommands>);
static_assert(std::is_same_v<std::variant_alternative_t<40, Response::Alternatives>, WrapResp>);
static_assert(
    std::is_same_v<std::variant_alternative_t<60, Response::Alternatives>, WrappedNotification>);
static_assert(
    std::is_same_v<std::variant_alternative_t<65, Response::Alternatives>, NutRespModules>);
// Index 66 is the last of the 67 answers, so an alternative inserted anywhere before it fails
// here, while one appended after it moves no existing number.
static_assert(
    std::is_same_v<std::variant_alternative_t<66, Response::Alternatives>, RespConnected>);
static_assert(
    std::is_same_v<std::variant_alternative_t<0, Notification::Alternatives>, AttachTarget>);
static_assert(
    std::is_same_v<std::variant_alternative_t<18, Notification::Alternatives>, WrapNotify>);
static_assert(
    std::is_same_v<std::variant_alternative_t<24, Notification::Alternatives>, RemoteTargetNotify>);
static_assert(std::is_same_v<std::variant_alternative_t<25, Notification::Alternatives>,
                             NotifyBreakpointModified>);

// Reads one element; when the channel holds nothing, the marker that was
// written behind it comes out instead.
TokenResponse readOrMarker(TChan<TokenResponse>& channel) {
  // The marker goes in behind whatever is queued and is committed before the read. With "e" queued
  // the channel becomes "e", marker; the read takes "e" and leaves the marker, so a later call
  // still reports any further answer before it meets a marker.
  atomically([&](Transaction& tx) { channel.write(tx, {numToken(-1), RespDone{}}); });
  return atomically([&](Transaction& tx) { return channel.read(tx); });
}

bool isMarker(const TokenResponse& answer) {
  return answer.first == numToken(-1) && std::holds_alternative<RespDone>(answer.second.response);
}

// std::get throws on any other alternative, so a wrong kind of answer fails the test instead of
// comparing as text.
std::string errorText(const Response& response) {
  return std::get<ErrorMessage>(response.response).message;
}

TEST(AnswerRouting, TokenWithItsOwnChannelGetsItsAnswersThereOnly) {
  TChan<TokenResponse> kernelResponses;
  auto luaResponses = std::make_shared<TChan<TokenResponse>>();
  Token token = numToken(4);
  // Routing uses only the first half of this pair, the channel, so the second can stay null here.
  token.tokenResponseChannel.emplace(luaResponses, nullptr);

  // Both answers go out in one transaction and must come back in the order they were written.
  atomically([&](Transaction& tx) {
    routeAnswer(tx, kernelResponses, token, ErrorMessage{"first"});
    routeAnswer(tx, kernelResponses, token, AcceptingCommands{true});
  });

  const TokenResponse first = atomically([&](Transaction& tx) { return luaResponses->read(tx); });
  EXPECT_EQ(first.first, numToken(4));
  // On its own channel the token arrives with its channel field still set, unlike on the kernel's
  // channel.
  EXPECT_TRUE(first.first.tokenResponseChannel);
  EXPECT_EQ(errorText(first.second), "first");
  const TokenResponse second = atomically([&](Transaction& tx) { return luaResponses->read(tx); });
  EXPECT_TRUE(std::get<AcceptingCommands>(second.second.response).accepting);
  EXPECT_TRUE(isMarker(readOrMarker(kernelResponses)));
}

TEST(AnswerRouting, TokenWithoutChannelGetsItsAnswersOnTheKernelChannel) {
  TChan<TokenResponse> kernelResponses;
  auto otherResponses = std::make_shared<TChan<TokenResponse>>();
  Token token = numToken(9);
  // Thread context and frame are set so the checks below can show that the token's other fields
  // survive the copy made for the kernel channel.
  token.tokenThreadContext = {ThreadIdContext{ThreadId{2}}};
  token.tokenFrame = FrameId{1};

  atomically([&](Transaction& tx) { routeAnswer(tx, kernelResponses, token, ErrorMessage{"e"}); });

  const TokenResponse answer = readOrMarker(kernelResponses);
  ASSERT_FALSE(isMarker(answer));
  EXPECT_EQ(answer.first, numToken(9));
  EXPECT_FALSE(answer.first.tokenResponseChannel);
  ASSERT_EQ(answer.first.tokenThreadContext.size(), 1u);
  EXPECT_EQ(std::get<ThreadIdContext>(answer.first.tokenThreadContext[0]).thread, ThreadId{2});
  EXPECT_EQ(answer.first.tokenFrame, FrameId{1});
  EXPECT_EQ(errorText(answer.second), "e");
  EXPECT_TRUE(isMarker(readOrMarker(kernelResponses)));
  // No token was given this channel, so nothing but the marker may come out of it.
  EXPECT_TRUE(isMarker(readOrMarker(*otherResponses)));
}

TEST(AnswerRouting, AnswerOfARolledBackTransactionReachesNoChannel) {
  TChan<TokenResponse> kernelResponses;
  struct Abandoned {};
  // The exception leaves the transaction after the answer was written, so the write must be
  // discarded and the exception must still reach the caller.
  EXPECT_THROW(atomically([&](Transaction& tx) {
                 routeAnswer(tx, kernelResponses, noToken, RespDone{});
                 throw Abandoned{};
               }),
               Abandoned);
  EXPECT_TRUE(isMarker(readOrMarker(kernelResponses)));
}

TEST(VariablesKindText, IsTheListingWord) {
  const std::pair<VariablesKind, std::string_view> cases[] = {
      {VariablesKind::KindArgs, "stack-args"},
      {VariablesKind::KindLocals, "locals"},
      {VariablesKind::KindVariables, "variables"},
  };
  for (const auto& [kind, text] : cases) {
    EXPECT_EQ(variablesKindText(kind), text);
    // The generic show must give the listing word too, not the enumerator's name such as
    // "KindLocals".
    EXPECT_EQ(common::show(kind), text);
  }
}

TEST(WrapResp, ItsWriterCanBeCalledFromAnotherThread) {
  std::mutex mutex;
  std::vector<TokenResponse> delivered;
  // The writer captures the mutex and the vector by reference, so both must outlive each copy of
  // this answer; they are declared before it for that reason.
  const Response wrapped = WrapResp{
      [&](const TokenResponse& answer) {
        const std::lock_guard lock(mutex);
        delivered.push_back(answer);
      },
      std::make_shared<const Response>(ErrorMessage{"no symbol \"x\" in current context"})};

  // The thread works on its own copy of the answer, which shares the inner answer through the
  // pointer to const.
  std::jthread renderer([wrapped] {
    const auto& wrap = std::get<WrapResp>(wrapped.response);
    // The wrapper stores no token, so the caller supplies one along with a copy of the inner
    // answer.
    wrap.writer({numToken(3), *wrap.response});
  });
  // Joining before the checks orders the renderer's push before them, which lets them read the
  // vector without the lock.
  renderer.join();

  // Stops the test on a wrong count, since indexing an empty vector below would be undefined.
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].first, numToken(3));
  EXPECT_EQ(errorText(delivered[0].second), "no symbol \"x\" in current context");
}

TEST(Notification, ThreadGroupEventsCarryTheGroupRecord) {
  const ThreadGroup group{ThreadGroupId{1}, ProcessId{7}, {ThreadId{1}}, {}, "process 7", "a.elf"};
  const Notification added = NotifyThreadGroupAdded{group};
  // Runs the copy constructor compiled out of line; the group examined below belongs to the copy,
  // not to the original notification.
  const Notification copy = added;
  const auto& carried = std::get<NotifyThreadGroupAdded>(copy.notification).group;
  EXPECT_EQ(carried.threadGroupId, ThreadGroupId{1});
  EXPECT_EQ(carried.threadGroupPID, ProcessId{7});
  EXPECT_EQ(carried.threadGroupExecutable, "a.elf");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction
