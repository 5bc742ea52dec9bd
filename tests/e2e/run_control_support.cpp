/*
 * Sorts the kernel's answers by the alternative that each response variant holds, so that a test
 * can recognise a stop report or the end of a command.
 */
#include "run_control_support.hpp"

#include <variant>

namespace vornale::e2e {

namespace interaction = debugger::kernel::interaction;
using interaction::Response;

bool isAccepting(const Response& answer) {
  // An answer of this type whose flag is false does not count as the end of a command.
  const auto* marker = std::get_if<interaction::AcceptingCommands>(&answer.response);
  return marker && marker->accepting;
}

bool isStopReport(const Response& answer) {
  const auto* wrapped = std::get_if<interaction::WrappedNotification>(&answer.response);
  return wrapped &&
         std::holds_alternative<interaction::AsyncStopped>(wrapped->notification.notification);
}

std::optional<interaction::AsyncStopped> stopIn(const std::vector<Response>& answers) {
  // The first stop in order wins, and it is returned as a copy.
  for (const Response& answer : answers)
    if (const auto* wrapped = std::get_if<interaction::WrappedNotification>(&answer.response))
      if (const auto* stop =
              std::get_if<interaction::AsyncStopped>(&wrapped->notification.notification))
        return *stop;
  return std::nullopt;
}

} // namespace vornale::e2e
