#pragma once
// Which rule types a binary operator over built operands, and the
// increment and decrement operators, which are checked as the operand plus
// or minus 1 and build a node that updates the object in place.

#include "common/expression/operator.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/tree_builder_binary.hpp"
#include "debugger/expression/typing/tree_builder_checks.hpp"
#include "debugger/expression/typing/tree_builder_compound_assignment.hpp"
#include "debugger/expression/typing/tree_builder_pointer.hpp"
#include "debugger/expression/typing/tree_builder_subscript.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable/ref_ident.hpp"
#include "translator/compiler/type.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace vornale::debugger::expression {

// The type by which a register value or an address literal moves as a
// plain address: the register's type, the address's type with an address
// of a function taken as void *; nothing for any other tree.
template <typename A>
std::optional<DQT> locationLeafType(const translator::compiler::il::Tree<A>& tree) {
  namespace c = translator::compiler;
  namespace il = translator::compiler::il;
  if (const auto reg = il::matchLoadRegister(tree))
    return std::get<0>(*reg);
  if (const auto address = il::matchLoadAddress(tree)) {
    const DQT& type = std::get<0>(*address);
    const auto pointee = c::pointerToType(type);
    return pointee && c::functionType(*pointee) ? voidPointer<DQT>() : type;
  }
  return std::nullopt;
}

namespace routing_detail {

template <typename A> using Tree = translator::compiler::il::Tree<A>;
template <typename A> using Result = std::expected<Tree<A>, std::string>;

// The sum of a register value or an address literal on the right and the
// left operand, the leaf first, typed by locationLeafType; nothing for any
// other right operand.
template <typename A>
std::optional<Tree<A>> sumWithLocationLeaf(const Tree<A>& left, const Tree<A>& right) {
  namespace il = translator::compiler::il;
  auto type = locationLeafType<A>(right);
  if (!type)
    return std::nullopt;
  return Tree<A>(il::Binary<A>{il::NodeLabel::Add, il::QT<DQT>{std::move(*type)}, right, left});
}

// "+=" or "-=" on a pointer target, the operation typed by the pointer
// arithmetic; for "-=" between two pointers the undivided difference.
template <typename A>
Result<A> pointerCompoundAssignment(const TreeBuilderEnv& env, const AssignmentPattern<A>& pattern,
                                    common::expression::Op op, const Tree<A>& target,
                                    const Tree<A>& value) {
  namespace c = translator::compiler;
  namespace il = translator::compiler::il;
  const OperationRule<A> additive = [&env](common::expression::Op simple, Tree<A> l, Tree<A> r) {
    return buildAdditiveOperation<A>(env, simple, std::move(l), std::move(r));
  };
  const bool difference = op == common::expression::Op::Sub && c::pointerType(il::nodeType(value));
  const TreeStep<A> unwrap = difference ? TreeStep<A>(deconstruct<A>) : TreeStep<A>(sameTree<A>);
  return buildCompoundAssignment<A>(unwrap, additive, pattern, op, target, value);
}

} // namespace routing_detail

// The rule for op over the operands in source order (the left one of
// lvalue shape): "+" with a register value or address literal on the
// right sums them as addresses, the leaf first, and otherwise goes to the
// pointer arithmetic with a pointer operand first; "-" goes to the pointer
// arithmetic; "+=" and "-=" on a pointer target type their operation by
// the pointer arithmetic, on any other target by the general rule; a
// subscript is tried in both orders, else "invalid types for array
// indexing"; every other operator, those that are not binary included,
// goes to the general rule.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
routeBinaryOperator(const TreeBuilderEnv& env, common::expression::Op op,
                    const translator::compiler::il::Tree<A>& left,
                    const translator::compiler::il::Tree<A>& right) {
  namespace c = translator::compiler;
  namespace il = translator::compiler::il;
  using common::expression::Op;
  switch (op) {
  case Op::Add:
    if (auto sum = routing_detail::sumWithLocationLeaf<A>(left, right))
      return std::move(*sum);
    if (c::pointerType(il::nodeType(right)))
      return buildAdditiveOperation<A>(env, Op::Add, right, left);
    return buildAdditiveOperation<A>(env, Op::Add, left, right);
  case Op::Sub: return buildAdditiveOperation<A>(env, Op::Sub, left, right);
  case Op::AddAsg:
    if (c::pointerType(il::nodeType(left)))
      return routing_detail::pointerCompoundAssignment<A>(env, il::pattern::AddAsg<A>, Op::Add,
                                                          left, right);
    return buildAddAssignment<A>(env, right, left);
  case Op::SubAsg:
    if (c::pointerType(il::nodeType(left)))
      return routing_detail::pointerCompoundAssignment<A>(env, il::pattern::SubAsg<A>, Op::Sub,
                                                          left, right);
    return buildSubAssignment<A>(env, right, left);
  case Op::Subscript:
    if (auto element = buildSubscript<A>(env, left, right))
      return std::move(*element);
    if (auto element = buildSubscript<A>(env, right, left))
      return std::move(*element);
    return std::unexpected(std::string(arrayIndexingMessage));
  default: return buildBinaryOperation<A>(env, op, left, right);
  }
}

// One of the patterns PreInc, PreDec, PostInc and PostDec: from the
// operand's type, a post-increment identity and the tree of the place
// updated.
template <typename A>
using IncDecPattern = std::function<translator::compiler::il::Tree<A>(
    DQT, translator::compiler::il::PostIncIdentity, translator::compiler::il::Tree<A>)>;

// "++" or "--" (op Add or Sub) of an object Deref t a, updated at a, or of
// a field FieldAccess t (Deref s a), updated through FieldAccess t a: the
// node of the pattern with the type t and no post-increment site, once the
// operand op the int constant 1 is routed without failure; the routed tree
// is no part of the node. Any other operand is "invalid lvalue", without a
// type check.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
buildIncDec(const TreeBuilderEnv& env, const IncDecPattern<A>& pattern, common::expression::Op op,
            const translator::compiler::il::Tree<A>& operand) {
  namespace il = translator::compiler::il;
  const auto checked = [&]() -> std::expected<void, std::string> {
    const il::Tree<A> one = il::Leaf<A>{il::NodeLabel::LoadConst, env.sharedAnnotations().intOne};
    if (const auto routed = routeBinaryOperator<A>(env, op, operand, one); !routed)
      return std::unexpected(routed.error());
    return {};
  };
  if (const auto object = il::matchDeref(operand)) {
    const auto& [type, address] = *object;
    if (const auto check = checked(); !check)
      return std::unexpected(check.error());
    return pattern(type, il::noPostIncIdentity, address);
  }
  if (const auto field = il::matchFieldAccess(operand))
    if (const auto record = il::matchDeref(std::get<1>(*field))) {
      const auto& [type, holder, index, extracted] = *field;
      if (const auto check = checked(); !check)
        return std::unexpected(check.error());
      return pattern(type, il::noPostIncIdentity,
                     il::pattern::FieldAccess<A>(type, std::get<1>(*record), index, extracted));
    }
  return std::unexpected(std::string(invalidLvalueMessage));
}

} // namespace vornale::debugger::expression
