#pragma once
// The DWARF evaluator's callbacks over an evaluator's values held in
// common, for the evaluator's own readings of variable locations: the
// callbacks share the values instead of each keeping a copy of them.

#include "debugger/expression/evaluate.hpp"

#include <memory>
#include <optional>

namespace vornale::debugger::expression {

// As `evalContextDWARF`, the callbacks sharing the values given.
EvalContextDWARFNut sharedEvalContextDWARF(std::shared_ptr<const EvaluatorValues> values,
                                           FunctionEntry func, std::optional<Endian> override);

} // namespace vornale::debugger::expression
