// Starting, stopping and stepping the program.

#include "debugger/console/commands.hpp"

#include "debugger/console/settings_commands.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

CommandDescPtr optionalCountDesc(const DebuggerConfig& config,
                                 std::function<Command(std::int64_t)> make) {
  // The 1 is the count handed to `make` when the argument is empty.
  return sharedDesc(argumentCommandDesc(config, parseOptCount(1, std::move(make))));
}

CommandEntries runControlCommands(const DebuggerConfig& config) {
  // `alternative` serves only to name a type; its value is never read. `counted(Step{})` gives a
  // descriptor that builds `Step{n}`, so "step 3" becomes `Step{3}` and a plain "step" becomes
  // `Step{1}`.
  const auto counted = [&config](auto alternative) {
    return optionalCountDesc(
        config, [alternative](std::int64_t n) -> Command { return decltype(alternative){n}; });
  };
  // "c" and "continue" share this descriptor, as "r" and "run" share the next one, so the two
  // names of a pair can't drift apart.
  const CommandDescPtr resume = sharedDesc(noArgs(Continue{true}));
  const CommandDescPtr run =
      sharedDesc(argumentCommandDesc(config, parseCommandLine([](std::vector<std::string> args) {
                                       return Command{Run{"", std::move(args), true}};
                                     })));
  // The short names are keys of their own because a prefix wouldn't settle them: "s" also begins
  // "step", "stepi", "si" and "set", and "n" begins both "next" and "nexti".
  return {
      {"s", counted(Step{})},
      {"step", counted(Step{})},
      {"stepi", counted(StepInstruction{})},
      {"si", counted(StepInstruction{})},
      {"n", counted(Next{})},
      {"next", counted(Next{})},
      {"nexti", counted(NextInstruction{})},
      {"ni", counted(NextInstruction{})},
      {"c", resume},
      {"continue", resume},
      {"run", run},
      {"r", run},
      {"kill", sharedDesc(noArgs(Abort{}))},
      {"set args",
       sharedDesc(argumentCommandDesc(config, parseCommandLine([](std::vector<std::string> args) {
                                        return Command{ProgramArguments{std::move(args)}};
                                      })))},
      {"step-commands", sharedDesc(noArgs(StepCommands{}))},
  };
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
