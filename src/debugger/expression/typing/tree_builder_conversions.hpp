#pragma once
// The conversions that the type checker puts on the operands of C
// operators: the integer conversion rank, the integer promotion of an
// operand, the promotion of a unary operand and of the two operands of a
// shift, and the usual arithmetic conversions that bring the two operands
// of an arithmetic, bitwise or comparison operator to one common type.
// Every conversion is a Cast node over the operand; a node builder chosen
// by the caller makes the operator's node over the converted operands.

#include "common/lazy.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/support.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::expression {

// The integer conversion rank: 10 for Bool; 60 for any type of 64 bits and
// 20 for any of 8; otherwise 50 when the C text of the type without its
// typedefs has the word "long", 30 when it has "short", else 40.
int integerRank(const TypeLookup& lookup, const DQT& type);

// The types and cast annotations that the conversions of one type-check run
// share. The size and rank of int and the unsigned int built from that size
// are computed on their first need; copies share them.
class OperandConversions {
public:
  OperandConversions(DQT intType, TypeLookup lookup);

  const DQT& intType() const { return intType_; }
  const TypeLookup& lookup() const { return lookup_; }
  std::int64_t intSize() const { return intSize_.get(); }
  int intRank() const { return intRank_.get(); }
  // An unnamed unsigned int of int's size made by the debugger; not the type
  // system's own unsigned int.
  const DQT& internalUnsignedInt() const { return unsignedIntCast_.get().type; }
  const translator::compiler::il::QTKind<DQT>& intCast() const { return intCast_; }
  const translator::compiler::il::QTKind<DQT>& unsignedIntCast() const {
    return unsignedIntCast_.get();
  }

private:
  DQT intType_;
  TypeLookup lookup_;
  common::Lazy<std::int64_t> intSize_;
  common::Lazy<int> intRank_;
  translator::compiler::il::QTKind<DQT> intCast_;
  common::Lazy<translator::compiler::il::QTKind<DQT>> unsignedIntCast_;
};

// An unnamed 64-bit double made by the debugger, whatever the target's own
// double, and its floating cast annotation.
const DQT& internalDouble();
const translator::compiler::il::QTKind<DQT>& doubleCast();

namespace conversion_detail {
// The size a Float type proper carries, when the type without its typedefs
// is one.
std::optional<std::int64_t> floatSize(const DQT& type);
// Whether the type without its typedefs is the unnamed 64-bit long double.
bool isUnnamedLongDouble(const DQT& type);
// The cast kind of a conversion to a floating type from the source type.
translator::clang::CastKind toFloatingKind(const DQT& source);
// The unnamed unsigned type of the signed type's size, or "no unsigned type
// of N bits for 'T'" when there is no unsigned type of that size.
std::expected<DQT, std::string> unsignedCounterpart(const TypeLookup& lookup, const DQT& type);
} // namespace conversion_detail

// The builder of an operator's node from its type and its two operands.
template <typename A>
using BinaryNodeBuilder = std::function<translator::compiler::il::Tree<A>(
    const DQT&, translator::compiler::il::Tree<A>, translator::compiler::il::Tree<A>)>;

// The tree with the integer promotion: a Cast to int when it is an integer
// type narrower than int; a Cast to the internal unsigned int when it is as
// wide as int with a lower rank; otherwise the tree itself.
template <typename A>
translator::compiler::il::Tree<A> promoteInteger(const OperandConversions& conversions,
                                                 translator::compiler::il::Tree<A> tree) {
  namespace il = translator::compiler::il;
  const DQT type = il::nodeType(tree);
  if (!translator::compiler::integralType(type))
    return tree;
  const std::int64_t size = conversions.lookup().typeSize(type);
  if (size < conversions.intSize())
    return il::Unary<A>{il::NodeLabel::Cast, conversions.intCast(), std::move(tree)};
  if (size == conversions.intSize() &&
      conversions.intRank() > integerRank(conversions.lookup(), type))
    return il::Unary<A>{il::NodeLabel::Cast, conversions.unsignedIntCast(), std::move(tree)};
  return tree;
}

