#pragma once
// The debugger's watch on the return of a call that a step runs over: it
// ends the step where the call's activation comes back, as the address the
// call left tells, however the callee gets there, and stays off the
// processor's way until it is set. The watch follows the return address
// as data: which return stack entries, registers and data registers hold
// it (or a count past it), the addresses from before the call, and the
// words the callee read through them (see cpu_return_trace.hpp). The
// return stack's instructions, the returns and the computed jumps tell it
// in every slice of a watched state; the register instructions only while
// a register holds such data, so that the others cost nothing (see
// cpu_cycle.cpp).

#include "common/address.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vornale::debugger::target::nut {

struct NutState;

// Where the program's own code lies, as the debugger knows the program:
// the code of all its units (the words their symbols span), or, where the
// call lies in no unit (code of no symbol, such as the system's), null:
// all code is then the program's.
struct WatchedCode {
  // In address order within each memory kind and bank.
  std::shared_ptr<const std::vector<FullAddressRange>> programUnits;
};

// The units of code the spans make: the spans whose words overlap (in one
// memory kind and bank) merged into one, in the order of their memory
// kind, bank and address.
std::vector<FullAddressRange> codeUnits(std::vector<FullAddressRange> spans);

// The unit of the list (in codeUnits' order) that holds the place, if one
// does.
std::optional<FullAddressRange> unitHolding(const std::vector<FullAddressRange>& units,
                                            const FullAddress& place);

// Sets the return watch on the call that the instruction at pc makes (a
// taken GOSUB), whose return address is given: the step or slice that
// runs the instruction with which the call's activation comes back ends
// right after it, in HitStepPoint with pc where it landed, and the watch
// is off from then on. The activation comes back at the first return or
// computed jump (GOTOC, GOTOKEY), with no more calls open than before the
// call, that is not the return of a call the callee made once it had
// taken its return address off (that call comes back where a return or
// jump lands at its own return address with as many calls open as before
// it), and
// - whose target the program took from the return address (itself, or a
//   count of words past it or before it: a skip, a jump of a table after
//   the call), from the words it read through that address (inline text,
//   a table of targets), or from an address the stack held before the
//   call (a callee that drops its caller's frames): the address's three
//   low digits all come from them;
// - or, where the target is an address the callee built for itself (by
//   LDI, LC or other data over those digits), once the callee keeps no
//   copy of the return address (none of its registers, data registers or
//   stack entries holds three of its digits, shifted or not; with fewer
//   calls open than before the call, the caller's frame is gone and only
//   the copies of the addresses from before the call count) nor of an
//   address from before the call that it took off, and the target lies in
//   the program's own code. Till then such a transfer is the callee's own
//   work, wherever its code lies.
// A return that finds the stack empty ends it too: the stack lost the
// return addresses, and the return takes the program to 0.
void watchCallReturn(NutState& state, std::uint16_t returnAddress, WatchedCode code = {});

// Takes the return watch off.
void stopWatchingReturn(NutState& state);

// Where the digits of a 16-bit address came from, in the watch's digit
// tags (see cpu_return_trace.hpp): four bits for each of its four digits,
// the lowest digit's lowest.
using AddressTrace = std::uint16_t;

// What the watched instructions tell the watch (see cpu_control_flow.cpp).
// A return or computed jump has landed at pc, the return from a stack it
// found empty or not, to a target whose digits came from `target`: whether
// the activation came back there, which takes the watch off.
bool landedUnderWatch(NutState& state, bool fromEmptyStack, AddressTrace target);
// A taken call, about to push its return address with the calls open
// before it.
void callUnderWatch(NutState& state, std::uint16_t returnAddress);
// C's address field about to be pushed (PUSH).
void pushUnderWatch(NutState& state);
// The top entry of the return stack about to be taken off (a return, a
// pop, a drop): where its digits came from.
AddressTrace popUnderWatch(NutState& state);
// The entry a pop took off has gone into C's address field.
void poppedIntoC(NutState& state, AddressTrace entry);

namespace return_watch_detail {

struct ReturnWatch;

// The state's watch, out of its line, absent while the watch is off. A
// copy of the state shares it until one of them changes it: a single step
// copies the state, and a watch copied with every one would cost each
// step of a long call.
class WatchSlot {
public:
  explicit operator bool() const { return watch_ != nullptr; }
  const ReturnWatch& operator*() const { return *watch_; }
  const ReturnWatch* operator->() const { return watch_.get(); }
  // The watch to change, this state's own.
  ReturnWatch& own();
  void reset(std::shared_ptr<ReturnWatch> watch = nullptr) noexcept { watch_ = std::move(watch); }

private:
  std::shared_ptr<ReturnWatch> watch_;
};

} // namespace return_watch_detail

} // namespace vornale::debugger::target::nut
