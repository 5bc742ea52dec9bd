#include "debugger/terminal/messages.hpp"

#include "common/overloaded.hpp"
#include "debugger/mi/notification.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/target/description.hpp"
#include "debugger/terminal/output.hpp"

namespace vornale::debugger::kernel::interaction::terminal {

MIRecordText miRecordText(const DebuggerConfig& config) {
  return [config](const Notification& notification) -> std::optional<std::string> {
    const auto record = interpreter::mi::printedNotificationMI(config, notification);
    if (!record)
      return std::nullopt;
    return interpreter::mi::show(*record);
  };
}

void printNotificationMI(std::mutex& consoleLock, StateCell& cState, const MIRecordText& recordText,
                         const Token& token, const Notification& notification) {
  const Notification* innermost = &notification;
  while (const auto* wrapped = std::get_if<WrapNotify>(&innermost->notification)) {
    if (!wrapped->notification)
      return;
    innermost = wrapped->notification.get();
  }
  const std::optional<std::string> record = recordText(*innermost);
  if (!record)
    return;
  const std::lock_guard lock(consoleLock);
  putTokenRecord(cState, token, *record);
}

void putTokenRecord(StateCell& cState, const Token& token, const std::string& record) {
  if (token.tokenNumber)
    putLogged(cState, stdout, std::to_string(*token.tokenNumber));
  putLoggedLn(cState, stdout, record);
}

void printConsoleStreamMI(StateCell& cState, const MIRecordText& recordText,
                          const std::string& text) {
  if (const std::optional<std::string> record =
          recordText(Notification{StreamOutput{Stream::ConsoleStream, text}}))
    putLoggedLn(cState, stdout, *record);
}

void printConsoleStreamMI(StateCell& cState, const MIRecordText& recordText,
                          const TextReturn& text) {
  std::visit(common::overloaded{
                 [](const EmptyResult&) {},
                 [&](const Text& line) { printConsoleStreamMI(cState, recordText, line.text); },
                 [&](const TextNoNewline& part) {
                   if (const std::optional<std::string> record = recordText(
                           Notification{StreamOutputOnlyText{Stream::ConsoleStream, part.text}}))
                     putLoggedLn(cState, stdout, *record);
                 },
             },
             text);
}

void printMessage(common::options::Interpreter interpreter, StateCell& cState,
                  const MIRecordText& recordText, const std::string& text) {
  if (interpreter == common::options::Interpreter::Console) {
    putLoggedLn(cState, stdout, text);
    return;
  }
  printConsoleStreamMI(cState, recordText, text);
}

} // namespace vornale::debugger::kernel::interaction::terminal
