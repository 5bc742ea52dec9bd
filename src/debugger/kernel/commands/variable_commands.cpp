#include "debugger/kernel/commands/variable_commands.hpp"

#include "common/exception.hpp"
#include "debugger/kernel/commands/display_evaluation.hpp"
#include "debugger/kernel/interaction/response.hpp"

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::kernel {

using namespace interaction;
using expression::Variable;

VarTableFocus varTableFocus(const std::shared_ptr<const lua::KeptLuaState>& sender) {
  if (!sender)
    return VarTableFocus{
        .read = [](const KernelState& state) -> const Variables& { return *state._variables; },
        .replace =
            [](KernelState& state, Variables table) {
              state._variables = std::make_shared<const Variables>(std::move(table));
            },
    };
  const lua::LuaId id = sender->luaId;
  return VarTableFocus{
      .read = [id](const KernelState& state) -> const Variables& {
        const auto entry = state._luaVariables->find(id);
        if (entry == state._luaVariables->end())
          common::internalError("variable objects of Lua instance " + std::to_string(id.unLuaId) +
                                " read before they exist");
        return entry->second;
      },
      .replace =
          [id](KernelState& state, Variables table) {
            auto tables = *state._luaVariables;
            tables.insert_or_assign(id, std::move(table));
            state._luaVariables =
                std::make_shared<const std::map<lua::LuaId, Variables>>(std::move(tables));
          },
  };
}

KernelState withSenderTable(KernelState state,
                            const std::shared_ptr<const lua::KeptLuaState>& sender) {
  if (sender && !state._luaVariables->contains(sender->luaId)) {
    auto tables = *state._luaVariables;
    tables.emplace(sender->luaId, newVariables);
    state._luaVariables =
        std::make_shared<const std::map<lua::LuaId, Variables>>(std::move(tables));
  }
  return state;
}

VarEvalContext varEvalContext(const DebuggerConfig& config, const KernelState& state,
                              const Thread& thread, const target::Core& core,
                              frame::ViewFunction liveView) {
  std::optional<Location> here;
  if (thread.threadLocation)
    here = *thread.threadLocation;
  return VarEvalContext{
      .dconf = config,
      .tview = std::move(liveView),
      .endian = currentEndian(state),
      .newEvalContext =
          [state](const std::optional<Location>& at) { return evalContextThread(state, at); },
      .evalContext = evalContextThread(state, here),
      .thread = thread,
      .core = core,
      .variableDisplay = stateVariableDisplay(config, state),
  };
}

namespace {

// What a command's action sees: the working state (which holds the
// sender's table), the focus on that table, and the frame step's results.
struct VarActionInputs {
  const KernelState& state;
  const VarTableFocus& focus;
  const Thread& thread;
  const target::Core& core;
  const target::Driver& driver;
  const ActiveFrame& frame;

  const Variables& table() const { return focus.read(state); }
};

// The answer of a command that succeeded, and the table to keep when the
// command changed it.
struct VarCompletion {
  Response answer;
  std::optional<Variables> table;
};

// A completion, or the text of the failure to answer.
using VarResult = std::expected<VarCompletion, std::string>;

using VarAction = std::function<VarResult(const VarActionInputs&)>;

// Runs the action on the sender's table after the frame step, answers once,
// and keeps the working state (with any new table) only on success: a
// failing first command of a Lua instance leaves it without a table.
void runVarObjectCommand(const CommandRun& run, KernelState& state, const VarAction& action) {
  run.control.withCoreFrame(state, [&](KernelState& current, const Thread& thread,
                                       const target::Core& core, const target::Driver& driver,
                                       const ActiveFrame& frame) {
    const std::shared_ptr<const lua::KeptLuaState> sender = run.answers.tokenLuaState();
    const VarTableFocus focus = varTableFocus(sender);
    KernelState working = withSenderTable(current, sender);
    auto outcome = action(VarActionInputs{working, focus, thread, core, driver, frame});
    if (!outcome) {
      run.control.sendAnswer(ErrorMessage{std::move(outcome.error())});
      return;
    }
    if (outcome->table)
      focus.replace(working, *std::move(outcome->table));
    current = std::move(working);
    run.control.sendAnswer(std::move(outcome->answer));
  });
}

// The action of an evaluating command, given the context of the command's
// thread and core; the active frame is not its business.
using VarEvalAction = std::function<VarResult(const VarActionInputs&, const VarEvalContext&)>;

// The registers as they stand: frame 0's view, or the command's own view
// of a thread without frames; both are the views the command notes writes
// through, so that a register an object is assigned moves the thread's
// location and frames as the expression's assignment does.
frame::ViewFunction liveView(const VarActionInputs& in) {
  if (const auto& frames = frameContext(in.thread); frames && !frames->_frames.empty())
    return frames->_frames.begin()->second.frameView;
  return in.frame.xtview ? *in.frame.xtview : in.driver.targetView;
}

// The evaluation context of the run's command, in the frame the command
// reads in: its `--frame`, else the selected one.
VarAction withVarEvalContext(const CommandRun& run, VarEvalAction action) {
  return [&run, action = std::move(action)](const VarActionInputs& in) {
    VarEvalContext context =
        varEvalContext(run.env.config, in.state, in.thread, in.core, liveView(in));
    context.commandFrame = in.frame.mFrame;
    context.frameNamed = run.tokenPlus.token.tokenFrame.has_value();
    return action(in, context);
  };
}

std::shared_ptr<const Variable> shared(Variable object) {
  return std::make_shared<const Variable>(std::move(object));
}

// The completion of a command that changed one object: its answer made
// from the changed object, and the new table.
template <typename Answer>
VarResult changedObject(std::expected<ModifiedVariable, std::string> modified, Answer answer) {
  if (!modified)
    return std::unexpected(std::move(modified.error()));
  auto& [object, table] = *modified;
  return VarCompletion{answer(shared(std::move(object.second))), std::move(table)};
}

// The completion of a setting: `RespDone`, whatever the changed object.
VarResult changedSetting(std::expected<ModifiedVariable, std::string> modified) {
  if (!modified)
    return std::unexpected(std::move(modified.error()));
  return VarCompletion{RespDone{}, std::move(modified->second)};
}

// Enters the command's action, given the run, the command and the inputs.
template <typename Alternative, typename Action>
void setVarHandler(DispatchTable& table, Action action) {
  setHandler<Alternative>(
      table, [action](const CommandRun& run, const Alternative& command, KernelState& state) {
        runVarObjectCommand(run, state,
                            [&](const VarActionInputs& in) { return action(run, command, in); });
      });
}

// What an evaluating command answers while the thread's registers move:
// its objects are left as they are. A name that no object has is refused
// as at a stop. An update changes none of them, as GDB updates no object of
// a running thread; an object's attributes, which read no register, are
// answered as at a stop (none); the others are refused as the registers
// are.
std::optional<VarResult> whileRegistersMove(const VarUpdate& command, const Variables& table) {
  if (command.name)
    if (std::optional<std::string> refused = varUpdateRefusal(*command.name, table))
      return std::unexpected(std::move(*refused));
  return VarCompletion{RespChangeList{command.printValues, {}}, std::nullopt};
}

std::optional<VarResult> whileRegistersMove(const VarShowAttributes&, const Variables&) {
  return std::nullopt;
}

template <typename Alternative>
std::optional<VarResult> whileRegistersMove(const Alternative& command, const Variables& table) {
  if (auto node = varLookup(command.name, table); !node)
    return std::unexpected(std::move(node.error()));
  return std::unexpected(std::string(selectedThreadRunningText));
}

// Enters the action of an evaluating command, given the command, the inputs
// and the evaluation context.
template <typename Alternative, typename Action>
void setEvaluatingHandler(DispatchTable& table, Action action) {
  setHandler<Alternative>(
      table, [action](const CommandRun& run, const Alternative& command, KernelState& state) {
        runVarObjectCommand(
            run, state,
            withVarEvalContext(
                run, [&](const VarActionInputs& in, const VarEvalContext& context) -> VarResult {
                  if (run.control.registersMoved())
                    if (auto answer = whileRegistersMove(command, in.table()))
                      return *std::move(answer);
                  VarResult result = action(command, in, context);
                  // A sleeping core woke meanwhile.
                  if (run.control.registersWoke())
                    if (auto answer = whileRegistersMove(command, in.table()))
                      return *std::move(answer);
                  return result;
                }));
      });
}

// A command that answers the named object as the table holds it.
template <typename Lookup, typename Answer> void setLookupHandler(DispatchTable& table) {
  setVarHandler<Lookup>(
      table, [](const CommandRun&, const Lookup& command, const VarActionInputs& in) -> VarResult {
        auto node = varLookup(command.name, in.table());
        if (!node)
          return std::unexpected(std::move(node.error()));
        return VarCompletion{Answer{shared(asVariable(node->label))}, std::nullopt};
      });
}

VarResult createVariable(const CommandRun& run, const VarCreate& command,
                         const VarActionInputs& in) {
  // Created in the active frame, with its view and core.
  const VarEvalContext context{
      .dconf = run.env.config,
      .tview = *in.frame.xtview,
      .endian = currentEndian(in.state),
      .newEvalContext =
          [state = in.state](const std::optional<Location>& at) {
            return evalContextThread(state, at);
          },
      .evalContext = evalContextThread(in.state, in.frame.mLoc),
      .thread = in.thread,
      .core = *in.frame.xcore,
      .variableDisplay = stateVariableDisplay(run.env.config, in.state),
      .commandFrame = in.frame.mFrame,
      .frameNamed = run.tokenPlus.token.tokenFrame.has_value(),
  };
  const expression::EvalFrame choice =
      command.frame ? *command.frame : expression::EvalFrame{expression::Fixed{}};
  std::optional<FramePlace> place;
  if (in.frame.mFctx)
    place = varFramePlace(context, *in.frame.mFctx,
                          run.tokenPlus.token.tokenFrame.value_or(in.frame.mFctx->_activeFrame));
  auto created = varCreate(context, in.frame.mFrame, place, command.expression.first, choice,
                           command.name, command.expression.second, in.table());
  if (!created)
    return std::unexpected(std::move(created.error()));
  // An object over registers that move is no object of a stop: refused as
  // the registers are, and none is made.
  if (const auto& value = created->object._varValue;
      !value && value.error() == selectedThreadRunningText)
    return std::unexpected(value.error());
  return VarCompletion{RespVariable{shared(std::move(created->object)), created->numChildren},
                       std::move(created->table)};
}

void setTableHandlers(DispatchTable& table) {
  setVarHandler<VarCreate>(table, createVariable);
  setVarHandler<VarDelete>(
      table,
      [](const CommandRun&, const VarDelete& command, const VarActionInputs& in) -> VarResult {
        if (!varLookup(command.name, in.table()))
          return std::unexpected(std::string("Variable object not found"));
        auto [count, next] = varDelete(command.childrenOnly, command.name, in.table());
        return VarCompletion{RespVarDeleted{count}, std::move(next)};
      });
  setVarHandler<VarInfoType>(
      table,
      [](const CommandRun&, const VarInfoType& command, const VarActionInputs& in) -> VarResult {
        auto type = varInfoType(command.name, in.table());
        if (!type)
          return std::unexpected(std::move(type.error()));
        return VarCompletion{RespVarInfoType{std::make_shared<const expression::DQT>(*type)},
                             std::nullopt};
      });
  setVarHandler<VarInfoNumChildren>(
      table,
      [](const CommandRun& run, const VarInfoNumChildren& command,
         const VarActionInputs& in) -> VarResult {
        auto count =
            varInfoNumChildren(run.env.config, in.state._debugInfo.get(), command.name, in.table());
        if (!count)
          return std::unexpected(std::move(count.error()));
        return VarCompletion{RespVarInfoNumChildren{*count}, std::nullopt};
      });
  setVarHandler<VarSetFrozen>(
      table, [](const CommandRun&, const VarSetFrozen& command, const VarActionInputs& in) {
        return changedSetting(varSetFrozen(command.name, command.frozen, in.table()));
      });
  setVarHandler<VarSetUpdateRange>(table, [](const CommandRun&, const VarSetUpdateRange& command,
                                             const VarActionInputs& in) {
    return changedSetting(varSetUpdateRange(command.name, command.from, command.to, in.table()));
  });
  setLookupHandler<VarShowFormat, RespVarShowFormat>(table);
  setLookupHandler<VarInfoExpression, RespVarInfoExpression>(table);
  setLookupHandler<VarInfoPathExpression, RespVarInfoPathExpression>(table);
}

void setEvaluatingHandlers(DispatchTable& table) {
  setEvaluatingHandler<VarUpdate>(
      table,
      [](const VarUpdate& command, const VarActionInputs& in,
         const VarEvalContext& context) -> VarResult {
        auto updated = varUpdate(context, command.name, in.table());
        if (!updated)
          return std::unexpected(std::move(updated.error()));
        RespChangeList answer{command.printValues, {}};
        for (auto& changed : updated->first)
          answer.changed.push_back(
              std::make_shared<const expression::ChangedVariable>(std::move(changed)));
        return VarCompletion{std::move(answer), std::move(updated->second)};
      });
  setEvaluatingHandler<VarAssign>(table, [](const VarAssign& command, const VarActionInputs& in,
                                            const VarEvalContext& context) {
    return changedObject(varAssign(context, command.name, command.expression, in.table()),
                         [](auto object) { return RespVarAssign{std::move(object)}; });
  });
  setEvaluatingHandler<VarSetFormat>(
      table,
      [](const VarSetFormat& command, const VarActionInputs& in, const VarEvalContext& context) {
        return changedObject(varSetFormat(context, command.name, command.format, in.table()),
                             [](auto object) { return RespVarSetFormat{std::move(object)}; });
      });
  setEvaluatingHandler<VarEvalExpression>(table, [](const VarEvalExpression& command,
                                                    const VarActionInputs& in,
                                                    const VarEvalContext& context) {
    // The object keeps its own format; the answer shows the value in the
    // format asked for this once.
    return changedObject(varEvalExpression(context, command.name, in.table()), [&](auto object) {
      if (command.format) {
        expression::Variable shown = *object;
        shown._varValue = varShownAs(context, shown, *command.format);
        object = shared(std::move(shown));
      }
      return RespVarEvalExpression{std::move(object), command.format};
    });
  });
  setEvaluatingHandler<VarShowAttributes>(
      table,
      [](const VarShowAttributes& command, const VarActionInputs& in,
         const VarEvalContext& context) -> VarResult {
        auto node = varLookup(command.name, in.table());
        if (!node)
          return std::unexpected(std::move(node.error()));
        const Variable& object = asVariable(node->label);
        return VarCompletion{
            RespVarShowAttributes{shared(object),
                                  std::make_shared<const expression::VariableAttributes>(
                                      varAttributes(context, object))},
            std::nullopt};
      });
  setEvaluatingHandler<VarListChildren>(
      table,
      [](const VarListChildren& command, const VarActionInputs& in,
         const VarEvalContext& context) -> VarResult {
        auto listed = varListChildren(context, command.name, in.table());
        if (!listed)
          return std::unexpected(std::move(listed.error()));
        auto& [parent, next] = *listed;
        RespVarListChildren answer{
            .printValues = command.printValues,
            .parent = std::make_shared<const expression::VarNode>(
                varContext({parent.first, parent.second}, next)),
            .tree = std::make_shared<const expression::VarTree>(next._varTree),
            .range = command.range,
        };
        return VarCompletion{std::move(answer), std::move(next)};
      });
}

} // namespace

void addVariableObjectCommands(DispatchTable& table) {
  setTableHandlers(table);
  setEvaluatingHandlers(table);
}

} // namespace vornale::debugger::kernel
