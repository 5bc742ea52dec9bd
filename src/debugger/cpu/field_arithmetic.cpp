#include "debugger/cpu/field_arithmetic.hpp"

#include "simulator/util.hpp"

namespace vornale::debugger::target::nut::field_arithmetic_detail {

FieldResult digitByDigit(Operation operation, int lo, int top, Word x, Word y, bool carry) {
  Word value = 0;
  for (int k = lo; k <= top; ++k) {
    const Word p = simulator::nibble(x, k);
    const Word q = simulator::nibble(y, k);
    const Word c = carry ? 1 : 0;
    // A difference below zero wraps round and so compares at or above ten.
    const Word t = operation == Operation::Add ? p + q + c : p - q - c;
    carry = t >= 10;
    const Word digit = carry ? (operation == Operation::Add ? t - 10 : t + 10) & 0xF : t;
    value |= digit << (4 * k);
  }
  return {value, carry};
}

} // namespace vornale::debugger::target::nut::field_arithmetic_detail
