#pragma once
// The terminal front end of the debugger: `commandHandler` prepares the
// tool's data directory, the console command tree, the front-end state, the
// lookups and the completer that the kernel reads, the thread that prints
// the kernel's notifications, the start-up lines and logging, then runs the
// session of the chosen interpreter in the line editor on the calling
// (main) thread.

#include "common/tool.hpp"
#include "debugger/console/commands.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/terminal/logging.hpp"
#include "object/nut/options.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

// What the program entry hands the front end.
struct FrontEndSetup {
  // The target's registers: their enumeration and display names. The
  // command tree's descriptors keep them, so they must outlive the session.
  const TargetRegisters& registers;
  // Read: `_optTerminateOnExit`, `_optLogging`, `_optLoggingToFile`,
  // `_optLoggingOverwrite`, `_optBatch` and `_optVerbose`.
  const translator::target::nut::NutOptions& options;
  // `toolName` names the data directory, the history file and the default
  // log file; `toolNameLong` is the start-up line.
  common::ToolArch toolArch;
  const DebuggerConfig& config;
  // The prompt now (the rendezvous's `getCurrentPrompt`).
  std::function<std::string()> currentPrompt;
  std::shared_ptr<CommandChannel> commandChannel;
  std::shared_ptr<target::ResponseChannel> responseChannel;
  std::shared_ptr<target::NotificationChannel> notificationChannel;
  Interpreter interpreter = Interpreter::Console;
  // The lines run before the user is asked.
  std::vector<std::string> executeCommands;
  // Both empty: the front end fills them before the kernel needs them.
  std::shared_ptr<LockedCell<CommandLookup>> commandLookup;
  std::shared_ptr<LockedCell<MICommandLookup>> miCommandLookup;
  // Some plug-in can be activated (the plug-in commands are offered).
  bool pluginSupport = false;
  // Adds the target's own console commands to the tree.
  interpreter::console::CommandRegistration targetCommands;
  // The files that no log may replace, as they are when logging starts.
  SessionFileLister sessionFiles;
  // Where the scripts' output goes: in an MI session the front end makes
  // it console-stream records; none, or empty: standard output as it is.
  std::shared_ptr<SharedCell<ScriptOutput>> scriptOutput = nullptr;
  // Keeps the target's state when SIGTERM or SIGHUP ends the session;
  // false when it could not be kept. None: nothing to keep.
  std::function<bool()> keepState;
  // Filled with the wait for this front end's notifications; none: nothing
  // waits for them.
  std::shared_ptr<SharedCell<AwaitNotifications>> notificationsHandled = nullptr;
  // The kernel's breakpoints as they stand (its rendezvous's table).
  std::function<BreakpointTable()> kernelBreakpoints = {};
  // The first thread that a token names and the program does not have, as
  // the kernel's threads stand.
  std::function<std::optional<ThreadId>(const Token&)> unknownThread = {};
};

// The front end's data directory for `toolName`: ".NAME" in the home
// directory, created when missing (its parents never are). Raises
// `common::IOFailure` when it cannot be created, and a fatal error when
// HOME names no directory.
std::filesystem::path toolDataDirectory(const std::string& toolName);

// Runs the whole front-end session on the calling thread. It never returns
// on an exit request: the process ends then through `endProgram`, with the
// log flushed and the history saved; nor at the end of a machine-interface
// session's input, which keeps the calculator's state (`keepState`), says
// "end of input" on standard error and ends the process so with status 1.
// Other failures leave it.
void commandHandler(const FrontEndSetup& setup);

} // namespace vornale::debugger::kernel::interaction::terminal
