// The Nut's code reduction and shadow checks.

#include "tools/gorvel/nut_pipeline.hpp"
#include "translator/assembler/reduce_code.hpp"
#include "translator/assembler/shadow.hpp"

namespace vornale::translator::assembler {

// Instantiates two stages that assembleLines runs in turn: reduceCode takes over the pass's
// sections, which the caller moves in, and findShadowErrors then checks the reduced sections that
// come back.
template ReducedCode<tools::gorvel::NutInstr>
reduceCode<tools::gorvel::NutSet, tools::gorvel::NutDisasm, tools::gorvel::NutInstr,
           target::nut::Reg>(const AsConfig<target::nut::Reg>& config,
                             const tools::gorvel::NutDisasm& disasm, LangStyle style,
                             const Environment& env, tools::gorvel::NutSections sections,
                             std::size_t minimumItemsPerThread);

// Only reads the sections; its errors are sorted by position together with the pass's and the
// symbols', ahead of the reduction errors.
template std::vector<Diagnostic>
findShadowErrors<tools::gorvel::NutInstr>(const tools::gorvel::NutSections& sections);

} // namespace vornale::translator::assembler
