#pragma once
// Reduction: evaluating an expression tree as far as its known parts allow.
// reduceExpr walks a tree bottom-up and applies a node function to every node
// once its operands are reduced, stopping at the first error value among
// them. baseReduce is the node function that knows no symbols and no memory
// layout; a tool that knows more writes its own node function, resolves what
// it can and hands the node on to baseReduce.

#include "object/expr/expr.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace vornale::translator::expr {

using NodeFunction = std::function<Expr(const Expr&)>;

// The bottom-up traversal. The alternatives of a Select are reduced only when
// the index selects them; a conditional reduces both branches (either one
// being Bottom makes the whole that Bottom) and then its condition.
Expr reduceExpr(const NodeFunction& f, const Expr& e);

// The value that reduction folds (target + addend) - place to when the
// target and the place are locations in one fragment and the addend is a
// value, found without building the tree; nothing for other operands, which
// need the tree reduced. A one-word relative jump is such a difference.
std::optional<std::int64_t> locationDistance(const Expr& target, const Expr& addend,
                                             const Expr& place);

// Rewrites the root of an expression whose operands are already reduced:
// folds operators over values, drops the identities of +, -, & and | with 0,
// computes with location offsets, re-associates additive constants and
// decides conditionals, selections, range checks, alignments and relocation
// operators over values. The result is not reduced again.
Expr baseReduce(const Expr& e);

// The checked expression of a range check, any other node unchanged; with
// reduceExpr it removes every range check of a tree.
Expr eliminateRangeCheck(const Expr& e);

} // namespace vornale::translator::expr
