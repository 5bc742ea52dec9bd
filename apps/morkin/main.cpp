// morkin, the linker.

#include "../nut_command_line.hpp"
#include "common/top_level.hpp"
#include "linker/driver/options.hpp"
#include "linker/nut/nut_link.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/tools.hpp"

// Runs the linker: the shared top level gets the linker's options, the Nut defaults and an action
// that takes a list of files. The action settles the output format on its own copy of the parsed
// options, then starts the link with that copy.
int main() {
  using namespace vornale;
  using namespace vornale::translator::target::nut;
  using common::options::OutputFormat;
  return common::runProgramEntry([] {
    const auto configuration = common::plainConfiguration<CPU>(toolsNut().linkerTool);
    const auto own = translator::linker::linkerOptions<CPU>(
        configuration.toolArch, {OutputFormat::Mod1File, OutputFormat::Mod2File},
        OutputFormat::Mod1File, {OutputFormat::Mod2File});
    return common::topleveln(
        own, defaultOptionsNut(), configNut,
        [](const NutOptions& options, const common::Configuration<CPU>& linkConfiguration,
           const translator::assembler::AsConfig<Reg>& targetConfig,
           const std::vector<std::string>& files) -> int {
          // The module file is the output when no other is asked for, and
          // every step from placement on is told so.
          NutOptions moduleOptions = options;
          // Only an unset format is filled in, so a run that asked for Mod2File keeps it, while
          // one that named no format gets Mod1File.
          if (!moduleOptions._optOutputFormat)
            moduleOptions._optOutputFormat = OutputFormat::Mod1File;
          translator::linker::nutLinkerMain(translator::linker::nutModuleOutputPlan(),
                                            moduleOptions, linkConfiguration, targetConfig, files);
        },
        configuration);
  });
}
