#include "debugger/kernel/commands/command_load.hpp"

#include "common/show.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/display_evaluation.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/kernel/state_load.hpp"
#include "debugger/target/rendezvous.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace load_commands {
namespace {

// The inferior that the first inferior entry of the context names; absent:
// the current one.
std::optional<InferiorId> namedInferior(const std::vector<ThreadContext>& contexts) {
  const auto found = std::find_if(contexts.begin(), contexts.end(), isInferiorContext);
  if (found == contexts.end())
    return std::nullopt;
  return std::get<InferiorContext>(*found).inferior;
}

// Loads the named file, or unloads the program when none is named. The
// warnings of a load that succeeded are console lines before the answer. A
// thread stopped meanwhile is named by what the command loaded at once.
void execFile(const CommandRun& run, const ExecFile& command, KernelState& state) {
  const std::optional<InferiorId> inferior = namedInferior(run.tokenPlus.token.tokenThreadContext);
  if (!target::lookupInferior(*state._driver, inferior)) {
    run.answers.sendAnswer(ErrorMessage{inferior ? "unknown inferior: " + common::show(*inferior)
                                                 : noCurrentInferiorText});
    return;
  }
  auto [outcome, loaded] = executableFile(run.env.config, run.env.services.load, run.env.options,
                                          state, command.withSymbols, command.path);
  if (!outcome) {
    run.answers.sendAnswer(ErrorMessage{std::move(outcome.error())});
    return;
  }
  std::vector<std::string> warnings;
  for (const std::string& warning : *outcome)
    warnings.push_back("warning: " + warning);
  run.answers.consoleOutput(warnings);
  state = std::move(loaded);
  renameStoppedThreads(run.env.config, state);
  run.answers.sendAnswer(RespDone{});
}

// The address expression is checked and evaluated in the selected frame
// before the core is looked at; the path is taken from the debugger's
// working directory.
void imageLoadCommand(const CommandRun& run, const ImageLoad& command, KernelState& state) {
  if (!command.address) {
    run.answers.sendAnswer(ErrorMessage{expectsAddressText});
    return;
  }
  run.control.withActiveFrame(state, [&](KernelState& current, const std::optional<Thread>&,
                                         const std::optional<target::Core>&,
                                         const target::Driver& driver, const ActiveFrame& frame) {
    const DebuggerConfig& config = run.env.config;
    const NutEvalContext context = evalContextThread(current, frame.mLoc);
    const auto tree = expression::buildTree(config, context, *command.address);
    if (!tree) {
      run.answers.sendAnswer(ErrorMessage{tree.error()});
      return;
    }
    const expression::EvaluatorModule evaluator = frameEvaluator(config, current, frame, context);
    const auto start = evaluator.evaluate(*command.address, tree->tree);
    if (!start) {
      run.answers.sendAnswer(ErrorMessage{start.error()});
      return;
    }
    if (!frame.xcore) {
      run.answers.sendAnswer(ErrorMessage{noCoreText});
      return;
    }
    const ToCodeAddress toCodeAddress = [&](const target::ConditionValue& value) {
      return evaluator.valueAssembleModule.get().toCodeAddress(value);
    };
    const std::expected<void, std::string> written =
        imageLoad(config, driver, toCodeAddress, *frame.xcore, command.format, *start,
                  canonicalPath(current, command.path));
    if (written)
      run.answers.sendAnswer(RespDone{});
    else
      run.answers.sendAnswer(ErrorMessage{written.error()});
  });
}

} // namespace
} // namespace load_commands

void addLoadCommands(DispatchTable& table) {
  using namespace load_commands;
  setHandler<ExecFile>(table, execFile);
  setHandler<ImageLoad>(table, imageLoadCommand);
}

} // namespace vornale::debugger::kernel
