#pragma once
// Compound assignments, increments and decrements: `x += 2`, `++i`, `p--`
// are rewritten into a plain `Store` of an ordinary operation over a read
// of the target, and that tree is reduced as any other. A prefix form and a
// compound assignment yield the new value, a postfix form the old one.

#include "debugger/expression/evaluation/evaluate_target_leaves.hpp"
#include "translator/compiler/il/tree/pattern_op_asg.hpp"

#include <functional>

namespace vornale::debugger::expression {

struct EvaluatorValues;

using OpAsgParts = translator::compiler::il::OpAsg<ExpressionAttribute>;

// The bottom-up reduction of a whole tree.
using ReduceTree = std::function<TreeResult(const ExpressionTree&)>;

// The stored value of a compound assignment: the operation in the
// calculation type over the target read with its own type, and the
// operand as the type checker scaled it. Where the calculation type is not
// the assignment's, the result is converted to it, so that the value
// answered is the one the target now holds (`c += 1` for a char 127 is
// -128, not the int 128).
ExpressionTree typedCompoundValue(const OpAsgParts& parts);

// The stored value of a prefix increment or decrement: the operation over
// the target read with the assignment type and the step (for a pointer the
// size of what it points to).
ExpressionTree compoundValue(const EvaluatorValues& values, const OpAsgParts& parts);

// The stored value of a postfix increment or decrement over the target's
// old value, already reduced.
ExpressionTree postfixValue(const EvaluatorValues& values, const OpAsgParts& parts,
                            const ExpressionTree& oldValue);

// The node rewritten and reduced, when it is a compound assignment, an
// increment or a decrement; nothing for any other node. A postfix form
// reads the target once, before the store, and stores nothing when that
// read fails.
ReductionOutcome reduceCompoundAssignment(const EvaluatorValues& values,
                                          const ReduceTree& reduceTree, const ExpressionTree& tree);

} // namespace vornale::debugger::expression
