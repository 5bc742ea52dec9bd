#include "debugger/kernel/commands/display_evaluation.hpp"

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "object/nut/instruction.hpp"

#include <memory>
#include <utility>

namespace vornale::debugger::kernel {

using translator::target::nut::Reg;

expression::EvaluatorModule frameEvaluator(const DebuggerConfig& config, const KernelState& state,
                                           const ActiveFrame& frame,
                                           const NutEvalContext& context) {
  return expression::evaluator(
      file::dwarf::registerOfOrdinal<Reg>,
      [](const Reg& reg) { return std::string(translator::target::nut::regText(reg)); }, config,
      currentEndian(state), frame.xtview, frame.xcore, context);
}

interaction::VariableDisplay
stateVariableDisplay(const DebuggerConfig& config, const KernelState& state,
                     std::optional<interaction::WordFormatter> formatter) {
  // The lookup keeps the debug information, not the state, alive.
  const std::shared_ptr<const ProgramDebugInfo> debugInfo = state._debugInfo;
  return interaction::VariableDisplay{
      .safeLookupDIE =
          [debugInfo](const file::dwarf::RefDIE& ref) {
            return safeLookupDIE(debugInfo.get(), ref);
          },
      .addressConversion =
          std::make_shared<const target::AddressConversion>(state._addressConversion),
      .cconv = [](char32_t c) { return c; },
      .formatter = std::move(formatter),
      .mDi = debugInfo,
      .vdvalueAssembleModule =
          std::make_shared<const expression::ValueAssembleModule>(expression::valueAssembler(
              config.createAddress, config.targetTypeConfig, debugInfo, currentEndian(state))),
  };
}

expression::NutShownValue showForDisplay(const DebuggerConfig& config,
                                         const interaction::DisplayFormatter& format,
                                         const KernelState& state, const ActiveFrame& frame,
                                         bool withThread, const expression::NutValue& value) {
  std::optional<expression::EvaluatorModule> displayEvaluator;
  if (withThread && frame.xtview && frame.xcore)
    displayEvaluator = frameEvaluator(config, state, frame, evalContextThread(state, frame.mLoc));
  const interaction::CharMapping identity = [](char32_t c) { return c; };
  const interaction::VariableDisplay display = stateVariableDisplay(
      config, state,
      format ? std::optional<interaction::WordFormatter>(format(identity)) : std::nullopt);
  return expression::showValue(config, displayEvaluator, display, value);
}

namespace {

// The expression, already typed, evaluated in the frame and shown; or the
// evaluator's text.
std::expected<expression::DisplayedValue, std::string>
typedForDisplay(const DebuggerConfig& config, const interaction::DisplayFormatter& format,
                const NutEvalContext& context, const expression::ParsedExpression<Reg>& expression,
                const expression::TypedTree& tree, const KernelState& state,
                const ActiveFrame& frame, bool withThread) {
  auto value = frameEvaluator(config, state, frame, context).evaluate(expression, tree.tree);
  if (!value)
    return std::unexpected(std::move(value.error()));
  expression::NutShownValue shown =
      showForDisplay(config, format, state, frame, withThread, *value);
  return expression::DisplayedValue{std::move(*value), std::move(shown)};
}

} // namespace

std::expected<expression::DisplayedValue, std::string>
evaluateForDisplay(const DebuggerConfig& config, const interaction::DisplayFormatter& format,
                   const NutEvalContext& context,
                   const expression::ParsedExpression<Reg>& expression, const KernelState& state,
                   const ActiveFrame& frame, bool withThread) {
  const auto tree = expression::buildTree(config, context, expression);
  if (!tree)
    return std::unexpected(tree.error());
  return typedForDisplay(config, format, context, expression, *tree, state, frame, withThread);
}

std::vector<DisplayOutcome> evaluateDisplayList(const DebuggerConfig& config,
                                                const KernelState& state,
                                                const NutEvalContext& context,
                                                const ActiveFrame& frame, bool withThread,
                                                const target::DisplayExpressionTable& table) {
  std::vector<DisplayOutcome> outcomes;
  for (const auto& [number, entry] : table) {
    const interaction::DisplayFormatter format =
        entry->mDeFormatter.value_or(interaction::DisplayFormatter{});
    auto shown =
        evaluateForDisplay(config, format, context, *entry->deParsedExpr, state, frame, withThread);
    if (shown)
      outcomes.emplace_back(number, entry->deParsedExpr,
                            std::make_shared<const expression::DisplayedValue>(std::move(*shown)));
    else
      outcomes.emplace_back(number, entry->deParsedExpr, std::unexpected(std::move(shown.error())));
  }
  return outcomes;
}

namespace {

// The frame of a display's evaluation: the location, view and core of the
// command's frame.
ActiveFrame displayFrame(const ActiveFrame& frame) {
  return ActiveFrame{std::nullopt, std::nullopt, frame.mLoc, frame.xtview, frame.xcore};
}

} // namespace

bool waitsForTheProgram(const std::string& failure) { return failure == expression::noCoreMessage; }

std::expected<std::optional<DisplayValue>, std::string>
firstDisplayValue(const DebuggerConfig& config, const KernelState& state,
                  const std::optional<Thread>& thread, const expression::DisplayExpression& entry,
                  const ActiveFrame& frame) {
  const NutEvalContext context = evalContextThread(state, frame.mLoc);
  const auto tree = expression::buildTree(config, context, *entry.deParsedExpr);
  if (!tree)
    return std::unexpected(tree.error());
  auto shown = typedForDisplay(config, entry.mDeFormatter.value_or(interaction::DisplayFormatter{}),
                               context, *entry.deParsedExpr, *tree, state, displayFrame(frame),
                               thread.has_value());
  if (shown)
    return DisplayValue{std::make_shared<const expression::DisplayedValue>(std::move(*shown))};
  if (thread || !waitsForTheProgram(shown.error()))
    return DisplayValue{std::unexpected(std::move(shown.error()))};
  return std::nullopt;
}

void answerDisplayExpressions(const CommandRun& run, const KernelState& state,
                              const std::optional<Thread>& thread,
                              const target::DisplayExpressionTable& table,
                              const ActiveFrame& frame) {
  const ActiveFrame at = displayFrame(frame);
  const NutEvalContext context = evalContextThread(state, frame.mLoc);
  // Without a thread, a failure shows only where the expression is typed
  // and its evaluation fails for a reason of its own.
  const auto shows = [&](const interaction::Expression& expression, const DisplayValue& outcome) {
    return outcome || thread ||
           (!waitsForTheProgram(outcome.error()) &&
            expression::buildTree(run.env.config, context, *expression).has_value());
  };
  interaction::RespDisplayExpressions answer;
  for (auto& [number, expression, outcome] :
       evaluateDisplayList(run.env.config, state, context, at, thread.has_value(), table))
    if (shows(expression, outcome))
      answer.expressions.emplace_back(number, std::move(expression), std::move(outcome));
  run.answers.sendAnswer(std::move(answer));
}

} // namespace vornale::debugger::kernel
