// pendra, the module tool.

#include "../not_built_yet.hpp"
#include "common/top_level.hpp"
#include "tools/pendra/options.hpp"
#include "translator/target/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

int main() {
  using namespace vornale;
  using namespace vornale::translator::target::nut;
  return common::runProgramEntry([] {
    const auto configuration = common::plainConfiguration<CPU>(pendraTool());
    return common::toplevel1n(tools::pendra::pendraOptions(configuration.toolArch),
                              defaultOptionsNut(), apps::noTargetConfiguration,
                              apps::notBuiltYetAction, configuration);
  });
}
