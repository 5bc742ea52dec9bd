#include "debugger/cpu/cpu_control_flow.hpp"

#include "debugger/cpu/decode.hpp"
#include "simulator/peripherals.hpp"
#include "simulator/rom.hpp"

#include <algorithm>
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

// Lowers the watch's floor to where a pop under the watch left the stack;
// whether the pop took an entry that was on the stack at the call (the
// call's own, or one further out): one below every level that a pop
// reached before, as the entries at those levels since are the callee's
// pushes.
bool tookEntryOfTheCall(NutState& state) {
  const std::int64_t below = state._returnWatch - openCalls(state);
  if (below <= state._watchFloor)
    return false;
  state._watchFloor = static_cast<std::uint8_t>(std::min<std::int64_t>(below, 0xFF));
  return true;
}

// Whether pc stands in the caller's code after the call, no more calls
// open than before it: at the return address, past it by up to two words
// or by the words the callee read there, short of the callee's own code.
bool backInTheCaller(const NutState& state) {
  if (openCalls(state) >= state._returnWatch)
    return false;
  const auto past = static_cast<std::uint16_t>(state._pc - state._watchReturn);
  return past < state._watchCallerWords &&
         past <= std::max<std::uint16_t>(2, state._watchWordsRead);
}

// A return under the watch, kept out of the return's own code.
[[gnu::noinline]] RunState watchedReturn(NutState& state) {
  const bool emptyStack = state._stack.empty();
  const RunState returned = completeAt(state, pop(state), 1);
  const bool ofTheCall = tookEntryOfTheCall(state);
  if (emptyStack || ofTheCall || backInTheCaller(state))
    return returnWatchMet(state);
  return returned;
}

RunState returnFromCall(NutState& state) {
  if (watchingReturn(state)) [[unlikely]]
    return watchedReturn(state);
  return completeAt(state, pop(state), 1);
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

// A computed jump back into the caller's code is the return of a routine
// that took its return address off.
RunState executeControlFlow(const in::GOTOC&, NutState& state) {
  const RunState jumped = completeAt(state, addressField(state), 1);
  if (watchingReturn(state) && backInTheCaller(state)) [[unlikely]]
    return returnWatchMet(state);
  return jumped;
}

RunState executeControlFlow(const in::GOTOKEY&, NutState& state) {
  // With no key down the key is 0, which leaves the low bits cleared.
  const std::int64_t key = simulator::readKeyboard(state._cycles, state._pers);
  return completeAt(state, static_cast<std::uint16_t>((state._pc & 0xFF00) | (key & 0xFF)), 1);
}

RunState executeControlFlow(const in::PUSH&, NutState& state) {
  push(addressField(state), state);
  return completeOrdinary(state);
}

RunState executeControlFlow(const in::POP&, NutState& state) {
  setAddressField(state, pop(state));
  if (watchingReturn(state)) [[unlikely]]
    (void)tookEntryOfTheCall(state);
  return completeOrdinary(state);
}

RunState executeControlFlow(const in::SPOPND&, NutState& state) {
  pop(state);
  if (watchingReturn(state)) [[unlikely]]
    (void)tookEntryOfTheCall(state);
  return completeOrdinary(state);
}

void watchCallReturn(NutState& state, std::uint16_t returnAddress) {
  state._returnWatch = openCalls(state) + 1;
  state._watchReturn = returnAddress;
  state._watchWordsRead = 0;
  state._watchFloor = 0;
  state._watchCallerWords = 0xFF;
  // A callee that starts right after the return address has its own code
  // there.
  namespace d = decode_detail;
  const std::uint16_t first = simulator::fetchProgram(state._mem, state._pc) & 0x3FF;
  if (d::shapeOf(first) != d::Shape::LongTransfer)
    return;
  const std::uint16_t second =
      simulator::fetchProgram(state._mem, static_cast<std::uint16_t>(state._pc + 1)) & 0x3FF;
  const auto ahead = static_cast<std::uint16_t>(d::longTarget(first, second) - returnAddress);
  if (ahead < state._watchCallerWords)
    state._watchCallerWords = static_cast<std::uint8_t>(ahead);
}

void noteReadUnderWatch(NutState& state, std::uint16_t address) {
  if (address == static_cast<std::uint16_t>(state._watchReturn + state._watchWordsRead) &&
      state._watchWordsRead < 0xFF)
    ++state._watchWordsRead;
}

void stopWatchingReturn(NutState& state) {
  state._returnWatch = noReturnWatch;
  state._watchReturn = 0;
  state._watchWordsRead = 0;
  state._watchCallerWords = 0;
  state._watchFloor = 0;
}

} // namespace vornale::debugger::target::nut
