#pragma once
// The linker's list file: the banner, the memories and sections summaries,
// the target's own sections, the placement rules when placement bound the
// description differently from the rules file, the object files and the
// cross reference (both only with cross reference on), and the memory
// sizes, in this order and with nothing between the blocks. Documents are
// laid out at 79 columns with the whole line usable; titles and the size
// summary are written as their bytes. The file is staged whole, so an
// existing list file is replaced and nothing of it remains.

#include "common/bytes.hpp"
#include "common/configuration.hpp"
#include "common/file_io.hpp"
#include "common/options/record.hpp"
#include "common/pretty.hpp"
#include "common/util.hpp"
#include "linker/description/memory_description_tables.hpp"
#include "linker/list/cross_reference_listing.hpp"
#include "linker/list/first_symbols.hpp"
#include "linker/list/memory_sizes.hpp"
#include "linker/list/memory_summary.hpp"
#include "linker/list/object_files_table.hpp"
#include "linker/list/section_summary.hpp"
#include "linker/list/summary_order.hpp"
#include "linker/output/output_plan.hpp"
#include "linker/output/cross_reference.hpp"
#include "object/assembler/as_config.hpp"
#include "translator/list/header.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// A target's section of the list file: its title bytes and its body, or
// nothing.
using ListSectionContent = std::pair<common::ByteBuilder, common::pretty::Doc>;
using ListSection =
    std::function<std::optional<ListSectionContent>(const common::pretty::PContext&)>;

// The section that is never written.
std::optional<ListSectionContent> noListSection(const common::pretty::PContext& context);

// The target's additions: one section right after the "Memories summary"
// title, one right after the sections table.
struct CustomListSections {
  ListSection afterMemoriesTitle = noListSection;
  ListSection afterSectionsTable = noListSection;
};

// A document laid out at 79 columns, ribbon 1.0.
std::string listDocumentText(const common::pretty::Doc& document);

// The bytes of a target section: its title, then its body and two line
// breaks; nothing when the section gives nothing.
std::string customSectionText(const ListSection& section, const common::pretty::PContext& context);

// The whole list file. The result is the placement's record: its placed
// memories `finalMemories`, its symbols `symbolMap` and the descriptions
// `description` (from the rules file) and `boundDescription` (as placement
// bound it).
template <typename Core, typename Register, typename Kind, typename Result>
std::string listFileText(const common::options::Options<Core>& options,
                         const assembler::AsConfig<Register>& targetConfig,
                         const common::pretty::PContext& context,
                         const common::Configuration<Core>& configuration,
                         const CustomListSections& sections, const XRef<Kind>& xref,
                         const Result& result) {
  using list::textHeader;
  std::string text =
      (textHeader(list::mainHeader(options, configuration)) + textHeader(list::MemoriesHeader{}))
          .bytes();
  text += customSectionText(sections.afterMemoriesTitle, context);
  const auto hexWidth = static_cast<int>(targetConfig.hexOpcodeFormat.hexWidth);
  const common::pretty::AddressPrinter listHex = [hexWidth](std::uint64_t value) {
    return common::hex(hexWidth, value);
  };
  const std::vector<Memory<Kind>> ordered = summaryMemories(result.finalMemories);
  text += listDocumentText(
      memorySummary(context, result.finalMemories, xref.xr_scatterStarts, listHex));
  text += textHeader(list::SectionsHeader{}).bytes();
  const std::vector<PlacedPair<Kind>> placed = placedPairs(ordered);
  text += listDocumentText(sectionSummary(context, numberColumnWidth(context), placed));
  text += customSectionText(sections.afterSectionsTable, context);
  if (options._optCrossReference) {
    if (!(result.description == result.boundDescription)) {
      text += textHeader(list::XRefTopLevelHeader{}).bytes();
      text += listDocumentText(visualizeMemories(options, context.ppadr, result.boundDescription));
    }
    text += textHeader(list::XRefObjectsHeader{}).bytes();
    const UnitNumbers units = unitNumbers(xref.xr_objectsByIndex);
    text += listDocumentText(objectFilesTable(xref, units, context.ppadr));
    text += textHeader(list::XRefSectionHeader{}).bytes();
    const DefinitionsByName definitions = definitionsByName(xref.xr_objectsByIndex);
    const FirstSymbolBySection firstSymbols = firstSymbolBySection(definitions);
    const XRefListingContext listing{
        options._optVerbose, context.ppadr, result.symbolMap,
        ReferenceMaps{xref.xr_objectsByIndex, units, definitions, firstSymbols}};
    text += listDocumentText(crossReferenceListing(listing, xref));
  }
  text += memorySizesBlock(targetConfig, placed).bytes();
  return text;
}

// The list-file writer of a link (what `GenericWriterMakers::listFile`
// makes once the target's sections are bound): stages the whole file at
// the path.
template <typename Types>
OutputWriter<LinkWriterInputs<Types>>
listFileWriter(CustomListSections sections, const common::pretty::PContext& context,
               const LinkConfiguration<Types>& configuration, const LinkOptions<Types>& options,
               const typename Types::TargetConfig& targetConfig, std::string path) {
  return [sections = std::move(sections), context, &configuration, options, &targetConfig,
          path = std::move(path)](
             common::StagedFiles& outputs,
             const LinkWriterInputs<Types>& inputs) -> std::expected<void, std::string> {
    outputs.stage(path, listFileText(options, targetConfig, context, configuration, sections,
                                     inputs.crossReference.get(), inputs.linkResult.get()));
    return {};
  };
}

// The list-file writer of the generic driver, which has no sections of its
// own: what `GenericWriterMakers::listFile` is.
template <typename Types>
OutputWriter<LinkWriterInputs<Types>>
genericListFileWriter(const common::pretty::PContext& context,
                      const LinkConfiguration<Types>& configuration,
                      const LinkOptions<Types>& options,
                      const typename Types::TargetConfig& targetConfig, const std::string& path) {
  return listFileWriter<Types>({}, context, configuration, options, targetConfig, path);
}

} // namespace vornale::translator::linker
