#pragma once
// A program for the type-check tests whose debugging information the DWARF
// writer writes and the debugger's loader reads back: one C compile unit of
// type entries, each at a node of its own.

#include "debugger/kernel/pending_types.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "file/dwarf/die_graph.hpp"

#include <cstdint>
#include <memory>

namespace vornale::debugger::expression::test {

// The nodes of the entries, in the order the unit holds them.
enum ProgramTypeNode : std::int64_t {
  // "int": signed, 4 bytes.
  intNode = 1,
  // const int.
  constIntNode,
  // The typedef "cint" of const int.
  cintNode,
  // "struct six": 6 bytes, no bit size.
  sixNode,
  // "odd": unsigned, 12 bits in 2 bytes.
  oddNode,
  // "struct opaque": a declaration with neither size.
  opaqueNode,
  // "_Bool": boolean, 1 byte.
  boolNode,
  // "__uint24", "__int24": 3 bytes, unsigned and signed.
  uint24Node,
  int24Node,
  // The typedefs "size_t" of __uint24 and "ptrdiff_t" of __int24.
  sizeTNode,
  ptrdiffTNode,
  // "struct s": 4 bytes.
  sNode,
  // "enum color": 2 bytes, no enumerators.
  colorNode,
  // A 2-byte pointer to int, and its typedef "intptr".
  intPointerNode,
  intptrNode,
};

// The debugging information of the one C unit that the graph holds at node
// 0, written by the DWARF writer and loaded anew, with the symbol table and
// the absolute symbols given.
std::shared_ptr<const kernel::ProgramDebugInfo>
loadTestProgram(const file::dwarf::DIEGraph& graph, const kernel::SymbolTable& symbols = {},
                const kernel::SymbolValues& values = {});

// The program's debugging information, written and loaded anew.
std::shared_ptr<const kernel::ProgramDebugInfo> programWithTypes();

} // namespace vornale::debugger::expression::test
