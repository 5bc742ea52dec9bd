#pragma once
// Pointer arithmetic on addresses: an address moved by a number of address
// units, the equations that move a pointer by a constant, and the distance
// between two pointers.

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/evaluation/evaluate_target_leaves.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace vornale::debugger::expression {

using NormalizeAddress = std::function<FullAddress(const FullAddress&)>;

// The address number plus n modulo 2^64, the memory kind and bank kept, then
// normalised by the target.
FullAddress offsetAddress(const NormalizeAddress& normalize, const FullAddress& address,
                          std::int64_t n);

// What the pointer equations work with.
struct PointerServices {
  const EvaluatorValues& values;
  const RegisterOperations& registers;
  const NormalizeAddress& normalize;
  std::function<std::string()> evaluationFailure;
};

// `p + n` and `p - n` with an integer constant n and a left operand of
// pointer type become the address moved by n units; n is not scaled.
ReductionOutcome reduceConstantOffset(const PointerServices& services, const ExpressionTree& tree);

// `AddPtr` and `SubPtr` nodes: a constant right operand moves a pointer
// left operand (the type checker has scaled it already); anything else is
// folded as plain arithmetic.
ReductionOutcome reduceAddPtr(const PointerServices& services, const ExpressionTree& tree);
ReductionOutcome reduceSubPtr(const PointerServices& services, const ExpressionTree& tree);

// The difference of two pointers of an integer-typed `Sub`: the distance
// of their address numbers in address units, whatever their memories,
// typed by the index type of the left pointer's memory. The type checker
// divides it by the element size.
ReductionOutcome reducePointerDifference(const PointerServices& services,
                                         const ExpressionTree& tree);

} // namespace vornale::debugger::expression
