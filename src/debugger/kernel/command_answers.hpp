#pragma once
// How the results of one command leave the kernel: its answers, each
// followed by the marker that the kernel accepts commands again, on the
// channel its token names; its notifications on the kernel's notification
// channel; and the console lines for breakpoint and display numbers that a
// command did not find. The executor binds one set to each command's token
// before it dispatches on the command.

#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {

// Rewrites each answer of a command on its way out; the marker is never
// rewritten.
using AnswerWrapper = std::function<interaction::Response(interaction::Response)>;

// The wrapper of a plain command: the answer as it is.
interaction::Response unwrappedAnswer(interaction::Response answer);

// The wrapper of a command that arrived as `WrapCommand` with this answer
// writer: `WrapResp` (writer, answer).
AnswerWrapper wrapAnswersFor(interaction::ResponseSink writer);

class CommandAnswers {
public:
  CommandAnswers(interaction::Token token, std::shared_ptr<target::ResponseChannel> kernelAnswers,
                 std::shared_ptr<target::NotificationChannel> notifications,
                 AnswerWrapper wrapper = unwrappedAnswer);

  // The channel of the sending Lua instance when the token carries one,
  // otherwise the kernel's answer channel.
  target::ResponseChannel& answerChannel() const;

  // The wrapped answer and then `AcceptingCommands` true, in one
  // transaction, so that no other writer comes between them.
  void sendAnswer(interaction::Response answer) const;
  // The same as a step of the caller's transaction: an answer read from
  // the rendezvous in that transaction comes before any record told after
  // the read.
  void sendAnswer(Transaction& tx, interaction::Response answer) const;

  // The wrapped answer alone, with no marker after it: for a command after
  // which the kernel takes no more commands.
  void sendLastAnswer(interaction::Response answer) const;

  // The event with the command's token on the kernel's notification
  // channel, in a transaction of its own, whoever sent the command.
  void postNotification(interaction::Notification event) const;

  // Each text as a console line (`StreamOutput` on the console stream), in
  // order, one notification each.
  void consoleOutput(const std::vector<std::string>& texts) const;

  // The Lua instance that sent the command; null for other senders.
  std::shared_ptr<const lua::KeptLuaState> tokenLuaState() const;

  // "no breakpoint number " and the identifier's text as a console line,
  // one notification per identifier, in list order.
  void reportNoBreakpoints(const std::vector<BPId>& identifiers) const;
  // "no display number " and the number the same way.
  void reportNoDisplays(const std::vector<std::int64_t>& numbers) const;

private:
  // The wrapped answer and the marker.
  void route(Transaction& tx, const interaction::Response& wrapped) const;

  interaction::Token token_;
  std::shared_ptr<target::ResponseChannel> kernelAnswers_;
  std::shared_ptr<target::NotificationChannel> notifications_;
  AnswerWrapper wrapper_;
};

} // namespace vornale::debugger::kernel
