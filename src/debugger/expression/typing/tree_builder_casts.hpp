#pragma once
// The typing rules of the two forms that name a C type: a cast, and sizeof
// of a parenthesised type name, which may also be the name of an object.

#include "debugger/expression/data.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/typed_tree.hpp"

namespace vornale::debugger::expression {

// (T) e: the type name resolved first, then the operand typed, and the
// operand converted to T by the cast kind of the conversion from its type;
// every cast of a resolved type and a typed operand is accepted.
TreeResult buildCast(const TreeBuilderEnv& env, const TermCast<translator::target::nut::Reg>& term);

// sizeof (x) of a single name with no pointer part measures, when the run's
// scope knows no typedef x, the object x of the debug information: a
// variable's type, a function's result type, or an enumeration constant's
// enumeration. Any other type name, and a name that is no such object, is
// measured as the type it names, or refused with the type name's message.
TreeResult buildSizeOfType(const TreeBuilderEnv& env, const SizeOfType& term);

} // namespace vornale::debugger::expression
