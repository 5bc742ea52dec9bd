#include "debugger/cpu/cpu_return_watch.hpp"

#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/decode.hpp"
#include "simulator/rom.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <tuple>

namespace vornale::debugger::target::nut {

namespace return_watch_detail {

// A call the callee made once it took its return address off: the calls
// open before it, so that its return lands among them, and its return
// address.
struct CalleeCall {
  std::int64_t openBefore;
  std::uint16_t returnAddress;
};

// As many of the callee's calls as are kept at once: the oldest goes when
// a new one finds them all still to come back.
inline constexpr std::size_t keptCalleeCalls = 8;

struct ReturnWatch {
  // The calls open before the call.
  std::int64_t callerLevel = 0;
  std::uint16_t returnAddress = 0;
  std::uint16_t callSite = 0;
  // The caller's code, one or two spans of it.
  std::array<FullAddressRange, 2> callerCode{};
  std::size_t callerSpans = 0;
  WatchedCode code;
  // The callee's calls still to come back, the latest last.
  std::vector<CalleeCall> calleeCalls;
};

ReturnWatch& WatchSlot::own() {
  if (watch_.use_count() > 1)
    watch_ = std::make_shared<ReturnWatch>(*watch_);
  return *watch_;
}

} // namespace return_watch_detail

namespace {

using return_watch_detail::CalleeCall;
using return_watch_detail::ReturnWatch;

FullAddress withAddress(FullAddress place, std::uint64_t address) {
  place._address._unAddress = address;
  return place;
}

// The entry of the callee of the call at pc, a long transfer.
std::uint16_t calleeEntry(const NutState& state) {
  namespace d = decode_detail;
  const std::uint16_t first = simulator::fetchProgram(state._mem, state._pc) & 0x3FF;
  const std::uint16_t second =
      simulator::fetchProgram(state._mem, static_cast<std::uint16_t>(state._pc + 1)) & 0x3FF;
  return d::longTarget(first, second);
}

// The caller's code: its unit, or the call's page in its bank, less the
// callee's own code where the callee's entry lies in it: from the entry on
// where it comes after the call, from the entry up to the call where it
// comes before.
void cutCallerCode(ReturnWatch& watch, const NutState& state) {
  const FullAddress call = codeFullAddress(state._pc, state);
  const std::uint64_t page = call._address._unAddress & ~std::uint64_t{0xFFF};
  const FullAddressRange region = watch.code.callerUnit.value_or(
      FullAddressRange{withAddress(call, page), Address{page | 0xFFF}});
  const FullAddress entry = codeFullAddress(calleeEntry(state), state);
  const std::uint64_t start = region._addressRangeStart._address._unAddress;
  const std::uint64_t at = entry._address._unAddress;
  const auto span = [&](std::uint64_t first, std::uint64_t last) {
    if (first <= last)
      watch.callerCode[watch.callerSpans++] =
          FullAddressRange{withAddress(region._addressRangeStart, first), Address{last}};
  };
  if (!addressInRange(region, entry)) {
    span(start, region._addressRangeEnd._unAddress);
    return;
  }
  if (at > start)
    span(start, at - 1);
  if (at < call._address._unAddress)
    span(call._address._unAddress, region._addressRangeEnd._unAddress);
}

bool inCallerCode(const ReturnWatch& watch, const NutState& state) {
  if (state._pc == watch.returnAddress)
    return true;
  const FullAddress at = codeFullAddress(state._pc, state);
  return std::any_of(watch.callerCode.begin(), watch.callerCode.begin() + watch.callerSpans,
                     [&](const FullAddressRange& span) { return addressInRange(span, at); });
}

bool inProgramCode(const ReturnWatch& watch, const NutState& state) {
  const std::shared_ptr<const std::vector<FullAddressRange>>& units = watch.code.programUnits;
  if (!watch.code.callerUnit || !units)
    return true;
  return unitHolding(*units, codeFullAddress(state._pc, state)).has_value();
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
  cutCallerCode(*watch, state);
  state._returnWatch.reset(std::move(watch));
}

void stopWatchingReturn(NutState& state) { state._returnWatch.reset(); }

bool landedUnderWatch(NutState& state, bool fromEmptyStack) {
  const std::int64_t open = openCalls(state);
  if (!fromEmptyStack) {
    if (open > state._returnWatch->callerLevel || calleeCallCameBack(state, open))
      return false;
    const ReturnWatch& watch = *state._returnWatch;
    if (!(open == watch.callerLevel ? inCallerCode(watch, state) : inProgramCode(watch, state)))
      return false;
  }
  stopWatchingReturn(state);
  return true;
}

void callUnderWatch(NutState& state, std::uint16_t returnAddress) {
  const std::int64_t open = openCalls(state);
  // The watched call itself, and the calls of a callee that still has its
  // return address on the stack, whose returns land deeper.
  if (open > state._returnWatch->callerLevel || state._pc == state._returnWatch->callSite)
    return;
  std::vector<CalleeCall>& calls = state._returnWatch.own().calleeCalls;
  if (calls.size() == return_watch_detail::keptCalleeCalls)
    calls.erase(calls.begin());
  calls.push_back({open, returnAddress});
}

} // namespace vornale::debugger::target::nut
