#include "debugger/terminal/mi_answers.hpp"

#include "common/io_failure.hpp"
#include "debugger/mi/notification.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/mi/response.hpp"
#include "debugger/terminal/logging.hpp"
#include "debugger/terminal/output.hpp"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

void printResponseMI(const MIAnswerSetup& setup, const Token& token, const Response& response) {
  const std::optional<interpreter::mi::MiOutput> record = interpreter::mi::responseMI(
      setup.registerText, setup.config, loggingAsItStands(setup.cState, response));
  if (!record)
    return;
  const std::lock_guard lock(setup.consoleLock);
  putTokenRecord(setup.cState, token, *record);
  if (setup.interpreter != common::options::Interpreter::MI)
    return;
  putLoggedLn(setup.cState, stdout, interpreter::mi::responseTerminator);
  if (std::fflush(stdout) != 0)
    throw common::IOFailure("<stdout>", "hFlush", errno);
}

void printConsoleResultMI(const MIAnswerSetup& mi, const ConsoleAnswerSetup& console,
                          const Token& token, const Response& response) {
  // The marker says that the kernel takes commands again, no answer of the
  // command: an interrupt answered before the stop it asked for gets it
  // once that stop's list has run.
  if (std::holds_alternative<AcceptingCommands>(response.response))
    return;
  if (const auto* failure = std::get_if<ErrorMessage>(&response.response)) {
    printLogStreamMI(mi.cState, mi.recordText, failure->message);
    printResponseMI(mi, token, response);
    return;
  }
  const TextReturn text = handleConsoleResponse(console, response);
  printConsoleStreamMI(mi.cState, mi.recordText, text);
  // A command that starts the program is answered `^running`, as GDB
  // answers it, so that the client waits for the `*stopped` to come.
  const bool starts = std::holds_alternative<RespRunning>(response.response) ||
                      std::holds_alternative<RespStepping>(response.response);
  printResponseMI(mi, token, starts ? response : Response(RespDone{}));
}

ResponseSink consoleResponseWrapper(const MIAnswerSetup& mi, const ConsoleAnswerSetup& console) {
  return [mi, console](const TokenResponse& pair) {
    printConsoleResultMI(mi, console, pair.first, pair.second);
  };
}

ResponseSink consoleStreamAnswersMI(const MIAnswerSetup& mi, const ConsoleAnswerSetup& console) {
  return [mi, console](const TokenResponse& pair) {
    const Response& response = pair.second;
    if (std::holds_alternative<AcceptingCommands>(response.response))
      return;
    if (const auto* failure = std::get_if<ErrorMessage>(&response.response)) {
      printLogStreamMI(mi.cState, mi.recordText, failure->message);
      return;
    }
    printConsoleStreamMI(mi.cState, mi.recordText, handleConsoleResponse(console, response));
  };
}

void printWrappedResponseMI(const MIAnswerSetup& mi, const ConsoleAnswerSetup& console,
                            const Token& token, const Response& response) {
  if (std::holds_alternative<AcceptingCommands>(response.response))
    return;
  // The command is a console line's: the lists of its run's stops hold the
  // next line, as those of a run of the line's own command.
  followAnswer(console, response, true);
  printResponseMI(mi, token, response);
}

ResponseSink responseCallbackMI(const MIAnswerSetup& mi, const ConsoleAnswerSetup& console) {
  return [mi, console](const TokenResponse& pair) {
    printWrappedResponseMI(mi, console, pair.first, pair.second);
  };
}

} // namespace vornale::debugger::kernel::interaction::terminal
