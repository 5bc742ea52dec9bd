#include "debugger/variables/variable.hpp"

#include "debugger/expression/typing/tree_builder_binary.hpp"
#include "debugger/expression/typing/tree_builder_terms.hpp"
#include "translator/compiler/il/cast.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <utility>

namespace vornale::debugger {

std::expected<ModifiedVariable, std::string>
varAssign(const VarEvalContext& context, const std::string& name,
          const expression::ExpressionPtr<target::TargetRegister>& value, const Variables& table) {
  namespace il = translator::compiler::il;
  using A = expression::ExpressionAttribute;
  const auto step =
      [&](const expression::VarNode&,
          const expression::Variable& object) -> std::expected<StoredVariable, std::string> {
    // A frame-bound object's expression means what it means in its frame.
    const auto own =
        expression::buildTree(context.dconf, varScope(context, object), *object._varParsedExpr);
    if (!own)
      return std::unexpected(own.error());
    const auto deref = il::matchDeref(own->tree);
    const bool reg = !deref && il::matchLoadRegister(own->tree);
    if (!deref && !reg)
      return std::unexpected(std::string("variable not an lvalue"));
    // The value means what it means in the command's frame, as GDB reads it
    // in the frame that the command selects.
    auto [commandView, commandScope] = varCommandFrameReading(context);
    const auto assigned = expression::buildTree(context.dconf, commandScope, *value);
    if (!assigned)
      return std::unexpected(assigned.error());
    // The object is written where it reads: in its own frame, whatever
    // frame the command names. A register object whose own frame is not at
    // this stop (frame 0 went to another function at the same depth by a
    // tail jump or a bank switch) is written in the frame the command
    // names, as the IDE's Registers view writes the rows of the frame it
    // shows.
    auto where = xvarEvaluate(context, object, std::nullopt);
    if (!where && reg && context.frameNamed && context.commandFrame)
      where = VarEvaluationInputs{context.commandFrame->frameView, context.core,
                                  context.newEvalContext(context.commandFrame->frameLocation),
                                  object._varParsedExpr, own->tree};
    if (!where)
      return std::unexpected(where.error());
    const auto assignedValue = varInputsValue(
        context, VarEvaluationInputs{std::move(commandView), context.core, std::move(commandScope),
                                     value, assigned->tree});
    // A value that cannot be had writes nothing: it refuses a register's
    // command, as a write that the register refuses does, and is the outcome
    // of any other object's store, as the failure of any evaluation of an
    // object is its value.
    if (!assignedValue) {
      if (reg)
        return std::unexpected(assignedValue.error());
      return setVarValue(context.dconf, context.evalContext, object,
                         std::unexpected(assignedValue.error()));
    }
    auto store = [&]() -> std::expected<expression::ExpressionTree, std::string> {
      expression::ExpressionTree stored = expression::valueLeaf(*assignedValue);
      // A register (the Registers view's rows, a flag) is written as the
      // expression "$a = value" writes it, so that it keeps what fits its
      // width and the object holds the value the register then has.
      if (reg)
        return expression::buildSimpleAssignment<A>(own->tree, stored);
      const auto& [type, address] = *deref;
      // C's assignment converts the value to the object's type; the store
      // itself writes the bits it is given.
      if (const expression::DQT valueType = il::nodeType(stored); !(valueType == type))
        stored = il::pattern::Cast<A>(type, il::castKind(type, valueType), std::move(stored));
      return il::pattern::Store<A>(type, address, std::move(stored));
    }();
    if (!store)
      return std::unexpected(store.error());
    where->parsed = value;
    where->tree = *std::move(store);
    auto written = setVarValue(context.dconf, context.evalContext, object,
                               evaluateVarInputs(context, *where, object._varFormat));
    // A write that the register refuses writes nothing and refuses the
    // command.
    if (reg && !written.first._varValue)
      return std::unexpected(written.first._varValue.error());
    return written;
  };
  return modifyVar(name, step, table);
}

} // namespace vornale::debugger
