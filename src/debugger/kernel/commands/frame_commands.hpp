#pragma once
// The commands that work on a thread's stack frames and source position:
// the shared frame-range and frame-information steps, the stack depth and
// the source-file listings.

#include "debugger/frame.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/command_dispatch.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"

#include <functional>
#include <optional>

namespace vornale::debugger::kernel {

// Runs the rest of a command that shows the thread's frames with its
// thread, core and frame (`CommandControl::withStoppedCoreFrame`), or
// answers "Selected thread is running." for a thread that reads running,
// whose frames are not known, in the transaction that reads it.
void withStoppedFrame(const CommandRun& run, KernelState& state,
                      const CoreFrameContinuation& continuation);

// The rest of a command with the thread, its core and its location.
using ThreadFramesContinuation =
    std::function<void(KernelState&, const ThreadFrames&, const target::Driver&)>;

// Runs the rest of the command with the thread, its core and its location,
// or answers why there are none ("thread not bound to a core", the thread
// runs, "no current location for thread").
void withThreadFrames(const CommandRun& run, KernelState& state,
                      const ThreadFramesContinuation& rest);

// The rest of a command with the thread's frames.
using FrameRangeContinuation = std::function<void(KernelState&, const Thread&, const target::Core&,
                                                  const target::Driver&, const FrameContext&)>;

// Runs the rest of the command with the frames of the command's thread
// (unwound and kept when they were not yet): all of them, or those whose
// numbers lie in the range (both ends included; a high end past the
// outermost frame is cut there). Otherwise answers why not: the thread's
// core or location is missing, the unwinding fails, the range starts past
// the outermost frame ("not enough frames in stack") or is not a range
// ("bad frame range: (3,1)").
void withFrameRange(const CommandRun& run, KernelState& state,
                    const std::optional<interaction::FrameRange>& range,
                    const FrameRangeContinuation& continuation);

// Answers `RespInfoFrame` of the frame the selection names, or why there is
// none.
void respondFrameInfo(const CommandRun& run, KernelState& state,
                      const interaction::FrameSelectionSpec& selection,
                      interaction::Verbose verbose);

// `StackInfoDepth`, `FileListExecSourceFiles` and `FileListExecSourceFile`.
void setFrameHandlers(DispatchTable& table);

} // namespace vornale::debugger::kernel
