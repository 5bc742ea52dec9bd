#include "debugger/kernel/state.hpp"

#include "debugger/expression/display_expression.hpp"
#include "debugger/expression/tree_builder.hpp"
#include "debugger/kernel/debug_info.hpp"
#include "debugger/location.hpp"
#include "debugger/target/display_expressions.hpp"

#include <memory>
#include <utility>

namespace vornale::debugger::kernel {

namespace {

ConditionEvalContext evalContextAt(const std::shared_ptr<const ValueHistory>& history,
                                   const std::shared_ptr<const ProgramDebugInfo>& debugInfo,
                                   const FullAddress& address) {
  return expression::newEvalContextHistory<translator::target::nut::Reg>(
      history ? *history : noValueHistory, isVar, debugInfo, basicLocation(address));
}

} // namespace

std::int64_t
addDisplayExpression(const std::optional<interaction::DisplayFormatter>& formatter,
                     const expression::ExpressionPtr<translator::target::nut::Reg>& expression,
                     const target::Driver& driver) {
  return target::insertDisplayExpression(
      driver, std::make_shared<const expression::DisplayExpression>(
                  expression::DisplayExpression{true, expression, formatter}));
}

ConditionEvalContext locationEvalContext(const KernelState& state, const FullAddress& address) {
  return evalContextAt(state._valueHistory, state._debugInfo, address);
}

std::function<ConditionEvalContext(FullAddress)> locationEvalContextOf(const KernelState& state) {
  return [history = state._valueHistory, debugInfo = state._debugInfo](FullAddress address) {
    return evalContextAt(history, debugInfo, address);
  };
}

std::string charConverter(const interaction::CharMapping&, std::string text) { return text; }

} // namespace vornale::debugger::kernel
