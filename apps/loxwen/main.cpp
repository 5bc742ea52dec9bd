// loxwen, the Ravivo tool.

#include "../no_target_configuration.hpp"
#include "../nut_command_line.hpp"
#include "common/top_level.hpp"
#include "object/nut/options.hpp"
#include "tools/loxwen/driver.hpp"
#include "translator/target/nut/ravivo/options.hpp"
#include "translator/target/nut/tools.hpp"

int main() {
  using namespace vornale;
  using namespace vornale::translator::target::nut;
  return common::runProgramEntry([] {
    const auto configuration = common::plainConfiguration<CPU>(loxwenTool());
    // One or more FILE...: a run without a module file would replace the
    // board's sources here with those of an empty board.
    return common::toplevel1n(
        ravivo::loxwenOptions(defaultOptionsNut(), ravivo::ravivoModules()), defaultOptionsNut(),
        apps::noTargetConfiguration,
        [](const NutOptions& options, const auto&, const auto&,
           const std::vector<std::string>& files) {
          return tools::loxwen::runLoxwen(options, files);
        },
        configuration);
  });
}
