/*
 * Turns notifications, answers and plain messages into lines on standard output, written through
 * the logged writers with the session's state cell. The function that miRecordText makes is handed
 * to the printers of notifications and stream text, and an empty result from it means that nothing
 * is written. Only printNotificationMI takes the console lock; the others take none here.
 */
#include "debugger/terminal/messages.hpp"

#include "common/overloaded.hpp"
#include "debugger/mi/notification.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/target/description.hpp"
#include "debugger/terminal/output.hpp"

namespace vornale::debugger::kernel::interaction::terminal {

MIRecordText miRecordText(const DebuggerConfig& config) {
  // The capture copies the configuration, so the returned function does not depend on the lifetime
  // of the caller's object.
  return [config](const Notification& notification) -> std::optional<std::string> {
    const auto record = interpreter::mi::printedNotificationMI(config, notification);
    if (!record)
      return std::nullopt;
    return interpreter::mi::show(*record);
  };
}

void printNotificationMI(std::mutex& consoleLock, StateCell& cState, const MIRecordText& recordText,
                         const Notification& notification) {
  const Notification* innermost = &notification;
  // The walk copies nothing: innermost points into objects that the caller's notification keeps
  // alive. A wrapper around null ends it with nothing written.
  while (const auto* wrapped = std::get_if<WrapNotify>(&innermost->notification)) {
    if (!wrapped->notification)
      return;
    innermost = wrapped->notification.get();
  }
  const std::optional<std::string> record = recordText(*innermost);
  if (!record)
    return;
  // The record is rendered before the lock is taken, so the lock covers just the write. The mutex
  // is not recursive: a caller that already holds it must not come here.
  const std::lock_guard lock(consoleLock);
  putLoggedLn(cState, stdout, *record);
}

void putTokenRecord(StateCell& cState, const Token& token,
                    const interpreter::mi::MiOutput& record) {
  const auto* result = std::get_if<interpreter::mi::MiRecord>(&record);
  // This asks whether a number is there, not what it is, so a token numbered 0 gives 0^done. The
  // digits go out in a write of their own, ahead of the record.
  if (token.tokenNumber && result != nullptr &&
      result->recordType == interpreter::mi::RecordType::ResultRecord)
    putLogged(cState, stdout, std::to_string(*token.tokenNumber));
  putLoggedLn(cState, stdout, interpreter::mi::show(record));
}

namespace {

void printStreamMI(StateCell& cState, const MIRecordText& recordText, Stream stream,
                   const std::string& text) {
  if (const std::optional<std::string> record =
          recordText(Notification{StreamOutput{stream, text}}))
    putLoggedLn(cState, stdout, *record);
}

} // namespace

void printConsoleStreamMI(StateCell& cState, const MIRecordText& recordText,
                          const std::string& text) {
  printStreamMI(cState, recordText, Stream::ConsoleStream, text);
}

void printLogStreamMI(StateCell& cState, const MIRecordText& recordText, const std::string& text) {
  // The renderer adds a line end to console-stream text but not to log-stream text, so it is added
  // here: abc gives &"abc\n".
  printStreamMI(cState, recordText, Stream::LogStream, text + "\n");
}

void printConsoleStreamMI(StateCell& cState, const MIRecordText& recordText,
                          const TextReturn& text) {
  std::visit(common::overloaded{
                 [](const EmptyResult&) {},
                 [&](const Text& line) { printConsoleStreamMI(cState, recordText, line.text); },
                 [&](const TextNoNewline& part) {
                   // This notification type leaves the text as it is: abc gives ~"abc", where the
                   // Text case above gives ~"abc\n".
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
