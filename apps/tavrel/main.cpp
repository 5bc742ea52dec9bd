// tavrel, the debugger.

#include "../not_built_yet.hpp"
#include "../nut_command_line.hpp"
#include "common/top_level.hpp"
#include "debugger/target/nut/options.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

int main() {
  using namespace vornale;
  using namespace vornale::translator::target::nut;
  return common::runProgramEntry([]() -> int {
    const auto configuration = common::plainConfiguration<CPU>(toolsNut().debuggerTool);
    // The calculator state is saved in the tool's directory in the home
    // directory.
    NutOptions defaults = defaultOptionsNut();
    defaults._optStorageFile =
        common::joinPath(common::joinPath(common::homeDirectory().value_or(""),
                                          "." + configuration.toolArch.toolName),
                         "hp41.state");
    common::handleOptions<CPU>(configuration.toolArch, defaults,
                               debugger::target::nut::optionsNut(defaults),
                               common::atMostOneFileArgument<CPU>());
    apps::notBuiltYet(configuration.toolArch);
  });
}
