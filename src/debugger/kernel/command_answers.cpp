/*
 * Sends a command's results to two places: answers go through the wrapper and then to the channel
 * that the token selects, and notifications go to the kernel's notification channel. The two
 * `sendAnswer` forms share `route`, which adds the marker, while `sendLastAnswer` writes the
 * answer alone. The reports about missing numbers build their lines and pass through
 * `consoleOutput` to `postNotification`.
 */
#include "debugger/kernel/command_answers.hpp"

#include "common/show.hpp"
#include "debugger/transaction.hpp"

#include <utility>

namespace vornale::debugger::kernel {

using interaction::Response;

Response unwrappedAnswer(Response answer) { return answer; }

AnswerWrapper wrapAnswersFor(interaction::ResponseSink writer) {
  // The closure is not mutable, so each call copies `writer` into its `WrapResp` and the wrapper
  // can serve several answers.
  return [writer = std::move(writer)](Response answer) -> Response {
    return interaction::WrapResp{writer, std::make_shared<const Response>(std::move(answer))};
  };
}

CommandAnswers::CommandAnswers(interaction::Token token,
                               std::shared_ptr<target::ResponseChannel> kernelAnswers,
                               std::shared_ptr<target::NotificationChannel> notifications,
                               AnswerWrapper wrapper)
    : token_(std::move(token)), kernelAnswers_(std::move(kernelAnswers)),
      notifications_(std::move(notifications)), wrapper_(std::move(wrapper)) {}

target::ResponseChannel& CommandAnswers::answerChannel() const {
  return token_.tokenResponseChannel ? *token_.tokenResponseChannel->first : *kernelAnswers_;
}

void CommandAnswers::sendAnswer(Response answer) const {
  // Wrapped before the transaction starts, so `answer` is moved once however often the body runs.
  Response wrapped = wrapper_(std::move(answer));
  atomically([&](Transaction& tx) { route(tx, wrapped); });
}

void CommandAnswers::sendAnswer(Transaction& tx, Response answer) const {
  route(tx, wrapper_(std::move(answer)));
}

void CommandAnswers::route(Transaction& tx, const Response& wrapped) const {
  interaction::routeAnswer(tx, *kernelAnswers_, token_, wrapped);
  interaction::routeAnswer(tx, *kernelAnswers_, token_, interaction::AcceptingCommands{true});
}

void CommandAnswers::sendLastAnswer(Response answer) const {
  Response wrapped = wrapper_(std::move(answer));
  atomically([&](Transaction& tx) { interaction::routeAnswer(tx, *kernelAnswers_, token_, wrapped); });
}

void CommandAnswers::postNotification(interaction::Notification event) const {
  // `event` is copied, not moved, which leaves it whole if the body runs again.
  atomically([&](Transaction& tx) { notifications_->write(tx, {token_, event}); });
}

void CommandAnswers::consoleOutput(const std::vector<std::string>& texts) const {
  // One transaction per text: notifications of other writers may come between two lines.
  for (const std::string& text : texts)
    postNotification(interaction::StreamOutput{interaction::Stream::ConsoleStream, text});
}

std::shared_ptr<const lua::KeptLuaState> CommandAnswers::tokenLuaState() const {
  return token_.tokenResponseChannel ? token_.tokenResponseChannel->second : nullptr;
}

void CommandAnswers::reportNoBreakpoints(const std::vector<BPId>& identifiers) const {
  std::vector<std::string> lines;
  // An empty list leaves `lines` empty, and then nothing is posted.
  for (const BPId& identifier : identifiers)
    lines.push_back("no breakpoint number " + common::show(identifier));
  consoleOutput(lines);
}

void CommandAnswers::reportNoDisplays(const std::vector<std::int64_t>& numbers) const {
  std::vector<std::string> lines;
  for (const std::int64_t number : numbers)
    lines.push_back("no display number " + std::to_string(number));
  consoleOutput(lines);
}

} // namespace vornale::debugger::kernel
