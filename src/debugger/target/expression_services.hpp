#pragma once
// What run control needs of the expression language: evaluating a
// breakpoint's stored condition on a core and writing a parsed expression
// back as text. The kernel builds the record from the expression modules and
// hands it to run control, which needs none of their code.

#include "debugger/address.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/target/types.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace vornale::debugger::target {

// The value of an evaluated condition, its C type held by pointer as the
// kernel's records hold the types still to come.
using ConditionValue = expression::Value<TargetRegister, std::shared_ptr<const expression::DQT>>;

using AddressPrinter = std::function<std::string(const FullAddress&)>;

struct ExpressionServices {
  // The condition's value on the core, its registers and memory read through
  // the view; or the evaluator's error text.
  std::function<std::expected<ConditionValue, std::string>(const DebuggerConfig&,
                                                           const kernel::CompiledCondition&,
                                                           const frame::ViewFunction&, const Core&)>
      evaluateCondition;
  // The expression as text, its addresses written by the printer.
  std::function<std::string(const AddressPrinter&,
                            const expression::ParsedExpression<TargetRegister>&)>
      showExpression;
};

} // namespace vornale::debugger::target
