#include "debugger/variables/variable.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/frame/unwind.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "object/nut/instruction.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <variant>

namespace vornale::debugger {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
using expression::DQT;
using expression::ExpressionTree;
using expression::Variable;
using Reg = target::TargetRegister;

constexpr std::string_view frameNotAvailable = "frame not available";

std::string registerName(const Reg& reg) {
  return std::string(translator::target::nut::regText(reg));
}

// The display with the format's renderer; the natural format is the
// display's own.
kernel::interaction::VariableDisplay displayIn(const kernel::interaction::VariableDisplay& display,
                                               kernel::interaction::Format format) {
  if (format == kernel::interaction::Format::FormatNatural)
    return display;
  kernel::interaction::VariableDisplay formatted = display;
  formatted.formatter = kernel::interaction::getFormatter(format, display.cconv,
                                                          kernel::interaction::Interpreter::MI);
  return formatted;
}

// The object's own expression and tree, or the replacement in their place.
std::expected<VarEvaluationInputs, std::string>
inputsWith(frame::ViewFunction view, target::Core core, expression::EvalContext<Reg> evalContext,
           const Variable& object, const ExpressionTree& ownTree,
           const std::optional<VarReplacement>& replacement) {
  if (replacement)
    return VarEvaluationInputs{std::move(view), std::move(core), std::move(evalContext),
                               replacement->parsed, replacement->tree};
  return VarEvaluationInputs{std::move(view), std::move(core), std::move(evalContext),
                             object._varParsedExpr, ownTree};
}

// The object in the command's frame, typed again there; a replacement is
// used as it is.
std::expected<VarEvaluationInputs, std::string>
floatingInputs(const VarEvalContext& context, const Variable& object,
               const std::optional<VarReplacement>& replacement) {
  auto [view, scope] = varCommandFrameReading(context);
  if (replacement)
    return VarEvaluationInputs{std::move(view), context.core, std::move(scope), replacement->parsed,
                               replacement->tree};
  const auto built = expression::buildTree(context.dconf, scope, *object._varParsedExpr);
  if (!built)
    return std::unexpected(built.error());
  return inputsWith(std::move(view), context.core, std::move(scope), object, built->tree,
                    std::nullopt);
}

// Whether the stop at which a register write moved the object's frame
// lasts: the thread's run state is the record of that stop (`stop`), which
// its next run replaces.
bool atItsWrittenStop(const expression::FixedFrame& bound,
                      const std::shared_ptr<const target::RunState>& stop) {
  return bound.atWrittenStop && stop && bound.atWrittenStop->stop == stop;
}

// The level of the frame the object is read in among the places of the
// thread's frames: the level a register write left it at, at that write's
// stop, else the lowest level at which its own place stands.
std::optional<std::size_t> placeLevel(const expression::FixedFrame& bound,
                                      const std::shared_ptr<const target::RunState>& stop,
                                      const std::vector<std::optional<FramePlace>>& places) {
  if (atItsWrittenStop(bound, stop)) {
    const auto level = static_cast<std::size_t>(bound.atWrittenStop->level.value());
    if (level < places.size() && places[level])
      return level;
    return std::nullopt;
  }
  const auto at = std::ranges::find_if(places, [&](const std::optional<FramePlace>& place) {
    return place && placeStands(*bound.invocation.frameDescPlace, *place);
  });
  if (at == places.end())
    return std::nullopt;
  return static_cast<std::size_t>(at - places.begin());
}

// The frame of the object's invocation among the frames. A place is found
// on the return stack (`placeLevel`); a caller's frame there that the
// unwinder did not work out is read with frame 0's registers, as the
// target's register views show them.
std::optional<Frame> boundFrame(const VarEvalContext& context, const expression::FixedFrame& bound,
                                const FrameContext& frames) {
  if (!bound.invocation.frameDescPlace)
    return findFrame(bound.invocation, frames);
  const std::optional<std::size_t> level =
      placeLevel(bound, context.thread.threadRunState, varFramePlaces(context, frames));
  if (!level)
    return std::nullopt;
  const auto unwound = frames._frames.find(FrameId{static_cast<std::int64_t>(*level)});
  return unwound != frames._frames.end() ? unwound->second : frames._frames.begin()->second;
}

// The object in the frame it is bound to. The expression is typed again in
// the scope of that frame's location, the scope it is evaluated in, so that
// a caller's local is still found while the thread stands in a callee.
std::expected<VarEvaluationInputs, std::string>
frameInputs(const VarEvalContext& context, const Variable& object,
            const expression::FixedFrame& bound, const std::optional<VarReplacement>& replacement) {
  if (bound.invocation.frameDescThread != context.thread.threadId)
    return std::unexpected(std::string(frameNotAvailable));
  const auto& frames = frameContext(context.thread);
  if (!frames)
    return std::unexpected(std::string(frameNotAvailable));
  const auto found = boundFrame(context, bound, *frames);
  if (!found || !object._varExpr)
    return std::unexpected(std::string(frameNotAvailable));
  expression::EvalContext<Reg> frameScope = context.newEvalContext(found->frameLocation);
  const auto built = expression::buildTree(context.dconf, frameScope, *object._varParsedExpr);
  if (!built)
    return std::unexpected(built.error());
  if (!(*built == *object._varExpr))
    return std::unexpected(std::string("expression no longer valid"));
  return inputsWith(found->frameView, context.core, std::move(frameScope), object,
                    object._varExpr->tree, replacement);
}

// The stored tree where the thread stands; an object recorded without one
// is typed there.
std::expected<VarEvaluationInputs, std::string>
fixedInputs(const VarEvalContext& context, const Variable& object,
            const std::optional<VarReplacement>& replacement) {
  if (!object._varExpr)
    return floatingInputs(context, object, replacement);
  return inputsWith(context.tview, context.core, context.evalContext, object, object._varExpr->tree,
                    replacement);
}

// The operand under pointer additions and subtractions, through their left
// operands.
const ExpressionTree& belowPointerArithmetic(const ExpressionTree* tree) {
  const auto pointerStepOperand = [](const auto& step) -> const ExpressionTree* {
    if (!step || !std::holds_alternative<c::Pointer<expression::TypeAnnotation>>(
                     c::typePart(std::get<0>(*step))))
      return nullptr;
    return &std::get<1>(*step);
  };
  while (true) {
    const ExpressionTree* operand = pointerStepOperand(il::matchAdd(*tree));
    if (!operand)
      operand = pointerStepOperand(il::matchSub(*tree));
    if (!operand)
      return *tree;
    tree = operand;
  }
}

bool assignable(const ExpressionTree& tree) {
  if (il::matchLoadRegister(tree))
    return true;
  const auto deref = il::matchDeref(tree);
  return deref && il::matchRefVar(belowPointerArithmetic(&std::get<1>(*deref)));
}

// Whether a type of equal text stands for a record laid out differently in
// the debug information; a layout that cannot be computed is no change.
bool recordLayoutChanged(const target::DebuggerConfig& config,
                         const expression::EvalContext<Reg>& evalContext, const DQT& stored,
                         const DQT& fresh) {
  const auto part = c::typePart(fresh);
  if (!std::holds_alternative<c::Struct>(part) && !std::holds_alternative<c::Union>(part) &&
      !std::holds_alternative<c::Class>(part))
    return false;
  const auto freshLayout = varRecordLayout(config, evalContext.debugInfo.get(), fresh);
  if (!freshLayout)
    return false;
  const auto storedLayout = varRecordLayout(config, evalContext.debugInfo.get(), stored);
  if (!storedLayout)
    return false;
  return !(freshLayout->topLayout == storedLayout->topLayout);
}

bool typeChanged(const target::DebuggerConfig& config,
                 const expression::EvalContext<Reg>& evalContext, const Variable& object,
                 const expression::VarOutcome& outcome) {
  if (!outcome)
    return false;
  const DQT& fresh = expression::valueType(outcome->first);
  if (!object._varType || !(*object._varType == fresh))
    return true;
  return recordLayoutChanged(config, evalContext, *object._varType, fresh);
}

bool outcomeChanged(const expression::VarOutcome& stored, const expression::VarOutcome& fresh) {
  if (stored.has_value() != fresh.has_value())
    return true;
  if (!fresh)
    return stored.error() != fresh.error();
  return !(stored->first == fresh->first);
}

} // namespace

