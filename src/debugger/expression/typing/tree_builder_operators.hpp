#pragma once
// The typing rules of the operator forms of a debugger expression: the
// unary operators, the binary operators over their typed operands (member
// access apart), and the conditional operator. Each types its operands
// with the run's builder first; an operand's message is the result.

#include "debugger/expression/data.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/typed_tree.hpp"

namespace vornale::debugger::expression {

// *e, &e, +e, -e, !e, ~e, sizeof e and the four increments and decrements;
// any other operator is "'op' invalid type " and the operand's type. "*"
// takes a pointer (typedefs looked through, arrays refused) to anything
// but void or a function, and gives the pointee as written; "&" gives back
// the address below an object, takes a member of an object in memory as a
// pointer to the member's type over the object's address, and refuses
// registers and values; "!" of a scalar is an int; "sizeof" is never
// refused.
TreeResult buildUnaryTerm(const TreeBuilderEnv& env,
                          const TermUnary<translator::target::nut::Reg>& term);

// L op R, both typed, the left first: a register value or address literal
// on the left of "+" or "-" is summed as a plain address of its own type,
// a whole register on the left of "[]" is subscripted as a register, and
// everything else goes to the routing of binary operators.
TreeResult buildBinaryTerm(const TreeBuilderEnv& env,
                           const TermBinary<translator::target::nut::Reg>& term);

// K ? A : B with a scalar condition, checked before either arm is typed:
// arithmetic arms in their common type, records of one type, two voids,
// pointers to one type with the pointees' qualifiers merged, then a
// pointer to void with any pointer, then a pointer with a null pointer
// constant; any other pair is "incompatible types in conditional
// expression: " and both quoted types.
TreeResult buildConditionalTerm(const TreeBuilderEnv& env,
                                const TermTernary<translator::target::nut::Reg>& term);

} // namespace vornale::debugger::expression
