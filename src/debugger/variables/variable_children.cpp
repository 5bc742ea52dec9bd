/*
 * Turns an array or record object into a parent with child objects the first time it is listed.
 * childExpressions derives suffixes and expressions from the parent's type, childName picks names
 * that are free, and newChild types and evaluates the results in the parent's frame. The new nodes
 * go into a copy of the table, which is returned with the parent, so a refusal leaves the caller's
 * table as it was. Once the parent has successors in the tree, a further listing returns the table
 * unchanged.
 */
#include "debugger/variables/variable.hpp"

#include "common/expression/operator.hpp"
#include "common/show.hpp"
#include "common/symbol.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "translator/compiler/type.hpp"

#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger {
namespace {

namespace c = translator::compiler;
using expression::DQT;
using expression::Variable;
using Reg = target::TargetRegister;
using Parsed = expression::ExpressionPtr<Reg>;
using ChildrenOutcome = std::expected<std::vector<std::pair<std::string, Parsed>>, std::string>;

// The parent's expression is shared, not rebuilt, so nested children form a chain of nodes over
// the same root. The index becomes a literal without a suffix, as if typed by hand: index 1 of arr
// reads as arr[1].
Parsed subscript(const Parsed& parent, std::uint64_t index) {
  return std::make_shared<const expression::ParsedExpression<Reg>>(expression::TermBinary<Reg>{
      common::expression::Op::Subscript, parent,
      std::make_shared<const expression::ParsedExpression<Reg>>(
          expression::TermLitInt{std::nullopt, static_cast<std::int64_t>(index)})});
}

// The name is interned because a symbol term holds the interned form; the result reads as
// parent.name.
Parsed member(const Parsed& parent, const std::string& name) {
  return std::make_shared<const expression::ParsedExpression<Reg>>(
      expression::TermBinary<Reg>{common::expression::Op::Dot, parent,
                                  std::make_shared<const expression::ParsedExpression<Reg>>(
                                      expression::TermSymbol{common::intern(name)})});
}

// The suffixes and expressions of the children a value of the type has, in
// order; none for a type without children.
ChildrenOutcome childExpressions(const VarEvalContext& context,
                                 const expression::EvalContext<Reg>& scope,
                                 const Variable& parent) {
  // Requires a parent with a type; varListChildren refuses one without before it calls this.
  const DQT& type = *parent._varType;
  const auto part = c::typePart(type);
  std::vector<std::pair<std::string, Parsed>> children;
  if (const auto* array = std::get_if<c::Array<expression::TypeAnnotation>>(&part)) {
    // An array of incomplete or variable size has no constant count and is listed as its first
    // element alone, so int[] gives the single child 0.
    const auto* length = std::get_if<c::ArraySizeConst>(&array->size);
    const std::uint64_t count = length ? length->elementCount : 1;
    // The length comes from the debug information: bounded before anything
    // is made for it.
    if (count > static_cast<std::uint64_t>(maxVarChildren))
      return std::unexpected("too many children: " + std::to_string(count));
    for (std::uint64_t i = 0; i < count; ++i)
      children.emplace_back(std::to_string(i), subscript(parent._varParsedExpr, i));
    return children;
  }
  // Scalars and pointers end here with an empty list, which is a success and not an error.
  if (!std::holds_alternative<c::Struct>(part) && !std::holds_alternative<c::Union>(part) &&
      !std::holds_alternative<c::Class>(part))
    return children;
  // A record needs the debug information of the parent's scope; without it the listing is refused
  // rather than shown as empty.
  const auto layout = varRecordLayout(context.dconf, scope.debugInfo.get(), type);
  if (!layout)
    return std::unexpected("no record layout for type " + common::show(type));
  // Several unnamed members can carry the same field name here; childName tells them apart later.
  for (const auto& [index, field] : layout->topLayout.fdrMap)
    children.emplace_back(field.fieldDefinition.fieldName,
                          member(parent._varParsedExpr, field.fieldDefinition.fieldName));
  return children;
}

// P.s, or P.s$k for the smallest k that is free.
std::string childName(const std::string& parent, const std::string& suffix, const Variables& table,
                      const std::set<std::string>& listed) {
  const std::string plain = parent + "." + suffix;
  // A name may be held by any object in the table, not just a sibling, or by a child made earlier
  // in the same listing.
  const auto taken = [&](const std::string& name) {
    return table._varMap.contains(name) || listed.contains(name);
  };
  if (!taken(plain))
    return plain;
  // With pt.a and pt.a$0 taken, k = 0 fails and k = 1 gives pt.a$1. The loop ends because finitely
  // many names are taken.
  for (std::int64_t k = 0;; ++k)
    if (const std::string numbered = plain + "$" + std::to_string(k); !taken(numbered))
      return numbered;
}

// Builds one child that inherits frame, frozen state, format and language from its parent, and
// gives it a first value if it can be evaluated.
Variable newChild(const VarEvalContext& context, const expression::EvalContext<Reg>& scope,
                  const Variable& parent, std::string name, std::string suffix, Parsed parsed) {
  // A typed tree is kept just for children of a parent that keeps one. If typing fails the pointer
  // stays null and the child is still made.
  std::shared_ptr<const expression::TypedTree> tree;
  if (parent._varExpr)
    if (auto built = expression::buildTree(context.dconf, scope, *parsed))
      tree = std::make_shared<const expression::TypedTree>(*std::move(built));
  Variable child{._varName = std::move(name),
                 ._varSuffix = std::move(suffix),
                 ._varFrame = parent._varFrame,
                 ._varParsedExpr = std::move(parsed),
                 ._varExpr = std::move(tree),
                 ._varFrozen = parent._varFrozen,
                 ._varUpdateRange = std::nullopt,
                 ._varFormat = parent._varFormat,
                 ._varChanged = false,
                 ._varTypeChanged = false,
                 ._varValue = std::unexpected(std::string("unknown")),
                 ._varType = std::nullopt,
                 ._varLanguage = parent._varLanguage};
  // A new child's first value is no change for an update to report.
  if (auto evaluated = varEvaluate(context, child, std::nullopt)) {
    Variable first = std::move(evaluated->first);
    first._varChanged = false;
    first._varTypeChanged = false;
    return first;
  }
  // Evaluation failed, so the child keeps the placeholder value "unknown" and has no type; listing
  // its own children then fails with that text.
  return child;
}

} // namespace

