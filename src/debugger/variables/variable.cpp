#include "debugger/variables/variable.hpp"

#include "common/exception.hpp"
#include "file/dwarf/die_graph.hpp"
#include "translator/compiler/type_query.hpp"

#include <set>

namespace vornale::debugger {

using expression::Variable;
using expression::VarLabel;

namespace {

template <typename T> std::optional<T> readField(const VarLabel& label, T Variable::*field) {
  if (const auto* object = std::get_if<Variable>(&label))
    return object->*field;
  return std::nullopt;
}

template <typename T> VarLabel replaceField(VarLabel label, T Variable::*field, T value) {
  if (auto* object = std::get_if<Variable>(&label))
    object->*field = std::move(value);
  return label;
}

} // namespace

namespace variable_detail {
Variables emptyVariables() {
  Variables table;
  table._varTree.insertNode(rootNode, expression::VariableRoot{});
  return table;
}
} // namespace variable_detail

const Variable& asVariable(const VarLabel& label) {
  if (const auto* object = std::get_if<Variable>(&label))
    return *object;
  common::internalError("asVariable: the root of the variable objects has no fields");
}

std::optional<std::string> varName(const VarLabel& label) {
  return readField(label, &Variable::_varName);
}
VarLabel varName(VarLabel label, std::string name) {
  return replaceField(std::move(label), &Variable::_varName, std::move(name));
}

std::optional<expression::EvalFrame> varFrame(const VarLabel& label) {
  return readField(label, &Variable::_varFrame);
}
VarLabel varFrame(VarLabel label, expression::EvalFrame frame) {
  return replaceField(std::move(label), &Variable::_varFrame, std::move(frame));
}

std::optional<std::shared_ptr<const expression::TypedTree>> varExpr(const VarLabel& label) {
  return readField(label, &Variable::_varExpr);
}
VarLabel varExpr(VarLabel label, std::shared_ptr<const expression::TypedTree> tree) {
  return replaceField(std::move(label), &Variable::_varExpr, std::move(tree));
}

std::optional<bool> varFrozen(const VarLabel& label) {
  return readField(label, &Variable::_varFrozen);
}
VarLabel varFrozen(VarLabel label, bool frozen) {
  return replaceField(std::move(label), &Variable::_varFrozen, frozen);
}

std::optional<kernel::interaction::Format> varFormat(const VarLabel& label) {
  return readField(label, &Variable::_varFormat);
}
VarLabel varFormat(VarLabel label, kernel::interaction::Format format) {
  return replaceField(std::move(label), &Variable::_varFormat, format);
}

std::optional<expression::VarOutcome> varValue(const VarLabel& label) {
  return readField(label, &Variable::_varValue);
}
VarLabel varValue(VarLabel label, expression::VarOutcome value) {
  return replaceField(std::move(label), &Variable::_varValue, std::move(value));
}

expression::VarNode varContext(const std::pair<common::Node, VarLabel>& node,
                               const Variables& table) {
  if (auto stored = table._varTree.context(node.first))
    return expression::VarNode{std::move(*stored)};
  return expression::VarNode{{{}, node.first, node.second, {}}};
}

bool varLeaf(const VarLabel& label) {
  const auto& type = asVariable(label)._varType;
  return !type || translator::compiler::scalarType(*type);
}

std::pair<RemovedVariables, Variables> deleteVarTree(bool deleteSelf, common::Node node,
                                                     const Variables& table) {
  auto [removed, tree] = file::dwarf::delNodeTree(deleteSelf, node, table._varTree);
  std::set<std::string> names;
  for (const auto& [number, label] : removed)
    if (auto name = varName(label))
      names.insert(std::move(*name));
  Variables result{{}, table.nextVarNumber, std::move(tree)};
  for (const auto& entry : table._varMap)
    if (!names.contains(entry.first))
      result._varMap.insert(result._varMap.end(), entry);
  return {std::move(removed), std::move(result)};
}

Variables resetChildren(common::Node node, const Variables& table) {
  return deleteVarTree(false, node, table).second;
}

Variables noResetChildren(common::Node, const Variables& table) { return table; }

std::pair<std::int64_t, Variables> varDelete(bool childrenOnly, const std::string& name,
                                             const Variables& table) {
  const auto found = table._varMap.find(name);
  if (found == table._varMap.end())
    return {0, table};
  auto [removed, result] = deleteVarTree(!childrenOnly, found->second, table);
  return {static_cast<std::int64_t>(removed.size()), std::move(result)};
}

} // namespace vornale::debugger
