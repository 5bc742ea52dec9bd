#pragma once
// How every symbol table that we write is laid out, objects and executables
// alike: entry 0 is the reserved null symbol, the local symbols follow, then
// all others; the table's sh_info is the index of the first symbol that is
// not local.

#include "file/elf/encode.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vornale::file::elf {

// Entry 0: no name, no value, local, in no section.
ObjectSymbolEntry nullSymbolEntry();

// The sh_info of a table that holds `locals` local symbols after its null
// entry.
std::uint32_t symbolTableInfo(std::size_t locals);

struct SymbolTableLayout {
  // The null entry, the local symbols, then the others, each part in the
  // order it was given.
  std::vector<ObjectSymbolEntry> entries;
  std::uint32_t firstGlobal;
};

SymbolTableLayout symbolTableLayout(std::vector<ObjectSymbolEntry> symbols);

} // namespace vornale::file::elf
