/*
 * Answers frame commands in two ways: by changing which of the thread's frames is selected, or by
 * describing one frame. Moves by a count and selections by number or function hand `moveSelection`
 * a callable, which it runs on the thread's frames and whose result it turns into one answer.
 * Descriptions bypass that path and go to `respondFrameInfo` with a selection that may be empty.
 * Other command code reaches the first path through `answerSelectedFrame`.
 */
#include "debugger/kernel/commands/command_frame_selection.hpp"

#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/frame_commands.hpp"

#include <expected>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace frame_selection_commands {
namespace {

using SelectionMove = std::function<std::expected<MovedFrame, std::string>(
    KernelState&, const ThreadFrames&, const target::Driver&)>;

// Moves the thread's selection and answers the new frame and its location,
// or only `RespDone` when silent.
void moveSelection(const CommandRun& run, KernelState& state, Silent silent,
                   const SelectionMove& move) {
  withThreadFrames(
      run, state,
      [&](KernelState& current, const ThreadFrames& frames, const target::Driver& driver) {
        const auto moved = move(current, frames, driver);
        // The failure is tested before the silent flag, so a silent command still reports why its
        // move failed; silence drops only the new frame.
        if (!moved)
          run.answers.sendAnswer(ErrorMessage{moved.error()});
        else if (silent.silent)
          run.answers.sendAnswer(RespDone{});
        else
          run.answers.sendAnswer(
              RespAtFrame{std::get<0>(*moved), std::get<1>(*moved).frameLocation});
      });
}

void frameMove(const CommandRun& run, const FrameMove& command, KernelState& state) {
  moveSelection(
      run, state, command.silent,
      [&](KernelState& current, const ThreadFrames& frames, const target::Driver& driver) {
        return moveInFrames(run.env.config, driver, current, frames, command.offset);
      });
}

// Nothing to select: the selected frame described, whatever the silent
// flag says.
void selectOrDescribeFrame(const CommandRun& run, const SelectFrame& command, KernelState& state) {
  if (!command.frame.selFrame && !command.frame.selFunction) {
    respondFrameInfo(run, state, command.frame, Verbose{false});
    return;
  }
  moveSelection(
      run, state, command.silent,
      [&](KernelState& current, const ThreadFrames& frames, const target::Driver& driver) {
        return moveToFrame(run.env.config, driver, current, frames, command.frame);
      });
}

// The frame that `--frame N` names, as GDB describes it, else the
// selected one.
void stackInfoFrame(const CommandRun& run, const StackInfoFrame& command, KernelState& state) {
  FrameSelectionSpec selection = command.frame;
  // The token's frame fills in only when the command itself selects nothing. With `--frame 2` and
  // a command that names frame 1, frame 1 is described.
  if (const auto& named = run.tokenPlus.token.tokenFrame;
      named && !selection.selFrame && !selection.selFunction)
    selection.selFrame = named->value();
  respondFrameInfo(run, state, selection, Verbose{true});
}

} // namespace
} // namespace frame_selection_commands

void answerSelectedFrame(const CommandRun& run, KernelState& state) {
  // The silent flag must be false here: a silent move would answer `RespDone` and show no frame.
  frame_selection_commands::frameMove(run, FrameMove{Silent{false}, 0}, state);
}

void addFrameSelectionCommands(DispatchTable& table) {
  using namespace frame_selection_commands;
  setHandler<FrameMove>(table, frameMove);
  setHandler<SelectFrame>(table, selectOrDescribeFrame);
  setHandler<StackInfoFrame>(table, stackInfoFrame);
}

} // namespace vornale::debugger::kernel