std::pair<frame::ViewFunction, expression::EvalContext<Reg>>
varCommandFrameReading(const VarEvalContext& context) {
  if (!context.commandFrame)
    return {context.tview, context.evalContext};
  return {context.commandFrame->frameView,
          context.newEvalContext(context.commandFrame->frameLocation)};
}

std::vector<std::optional<FramePlace>> varFramePlaces(const VarEvalContext& context,
                                                      const FrameContext& frames) {
  const auto* debugInfo = context.evalContext.debugInfo.get();
  if (!context.dconf.returnAddresses || !debugInfo || !debugInfo->_sourceLocationFunction ||
      frames._frames.empty())
    return {};
  return returnStackPlaces(frames._frames.begin()->second.frameLocation.locAdr,
                           context.dconf.returnAddresses(context.core),
                           frame::programCallBefore(context.dconf, *debugInfo, context.core),
                           frame::symbolFunctionAt(*debugInfo));
}

std::optional<FramePlace> varFramePlace(const VarEvalContext& context, const FrameContext& frames,
                                        FrameId level) {
  const auto places = varFramePlaces(context, frames);
  if (level.value() < 0 || static_cast<std::size_t>(level.value()) >= places.size())
    return std::nullopt;
  return places[static_cast<std::size_t>(level.value())];
}

