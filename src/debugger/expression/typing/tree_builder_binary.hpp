#pragma once
// The type checker's general rule for a binary operator over two built
// operands: the operand tests of C, the conversions C prescribes, and the
// operator's node; comparisons, simple assignment and the compound
// assignments included. Every operator that is no binary operator of C is
// refused with "'op' invalid types L and R".

#include "common/expression/operator.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/tree_builder_checks.hpp"
#include "debugger/expression/typing/tree_builder_comparison.hpp"
#include "debugger/expression/typing/tree_builder_compound_assignment.hpp"
#include "debugger/expression/typing/tree_builder_conversions.hpp"
#include "translator/compiler/il/cast.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace vornale::debugger::expression {

// The operator's text as messages show it; Subscript, which has no
// operator text, is written "[]".
std::string_view messageOperatorText(common::expression::Op op);

namespace binary_detail {

// "'" + the operator's text + "' invalid types " + the two type texts,
// unquoted, joined by " and ".
std::string invalidTypesMessage(common::expression::Op op, const DQT& left, const DQT& right);

// "incompatible types in assignment " + the target's and the value's type
// texts joined by " and ".
std::string incompatibleAssignmentMessage(const DQT& target, const DQT& value);

template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
invalidTypes(common::expression::Op op, const translator::compiler::il::Tree<A>& left,
             const translator::compiler::il::Tree<A>& right) {
  namespace il = translator::compiler::il;
  return std::unexpected(invalidTypesMessage(op, il::nodeType(left), il::nodeType(right)));
}

// The value converted to the type by the kind castKind gives, even when it
// has the type already.
template <typename A>
translator::compiler::il::Tree<A> convertedTo(const DQT& type,
                                              translator::compiler::il::Tree<A> value) {
  namespace il = translator::compiler::il;
  const translator::clang::CastKind kind = il::castKind(type, il::nodeType(value));
  return il::pattern::Cast<A>(type, kind, std::move(value));
}

// The store to an object in memory: a scalar value converted to a scalar
// object's type, a record value stored as it is into a record object of an
// equal qualified type; nothing for any other pair of types.
template <typename A>
std::optional<std::expected<translator::compiler::il::Tree<A>, std::string>>
storeToObject(const DQT& type, const translator::compiler::il::Tree<A>& address,
              const translator::compiler::il::Tree<A>& value) {
  namespace c = translator::compiler;
  namespace il = translator::compiler::il;
  const DQT valueType = il::nodeType(value);
  if (c::recordType(type) && c::recordType(valueType)) {
    if (valueType == type)
      return il::pattern::Store<A>(type, address, value);
    return std::unexpected(incompatibleAssignmentMessage(type, valueType));
  }
  if (c::scalarType(type) && c::scalarType(valueType))
    return il::pattern::Store<A>(type, address, convertedTo<A>(type, value));
  return std::nullopt;
}

} // namespace binary_detail

// "=": to an object in memory (Deref t p) at p, by the types of object and
// value; to a field (FieldAccess m (Deref r p)) through FieldAccess m p,
// the value converted to m untested; to a register (LoadRegister) as it
// is, the value neither tested nor converted. Anything else, and an object
// whose types do not fit, is "'=' invalid types ...". A const target is
// written all the same: the debugger writes what the user asks.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
buildSimpleAssignment(const translator::compiler::il::Tree<A>& target,
                      const translator::compiler::il::Tree<A>& value) {
  namespace il = translator::compiler::il;
  if (const auto object = il::matchDeref(target)) {
    const auto& [type, address] = *object;
    if (auto stored = binary_detail::storeToObject<A>(type, address, value))
      return std::move(*stored);
  }
  if (const auto field = il::matchFieldAccess(target))
    if (const auto record = il::matchDeref(std::get<1>(*field))) {
      const auto& [fieldType, holder, index, extracted] = *field;
      return il::pattern::Store<A>(
          fieldType, il::pattern::FieldAccess<A>(fieldType, std::get<1>(*record), index, extracted),
          binary_detail::convertedTo<A>(fieldType, value));
    }
  if (const auto reg = il::matchLoadRegister(target))
    return il::pattern::Store<A>(std::get<0>(*reg), target, value);
  return binary_detail::invalidTypes<A>(common::expression::Op::Store, target, value);
}

