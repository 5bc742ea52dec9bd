#include "linker/output/cross_reference.hpp"

#include <ranges>
#include <set>

namespace vornale::translator::linker {

using file::elf::ELFObject;
using file::elf::ELFSectionType;
using file::elf::elfSectionTypeCode;
using file::elf::ObjectSymbol;
using file::elf::SectionIndexNumber;
using file::elf::SectionIndexPlus;

namespace {

// The headers of the object's sections of the type, none when it has none.
const std::vector<std::pair<std::int64_t, file::elf::NamedSectionHeader>>&
sectionsOfType(const ELFObject& object, ELFSectionType type) {
  static const std::vector<std::pair<std::int64_t, file::elf::NamedSectionHeader>> none;
  const auto found = object.eo_shMap.find(elfSectionTypeCode(type));
  return found == object.eo_shMap.end() ? none : found->second;
}

bool hasProgramSections(const ELFObject& object) {
  return !sectionsOfType(object, ELFSectionType::SHT_PROGBITS).empty() ||
         !sectionsOfType(object, ELFSectionType::SHT_NOBITS).empty();
}

// The indices of the program and zero-filled sections that carry flags:
// the sections that take up room in a memory, as opposed to debug sections.
std::set<std::int64_t> allocatedSectionIndices(const ELFObject& object) {
  std::set<std::int64_t> indices;
  for (const ELFSectionType type : {ELFSectionType::SHT_PROGBITS, ELFSectionType::SHT_NOBITS})
    for (const auto& [index, header] : sectionsOfType(object, type))
      if (!header.sh_flags.empty())
        indices.insert(index);
  return indices;
}

DefinitionsBySection definitionsBySection(const std::vector<ELFObject>& objects, bool global) {
  DefinitionsBySection table;
  // A section belongs to one object, so walking each object's names from the
  // greatest down lists every section's symbols in descending name order.
  for (const ELFObject& object : objects)
    for (const auto& [name, symbol] : std::ranges::reverse_view(object.eo_defs))
      if (globalBinding(symbol.st_bind) == global)
        table[symbol.st_shndx].push_back(symbol);
  return table;
}

std::vector<XRefSectionSymbol> sectionSymbols(const SymbolReferenceMap& references,
                                              const DefinitionsBySection& definitions,
                                              const SectionIndexPlus& key) {
  std::vector<XRefSectionSymbol> symbols;
  if (const auto found = definitions.find(key); found != definitions.end())
    for (const ObjectSymbol& symbol : found->second)
      symbols.push_back(sectionSymbolOf(references, symbol));
  return symbols;
}

NameSet referencedNames(const ObjectsByIndex& objects, const SectionIndexPlus& key) {
  NameSet names;
  const auto object = objects.find(key.sip_tuIndex);
  if (object == objects.end())
    return names;
  const auto relocations = object->second.eo_relas.find(file::elf::unSectionIndex(key.sip_index));
  if (relocations == object->second.eo_relas.end())
    return names;
  for (const auto& relocation : relocations->second)
    if (auto name = globalReferenceName(relocation))
      names.insert(std::move(*name));
  return names;
}

} // namespace

bool globalBinding(const SymbolBinding& binding) {
  return std::holds_alternative<Extern>(binding) || std::holds_alternative<Public>(binding) ||
         std::holds_alternative<Weak>(binding);
}

const SectionsByName& ObjectSections::operator()(file::elf::TUIndex index) const {
  static const SectionsByName none;
  const auto found = table_.find(index);
  return found == table_.end() ? none : found->second;
}

ObjectsByIndex objectsByIndex(const std::vector<ELFObject>& objects) {
  ObjectsByIndex table;
  for (const ELFObject& object : objects)
    table.insert_or_assign(object.eo_tuIndex, object);
  return table;
}

std::vector<XRefObject> xrefObjects(const std::vector<ELFObject>& objects,
                                    const AttributeChoices& choices) {
  std::vector<XRefObject> table;
  for (const ELFObject& object : objects) {
    if (!hasProgramSections(object))
      continue;
    const auto choice = choices.find(object.eo_tuIndex);
    table.push_back(
        {object.eo_filepath, object.eo_archive, object.eo_tuIndex,
         choice == choices.end() ? std::nullopt : std::optional<ActiveList>(choice->second)});
  }
  return table;
}

SymbolReferenceMap symbolReferenceMap(const std::vector<ELFObject>& objects) {
  SymbolReferenceMap references;
  for (const ELFObject& object : objects) {
    const std::set<std::int64_t> allocated = allocatedSectionIndices(object);
    for (const auto& [index, relocations] : object.eo_relas) {
      // Relocations of debug sections and of the data initializer (filed
      // under 0xFFF3, which names no section) refer from nowhere placed.
      if (!allocated.contains(index))
        continue;
      const SectionIndexPlus from{object.eo_tuIndex,
                                  SectionIndexNumber{static_cast<std::uint16_t>(index)}};
      for (const auto& relocation : relocations) {
        const ObjectSymbol& symbol = relocation.r_symtab_index;
        if (!symbol.st_name.empty() && globalBinding(symbol.st_bind))
          references[symbol.st_name].insert(from);
      }
    }
  }
  return references;
}

DefinitionsBySection globalDefinitionsBySection(const std::vector<ELFObject>& objects) {
  return definitionsBySection(objects, true);
}

DefinitionsBySection localDefinitionsBySection(const std::vector<ELFObject>& objects) {
  return definitionsBySection(objects, false);
}

XRefSectionSymbol sectionSymbolOf(const SymbolReferenceMap& references,
                                  const ObjectSymbol& symbol) {
  const auto found = references.find(symbol.st_name);
  return {symbol, found == references.end() ? FragmentSet{} : found->second};
}

std::optional<Bytes>
globalReferenceName(const file::elf::ReadRelocation<SectionIndexPlus>& relocation) {
  const ObjectSymbol& symbol = relocation.r_symtab_index;
  if (!globalBinding(symbol.st_bind))
    return std::nullopt;
  return symbol.st_name;
}

SectionReference sectionReference(const ObjectIndexes& indexes, const Section& section,
                                  std::optional<CheckedValue<ScatterCopy>> scatterCopy) {
  return {section, std::move(scatterCopy),
          sectionSymbols(indexes.references, indexes.globals, section.s_index),
          sectionSymbols(indexes.references, indexes.locals, section.s_index),
          referencedNames(indexes.objects, section.s_index)};
}

std::string scatterSectionMismatch(const std::string& memoryName) {
  return "expected exactly one scatter section for memory '" + memoryName + "'";
}

std::string memoryWithoutRange(const std::string& memoryName) {
  return "memory '" + memoryName + "' holds placed sections but has no address range";
}

} // namespace vornale::translator::linker
