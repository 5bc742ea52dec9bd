/*
 * Gathers the definitions of each symbol name, narrows them to the global ones, and derives from
 * these both the table of chosen definitions and the duplicate-symbol errors. Order carries
 * meaning throughout: definitions are appended as they arrive, filtering keeps their order, and
 * the front one is chosen. The choice does not depend on the duplicate check, so a name reported
 * as a duplicate still has an entry in the global table.
 */
#include "linker/binding/symbol_definitions.hpp"

#include "common/exception.hpp"

#include <algorithm>
#include <variant>

namespace vornale::translator::linker {

namespace {

using ObjectDefinition = file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>;
using OperatorDefinition = file::elf::SectionOperatorEntry<Bytes>;

bool isPublicOrWeak(const SymbolBinding& binding) {
  return std::holds_alternative<Public>(binding) || std::holds_alternative<Weak>(binding);
}

bool isAbsolutePublic(const ObjectDefinition& definition) {
  return definition.st_shndx.sip_index == file::elf::absoluteSI &&
         isPublicOrWeak(definition.st_bind);
}

bool sameOperator(const OperatorDefinition& a, const OperatorDefinition& b) {
  return a.sectionOperator.kind == b.sectionOperator.kind &&
         a.sectionOperator.section == b.sectionOperator.section;
}

} // namespace

bool isPublicDefinition(const LinkSymbolTableEntry& entry) {
  const auto* definition = std::get_if<ObjectDefinition>(&entry);
  return !definition || isPublicOrWeak(definition->st_bind);
}

bool sameAbsoluteSymbol(const LinkSymbolTableEntry& a, const LinkSymbolTableEntry& b) {
  const auto* operatorA = std::get_if<OperatorDefinition>(&a);
  const auto* operatorB = std::get_if<OperatorDefinition>(&b);
  // One operator is enough to settle the answer here: against an object's symbol the result is
  // false. Past this point neither entry is an operator, which the two std::get calls below rely
  // on, as they throw on a mismatch.
  if (operatorA || operatorB)
    return operatorA && operatorB && sameOperator(*operatorA, *operatorB);
  const auto& definitionA = std::get<ObjectDefinition>(a);
  const auto& definitionB = std::get<ObjectDefinition>(b);
  return isAbsolutePublic(definitionA) && isAbsolutePublic(definitionB) &&
         definitionA.st_type == definitionB.st_type && definitionA.st_name == definitionB.st_name &&
         definitionA.st_value == definitionB.st_value;
}

std::vector<LinkSymbolTableEntry>
distinctDefinitions(const std::vector<LinkSymbolTableEntry>& definitions) {
  std::vector<LinkSymbolTableEntry> distinct;
  // Each definition is compared with those already kept. Relocatable symbols never count as the
  // same, so two of them both stay, even with equal names and values.
  for (const LinkSymbolTableEntry& definition : definitions)
    if (std::ranges::none_of(distinct, [&](const LinkSymbolTableEntry& kept) {
          return sameAbsoluteSymbol(kept, definition);
        }))
      distinct.push_back(definition);
  return distinct;
}

// The reference points into the caller's vector and is valid only as long as that vector is;
// globalSymbolTable copies the entry into its table.
const LinkSymbolTableEntry& unlist(const std::vector<LinkSymbolTableEntry>& definitions) {
  if (definitions.empty())
    common::internalError("unlist: a symbol without definitions");
  return definitions.front();
}

SymbolDefinitionTable withObjectDefinitions(SymbolDefinitionTable table,
                                            const std::vector<file::elf::ELFObject>& objects) {
  for (const file::elf::ELFObject& object : objects)
    for (const auto& [name, definition] : object.eo_defs)
      table = insertNameAppend<LinkSymbolTableEntry>(name, {definition}, std::move(table));
  return table;
}

SymbolDefinitionTable globalDefinitions(const SymbolDefinitionTable& definitions) {
  SymbolDefinitionTable globals;
  for (const auto& [name, list] : definitions) {
    std::vector<LinkSymbolTableEntry> kept;
    std::ranges::copy_if(list, std::back_inserter(kept), isPublicDefinition);
    // Skipping names without a global definition keeps each list non-empty, as unlist requires
    // later.
    if (!kept.empty())
      globals.emplace_hint(globals.end(), name, std::move(kept));
  }
  return globals;
}

GlobalSymbolTable globalSymbolTable(const SymbolDefinitionTable& globals) {
  GlobalSymbolTable table;
  for (const auto& [name, list] : globals)
    table.emplace_hint(table.end(), name, unlist(list));
  return table;
}

PlacementState secondPassInitialState(const SymbolDefinitionTable& globals, PlacementState state) {
  SymbolDefinitionTable duplicates;
  // The count is taken after repeats are removed: X at 0x10 in two objects shrinks to one
  // definition and is not reported, while 0x10 and 0x11 stay two and are.
  for (const auto& [name, list] : globals)
    if (auto distinct = distinctDefinitions(list); hasSeveralDefinitions(name, distinct))
      duplicates.emplace_hint(duplicates.end(), name, std::move(distinct));
  return reportDuplicateSymbols(duplicates, std::move(state));
}

} // namespace vornale::translator::linker
