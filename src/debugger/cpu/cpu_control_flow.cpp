#include "debugger/cpu/cpu_control_flow.hpp"

#include "simulator/peripherals.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vornale::debugger::target::nut {

namespace in = translator::target::nut;

namespace {

void push(std::uint16_t address, NutState& state) {
  std::vector<std::uint16_t>& stack = state._stack;
  if (stack.size() == returnStackDepth) {
    stack.pop_back();
    ++state._callsBeyondStack;
  }
  stack.insert(stack.begin(), address);
}

std::uint16_t pop(NutState& state) {
  std::vector<std::uint16_t>& stack = state._stack;
  if (stack.empty()) {
    --state._callsBeyondStack;
    return 0;
  }
  const std::uint16_t address = stack.front();
  stack.erase(stack.begin());
  return address;
}

// Whether a pop or a return left the watched level's entry off the stack:
// it took that entry.
bool tookWatchedEntry(const NutState& state) { return openCalls(state) + 1 == state._returnWatch; }

// The watch met: the step ends here.
RunState returnWatchMet(NutState& state) {
  stopWatchingReturn(state);
  return RunStateKind::HitStepPoint;
}

// C with the address in its digits 3 to 6 replaced.
void setAddressField(NutState& state, std::uint16_t address) {
  const FieldData f = fieldData(state, Field::Field_ADR);
  state._c = f.unmask(state._c) | f.mask(f.offsetL(address));
}

// A return meets the watch when it took the call's own entry off, or one
// further out. Kept out of the return's own code, which calls it only
// under a watch.
[[gnu::noinline]] RunState watchedReturn(NutState& state, RunState returned) {
  if (openCalls(state) + 1 < state._returnWatch ||
      (tookWatchedEntry(state) && state._watchOwnEntry))
    return returnWatchMet(state);
  return returned;
}

RunState returnFromCall(NutState& state) {
  const std::uint16_t address = pop(state);
  const RunState returned = completeAt(state, address, 1);
  if (watchingReturn(state)) [[unlikely]]
    return watchedReturn(state, returned);
  return returned;
}

// NOP and WMLDL as the first word of a called routine return at once.
RunState returnIfJustCalled(NutState& state) {
  if (state._cpuMode != CpuMode::LastCall)
    return completeOrdinary(state);
  return returnFromCall(state);
}

std::uint16_t after(const NutState& state, std::uint16_t words) {
  return static_cast<std::uint16_t>(state._pc + words);
}

} // namespace

RunState executeControlFlow(const in::GO<std::uint16_t>& instr, NutState& state) {
  if (state._carry != instr.onCarry)
    return completeOrdinary(state);
  return completeAt(state, after(state, instr.target), 1);
}

RunState executeControlFlow(const in::GOLONG<std::uint16_t>& instr, NutState& state) {
  return completeAt(state, state._carry == instr.onCarry ? instr.target : after(state, 2), 2);
}

RunState executeControlFlow(const in::GOSUB<std::uint16_t>& instr, NutState& state) {
  if (state._carry != instr.onCarry)
    return completeAt(state, after(state, 2), 2);
  push(after(state, 2), state);
  return completeAt(state, instr.target, 2, CpuMode::LastCall);
}

RunState executeControlFlow(const in::RTN&, NutState& state) { return returnFromCall(state); }

RunState executeControlFlow(const in::RTNC& instr, NutState& state) {
  if (state._carry != instr.onCarry)
    return completeOrdinary(state);
  return returnFromCall(state);
}

RunState executeControlFlow(const in::NOP&, NutState& state) { return returnIfJustCalled(state); }

RunState executeControlFlow(const in::WMLDL&, NutState& state) { return returnIfJustCalled(state); }

// Once the watched call's entry is off the stack, a computed jump is its
// return.
RunState executeControlFlow(const in::GOTOC&, NutState& state) {
  const RunState jumped = completeAt(state, addressField(state), 1);
  if (watchingReturn(state) && openCalls(state) < state._returnWatch) [[unlikely]]
    return returnWatchMet(state);
  return jumped;
}

RunState executeControlFlow(const in::GOTOKEY&, NutState& state) {
  // With no key down the key is 0, which leaves the low bits cleared.
  const std::int64_t key = simulator::readKeyboard(state._cycles, state._pers);
  return completeAt(state, static_cast<std::uint16_t>((state._pc & 0xFF00) | (key & 0xFF)), 1);
}

// A push back at the watched level gives the call's own entry back when
// the pop before it took that.
RunState executeControlFlow(const in::PUSH&, NutState& state) {
  push(addressField(state), state);
  if (watchingReturn(state) && openCalls(state) == state._returnWatch) [[unlikely]]
    state._watchOwnEntry = state._watchPoppedOwn;
  return completeOrdinary(state);
}

// A pop at the watched level takes the entry there off: whose it was is
// kept for a push back.
void poppedWatched(NutState& state) {
  if (!watchingReturn(state) || !tookWatchedEntry(state)) [[likely]]
    return;
  state._watchPoppedOwn = state._watchOwnEntry;
  state._watchOwnEntry = false;
}

RunState executeControlFlow(const in::POP&, NutState& state) {
  setAddressField(state, pop(state));
  poppedWatched(state);
  return completeOrdinary(state);
}

RunState executeControlFlow(const in::SPOPND&, NutState& state) {
  pop(state);
  poppedWatched(state);
  return completeOrdinary(state);
}

void watchCallReturn(NutState& state) {
  state._returnWatch = openCalls(state) + 1;
  // The entry the call pushes is its own.
  state._watchOwnEntry = true;
  state._watchPoppedOwn = false;
}

void stopWatchingReturn(NutState& state) {
  state._returnWatch = noReturnWatch;
  state._watchOwnEntry = false;
  state._watchPoppedOwn = false;
}

} // namespace vornale::debugger::target::nut
