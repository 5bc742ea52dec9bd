#pragma once
// A registration of the simulator target's module commands for the tests of
// the whole console table: "module insert", "module remove" and "module
// list" read their arguments as the simulator's do; their callback does
// nothing.

#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/interpreter/console/commands.hpp"
#include "debugger/kernel/interaction/interpreter/console/settings_commands.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::console::testing {

inline CommandRegistration moduleCommands(const DebuggerConfig& config) {
  return [&config](ConsoleCommandTree tree) {
    const CallBack none = [](const auto&, const auto&, const auto&) {
      return CallBackResult(std::unexpected(std::string("no module commands in tests")));
    };
    const auto callBack = [none](lua::CommandArgument argument) {
      return Command{DoCallBack{none, {std::move(argument)}}};
    };
    tree = addCommand(
        "module insert",
        sharedDesc(argumentCommandDesc(config, parseFilepath([callBack](std::string path) {
                                         return callBack(lua::ArgString{path});
                                       }),
                                       fileNameCompleter())),
        std::move(tree));
    tree = addCommand(
        "module remove",
        sharedDesc(argumentCommandDesc(config, common::parse::map(decint(),
                                                                  [callBack](std::int64_t n) {
                                                                    return callBack(lua::ArgInt{n});
                                                                  }))),
        std::move(tree));
    return addCommand("module list", sharedDesc(noArgs(DoCallBack{none, {}})), std::move(tree));
  };
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console::testing
