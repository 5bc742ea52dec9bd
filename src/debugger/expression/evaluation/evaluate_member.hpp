#pragma once
// Members of structures and unions: a member access through a pointer
// becomes the member's address from the record layout (a bit-field address
// for a bit-field member), and a chain of member accesses on a dereferenced
// record is prepared into one read of the member.

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/evaluation/evaluate_pointer.hpp"
#include "debugger/expression/evaluation/evaluate_target_leaves.hpp"

#include <functional>

namespace vornale::debugger::expression {

// A `FieldAccess` whose operand points to a record with a layout that holds
// the key becomes the member's address; any other is not taken. A member
// whose offset is no plain number (foreign DWARF may give an expression)
// is the evaluation failure.
ReductionOutcome reduceMemberAccess(const PointerServices& services, const ExpressionTree& tree);

// `(*p).a.b`: the chain of member accesses over a `Deref` of a record with
// a layout becomes one `Deref`, of the outermost member's type, over the
// chain rebuilt on the prepared pointer. Any other tree is not taken.
ReductionOutcome hoistMemberAccess(
    const EvaluatorValues& values,
    const std::function<std::expected<ExpressionTree, std::string>(const ExpressionTree&)>&
        prepareChildren,
    const ExpressionTree& tree);

} // namespace vornale::debugger::expression
