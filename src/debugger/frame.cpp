#include "debugger/frame.hpp"

#include <algorithm>

namespace vornale::debugger {

std::vector<std::optional<FramePlace>> returnStackPlaces(
    const FullAddress& innermost, const std::vector<FullAddress>& returnAddresses,
    const std::function<std::optional<ReturnStackCall>(const FullAddress&)>& callBefore,
    const std::function<std::optional<info::FunctionInfo>(const FullAddress&)>& functionAt) {
  std::vector<ReturnStackCall> calls;
  for (const FullAddress& held : returnAddresses) {
    std::optional<ReturnStackCall> call = callBefore(held);
    if (!call)
      break;
    calls.push_back(std::move(*call));
  }
  const bool cut = calls.size() == returnAddresses.size() ||
                   returnAddresses[calls.size()]._address._unAddress == 0;
  const auto placeOf = [&](const FullAddress& address,
                           std::size_t level) -> std::optional<FramePlace> {
    auto function = functionAt(address);
    if (!function)
      return std::nullopt;
    std::vector<FullAddress> beneath;
    for (std::size_t k = level; k < calls.size(); ++k)
      beneath.push_back(calls[k].returnAddress);
    return FramePlace{std::move(*function), std::move(beneath), cut};
  };
  std::vector<std::optional<FramePlace>> places{placeOf(innermost, 0)};
  for (std::size_t k = 0; k < calls.size(); ++k)
    places.push_back(placeOf(calls[k].call, k + 1));
  return places;
}

bool placeStands(const FramePlace& recorded, const FramePlace& now) {
  const std::vector<FullAddress>& held = now.placeBeneath;
  if (!(recorded.placeFunction == now.placeFunction))
    return false;
  // The function at the same place on the stack, as many frames beneath
  // it, is the same frame, as GDB tells a frame by its function and stack
  // address: the return addresses of the calls that led there (another
  // call of a caller, a written caller's pc) do not make another.
  if (held.size() == recorded.placeBeneath.size())
    return true;
  // Fewer, where the stack lost addresses off its bottom: the addresses it
  // still holds are what tell this invocation from a shallower one of the
  // same function.
  return held.size() < recorded.placeBeneath.size() && now.placeCut &&
         std::equal(held.begin(), held.end(), recorded.placeBeneath.begin());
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
