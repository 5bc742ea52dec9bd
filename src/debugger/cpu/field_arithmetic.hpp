#pragma once
// The Nut processor's field arithmetic in a few word operations: the sum
// and difference of two registers' field digits, with the carry (borrow)
// into the field's lowest digit and out of its highest, in decimal or
// hexadecimal digits.
//
// Hexadecimal digits are plain binary arithmetic on the field. Decimal
// digits add a six to each digit, so that a digit sum of ten or more
// carries into the next digit as a binary carry, and take the six back from
// the digits that did not carry (a difference takes it from those that
// borrowed). The processor also meets digits above 9 in decimal mode; a
// field that holds one is worked digit by digit with the adder's own rule:
// a digit result at or above ten (a sum of 15 + 15 included, or a
// difference that wraps below zero) gives (result ∓ 10) AND 0xF and a carry.

#include "debugger/cpu/cpu.hpp"

namespace vornale::debugger::target::nut {

// The field's digits of the result, in place (every other digit 0), and
// the carry (borrow) out of the field's highest digit.
struct FieldResult {
  Word value;
  bool carry;
  friend bool operator==(const FieldResult&, const FieldResult&) = default;
};

namespace field_arithmetic_detail {

// A field may reach bit 63, and its carry bit 64.
__extension__ using Wide = unsigned __int128;

// Digits 0 to 15 are the word's; digit 16 holds nothing, and a field that
// reaches it has one more digit of zeros beyond the word.
inline constexpr int wordDigits = 16;
inline constexpr Word sixes = 0x6666'6666'6666'6666;
inline constexpr Word digitOnes = 0x1111'1111'1111'1111;

enum class Operation : bool { Add, Subtract };

// Whether some digit of x is above 9: bit 3 set with bit 2 or bit 1.
[[gnu::always_inline]] inline bool nonDecimal(Word x) {
  return (x & ((x << 1) | (x << 2)) & (digitOnes << 3)) != 0;
}

// Digit lo to top (at most 15) one at a time: what a field holding a digit
// above 9 takes in decimal mode.
FieldResult digitByDigit(Operation operation, int lo, int top, Word x, Word y, bool carry);

// The field's digits 0 to 15 (lo to top) of x op y with the carry in at lo,
// worked in `Sum`: a word holds the carry out of a field whose top digit is
// at most 14, and the wide integer that of digit 15.
template <typename Sum>
[[gnu::always_inline]] inline FieldResult inWord(Operation operation, Word mask, int lo, int top,
                                                 Word x, Word y, bool carryIn, bool hex) {
  const Word fx = x & mask;
  const Word fy = y & mask;
  if (!hex && (nonDecimal(fx) || nonDecimal(fy))) [[unlikely]]
    return digitByDigit(operation, lo, top, fx, fy, carryIn);
  const Word lowestBit = mask & (~mask + 1);
  // Every bit from bit 0 to the field's top: the operands hold nothing
  // below the field, so what the result holds above it is the carry out
  // (a borrow out makes it all ones).
  const Word throughTop = mask | (lowestBit - 1);
  const Sum in = carryIn ? lowestBit : 0;
  // The six biases the sum's digits: only a decimal sum has one.
  const Word six = !hex && operation == Operation::Add ? sixes & mask : 0;
  const Word left = fx + six;
  const Sum wide = operation == Operation::Add ? static_cast<Sum>(left) + fy + in
                                               : static_cast<Sum>(fx) - fy - in;
  const bool carryOut = (wide & ~static_cast<Sum>(throughTop)) != 0;
  if (hex)
    return {static_cast<Word>(wide) & mask, carryOut};
  // The digits that carried out of (borrowed into) themselves, one bit at
  // each digit's bit 0: the carries are those into the next digit up.
  const Word carried = static_cast<Word>((wide ^ left ^ fy) >> 4) & digitOnes & mask;
  const Word sixBack =
      operation == Operation::Add ? 6 * (~carried & digitOnes & mask) : 6 * carried;
  return {(static_cast<Word>(wide) - sixBack) & mask, carryOut};
}

[[gnu::always_inline]] inline FieldResult onField(Operation operation, const FieldData& field,
                                                  Word x, Word y, bool carryIn, bool hex) {
  const int lo = field.lo;
  const int hi = field.hi;
  // The fields of the pointers 0 to 13 end at digit 13 at most.
  if (lo <= hi && hi < wordDigits - 1) [[likely]]
    return inWord<Word>(operation, field.maskValue, lo, hi, x, y, carryIn, hex);
  if (hi < lo)
    return {0, carryIn};
  const int top = hi < wordDigits ? hi : wordDigits - 1;
  const FieldResult inside =
      lo <= top ? inWord<Wide>(operation, field.maskValue, lo, top, x, y, carryIn, hex)
                : FieldResult{0, carryIn};
  if (hi < wordDigits)
    return inside;
  // Digit 16, zero in both operands: a sum there never carries, a
  // difference borrows exactly when a borrow comes into it.
  return {inside.value, operation == Operation::Subtract && inside.carry};
}

} // namespace field_arithmetic_detail

// x + y + carryIn over the field's digits.
[[gnu::always_inline]] inline FieldResult addField(const FieldData& field, Word x, Word y,
                                                   bool carryIn, bool hex) {
  namespace d = field_arithmetic_detail;
  return d::onField(d::Operation::Add, field, x, y, carryIn, hex);
}

// x - y - borrowIn over the field's digits.
[[gnu::always_inline]] inline FieldResult subtractField(const FieldData& field, Word x, Word y,
                                                        bool borrowIn, bool hex) {
  namespace d = field_arithmetic_detail;
  return d::onField(d::Operation::Subtract, field, x, y, borrowIn, hex);
}

} // namespace vornale::debugger::target::nut