Variables varPlacesAfterWrite(const Variables& table, ThreadId thread,
                              const std::shared_ptr<const target::RunState>& stop,
                              const std::vector<std::optional<FramePlace>>& before,
                              const std::vector<std::optional<FramePlace>>& after) {
  Variables moved = table;
  for (auto& [node, label] : table._varTree.labNodes()) {
    auto* object = std::get_if<Variable>(&label);
    auto* bound = object ? std::get_if<expression::FixedFrame>(&object->_varFrame) : nullptr;
    if (!bound || bound->invocation.frameDescThread != thread || !bound->invocation.frameDescPlace)
      continue;
    const std::optional<std::size_t> level = placeLevel(*bound, stop, before);
    // Frame 0 is the processor's own registers, which the user wrote: it
    // stays frame 0, its pc written into another function included. A
    // caller's frame whose function changed is another frame.
    std::optional<expression::WrittenStopFrame> written;
    if (level && *level < after.size() && after[*level] &&
        (*level == 0 || after[*level]->placeFunction == before[*level]->placeFunction))
      written = expression::WrittenStopFrame{stop, FrameId{static_cast<std::int64_t>(*level)}};
    const bool keptHere = atItsWrittenStop(*bound, stop);
    // Where nothing moved, the object is found as it was.
    if (written && !keptHere && *before[*level] == *after[*level])
      continue;
    if (!written && !keptHere)
      continue;
    if (written && keptHere && bound->atWrittenStop->level == written->level)
      continue;
    bound->atWrittenStop = std::move(written);
    moved._varTree.insertNode(node, std::move(label));
  }
  return moved;
}

std::expected<VarEvaluationInputs, std::string>
xvarEvaluate(const VarEvalContext& context, const Variable& object,
             const std::optional<VarReplacement>& replacement) {
  return std::visit(
      common::overloaded{
          [&](const expression::Floating&) { return floatingInputs(context, object, replacement); },
          [&](const expression::Fixed&) { return fixedInputs(context, object, replacement); },
          [&](const expression::FixedFrame& bound) {
            return frameInputs(context, object, bound, replacement);
          },
          [&](const expression::FrameAddr&) -> std::expected<VarEvaluationInputs, std::string> {
            return std::unexpected(std::string("unexpected evaluation frame"));
          },
      },
      static_cast<const expression::EvalFrame::variant&>(object._varFrame));
}

