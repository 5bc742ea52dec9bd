// The answers about variable objects.

#include "debugger/mi/render.hpp"

#include "common/exception.hpp"
#include "common/language.hpp"
#include "common/overloaded.hpp"
#include "debugger/variables/variable.hpp"
#include "translator/compiler/type_show.hpp"

#include <string>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

namespace {

MiValue flagLeaf(bool flag, std::string (*formatter)(bool)) {
  return {MiLeaf{MiLeafBool{flag, formatter}}};
}

// The type's C text, or "N/A" while it is not known.
std::string shownType(const expression::Variable& variable) {
  return variable._varType ? common::show(*variable._varType) : "N/A";
}

std::string expressionText(const ExpressionDisplayContext& context, const DebuggerConfig& config,
                           const expression::Variable& variable) {
  return expression::showExpr<translator::target::nut::Reg>(
      context,
      [show = config.showFullAddress](const FullAddress& address) {
        return show(Interpreter::MI, address);
      },
      *variable._varParsedExpr);
}

// A child's suffix, else the expression's text.
std::string shownExpression(const ExpressionDisplayContext& context, const DebuggerConfig& config,
                            const expression::Variable& variable) {
  return variable._varSuffix ? *variable._varSuffix : expressionText(context, config, variable);
}

const expression::Variable& variableOf(const expression::VarLabel* label) {
  if (label == nullptr)
    common::internalError("variable objects: a child that is not in the graph");
  const auto* variable = std::get_if<expression::Variable>(label);
  if (variable == nullptr)
    common::internalError("variable objects: the root has no value to show");
  return *variable;
}

MiValue changeTuple(PrintValues printValues, const expression::ChangedVariable& change) {
  const expression::Variable& variable = change.changedVar;
  std::vector<MiResult> results = {result("name", stringLeaf(variable._varName))};
  if (printValues != PrintValues::NoValues && change.changedValue && *change.changedValue)
    results.push_back(result("value", stringLeaf(showVarValue(variable))));
  results.push_back(
      result("in_scope",
             std::visit(common::overloaded{
                            [](const expression::InScope&) { return flagLeaf(true, booltf); },
                            [](const expression::NotInScope&) { return flagLeaf(false, booltf); },
                            [](const auto&) { return stringLeaf("invalid"); },
                        },
                        change.changedInScope)));
  // GDB's record has it while the object is valid, also out of scope.
  if (variable._varValue || std::holds_alternative<expression::NotInScope>(change.changedInScope))
    results.push_back(result("type_changed", flagLeaf(change.changedNewType.has_value(), booltf)));
  if (change.changedNewType)
    results.push_back(result("new_type", stringLeaf(common::show(*change.changedNewType))));
  if (change.changedNewNumChildren)
    results.push_back(result("new_num_children", integerLeaf(*change.changedNewNumChildren)));
  results.push_back(result("has_more", flagLeaf(false, bool10)));
  return {MiTuple{std::move(results)}};
}

} // namespace

std::vector<MiResult> variableResults(const RespVariable& answer) {
  const expression::Variable& variable = *answer.variable;
  std::vector<MiResult> results = {result("name", stringLeaf(variable._varName)),
                                   result("numchild", integerLeaf(answer.number)),
                                   result("value", stringLeaf(safeValueString(variable))),
                                   result("type", stringLeaf(shownType(variable)))};
  if (const auto* fixed = std::get_if<expression::FixedFrame>(&variable._varFrame))
    results.push_back(result("thread-id", integerLeaf(fixed->invocation.frameDescThread.value())));
  results.push_back(result("has_more", flagLeaf(false, bool10)));
  return results;
}

std::vector<MiResult> changeListResults(const RespChangeList& answer) {
  MiValueList changes;
  for (const auto& change : answer.changed)
    changes.values.push_back(changeTuple(answer.printValues, *change));
  return {result("changelist", {std::move(changes)})};
}

std::vector<MiResult> expressionResults(const ExpressionDisplayContext& context,
                                        const DebuggerConfig& config,
                                        const expression::Variable& variable) {
  const std::string language(common::languageText(variable._varLanguage).value_or(""));
  return {result("lang", stringLeaf(language)),
          result("exp", stringLeaf(shownExpression(context, config, variable)))};
}

std::vector<MiResult> pathExpressionResults(const ExpressionDisplayContext& context,
                                            const DebuggerConfig& config,
                                            const expression::Variable& variable) {
  return {result("path_expr", stringLeaf(expressionText(context, config, variable)))};
}

std::vector<MiResult> childListResults(const ExpressionDisplayContext& context,
                                       const DebuggerConfig& config,
                                       const RespVarListChildren& answer) {
  const expression::VarNode& parent = *answer.parent;
  const expression::Variable& parentVariable = variableOf(&parent.label);
  const auto total = static_cast<std::int64_t>(parent.successors.size());

  const auto range = answer.range ? answer.range : parentVariable._varUpdateRange;
  std::int64_t from = 0;
  std::int64_t to = total - 1;
  std::vector<MiResult> results;
  if (range && range->first >= 0 && range->second >= 0) {
    from = range->first;
    to = range->second;
    // to + 1 cannot overflow: the bound is compared with the child count.
    if (to < total && total - (to + 1) > 0)
      results.push_back(result("has_more", integerLeaf(total - (to + 1))));
  }
  results.push_back(result("numchild", integerLeaf(total)));

  MiResultList children;
  for (std::int64_t position = from; position <= to && position < total; ++position) {
    const common::Node node = parent.successors[static_cast<std::size_t>(position)].second;
    const expression::Variable& child = variableOf(answer.tree->label(node));
    std::vector<MiResult> tuple;
    if (answer.printValues != PrintValues::NoValues && child._varValue)
      tuple.push_back(result("value", stringLeaf(safeValueString(child))));
    tuple.push_back(result("name", stringLeaf(child._varName)));
    tuple.push_back(result("exp", stringLeaf(shownExpression(context, config, child))));
    const auto childContext = answer.tree->context(node);
    tuple.push_back(result(
        "numchild", integerLeaf(static_cast<std::int64_t>(childContext->successors.size()))));
    tuple.push_back(result("type", stringLeaf(shownType(child))));
    children.results.push_back(result("child", {MiTuple{std::move(tuple)}}));
  }
  results.push_back(result("children", {std::move(children)}));
  return results;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
