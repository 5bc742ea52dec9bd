/*
 * Keeps the tree of variable objects and the name map in step, and reads or replaces single fields
 * of a node's label. Tree entries are immutable and shared between copies of the tree, so a change
 * copies one entry and swaps the pointer in this tree alone. Table operations follow the same
 * pattern: they copy the table they are given, edit the copy and return it. A deletion by name
 * goes from the map to a node number and then through the subtree, updating both structures.
 */
#include "debugger/variables/variable.hpp"

#include "common/exception.hpp"
#include "translator/compiler/type_query.hpp"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vornale::debugger {

namespace expression {

std::optional<VarTree::Context> VarTree::context(common::Node n) const {
  const std::shared_ptr<const Entry>* entry = nodes_.find(n);
  if (entry == nullptr)
    return std::nullopt;
  return Context{adjacency((*entry)->predecessors), n, (*entry)->label,
                 adjacency((*entry)->successors)};
}

const VarLabel* VarTree::label(common::Node n) const {
  const std::shared_ptr<const Entry>* entry = nodes_.find(n);
  // Points into the shared entry; relabelling the node builds another entry and does not alter the
  // one pointed to.
  return entry == nullptr ? nullptr : &(*entry)->label;
}

std::vector<std::pair<common::Node, VarLabel>> VarTree::labNodes() const {
  std::vector<std::pair<common::Node, VarLabel>> labelled;
  labelled.reserve(nodes_.size());
  for (const auto& [n, entry] : nodes_.entries())
    labelled.emplace_back(n, entry->label);
  return labelled;
}

void VarTree::insertNode(common::Node n, VarLabel label) {
  const std::shared_ptr<const Entry>* entry = nodes_.find(n);
  // Starting from a copy of the present entry keeps the node's links when it is relabelled; a new
  // node starts without links.
  Entry relabelled = entry == nullptr ? Entry{} : **entry;
  relabelled.label = std::move(label);
  nodes_.insert_or_assign(n, std::make_shared<const Entry>(std::move(relabelled)));
}

bool VarTree::insertEdge(common::Node from, common::Node to, std::monostate label) {
  // Both ends are checked before either is changed, because changeEntry ignores a missing node and
  // would leave a link recorded at one end only.
  if (!contains(from) || !contains(to))
    return false;
  // Each link is stored twice, as a successor of one node and a predecessor of the other. Linking
  // the same pair again overwrites the record, so no duplicate arises.
  changeEntry(from, [&](Entry& entry) { entry.successors.insert_or_assign(to, label); });
  changeEntry(to, [&](Entry& entry) { entry.predecessors.insert_or_assign(from, label); });
  return true;
}

void VarTree::deleteNode(common::Node n) {
  const std::shared_ptr<const Entry>* found = nodes_.find(n);
  if (found == nullptr)
    return;
  // Holding the entry itself keeps its link lists alive and unchanged while the loops below
  // replace other entries in the map that `found` points into.
  const std::shared_ptr<const Entry> entry = *found;
  for (const auto& [p, label] : entry->predecessors.entries())
    changeEntry(p, [&](Entry& parent) { parent.successors.erase(n); });
  for (const auto& [c, label] : entry->successors.entries())
    changeEntry(c, [&](Entry& child) { child.predecessors.erase(n); });
  nodes_.erase(n);
}

VarTree::Adjacency VarTree::adjacency(const Links& links) {
  Adjacency listed;
  listed.reserve(links.size());
  // The map yields node then label, while an adjacency pair holds label then node.
  for (const auto& [n, label] : links.entries())
    listed.emplace_back(label, n);
  return listed;
}

void VarTree::changeEntry(common::Node n, const std::function<void(Entry&)>& change) {
  const std::shared_ptr<const Entry>* entry = nodes_.find(n);
  if (entry == nullptr)
    return;
  // Other copies of the tree may share this entry, so the change is made on a private copy.
  Entry changed = **entry;
  change(changed);
  nodes_.insert_or_assign(n, std::make_shared<const Entry>(std::move(changed)));
}

} // namespace expression

using expression::Variable;
using expression::VarLabel;

