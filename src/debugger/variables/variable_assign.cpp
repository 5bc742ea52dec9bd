#include "debugger/variables/variable.hpp"

#include "debugger/expression/typing/tree_builder_binary.hpp"
#include "translator/compiler/il/cast.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <utility>

namespace vornale::debugger {

std::expected<ModifiedVariable, std::string>
varAssign(const VarEvalContext& context, const std::string& name,
          const expression::ExpressionPtr<target::TargetRegister>& value, const Variables& table) {
  namespace il = translator::compiler::il;
  using A = expression::ExpressionAttribute;
  // A register written for a named frame is that frame's, as the IDE's
  // Registers view names the frame whose rows it shows.
  const std::optional<Frame> namedFrame =
      context.frameNamed ? context.commandFrame : std::optional<Frame>();
  const auto step =
      [&](const expression::VarNode&,
          const expression::Variable& object) -> std::expected<StoredVariable, std::string> {
    // A frame-bound object's expressions mean what they mean in its frame.
    const auto scope = varScope(context, object);
    const auto own = expression::buildTree(context.dconf, scope, *object._varParsedExpr);
    if (!own)
      return std::unexpected(own.error());
    const auto deref = il::matchDeref(own->tree);
    const bool reg = !deref && il::matchLoadRegister(own->tree);
    if (!deref && !reg)
      return std::unexpected(std::string("variable not an lvalue"));
    const bool inNamedFrame = reg && namedFrame;
    const auto assigned = expression::buildTree(
        context.dconf, inNamedFrame ? context.newEvalContext(namedFrame->frameLocation) : scope,
        *value);
    if (!assigned)
      return std::unexpected(assigned.error());
    // A register (the Registers view's rows, a flag) is written as the
    // expression "$a = value" writes it, so that it keeps what fits its
    // width and the object holds the value the register then has. A write
    // that the register refuses writes nothing and refuses the command.
    if (reg) {
      auto store = expression::buildSimpleAssignment<A>(own->tree, assigned->tree);
      if (!store)
        return std::unexpected(store.error());
      auto written = inNamedFrame
                         ? varEvaluatedIn(context, *namedFrame, object,
                                          VarReplacement{value, std::move(*store)})
                         : varEvaluate(context, object, VarReplacement{value, std::move(*store)});
      if (written && !written->first._varValue)
        return std::unexpected(written->first._varValue.error());
      return written;
    }
    const auto& [type, address] = *deref;
    // C's assignment converts the value to the object's type; the store
    // itself writes the bits it is given.
    expression::ExpressionTree stored = assigned->tree;
    if (const expression::DQT valueType = il::nodeType(stored); !(valueType == type))
      stored = il::pattern::Cast<A>(type, il::castKind(type, valueType), std::move(stored));
    return varEvaluate(context, object,
                       VarReplacement{value, il::pattern::Store<A>(type, address, stored)});
  };
  return modifyVar(name, step, table);
}

} // namespace vornale::debugger
