// The Nut assembler's unit assembly: tokenising, the pass, reduction and the
// checks (the pass and the reduction are compiled in their own sources).

#include "tools/gorvel/nut_instances.hpp"

namespace vornale::tools::gorvel {

template AssembledUnit<NutInstr>
assembleLines<NutSet, NutInstr, translator::target::nut::NutOptions,
              translator::target::nut::TargetRecord, translator::target::nut::TargetFunctions,
              NutDisasm, translator::target::nut::Reg>(
    const NutSetup& setup, const translator::target::nut::NutOptions& options,
    const translator::assembler::AsConfig<translator::target::nut::Reg>& config,
    translator::clang::Arch arch, const std::string& file,
    translator::assembler::LineTokenizer::PlacedChunks preprocessedChunks,
    std::shared_ptr<const common::Bytes> sourceText);

} // namespace vornale::tools::gorvel
