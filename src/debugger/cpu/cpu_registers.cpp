/*
 * Carries out the arithmetic, comparison, clear and shift instructions over one field of a
 * register, in place on the state. Arithmetic computes the field's digits and carry first and
 * hands both to fieldArithmetic, which stores them and completes the step. Clears and shifts pass
 * a small function to rewriteField instead, while comparisons only read the registers and put
 * their answer in the carry.
 */
#include "debugger/cpu/cpu_registers.hpp"

#include "debugger/cpu/field_arithmetic.hpp"

#include <utility>

namespace vornale::debugger::target::nut {

namespace in = translator::target::nut;

namespace {

// reg := the field's digits of result, the digits outside the field kept.
// The carry (borrow) out of the highest digit goes to the carry, and a
// field that reaches the sign digit leaves BugCY.
[[gnu::always_inline]] inline RunState fieldArithmetic(NutState& state, Reg reg, const FieldData& f,
                                                       FieldResult result) {
  // An operand outside the registers raises here, before anything is written, so the state stays
  // as it was.
  Word& target = rl(reg, state);
  // result.value is merged without a mask, so it must already lie at the field's position with
  // zeros outside it.
  target = f.unmask(target) | result.value;
  RunState step = completeWithCarry(state, result.carry);
  // Completion leaves the mode at Safe, so BugCY has to be set after it or it would be lost.
  if (f.fieldSpan().hi == 13)
    state._cpuMode = CpuMode::BugCY;
  return step;
}

// reg with its field replaced by rewrite(the field's digits, in place),
// cut to the field.
template <typename Rewrite>
[[gnu::always_inline]] inline RunState rewriteField(NutState& state, Reg r, Field field,
                                                    Rewrite rewrite) {
  const FieldData f = fieldData(state, field);
  Word& reg = rl(r, state);
  // The inner mask keeps digits outside the field from moving in, the outer one drops those that
  // move out: over X, 0x123 shifted left is 0x1230 and is cut to 0x230.
  reg = f.unmask(reg) | f.mask(rewrite(f.mask(reg)));
  return completeOrdinary(state);
}

// The fields of two registers, as numbers.
[[gnu::always_inline]] inline std::pair<Word, Word> fieldsOf(const NutState& state, Reg a, Reg b,
                                                             Field field) {
  const FieldData f = fieldData(state, field);
  // Both values stay at the field's position; the common scale changes neither < nor !=.
  return {f.mask(rl(a, state)), f.mask(rl(b, state))};
}

} // namespace

RunState executeRegister(const in::ADD& instr, NutState& state) {
  const FieldData f = fieldData(state, instr.field);
  // The sum is complete before dest is written, so dest may also be an operand, as in C := C + C.
  return fieldArithmetic(
      state, instr.dest, f,
      addField(f, rl(instr.left, state), rl(instr.right, state), false, state._hexmode));
}

RunState executeRegister(const in::SUB& instr, NutState& state) {
  const FieldData f = fieldData(state, instr.field);
  return fieldArithmetic(
      state, instr.dest, f,
      subtractField(f, rl(instr.left, state), rl(instr.right, state), false, state._hexmode));
}

// The increment and decrement take a one in the field's lowest digit.
RunState executeRegister(const in::INC& instr, NutState& state) {
  const FieldData f = fieldData(state, instr.field);
  // Over M, whose lowest digit is digit 3, the one added is 0x1000.
  return fieldArithmetic(state, instr.r, f,
                         addField(f, rl(instr.r, state), f.offsetL(1), false, state._hexmode));
}

RunState executeRegister(const in::DEC& instr, NutState& state) {
  const FieldData f = fieldData(state, instr.field);
  return fieldArithmetic(state, instr.r, f,
                         subtractField(f, rl(instr.r, state), f.offsetL(1), false, state._hexmode));
}

RunState executeRegister(const in::NEG& instr, NutState& state) {
  const FieldData f = fieldData(state, instr.field);
  return fieldArithmetic(state, instr.r, f,
                         subtractField(f, 0, rl(instr.r, state), false, state._hexmode));
}

RunState executeRegister(const in::COMPLEMENT& instr, NutState& state) {
  const FieldData f = fieldData(state, instr.field);
  // The incoming borrow is the extra - 1: in decimal, 0x123 over X gives 0x876 where NEG gives
  // 0x877.
  return fieldArithmetic(state, instr.r, f,
                         subtractField(f, 0, rl(instr.r, state), true, state._hexmode));
}

RunState executeRegister(const in::IFLT& instr, NutState& state) {
  const auto [a, b] = fieldsOf(state, instr.first, instr.second, instr.field);
  return completeWithCarry(state, a < b);
}

RunState executeRegister(const in::IFNE& instr, NutState& state) {
  const auto [a, b] = fieldsOf(state, instr.first, instr.second, instr.field);
  return completeWithCarry(state, a != b);
}

RunState executeRegister(const in::IFNE0& instr, NutState& state) {
  const Word a = fieldData(state, instr.field).mask(rl(instr.r, state));
  return completeWithCarry(state, a != 0);
}

RunState executeRegister(const in::CLR& instr, NutState& state) {
  return rewriteField(state, instr.r, instr.field, [](Word) { return Word{0}; });
}

RunState executeRegister(const in::LSR& instr, NutState& state) {
  return rewriteField(state, instr.r, instr.field, [](Word m) { return m >> 4; });
}

RunState executeRegister(const in::LSL& instr, NutState& state) {
  return rewriteField(state, instr.r, instr.field, [](Word m) { return m << 4; });
}

} // namespace vornale::debugger::target::nut
