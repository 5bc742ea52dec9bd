// The Nut assembler's object.

#include "tools/gorvel/nut_instances.hpp"

namespace vornale::tools::gorvel {

// Instantiates the stage that turns an assembled Nut unit into object pieces, with NutCoreText
// naming the processor. The diagnostics returned beside the pieces come first: runAssembler
// reports them and ends the run on any error before staging the object.
template std::pair<file::elf::ObjectPieces, std::vector<translator::assembler::Diagnostic>>
unitObject<NutInstr, translator::target::nut::CPU, translator::target::nut::Reg, NutCoreText>(
    const AssembledUnit<NutInstr>& unit, const NutCoreText& coreText,
    const translator::target::nut::NutOptions& options,
    const common::Configuration<translator::target::nut::CPU>& configuration,
    const translator::assembler::AsConfig<translator::target::nut::Reg>& config,
    const std::string& file);

} // namespace vornale::tools::gorvel
