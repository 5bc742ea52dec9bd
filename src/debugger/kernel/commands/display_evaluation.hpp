#pragma once
// Evaluating debugger expressions for display in the frame a command
// selected: the scope and evaluation context of the frame's location, the
// evaluator over the frame's view and core, the type check, evaluation and
// rendering of one expression, and the evaluation of a table of
// auto-display expressions with the answer that shows those that evaluate.
// Nothing here changes the kernel state: callers record values themselves.

#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/scope_context.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/location.hpp"
#include "debugger/target/display_expressions.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vornale::debugger::kernel {

using NutEvalContext = expression::EvalContext<translator::target::nut::Reg>;

// Display expressions are evaluated in the context of the frame's
// location, `evalContextThread` (state.hpp).

// An evaluator of the Nut registers over the frame's view and core, each
// passed as present or absent, in the byte order in force.
expression::EvaluatorModule frameEvaluator(const DebuggerConfig& config, const KernelState& state,
                                           const ActiveFrame& frame, const NutEvalContext& context);

// What the value printer needs of the state: its debug information's
// entries and address conversion, the identity character mapping, the
// formatter given (none: the natural display) and the value assembler in the
// byte order in force.
interaction::VariableDisplay
stateVariableDisplay(const DebuggerConfig& config, const KernelState& state,
                     std::optional<interaction::WordFormatter> formatter = std::nullopt);

// The value as a command shows it: with the format applied to the
// identity character mapping (none: the value's natural format), and with
// an evaluator of the frame for what the display reads of the target, only
// when the command has a thread and the frame a view and a core.
expression::NutShownValue showForDisplay(const DebuggerConfig& config,
                                         const interaction::DisplayFormatter& format,
                                         const KernelState& state, const ActiveFrame& frame,
                                         bool withThread, const expression::NutValue& value);

// Type-checks the expression in the context, evaluates it in the frame and
// shows its value as `showForDisplay` does; or the type checker's or the
// evaluator's text unchanged.
std::expected<expression::DisplayedValue, std::string>
evaluateForDisplay(const DebuggerConfig& config, const interaction::DisplayFormatter& format,
                   const NutEvalContext& context,
                   const expression::ParsedExpression<translator::target::nut::Reg>& expression,
                   const KernelState& state, const ActiveFrame& frame, bool withThread);

// The shown value of a display's expression, or why it has none.
using DisplayValue = std::expected<interaction::ShownValuePair, std::string>;

// One entry of a display table with the outcome of its evaluation.
using DisplayOutcome = std::tuple<std::int64_t, interaction::Expression, DisplayValue>;

// Every entry of the table in ascending number, active or not, each with
// the expression's value or the text that says why it has none.
std::vector<DisplayOutcome> evaluateDisplayList(const DebuggerConfig& config,
                                                const KernelState& state,
                                                const NutEvalContext& context,
                                                const ActiveFrame& frame, bool withThread,
                                                const target::DisplayExpressionTable& table);

// Whether an evaluation without a thread failed only for want of the
// running program (its registers or its memory), so that the display
// waits for a stop; any other failure (a division by zero) is the
// expression's own and shows at once.
bool waitsForTheProgram(const std::string& failure);

// The first value of a new display entry in the command's frame, its
// expression evaluated once: the shown value or the evaluator's text (the
// entry is kept and shows it, as at each stop); nothing when the command
// has no thread and the expression needs the program, which cannot be read
// until it runs, so that the entry waits for a stop; or the type checker's
// text, for which the entry is refused, with a thread or without.
std::expected<std::optional<DisplayValue>, std::string>
firstDisplayValue(const DebuggerConfig& config, const KernelState& state,
                  const std::optional<Thread>& thread, const expression::DisplayExpression& entry,
                  const ActiveFrame& frame);

// Evaluates the table at the frame's location, view and core and answers
// `RespDisplayExpressions` with the entries in ascending number, each with
// its value or why it has none; without a thread, those that have none
// for want of the program, or that do not type-check, are left out, as
// they wait for it to run. Answers also when none is left.
void answerDisplayExpressions(const CommandRun& run, const KernelState& state,
                              const std::optional<Thread>& thread,
                              const target::DisplayExpressionTable& table,
                              const ActiveFrame& frame);

} // namespace vornale::debugger::kernel
