#include "debugger/frame.hpp"

namespace vornale::debugger {

std::optional<FramePlace> framePlace(const FrameContext& context, FrameId level) {
  const auto found = context._frames.find(level);
  if (found == context._frames.end() || context._frames.empty())
    return std::nullopt;
  const Frame& frame = found->second;
  if ((frame.frameFunction && frame.frameCFA) || !frame.frameLocation.locFunction)
    return std::nullopt;
  return FramePlace{*frame.frameLocation.locFunction,
                    context._frames.rbegin()->first.value() - level.value()};
}

std::optional<Frame> findFrame(const FrameInvocationDesc& desc, const FrameContext& context) {
  if (desc.frameDescPlace) {
    for (const auto& [id, frame] : context._frames)
      if (framePlace(context, id) == desc.frameDescPlace)
        return frame;
    return std::nullopt;
  }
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
