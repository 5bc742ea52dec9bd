#pragma once
// Assignments: values stored in target memory, in variables at one address
// or held in register and memory pieces, and in bit-fields. Writes mirror
// the reads, so that a variable reads back the value assigned to it.

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/evaluation/evaluate_pointer.hpp"
#include "debugger/expression/evaluation/evaluate_read.hpp"
#include "debugger/expression/evaluation/evaluate_target_leaves.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace vornale::debugger::expression {

// Writes the value at the address: a record as its own units, any other
// value as the type's size in units of its raw bits, in the order given
// (else the target's). The view is asked for first, before any size.
std::expected<void, std::string> storeValue(const EvaluatorValues& values, const DQT& type,
                                            std::optional<Endian> order, const FullAddress& address,
                                            const NutValue& value);

// Writes the value assigned with the type over a variable's pieces: with
// the effective byte order (the variable's own, else the target's)
// little-endian or unknown, the first listed piece takes the least
// significant bits, else the last one does. A failed piece ends the
// writing; the pieces written before it stay written.
std::expected<void, std::string> writePieces(const EvaluatorValues& values, const DQT& type,
                                             std::optional<Endian> own,
                                             const LocationPieces& pieces, const NutValue& value);

// What the assignment equation needs beyond the pointer services: the value
// of a reduced operand.
struct StoreServices {
  PointerServices pointer;
  std::function<std::expected<NutValue, std::string>(const ExpressionTree&)> operandValue;
};

// A `Store` to a variable, a bit-field address or an address becomes the
// value stored (for a bit-field, what the field now holds). The operand
// becomes a value, then the place is found, then it is written.
ReductionOutcome reduceStore(const StoreServices& services, const ExpressionTree& tree);

} // namespace vornale::debugger::expression
