/*
 * Fills a record of callbacks with the type checker, the evaluator and the printer, each fixed to
 * the Nut registers. A caller first obtains a context, then a typed tree from it, and passes both
 * on to evaluation, either directly or inside a compiled condition. The callbacks capture nothing,
 * so the record can be copied and kept freely.
 */
#include "debugger/expression/evaluation/services.hpp"

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/typed_tree.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "object/nut/instruction.hpp"

#include <memory>
#include <string>
#include <utility>

namespace vornale::debugger::expression {

using translator::target::nut::Reg;

namespace {

std::string nutRegisterText(const Reg& reg) {
  return std::string(translator::target::nut::regText(reg));
}

} // namespace

target::ExpressionServices nutExpressionServices() {
  target::ExpressionServices services;
  // The condition brings its own byte order, context, parsed text and tree; the view and the core
  // come from the stop at hand. The three pointers are followed without a test and must be set.
  services.evaluateCondition = [](const target::DebuggerConfig& config,
                                  const kernel::CompiledCondition& condition,
                                  const frame::ViewFunction& view, const target::Core& core) {
    return evaluateExpression(file::dwarf::registerOfOrdinal<Reg>, nutRegisterText, config,
                              condition.endian, view, core, *condition.context, *condition.parsed,
                              condition.tree->tree);
  };
  services.showExpression = [](const target::AddressPrinter& printer,
                               const target::ParsedTargetExpression& expression) {
    return showExpr<Reg>(nutRegisterText, printer, expression);
  };
  services.typeCheck = [](const target::DebuggerConfig& config,
                          const kernel::ConditionEvalContext& context,
                          const target::ParsedTargetExpression& expression)
      -> std::expected<target::TypedTreePtr, std::string> {
    auto tree = buildTree(config, context, expression);
    if (!tree)
      return std::unexpected(std::move(tree.error()));
    // The tree moves into shared, constant storage, so a breakpoint's condition can keep it and
    // evaluate it at stop after stop without checking types again.
    return std::make_shared<const TypedTree>(std::move(*tree));
  };
  services.evaluate =
      [](const target::DebuggerConfig& config, Endian endian, const frame::ViewFunction& view,
         const kernel::ConditionEvalContext& context,
         const target::ParsedTargetExpression& expression, const target::TypedTreePtr& tree) {
        // No core is passed, so this serves expressions that read neither registers nor memory,
        // such as the constant 7. The tree must not be null.
        return evaluateExpression(file::dwarf::registerOfOrdinal<Reg>, nutRegisterText, config,
                                  endian, view, std::nullopt, context, expression, tree->tree);
      };
  services.contextAt = [](const std::function<kernel::ConditionEvalContext(FullAddress)>& contextOf,
                          const FullAddress& address) -> target::ConditionContextPtr {
    // contextOf runs once, now. The result is kept as it is and does not follow later changes in
    // what contextOf would answer.
    return std::make_shared<const kernel::ConditionEvalContext>(contextOf(address));
  };
  return services;
}

} // namespace vornale::debugger::expression
