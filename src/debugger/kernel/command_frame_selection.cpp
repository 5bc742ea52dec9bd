/*
 * Serves the commands that move the selected frame or describe one. Moves, by an offset or to a
 * named frame, run inside `withThreadFrames` and pass their result to `answerMoved`; descriptions
 * go straight to `respondFrameInfo`.
 */
#include "debugger/kernel/command_frame_selection.hpp"

#include "debugger/kernel/command_control.hpp"
#include "debugger/kernel/frame_commands.hpp"

#include <utility>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace frame_selection_commands {
namespace {

// The moved selection: its frame and location, or only `RespDone` when
// silent.
void answerMoved(const CommandRun& run, Silent silent,
                 const std::expected<MovedFrame, std::string>& moved) {
  // Tested before the silent flag, so a failed move is reported even when the command is silent.
  if (!moved) {
    run.answers.sendAnswer(ErrorMessage{moved.error()});
    return;
  }
  if (silent.silent) {
    run.answers.sendAnswer(RespDone{});
    return;
  }
  const auto& [number, frame, frames] = *moved;
  run.answers.sendAnswer(RespAtFrame{number, frame.frameLocation});
}

void frameMove(const CommandRun& run, const FrameMove& command, KernelState& state) {
  withThreadFrames(
      run, state,
      [&](KernelState& current, const ThreadFrames& frames, const target::Driver& driver) {
        answerMoved(run, command.silent,
                    moveInFrames(run.env.config, driver, current, frames, command.offset));
      });
}

// Nothing to select: the selected frame described, whatever the silent
// flag says.
void selectOrDescribeFrame(const CommandRun& run, const SelectFrame& command, KernelState& state) {
  // Either part is enough to select: with a function but no frame, the second test fails and the
  // move below runs.
  if (!command.frame.selFrame && !command.frame.selFunction) {
    respondFrameInfo(run, state, command.frame, Verbose{false});
    return;
  }
  withThreadFrames(
      run, state,
      [&](KernelState& current, const ThreadFrames& frames, const target::Driver& driver) {
        answerMoved(run, command.silent,
                    moveToFrame(run.env.config, driver, current, frames, command.frame));
      });
}

// Unlike `selectOrDescribeFrame`, this describes even a frame the command names, without going
// through `moveToFrame`, and asks for the verbose form.
void stackInfoFrame(const CommandRun& run, const StackInfoFrame& command, KernelState& state) {
  respondFrameInfo(run, state, command.frame, Verbose{true});
}

} // namespace
} // namespace frame_selection_commands

// Each handler is entered under the command type it takes as its second parameter.
void addFrameSelectionCommands(DispatchTable& table) {
  using namespace frame_selection_commands;
  setHandler<FrameMove>(table, frameMove);
  setHandler<SelectFrame>(table, selectOrDescribeFrame);
  setHandler<StackInfoFrame>(table, stackInfoFrame);
}

} // namespace vornale::debugger::kernel
