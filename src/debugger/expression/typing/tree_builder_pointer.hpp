#pragma once
// "+" and "-" where a pointer or a machine location may take part: a
// pointer moves by whole elements, the difference of two pointers counts
// elements in ptrdiff_t, and a register value or an address literal moves
// as a plain address. Every other pair of operands goes to the general
// binary-operator rule.

#include "common/expression/operator.hpp"
#include "common/show.hpp"
#include "common/util.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/tree_builder_binary.hpp"
#include "debugger/expression/typing/tree_builder_checks.hpp"
#include "debugger/expression/typing/tree_builder_subscript.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace vornale::debugger::expression {

namespace pointer_detail {

// (Cast p) - (Cast q) in ptrdiff_t, divided by the element size n.
template <typename A>
translator::compiler::il::Tree<A>
pointerDifference(const TreeBuilderEnv& env, translator::compiler::il::Tree<A> left,
                  translator::compiler::il::Tree<A> right, std::uint64_t size) {
  namespace il = translator::compiler::il;
  const SharedAnnotations& shared = env.sharedAnnotations();
  const auto converted = [&](il::Tree<A> pointer) {
    return il::Tree<A>(
        il::Unary<A>{il::NodeLabel::Cast, shared.pointerToPtrdiff, std::move(pointer)});
  };
  il::Tree<A> difference(il::Binary<A>{il::NodeLabel::Sub, shared.ptrdiff,
                                       converted(std::move(left)), converted(std::move(right))});
  return il::Binary<A>{
      il::NodeLabel::Div, shared.ptrdiff, std::move(difference),
      il::pattern::LoadConst<A>(shared.ptrdiff.type,
                                translator::expr::Value{static_cast<std::int64_t>(size)})};
}

} // namespace pointer_detail

// op (Add or Sub) over the operands: a left operand that is a machine
// location gives Binary op (its type) left right, nothing checked; a
// pointer left operand minus a pointer whose pointee has the same size
// gives the element count Div ptrdiff_t (Sub ...) size, and a pointee of
// another size "incompatible pointer types: L and R"; a pointer plus or
// minus an integer gives Binary op (the pointer's type as annotated) left
// (scaleIndex right). Everything else is the general rule's. A pointee of
// size 0 (void) is kept: the difference divides by 0 and the offset scales
// by 0, which the evaluator reports when it computes them. Any operator
// other than Add and Sub is an internal failure.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
buildAdditiveOperation(const TreeBuilderEnv& env, common::expression::Op op,
                       translator::compiler::il::Tree<A> left,
                       translator::compiler::il::Tree<A> right) {
  namespace c = translator::compiler;
  namespace il = translator::compiler::il;
  using common::expression::Op;
  if (op != Op::Add && op != Op::Sub)
    treeBuilderInternalError(tree_builder_line::pointerArithmeticOperator, "ctor");
  const il::NodeLabel label = op == Op::Add ? il::NodeLabel::Add : il::NodeLabel::Sub;
  DQT leftType = il::nodeType(left);
  if (isLocationTree(left))
    return il::Binary<A>{label, il::QT<DQT>{std::move(leftType)}, std::move(left),
                         std::move(right)};
  const auto pointee = c::pointerToType(leftType);
  if (!pointee)
    return buildBinaryOperation<A>(env, op, std::move(left), std::move(right));
  const DQT rightType = il::nodeType(right);
  if (op == Op::Sub)
    if (const auto rightPointee = c::pointerToType(rightType)) {
      const std::uint64_t size = env.typeLookup().sizeOf(*pointee);
      if (size != env.typeLookup().sizeOf(*rightPointee))
        return std::unexpected(
            "incompatible pointer types: " +
            common::intercalateCommaAnd({common::show(leftType), common::show(rightType)}));
      return pointer_detail::pointerDifference<A>(env, std::move(left), std::move(right), size);
    }
  if (c::integralType(rightType)) {
    il::Tree<A> offset = scaleIndex<A>(env, std::move(right), leftType);
    return il::Binary<A>{label, il::QT<DQT>{std::move(leftType)}, std::move(left),
                         std::move(offset)};
  }
  return buildBinaryOperation<A>(env, op, std::move(left), std::move(right));
}

} // namespace vornale::debugger::expression