// The unary node built from its parts, with the integer promotion.
template <typename A>
translator::compiler::il::Tree<A> promotedUnary(const OperandConversions& conversions,
                                                translator::compiler::il::NodeLabel label, A attr,
                                                translator::compiler::il::Tree<A> child) {
  return promoteInteger<A>(
      conversions, translator::compiler::il::Unary<A>{label, std::move(attr), std::move(child)});
}

// What the continuation makes of the promoted operand and its type: an
// integer type narrower than int cast to int, a 32-bit floating type cast to
// the internal double; any other operand unchanged, with its type as
// annotated.
template <typename A, typename Continuation>
auto promoteOperand(const OperandConversions& conversions, const Continuation& continuation,
                    translator::compiler::il::Tree<A> operand) {
  namespace il = translator::compiler::il;
  const DQT type = il::nodeType(operand);
  if (translator::compiler::integralType(type) &&
      conversions.lookup().typeSize(type) < conversions.intSize())
    return continuation(
        conversions.intType(),
        il::Tree<A>(il::Unary<A>{il::NodeLabel::Cast, conversions.intCast(), std::move(operand)}));
  if (conversion_detail::floatSize(type) == 32)
    return continuation(
        internalDouble(),
        il::Tree<A>(il::Unary<A>{il::NodeLabel::Cast, doubleCast(), std::move(operand)}));
  return continuation(type, std::move(operand));
}

// The shift node the builder makes of the operands, each promoted on its
// own; its type is the promoted left operand's.
template <typename A>
translator::compiler::il::Tree<A> promoteShiftOperands(const OperandConversions& conversions,
                                                       const BinaryNodeBuilder<A>& build,
                                                       translator::compiler::il::Tree<A> left,
                                                       translator::compiler::il::Tree<A> right) {
  using Tree = translator::compiler::il::Tree<A>;
  const auto promoted = [&](Tree operand) {
    return promoteOperand<A>(
        conversions, [](const DQT&, Tree tree) { return tree; }, std::move(operand));
  };
  Tree promotedLeft = promoted(std::move(left));
  Tree promotedRight = promoted(std::move(right));
  const DQT type = translator::compiler::il::nodeType(promotedLeft);
  return build(type, std::move(promotedLeft), std::move(promotedRight));
}

