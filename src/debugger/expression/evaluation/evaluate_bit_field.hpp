#pragma once
// Bit-fields on read: the field's bits cut out of the storage unit read
// through a bit-field address, with the field's own sign.

#include "debugger/expression/evaluation/evaluate.hpp"

#include <cstdint>

namespace vornale::debugger::expression {

// The width bits from the bit offset up of the unit (an arithmetic shift:
// past bit 63 only the unit's sign is left); a width of 64 or more keeps
// everything above the offset.
std::int64_t extractBitField(std::int64_t unit, std::int64_t width, std::int64_t offset);

// The field's bits as a value of its type: sign-extended from bit width - 1
// for a signed or floating type (after typedefs), as they are for any other.
std::int64_t signExtendBitField(const DQT& type, std::int64_t width, std::int64_t bits);

// The leaf read through the operand: cut down to the field when the operand
// is a bit-field address and the leaf an integer constant, else unchanged.
ExpressionTree loadBitField(const ExpressionTree& operand, const ExpressionTree& read);

} // namespace vornale::debugger::expression
