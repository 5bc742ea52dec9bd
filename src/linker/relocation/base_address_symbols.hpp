#pragma once
// The base addresses that a memory description declares, turned into
// symbols that the linker defines itself once the sections are placed:
// each one the start of its memory plus its offset, recorded as well as the
// value of its base-address kind for relocation. Entries that cannot be
// honoured become placement errors. And the symbol table of the linked
// program, which these symbols complete.

#include "file/elf/data.hpp"
#include "linker/binding/symbol_definitions.hpp"
#include "linker/core/data.hpp"
#include "linker/description/placement_queries.hpp"
#include "object/base_address.hpp"
#include "object/expr/expr.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// What a base address needs of a placed memory.
struct BaseAddressMemory {
  std::string name;
  std::optional<AddressRange> range;
  bool inPlacementGroup;
  // The section placed lowest, when the memory holds any.
  std::optional<file::elf::SectionIndexPlus> lowestSection;
};

template <typename Kind> BaseAddressMemory baseAddressMemory(const Memory<Kind>& memory) {
  return BaseAddressMemory{
      memoryName(memory), memory.m_range, memory.m_placementParent.has_value(),
      memory.m_sections.empty() ? std::nullopt : std::optional{lowestSection(memory.m_sections)}};
}

struct BaseAddressResolution {
  // The symbol table with the base-address symbols added.
  GlobalSymbolTable symbols;
  BaseAddresses<expr::Expr> context;
  // One error per rejected entry, in the order of the declarations.
  std::vector<std::string> errors;
  // The base-address symbols alone.
  GlobalSymbolTable baseSymbols;
};

// Every declared base address, from the last to the first, so that of two
// entries of one kind the later defines the symbol and the earlier is
// reported. An entry is rejected, with the first error that applies, when
// its name is no base-address symbol, its memory is missing or not unique,
// its symbol is defined already, its memory is a placement group (allowed
// with TOS output), or its offset lies outside the memory.
BaseAddressResolution resolveBaseAddresses(file::elf::TUIndex linkerUnit,
                                           std::optional<OutputFormat> outputFormat,
                                           const std::vector<BaseAddress>& bases,
                                           const GlobalSymbolTable& globalSymbols,
                                           const std::vector<BaseAddressMemory>& placedMemories);

template <typename Kind>
BaseAddressResolution
resolveBaseAddresses(file::elf::TUIndex linkerUnit, std::optional<OutputFormat> outputFormat,
                     const TopLevel<Kind>& description, const GlobalSymbolTable& globalSymbols,
                     const std::vector<Memory<Kind>>& placedMemories) {
  std::vector<BaseAddressMemory> memories;
  memories.reserve(placedMemories.size());
  for (const Memory<Kind>& memory : placedMemories)
    memories.push_back(baseAddressMemory(memory));
  return resolveBaseAddresses(linkerUnit, outputFormat, description.bases, globalSymbols, memories);
}

// The symbols of the linked program: the global symbols, then the first
// definition of every other name, without the special symbols, then the
// base-address symbols; an earlier source wins a name.
GlobalSymbolTable linkSymbolTable(const GlobalSymbolTable& globalSymbols,
                                  const SymbolDefinitionTable& definitions,
                                  const GlobalSymbolTable& baseSymbols);

} // namespace vornale::translator::linker
