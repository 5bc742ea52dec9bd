/*
 * Looks up a stored variable object by name and applies one change to it, answering with the
 * object, its node number and a new table, while the caller's table stays as it was. Stored
 * changes go through modifyVar: the operation supplies a step, and the step returns the changed
 * object with a function that decides what becomes of its children. Failures come back as error
 * text in place of a table.
 */
#include "debugger/variables/variable.hpp"

#include <utility>
#include <variant>

namespace vornale::debugger {
namespace {

using expression::Variable;

std::string undefinedVariable(const std::string& name) { return "undefined variable: " + name; }

// The object as an answer shows one without a value: no text at all.
Variable withoutValue(Variable object) {
  object._varValue = std::unexpected(std::string());
  return object;
}

// Whether the object is bound to a frame that the command's thread no
// longer has, or in which its expression no longer types as it did.
bool outOfScope(const VarEvalContext& context, const Variable& object) {
  // The alternative is tested first, so an object that is not bound to a FixedFrame is never out
  // of scope and is not evaluated here.
  return std::holds_alternative<expression::FixedFrame>(object._varFrame) &&
         !xvarEvaluate(context, object, std::nullopt);
}

// A step that changes one field and keeps the children.
template <typename Change> VarModification settingStep(Change change) {
  // The step owns its change, but whatever the change holds by reference, such as the context in
  // varSetFormat, must still be alive when the step runs.
  return [change = std::move(change)](
             const expression::VarNode&,
             const Variable& object) -> std::expected<StoredVariable, std::string> {
    Variable changed = object;
    change(changed);
    return StoredVariable{std::move(changed), noResetChildren};
  };
}

} // namespace

// Both the name and its node must be found, and the root is refused, so callers may pass the
// resulting label to asVariable, which raises an internal error for the root.
std::expected<expression::VarNode, std::string> varLookup(const std::string& name,
                                                          const Variables& table) {
  const auto found = table._varMap.find(name);
  if (found == table._varMap.end())
    return std::unexpected(undefinedVariable(name));
  auto node = table._varTree.context(found->second);
  if (!node || std::holds_alternative<expression::VariableRoot>(node->label))
    return std::unexpected(undefinedVariable(name));
  return expression::VarNode{std::move(*node)};
}

std::expected<ModifiedVariable, std::string>
modifyVar(const std::string& name, const VarModification& step, const Variables& table) {
  const auto node = varLookup(name, table);
  if (!node)
    return std::unexpected(node.error());
  // The step runs before the table is copied, so a refusal leaves nothing half changed.
  auto changed = step(*node, asVariable(node->label));
  if (!changed)
    return std::unexpected(std::move(changed).error());
  auto& [object, reset] = *changed;
  Variables stored = table;
  // Relabelling keeps the node's number and its links in both directions.
  stored._varTree.insertNode(node->node, object);
  // The reset works on the copy that already holds the new label; object may be moved from here
  // because the tree was given its own copy.
  return ModifiedVariable{{node->node, std::move(object)}, reset(node->node, stored)};
}

std::expected<ModifiedVariable, std::string> varSetUpdateRange(const std::string& name,
                                                               std::int64_t from, std::int64_t to,
                                                               const Variables& table) {
  // A pair that is no range clears the stored one and still succeeds: 0 and 1 are kept, while 5
  // and 5, or -1 and 10, leave none.
  return modifyVar(name, settingStep([from, to](Variable& object) {
                     if (from >= 0 && from < to)
                       object._varUpdateRange = std::pair{from, to};
                     else
                       object._varUpdateRange.reset();
                   }),
                   table);
}

std::expected<ModifiedVariable, std::string> varSetFrozen(const std::string& name, bool frozen,
                                                          const Variables& table) {
  return modifyVar(name, settingStep([frozen](Variable& object) { object._varFrozen = frozen; }),
                   table);
}

std::expected<ModifiedVariable, std::string> varSetFormat(const VarEvalContext& context,
                                                          const std::string& name,
                                                          kernel::interaction::Format format,
                                                          const Variables& table) {
  auto modified = modifyVar(name, settingStep([&context, format](Variable& object) {
                              object._varFormat = format;
                              object._varValue = varShownAs(context, object, format);
                            }),
                            table);
  if (modified) {
    // This refers to the answer, not to the object in the returned table, so blanking it leaves
    // the stored outcome and its error text in place.
    Variable& answered = modified->first.second;
    if (!answered._varValue || outOfScope(context, answered))
      answered = withoutValue(std::move(answered));
  }
  return modified;
}

std::expected<ModifiedVariable, std::string>
varEvalExpression(const VarEvalContext& context, const std::string& name, const Variables& table) {
  const auto node = varLookup(name, table);
  if (!node)
    return std::unexpected(node.error());
  const Variable& object = asVariable(node->label);
  // This is checked before modifyVar because the object of a successful step is stored; here only
  // the answer loses its value and the table goes back unchanged.
  if (outOfScope(context, object))
    return ModifiedVariable{{node->node, withoutValue(object)}, table};
  return modifyVar(
      name,
      [&context](const expression::VarNode&, const Variable& found) {
        return varEvaluate(context, found, std::nullopt);
      },
      table);
}

} // namespace vornale::debugger