namespace conversion_detail {

template <typename A>
translator::compiler::il::Tree<A> castTo(const DQT& type, translator::clang::CastKind kind,
                                         translator::compiler::il::Tree<A> tree) {
  namespace il = translator::compiler::il;
  return il::Unary<A>{il::NodeLabel::Cast, il::QTKind<DQT>{type, kind}, std::move(tree)};
}

// The floating rules: the node over the operands when either is floating;
// otherwise nothing, with both operands left as they were.
template <typename A>
std::optional<translator::compiler::il::Tree<A>>
convertFloating(const BinaryNodeBuilder<A>& build, translator::compiler::il::Tree<A>& left,
                translator::compiler::il::Tree<A>& right) {
  namespace il = translator::compiler::il;
  const DQT leftType = il::nodeType(left);
  const DQT rightType = il::nodeType(right);
  const auto leftWins = [&] {
    return build(leftType, std::move(left),
                 castTo<A>(leftType, toFloatingKind(rightType), std::move(right)));
  };
  const auto rightWins = [&] {
    return build(rightType, castTo<A>(rightType, toFloatingKind(leftType), std::move(left)),
                 std::move(right));
  };
  if (isUnnamedLongDouble(leftType))
    return leftWins();
  if (isUnnamedLongDouble(rightType))
    return rightWins();
  const auto leftSize = floatSize(leftType);
  const auto rightSize = floatSize(rightType);
  for (const std::int64_t size : {64, 32}) {
    if (leftSize == size)
      return leftWins();
    if (rightSize == size)
      return rightWins();
  }
  return std::nullopt;
}

// The integer rules over the promoted operands.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
convertPromoted(const OperandConversions& conversions, const BinaryNodeBuilder<A>& build,
                translator::compiler::il::Tree<A> left, translator::compiler::il::Tree<A> right) {
  namespace c = translator::compiler;
  const DQT leftType = c::il::nodeType(left);
  const DQT rightType = c::il::nodeType(right);
  constexpr translator::clang::CastKind integral = translator::clang::CastKind::IntegralCast;
  const TypeLookup& lookup = conversions.lookup();
  const int leftRank = integerRank(lookup, leftType);
  const int rightRank = integerRank(lookup, rightType);
  // The type model takes an int and a long of one size for one type; C
  // does not, and their ranks tell them apart.
  if (leftType == rightType && leftRank == rightRank)
    return build(leftType, std::move(left), std::move(right));
  const bool leftSigned = c::isSigned(leftType);
  if (leftSigned == c::isSigned(rightType)) {
    if (leftRank > rightRank)
      return build(leftType, std::move(left), castTo<A>(leftType, integral, std::move(right)));
    return build(rightType, castTo<A>(rightType, integral, std::move(left)), std::move(right));
  }
  // The signed and the unsigned operand keep their sides; one of them is
  // converted to the other's type.
  const DQT& signedType = leftSigned ? leftType : rightType;
  const DQT& unsignedType = leftSigned ? rightType : leftType;
  const auto convertLeft = [&](const DQT& type) {
    return build(type, castTo<A>(type, integral, std::move(left)), std::move(right));
  };
  const auto convertRight = [&](const DQT& type) {
    return build(type, std::move(left), castTo<A>(type, integral, std::move(right)));
  };
  if ((leftSigned ? rightRank : leftRank) >= (leftSigned ? leftRank : rightRank))
    return leftSigned ? convertLeft(unsignedType) : convertRight(unsignedType);
  if (lookup.typeSize(signedType) > lookup.typeSize(unsignedType))
    return leftSigned ? convertRight(signedType) : convertLeft(signedType);
  const auto counterpart = unsignedCounterpart(lookup, signedType);
  if (!counterpart)
    return std::unexpected(counterpart.error());
  return build(*counterpart, castTo<A>(*counterpart, integral, std::move(left)),
               castTo<A>(*counterpart, integral, std::move(right)));
}

} // namespace conversion_detail

// The usual arithmetic conversions: the node the builder makes of the
// common type and the two operands, each converted to it where needed.
// A floating operand decides first, on the operands as they are (an unnamed
// long double, then any 64-bit, then any 32-bit floating type, the left
// before the right); otherwise both are promoted and the integer rules
// decide by equality, signedness, rank and size. The one failure is a signed
// operand of a size that has no unsigned type, where both would become it.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
convertArithmeticTrees(const OperandConversions& conversions, const BinaryNodeBuilder<A>& build,
                       translator::compiler::il::Tree<A> left,
                       translator::compiler::il::Tree<A> right) {
  if (auto floating = conversion_detail::convertFloating<A>(build, left, right))
    return std::move(*floating);
  translator::compiler::il::Tree<A> promotedLeft = promoteInteger<A>(conversions, std::move(left));
  translator::compiler::il::Tree<A> promotedRight =
      promoteInteger<A>(conversions, std::move(right));
  return conversion_detail::convertPromoted<A>(conversions, build, std::move(promotedLeft),
                                               std::move(promotedRight));
}

// The same with the left operand given as the parts of a unary node.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string> convertArithmeticOperands(
    const OperandConversions& conversions, translator::compiler::il::Tree<A> right,
    translator::compiler::il::NodeLabel label, A attr, translator::compiler::il::Tree<A> child,
    const BinaryNodeBuilder<A>& build) {
  namespace il = translator::compiler::il;
  return convertArithmeticTrees<A>(
      conversions, build, il::Tree<A>(il::Unary<A>{label, std::move(attr), std::move(child)}),
      std::move(right));
}

} // namespace vornale::debugger::expression
