/*
 * Folds the objects' definitions into one name map, then folds that map into a section map. Both
 * folds walk ordered maps and leave a tie with the entry met first, so object index and name order
 * settle ties without being compared here.
 */
#include "linker/list/first_symbols.hpp"

namespace vornale::translator::linker {

using file::elf::ObjectSymbol;

DefinitionsByName definitionsByName(const ObjectsByIndex& objects) {
  DefinitionsByName definitions;
  for (const auto& [index, object] : objects)
    definitions = unionNameMaps(std::move(definitions), object.eo_defs);
  return definitions;
}

const ObjectSymbol& lowerValueSymbol(const ObjectSymbol& added, const ObjectSymbol& stored) {
  return added.st_value < stored.st_value ? added : stored;
}

FirstSymbolBySection insertLowerValue(FirstSymbolBySection map,
                                      const file::elf::SectionIndexPlus& key,
                                      const ObjectSymbol& entry) {
  // try_emplace leaves a stored entry untouched, so the values are compared only when the section
  // already has one.
  const auto [at, inserted] = map.try_emplace(key, entry);
  if (!inserted)
    at->second = lowerValueSymbol(entry, at->second);
  return map;
}

FirstSymbolBySection firstSymbolBySection(const DefinitionsByName& definitions) {
  FirstSymbolBySection first;
  for (const auto& [name, entry] : definitions)
    if (!name.empty() && globalBinding(entry.st_bind))
      first = insertLowerValue(std::move(first), entry.st_shndx, entry);
  return first;
}

} // namespace vornale::translator::linker
