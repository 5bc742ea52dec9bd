/*
 * Finds a thread's stack frames and selects, moves among or reads them, frame 0 being the
 * innermost. determineFrameContext supplies the frames, from the thread's kept context or by
 * unwinding, and moveFrame lets a choice function pick one and records it. Callers pass a
 * ThreadFrames snapshot, while changes go to the live thread by its id, so a snapshot taken before
 * a move still shows the old selection. Failures come back as message texts, and a refused choice
 * leaves the selection as it was.
 */
#include "debugger/kernel/state.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/breakpoint_hit.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <algorithm>
#include <expected>
#include <functional>
#include <string>
#include <utility>

namespace vornale::debugger::kernel {

namespace {

// What the unwinder's empty answer means.
constexpr const char* cannotUnwindText = "cannot determine frame context";

// A move past the outermost or the innermost frame when the selection is
// there already; a move that can go part of the way stops at the end.
constexpr const char* cannotGoUpText = "initial frame selected; you cannot go up";
constexpr const char* cannotGoDownText = "bottom (innermost) frame selected; you cannot go down";

std::string noSuchFrameText(std::int64_t level) {
  return "no such frame: " + std::to_string(level);
}

// The frame that choice picks among the frames there are, or why it
// picks none.
using FrameChoice = std::function<std::expected<std::int64_t, std::string>(const FrameContext&)>;

// Moves the selected frame to what choice picks, and keeps the choice in the
// thread's kept context (when it has one); a choice that fails moves
// nothing.
std::expected<MovedFrame, std::string>
moveFrame(const DebuggerConfig& config, const target::Driver& driver, const KernelState& state,
          const ThreadFrames& frames, const FrameChoice& choice) {
  // This is a copy of the kept context, so taking its map apart at the end does not disturb the
  // thread.
  auto context = determineFrameContext(config, driver, state, frames);
  if (!context)
    return std::unexpected(std::move(context.error()));
  // A kept context is returned unexamined by determineFrameContext, and the choices below need at
  // least one frame: outermostFrame reads the last entry of the map.
  if (context->_frames.empty())
    return std::unexpected(std::string(cannotUnwindText));
  const auto chosen = choice(*context);
  if (!chosen)
    return std::unexpected(chosen.error());
  const FrameId active{*chosen};
  atomically([&](Transaction& tx) {
    // Updates the thread as it is now, not the snapshot in frames. Without a kept context the
    // selection is not recorded, and the next call starts again from whatever
    // determineFrameContext builds.
    target::updateThread(tx, driver, frames.thread.threadId, [&](Thread thread) {
      if (thread._frameContext)
        thread._frameContext->_activeFrame = active;
      return thread;
    });
  });
  // The choice must return a number that is in the map, since at() throws otherwise. The frame is
  // copied out before the map is moved into the result.
  Frame frame = context->_frames.at(active);
  return MovedFrame{active, std::move(frame), std::move(context->_frames)};
}

// The map is ordered by frame number, so its last key is the outermost frame. The map must not be
// empty.
std::int64_t outermostFrame(const FrameContext& context) {
  return context._frames.rbegin()->first.value();
}

} // namespace

// A function name overrides the number. Frames are searched in ascending order, so with f, g, f on
// the stack the name f gives 0, the innermost. A number or the default is returned without looking
// in the map, so callers must check that the frame exists.
std::expected<std::int64_t, std::string> selectFrame(std::int64_t defaultFrame,
                                                     std::optional<std::int64_t> frame,
                                                     const std::optional<std::string>& function,
                                                     const std::map<FrameId, Frame>& frames) {
  if (!function)
    return frame.value_or(defaultFrame);
  for (const auto& [number, candidate] : frames) {
    const auto& executing = candidate.frameLocation.locFunction;
    if (executing && executing->fiName == *function)
      return number.value();
  }
  return std::unexpected("function not found among frames: " + *function);
}

std::expected<FrameContext, std::string> determineFrameContext(const DebuggerConfig& config,
                                                               const target::Driver& driver,
                                                               const KernelState& state,
                                                               const ThreadFrames& frames) {
  // The kept context carries the selected frame as well as the frames, so a repeated move goes on
  // from the last selection.
  if (frames.thread._frameContext)
    return *frames.thread._frameContext;
  // The unwinder is copied out and runs after this transaction has ended. The thread can therefore
  // change while its stack is unwound, which is why its location is compared before the result is
  // kept.
  const std::optional<target::StackUnwinder> unwinder =
      atomically([&](Transaction& tx) { return driver.rendezvous->unwindStack.read(tx); });
  // This one-location context is not stored in the thread, so frames are unwound properly once
  // debug information and an unwinder are present.
  if (!state._debugInfo || !unwinder)
    return simpleFrameContext(driver.targetView, frames.location);
  std::map<FrameId, Frame> unwound =
      (*unwinder)(config, *state._debugInfo, driver.targetView, frames.core, frames.location);
  if (unwound.empty())
    return std::unexpected(std::string(cannotUnwindText));
  FrameContext context{FrameId{0}, std::move(unwound)};
  // Kept for the stop they were unwound at alone: a thread that ran on
  // meanwhile has another location, and its frames are unwound anew.
  atomically([&](Transaction& tx) {
    // The locations are compared as shared pointers, so a new location object counts as a change
    // even at the same address. The caller receives the unwound context in either case.
    target::updateThread(tx, driver, frames.thread.threadId, [&](const Thread& thread) {
      return thread.threadLocation == frames.thread.threadLocation ? frameContext(thread, context)
                                                                   : thread;
    });
  });
  return context;
}

std::expected<MovedFrame, std::string> moveInFrames(const DebuggerConfig& config,
                                                    const target::Driver& driver,
                                                    const KernelState& state,
                                                    const ThreadFrames& frames, std::int64_t step) {
  return moveFrame(config, driver, state, frames,
                   [step](const FrameContext& context) -> std::expected<std::int64_t, std::string> {
                     // With frames 0 to 4 and frame 1 selected, a step of 5 gives 6 and is clamped
                     // to 4, and a step of -5 gives -4 and is clamped to 0. Only a step outwards
                     // from 4 or inwards from 0 is refused; a step of 0 picks the current frame
                     // again. Clamping relies on the numbers running from 0 without gaps.
                     const std::int64_t from = context._activeFrame.value();
                     const std::int64_t highest = outermostFrame(context);
                     if (step > 0 && from >= highest)
                       return std::unexpected(std::string(cannotGoUpText));
                     if (step < 0 && from <= 0)
                       return std::unexpected(std::string(cannotGoDownText));
                     // Saturated, so that a huge step cannot overflow.
                     std::int64_t moved = 0;
                     if (__builtin_add_overflow(from, step, &moved))
                       moved = step > 0 ? highest : 0;
                     return std::clamp<std::int64_t>(moved, 0, highest);
                   });
}

std::expected<MovedFrame, std::string>
moveToFrame(const DebuggerConfig& config, const target::Driver& driver, const KernelState& state,
            const ThreadFrames& frames, const interaction::FrameSelectionSpec& selection) {
  return moveFrame(config, driver, state, frames,
                   [&](const FrameContext& context) -> std::expected<std::int64_t, std::string> {
                     // An empty selection means frame 0 here, whereas readFrame falls back to the
                     // active frame.
                     const auto chosen =
                         selectFrame(0, selection.selFrame, selection.selFunction, context._frames);
                     // selectFrame passes numbers through unchecked; without this test, 7 among
                     // frames 0 to 4 would make at() throw in moveFrame.
                     if (chosen && !context._frames.contains(FrameId{*chosen}))
                       return std::unexpected(noSuchFrameText(*chosen));
                     return chosen;
                   });
}

void relocateThread(const DebuggerConfig& config, const target::Driver& driver,
                    const KernelState& state, const target::Core& core, ThreadId id,
                    const FullAddress& address, FrameId selected) {
  target::upgradeThreadLocation(driver, core, id, basicLocation(address));
  if (selected.value() == 0)
    return;
  // Read again after the location upgrade, so that the snapshot passed on holds the new location
  // and the frames are sought from there.
  const Threads relocated =
      atomically([&](Transaction& tx) { return driver.rendezvous->threadMap.read(tx); });
  const auto moved = relocated.find(id);
  if (moved == relocated.end() || !moved->second.threadLocation)
    return;
  // A stack that no longer has that frame, or cannot be unwound, leaves
  // frame 0 selected.
  (void)moveToFrame(config, driver, state,
                    ThreadFrames{moved->second, core, *moved->second.threadLocation},
                    interaction::FrameSelectionSpec{selected.value(), std::nullopt});
}

std::expected<std::pair<FrameId, Frame>, std::string>
readFrame(const DebuggerConfig& config, const target::Driver& driver, const KernelState& state,
          const ThreadFrames& frames, const interaction::FrameSelectionSpec& selection) {
  // Choosing the frame that is already active obtains the frames through the common path, keeping
  // them if they were just unwound, without changing the selection.
  auto moved =
      moveFrame(config, driver, state, frames,
                [](const FrameContext& context) -> std::expected<std::int64_t, std::string> {
                  return context._activeFrame.value();
                });
  if (!moved)
    return std::unexpected(std::move(moved.error()));
  auto& [active, frame, all] = *moved;
  // The requested frame is looked up in the returned map alone, so nothing is written to the
  // thread for it.
  const auto chosen = selectFrame(active.value(), selection.selFrame, selection.selFunction, all);
  if (!chosen)
    return std::unexpected(chosen.error());
  const auto found = all.find(FrameId{*chosen});
  if (found == all.end())
    return std::unexpected(noSuchFrameText(*chosen));
  return std::pair{found->first, found->second};
}

} // namespace vornale::debugger::kernel
