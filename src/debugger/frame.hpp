#pragma once
// The records of a stopped thread's call stack: one frame with its location,
// its view of the target and its place in the debug information; the frames
// of a thread numbered from the innermost outward with the one the user
// selected; and the description by which a frame invocation is found again
// after the target has run.

#include "common/address.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/location.hpp"
#include "debugger/types.hpp"
#include "file/dwarf/die.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::debugger {

// A function of the debug information: its entry's node number and the entry.
using FrameFunction = std::pair<std::int64_t, file::dwarf::XDIE<file::dwarf::RefDIE>>;

struct Frame {
  // The stop location for frame 0, the return address into the frame for a
  // caller.
  Location frameLocation;
  frame::ViewFunction frameView;
  // The canonical frame address; absent for a frame that was not unwound.
  std::optional<FullAddress> frameCFA;
  // The compilation-unit entry of the frame's code, when known.
  std::optional<file::dwarf::XDIE<file::dwarf::RefDIE>> frameTU;
  std::optional<FrameFunction> frameFunction;
};

struct FrameContext {
  FrameId _activeFrame;
  // 0 is the innermost frame; each caller has the next number.
  std::map<FrameId, Frame> _frames;
};

// A call of the program that a return address held on the processor's
// return stack returns from: the call's address, and the return address as
// the call's bank names it.
struct ReturnStackCall {
  FullAddress call;
  FullAddress returnAddress;
};

// Where a frame stands on the processor's return stack, for a frame that
// the unwinder gave no function entry or canonical frame address: the
// function its code lies in and the return addresses of the callers'
// calls beneath it, the frame's own return address first; their number is
// the frame's depth on the stack. The stack holds a few levels: a call that
// fills them pushes the oldest off its bottom, and the returns that follow
// leave 0 in the emptied levels.
struct FramePlace {
  info::FunctionInfo placeFunction;
  std::vector<FullAddress> placeBeneath;
  // Whether the stack ends after those addresses or holds 0 there, so that
  // addresses pushed off its bottom may have stood there.
  bool placeCut = false;
  friend bool operator==(const FramePlace&, const FramePlace&) = default;
};

// Whether the frame recorded at a place still stands at the place seen
// now: the same function with as many frames beneath it, as GDB tells a
// frame by its function and its place on the stack, whatever return
// addresses the callers beneath it hold (the function called again through
// another call of a caller at the same depth is the same frame). Fewer
// frames beneath it only where the stack is cut after them, never a word
// after no call in their stead, and with the recorded return addresses as
// far as the stack still holds them.
bool placeStands(const FramePlace& recorded, const FramePlace& now);

struct FrameInvocationDesc {
  FullAddress frameDescCFA;
  FrameFunction frameDescFunction;
  // Where the invocation was seen; findFrame does not consult it.
  ThreadId frameDescThread;
  // The place of an invocation whose frame has no function entry or
  // canonical frame address; the two fields above then mean nothing.
  std::optional<FramePlace> frameDescPlace = std::nullopt;
};

// The context with one field replaced; the other stays.
FrameContext activeFrame(FrameContext context, FrameId frame);
FrameContext frames(FrameContext context, std::map<FrameId, Frame> frames);

// The places of the frames on a return stack, innermost first: the frames
// are those of the held return addresses, from the most recent on, up to
// the first that follows no call (`callBefore`, the target's and program's
// rule for a real caller: a data word pushed on the stack, an address in no
// code, the zeros of an emptied level end them), as the unwinder lists the
// stack's frames, so that each place stands at its frame's number. Frame 0
// is the function at `innermost`, each caller the function that holds its
// call; each has the return addresses listed beneath it. A frame in no
// known function has no place.
std::vector<std::optional<FramePlace>> returnStackPlaces(
    const FullAddress& innermost, const std::vector<FullAddress>& returnAddresses,
    const std::function<std::optional<ReturnStackCall>(const FullAddress&)>& callBefore,
    const std::function<std::optional<info::FunctionInfo>(const FullAddress&)>& functionAt);

// The lowest-numbered frame with the described function node and canonical
// frame address; frames lacking either never match. A described place is
// not consulted here: its frames are told by the return stack.
std::optional<Frame> findFrame(const FrameInvocationDesc& desc, const FrameContext& context);

// The context of a thread whose stack is not unwound: frame 0 alone,
// selected, with the location and view and nothing else.
FrameContext simpleFrameContext(frame::ViewFunction view, Location location);

} // namespace vornale::debugger