expression::EvalContext<Reg> varScope(const VarEvalContext& context, const Variable& object) {
  if (std::holds_alternative<expression::Floating>(object._varFrame))
    return varCommandFrameReading(context).second;
  const auto* bound = std::get_if<expression::FixedFrame>(&object._varFrame);
  const auto& frames = frameContext(context.thread);
  if (!bound || !frames || bound->invocation.frameDescThread != context.thread.threadId)
    return context.evalContext;
  if (const auto found = boundFrame(context, *bound, *frames))
    return context.newEvalContext(found->frameLocation);
  return context.evalContext;
}

expression::VariableAttributes varAttributes(const VarEvalContext& context,
                                             const Variable& object) {
  const auto inputs = xvarEvaluate(context, object, std::nullopt);
  return expression::VariableAttributes{inputs && assignable(inputs->tree)};
}

StoredVariable setVarValue(const target::DebuggerConfig& config,
                           const expression::EvalContext<Reg>& evalContext, const Variable& object,
                           expression::VarOutcome outcome) {
  Variable stored = object;
  // A change stays marked until an update reports it: an assignment's, say,
  // is reported by the object's next update, which finds the value the
  // same as the one the assignment stored.
  stored._varChanged = object._varChanged || outcomeChanged(object._varValue, outcome);
  const bool retyped = typeChanged(config, evalContext, object, outcome);
  if (retyped) {
    stored._varType = expression::valueType(outcome->first);
    stored._varTypeChanged = true;
    stored._varUpdateRange.reset();
  }
  stored._varValue = std::move(outcome);
  return {std::move(stored), retyped ? resetChildren : noResetChildren};
}

expression::VarOutcome evaluateVarInputs(const VarEvalContext& context,
                                         const VarEvaluationInputs& inputs,
                                         kernel::interaction::Format format) {
  const auto displayed = expression::evaluateShownExpression(
      file::dwarf::registerOfOrdinal<Reg>, registerName, displayIn(context.variableDisplay, format),
      context.dconf, context.endian, inputs.view, inputs.core, inputs.context, *inputs.parsed,
      inputs.tree);
  if (!displayed)
    return std::unexpected(displayed.error());
  return std::pair{displayed->value, displayed->shown};
}

std::expected<expression::VarValue, std::string> varInputsValue(const VarEvalContext& context,
                                                                const VarEvaluationInputs& inputs) {
  return expression::evaluateExpression(file::dwarf::registerOfOrdinal<Reg>, registerName,
                                        context.dconf, context.endian, inputs.view, inputs.core,
                                        inputs.context, *inputs.parsed, inputs.tree);
}

expression::VarOutcome varShownAs(const VarEvalContext& context, const Variable& object,
                                  kernel::interaction::Format format) {
  if (!object._varValue)
    return object._varValue;
  const expression::EvaluatorModule reader =
      expression::evaluator(file::dwarf::registerOfOrdinal<Reg>, registerName, context.dconf,
                            context.endian, context.tview, context.core, context.evalContext);
  const expression::VarValue& value = object._varValue->first;
  return std::pair{value, expression::showValue(context.dconf, reader,
                                                displayIn(context.variableDisplay, format), value)};
}

std::expected<StoredVariable, std::string>
varEvaluate(const VarEvalContext& context, const Variable& object,
            const std::optional<VarReplacement>& replacement) {
  const auto inputs = xvarEvaluate(context, object, replacement);
  if (!inputs)
    return std::unexpected(inputs.error());
  return setVarValue(context.dconf, context.evalContext, object,
                     evaluateVarInputs(context, *inputs, object._varFormat));
}

} // namespace vornale::debugger
