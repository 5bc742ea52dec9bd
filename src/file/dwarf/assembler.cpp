/*
 * Fills a value-initialised compile-unit record, which newAssemblerDieTU converts into the label
 * of its graph's one node; both strings are taken by value and moved in rather than copied again.
 */
#include "file/dwarf/assembler.hpp"

#include "common/options.hpp"
#include "file/dwarf/tag.hpp"

namespace vornale::file::dwarf {

DIE_CompileUnit<RefDIE> assemblerCompileUnit(const common::ToolArch& tool,
                                             common::Language language, std::string compileDir,
                                             std::string sourceName) {
  DIE_CompileUnit<RefDIE> cu{};
  cu._cu_comp_dir = std::move(compileDir);
  cu._cu_language = languageDwarf(language);
  cu._cu_name = std::move(sourceName);
  cu._cu_producer = common::versionText(tool);
  return cu;
}

} // namespace vornale::file::dwarf
