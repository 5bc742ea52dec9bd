/*
 * Builds the listing as one document: each section contributes its heading line, then up to three
 * titled lists, then an empty line. The context is handed down unchanged and supplies the number
 * format, the final symbols and the maps behind the reference texts. Line breaks inside the
 * heading are decided only when the document is rendered, so the functions here compose pieces and
 * never measure widths.
 */
#include "linker/list/cross_reference_listing.hpp"

#include "linker/core/placement_texts.hpp"
#include "linker/list/list_file_phrases.hpp"
#include "linker/list/section_sets.hpp"
#include "linker/list/titled_lists.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

namespace pretty = common::pretty;

namespace {

// Where the scatter copy of the section lies; reading a copy that could not
// be formed raises its failure.
pretty::Doc scatterNote(const pretty::AddressPrinter& ppadr, const SectionReference& reference) {
  if (!reference.sr_scatterCopy)
    return pretty::empty();
  const auto& [address, memory] = reference.sr_scatterCopy->value();
  // The copy is as long as the section, so its range uses the section's size: 0x10 bytes copied to
  // 0x9010 show as 9010-901f.
  return pretty::text(scatterNoteOpening) +
         pretty::text(sectionAddressRange(ppadr, address, reference.sr_section.s_size)) +
         pretty::text(inText) + pretty::text(memory) + pretty::text(closingText);
}

// Each of the two soft breaks is decided on its own, so the origin can move to the next line while
// the address stays. The text after the first one starts with a blank itself: unbroken, two blanks
// stand before "placed"; broken, the new line begins with one.
pretty::Doc sectionLine(const XRefListingContext& context, const SectionReference& reference) {
  const Section& section = reference.sr_section;
  const std::optional<NamingCandidate> label = headingSymbol(reference, context.symbols);
  const pretty::Doc opening =
      label ? pretty::text(symbolText(label->first)) + pretty::text(inSectionText)
            : pretty::text(sectionOpening);
  // Escaping keeps a line feed in a section name from breaking the line; it shows as \x0a.
  return opening + pretty::text("'" + escapeObjectName(sectionName(section)) + "'") +
         pretty::softline() + pretty::text(placedAtText) +
         pretty::text(sectionAddressRange(context.ppadr, section.s_location, section.s_size)) +
         pretty::text(ofSizeText) + pretty::text(context.ppadr(section.s_size)) +
         scatterNote(context.ppadr, reference) + pretty::softline() +
         objectSectionText(context.maps, section.s_index.sip_tuIndex, section.s_index.sip_index) +
         pretty::hardline();
}

} // namespace

std::string sectionAddressRange(const pretty::AddressPrinter& ppadr, std::uint64_t address,
                                std::uint64_t size) {
  // An empty section has no last address; without this case, size 0 at 0x4000 would show as
  // 4000-3fff. The end is inclusive, so size 0x10 gives 4000-400f.
  if (size == 0)
    return ppadr(address);
  return ppadr(address) + std::string(dashText) + ppadr(address + size - 1);
}

pretty::Doc definitionItem(const LinkSymbolsByName& symbols, const pretty::AddressPrinter& ppadr,
                           const XRefSectionSymbol& symbol, std::uint64_t sectionStart) {
  const pretty::Doc name = pretty::text(symbolText(symbol.ss_symbol.st_name));
  const std::optional<NamingCandidate> final = sectionSymbolEntry(symbols, symbol);
  if (!final)
    return name;
  // For a section at 0x4000, a final value of 8 shows as 4008.
  return name + pretty::text(valueSeparator) +
         pretty::text(ppadr(sectionStart + final->second.st_value));
}

pretty::Doc sectionXRefDetails(const XRefListingContext& context,
                               const SectionReference& reference) {
  const auto defines = titledList(
      context.verbosity, definesTitle,
      [&](const XRefSectionSymbol& symbol) {
        return definitionItem(context.symbols, context.ppadr, symbol,
                              reference.sr_section.s_location);
      },
      reference.sr_globalSymbols);
  // The copy follows the container's iteration order, which becomes the order of the items.
  const std::vector<Bytes> referenced(reference.sr_references.begin(),
                                      reference.sr_references.end());
  const auto references = titledList(
      context.verbosity, referencesTitle,
      [&](const Bytes& name) { return symbolWithDefinition(context.maps, name); }, referenced);
  const auto referencedFrom = titledList(
      context.verbosity, referencedFromTitle,
      [&](const file::elf::SectionIndexPlus& key) { return sectionKeyLabel(context.maps, key); },
      referencingSections(reference));

  // A list without items yields no block, so no title stands alone. The order in the braces is the
  // order on the page.
  std::vector<pretty::Doc> blocks;
  for (const std::optional<pretty::Doc>& block : {defines, references, referencedFrom})
    if (block)
      blocks.push_back(*block);
  // The blocks one per line, indented as the items of a list are.
  return itemLines(blocks, std::nullopt);
}

// The section line ends its own line, but the details do not, hence the extra line break after
// them. It must depend on there being details: added without them, it would leave two empty lines
// after the section.
pretty::Doc sectionEntry(const XRefListingContext& context, const SectionReference& reference) {
  pretty::Doc entry = sectionLine(context, reference);
  // Only the defined symbols are referenced from anywhere, so without them
  // and without references all three lists are empty.
  if (!reference.sr_globalSymbols.empty() || !reference.sr_references.empty())
    entry = entry + sectionXRefDetails(context, reference) + pretty::hardline();
  return entry + pretty::hardline();
}

pretty::Doc crossReferenceListing(const XRefListingContext& context,
                                  const std::vector<SectionReference>& references) {
  // Starts empty, so no sections give no text. Every entry brings its own closing empty line, so
  // nothing is put between entries.
  pretty::Doc listing;
  for (const SectionReference& reference : references)
    listing = listing + sectionEntry(context, reference);
  return listing;
}

} // namespace vornale::translator::linker
