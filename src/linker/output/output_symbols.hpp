#pragma once
// What the writers receive of the link's symbols: every symbol made
// absolute, its value the packed address at which it was placed and its
// type telling code from data, each object's own local symbols of a name
// that another object also defines, and the set of names they must know
// (the kept info sections and every symbol).

#include "common/exception.hpp"
#include "file/elf/data.hpp"
#include "linker/binding/symbol_definitions.hpp"
#include "linker/core/data.hpp"
#include "linker/description/section_entry_queries.hpp"
#include "linker/relocation/section_fragment_index.hpp"
#include "object/address.hpp"
#include "object/symbol.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vornale::translator::linker {

// A symbol as the writers read it: its section index is a plain one.
using OutputSymbolEntry = file::elf::SymbolTableEntry<Bytes, file::elf::SectionIndex>;
using LinkSymbolMap = std::map<Bytes, LinkSymbolTableEntry>;

// Code when the section holds initialised, executable bits, data otherwise.
SymbolType placedSymbolType(const LinkSectionHeader& header);

// A symbol at `offset` in a section placed at `sectionStart` of a memory
// with that prefix, made absolute; or, when its address cannot be packed,
// "symbol 'S' in section 'T' of PATH: " and the reason. A code symbol that
// its object gave no size reaches to the end of its section: the code a
// debugger may name by it lies there, and not in what follows the section
// (fill, another section's words).
std::expected<OutputSymbolEntry, std::string>
placedOutputSymbol(const PackAddress& packAddress, const AddressPrefix& prefix,
                   std::uint64_t sectionStart, const Section& section,
                   const file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>& symbol);

// One entry made absolute: a section operator passes unchanged, an absolute
// symbol keeps value and type, any other symbol is looked up by its whole
// section index among the placed fragments. A symbol whose section is not
// placed is an internal error.
template <typename Kind>
std::expected<OutputSymbolEntry, std::string>
outputSymbolEntry(const PackAddress& packAddress, const SectionFragmentIndex<Kind>& sections,
                  const LinkSymbolTableEntry& entry) {
  if (const auto* op = std::get_if<file::elf::SectionOperatorEntry<Bytes>>(&entry))
    return OutputSymbolEntry{*op};
  const auto& symbol = std::get<file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>>(entry);
  if (symbol.st_shndx.sip_index == file::elf::absoluteSI)
    return OutputSymbolEntry{file::elf::SymbolEntry<Bytes, file::elf::SectionIndex>{
        symbol.st_name, symbol.st_value, symbol.st_size, symbol.st_bind, symbol.st_type,
        file::elf::absoluteSI, symbol.st_filepath}};
  const auto placed = sections.find(symbol.st_shndx);
  if (placed == sections.end())
    common::internalError("symbol '" + symbol.st_name + "' of " + symbol.st_filepath +
                          " lies in no placed section");
  const FragmentEntry<Kind>& at = placed->second;
  return placedOutputSymbol(packAddress, at.mem->m_prefix, at.sectionStart, *at.section, symbol);
}

// The local definitions that the symbol map, which holds one definition a
// name, does not hold: each object's own local symbol of a name that an
// earlier object, or a public symbol, also bears. In name order, each
// name's in object order; special symbols are left out as the map leaves
// them out.
std::vector<LinkSymbolTableEntry> sameNamedLocals(const LinkSymbolMap& symbolMap,
                                                  const SymbolDefinitionTable& definitions);

// The key under which the `index`-th of the same-named locals is written:
// its name, a NUL byte (which no symbol name holds) and the index in four
// bytes, most significant first. It sorts after the name's own key and
// before every longer name, so that each such symbol follows the one the
// map holds for its name.
Bytes sameNamedLocalKey(const Bytes& name, std::size_t index);

// The symbols the writers receive, and what kept some of them out.
struct OutputSymbols {
  std::map<Bytes, OutputSymbolEntry> symbols;
  // One per symbol whose address cannot be packed, which is left out.
  std::vector<std::string> errors;
};

// The symbol map with every entry made absolute, keys and order unchanged,
// and the same-named locals made absolute under their own keys.
template <typename Kind>
OutputSymbols
outputSymbols(const PackAddress& packAddress, const std::vector<Memory<Kind>>& finalMemories,
              const LinkSymbolMap& symbolMap, const std::vector<LinkSymbolTableEntry>& locals) {
  const SectionFragmentIndex<Kind> sections = sectionEntryMap(finalMemories);
  OutputSymbols out;
  const auto add = [&](const Bytes& key, const LinkSymbolTableEntry& entry) {
    auto made = outputSymbolEntry(packAddress, sections, entry);
    if (made)
      out.symbols.emplace_hint(out.symbols.end(), key, std::move(*made));
    else
      out.errors.push_back(std::move(made.error()));
  };
  for (const auto& [name, entry] : symbolMap)
    add(name, entry);
  for (std::size_t index = 0; index < locals.size(); ++index) {
    const auto& local =
        std::get<file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>>(locals[index]);
    add(sameNamedLocalKey(local.st_name, index), locals[index]);
  }
  return out;
}

// The names of the kept info sections and of every symbol, each once.
std::set<Bytes> outputNameSet(const LinkSymbolMap& symbolMap,
                              const std::vector<LinkSectionHeader>& infoSectionHeaders);

} // namespace vornale::translator::linker
