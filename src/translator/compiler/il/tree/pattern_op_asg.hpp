#pragma once
// Compound assignments, increments and decrements taken apart into the
// plain operation they perform: `a += b` becomes an addition of a and b,
// `p--` a pointer subtraction of p and an index-typed one. The evaluator
// runs the base operation and stores its result; opAsg only reads the
// node. A topic of the operator patterns' module, kept in a header of its
// own because the trees are generic.

#include "common/options/qualifier.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type_derive.hpp"
#include "translator/compiler/type_query.hpp"

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace vornale::translator::compiler {
template <typename A> struct TargetTypeConfig;
} // namespace vornale::translator::compiler

namespace vornale::translator::compiler::il {

// Builds the node of a base operation from its type, left and right
// operand.
template <typename A> using OpAsgBuilder = std::function<Tree<A>(TypeOf<A>, Tree<A>, Tree<A>)>;

template <typename A> struct OpAsg {
  OpAsgBuilder<A> baseBuilder;
  // The type given to the base builder.
  TypeOf<A> operationType;
  // The left-hand side type and the calculation type of a compound
  // assignment; absent for increments and decrements.
  std::optional<std::pair<TypeOf<A>, TypeOf<A>>> assignmentTypes;
  // The operand assigned to.
  Tree<A> target;
  // The base operation's second operand.
  Tree<A> right;
  // PostInc and PostDec.
  bool postfix;
};

namespace pattern_detail {

// A pointer addition without a narrowing note.
template <typename A> Tree<A> addPtrWithoutNote(TypeOf<A> type, Tree<A> left, Tree<A> right) {
  return pattern::AddPtr<A>(std::move(type), std::nullopt, std::move(left), std::move(right));
}

// The node's type, made volatile when the target points to a volatile
// object, so that the base operation reads it as such.
template <typename A>
TypeOf<A> compoundOperationType(const TypeOf<A>& type, const Tree<A>& target) {
  const auto pointee = pointerToType(nodeType(target));
  if (!pointee || !isVolatile(*pointee))
    return type;
  return addQualifier(common::options::Qualifier::Volatile, type);
}

template <typename A, typename Parts>
OpAsg<A> compoundForm(const Parts& parts, OpAsgBuilder<A> base) {
  const auto& [type, lhsType, calcType, target, right] = parts;
  return {std::move(base),
          compoundOperationType(type, target),
          std::pair{lhsType, calcType},
          target,
          right,
          false};
}

// The constant one added to or taken from an operand of the type: an
// index for a pointer, a floating constant for a float of 32 or 64 bits,
// else an integer constant of the type itself.
template <typename A, typename TA>
Tree<A> incrementStep(const TargetTypeConfig<TA>& config, const TypeOf<A>& type) {
  if (pointerType(type))
    return pattern::LoadConst<A>(config.indexType(type), expr::Value{1});
  const auto part = typePart(type);
  if (const auto* floating = std::get_if<Float>(&part)) {
    if (floating->size == common::BitSize{64})
      return pattern::LoadDouble<A>(type, 1.0);
    if (floating->size == common::BitSize{32})
      return pattern::LoadFloat<A>(type, 1.0f);
  }
  return pattern::LoadConst<A>(type, expr::Value{1});
}

template <typename A, typename TA, typename Parts>
OpAsg<A> incDecForm(const TargetTypeConfig<TA>& config, const Parts& parts, bool increment,
                    bool postfix) {
  const auto& [type, site, target] = parts;
  OpAsgBuilder<A> base;
  if (pointerType(type))
    base = increment ? OpAsgBuilder<A>(addPtrWithoutNote<A>) : OpAsgBuilder<A>(pattern::SubPtr<A>);
  else
    base = increment ? OpAsgBuilder<A>(pattern::Add<A>) : OpAsgBuilder<A>(pattern::Sub<A>);
  return {std::move(base), type, std::nullopt, target, incrementStep<A>(config, type), postfix};
}

} // namespace pattern_detail

// The base operation of one of the twelve compound assignments (annotated
// with the three assignment types) or of an increment or decrement; absent
// for every other node. The operation type and the constant one are
// computed here, so a target without a type or a failing index type fails
// this call.
template <typename A, typename TA>
std::optional<OpAsg<A>> opAsg(const TargetTypeConfig<TA>& config, const Tree<A>& tree) {
  using pattern_detail::compoundForm;
  using pattern_detail::incDecForm;
  if (const auto m = matchAddAsg(tree))
    return compoundForm<A>(*m, pattern::Add<A>);
  if (const auto m = matchAndAsg(tree))
    return compoundForm<A>(*m, pattern::And<A>);
  if (const auto m = matchDivAsg(tree))
    return compoundForm<A>(*m, pattern::Div<A>);
  if (const auto m = matchMulAsg(tree))
    return compoundForm<A>(*m, pattern::Mul<A>);
  if (const auto m = matchOrAsg(tree))
    return compoundForm<A>(*m, pattern::Or<A>);
  if (const auto m = matchModAsg(tree))
    return compoundForm<A>(*m, pattern::Mod<A>);
  if (const auto m = matchShlAsg(tree))
    return compoundForm<A>(*m, pattern::Shl<A>);
  if (const auto m = matchShrAsg(tree))
    return compoundForm<A>(*m, pattern::Shr<A>);
  if (const auto m = matchSubAsg(tree))
    return compoundForm<A>(*m, pattern::Sub<A>);
  if (const auto m = matchXorAsg(tree))
    return compoundForm<A>(*m, pattern::Xor<A>);
  if (const auto m = matchAddPtrAsg(tree))
    return compoundForm<A>(*m, pattern_detail::addPtrWithoutNote<A>);
  if (const auto m = matchSubPtrAsg(tree))
    return compoundForm<A>(*m, pattern::SubPtr<A>);
  if (const auto m = matchPreInc(tree))
    return incDecForm<A>(config, *m, true, false);
  if (const auto m = matchPreDec(tree))
    return incDecForm<A>(config, *m, false, false);
  if (const auto m = matchPostInc(tree))
    return incDecForm<A>(config, *m, true, true);
  if (const auto m = matchPostDec(tree))
    return incDecForm<A>(config, *m, false, true);
  return std::nullopt;
}

} // namespace vornale::translator::compiler::il
