#pragma once
// How the cross reference of the list file names a section fragment and a
// symbol, so that each reads the same way wherever it appears: a fragment by
// its object file, archive, unit and section index (or as made by the
// linker), a symbol with the fragment that defines it, and a fragment by the
// symbol that names it. Every text is one line.

#include "common/pretty.hpp"
#include "file/elf/data.hpp"
#include "linker/list/first_symbols.hpp"
#include "linker/list/list_file_data.hpp"
#include "linker/output/cross_reference.hpp"

#include <string_view>

namespace vornale::translator::linker {

// The per-file maps the texts look things up in.
struct ReferenceMaps {
  const ObjectsByIndex& objects;
  // The unit numbers shown for the objects.
  const UnitNumbers& units;
  const DefinitionsByName& definitions;
  const FirstSymbolBySection& firstSymbols;
};

// "(" path [" (from " archive ")"] " unit " U, then " section index " n or
// " initializer for section index " n, then ")"; "(linker generated)" for a
// unit that is none of the input objects. U is the unit's shown number.
// Control bytes of the path and the archive are written as "\xNN".
common::pretty::Doc objectSectionText(const ReferenceMaps& maps, file::elf::TUIndex unit,
                                      const file::elf::SectionIndex& index);

// The symbol's text, then " in " and the identity of the fragment that
// defines it when an input object defines it.
common::pretty::Doc symbolWithDefinition(const ReferenceMaps& maps, std::string_view name);

// The text of the symbol that names the fragment, one blank, then the
// fragment's identity; the identity alone when no symbol names it.
common::pretty::Doc sectionLabel(const ReferenceMaps& maps, file::elf::TUIndex unit,
                                 const file::elf::SectionIndex& index);
common::pretty::Doc sectionKeyLabel(const ReferenceMaps& maps,
                                    const file::elf::SectionIndexPlus& key);

} // namespace vornale::translator::linker
