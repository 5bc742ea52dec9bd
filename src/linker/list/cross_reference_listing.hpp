#pragma once
// The cross-reference listing of the linker's list file: for every placed
// section, the line that names it (the symbol that labels it, its name, its
// address range and size, where its scatter copy lies and which object it
// came from), then what it defines with the final values, the symbols it
// references and the sections that reference it, and an empty line.
//
// The section line may break before " placed at" and before the origin when
// it does not fit the page; nothing else in the listing breaks.

#include "common/options/internal.hpp"
#include "common/pretty.hpp"
#include "linker/list/reference_texts.hpp"
#include "linker/list/symbol_texts.hpp"
#include "linker/output/cross_reference.hpp"

#include <cstdint>
#include <vector>

namespace vornale::translator::linker {

// What every entry of the listing reads.
struct XRefListingContext {
  common::options::Verbosity verbosity;
  common::pretty::AddressPrinter ppadr;
  // The link's final symbol table.
  const LinkSymbolsByName& symbols;
  // The maps of the reference texts of "References:", "Referenced from:"
  // and of the section's origin.
  ReferenceMaps maps;
};

// "A" for a section of size 0, else "A-E" with E the last address of the
// section (64-bit wrap-around).
std::string sectionAddressRange(const common::pretty::AddressPrinter& ppadr, std::uint64_t address,
                                std::uint64_t size);

// The symbol's text, " = " and its linked address: its value in the final
// symbol table, an offset in its section, plus `sectionStart`, where the
// section is placed. A name the final table lacks, or holds as a section
// operator, shows its text alone: the link has succeeded, so the listing
// does not fail over it.
common::pretty::Doc definitionItem(const LinkSymbolsByName& symbols,
                                   const common::pretty::AddressPrinter& ppadr,
                                   const XRefSectionSymbol& symbol, std::uint64_t sectionStart);

// "Defines:", "References:" and "Referenced from:" with their items, those
// with items only, one line apart, indented by 4 from where they start.
common::pretty::Doc sectionXRefDetails(const XRefListingContext& context,
                                       const SectionReference& reference);

// The section line, the details when there are any, and an empty line.
common::pretty::Doc sectionEntry(const XRefListingContext& context,
                                 const SectionReference& reference);

// The entries of the sections in order; nothing for no sections.
common::pretty::Doc crossReferenceListing(const XRefListingContext& context,
                                          const std::vector<SectionReference>& references);

template <typename Kind>
common::pretty::Doc crossReferenceListing(const XRefListingContext& context,
                                          const XRef<Kind>& xref) {
  return crossReferenceListing(context, xref.xr_sectionReferences);
}

} // namespace vornale::translator::linker
