#pragma once
// The assembler pipeline bound to the Nut is compiled once, a stage per
// source: the pass (translator/target/nut/assembler_pass.cpp, shared with the
// translator's tests), code reduction and the shadow checks
// (nut_reduce.cpp), the listing (nut_list.cpp), the object (nut_object.cpp)
// and the unit's assembly that joins the first two (nut_assemble.cpp). The
// declarations below keep every other source from compiling them again, and
// no single source compiles the whole pipeline.

#include "tools/gorvel/nut_pipeline.hpp"
#include "tools/gorvel/run_assembler.hpp"
#include "translator/target/nut/assembler_pass.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vornale::tools::gorvel {

extern template AssembledUnit<NutInstr>
assembleLines<NutSet, NutInstr, translator::target::nut::NutOptions,
              translator::target::nut::TargetRecord, translator::target::nut::TargetFunctions,
              NutDisasm, translator::target::nut::Reg>(
    const NutSetup& setup, const translator::target::nut::NutOptions& options,
    const translator::assembler::AsConfig<translator::target::nut::Reg>& config,
    translator::clang::Arch arch, const std::string& file,
    translator::assembler::LineTokenizer::PlacedChunks preprocessedChunks,
    std::shared_ptr<const common::Bytes> sourceText);

extern template std::pair<file::elf::ObjectPieces, std::vector<translator::assembler::Diagnostic>>
unitObject<NutInstr, translator::target::nut::CPU, translator::target::nut::Reg, NutCoreText>(
    const AssembledUnit<NutInstr>& unit, const NutCoreText& coreText,
    const translator::target::nut::NutOptions& options,
    const common::Configuration<translator::target::nut::CPU>& configuration,
    const translator::assembler::AsConfig<translator::target::nut::Reg>& config,
    const std::string& file);

} // namespace vornale::tools::gorvel

namespace vornale::translator::assembler {

extern template ReducedCode<tools::gorvel::NutInstr>
reduceCode<tools::gorvel::NutSet, tools::gorvel::NutDisasm, tools::gorvel::NutInstr,
           target::nut::Reg>(const AsConfig<target::nut::Reg>& config,
                             const tools::gorvel::NutDisasm& disasm, LangStyle style,
                             const Environment& env, tools::gorvel::NutSections sections,
                             std::size_t minimumItemsPerThread);

extern template std::vector<Diagnostic>
findShadowErrors<tools::gorvel::NutInstr>(const tools::gorvel::NutSections& sections);

extern template void
writeListing<tools::gorvel::NutSet, target::nut::Reg, tools::gorvel::NutInstr, SourceLines,
             tools::gorvel::NutDisasm>(const common::ByteSink& sink,
                                       const AsConfig<target::nut::Reg>& config,
                                       const common::ToolArch& tool, LangStyle style,
                                       const tools::gorvel::NutSections& summarySections,
                                       const std::vector<ListGroup<tools::gorvel::NutInstr>>& groups,
                                       const Splitter<SourceLines>& splitter, SourceLines source,
                                       const tools::gorvel::NutDisasm& context);

} // namespace vornale::translator::assembler
