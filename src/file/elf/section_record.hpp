#pragma once
// The side record that section builders thread through the sections of one
// object: the extension symbol table (the local symbols the object writer
// makes on demand for relocation targets without a symbol of their own), the
// DWARF abbreviation table and the offsets at which line programs start.

#include "common/bytes.hpp"
#include "common/symbol.hpp"
#include "file/elf/data.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <variant>
#include <vector>

namespace vornale::file::elf {

// A location: an offset within a section.
struct ExtSymKeyLoc {
  SectionIndex section;
  std::uint64_t offset;
  auto operator<=>(const ExtSymKeyLoc&) const = default;
};
// A special symbol, by its name.
struct ExtSymKeySpec {
  common::Symbol name;
  auto operator<=>(const ExtSymKeySpec&) const = default;
};
// Every location sorts before every special symbol.
using ExtSymKey = std::variant<ExtSymKeyLoc, ExtSymKeySpec>;

// The symbol made for each key, and the keys in the order their symbols were
// made; both hold the same keys, each once.
struct ExtensionSymTab {
  std::map<ExtSymKey, SymbolIdent> symtabMap;
  std::vector<ExtSymKey> symtabList;
};

struct SectionRecord {
  ExtensionSymTab _extSymTab;
  // Encoded abbreviation declaration to its code: equal declarations share
  // one code.
  std::map<common::Bytes, std::int64_t> _abbrevTable;
  // One per line program, in the order the programs were started.
  std::vector<std::uint64_t> _lineProgramOffsets;
};

inline const SectionRecord emptySectionRecord{};

} // namespace vornale::file::elf
