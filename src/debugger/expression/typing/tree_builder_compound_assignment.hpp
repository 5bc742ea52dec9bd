#pragma once
// The assignment node of "+=" ... "^=": the operation is typed by the
// type checker's rule for the operator, with the target's value as its left
// operand, and repacked into one assignment node that stores to the
// target's address.

#include "common/expression/operator.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/typing/tree_builder_checks.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace vornale::debugger::expression {

namespace tree_builder_line {
// The typed operation of a compound assignment to an object is no binary
// node.
inline constexpr std::string_view compoundObjectOperation = "507";
// The same for a compound assignment to a field.
inline constexpr std::string_view compoundFieldOperation = "510";
} // namespace tree_builder_line

inline constexpr std::string_view invalidLvalueMessage = "invalid lvalue";

// A step applied to a typed operation before it is taken apart.
template <typename A>
using TreeStep =
    std::function<translator::compiler::il::Tree<A>(const translator::compiler::il::Tree<A>&)>;

// The rule that types a binary operator over two operands.
template <typename A>
using OperationRule = std::function<std::expected<translator::compiler::il::Tree<A>, std::string>(
    common::expression::Op, translator::compiler::il::Tree<A>, translator::compiler::il::Tree<A>)>;

// One of the assignment patterns AddAsg ... XorAsg: from the target type,
// the type of the operation's left operand, the operation's type, the
// store target and the converted right operand.
template <typename A>
using AssignmentPattern = std::function<translator::compiler::il::Tree<A>(
    DQT, DQT, DQT, translator::compiler::il::Tree<A>, translator::compiler::il::Tree<A>)>;

// The step that hands the operation on as it is.
template <typename A>
translator::compiler::il::Tree<A> sameTree(const translator::compiler::il::Tree<A>& tree) {
  return tree;
}

// The assignment node for op over the target and the right operand. The
// target is an object Deref t A, stored to at A and read as itself, or a
// field FieldAccess ft (Deref s A), stored to at FieldAccess ft A and read
// as Deref ft A; anything else is "invalid lvalue", before any type is
// looked at. The rule types op over the read and the right operand; its
// failure is the result. The unwrapped operation must be a binary node:
// the assignment keeps the types of its left operand and of itself and its
// right operand as converted. Any other tree is an internal failure.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
buildCompoundAssignment(const TreeStep<A>& unwrap, const OperationRule<A>& rule,
                        const AssignmentPattern<A>& pattern, common::expression::Op op,
                        const translator::compiler::il::Tree<A>& target,
                        const translator::compiler::il::Tree<A>& right) {
  namespace il = translator::compiler::il;
  const auto assign = [&](const DQT& targetType, const il::Tree<A>& read, const il::Tree<A>& store,
                          std::string_view line) -> std::expected<il::Tree<A>, std::string> {
    const auto operation = rule(op, read, right);
    if (!operation)
      return std::unexpected(operation.error());
    const il::Tree<A> unwrapped = unwrap(*operation);
    const auto* binary = std::get_if<il::Binary<A>>(&unwrapped.node());
    if (!binary)
      treeBuilderInternalError(line, "Binary attr left right");
    return pattern(targetType, il::nodeType(binary->left), il::typeOf(binary->attr), store,
                   binary->right);
  };
  if (const auto object = il::matchDeref(target)) {
    const auto& [type, address] = *object;
    return assign(type, target, address, tree_builder_line::compoundObjectOperation);
  }
  if (const auto field = il::matchFieldAccess(target)) {
    const auto& [fieldType, holder, index, extracted] = *field;
    if (const auto record = il::matchDeref(holder)) {
      const il::Tree<A>& address = std::get<1>(*record);
      return assign(fieldType, il::pattern::Deref<A>(fieldType, address),
                    il::pattern::FieldAccess<A>(fieldType, address, index, extracted),
                    tree_builder_line::compoundFieldOperation);
    }
  }
  return std::unexpected(std::string(invalidLvalueMessage));
}

} // namespace vornale::debugger::expression