template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
buildBinaryOperation(const TreeBuilderEnv& env, common::expression::Op op,
                     translator::compiler::il::Tree<A> left,
                     translator::compiler::il::Tree<A> right);

namespace binary_detail {

template <typename A> using Tree = translator::compiler::il::Tree<A>;
template <typename A> using Result = std::expected<Tree<A>, std::string>;

// The operands tested by the class, then brought to their common type for
// the node.
template <typename A>
Result<A> convertedOperation(const TreeBuilderEnv& env, const ClassTest& test,
                             std::string_view description, const BinaryNodeBuilder<A>& build,
                             Tree<A> left, Tree<A> right) {
  if (const auto checked = checkOperandsClass<A>(test, description, left, right, true); !checked)
    return std::unexpected(checked.error());
  return convertArithmeticTrees<A>(env.conversions(), build, std::move(left), std::move(right));
}

// Each integer operand promoted on its own; the shift has the promoted
// left operand's type.
template <typename A>
Result<A> shift(const TreeBuilderEnv& env, const BinaryNodeBuilder<A>& build, Tree<A> left,
                Tree<A> right) {
  if (const auto checked = checkOperandsClass<A>(translator::compiler::integralType<TypeAnnotation>,
                                                 integerTypesClass, left, right, true);
      !checked)
    return std::unexpected(checked.error());
  return promoteShiftOperands<A>(env.conversions(), build, std::move(left), std::move(right));
}

// && and ||: scalar operands as they are; the node has the type int.
template <typename A>
Result<A> logical(const TreeBuilderEnv& env, translator::compiler::il::NodeLabel label,
                  Tree<A> left, Tree<A> right) {
  namespace il = translator::compiler::il;
  if (const auto checked = checkOperandsClass<A>(translator::compiler::scalarType<TypeAnnotation>,
                                                 scalarTypesClass, left, right, true);
      !checked)
    return std::unexpected(checked.error());
  return Tree<A>(
      il::Binary<A>{label, il::QT<DQT>{env.typeSystem().int_}, std::move(left), std::move(right)});
}

// The compound assignment whose operation is the simple operator, typed by
// the general rule.
template <typename A>
Result<A> compound(const TreeBuilderEnv& env, const AssignmentPattern<A>& pattern,
                   common::expression::Op simple, const Tree<A>& target, const Tree<A>& value) {
  const OperationRule<A> rule = [&env](common::expression::Op op, Tree<A> l, Tree<A> r) {
    return buildBinaryOperation<A>(env, op, std::move(l), std::move(r));
  };
  return buildCompoundAssignment<A>(sameTree<A>, rule, pattern, simple, target, value);
}

} // namespace binary_detail

