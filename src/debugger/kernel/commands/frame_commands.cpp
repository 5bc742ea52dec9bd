#include "debugger/kernel/commands/frame_commands.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace vornale::debugger::kernel {

using interaction::ErrorMessage;
using interaction::FileListExecSourceFile;
using interaction::FileListExecSourceFiles;
using interaction::FrameRange;
using interaction::FrameSelectionSpec;
using interaction::RespCurrentSourceFile;
using interaction::RespDepth;
using interaction::RespInfoFrame;
using interaction::RespSourceFiles;
using interaction::StackInfoDepth;
using interaction::Verbose;

namespace {

std::string rangeText(const FrameRange& range) {
  return "(" + std::to_string(range.first) + "," + std::to_string(range.second) + ")";
}

// The frames numbered low to high; the range is checked against the frames
// there are, or the answer says why it does not fit.
std::expected<FrameContext, std::string> framesInRange(const FrameContext& context,
                                                       const FrameRange& range) {
  const auto [low, high] = range;
  if (context._frames.empty() || low > context._frames.rbegin()->first.value())
    return std::unexpected(std::string(notEnoughFramesText));
  if (low < 0 || high < 0 || high < low)
    return std::unexpected("bad frame range: " + rangeText(range));
  // Cut by search, so that the cost follows the frames, not the range.
  const auto first = context._frames.lower_bound(FrameId{low});
  const auto last = context._frames.upper_bound(FrameId{high});
  return FrameContext{context._activeFrame, std::map<FrameId, Frame>(first, last)};
}

void stackInfoDepth(const CommandRun& run, const StackInfoDepth& command, KernelState& state) {
  withFrameRange(run, state, std::nullopt,
                 [&](KernelState&, const Thread&, const target::Core&, const target::Driver&,
                     const FrameContext& context) {
                   auto depth = static_cast<std::int64_t>(context._frames.size());
                   // A client that asks for a bounded depth gets one.
                   if (command.maxDepth && *command.maxDepth > 0)
                     depth = std::min(depth, *command.maxDepth);
                   run.answers.sendAnswer(RespDepth{depth});
                 });
}

void listSourceFiles(const CommandRun& run, const KernelState& state) {
  run.answers.sendAnswer(
      RespSourceFiles{state._debugInfo ? state._debugInfo->_sourceFiles : nullptr});
}

void currentSourceFile(const CommandRun& run, const KernelState& state) {
  const auto position = currentSourceLocation(state);
  if (!position) {
    run.answers.sendAnswer(ErrorMessage{noCurrentSourceFileText});
    return;
  }
  run.answers.sendAnswer(
      RespCurrentSourceFile{std::make_shared<const common::Pos<info::SourceFileInfo>>(*position)});
}

} // namespace

void withStoppedFrame(const CommandRun& run, KernelState& state,
                      const CoreFrameContinuation& continuation) {
  run.control.withStoppedCoreFrame(
      state,
      [&](Transaction& tx) { run.answers.sendAnswer(tx, ErrorMessage{selectedThreadRunningText}); },
      continuation);
}

void withThreadFrames(const CommandRun& run, KernelState& state,
                      const ThreadFramesContinuation& rest) {
  withStoppedFrame(run, state,
                   [&](KernelState& current, const Thread& thread, const target::Core& core,
                       const target::Driver& driver, const ActiveFrame&) {
                     if (!thread.threadLocation) {
                       run.answers.sendAnswer(ErrorMessage{noCurrentLocationText});
                       return;
                     }
                     rest(current, ThreadFrames{thread, core, *thread.threadLocation}, driver);
                   });
}

void withFrameRange(const CommandRun& run, KernelState& state,
                    const std::optional<FrameRange>& range,
                    const FrameRangeContinuation& continuation) {
  withThreadFrames(
      run, state,
      [&](KernelState& current, const ThreadFrames& frames, const target::Driver& driver) {
        const auto context = determineFrameContext(run.env.config, driver, current, frames);
        if (!context) {
          run.answers.sendAnswer(ErrorMessage{context.error()});
          return;
        }
        if (!range) {
          continuation(current, frames.thread, frames.core, driver, *context);
          return;
        }
        const auto cut = framesInRange(*context, *range);
        if (!cut) {
          run.answers.sendAnswer(ErrorMessage{cut.error()});
          return;
        }
        continuation(current, frames.thread, frames.core, driver, *cut);
      });
}

void respondFrameInfo(const CommandRun& run, KernelState& state,
                      const FrameSelectionSpec& selection, Verbose verbose) {
  withThreadFrames(
      run, state,
      [&](KernelState& current, const ThreadFrames& frames, const target::Driver& driver) {
        auto frame = readFrame(run.env.config, driver, current, frames, selection);
        if (!frame) {
          run.answers.sendAnswer(ErrorMessage{frame.error()});
          return;
        }
        run.answers.sendAnswer(RespInfoFrame{verbose, frame->first, std::move(frame->second)});
      });
}

void setFrameHandlers(DispatchTable& table) {
  setHandler<StackInfoDepth>(table, stackInfoDepth);
  setHandler<FileListExecSourceFiles>(table,
                                      [](const CommandRun& run, const FileListExecSourceFiles&,
                                         KernelState& state) { listSourceFiles(run, state); });
  setHandler<FileListExecSourceFile>(table,
                                     [](const CommandRun& run, const FileListExecSourceFile&,
                                        KernelState& state) { currentSourceFile(run, state); });
}

} // namespace vornale::debugger::kernel
