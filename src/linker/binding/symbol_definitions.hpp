#pragma once
// The symbol definitions of a link once its memory description is bound:
// every definition of every name (the linker's section-operator symbols
// first, then the objects' in input order), the global ones among them, the
// one definition of each global name that later phases start from, the
// report of names defined more than once, and the second pass over the
// objects that groups their sections for the second placement stage.

#include "file/elf/linking_read.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/core/placement_tables.hpp"
#include "linker/core/symbol_names.hpp"
#include "linker/description/section_entry_queries.hpp"
#include "linker/intake/object_pass.hpp"

#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// Every name with its definitions, in the order they were gathered.
using SymbolDefinitionTable = NameTable<std::vector<LinkSymbolTableEntry>>;
// Every global name with the one definition that stands for it.
using GlobalSymbolTable = NameTable<LinkSymbolTableEntry>;

// Whether a definition can clash with another of its name: a public or weak
// symbol, or a section-operator symbol.
bool isPublicDefinition(const LinkSymbolTableEntry& entry);

// Whether two definitions of a name count as one: the same section-operator
// symbol, or the same absolute symbol (public or weak, of equal kind, name
// and value, wherever it is defined). A section-operator symbol and a symbol
// of an object are two definitions.
bool sameAbsoluteSymbol(const LinkSymbolTableEntry& a, const LinkSymbolTableEntry& b);

// The definitions without those that repeat an earlier one.
std::vector<LinkSymbolTableEntry>
distinctDefinitions(const std::vector<LinkSymbolTableEntry>& definitions);

template <typename Key, typename Item>
bool hasSeveralDefinitions(const Key&, const std::vector<Item>& definitions) {
  return definitions.size() >= 2;
}

// The first definition; an empty list is an internal error.
const LinkSymbolTableEntry& unlist(const std::vector<LinkSymbolTableEntry>& definitions);

// The start, end and size symbols of every section that the memories' own
// section entries or their placement groups name, each name once.
template <typename Kind>
SymbolDefinitionTable sectionOperatorDefinitions(const std::vector<Memory<Kind>>& memories) {
  const std::vector<SectionSymbol> symbols = memorySectionSymbols(memories);
  return collectNameLists(SymbolDefinitionTable{}, symbols);
}

// The table with the definitions of every object joined to it, object by
// object in list order.
SymbolDefinitionTable withObjectDefinitions(SymbolDefinitionTable table,
                                            const std::vector<file::elf::ELFObject>& objects);

// Each name's section-operator definitions, then those of the objects in
// input order.
template <typename Kind>
SymbolDefinitionTable symbolDefinitions(const std::vector<Memory<Kind>>& memories,
                                        const std::vector<file::elf::ELFObject>& objects) {
  return withObjectDefinitions(sectionOperatorDefinitions(memories), objects);
}

// Only the definitions that isPublicDefinition keeps; names left without
// one are dropped.
SymbolDefinitionTable globalDefinitions(const SymbolDefinitionTable& definitions);

// The first definition of every name: a section-operator symbol wins over
// the objects' definitions, the earliest object over later ones.
GlobalSymbolTable globalSymbolTable(const SymbolDefinitionTable& globals);

// The state with one duplicate-symbol error for every global name that
// keeps two or more distinct definitions.
PlacementState secondPassInitialState(const SymbolDefinitionTable& globals, PlacementState state);

// The second object pass: the steps with the given group maker, from the
// state that holds the duplicate-symbol errors.
template <typename Wrapper, typename Step>
auto secondObjectPass(const std::vector<file::elf::ELFObject>& objects, const Step& step,
                      const Wrapper& wrapper, PlacementState state) {
  return runObjectSteps(objects, step, wrapper, std::move(state));
}

} // namespace vornale::translator::linker
