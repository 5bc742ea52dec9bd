/*
 * Builds the texts of relocation diagnostics. The site text is made first and then placed between
 * the description of the target and the problem, so one site text can serve several messages about
 * the same relocation.
 */
#include "linker/relocation/relocation_group.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"

namespace vornale::translator::linker {

std::string relocationSite(std::string_view sectionName, std::string_view offset,
                           const std::optional<std::string>& objectPath) {
  // The leading space lets the text follow a target's description directly, as relocationMessage
  // joins the two without a separator.
  std::string site = " referenced from section '" + escapeObjectName(sectionName) + "' at offset " +
                     std::string(offset);
  // Without a path the relocation is described as made by the linker, so an object's relocation
  // must come with its path.
  site +=
      objectPath ? " in " + escapeObjectName(*objectPath) : std::string(generatedInternallyNote);
  return site;
}

std::string relocationMessage(const LinkSymbolTableEntry& target, std::string_view site,
                              std::string_view text) {
  // Both alternatives of the target need a branch: std::visit does not compile if one is left
  // unhandled.
  const std::string description =
      std::visit(common::overloaded{
                     [](const file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>& symbol) {
                       return describeSymbol(symbol.st_name);
                     },
                     [](const file::elf::SectionOperatorEntry<Bytes>& entry) {
                       return std::string(sectionOperatorName(entry.sectionOperator)) + "(" +
                              escapeObjectName(sectionNameText(entry.sectionOperator.section)) +
                              ")";
                     },
                 },
                 target);
  return description + std::string(site) + ": " + std::string(text);
}

std::string unsupportedRelocationError(RelID number) {
  return "unsupported relocation number: " + common::show(number);
}

} // namespace vornale::translator::linker
