#pragma once
// Whether a typed expression depends on the frame it is evaluated in: it
// reads a variable whose location the frame decides.

#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/typed_tree.hpp"

namespace vornale::debugger::expression {

// True when the tree reads a variable whose location expression, or one
// entry of whose location list, uses a register, the frame base, the
// canonical frame address or a stack value. A location list that cannot be
// found (its unit has no list base, the base no lists, or the index lies
// outside them) counts as such: the variable stays bound to its frame
// rather than be read elsewhere by a wrong location. Registers and the
// canonical frame address themselves do not count, and without debug
// information nothing does.
bool refersToLocals(const EvalContext<translator::target::nut::Reg>& context,
                    const TypedTree& typed);

} // namespace vornale::debugger::expression
