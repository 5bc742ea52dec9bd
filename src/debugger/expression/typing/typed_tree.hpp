#pragma once
// The intermediate trees that the type checker builds from a debugger
// expression: every node carries the debugger's qualified C type, a register
// read names a Nut register, and a reference to a variable or function
// carries the entry of the program that the name was found as, for the
// evaluator to locate it.

#include "debugger/expression/data.hpp"
#include "debugger/symbols/debug_scopes.hpp"
#include "object/nut/instruction.hpp"
#include "translator/compiler/il/tree_attribute.hpp"
#include "translator/compiler/il/tree_node.hpp"

#include <expected>
#include <functional>
#include <string>

namespace vornale::debugger::expression {

using ExpressionAttribute =
    translator::compiler::il::TreeAttribute<kernel::FoundObject, translator::target::nut::Reg, DQT,
                                            kernel::FoundObject>;
using ExpressionTree = translator::compiler::il::Tree<ExpressionAttribute>;

// The type checker's typed tree of a whole expression, as the evaluator,
// breakpoint conditions and variable objects hold it.
struct TypedTree {
  ExpressionTree tree;
  friend bool operator==(const TypedTree&, const TypedTree&) = default;
};

// The tree of a typing rule, or the message for the user.
using TreeResult = std::expected<ExpressionTree, std::string>;

// Types one sub-expression.
using BuildExpression =
    std::function<TreeResult(const ParsedExpression<translator::target::nut::Reg>&)>;

} // namespace vornale::debugger::expression
