#include "debugger/target/nut/cpu_registers.hpp"

#include "simulator/util.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <utility>

namespace vornale::debugger::target::nut {

namespace in = translator::target::nut;

namespace {

using DigitOperation = simulator::DigitSerial (*)(Word, std::span<const simulator::DigitPair>,
                                                  bool);

// reg := x op y over the field's digits, digit lo first; the digits outside
// the field keep their values. The carry (borrow) out of the highest digit
// goes to the carry, and a field that reaches the sign digit leaves BugCY.
RunState digitArithmetic(NutState& state, Reg result, const FieldData& f, Word x, Word y,
                         DigitOperation operation, bool carryIn) {
  Word& reg = rl(result, state);
  const auto [lo, hi] = f.fieldSpan();
  // A field spans at most digits 0 to 16; the pairs stay on the stack, so
  // that an arithmetic step allocates nothing.
  std::array<simulator::DigitPair, 17> pairs;
  std::size_t count = 0;
  for (int k = hi; k >= lo; --k)
    pairs[count++] = {simulator::nibble(x, k), simulator::nibble(y, k)};
  const simulator::DigitSerial out =
      operation(state._hexmode ? 16 : 10, std::span(pairs).first(count), carryIn);
  reg = f.unmask(reg) | f.mask(f.offsetL(out.value));
  RunState step = completeWithCarry(state, out.carry);
  if (hi == 13)
    state._cpuMode = CpuMode::BugCY;
  return step;
}

// reg with its field replaced by rewrite(the field's digits, in place),
// cut to the field.
template <typename Rewrite>
RunState rewriteField(NutState& state, Reg r, Field field, Rewrite rewrite) {
  const FieldData f = fieldData(state, field);
  Word& reg = rl(r, state);
  reg = f.unmask(reg) | f.mask(rewrite(f.mask(reg)));
  return completeOrdinary(state);
}

// The fields of two registers, as numbers.
std::pair<Word, Word> fieldsOf(const NutState& state, Reg a, Reg b, Field field) {
  const FieldData f = fieldData(state, field);
  return {f.mask(rl(a, state)), f.mask(rl(b, state))};
}

} // namespace

RunState executeRegister(const in::ADD& instr, NutState& state) {
  return digitArithmetic(state, instr.dest, fieldData(state, instr.field), rl(instr.left, state),
                         rl(instr.right, state), simulator::adder, false);
}

RunState executeRegister(const in::SUB& instr, NutState& state) {
  return digitArithmetic(state, instr.dest, fieldData(state, instr.field), rl(instr.left, state),
                         rl(instr.right, state), simulator::subtractor, false);
}

RunState executeRegister(const in::INC& instr, NutState& state) {
  // A one in the field's lowest digit.
  const FieldData f = fieldData(state, instr.field);
  return digitArithmetic(state, instr.r, f, rl(instr.r, state), f.offsetL(1), simulator::adder,
                         false);
}

RunState executeRegister(const in::DEC& instr, NutState& state) {
  const FieldData f = fieldData(state, instr.field);
  return digitArithmetic(state, instr.r, f, rl(instr.r, state), f.offsetL(1), simulator::subtractor,
                         false);
}

RunState executeRegister(const in::NEG& instr, NutState& state) {
  return digitArithmetic(state, instr.r, fieldData(state, instr.field), 0, rl(instr.r, state),
                         simulator::subtractor, false);
}

RunState executeRegister(const in::COMPLEMENT& instr, NutState& state) {
  return digitArithmetic(state, instr.r, fieldData(state, instr.field), 0, rl(instr.r, state),
                         simulator::subtractor, true);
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
