/*
 * Executes the jumps, calls, returns and return-stack instructions directly on a NutState. Each
 * plain overload works out the next address and ends in completeAt or completeOrdinary, while push
 * and pop keep the stack and the _callsBeyondStack counter in step. The watched overloads wrap the
 * plain ones: they report a stack change to the return watch before the stack itself changes, then
 * ask landedUnderWatch about the outcome once a return or computed jump is done.
 */
#include "debugger/cpu/cpu_control_flow.hpp"

#include "debugger/cpu/cpu_return_trace.hpp"
#include "debugger/cpu/cpu_return_watch.hpp"
#include "simulator/peripherals.hpp"

#include <cstdint>
#include <vector>

namespace vornale::debugger::target::nut {

namespace in = translator::target::nut;

namespace {

void push(std::uint16_t address, NutState& state) {
  std::vector<std::uint16_t>& stack = state._stack;
  // Stack size plus _callsBeyondStack grows by one on either path: a full stack of 4 with counter
  // 0 becomes 4 and 1, since the dropped entry moves into the counter.
  if (stack.size() == returnStackDepth) {
    stack.pop_back();
    ++state._callsBeyondStack;
  }
  stack.insert(stack.begin(), address);
}

std::uint16_t pop(NutState& state) {
  std::vector<std::uint16_t>& stack = state._stack;
  if (stack.empty()) {
    // With no entry to remove, the counter falls instead and may go below zero, so unmatched
    // returns still count.
    --state._callsBeyondStack;
    return 0;
  }
  const std::uint16_t address = stack.front();
  stack.erase(stack.begin());
  return address;
}

// C with the address in its digits 3 to 6 replaced.
void setAddressField(NutState& state, std::uint16_t address) {
  // For C 0x12345678901234 and address 0xBEEF, unmask leaves 0x12345670000234 and the shifted
  // address 0xBEEF000 fills the gap, giving 0x1234567BEEF234.
  const FieldData f = fieldData(state, Field::Field_ADR);
  state._c = f.unmask(state._c) | f.mask(f.offsetL(address));
}

RunState returnFromCall(NutState& state) { return completeAt(state, pop(state), 1); }

// A return under the watch, which may bring the call's activation back.
RunState watchedReturn(NutState& state) {
  // Read before the pop: afterwards an empty stack could also mean that its last entry was just
  // taken.
  const bool emptyStack = state._stack.empty();
  const AddressTrace target = popUnderWatch(state);
  const RunState returned = returnFromCall(state);
  // Asked only after the return, when the state already stands at the address returned to.
  if (landedUnderWatch(state, emptyStack, target))
    return RunStateKind::HitStepPoint;
  return returned;
}

// NOP and WMLDL as the first word of a called routine return at once.
template <RunState (*Return)(NutState&)> RunState returnIfJustCalled(NutState& state) {
  // The mode has to be tested before the instruction completes, because completing it resets the
  // mode to Safe.
  if (state._cpuMode != CpuMode::LastCall)
    return completeOrdinary(state);
  return Return(state);
}

// The cast wraps at 16 bits, which also makes a negative displacement work: 0x0010 plus 0xFFC0
// (-64) gives 0xFFD0.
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
  // Must precede completeAt, which moves _pc, the base of the return address.
  push(after(state, 2), state);
  return completeAt(state, instr.target, 2, CpuMode::LastCall);
}

RunState executeWatchedControlFlow(const in::GOSUB<std::uint16_t>& instr, NutState& state) {
  // An untaken call pushes nothing, so the watch hears only of a taken one, and before the call
  // changes _pc and the carry.
  if (state._carry == instr.onCarry)
    callUnderWatch(state, after(state, 2));
  return executeControlFlow(instr, state);
}

RunState executeControlFlow(const in::RTN&, NutState& state) { return returnFromCall(state); }

RunState executeControlFlow(const in::RTNC& instr, NutState& state) {
  if (state._carry != instr.onCarry)
    return completeOrdinary(state);
  return returnFromCall(state);
}

RunState executeWatchedControlFlow(const in::RTN&, NutState& state) { return watchedReturn(state); }

RunState executeWatchedControlFlow(const in::RTNC& instr, NutState& state) {
  if (state._carry != instr.onCarry)
    return completeOrdinary(state);
  return watchedReturn(state);
}

RunState executeControlFlow(const in::NOP&, NutState& state) {
  return returnIfJustCalled<returnFromCall>(state);
}

RunState executeControlFlow(const in::WMLDL&, NutState& state) {
  return returnIfJustCalled<returnFromCall>(state);
}

RunState executeWatchedControlFlow(const in::NOP&, NutState& state) {
  return returnIfJustCalled<watchedReturn>(state);
}

RunState executeWatchedControlFlow(const in::WMLDL&, NutState& state) {
  return returnIfJustCalled<watchedReturn>(state);
}

RunState executeControlFlow(const in::GOTOC&, NutState& state) {
  return completeAt(state, addressField(state), 1);
}

// A computed jump is how a routine that took its return address off comes
// back.
RunState executeWatchedControlFlow(const in::GOTOC& instr, NutState& state) {
  // C's trace is taken before the jump and judged after it; the false tells the watch that no
  // empty stack was popped.
  const AddressTrace target = addressTraceOfC(state);
  const RunState jumped = executeControlFlow(instr, state);
  if (landedUnderWatch(state, false, target))
    return RunStateKind::HitStepPoint;
  return jumped;
}

RunState executeControlFlow(const in::GOTOKEY&, NutState& state) {
  // With no key down the key is 0, which leaves the low bits cleared.
  const std::int64_t key = simulator::readKeyboard(state._cycles, state._pers);
  // The page comes from this word's own address, not the next one's: at 0x1234 key 0x87 leads to
  // 0x1287, and a code of 0x1C3 is cut to 0xC3.
  return completeAt(state, static_cast<std::uint16_t>((state._pc & 0xFF00) | (key & 0xFF)), 1);
}

// A jump to the key held down goes to an address of the routine's own
// page.
RunState executeWatchedControlFlow(const in::GOTOKEY& instr, NutState& state) {
  const RunState jumped = executeControlFlow(instr, state);
  if (landedUnderWatch(state, false, 0))
    return RunStateKind::HitStepPoint;
  return jumped;
}

RunState executeControlFlow(const in::PUSH&, NutState& state) {
  push(addressField(state), state);
  return completeOrdinary(state);
}

RunState executeControlFlow(const in::POP&, NutState& state) {
  // An empty stack pops as 0, so the address field is cleared rather than left as it was.
  setAddressField(state, pop(state));
  return completeOrdinary(state);
}

RunState executeControlFlow(const in::SPOPND&, NutState& state) {
  pop(state);
  return completeOrdinary(state);
}

// Under the watch the stack's entries keep their tags.
RunState executeWatchedControlFlow(const in::PUSH& instr, NutState& state) {
  pushUnderWatch(state);
  return executeControlFlow(instr, state);
}

RunState executeWatchedControlFlow(const in::POP& instr, NutState& state) {
  // The popped entry's trace is held until the plain POP has put the address into C, and only then
  // passed on to poppedIntoC.
  const AddressTrace entry = popUnderWatch(state);
  const RunState popped = executeControlFlow(instr, state);
  poppedIntoC(state, entry);
  return popped;
}

RunState executeWatchedControlFlow(const in::SPOPND& instr, NutState& state) {
  popUnderWatch(state);
  return executeControlFlow(instr, state);
}

} // namespace vornale::debugger::target::nut
