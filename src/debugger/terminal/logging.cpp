/*
 * Starts logging, swaps log files and keeps the kernel's idea of logging in step with the front
 * end's. enableLogging checks and opens the file, then puts a TerminalLog into the shared
 * CmdState, where logCommandLine finds it. When a start is refused or a log is given up,
 * submitLoggingOff sends the kernel a command that turns logging off. Until its answer arrives,
 * loggingAsItStands can correct responses that still show logging as on. State changes go through
 * the locked helpers.
 */
#include "debugger/terminal/logging.hpp"

#include "common/io_failure.hpp"
#include "common/show.hpp"
#include "common/top_level.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/terminal/output.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

// Tells the kernel that logging is off. No line asked for it, so its answer
// is no client's to read: it only ends the front end's own correction.
void submitLoggingOff(StateCell& cState, const CommandSubmitter& submit) {
  // The flag falls only with the kernel's answer, so that a parameter shown before then is still
  // corrected. The sink refers to cState, which must live until that answer comes.
  const ResponseSink taken = [&cState](const TokenResponse&) {
    lockedUpdate(cState, [](const CmdState& state) {
      CmdState next = state;
      next._logGivenUp = false;
      return next;
    });
  };
  submit({noToken, WrapCommand{Interpreter::Console,
                               taken,
                               {},
                               std::make_shared<const Command>(Set{Parameter{Logging{false}}})}});
}

void refuseStart(StateCell& cState, const MessagePrinter& printMessage,
                 const CommandSubmitter& submit, const std::string& reason) {
  printMessage("failed to start logging: " + reason);
  // The kernel took logging as on when it asked for the start.
  submitLoggingOff(cState, submit);
}

// The parameter with logging off, when it shows logging.
std::optional<Parameter> loggingOff(const Parameter& parameter) {
  if (std::holds_alternative<Logging>(parameter))
    return Logging{false};
  if (const auto* shown = std::get_if<ShowLogging>(&parameter)) {
    // Copied so that only the logging field changes and the rest is shown as the kernel sent it.
    ShowLogging off = *shown;
    off.logging = false;
    return off;
  }
  return std::nullopt;
}

} // namespace

// Replaces a response only if it shows logging and _logGivenUp is set: Logging{true} then becomes
// Logging{false}. Every other response passes through unchanged.
Response loggingAsItStands(StateCell& cState, const Response& response) {
  const auto* shown = std::get_if<RespShowParameter>(&response.response);
  if (!shown || !shown->parameter)
    return response;
  const std::optional<Parameter> off = loggingOff(*shown->parameter);
  // The state is locked only for responses that show logging.
  if (!off || !lockedRead(cState, [](const CmdState& state) { return state._logGivenUp; }))
    return response;
  return RespShowParameter{off};
}

SessionFiles optionFiles(const translator::target::nut::NutOptions& options) {
  return {options._fileArguments, options._optModules, options._optStorageFile};
}

std::optional<std::string> logOverSessionFile(const SessionFiles& files, const std::string& log) {
  const auto overwrites = [&](const std::string& what,
                              const std::string& file) -> std::optional<std::string> {
    // Asks whether both names mean one file, rather than comparing the two strings here.
    if (!common::namesOneFile(log, file))
      return std::nullopt;
    return "log file `" + log + "' would overwrite " + what + " `" + file + "'";
  };
  // The first match gives the reason: programs come before modules, and the state file is last.
  for (const std::string& program : files.programs)
    if (auto refusal = overwrites("the program", program))
      return refusal;
  for (const std::string& module : files.modules)
    if (auto refusal = overwrites("the module file", module))
      return refusal;
  return overwrites("the state file", files.stateFile);
}

// Returns whether the new log is in place; on false the reason has been printed and the kernel
// told, and an earlier log stays as it was. The new log's abandon action refers to cState, which
// must outlive the log, but holds its own copy of submit.
bool enableLogging(StateCell& cState, const MessagePrinter& printMessage,
                   const CommandSubmitter& submit, const NotifyStartLogging& start,
                   const SessionFileLister& sessionFiles) {
  // Checked before openLogFile is called, so a refused file is not even opened.
  if (sessionFiles)
    if (const auto refusal = logOverSessionFile(sessionFiles(), start.logFile)) {
      refuseStart(cState, printMessage, submit, *refusal);
      return false;
    }
  std::shared_ptr<std::ostream> stream;
  try {
    stream = start.openLogFile();
  } catch (const common::IOFailure& failure) {
    refuseStart(cState, printMessage, submit, failure.what());
    return false;
  }
  std::string message = "start logging to ";
  common::showStringLiteral(message, start.logFile);
  printMessage(message);
  // A log that fails later is given up: the kernel takes logging as off
  // again, so that it can be started anew.
  const auto log = std::make_shared<TerminalLog>(
      start.logFile, std::move(stream), [&cState, submit] { submitLoggingOff(cState, submit); });
  // The swap happens in one locked update that hands back the earlier log. Writers see either the
  // old log or the new one, and the old one is closed after the update.
  const std::shared_ptr<TerminalLog> replaced =
      lockedUpdateWithResult(cState, [&](const CmdState& state) {
        CmdState next = state;
        next._logHandle = log;
        next._logCommands = start.loggingCommands;
        return std::pair{std::move(next), state._logHandle};
      });
  if (!replaced)
    return true;
  try {
    // Closed by hand because the destructor would swallow a failure, which is to be reported here
    // under the old log's path.
    replaced->close();
  } catch (const std::exception& failure) {
    reportLogFailure(replaced->path(), failure);
  }
  return true;
}

// Builds the same request that enableLogging takes, with command lines logged too. Without a given
// name, the default for toolArch is used.
NotifyStartLogging startUpLogging(const std::optional<std::string>& loggingToFile, bool overwrite,
                                  const common::ToolArch& toolArch) {
  std::string file = loggingToFile.value_or(common::defaultLoggingFile(toolArch));
  // Made while file still holds the name, which is moved away in the return.
  OpenLogFile open = logFileOpener(file, overwrite);
  return NotifyStartLogging{std::move(file), true, std::move(open)};
}

// Both writes run inside one locked update, so the log cannot be swapped between prompt and line.
void logCommandLine(StateCell& cState, const std::string& prompt, const std::string& line) {
  lockedUpdate(cState, [&](const CmdState& state) {
    if (!state._logHandle || !state._logCommands)
      return state;
    try {
      // A prompt without a line end waits in the log until the next write: "> " and "step" reach
      // the file together as "> step".
      state._logHandle->write(prompt);
      state._logHandle->write(line + "\n");
      return state;
    } catch (const std::exception& failure) {
      // The failure does not reach the caller; it becomes the state that withoutFailedLog returns.
      return withoutFailedLog(state, failure);
    }
  });
}

} // namespace vornale::debugger::kernel::interaction::terminal
