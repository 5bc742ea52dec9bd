/*
 * The handlers that need a frame run their work in a callback that `run.control` calls with the
 * state, the driver and the active frame. Expressions pass through `evaluateForDisplay`, whose
 * failure becomes an `ErrorMessage` and ends the callback, and whose success is moved into a
 * shared, constant answer. The handlers differ in that answer's type and in what they keep:
 * `print` alone replaces the state, to record its value. Echoing and the silent stop answer
 * directly, with no frame.
 */
#include "debugger/kernel/commands/command_print.hpp"

#include "common/exception.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/display_evaluation.hpp"
#include "debugger/kernel/state.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace print_commands {
namespace {

// Reduces a register's value to its raw bits for the listing. A value without raw bits is an
// internal error and not an answer to the user; the dereference below relies on `internalError`
// not returning.
std::uint64_t registerBits(const expression::NutValue& value) {
  const std::optional<std::uint64_t> bits = expression::rawValueBits(value);
  if (!bits)
    common::internalError("Registers: a register holds a record");
  return *bits;
}

// The raw bits of every register, then of every element of the register
// arrays; the registers are read before the arrays.
void registers(const CommandRun& run, const Registers&, KernelState& state) {
  run.control.withCoreFrame(state, [&](KernelState&, const Thread&, const target::Core& core,
                                       const target::Driver&, const ActiveFrame& frame) {
    // One view, made from the frame's own `xtview` and the core, serves both reads, so registers
    // and arrays are seen from the same frame.
    const frame::TargetView view = (*frame.xtview)(core);
    const auto values = view.registerValues();
    if (!values) {
      run.answers.sendAnswer(ErrorMessage{values.error()});
      return;
    }
    // Read before the answer is built: if the arrays fail, the register values already read are
    // dropped and the error is the only answer, never half a listing.
    const auto arrays = view.registerArrays();
    if (!arrays) {
      run.answers.sendAnswer(ErrorMessage{arrays.error()});
      return;
    }
    RespInfoRegisters answer;
    for (const auto& [reg, value] : *values)
      answer.registers.emplace_back(reg, registerBits(value));
    for (const frame::ViewRegisterArray& array : *arrays) {
      // The copy keeps the array's register and suffix printer but starts with no values; the loop
      // fills it under the same indexes, so an array with no elements is still listed, empty.
      target::RegisterArray<target::TargetRegister, std::uint64_t> raw{
          array._arrayRegister, {}, array._suffixPrinter};
      for (const auto& [index, value] : array._valueArray)
        raw._valueArray.emplace(index, registerBits(value));
      answer.arrays.push_back(std::move(raw));
    }
    run.answers.sendAnswer(std::move(answer));
  });
}

// With an expression: its value, recorded under the next history number
// for the console (0 and nothing recorded for the machine interface).
// Without one: the latest recorded value again, in the command's format.
void print(const CommandRun& run, const Print& command, KernelState& state) {
  // Thread and core are optional here, whereas `registers` gets both by reference: a value can be
  // printed without a thread, and `thread.has_value()` tells the display which case it is.
  run.control.withActiveFrame(state, [&](KernelState& current, const std::optional<Thread>& thread,
                                         const std::optional<target::Core>&, const target::Driver&,
                                         const ActiveFrame& frame) {
    const DebuggerConfig& config = run.env.config;
    if (!command.expression) {
      const auto latest = latestValueInHistory(current);
      if (!latest) {
        run.answers.sendAnswer(ErrorMessage{historyEmptyText});
        return;
      }
      const auto& [number, value] = *latest;
      // Only the shown form is made anew, from the stored value and this command's format. The
      // history is not added to: if the latest value has number 3, it is answered as 3 again,
      // however often this is repeated.
      expression::NutShownValue shown =
          showForDisplay(config, command.format, current, frame, thread.has_value(), *value);
      run.answers.sendAnswer(
          RespValue{number, std::make_shared<const expression::DisplayedValue>(
                                expression::DisplayedValue{*value, std::move(shown)})});
      return;
    }
    auto shown = evaluateForDisplay(config, command.format, evalContextThread(current, frame.mLoc),
                                    *command.expression, current, frame, thread.has_value());
    if (!shown) {
      run.answers.sendAnswer(ErrorMessage{shown.error()});
      return;
    }
    // The recorded value is copied out of `shown` here, before the answer below moves `shown`
    // away; the other order would record a moved-from value.
    auto [number, recorded] = addValueToHistory(
        current, std::make_shared<const RecordedValue>(shown->value), run.tokenPlus.minterp);
    // The new history exists only in the returned state. Without this assignment the value just
    // numbered would be lost, and a later print without an expression would not find it.
    current = std::move(recorded);
    run.answers.sendAnswer(
        RespValue{number, std::make_shared<const expression::DisplayedValue>(std::move(*shown))});
  });
}

void output(const CommandRun& run, const Output& command, KernelState& state) {
  run.control.withActiveFrame(state, [&](KernelState& current, const std::optional<Thread>& thread,
                                         const std::optional<target::Core>&, const target::Driver&,
                                         const ActiveFrame& frame) {
    // Evaluates as `print` does, in the same context and with the command's format, but has no
    // form without an expression, so the expression is dereferenced directly.
    auto shown =
        evaluateForDisplay(run.env.config, command.format, evalContextThread(current, frame.mLoc),
                           *command.expression, current, frame, thread.has_value());
    if (!shown) {
      run.answers.sendAnswer(ErrorMessage{shown.error()});
      return;
    }
    // The answer carries no history number, as `current` gets no new entry.
    run.answers.sendAnswer(
        RespOnlyValue{std::make_shared<const expression::DisplayedValue>(std::move(*shown))});
  });
}

// A script's evaluation: no format, nothing recorded, and the frame's
// view and core serve the display whether or not the command has a thread.
void evalExpr(const CommandRun& run, const EvalExpr& command, KernelState& state) {
  run.control.withActiveFrame(state, [&](KernelState& current, const std::optional<Thread>&,
                                         const std::optional<target::Core>&, const target::Driver&,
                                         const ActiveFrame& frame) {
    auto shown =
        evaluateForDisplay(run.env.config, DisplayFormatter{}, evalContextThread(current, frame.mLoc),
                           *command.expression, current, frame, true);
    if (!shown) {
      run.answers.sendAnswer(ErrorMessage{shown.error()});
      return;
    }
    run.answers.sendAnswer(
        RespAsValue{std::make_shared<const expression::DisplayedValue>(std::move(*shown))});
  });
}

} // namespace
} // namespace print_commands

void addPrintCommands(DispatchTable& table) {
  using namespace print_commands;
  setHandler<Registers>(table, registers);
  setHandler<Print>(table, print);
  setHandler<Output>(table, output);
  setHandler<EvalExpr>(table, evalExpr);
  // Sends the text as it came, adding no line end.
  setHandler<Echo>(table, [](const CommandRun& run, const Echo& echo, KernelState&) {
    run.answers.sendAnswer(RespOnlyText{echo.text});
  });
  setHandler<SilentStop>(table, [](const CommandRun& run, const SilentStop&, KernelState&) {
    run.answers.sendAnswer(RespDone{});
  });
}

} // namespace vornale::debugger::kernel
