// quenlo, the RPN compiler.

#include "../nut_command_line.hpp"
#include "common/top_level.hpp"
#include "object/nut/options.hpp"
#include "tools/quenlo/driver.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/rpn/compiler/options.hpp"
#include "translator/target/nut/tools.hpp"

// Runs the RPN compiler by giving the shared top level the compiler's options, the Nut defaults,
// configNut for the target and runCompiler as the action; what the top level returns is the exit
// status.
int main() {
  using namespace vornale;
  using namespace vornale::translator::target::nut;
  return common::runProgramEntry([] {
    const auto configuration = common::plainConfiguration<CPU>(toolsNut().compilerTool);
    return common::toplevel1(rpn::compiler::optionsRPN(), defaultOptionsNut(), configNut,
                             tools::quenlo::runCompiler, configuration);
  });
}
