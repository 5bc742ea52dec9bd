/*
 * Turns units, section indexes and symbol names into one-line texts by looking them up in the maps
 * of ReferenceMaps. The public functions all reach identityText for the fragment part, so a
 * fragment reads the same with or without a symbol beside it. A failed lookup is no error: it
 * shortens the text or gives the phrase for the linker's own fragments. ReferenceMaps holds
 * references, so the maps must outlive the calls.
 */
#include "linker/list/reference_texts.hpp"

#include "common/overloaded.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/list/list_file_phrases.hpp"
#include "linker/list/symbol_texts.hpp"

#include <string>
#include <variant>

namespace vornale::translator::linker {

namespace pretty = common::pretty;
using file::elf::SectionIndex;
using file::elf::TUIndex;

namespace {

// Ends with the bracket that identityText opened, so the result is a tail and does not stand
// alone. std::visit needs a case for each alternative of the index, so a new alternative does not
// compile until it has a text here.
std::string sectionIndexText(const SectionIndex& index) {
  return std::visit(common::overloaded{
                        [](const file::elf::SectionIndexNumber& n) {
                          return std::string(sectionIndexPhrase) + std::to_string(n.number);
                        },
                        [](const file::elf::SectionIndexInitializer& n) {
                          return std::string(initializerIndexPhrase) + std::to_string(n.number);
                        },
                    },
                    index) +
         std::string(closingText);
}

// Unit 3 with section index 5 is put together as "(start.o", " (from lib.a)", " unit 1" and "
// section index 5)".
std::string identityText(const ReferenceMaps& maps, TUIndex unit, const SectionIndex& index) {
  const auto found = maps.objects.find(unit);
  // Returning here keeps units that are no input object away from the number lookup below.
  if (found == maps.objects.end())
    return std::string(linkerGeneratedText);
  const file::elf::ELFObject& object = found->second;
  std::string text = std::string(identityOpening) + escapeObjectName(object.eo_filepath);
  if (object.eo_archive)
    text += std::string(fromArchiveText) + escapeObjectName(*object.eo_archive) +
            std::string(closingText);
  return text + std::string(unitText) + std::to_string(shownUnit(maps.units, unit)) +
         sectionIndexText(index);
}

} // namespace

pretty::Doc objectSectionText(const ReferenceMaps& maps, TUIndex unit, const SectionIndex& index) {
  return pretty::text(identityText(maps, unit, index));
}

// The definition alone decides whether " in " follows. If its unit is none of the objects, the
// text still goes on, as in "made in (linker generated)".
pretty::Doc symbolWithDefinition(const ReferenceMaps& maps, std::string_view name) {
  const pretty::Doc symbol = pretty::text(symbolText(name));
  const auto found = maps.definitions.find(std::string(name));
  if (found == maps.definitions.end())
    return symbol;
  const file::elf::SectionIndexPlus& section = found->second.st_shndx;
  return symbol + pretty::text(inText) +
         objectSectionText(maps, section.sip_tuIndex, section.sip_index);
}

pretty::Doc sectionLabel(const ReferenceMaps& maps, TUIndex unit, const SectionIndex& index) {
  const pretty::Doc identity = objectSectionText(maps, unit, index);
  // Unit and index form the key together, so the initializer of section 2 is found apart from
  // section 2 itself.
  const auto found = maps.firstSymbols.find({unit, index});
  if (found == maps.firstSymbols.end())
    return identity;
  return pretty::text(symbolText(found->second.st_name)) + pretty::chr(U' ') + identity;
}

pretty::Doc sectionKeyLabel(const ReferenceMaps& maps, const file::elf::SectionIndexPlus& key) {
  return sectionLabel(maps, key.sip_tuIndex, key.sip_index);
}

} // namespace vornale::translator::linker