// The rule by the operator: + and - over arithmetic operands ("compatible
// with '+'" / "'-'"), * and / over arithmetic types, % & | ^ over integer
// types, each in the common type of the usual arithmetic conversions; <<
// and >> over integer types, each operand promoted; && and || over scalar
// types, typed int and unconverted; the comparisons; "," unchecked, typed
// as its right operand; "=" and the ten compound assignments, whose
// operation is typed by this rule again. The operands are never exchanged.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
buildBinaryOperation(const TreeBuilderEnv& env, common::expression::Op op,
                     translator::compiler::il::Tree<A> left,
                     translator::compiler::il::Tree<A> right) {
  namespace il = translator::compiler::il;
  namespace pattern = translator::compiler::il::pattern;
  using common::expression::Op;
  using il::Comparison;
  const auto converted = [&](const ClassTest& test, std::string_view description,
                             const BinaryNodeBuilder<A>& build) {
    return binary_detail::convertedOperation<A>(env, test, description, build, std::move(left),
                                                std::move(right));
  };
  const auto compound = [&](const AssignmentPattern<A>& assignment, Op simple) {
    return binary_detail::compound<A>(env, assignment, simple, left, right);
  };
  const ClassTest arithmetic = translator::compiler::arithmeticType<TypeAnnotation>;
  const ClassTest integral = translator::compiler::integralType<TypeAnnotation>;
  switch (op) {
  case Op::Add: return converted(arithmetic, plusOperandsClass, pattern::Add<A>);
  case Op::Sub: return converted(arithmetic, minusOperandsClass, pattern::Sub<A>);
  case Op::Mul: return converted(arithmetic, arithmeticTypesClass, pattern::Mul<A>);
  case Op::Div: return converted(arithmetic, arithmeticTypesClass, pattern::Div<A>);
  case Op::Mod: return converted(integral, integerTypesClass, pattern::Mod<A>);
  case Op::And: return converted(integral, integerTypesClass, pattern::And<A>);
  case Op::Or: return converted(integral, integerTypesClass, pattern::Or<A>);
  case Op::Xor: return converted(integral, integerTypesClass, pattern::Xor<A>);
  case Op::LeftShift:
    return binary_detail::shift<A>(env, pattern::Shl<A>, std::move(left), std::move(right));
  case Op::RightShift:
    return binary_detail::shift<A>(env, pattern::Shr<A>, std::move(left), std::move(right));
  case Op::LogAnd:
    return binary_detail::logical<A>(env, il::NodeLabel::LAnd, std::move(left), std::move(right));
  case Op::LogOr:
    return binary_detail::logical<A>(env, il::NodeLabel::LOr, std::move(left), std::move(right));
  case Op::LT: return buildRelationalComparison<A>(env, Comparison::LT, left, right);
  case Op::GT: return buildRelationalComparison<A>(env, Comparison::GT, left, right);
  case Op::GE: return buildRelationalComparison<A>(env, Comparison::GE, left, right);
  case Op::LE: return buildRelationalComparison<A>(env, Comparison::LE, left, right);
  case Op::EQ: return buildEqualityComparison<A>(env, Comparison::EQ, left, right);
  case Op::NE: return buildEqualityComparison<A>(env, Comparison::NE, left, right);
  case Op::Comma: {
    DQT type = il::nodeType(right);
    return pattern::Comma<A>(std::move(type), std::move(left), std::move(right));
  }
  case Op::Store: return buildSimpleAssignment<A>(left, right);
  case Op::AddAsg: return compound(pattern::AddAsg<A>, Op::Add);
  case Op::SubAsg: return compound(pattern::SubAsg<A>, Op::Sub);
  case Op::MulAsg: return compound(pattern::MulAsg<A>, Op::Mul);
  case Op::DivAsg: return compound(pattern::DivAsg<A>, Op::Div);
  case Op::ModAsg: return compound(pattern::ModAsg<A>, Op::Mod);
  case Op::AndAsg: return compound(pattern::AndAsg<A>, Op::And);
  case Op::OrAsg: return compound(pattern::OrAsg<A>, Op::Or);
  case Op::XorAsg: return compound(pattern::XorAsg<A>, Op::Xor);
  case Op::ShlAsg: return compound(pattern::ShlAsg<A>, Op::LeftShift);
  case Op::ShrAsg: return compound(pattern::ShrAsg<A>, Op::RightShift);
  default: return binary_detail::invalidTypes<A>(op, left, right);
  }
}

// "+=" and "-=" as operations of their own, the value first: the compound
// assignment typed by the general rule.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
buildAddAssignment(const TreeBuilderEnv& env, const translator::compiler::il::Tree<A>& value,
                   const translator::compiler::il::Tree<A>& target) {
  return binary_detail::compound<A>(env, translator::compiler::il::pattern::AddAsg<A>,
                                    common::expression::Op::Add, target, value);
}

template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
buildSubAssignment(const TreeBuilderEnv& env, const translator::compiler::il::Tree<A>& value,
                   const translator::compiler::il::Tree<A>& target) {
  return binary_detail::compound<A>(env, translator::compiler::il::pattern::SubAsg<A>,
                                    common::expression::Op::Sub, target, value);
}

} // namespace vornale::debugger::expression
