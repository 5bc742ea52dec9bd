#pragma once
// Symbol names as the linker writes them in its messages, the report of
// symbols defined more than once, and the names of the base-address
// symbols that the linker defines.

#include "common/bytes.hpp"
#include "common/symbol.hpp"
#include "file/elf/data.hpp"
#include "linker/core/placement_texts.hpp"
#include "object/base_address.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::linker {

// The name decoded from UTF-8 (ill-formed bytes as U+FFFD): an identifier
// as it stands, any other name back-quoted with escapes.
std::string showSymbolName(std::string_view name);

// "local symbol", "directive 'd(s)'" or "symbol 's'": the target of a
// relocation, for callers to put their own words in front of.
std::string describeSymbol(std::string_view name);

// "duplicate symbol S defined in a.o, b.o and c.o", or "redefinition of
// internal symbol S defined in ..." for a special name; `paths` are the
// files of the definitions that name one.
std::string duplicateSymbolError(std::string_view name, const std::vector<std::string>& paths);

// One error per name, each put in front of the errors collected so far, so
// that the last name in byte order comes first.
template <typename Name, typename Section>
PlacementState reportDuplicateSymbols(
    const std::map<Bytes, std::vector<file::elf::SymbolTableEntry<Name, Section>>>& duplicates,
    PlacementState state) {
  for (const auto& [name, definitions] : duplicates) {
    std::vector<std::string> paths;
    for (const auto& definition : definitions)
      if (const auto* entry = std::get_if<file::elf::SymbolEntry<Name, Section>>(&definition))
        paths.push_back(entry->st_filepath);
    state = pushPlacementError(std::move(state), duplicateSymbolError(name, paths));
  }
  return state;
}

// The entry of the base-address table for a kind: the symbol's text, the
// kind and the interned symbol "_" followed by the kind's name.
std::pair<std::string, std::pair<translator::BaseAddress, common::Symbol>>
baseAddressEntry(translator::BaseAddress kind);

} // namespace vornale::translator::linker
