#pragma once
// The typing rules of the leaves of a debugger expression: literals, names,
// references into the value history, registers and the canonical frame
// address, each giving one leaf of the typed tree; and the subscript of a
// register by a constant, which keeps the register a leaf. No leaf is read
// from the target here: the evaluator reads what the leaves name.

#include "common/graph.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/typed_tree.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <optional>

namespace vornale::debugger::expression {

// The enumeration type that declares the enumeration constant at that node
// of the debug information: the one entry with an edge to it, when that
// entry is an enumeration type; nothing when more entries refer to it.
std::optional<DQT> declaringEnumerationType(const kernel::ProgramDebugInfo& info,
                                            common::Node enumerator);

// An integer literal of the type C gives it: the first of int, unsigned
// int, long, unsigned long, long long and unsigned long long that holds its
// value, leaving out the types below the length its suffix asks for, the
// signed ones with "u", and the unsigned ones for a decimal literal without
// "u" (unless none of its signed types holds it). "integer constant is too
// large for its type" when even unsigned long long does not hold it.
TreeResult integerLiteral(const TreeBuilderEnv& env, const TermLitInt& literal);
// An int, as C gives it: a byte above 127 as a signed char holds it, a
// character beyond a byte as its code point.
ExpressionTree characterLiteral(const TreeBuilderEnv& env, const TermLitChar& literal);
ExpressionTree floatLiteral(const TermLitFloat& literal);
// A double, or with the long-double suffix a 64-bit long double.
ExpressionTree doubleLiteral(const TermLitDouble& literal);
// The address, its memory kind and bank kept, as a `void *`.
ExpressionTree addressLiteral(const TermLitAddress& literal);
// The selected frame's canonical frame address, a `void *`.
ExpressionTree cfaTerm();

// What the name denotes in the context's scope: a function (its address,
// of the function's result type; "function symbol have no value: " and the
// name when the symbol table has no address for it), a variable (read
// through a pointer to its type) or an enumeration constant of the debug
// information; else the symbol table's address (a `void *`) or absolute
// value (an int) of that name; else "unknown symbol: " and the name. A
// type the debug information cannot give is the message of its failure.
TreeResult symbolTerm(const TreeBuilderEnv& env, const TermSymbol& term);

// The value as a constant leaf of its own type: its number, float or
// double, address, or a record's words.
ExpressionTree valueLeaf(const Value<translator::target::nut::Reg, DQT>& value);

// The history's value of that number as a constant leaf of the value's own
// type; "not part of history: $" and the number when the history holds none.
// A record has no constant form: "history value $" + the number + " is a
// record and cannot be used in an expression".
TreeResult historyTerm(const TreeBuilderEnv& env, const TermHistory& term);

// The register, or the named field of it, of the register's type.
ExpressionTree registerTerm(const TreeBuilderEnv& env,
                            const TermRegister<translator::target::nut::Reg>& term);

// A whole register subscripted by a typed index: the register's element of
// the index, as a register leaf of the register's own type. Nothing when
// `base` is no whole register, whose subscript is the ordinary one. Fails
// with "subscripting not expected on register $" and the register's name
// for a register that is no array, and with "expecting value subscript with
// register $" and the name for an index that is no integer constant leaf.
std::optional<TreeResult> registerSubscript(const TreeBuilderEnv& env, const ExpressionTree& base,
                                            const ExpressionTree& index);

} // namespace vornale::debugger::expression
