// Creating, removing, enabling, conditioning and listing breakpoints.

#include "debugger/console/commands.hpp"

#include "debugger/console/settings_commands.hpp"

#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

// The attributes are fixed when the table is built, not read from the typed argument: "tbreak"
// passes `TemporaryBreakpoint`, "b" and "break" pass none.
CommandDescPtr breakDesc(const DebuggerConfig& config, const TargetRegisters& registers,
                         std::vector<BreakpointCreateAttribute> attributes) {
  return sharedDesc(
      argumentCommandDesc(config, parseBreakArgument(registers, std::move(attributes))));
}

// The descriptor of a command of at most one breakpoint number.
template <typename F> CommandDescPtr optionalIdDesc(const DebuggerConfig& config, F make) {
  // The declared return type `Command` lets `make` return a plain alternative such as
  // `BreakCommands`, which is converted here. The wrapper isn't mutable, so `make` must be
  // callable as const.
  return sharedDesc(argumentCommandDesc(
      config, parseBreakOptId([make = std::move(make)](BreakpointIds ids) -> Command {
        return make(std::move(ids));
      })));
}

// The descriptor of a command of any number of breakpoint numbers; none
// means every breakpoint.
template <typename F> CommandDescPtr idsDesc(const DebuggerConfig& config, F make) {
  return sharedDesc(argumentCommandDesc(
      config, parseBreakIds([make = std::move(make)](BreakpointIds ids) -> Command {
        return make(std::move(ids));
      })));
}

} // namespace

CommandEntries breakpointCommands(const DebuggerConfig& config, const TargetRegisters& registers) {
  // `config` may be captured by reference because `enabling` is only called while the table is
  // built. The inner lambda lives on in the descriptor and therefore copies `enable`; a reference
  // to that parameter would dangle.
  const auto enabling = [&config](bool enable) {
    return idsDesc(config, [enable](BreakpointIds ids) {
      return BreakEnable{enable, std::move(ids)};
    });
  };
  // `consoleCommands` inserts the display group first, so "delete", "enable" and "disable" already
  // have "display" below them when these entries arrive. Inserting the shorter name only sets its
  // own descriptor, and "delete display" stays reachable.
  return {
      {"b", breakDesc(config, registers, {})},
      {"break", breakDesc(config, registers, {})},
      {"tbreak", breakDesc(config, registers, {TemporaryBreakpoint{}})},
      {"clear", sharedDesc(argumentCommandDesc(config, parseClearArgument(registers)))},
      {"delete", idsDesc(config, [](BreakpointIds ids) { return BreakDelete{std::move(ids)}; })},
      {"enable", enabling(true)},
      {"disable", enabling(false)},
      {"ignore", sharedDesc(argumentCommandDesc(
                     config, parseIgnore([](BPId id, std::int64_t count) -> Command {
                       return Ignore{std::move(id), count};
                     })))},
      {"condition",
       sharedDesc(argumentCommandDesc(
           config, parseCondition(registers,
                                  [](BPId id, std::optional<WrittenCondition> condition) {
                                    // The condition is passed on as an optional, so a number
                                    // without a condition still yields a `Condition` command, with
                                    // an empty second part.
                                    return Command{Condition{std::move(id), std::move(condition)}};
                                  })))},
      {"info breakpoints", sharedDesc(noArgs(BreakList{}))},
      {"commands", optionalIdDesc(config,
                                  [](BreakpointIds ids) {
                                    // Only the breakpoint numbers come from the argument; the
                                    // first member starts empty.
                                    return BreakCommands{{}, std::move(ids)};
                                  })},
      {"silent", sharedDesc(noArgs(SilentStop{}))},
  };
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
