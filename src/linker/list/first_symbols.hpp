#pragma once
// The definitions that the list file names symbols and sections by: every
// name that an input object defines with the definition that it keeps (that
// of the object with the lowest index), and for each section the global
// symbol that names it (its lowest value, of equal values the name first in
// byte order).
//
// Names are byte strings ordered byte by byte as unsigned numbers, a prefix
// before the longer name. The list-file writer builds each map once per
// list file and shares it.

#include "file/elf/data.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/output/cross_reference.hpp"
#include "linker/shake/tree_shake_tables.hpp"

#include <map>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// Every name of either map; a name in both keeps the entry of a, which is
// extended in place.
template <typename V> NameMap<V> unionNameMaps(NameMap<V> a, const NameMap<V>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The union of the maps from left to right: a name keeps the entry of the
// first map that holds it.
template <typename V> NameMap<V> unionsNameMaps(const std::vector<NameMap<V>>& maps) {
  NameMap<V> result;
  for (const NameMap<V>& map : maps)
    result = unionNameMaps(std::move(result), map);
  return result;
}

using DefinitionsByName = NameMap<file::elf::ObjectSymbol>;

// The definitions of the objects in ascending order of index: a name that
// several objects define keeps the entry of the lowest index, whatever the
// bindings.
DefinitionsByName definitionsByName(const ObjectsByIndex& objects);

using FirstSymbolBySection = std::map<file::elf::SectionIndexPlus, file::elf::ObjectSymbol>;

// The new entry when its value is strictly below the stored one's
// (unsigned), else the stored entry.
const file::elf::ObjectSymbol& lowerValueSymbol(const file::elf::ObjectSymbol& added,
                                                const file::elf::ObjectSymbol& stored);

// The map with the entry under the key, or with the lower-valued of it and
// the entry already there.
FirstSymbolBySection insertLowerValue(FirstSymbolBySection map,
                                      const file::elf::SectionIndexPlus& key,
                                      const file::elf::ObjectSymbol& entry);

// For each section that defines a global symbol (`Extern`, `Public` or
// `Weak`) with a non-empty name, the lowest-valued one; of equal values the
// one whose name comes first.
FirstSymbolBySection firstSymbolBySection(const DefinitionsByName& definitions);

} // namespace vornale::translator::linker
