#pragma once
// C's conversions of constants: the casts that the user writes and that the
// type checker inserts, between integer, floating and pointer constants and
// from a variable's address to a number.

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/evaluation/evaluate_pointer.hpp"
#include "debugger/expression/evaluation/evaluate_target_leaves.hpp"

#include <cstdint>

namespace vornale::debugger::expression {

// A floating value converted to an integer as C does: truncated toward
// zero, wrapped modulo 2^64 past the range of 64 bits; 0 for an infinity
// or NaN.
std::int64_t truncateToInteger(double x);

// A `Cast` of a float, double or integer constant, of an address leaf or of
// a variable leaf (through its address) becomes a constant of the target
// type; any other operand is the evaluation failure.
ReductionOutcome reduceCast(const PointerServices& services, const ExpressionTree& tree);

} // namespace vornale::debugger::expression
