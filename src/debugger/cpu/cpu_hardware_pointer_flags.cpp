#include "debugger/cpu/cpu_hardware.hpp"

#include "simulator/peripherals.hpp"

#include <utility>

namespace vornale::debugger::target::nut {

namespace {

using translator::target::nut::Field;

// The last digit a pointer instruction wraps at: 0 and 13 are neighbours.
constexpr std::int64_t topDigit = 13;

std::int64_t& activePointer(NutState& state) { return state._p_active ? state._p : state._q; }

std::int64_t pointerBelow(std::int64_t pt) { return pt == 0 ? topDigit : pt - 1; }
std::int64_t pointerAbove(std::int64_t pt) { return pt == topDigit ? 0 : pt + 1; }

// A pointer instruction that leaves the active pointer at 13 puts the next
// instruction into BugPT.
RunState completePointer(NutState& state, bool bug) {
  return completeAt(state, static_cast<std::uint16_t>(state._pc + 1), 1,
                    bug ? CpuMode::BugPT : CpuMode::Safe);
}

// The status word and bit that a status-bit number selects: bits 0 to 7
// in the low word, 8 on in the high one; from 16 on no bit at all (mask 0).
struct StatusBit {
  std::uint8_t& word;
  std::uint8_t mask;
};

StatusBit statusBit(NutState& state, std::uint16_t n) {
  if (n <= 7)
    return {state._stl, static_cast<std::uint8_t>(1u << n)};
  const unsigned high = n - 8u;
  return {state._sth, static_cast<std::uint8_t>(high < 8 ? 1u << high : 0)};
}

} // namespace

RunState executeHardware(const isa::PT<Operand>& instr, NutState& state) {
  activePointer(state) = instr.value;
  return completePointer(state, instr.value == topDigit);
}

RunState executeHardware(const isa::DECPT&, NutState& state) {
  std::int64_t& pt = activePointer(state);
  const bool bug = pt == 0;
  pt = pointerBelow(pt);
  return completePointer(state, bug);
}

RunState executeHardware(const isa::INCPT&, NutState& state) {
  std::int64_t& pt = activePointer(state);
  const bool bug = pt == topDigit - 1;
  pt = pointerAbove(pt);
  return completePointer(state, bug);
}

// Loads C from its high digits downwards, one digit per instruction.
RunState executeHardware(const isa::LC<Operand>& instr, NutState& state) {
  const FieldData field = fieldData(state, Field::Field_PT);
  state._c = field.unmask(state._c) | field.mask(field.offsetL(instr.value));
  std::int64_t& pt = activePointer(state);
  const bool bug = pt == 0;
  pt = pointerBelow(pt);
  return completePointer(state, bug);
}

RunState executeHardware(const isa::SLCTP&, NutState& state) {
  state._p_active = true;
  return completeOrdinary(state);
}

RunState executeHardware(const isa::SLCTQ&, NutState& state) {
  state._p_active = false;
  return completeOrdinary(state);
}

RunState executeHardware(const isa::PTEQ<Operand>& instr, NutState& state) {
  return completeWithCarry(state, activePointer(state) == instr.value);
}

RunState executeHardware(const isa::PQEQ&, NutState& state) {
  return completeWithCarry(state, state._p == state._q);
}

RunState executeHardware(const isa::CLRF<Operand>& instr, NutState& state) {
  const StatusBit bit = statusBit(state, instr.value);
  bit.word = static_cast<std::uint8_t>(bit.word & ~bit.mask);
  return completeOrdinary(state);
}

RunState executeHardware(const isa::SETF<Operand>& instr, NutState& state) {
  const StatusBit bit = statusBit(state, instr.value);
  bit.word = static_cast<std::uint8_t>(bit.word | bit.mask);
  return completeOrdinary(state);
}

RunState executeHardware(const isa::FSET<Operand>& instr, NutState& state) {
  const StatusBit bit = statusBit(state, instr.value);
  return completeWithCarry(state, (bit.word & bit.mask) != 0);
}

// The peripherals answer for the flag lines; asking brings the timer chip
// up to the cycle count, which the state keeps.
RunState executeHardware(const isa::FI<Operand>& instr, NutState& state) {
  const bool set = simulator::flagLineSet(state._fi, state._pers, state._cycles, instr.value);
  return completeWithCarry(state, set);
}

RunState executeHardware(const isa::LDI<Operand>& instr, NutState& state) {
  const FieldData field = fieldData(state, Field::Field_X);
  state._c = field.unmask(state._c) | field.mask(instr.value);
  return completeAt(state, static_cast<std::uint16_t>(state._pc + 2), 2);
}

} // namespace vornale::debugger::target::nut
