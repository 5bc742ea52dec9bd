#pragma once
// The DWARF evaluator's callbacks over an evaluator's values that outlive
// them, for the evaluator's own readings of variable locations: the
// callbacks refer to the values instead of keeping a copy of them.

#include "debugger/expression/evaluation/evaluate.hpp"

#include <optional>

namespace vornale::debugger::expression {

// As `evalContextDWARF`, the callbacks referring to the values, which must
// outlive them.
EvalContextDWARFNut borrowedEvalContextDWARF(const EvaluatorValues& values, FunctionEntry func,
                                             std::optional<Endian> override);

} // namespace vornale::debugger::expression
