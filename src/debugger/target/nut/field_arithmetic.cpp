#include "debugger/target/nut/field_arithmetic.hpp"

#include "simulator/util.hpp"

#include <algorithm>

namespace vornale::debugger::target::nut {

namespace {

// A field may reach bit 63, and its carry bit 64.
__extension__ using Wide = unsigned __int128;

// Digits 0 to 15 are the word's; digit 16 holds nothing, and a field that
// reaches it has one more digit of zeros beyond the word.
constexpr int wordDigits = 16;
constexpr Word sixes = 0x6666'6666'6666'6666;
constexpr Word digitOnes = 0x1111'1111'1111'1111;

enum class Operation : bool { Add, Subtract };

// Whether some digit of x is above 9: bit 3 set with bit 2 or bit 1.
bool nonDecimal(Word x) { return (x & ((x << 1) | (x << 2)) & (digitOnes << 3)) != 0; }

// The carry (borrow) that the binary result `wide` of the operands x and y
// took into the bit at 4 × digit.
bool carryInto(Wide wide, Word x, Word y, int digit) {
  return ((wide ^ x ^ y) >> (4 * digit) & 1) != 0;
}

// Digit lo to top (at most 15) one at a time: what a field holding a digit
// above 9 takes in decimal mode.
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

// The field's digits 0 to 15 (lo to top) of x op y with the carry in at lo.
FieldResult inWord(Operation operation, Word mask, int lo, int top, Word x, Word y, bool carryIn,
                   bool hex) {
  const Word fx = x & mask;
  const Word fy = y & mask;
  if (!hex && (nonDecimal(fx) || nonDecimal(fy))) [[unlikely]]
    return digitByDigit(operation, lo, top, fx, fy, carryIn);
  const Wide in = static_cast<Wide>(carryIn ? 1 : 0) << (4 * lo);
  // The six biases the sum's digits: only a decimal sum has one.
  const Word six = !hex && operation == Operation::Add ? sixes & mask : 0;
  const Word left = fx + six;
  const Wide wide = operation == Operation::Add ? static_cast<Wide>(left) + fy + in
                                                : static_cast<Wide>(fx) - fy - in;
  const bool carryOut = carryInto(wide, left, fy, top + 1);
  if (hex)
    return {static_cast<Word>(wide) & mask, carryOut};
  // The digits that carried out of (into) themselves, one bit at each
  // digit's bit 0: the carries are those into the next digit up.
  const Word carried = static_cast<Word>((wide ^ left ^ fy) >> 4) & digitOnes & mask;
  const Word sixBack =
      operation == Operation::Add ? 6 * (~carried & digitOnes & mask) : 6 * carried;
  return {(static_cast<Word>(wide) - sixBack) & mask, carryOut};
}

FieldResult onField(Operation operation, const FieldData& field, Word x, Word y, bool carryIn,
                    bool hex) {
  const auto [lo, hi] = field.fieldSpan();
  if (hi < lo)
    return {0, carryIn};
  const int top = std::min(hi, wordDigits - 1);
  const FieldResult inside = lo <= top
                                 ? inWord(operation, field.maskValue, lo, top, x, y, carryIn, hex)
                                 : FieldResult{0, carryIn};
  if (hi < wordDigits)
    return inside;
  // Digit 16, zero in both operands: a sum there never carries, a
  // difference borrows exactly when a borrow comes into it.
  return {inside.value, operation == Operation::Subtract && inside.carry};
}

} // namespace

FieldResult addField(const FieldData& field, Word x, Word y, bool carryIn, bool hex) {
  return onField(Operation::Add, field, x, y, carryIn, hex);
}

FieldResult subtractField(const FieldData& field, Word x, Word y, bool borrowIn, bool hex) {
  return onField(Operation::Subtract, field, x, y, borrowIn, hex);
}

} // namespace vornale::debugger::target::nut
