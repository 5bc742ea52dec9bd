/*
 * Carries out the MOVE and SWAP instructions by rewriting registers held in NutState. Both
 * overloads of executeRegister hand the work to a helper that picks a branch by register pair and
 * field, then finish with completeOrdinary. Transfers between C and G go through gFromC and
 * cFromG, which return new values without writing the state, so that an exchange can work out both
 * sides from the old contents.
 */
#include "debugger/cpu/cpu_registers.hpp"

#include "simulator/util.hpp"

#include <cstdint>
#include <utility>

namespace vornale::debugger::target::nut {

namespace in = translator::target::nut;
using enum Reg;

namespace {

constexpr int signDigit = 13;

// Whether the active pointer stands at 13, where the transfers between C and
// G use C's digits 13 and 0 instead of the pointer field.
bool pointerAtSign(const NutState& state) {
  return fieldData(state, Field::Field_PT).fieldSpan().lo == signDigit;
}

// Digits count from 0 at the low end, four bits each: withDigit(0x70000005300002, 13, 0xB) gives
// 0xB0000005300002.
Word withDigit(Word w, int k, Word digit) {
  return (w & ~(Word{0xF} << (4 * k))) | ((digit & 0xF) << (4 * k));
}

std::uint8_t highNibble(std::uint8_t g) { return static_cast<std::uint8_t>(g >> 4); }
std::uint8_t lowNibble(std::uint8_t g) { return static_cast<std::uint8_t>(g & 0xF); }
std::uint8_t nibbles(Word high, Word low) {
  return static_cast<std::uint8_t>(((high & 0xF) << 4) | (low & 0xF));
}

// The field's digits of w as a number, and w with its field's digits
// replaced by those of a number.
Word fieldValue(const FieldData& f, Word w) { return f.offsetR(f.mask(w)); }
// The shifted value is masked again, so digits beyond the field are dropped and cannot spill into
// its neighbours.
Word withField(const FieldData& f, Word w, Word value) {
  return f.unmask(w) | f.mask(f.offsetL(value));
}

// The new G of G := C, the old G given.
std::uint8_t gFromC(const NutState& state, Field field, Word c, std::uint8_t g) {
  if (!pointerAtSign(state))
    return static_cast<std::uint8_t>(fieldValue(fieldData(state, field), c) & 0xFF);
  // With C = 0x70000005300002 and G = 0x4B the result is 0x72, but 0x74 under BugPT, where G's old
  // high nibble takes the place of C's digit 0.
  const Word sign = simulator::nibble(c, signDigit);
  return state._cpuMode == CpuMode::BugPT ? nibbles(sign, highNibble(g))
                                          : nibbles(sign, simulator::nibble(c, 0));
}

// The new C of C := G.
Word cFromG(const NutState& state, Field field, Word c, std::uint8_t g) {
  if (!pointerAtSign(state))
    return withField(fieldData(state, field), c, g);
  // Under BugPT digit 0 of C keeps its value, and digit 13 takes G's low nibble instead of the
  // high one.
  if (state._cpuMode == CpuMode::BugPT)
    return withDigit(c, signDigit, lowNibble(g));
  return withDigit(withDigit(c, signDigit, highNibble(g)), 0, lowNibble(g));
}

void moveRegisters(const in::MOVE& instr, NutState& state) {
  const Reg src = instr.first;
  const Reg dst = instr.second;
  if (dst == Reg_G && src == Reg_C) {
    state._g = gFromC(state, instr.field, state._c, state._g);
  } else if (dst == Reg_C && src == Reg_G) {
    // C has to be written first, since cFromG needs G's nibbles in their old order.
    state._c = cFromG(state, instr.field, state._c, state._g);
    // With the bug, C := G also exchanges G's two nibbles.
    if (pointerAtSign(state) && state._cpuMode == CpuMode::BugPT)
      state._g = nibbles(lowNibble(state._g), highNibble(state._g));
  } else if (instr.field == Field::Field_NIL) {
    const std::uint8_t value = rl8(src, state);
    rl8(dst, state) = value;
  } else if (dst == Reg_ST && src == Reg_C) {
    // The field plays no part here: the low byte of C is taken whatever instr.field says.
    state._stl = static_cast<std::uint8_t>(state._c & 0xFF);
  } else if (dst == Reg_C && src == Reg_ST) {
    state._c = withField(fieldData(state, instr.field), state._c, state._stl);
  } else {
    const FieldData f = fieldData(state, instr.field);
    const Word value = rl(src, state);
    Word& target = rl(dst, state);
    target = f.unmask(target) | f.mask(value);
  }
}

void swapRegisters(const in::SWAP& instr, NutState& state) {
  const Reg a = instr.first;
  const Reg b = instr.second;
  if (a == Reg_ST && b == Reg_T && instr.field == Field::Field_NIL) {
    std::swap(state._stl, state._t);
  } else if (a == Reg_C && b == Reg_G) {
    const Word c = cFromG(state, instr.field, state._c, state._g);
    state._g = gFromC(state, instr.field, state._c, state._g);
    state._c = c;
  } else if (a == Reg_C && b == Reg_ST) {
    const Word c = withField(fieldData(state, instr.field), state._c, state._stl);
    state._stl = static_cast<std::uint8_t>(state._c & 0xFF);
    state._c = c;
  } else {
    const FieldData f = fieldData(state, instr.field);
    Word& first = rl(a, state);
    Word& second = rl(b, state);
    // Both are references into the state, so the old words are copied before the first assignment
    // overwrites one of them.
    const Word oldFirst = first;
    const Word oldSecond = second;
    first = f.unmask(oldFirst) | f.mask(oldSecond);
    second = f.unmask(oldSecond) | f.mask(oldFirst);
  }
}

} // namespace

RunState executeRegister(const in::MOVE& instr, NutState& state) {
  // A throw from the transfer leaves before completeOrdinary, so a rejected instruction is not
  // completed.
  moveRegisters(instr, state);
  return completeOrdinary(state);
}

RunState executeRegister(const in::SWAP& instr, NutState& state) {
  swapRegisters(instr, state);
  return completeOrdinary(state);
}

} // namespace vornale::debugger::target::nut
