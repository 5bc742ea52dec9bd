#pragma once
// Logging to a file: its start, at start-up or at the kernel's request, and
// the transcript of command lines behind their prompt.

#include "common/tool.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/terminal/state.hpp"
#include "object/nut/options.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

// Shows a one-line message in the interpreter's form (`printMessage`
// bound to the session).
using MessagePrinter = std::function<void(const std::string&)>;
// Hands a command to the kernel.
using CommandSubmitter = std::function<void(TokenCommand)>;

// The files that a session reads or keeps, which no log may replace: its
// programs, its module files and its state file.
struct SessionFiles {
  std::vector<std::string> programs;
  std::vector<std::string> modules;
  std::string stateFile;
};

// The session's files as they are at the time of the call.
using SessionFileLister = std::function<SessionFiles()>;

// The files of the command line: the program, the modules and the state
// file of `options`.
SessionFiles optionFiles(const translator::target::nut::NutOptions& options);

// Why `log` may not be the log file: it names one of the session's files
// ("log file `LOG' would overwrite the program `FILE'", "the module file",
// "the state file"); nothing when it names none of them.
std::optional<std::string> logOverSessionFile(const SessionFiles& files, const std::string& log);

// Opens the log file with the notification's open action, unless it names
// one of the files that `sessionFiles` lists now (none when it is empty).
// When it is refused or cannot be opened: "failed to start logging: TEXT",
// and the kernel is told that logging is off again, by a command whose
// answer no client reads. When it can: "start logging to NAME" (the name
// quoted) still goes to the terminal and the log open before, then the new
// file is the log, with the notification's command flag, and the file it
// replaces is closed. `submit` is kept with the log: a failed write to it
// later tells the kernel that logging is off, in the same way. True when
// the log started.
bool enableLogging(StateCell& cState, const MessagePrinter& printMessage,
                   const CommandSubmitter& submit, const NotifyStartLogging& start,
                   const SessionFileLister& sessionFiles);

// The answer as it stands for the front end: a shown logging setting that
// says on says off once a log write has failed and ended logging, until
// the kernel has taken logging as off too (its answers until then were
// given while it still took logging as on). Any other answer is unchanged.
Response loggingAsItStands(StateCell& cState, const Response& response);

// What logging at start-up opens: the options' log file, or else the
// tool's default log file in the working directory, appended to or
// overwritten as the options say, with command lines logged.
NotifyStartLogging startUpLogging(const std::optional<std::string>& loggingToFile, bool overwrite,
                                  const common::ToolArch& toolArch);

// Copies a command line into the log, behind `prompt`, while logging is on
// with command lines; nothing is flushed. A failed write ends logging as a
// failed copy of the output does (output.hpp).
void logCommandLine(StateCell& cState, const std::string& prompt, const std::string& line);

} // namespace vornale::debugger::kernel::interaction::terminal
