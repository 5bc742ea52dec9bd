// The Nut assembler's listing.

#include "tools/gorvel/nut_pipeline.hpp"
#include "translator/assembler/list.hpp"
#include "translator/assembler/list_split.hpp"

namespace vornale::translator::assembler {

// Instantiates the listing writer for the Nut's types. When a list file is requested, runAssembler
// calls it on a second thread while unitObject reads the same sections, so it takes them by const
// reference and hands its text to `sink`.
template void writeListing<tools::gorvel::NutSet, target::nut::Reg, tools::gorvel::NutInstr,
                           SourceLines, tools::gorvel::NutDisasm>(
    const common::ByteSink& sink, const AsConfig<target::nut::Reg>& config, const common::ToolArch& tool, LangStyle style,
    const tools::gorvel::NutSections& summarySections,
    const std::vector<ListGroup<tools::gorvel::NutInstr>>& groups,
    const Splitter<SourceLines>& splitter, SourceLines source,
    const tools::gorvel::NutDisasm& context);

} // namespace vornale::translator::assembler
