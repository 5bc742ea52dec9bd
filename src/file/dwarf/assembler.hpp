#pragma once
// The entry tree that the assembler and the RPN compiler write for a source:
// one compile-unit entry naming the source, the directory the tool started
// in, the source language and the producing tool, alone in its graph.

#include "common/graph.hpp"
#include "common/language.hpp"
#include "common/tool.hpp"
#include "file/dwarf/die.hpp"

#include <string>
#include <utility>

namespace vornale::file::dwarf {

// The node of the compile-unit entry.
inline constexpr common::Node rootNode = 1;

// The compile-unit record: name, compile directory, the language's DWARF
// code and "<long tool name> version <version>" as producer; every other
// field absent.
DIE_CompileUnit<RefDIE> assemblerCompileUnit(const common::ToolArch& tool,
                                             common::Language language, std::string compileDir,
                                             std::string sourceName);

// The graph of the one entry at rootNode, labelled with the conversion of the
// record, without edges; and rootNode.
template <typename Label, typename E, typename Convert>
std::pair<common::Graph<Label, E>, common::Node>
newAssemblerDieTU(Convert&& labelOf, const common::ToolArch& tool, common::Language language,
                  std::string compileDir, std::string sourceName) {
  common::Graph<Label, E> g;
  g.insertNode(rootNode, labelOf(assemblerCompileUnit(tool, language, std::move(compileDir),
                                                      std::move(sourceName))));
  return {std::move(g), rootNode};
}

} // namespace vornale::file::dwarf
