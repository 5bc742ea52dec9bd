// morkin, the linker.

#include "../not_built_yet.hpp"
#include "common/top_level.hpp"
#include "translator/linker/options.hpp"
#include "translator/target/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

int main() {
  using namespace vornale;
  using namespace vornale::translator::target::nut;
  using common::options::OutputFormat;
  return common::runProgramEntry([] {
    const auto configuration = common::plainConfiguration<CPU>(toolsNut().linkerTool);
    const auto own = translator::linker::linkerOptions<CPU>(
        configuration.toolArch, {OutputFormat::Mod1File, OutputFormat::Mod2File},
        OutputFormat::Mod1File, {OutputFormat::Mod2File});
    return common::topleveln(own, defaultOptionsNut(), apps::noTargetConfiguration,
                             apps::notBuiltYetAction, configuration);
  });
}