std::expected<ModifiedVariable, std::string>
varListChildren(const VarEvalContext& context, const std::string& name, const Variables& table) {
  const auto node = varLookup(name, table);
  if (!node)
    return std::unexpected(node.error());
  const Variable& parent = asVariable(node->label);
  // Children exist already: making them again would find their own names taken and add duplicates
  // with $ suffixes.
  if (!node->successors.empty())
    return ModifiedVariable{{node->node, parent}, table};
  // A failed evaluation leaves no type, so its error is the more useful answer; "unknown type" is
  // for an object with a value but no type.
  if (!parent._varType)
    return std::unexpected(parent._varValue ? std::string("unknown type")
                                            : parent._varValue.error());
  // Laid out and typed in the parent's frame, where it is evaluated.
  const expression::EvalContext<Reg> scope = varScope(context, parent);
  const auto expressions = childExpressions(context, scope, parent);
  if (!expressions)
    return std::unexpected(expressions.error());
  Variables listed = table;
  // Names given in this pass. childName is handed the original table, which lacks the new
  // children, so this set is what keeps siblings apart.
  std::set<std::string> names;
  // Raised before use, so with 2 as the largest node the children get 3, 4 and so on.
  common::Node next = table._varTree.maxNode().value_or(0);
  for (const auto& [suffix, parsed] : *expressions) {
    std::string childNameText = childName(parent._varName, suffix, table, names);
    names.insert(childNameText);
    Variable child = newChild(context, scope, parent, std::move(childNameText), suffix, parsed);
    ++next;
    listed._varMap.emplace(child._varName, next);
    listed._varTree.insertNode(next, std::move(child));
    listed._varTree.insertEdge(node->node, next, {});
  }
  return ModifiedVariable{{node->node, parent}, std::move(listed)};
}

} // namespace vornale::debugger
