// gorvel, the assembler.

#include "../nut_command_line.hpp"
#include "common/options.hpp"
#include "common/top_level.hpp"
#include "object/nut/options.hpp"
#include "tools/gorvel/gorvel.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/tools.hpp"

// Runs the assembler by building its option list and handing that, the Nut defaults and the action
// to the shared top level, whose result becomes the exit status.
int main() {
  using namespace vornale;
  using namespace vornale::translator::target::nut;
  return common::runProgramEntry([] {
    const auto configuration = common::plainConfiguration<CPU>(toolsNut().assemblerTool);
    // The program's own option stays ahead of the common ones, which keep their order.
    std::vector<NutOptionEntry> own{optionJDA()};
    for (const NutOptionEntry& entry : commonOptions())
      own.push_back(entry);
    return common::toplevel1(own, defaultOptionsNut(), configNut, tools::gorvel::runGorvel,
                             configuration);
  });
}
