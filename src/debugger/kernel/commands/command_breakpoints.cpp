#include "debugger/kernel/commands/command_breakpoints.hpp"

#include "common/show.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/transaction.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace breakpoint_commands {
namespace {

void answerOutcome(const CommandRun& run, std::expected<Response, std::string> outcome) {
  run.answers.sendAnswer(outcome ? std::move(*outcome) : Response(ErrorMessage{outcome.error()}));
}

void createBreakpoint(const CommandRun& run, const Break& command, KernelState& state,
                      const std::optional<frame::ViewFunction>& registers) {
  const ContextStep contextStep = [&run](KernelState current) {
    CommandContext context = run.control.currentCommandContext(current);
    return std::pair{std::move(context), std::move(current)};
  };
  BreakpointCallBackPtr callBack;
  if (command.callBack)
    callBack = std::make_shared<const lua::BreakpointCallBack>(
        lua::BreakpointCallBack{command.callBack->first, command.callBack->second});
  auto [created, next] =
      setBreakpoint(nutTargetFacilities(run.env.config), contextStep, command.attributes,
                    *command.location, callBack, state, registers);
  state = std::move(next);
  if (!created) {
    run.answers.sendAnswer(ErrorMessage{created.error()});
    return;
  }
  run.answers.sendAnswer(RespBreakpoint{std::move(created->breakpoints),
                                        std::move(created->upgradeLocationSource),
                                        std::move(created->breakpoint)});
}

// Runs the rest of a command whose location may be an address expression:
// one reads its registers as `print` does, in the frame the command works
// in and refused while the thread runs; any other location reads none, and
// the thread's frames are left unread.
void withLocationRegisters(
    const CommandRun& run, const LocationDesc& location, KernelState& state,
    const std::function<void(KernelState&, const std::optional<frame::ViewFunction>&)>& rest) {
  if (!std::holds_alternative<AddressLocation>(location.desc)) {
    rest(state, std::nullopt);
    return;
  }
  run.control.withActiveFrame(state,
                              [&](KernelState& current, const std::optional<Thread>&,
                                  const std::optional<target::Core>&, const target::Driver&,
                                  const ActiveFrame& frame) { rest(current, frame.xtview); });
}

void breakAt(const CommandRun& run, const Break& command, KernelState& state) {
  withLocationRegisters(run, *command.location, state,
                        [&](KernelState& current, const std::optional<frame::ViewFunction>& view) {
                          createBreakpoint(run, command, current, view);
                        });
}

// Removes the breakpoints at the place that the location names, however
// they were set (a name, a line, an address), as GDB's `clear` does, and
// those set at the location itself that have no place yet (pending).
// Unlike the bare removal, it raises `breakpointsUpdated` with it: a
// running program would go on stopping at the planted opcodes of
// breakpoints that no longer exist. A location that names no place (a name
// or a line the program lacks) clears those set from an equal location.
// An address expression reads its registers as `break` does.
void clearAt(const CommandRun& run, const Clear& command, const KernelState& state,
             const std::optional<frame::ViewFunction>& registers) {
  const target::Driver& driver = *state._driver;
  const TargetFacilities facilities = nutTargetFacilities(run.env.config);
  const LocationDesc& location = *command.location;
  const CommandContext context = run.control.currentCommandContext(state);
  const auto places = locationPlaces(facilities, context, state, location, registers);
  if (!places) {
    run.answers.sendAnswer(ErrorMessage{places.error()});
    return;
  }
  target::BankAtAddress bankAt = [](const FullAddress&) { return std::optional<Bank>(); };
  if (context.coreContext)
    bankAt = driver.defaultBankAtAddress(*context.coreContext);
  // An address expression names its place alone: the same text may name
  // another place than when a breakpoint was set with it.
  const bool byAddress = std::holds_alternative<AddressLocation>(location.desc);
  const auto setThere = [&](const LocationDesc& original) {
    return !byAddress && locationDescEqual(original, location);
  };
  const auto shown = [&] {
    return showLocationDesc(
        facilities.registerName,
        [&](const FullAddress& at) {
          return run.env.config.showFullAddress(interaction::Interpreter::Console, at);
        },
        location);
  };
  auto removed = atomically([&](Transaction& tx) {
    auto identities = !places->empty() || byAddress
                          ? clearBreakpointsAt(tx, driver, bankAt, *places, setThere, shown())
                          : clearBreakpoints(tx, facilities.registerName, locationDescEqual,
                                             run.env.config, driver, location);
    if (identities)
      target::breakpointsEdited(tx, driver);
    return identities;
  });
  BreakpointTable table = target::getCurrentBreakpoints(driver);
  if (!removed) {
    run.answers.sendAnswer(ErrorMessage{removed.error()});
    return;
  }
  run.answers.sendAnswer(RespDeleted{std::move(table), std::move(*removed)});
}

void clear(const CommandRun& run, const Clear& command, KernelState& state) {
  withLocationRegisters(run, *command.location, state,
                        [&](KernelState& current, const std::optional<frame::ViewFunction>& view) {
                          clearAt(run, command, current, view);
                        });
}

// Whether the command was refused for the numbers that named no
// breakpoint (then with the first of them, and nothing was changed); when
// it was not, each of them is told.
bool refusedForMissing(const CommandRun& run, const std::vector<BPId>& missing, bool refuse) {
  if (refuse && !missing.empty()) {
    run.answers.sendAnswer(ErrorMessage{"no breakpoint number " + common::show(missing.front())});
    return true;
  }
  run.answers.reportNoBreakpoints(missing);
  return false;
}

void breakDelete(const CommandRun& run, const BreakDelete& command, KernelState& state) {
  const target::Driver& driver = *state._driver;
  if (!refusedForMissing(
          run, deleteBreakpoints(driver, command.breakpoints, command.refuseMissing).breakpoints,
          command.refuseMissing))
    run.answers.sendAnswer(RespDeleted{target::getCurrentBreakpoints(driver), {}});
}

void breakEnable(const CommandRun& run, const BreakEnable& command, KernelState& state) {
  if (!refusedForMissing(run,
                         enableBreakpoints(*state._driver, command.breakpoints, command.enable,
                                           command.refuseMissing)
                             .breakpoints,
                         command.refuseMissing))
    run.answers.sendAnswer(RespEnabled{command.enable});
}

void ignore(const CommandRun& run, const Ignore& command, KernelState& state) {
  answerOutcome(run, setIgnore(command.breakpoint, command.count, *state._driver));
}

void condition(const CommandRun& run, const Condition& command, KernelState& state) {
  answerOutcome(run, setCondition(run.env.config, state, command.breakpoint, command.condition,
                                  *state._driver));
}

void breakCommands(const CommandRun& run, const BreakCommands& command, KernelState& state) {
  BreakpointCommands commands;
  for (const Command& each : command.commands)
    commands.push_back(std::make_shared<const Command>(each));
  const auto set =
      setBreakCommands(*state._driver, commands, command.lines, command.breakpoints, state);
  run.answers.sendAnswer(set ? Response(RespDone{}) : Response(ErrorMessage{set.error()}));
}

void stepCommands(const CommandRun& run, const StepCommands& command, KernelState& state) {
  setStepCommands(*state._driver, command.commands);
  run.answers.sendAnswer(RespDone{});
}

void breakList(const CommandRun& run, const BreakList&, KernelState& state) {
  auto [upgrade, table] = breakpoints(*state._driver);
  run.answers.sendAnswer(RespBreakList{std::move(upgrade), std::move(table)});
}

} // namespace
} // namespace breakpoint_commands

void addBreakpointCommands(DispatchTable& table) {
  using namespace breakpoint_commands;
  setHandler<Break>(table, breakAt);
  setHandler<Clear>(table, clear);
  setHandler<BreakDelete>(table, breakDelete);
  setHandler<BreakEnable>(table, breakEnable);
  setHandler<Ignore>(table, ignore);
  setHandler<Condition>(table, condition);
  setHandler<BreakCommands>(table, breakCommands);
  setHandler<StepCommands>(table, stepCommands);
  setHandler<BreakList>(table, breakList);
}

} // namespace vornale::debugger::kernel
