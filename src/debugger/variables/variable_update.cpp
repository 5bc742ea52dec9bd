#include "debugger/variables/variable.hpp"

#include "common/exception.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace vornale::debugger {
namespace {

using expression::ChangedVariable;
using expression::Variable;

// The node's children in ascending node number.
std::vector<common::Node> childrenOf(const expression::VarNode& node) {
  std::vector<common::Node> children;
  children.reserve(node.successors.size());
  for (const auto& [label, child] : node.successors)
    children.push_back(child);
  std::sort(children.begin(), children.end());
  return children;
}

// The children within the object's update range: positions from to to,
// both included; all of them without a range.
std::vector<common::Node> selectedChildren(const Variable& object,
                                           std::vector<common::Node> children) {
  if (!object._varUpdateRange)
    return children;
  const auto [from, to] = *object._varUpdateRange;
  const std::int64_t count = to - from + 1;
  const std::int64_t size = static_cast<std::int64_t>(children.size());
  if (count <= 0 || from >= size)
    return {};
  const std::int64_t first = std::max<std::int64_t>(from, 0);
  const std::int64_t last = std::min(size, first + count);
  return {children.begin() + first, children.begin() + last};
}

// Brings the node and its subtree up to date in the one table of the
// update: a node's label is replaced in place, so that no whole table is
// copied per object. The objects visited (not skipped as frozen) are added
// to `visited`. A frozen object is skipped unless the update names it
// (`named`): only an update of the object itself updates it, as in GDB.
void visitVar(const VarEvalContext& context, common::Node node, bool named, Variables& table,
              std::vector<common::Node>& visited) {
  const auto found = table._varTree.context(node);
  if (!found || std::holds_alternative<expression::VariableRoot>(found->label))
    common::internalError("visitVar: a node that is no object: " + std::to_string(node));
  const Variable& object = asVariable(found->label);
  if (object._varFrozen && !named)
    return;
  visited.push_back(node);
  if (!varLeaf(found->label)) {
    const std::vector<common::Node> selected =
        selectedChildren(object, childrenOf(expression::VarNode{*found}));
    for (auto child = selected.rbegin(); child != selected.rend(); ++child)
      visitVar(context, *child, false, table, visited);
    return;
  }
  auto evaluated = varEvaluate(context, object, std::nullopt);
  StoredVariable stored = evaluated ? *std::move(evaluated)
                                    : setVarValue(context.dconf, context.evalContext, object,
                                                  std::unexpected(std::move(evaluated).error()));
  table._varTree.insertNode(node, std::move(stored.first));
  // A reset rebuilds the table: only worth it when there are children to go.
  if (stored.second != &noResetChildren && !found->successors.empty())
    table = stored.second(node, table);
}

ChangedVariable changeOf(const Variable& object) {
  const bool inScope = object._varValue.has_value();
  return ChangedVariable{
      .changedVar = object,
      .changedInScope = inScope ? expression::VarScope{expression::InScope{}}
                                : expression::VarScope{expression::NotInScope{}},
      .changedValue =
          inScope ? std::expected<expression::VarValue, std::string>(object._varValue->first)
                  : std::unexpected(object._varValue.error()),
      .changedNewType = object._varTypeChanged ? object._varType : std::nullopt,
      .changedNewNumChildren = std::nullopt,
  };
}

} // namespace

std::optional<std::string> varUpdateRefusal(const std::string& name, const Variables& table) {
  const auto entry = table._varMap.find(name);
  const auto node =
      entry == table._varMap.end() ? std::nullopt : table._varTree.context(entry->second);
  if (!node || node->predecessors.size() != 1)
    return "no such variable: " + name;
  if (node->predecessors.front().second != rootNode)
    return "not a root variable: " + name;
  return std::nullopt;
}

std::expected<std::pair<std::vector<ChangedVariable>, Variables>, std::string>
varUpdate(const VarEvalContext& context, const std::optional<std::string>& name,
          const Variables& table) {
  if (name)
    if (auto error = varUpdateRefusal(*name, table))
      return std::unexpected(std::move(*error));
  Variables updated = table;
  std::vector<common::Node> visited;
  if (name) {
    visitVar(context, table._varMap.at(*name), true, updated, visited);
  } else if (const auto root = table._varTree.context(rootNode)) {
    const std::vector<common::Node> roots = childrenOf(expression::VarNode{*root});
    for (auto object = roots.rbegin(); object != roots.rend(); ++object)
      visitVar(context, *object, false, updated, visited);
  }
  // Only the objects the update visited are reported, in ascending node
  // number; the marks of the others stay for their own updates.
  std::sort(visited.begin(), visited.end());
  std::vector<ChangedVariable> changes;
  for (const common::Node node : visited) {
    const auto* label = updated._varTree.label(node);
    const auto* object = label ? std::get_if<Variable>(label) : nullptr;
    if (!object || (!object->_varChanged && !object->_varTypeChanged))
      continue;
    if (object->_varChanged)
      changes.push_back(changeOf(*object));
    Variable cleared = *object;
    cleared._varChanged = false;
    cleared._varTypeChanged = false;
    updated._varTree.insertNode(node, std::move(cleared));
  }
  return std::pair{std::move(changes), std::move(updated)};
}

} // namespace vornale::debugger
