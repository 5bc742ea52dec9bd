#include "debugger/frame.hpp"

namespace vornale::debugger {

std::optional<Frame> findFrame(const FrameInvocationDesc& desc, const FrameContext& context) {
  for (const auto& [id, frame] : context._frames) {
    if (!frame.frameFunction || !frame.frameCFA)
      continue;
    if (frame.frameFunction->first == desc.frameDescFunction.first &&
        *frame.frameCFA == desc.frameDescCFA)
      return frame;
  }
  return std::nullopt;
}

FrameContext simpleFrameContext(frame::ViewFunction view, Location location) {
  std::map<FrameId, Frame> frames;
  frames.emplace(FrameId{0}, Frame{std::move(location), std::move(view), {}, {}, {}});
  return FrameContext{FrameId{0}, std::move(frames)};
}

FrameContext activeFrame(FrameContext context, FrameId frame) {
  context._activeFrame = frame;
  return context;
}

FrameContext frames(FrameContext context, std::map<FrameId, Frame> frames) {
  context._frames = std::move(frames);
  return context;
}

} // namespace vornale::debugger
