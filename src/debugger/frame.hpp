#pragma once
// The records of a stopped thread's call stack: one frame with its location,
// its view of the target and its place in the debug information, and the
// frames of a thread numbered from the innermost outward with the one the
// user selected.

#include "debugger/address.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/types.hpp"
#include "file/dwarf/die.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace vornale::debugger {

struct Frame {
  // Where the frame stands: the stop location for frame 0, the return
  // address into the frame for a caller.
  std::shared_ptr<const Location> frameLocation;
  // The register and memory access as seen from this frame.
  std::function<TargetView(const target::Core&)> frameView;
  // The canonical frame address; absent for a frame that was not unwound.
  std::optional<FullAddress> frameCFA;
  // The compilation-unit entry of the frame's code, when known.
  std::optional<file::dwarf::XDIE<file::dwarf::RefDIE>> frameTU;
  // The function the frame executes: its entry's node number and the entry.
  std::optional<std::pair<std::int64_t, file::dwarf::XDIE<file::dwarf::RefDIE>>> frameFunction;
};

struct FrameContext {
  FrameId _activeFrame;
  // Numbered from 0, the innermost frame, without gaps.
  std::map<FrameId, Frame> _frames;
};

} // namespace vornale::debugger
