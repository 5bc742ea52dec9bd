/*
 * Reduces the leaves whose values come from the stopped program, and turns function calls into
 * errors. Each equation first matches the tree and answers `nullopt` when it isn't its kind, which
 * leaves the tree to other equations. After a match the answer is either a constant or address
 * leaf, or an error message. Register leaves need just the current view, whereas the frame address
 * needs debug info, a location and a core for a full unwind.
 */
#include "debugger/expression/evaluation/evaluate_target_leaves.hpp"

#include "debugger/frame/unwind.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <utility>

namespace vornale::debugger::expression {
namespace {

namespace il = translator::compiler::il;
using translator::target::nut::Reg;
using A = ExpressionAttribute;

// Naming the full expected type lets the result convert to an engaged `ReductionOutcome` holding
// an error, which is distinct from `nullopt`, and gives the visitor's lambdas one return type.
std::expected<ExpressionTree, std::string> failure(std::string message) {
  return std::unexpected(std::move(message));
}

} // namespace

ReductionOutcome reduceRegisterLeaf(const EvaluatorValues& values, const ExpressionTree& tree) {
  const auto leaf = il::matchLoadRegister(tree);
  if (!leaf)
    return std::nullopt;
  const auto view = currentViewOrFailure(values);
  if (!view)
    return failure(view.error());
  const auto value = view->get().registerValue(std::get<1>(*leaf));
  if (!value)
    return failure(value.error());
  // A register holds an integer or an address; a view that reports any
  // other kind gives a failure of this expression, not of the debugger.
  return std::visit(
      common::overloaded{
          [](const IntegralValue<Reg, DQT>& integral)
              -> std::expected<ExpressionTree, std::string> {
            return il::pattern::LoadConst<A>(integral.type,
                                             translator::expr::Value{integral.integer});
          },
          [](const AddressValue<DQT>& address) -> std::expected<ExpressionTree, std::string> {
            return il::pattern::LoadAddress<A>(address.type, address.address);
          },
          [](const auto&) { return failure("register value cannot be used in an expression"); },
      },
      *value);
}

ReductionOutcome reduceFrameAddressLeaf(const EvaluatorValues& values,
                                        const FrameAddressInputs& inputs,
                                        const ExpressionTree& tree) {
  const auto leaf = il::matchLoadCFA(tree);
  if (!leaf)
    return std::nullopt;
  // The checks run in a fixed order, so with several inputs absent the user sees the message for
  // the first one: debug info, then location, then core.
  if (!values.debugInfo)
    return failure("need debug info to obtain CFA");
  const auto& location = values.scope.scopeLocation;
  if (!location)
    return failure("no location - cannot obtain CFA");
  // The optional may be set and still hold an empty function, so both levels are tested before the
  // view is used.
  if (!inputs.viewFunction || !*inputs.viewFunction || !inputs.core)
    return failure(std::string(noCoreMessage));
  const kernel::ProgramDebugInfo& info = *values.debugInfo;
  const Endian order = info._debugInfoEndian ? *info._debugInfoEndian : Endian::UnknownEndian;
  // The lambda hands locations back unchanged. The unwind begins at the scope's own location.
  const auto frames = frame::unwindStack(
      inputs.registerOperations, inputs.showRegister, *inputs.config, order, info,
      [](const Location& bare) { return bare; }, *inputs.viewFunction, *inputs.core, *location);
  if (!frames)
    return failure(frames.error());
  // Frame 0 is the innermost. A successful unwind may still lack that frame, or the frame may
  // carry no CFA, and both end in the same message.
  const auto innermost = frames->_frames.find(FrameId{0});
  if (innermost == frames->_frames.end() || !innermost->second.frameCFA)
    return failure("cannot get CFA - no stack frame");
  return il::pattern::LoadAddress<A>(std::get<0>(*leaf), *innermost->second.frameCFA);
}

ReductionOutcome refuseFunctionCall(const ExpressionTree& tree) {
  if (!il::matchCall(tree))
    return std::nullopt;
  return failure("function calls in expressions not currently supported");
}

} // namespace vornale::debugger::expression
