/*
 * Each handler gets the command and the kernel state by reference, changes that state in place and
 * answers through `run`. The directory and charset commands turn their argument into `Parameter`
 * values and leave the last one to `setParameterAndRespond`. The completion pair shares
 * `_completerFunction`: one handler stores it and the other calls what was stored last, so the
 * storing must come first.
 */
#include "debugger/kernel/commands/command_presentation.hpp"

#include "common/exception.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/parameter.hpp"

#include <utility>
#include <variant>

namespace vornale::debugger::kernel {

using namespace interaction;

SearchPath mergedSearchPath(bool reset, const SearchPath& directories, const SearchPath& current) {
  SearchPath path = directories;
  // With directories {a, b} and a current path {b, c}, the list before normalizing is a, b, b, c,
  // and the second b then goes; with a reset only a, b enter it.
  if (!reset)
    path.directories.insert(path.directories.end(), current.directories.begin(),
                            current.directories.end());
  return normalizeSearchPath(path);
}

namespace presentation_commands {
namespace {

void environmentDirectory(const CommandRun& run, const EnvironmentDirectory& command,
                          KernelState& state) {
  const std::optional<Parameter> current = getParameter(Directories{}, state);
  if (!current)
    common::internalError("EnvironmentDirectory: the settings hold no search path");
  run.control.setParameterAndRespond(
      state, Directories{mergedSearchPath(command.reset, command.directories,
                                          std::get<Directories>(*current).value)});
}

// The host and target sets first, each with its own change; the first
// refusal ends the command, the changes made before it stay.
void setCharset(const CommandRun& run, const SetCharset& command, KernelState& state) {
  for (const Parameter& parameter :
       {Parameter(HostCharset{command.charset}), Parameter(TargetCharset{command.charset})}) {
    SetParameterResult changed =
        setParameter(run.env.config, run.env.services.load.disassembly, parameter, state);
    // The returned state is taken over before the result is tested, so it is kept on a refusal
    // too.
    state = std::move(changed.second);
    if (!changed.first) {
      run.answers.sendAnswer(ErrorMessage{changed.first.error()});
      return;
    }
  }
  // The loop answers only a refusal, so the success of the whole command is answered from this
  // last setting.
  run.control.setParameterAndRespond(state, TargetWideCharset{command.charset});
}

void showCharset(const CommandRun& run, const ShowCharset&, KernelState& state) {
  // The three names are bound by position: host, target, target-wide, the order in which the
  // answer takes them.
  auto [host, target, targetWide] = characterEncodings(state);
  run.answers.sendAnswer(RespCharsets{host, target, targetWide});
}

// The completer runs here, on the kernel thread.
void complete(const CommandRun& run, const Complete& command, KernelState& state) {
  run.answers.sendAnswer(RespComplete{state._completerFunction(command.text)});
}

// Answers nothing: the front end sends it under no token and waits for no
// marker.
void setCompleter(const CommandRun&, const SetCompleter& command, KernelState& state) {
  state._completerFunction = command.completer;
}

} // namespace
} // namespace presentation_commands

void addPresentationCommands(DispatchTable& table) {
  using namespace presentation_commands;
  setHandler<EnablePrettyPrinting>(table, [](const CommandRun& run, const EnablePrettyPrinting&,
                                             KernelState&) { run.answers.sendAnswer(RespDone{}); });
  setHandler<EnvironmentDirectory>(table, environmentDirectory);
  setHandler<SetCharset>(table, setCharset);
  setHandler<ShowCharset>(table, showCharset);
  setHandler<Complete>(table, complete);
  setHandler<SetCompleter>(table, setCompleter);
}

} // namespace vornale::debugger::kernel
