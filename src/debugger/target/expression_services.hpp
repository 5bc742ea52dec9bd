#pragma once
// What run control needs of the expression language: evaluating a
// breakpoint's stored condition on a core, type-checking a parsed
// expression in a context and evaluating it to a value, and writing a
// parsed expression back as text. The kernel builds the record from the expression modules and
// hands it to run control, which needs none of their code.

#include "common/address.hpp"
#include "common/clang/endian.hpp"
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

// The value of an evaluated condition.
using ConditionValue = expression::Value<TargetRegister, expression::DQT>;

using AddressPrinter = std::function<std::string(const FullAddress&)>;

using ParsedTargetExpression = expression::ParsedExpression<TargetRegister>;
using TypedTreePtr = std::shared_ptr<const expression::TypedTree>;
using ConditionContextPtr = std::shared_ptr<const kernel::ConditionEvalContext>;

struct ExpressionServices {
  // The condition's value on the core, its registers and memory read through
  // the view; or the evaluator's error text.
  std::function<std::expected<ConditionValue, std::string>(const DebuggerConfig&,
                                                           const kernel::CompiledCondition&,
                                                           const frame::ViewFunction&, const Core&)>
      evaluateCondition;
  // The expression as text, its addresses written by the printer.
  std::function<std::string(const AddressPrinter&, const ParsedTargetExpression&)> showExpression;
  // The type checker's tree of the expression in the context, or its error
  // text.
  std::function<std::expected<TypedTreePtr, std::string>(
      const DebuggerConfig&, const kernel::ConditionEvalContext&, const ParsedTargetExpression&)>
      typeCheck;
  // The value of the checked expression, evaluated in the context with the
  // byte order, target memory read through the view and no core; or the
  // evaluator's error text.
  std::function<std::expected<ConditionValue, std::string>(
      const DebuggerConfig&, translator::clang::Endian, const frame::ViewFunction&,
      const kernel::ConditionEvalContext&, const ParsedTargetExpression&, const TypedTreePtr&)>
      evaluate;
  // The context that the function builds at the address, held as a
  // compiled condition holds its context (run control only names the
  // context's type).
  std::function<ConditionContextPtr(const std::function<kernel::ConditionEvalContext(FullAddress)>&,
                                    const FullAddress&)>
      contextAt;
};

} // namespace vornale::debugger::target