namespace {

// The member pointer selects the field, so one template serves every reader below; an empty result
// means that the label is the root.
template <typename T> std::optional<T> readField(const VarLabel& label, T Variable::*field) {
  if (const auto* object = std::get_if<Variable>(&label))
    return object->*field;
  return std::nullopt;
}

// Works on its own copy of the label, so the caller's label changes only if it was moved in.
template <typename T> VarLabel replaceField(VarLabel label, T Variable::*field, T value) {
  if (auto* object = std::get_if<Variable>(&label))
    object->*field = std::move(value);
  return label;
}

} // namespace

namespace variable_detail {
// The root goes into the tree but not into the map, so no lookup by name can reach it.
Variables emptyVariables() {
  Variables table;
  table._varTree.insertNode(rootNode, expression::VariableRoot{});
  return table;
}
} // namespace variable_detail

// The reference points into the label, which must outlive it.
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

// Two kinds of absence: an empty optional means the root, a null pointer inside it means an object
// that stores no typed tree.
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

// A failed evaluation is still a present result, holding its message; only the root gives an empty
// optional.
std::optional<expression::VarOutcome> varValue(const VarLabel& label) {
  return readField(label, &Variable::_varValue);
}
VarLabel varValue(VarLabel label, expression::VarOutcome value) {
  return replaceField(std::move(label), &Variable::_varValue, std::move(value));
}

expression::VarNode varContext(const std::pair<common::Node, VarLabel>& node,
                               const Variables& table) {
  // The stored label wins over the one passed in, which may be older; the passed one is used only
  // when the node is not in the tree.
  if (auto stored = table._varTree.context(node.first))
    return expression::VarNode{std::move(*stored)};
  return expression::VarNode{{{}, node.first, node.second, {}}};
}

bool varLeaf(const VarLabel& label) {
  const auto& type = asVariable(label)._varType;
  // An unknown type counts as a leaf and must be tested first, since the type query dereferences
  // it.
  return !type || translator::compiler::scalarType(*type);
}

// The subtree's nodes and names go one by one, so that a deletion costs
// what it removes, not what the table holds.
std::pair<RemovedVariables, Variables> deleteVarTree(bool deleteSelf, common::Node node,
                                                     const Variables& table) {
  Variables result = table;
  RemovedVariables removed;
  // An explicit stack in place of recursion: a deep tree of children cannot
  // exhaust the call stack. Each entry is a node and whether it goes.
  std::vector<std::pair<common::Node, bool>> pending{{node, deleteSelf}};
  while (!pending.empty()) {
    // Copied rather than bound by reference, because pop_back destroys the stack entry.
    const auto [at, remove] = pending.back();
    pending.pop_back();
    // Read before the node is deleted, since its label and its links to the children are still
    // needed afterwards. A node not in the tree is skipped, so an unknown start removes nothing.
    const auto context = result._varTree.context(at);
    if (!context)
      continue;
    if (remove) {
      if (const auto name = varName(context->label))
        result._varMap.erase(*name);
      result._varTree.deleteNode(at);
      removed.emplace_back(at, context->label);
    }
    // Descendants go whatever was asked for the start node. With deleteSelf false on node 2 with
    // children 3 and 4, node 2 stays, both children are pushed with true, and two objects are
    // removed.
    for (const auto& [label, child] : context->successors)
      pending.emplace_back(child, true);
  }
  return {std::move(removed), std::move(result)};
}

Variables resetChildren(common::Node node, const Variables& table) {
  return deleteVarTree(false, node, table).second;
}

// Has the same signature as resetChildren so that either can be passed as a ChildrenReset.
Variables noResetChildren(common::Node, const Variables& table) { return table; }

std::pair<std::int64_t, Variables> varDelete(bool childrenOnly, const std::string& name,
                                             const Variables& table) {
  const auto found = table._varMap.find(name);
  if (found == table._varMap.end())
    return {0, table};
  // The flag is inverted: childrenOnly keeps the named object. For an object with two childless
  // children the count is 2 with it and 3 without.
  auto [removed, result] = deleteVarTree(!childrenOnly, found->second, table);
  return {static_cast<std::int64_t>(removed.size()), std::move(result)};
}

} // namespace vornale::debugger
