/*
 * Builds the table that leads from a command alternative's number to its handler, and runs single
 * commands through it. The table starts out filled with a fallback answer, and the registration
 * functions of the command modules then overwrite their own slots. The executor keeps the tool,
 * options and table until it is given the configuration, services and channels; it joins these
 * into one environment and returns an action that hands each command to `handleCommand`, which
 * takes one state and returns the next.
 */
#include "debugger/kernel/commands/command_dispatch.hpp"

#include "common/exception.hpp"
#include "debugger/kernel/commands/command_breakpoints.hpp"
#include "debugger/kernel/commands/command_disassembly.hpp"
#include "debugger/kernel/commands/command_display.hpp"
#include "debugger/kernel/commands/command_execution.hpp"
#include "debugger/kernel/commands/command_frame_selection.hpp"
#include "debugger/kernel/commands/command_load.hpp"
#include "debugger/kernel/commands/command_memory.hpp"
#include "debugger/kernel/commands/command_presentation.hpp"
#include "debugger/kernel/commands/command_print.hpp"
#include "debugger/kernel/commands/command_scripts.hpp"
#include "debugger/kernel/commands/command_session.hpp"
#include "debugger/kernel/commands/command_stack_listing.hpp"
#include "debugger/kernel/commands/command_threads.hpp"
#include "debugger/kernel/commands/frame_commands.hpp"
#include "debugger/kernel/commands/register_commands.hpp"
#include "debugger/kernel/commands/variable_commands.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace {

// The front ends resolve these before anything reaches the kernel.
void neverSubmitted(DispatchTable& table, std::size_t index, const std::string& why) {
  // The text is captured by value because the callers pass temporaries, which are gone long before
  // the entry can run.
  table[index] = [why](const CommandRun&, KernelState&) {
    common::internalError("handleCommand: " + why);
  };
}

} // namespace

DispatchTable dispatchTable() {
  DispatchTable table;
  // This fill comes before every registration: run later, it would overwrite the real handlers,
  // and without it an unregistered slot would be an empty `std::function`, which throws
  // `std::bad_function_call` when called.
  for (std::size_t index = 0; index < table.size(); ++index)
    table[index] = [name = std::string(commandName(index))](const CommandRun& run, KernelState&) {
      run.answers.sendAnswer(ErrorMessage{"command not handled yet: " + name});
    };
  neverSubmitted(table, commandIndex<EndMarker>,
                 "EndMarker closes a queued block and never reaches the kernel");
  neverSubmitted(table, commandIndex<InterpreterExec>,
                 "InterpreterExec is run by its interpreter and never reaches the kernel");
  neverSubmitted(table, commandIndex<WrapCommand>, "a WrapCommand inside a WrapCommand");
  // Each registration assigns its slot, so of two for the same alternative the later call wins
  // silently.
  setFrameHandlers(table);
  setRegisterListHandlers(table);
  setHandler<Set>(table, [](const CommandRun& run, const Set& set, KernelState& state) {
    run.control.setParameterAndRespond(state, set.parameter);
  });
  addSessionCommands(table);
  addExecutionCommands(table);
  addThreadCommands(table);
  addLoadCommands(table);
  addScriptAndPluginHandlers(table);
  addPrintCommands(table);
  addDisplayCommands(table);
  addMemoryCommands(table);
  addStackListingCommands(table);
  addBreakpointCommands(table);
  addFrameSelectionCommands(table);
  addDisassemblyCommands(table);
  addPresentationCommands(table);
  addVariableObjectCommands(table);
  return table;
}

KernelState handleCommand(const ExecutorEnv& env, const DispatchTable& table,
                          const TokenCommand& command, const KernelState& state) {
  // A quit has begun the session's end (a breakpoint's list's quit, say,
  // with lines behind it): nothing after it runs, and nothing is answered.
  if (!env.endingThreads->empty())
    return state;
  const CommandRun run = bindCommand(env, command);
  // A command that names a thread the program does not have is refused
  // before it runs, whatever the command, with one reason for every way a
  // command comes.
  if (const std::optional<ThreadId> unknown = unknownThread(command.first, state._driver.get())) {
    tellNoScriptStarted(run);
    // With threads 1 to 3 in the program, a command naming thread 9 gets "Invalid thread id: 9".
    run.answers.sendAnswer(ErrorMessage{"Invalid thread id: " + std::to_string(unknown->value())});
    return state;
  }
  // Handlers change the state in place, so they work on a copy: if one throws, the caller's state
  // object is unchanged, though the driver it points to is shared by both.
  KernelState next = state;
  table[run.command.index()](run, next);
  return next;
}

CommandExecutor commandExecutor(common::ToolArch tool, translator::target::nut::NutOptions options,
                                DispatchTable table) {
  return [tool = std::move(tool), options = std::move(options), table = std::move(table)](
             const DebuggerConfig& config, const KernelServices& services,
             const ExternalInteraction& external, std::shared_ptr<CommandChannel> commands,
             std::shared_ptr<target::ResponseChannel> responses,
             std::shared_ptr<target::NotificationChannel> notifications) -> CommandAction {
    // Made once per binding, not per command, so that what it holds, such as the `endingThreads`
    // checked by `handleCommand`, carries over from one command to the next.
    auto env = std::make_shared<const ExecutorEnv>(
        ExecutorEnv{tool, options, config, services, external, std::move(commands),
                    std::move(responses), std::move(notifications)});
    return [env, table](const TokenCommand& command, const KernelState& state) {
      return handleCommand(*env, table, command, state);
    };
  };
}

} // namespace vornale::debugger::kernel
