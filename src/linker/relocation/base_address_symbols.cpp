/*
 * Turns the base address entries of a description into symbols and expression values, and builds
 * the symbol table used for linking. resolveBaseAddresses looks up each entry's name, has
 * baseAddressDefinition check it against the placed memories and known symbols, and collects
 * either a definition or an error. linkSymbolTable then joins global symbols, other definitions
 * and the base symbols, where the order of the steps decides which entry wins and which are
 * filtered.
 */
#include "linker/relocation/base_address_symbols.hpp"

#include "common/integer.hpp"
#include "common/util.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/core/placement_utilities.hpp"
#include "linker/placement/placement_name_tables.hpp"
#include "object/symbol.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace vornale::translator::linker {

namespace {

using common::tickify;

std::string baseAddressText(std::string_view symbol) { return "base address " + tickify(symbol); }

// Without an output format this is false, and the symbol becomes absolute.
bool tiedToSections(std::optional<OutputFormat> format) {
  return format == OutputFormat::Hunk || format == OutputFormat::TOS;
}

// The one error of a rejected entry, or its symbol's entry.
std::expected<LinkSymbolTableEntry, std::string>
baseAddressDefinition(file::elf::TUIndex linkerUnit, std::optional<OutputFormat> outputFormat,
                      const BaseAddress& base, const common::Symbol& symbol,
                      const GlobalSymbolTable& symbols,
                      const std::vector<BaseAddressMemory>& placedMemories) {
  const std::string shown = baseAddressText(showSymbol(symbol));
  // All matches are gathered rather than the first, so that a missing name and an ambiguous one
  // give different errors.
  std::vector<const BaseAddressMemory*> named;
  for (const BaseAddressMemory& memory : placedMemories)
    if (memory.name == base.baseMemory)
      named.push_back(&memory);
  if (named.empty())
    return std::unexpected(shown + " refers to memory " + tickify(base.baseMemory) +
                           std::string(undefinedMemoryText));
  // Instances of one memory share its name, and so may memories that the
  // description checks report: the entry could mean any of them.
  if (named.size() > 1)
    return std::unexpected(shown + " refers to memory " + tickify(base.baseMemory) +
                           " which is not unique");
  const BaseAddressMemory& memory = *named.front();
  if (symbols.contains(symbol.text()))
    return std::unexpected(shown + std::string(generatedSymbolDefinedInObjectText));
  // Only TOS accepts a base inside a placement group; a missing format is refused like the others.
  if (memory.inPlacementGroup && outputFormat != OutputFormat::TOS)
    return std::unexpected(shown + " tied to placement group " + tickify(memory.name) +
                           std::string(notTopLevelMemoryText));
  // An address outside the memory would leave relocation working against a
  // base that no placed section can lie at.
  if (!memory.range || !(common::Integer(base.baseOffset) < rangeSize(*memory.range)))
    return std::unexpected(shown +
                           fmt::format(" offset {:#x} lies outside memory ", base.baseOffset) +
                           tickify(memory.name));
  // A memory without a lowest section gets the absolute index even for the formats tied to
  // sections.
  const file::elf::SectionIndexPlus section =
      tiedToSections(outputFormat) && memory.lowestSection
          ? *memory.lowestSection
          : file::elf::SectionIndexPlus{linkerUnit, file::elf::absoluteSI};
  // The value is the full address: offset 0x10 in a memory starting at 0x4000 gives 0x4010.
  return file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>{
      .st_name = symbol.text(),
      .st_value = memory.range->first + base.baseOffset,
      .st_size = 0,
      .st_bind = Public{},
      .st_type = SymObject{},
      .st_shndx = section,
      .st_filepath = std::string(linkerInternalPath),
  };
}

} // namespace

BaseAddressResolution resolveBaseAddresses(file::elf::TUIndex linkerUnit,
                                           std::optional<OutputFormat> outputFormat,
                                           const std::vector<BaseAddress>& bases,
                                           const GlobalSymbolTable& globalSymbols,
                                           const std::vector<BaseAddressMemory>& placedMemories) {
  // Starts as a copy of the global symbols and grows with each accepted entry. The check for
  // existing symbols reads this copy, so an earlier entry for a symbol that a later one has
  // defined is rejected with an error.
  BaseAddressResolution resolution{globalSymbols, {}, {}, {}};
  // Walked from the last entry so that of two entries of one symbol the
  // later defines it; the errors are turned round into declaration order.
  for (auto base = bases.rbegin(); base != bases.rend(); ++base) {
    const auto& known = baseAddressSymbolTable();
    const auto kind = known.find(base->baseAddressName);
    if (kind == known.end()) {
      resolution.errors.push_back("unknown base address " + tickify(base->baseAddressName));
      continue;
    }
    const auto& [baseKind, symbol] = kind->second;
    auto definition = baseAddressDefinition(linkerUnit, outputFormat, *base, symbol,
                                            resolution.symbols, placedMemories);
    if (!definition) {
      resolution.errors.push_back(std::move(definition.error()));
      continue;
    }
    // Refers into the definition, so it must be read before the move at the end of the loop body.
    const auto& entry = std::get<0>(*definition);
    // The address is stored as a signed value, so one from 0x8000000000000000 upwards becomes
    // negative here.
    resolution.context.insert_or_assign(baseKind,
                                        expr::Value{static_cast<std::int64_t>(entry.st_value)});
    // This table takes a copy; the next one takes the definition itself, so the two lines cannot
    // change places.
    resolution.symbols.insert_or_assign(symbol.text(), *definition);
    resolution.baseSymbols.insert_or_assign(symbol.text(), std::move(*definition));
  }
  std::ranges::reverse(resolution.errors);
  return resolution;
}

GlobalSymbolTable linkSymbolTable(const GlobalSymbolTable& globalSymbols,
                                  const SymbolDefinitionTable& definitions,
                                  const GlobalSymbolTable& baseSymbols) {
  GlobalSymbolTable table = globalSymbols;
  // emplace leaves an existing name alone, so a global symbol wins over a definition of the same
  // name.
  for (const auto& [name, entries] : definitions)
    table.emplace(name, unlist(entries));
  std::erase_if(
      table, [](const auto& entry) { return !isOrdinarySymbolEntry(entry.first, entry.second); });
  // Added after the filter, so base symbols are not tested by it. A name still in the table keeps
  // its entry, while one the filter removed can be filled here.
  for (const auto& [name, entry] : baseSymbols)
    table.emplace(name, entry);
  return table;
}

} // namespace vornale::translator::linker
