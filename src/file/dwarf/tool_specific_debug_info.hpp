#pragma once
// What an object's debug information holds that depends on the tool that
// writes it: sections of its own among the debug sections, the entry tree of
// the translation unit, whether addresses go through .debug_addr, and the
// frame descriptions with the rules in force at every function's entry. The
// tool's driver builds it once per object and hands it to the object writer.

#include "common/configuration.hpp"
#include "common/graph.hpp"
#include "common/language.hpp"
#include "common/tool.hpp"
#include "file/dwarf/assembler.hpp"
#include "file/dwarf/cfi_write.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/frame_info.hpp"
#include "file/elf/section_builder.hpp"
#include "object/assembler/as_config.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

template <typename R> struct ToolSpecificDebugInfo {
  // The builder of a section of the tool's own, given the target
  // configuration, the object writer's section runner and the side record.
  using SectionBuilder =
      std::function<elf::BuiltSection(const translator::assembler::AsConfig<R>&,
                                      const elf::SectionRunner&, const elf::SectionRecord&)>;

  // Written in list order ahead of .debug_line.
  std::vector<std::pair<std::string, SectionBuilder>> extraDebugSections;
  // The one unit of .debug_info: the entry graph and its root.
  std::pair<DIEGraph, common::Node> translationUnitDIE{DIEGraph{}, rootNode};
  // The unit's primary source file, file 0 of the line table.
  std::string primarySource;
  bool needDebugAddr = false;
  // One frame description each, after the common information entry.
  std::vector<CFIWriterEntry<RefDIE, R>> cfiWriter;
  // The initial instructions of the common information entry.
  InitialRegisterCFI<R, RefDIE> initialRegisterCFI;
};

// The record both tools write: the compile-unit entry of the unit (its name,
// the directory the tool started in, the language and the producing tool)
// alone in its graph, and nothing else.
template <typename R>
ToolSpecificDebugInfo<R> unitDebugInfo(const common::ToolArch& tool, common::Language language,
                                       std::string compileDir, std::string unitName) {
  ToolSpecificDebugInfo<R> out;
  out.primarySource = unitName;
  out.translationUnitDIE = newAssemblerDieTU<XDIE<RefDIE>, EdgeKind>(
      [](DIE_CompileUnit<RefDIE> cu) { return XDIE<RefDIE>{std::move(cu)}; }, tool, language,
      std::move(compileDir), std::move(unitName));
  return out;
}

// The assembler's record, for the source file under the name it opens it by.
template <typename R, typename Core>
ToolSpecificDebugInfo<R> assemblerTSDI(const common::Configuration<Core>& configuration,
                                       std::string unitName) {
  return unitDebugInfo<R>(configuration.toolArch, common::Language::Assembly,
                          configuration.compileDir, std::move(unitName));
}

} // namespace vornale::file::dwarf
