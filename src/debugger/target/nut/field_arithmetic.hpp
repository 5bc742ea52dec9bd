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

#include "debugger/target/nut/cpu.hpp"

namespace vornale::debugger::target::nut {

// The field's digits of the result, in place (every other digit 0), and
// the carry (borrow) out of the field's highest digit.
struct FieldResult {
  Word value;
  bool carry;
  friend bool operator==(const FieldResult&, const FieldResult&) = default;
};

// x + y + carryIn over the field's digits.
FieldResult addField(const FieldData& field, Word x, Word y, bool carryIn, bool hex);

// x - y - borrowIn over the field's digits.
FieldResult subtractField(const FieldData& field, Word x, Word y, bool borrowIn, bool hex);

} // namespace vornale::debugger::target::nut
