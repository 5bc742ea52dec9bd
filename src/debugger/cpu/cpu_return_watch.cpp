#include "debugger/cpu/cpu_return_watch.hpp"

#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_return_trace.hpp"
#include "debugger/cpu/cpu_return_watch_detail.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <tuple>

namespace vornale::debugger::target::nut {

namespace return_watch_detail {

ReturnWatch& WatchSlot::own() {
  if (watch_.use_count() > 1)
    watch_ = std::make_shared<ReturnWatch>(*watch_);
  return *watch_;
}

} // namespace return_watch_detail

namespace {

using return_watch_detail::CalleeCall;
using return_watch_detail::DigitTag;
using return_watch_detail::everyAddressDigit;
using return_watch_detail::everyDigit;
using return_watch_detail::ReturnTrace;
using return_watch_detail::ReturnWatch;

// Whether each of the address's three low digits (those that pick its
// word in its page) came from the return address, the addresses from
// before the call or the words read through them.
bool fromTheCallers(AddressTrace target) {
  return (target & 0xF) != 0 && (target & 0xF0) != 0 && (target & 0xF00) != 0;
}

// A copy of an address: three of its digits or more in one place.
constexpr int digitsOfACopy = 3;

bool copies(Word tags, DigitTag tag) {
  return std::popcount(tags & everyDigit(tag)) >= digitsOfACopy;
}

// Whether the callee keeps a copy of an address it can still come back by:
// the return address while the caller's frame stands (as many calls open
// as before the call), an address from before the call it took off at any
// level; in a register, a data register or an entry of the stack.
bool keepsAWayBack(const ReturnTrace& trace, bool callersFrameStands) {
  const auto holds = [callersFrameStands](Word tags) {
    return copies(tags, DigitTag::FromEarlier) ||
           (callersFrameStands && copies(tags, DigitTag::FromReturn));
  };
  return std::ranges::any_of(trace.registers, holds) || std::ranges::any_of(trace.stack, holds) ||
         std::ranges::any_of(trace.dataRegisters,
                             [&](const auto& held) { return holds(held.second); });
}

bool inProgramCode(const ReturnWatch& watch, const NutState& state) {
  const std::shared_ptr<const std::vector<FullAddressRange>>& units = watch.code.programUnits;
  return !units || unitHolding(*units, codeFullAddress(state._pc, state)).has_value();
}

// Whether the landing is that of one of the callee's calls, at its return
// address with the calls open before it: that call has come back, and so
// have the calls it made. The calls whose level the stack has come down
// past are gone with their callers.
bool calleeCallCameBack(NutState& state, std::int64_t open) {
  const std::vector<CalleeCall>& kept = state._returnWatch->calleeCalls;
  const auto latest =
      std::find_if(kept.rbegin(), kept.rend(), [&state, open](const CalleeCall& call) {
        return call.openBefore == open && call.returnAddress == state._pc;
      });
  const bool cameBack = latest != kept.rend();
  // The calls made before it stay.
  const std::size_t keep =
      cameBack ? static_cast<std::size_t>(kept.rend() - latest) - 1 : kept.size();
  const auto gone = [open](const CalleeCall& call) { return call.openBefore > open; };
  if (!cameBack && std::none_of(kept.begin(), kept.end(), gone))
    return false;
  std::vector<CalleeCall>& calls = state._returnWatch.own().calleeCalls;
  calls.resize(keep);
  std::erase_if(calls, gone);
  return cameBack;
}

// The order of codeUnits: memory kind, bank, address.
auto unitKey(const FullAddress& place) {
  return std::tie(place._memory, place._bank, place._address);
}

bool untagged(const std::array<AddressTrace, 4>& stack) {
  return std::ranges::all_of(stack, [](AddressTrace tags) { return tags == 0; });
}

// The stack's tags with an entry pushed: the oldest goes from a full
// stack.
void pushTags(ReturnTrace& trace, AddressTrace entry) {
  std::shift_right(trace.stack.begin(), trace.stack.end(), 1);
  trace.stack.front() = entry;
}

} // namespace

std::vector<FullAddressRange> codeUnits(std::vector<FullAddressRange> spans) {
  std::ranges::sort(spans, [](const FullAddressRange& a, const FullAddressRange& b) {
    return unitKey(a._addressRangeStart) < unitKey(b._addressRangeStart);
  });
  std::vector<FullAddressRange> units;
  for (const FullAddressRange& span : spans) {
    if (!units.empty() && addressInRange(units.back(), span._addressRangeStart)) {
      units.back()._addressRangeEnd =
          std::max(units.back()._addressRangeEnd, span._addressRangeEnd);
      continue;
    }
    units.push_back(span);
  }
  return units;
}

std::optional<FullAddressRange> unitHolding(const std::vector<FullAddressRange>& units,
                                            const FullAddress& place) {
  // The last unit that starts at or before the place.
  const auto after = std::upper_bound(units.begin(), units.end(), unitKey(place),
                                      [](const auto& key, const FullAddressRange& unit) {
                                        return key < unitKey(unit._addressRangeStart);
                                      });
  if (after == units.begin() || !addressInRange(*std::prev(after), place))
    return std::nullopt;
  return *std::prev(after);
}

void watchCallReturn(NutState& state, std::uint16_t returnAddress, WatchedCode code) {
  auto watch = std::make_shared<ReturnWatch>();
  watch->callerLevel = openCalls(state);
  watch->returnAddress = returnAddress;
  watch->callSite = state._pc;
  watch->code = std::move(code);
  // The callers' frames, in their places on the stack.
  for (std::size_t k = 0; k < std::min(state._stack.size(), watch->trace.stack.size()); ++k)
    watch->trace.stack[k] = everyAddressDigit(DigitTag::CallersFrame);
  state._returnWatch.reset(std::move(watch));
}

void stopWatchingReturn(NutState& state) { state._returnWatch.reset(); }

bool landedUnderWatch(NutState& state, bool fromEmptyStack, AddressTrace target) {
  const std::int64_t open = openCalls(state);
  if (!fromEmptyStack) {
    if (open > state._returnWatch->callerLevel || calleeCallCameBack(state, open))
      return false;
    const ReturnWatch& watch = *state._returnWatch;
    if (!fromTheCallers(target) &&
        (keepsAWayBack(watch.trace, open == watch.callerLevel) || !inProgramCode(watch, state)))
      return false;
  }
  stopWatchingReturn(state);
  return true;
}

void callUnderWatch(NutState& state, std::uint16_t returnAddress) {
  const std::int64_t open = openCalls(state);
  const ReturnWatch& watch = *state._returnWatch;
  // The watched call pushes the return address; a recursive call of the
  // same site deeper down pushes one of its own.
  const bool watched = !watch.called && state._pc == watch.callSite && open == watch.callerLevel;
  ReturnWatch& own = state._returnWatch.own();
  pushTags(own.trace, watched ? everyAddressDigit(DigitTag::FromReturn) : AddressTrace{0});
  own.called = own.called || watched;
  // The calls of a callee that still has its return address on the
  // stack return deeper.
  if (watched || open > own.callerLevel)
    return;
  if (own.calleeCalls.size() == return_watch_detail::keptCalleeCalls)
    own.calleeCalls.erase(own.calleeCalls.begin());
  own.calleeCalls.push_back({open, returnAddress});
}

void pushUnderWatch(NutState& state) {
  const AddressTrace entry = addressTraceOfC(state);
  if (entry == 0 && untagged(state._returnWatch->trace.stack))
    return;
  pushTags(state._returnWatch.own().trace, entry);
}

AddressTrace popUnderWatch(NutState& state) {
  const std::array<AddressTrace, 4>& stack = state._returnWatch->trace.stack;
  const AddressTrace top = stack.front();
  if (untagged(stack))
    return top;
  ReturnTrace& trace = state._returnWatch.own().trace;
  std::shift_left(trace.stack.begin(), trace.stack.end(), 1);
  trace.stack.back() = 0;
  return top;
}

void poppedIntoC(NutState& state, AddressTrace entry) {
  // A frame taken off the stack is an address from before the call the
  // callee holds.
  const Word framed = entry & everyAddressDigit(DigitTag::CallersFrame);
  const Word tags = (entry & ~framed) | (framed >> 1);
  const Word c = state._returnWatch->trace.registers[static_cast<std::size_t>(Reg::Reg_C)];
  const Word moved = (c & ~(Word{0xFFFF} << 12)) | (tags << 12);
  if (moved == c)
    return;
  ReturnTrace& trace = state._returnWatch.own().trace;
  trace.registers[static_cast<std::size_t>(Reg::Reg_C)] = moved;
  trace.registersHold = return_watch_detail::registersCarryTags(trace);
}

} // namespace vornale::debugger::target::nut
