#include "run_control_support.hpp"

#include "debugger/target/rendezvous_test_support.hpp"

#include <thread>
#include <variant>

namespace vornale::e2e {

namespace interaction = debugger::kernel::interaction;
using interaction::Response;
using namespace std::chrono_literals;

std::vector<Response> answersUntil(debugger::target::ResponseChannel& channel,
                                   const std::function<bool(const Response&)>& last,
                                   std::chrono::milliseconds time) {
  std::vector<Response> answers;
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& answer : debugger::target::test_support::takeResponses(channel)) {
      answers.push_back(answer.second);
      if (last(answer.second))
        return answers;
    }
    std::this_thread::sleep_for(2ms);
  }
  return answers;
}

bool isAccepting(const Response& answer) {
  const auto* marker = std::get_if<interaction::AcceptingCommands>(&answer.response);
  return marker && marker->accepting;
}

bool isStopReport(const Response& answer) {
  const auto* wrapped = std::get_if<interaction::WrappedNotification>(&answer.response);
  return wrapped &&
         std::holds_alternative<interaction::AsyncStopped>(wrapped->notification.notification);
}

std::optional<interaction::AsyncStopped> stopIn(const std::vector<Response>& answers) {
  for (const Response& answer : answers)
    if (const auto* wrapped = std::get_if<interaction::WrappedNotification>(&answer.response))
      if (const auto* stop =
              std::get_if<interaction::AsyncStopped>(&wrapped->notification.notification))
        return *stop;
  return std::nullopt;
}

} // namespace vornale::e2e
