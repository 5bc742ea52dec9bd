// pendra, the module tool.

#include "../nut_command_line.hpp"
#include "common/top_level.hpp"
#include "object/nut/options.hpp"
#include "tools/pendra/driver.hpp"
#include "tools/pendra/options.hpp"
#include "translator/target/nut/tools.hpp"

// Runs the module tool: the shared top level parses the command line, and the action passes the
// options, module target and files on to the driver.
int main() {
  using namespace vornale;
  using namespace vornale::translator::target::nut;
  return common::runProgramEntry([] {
    // Built before the options, because pendraOptions reads its toolArch.
    const auto configuration = common::plainConfiguration<CPU>(pendraTool());
    return common::toplevel1n(
        tools::pendra::pendraOptions(configuration.toolArch), defaultOptionsNut(),
        tools::pendra::moduleTarget,
        [](const NutOptions& options, const auto&, const tools::pendra::ModuleTarget& target,
           const std::vector<std::string>& files) {
          // The target is what moduleTarget supplied in place of configNut.
          return tools::pendra::runPendra(options, target, files);
        },
        configuration);
  });
}
