#include "debugger/frame.hpp"

namespace vornale::debugger {

std::vector<std::optional<FramePlace>> returnStackPlaces(
    const FullAddress& innermost, const std::vector<FullAddress>& returnAddresses,
    const std::function<std::optional<FullAddress>(const FullAddress&)>& callBefore,
    const std::function<std::optional<info::FunctionInfo>(const FullAddress&)>& functionAt) {
  const auto placeOf = [&](const FullAddress& address,
                           std::size_t beneath) -> std::optional<FramePlace> {
    auto function = functionAt(address);
    if (!function)
      return std::nullopt;
    return FramePlace{std::move(*function), beneath};
  };
  std::vector<FullAddress> calls;
  for (const FullAddress& held : returnAddresses) {
    const std::optional<FullAddress> call = callBefore(held);
    if (!call)
      break;
    calls.push_back(*call);
  }
  std::vector<std::optional<FramePlace>> places{placeOf(innermost, calls.size())};
  for (std::size_t k = 0; k < calls.size(); ++k)
    places.push_back(placeOf(calls[k], calls.size() - k - 1));
  return places;
}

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
