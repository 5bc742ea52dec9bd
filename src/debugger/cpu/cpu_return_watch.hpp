#pragma once
// The debugger's watch on the return of a call that a step runs over: it
// ends the step where the call's activation comes back into its caller's
// code, however the callee gets there, and stays off the processor's way
// until it is set. The judgement runs only at the instructions that can
// bring the activation back (a return, a computed jump) and at the calls
// the callee makes once it took its return address off, and only in the
// slices of a watched state (see cpu_cycle.cpp).

#include "common/address.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vornale::debugger::target::nut {

struct NutState;

// Where the activation of a watched call may come back, as the debugger
// knows the program: the code of the unit of the program that holds the
// call (the words its symbols span), and the code of all the program's
// units. Without a unit (code of no symbol, such as the system's) the
// caller's code is the call's own page in its bank, and the program's code
// all code.
struct WatchedCode {
  std::optional<FullAddressRange> callerUnit;
  // In address order within each memory kind and bank; null or empty
  // where the caller lies in no unit.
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
// computed jump (GOTOC) after which
// - no more calls are open than before the call,
// - none of the calls that the callee made once it had taken its return
//   address off is still to come back (such a call comes back where a
//   return or jump lands at its own return address with as many calls
//   open as before it),
// - and pc stands in the caller's code: the return address, or any word of
//   the caller's unit (its page where it has none) past it or before the
//   call, whether the callee read it or not, but not the callee's own
//   code. Where the callee's entry lies in that unit or page after the
//   call, the words from the entry on are the callee's; where it lies
//   before the call, the words from the entry up to the call.
// Where fewer calls are open than before the call, the callee took its
// caller's return address off too, and the caller's activation is gone:
// the watch ends where a return or computed jump lands in the program's
// own code, its units (any code where the caller lies in none). A return
// that finds the stack empty ends it too: the stack lost the return
// addresses, and the return takes the program to 0.
void watchCallReturn(NutState& state, std::uint16_t returnAddress, WatchedCode code = {});

// Takes the return watch off.
void stopWatchingReturn(NutState& state);

// What the watched instructions tell the watch (see cpu_control_flow.cpp).
// A return or computed jump has landed at pc, the return from a stack it
// found empty or not: whether the activation came back there, which takes
// the watch off.
bool landedUnderWatch(NutState& state, bool fromEmptyStack);
// A taken call, about to push its return address with the calls open
// before it.
void callUnderWatch(NutState& state, std::uint16_t returnAddress);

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
