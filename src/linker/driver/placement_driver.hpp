#pragma once
// Section placement of one link, from the kept objects and the memory
// description to the placed, relocated memories with their images: the
// object passes, the data-initialisation table and the blocks, binding the
// sections to memories, the symbol tables, the description checks, the two
// placement runs, the linker's base-address symbols, the relocation of the
// info sections and then of the memories, the images, and the symbols and
// names the writers receive. It reads and writes no file; what a user can
// cause comes back in the placement state, or stops the link as a fatal
// error inside the step that finds it.

#include "common/exception.hpp"
#include "common/options/record.hpp"
#include "file/elf/data.hpp"
#include "linker/binding/automatic_placement_rules.hpp"
#include "linker/binding/data_init_table.hpp"
#include "linker/binding/initializer_bindings.hpp"
#include "linker/binding/placement_group_binding.hpp"
#include "linker/binding/section_inventory.hpp"
#include "linker/binding/symbol_definitions.hpp"
#include "linker/binding/unlisted_section_binding.hpp"
#include "linker/binding/vector_sections.hpp"
#include "linker/core/data.hpp"
#include "linker/core/initialize_sections.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/description/placement_queries.hpp"
#include "linker/image/load_time_image.hpp"
#include "linker/intake/block_sections.hpp"
#include "linker/intake/fragment_qualifiers.hpp"
#include "linker/intake/object_option_settings.hpp"
#include "linker/intake/object_pass.hpp"
#include "linker/intake/object_section_groups.hpp"
#include "linker/output/output_symbols.hpp"
#include "linker/placement/description_checks.hpp"
#include "linker/placement/placement_engine_calls.hpp"
#include "linker/placement/placement_inputs.hpp"
#include "linker/placement/placement_report_entries.hpp"
#include "linker/placement/placement_runs.hpp"
#include "linker/placement/section_group_placement.hpp"
#include "linker/placement/section_type_check.hpp"
#include "linker/relocation/base_address_symbols.hpp"
#include "linker/relocation/info_section_relocation.hpp"
#include "linker/relocation/merge_info.hpp"
#include "linker/relocation/relocation_group.hpp"
#include "linker/relocation/relocation_pass.hpp"
#include "linker/relocation/relocation_symbol_values.hpp"
#include "object/assembler/as_config.hpp"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// How the section groups of a run are placed: the engine's two operations
// and the report that stops a link whose groups do not all fit.
template <typename Core, typename Kind> struct PlacementStep {
  PlacementEngine<Kind> engine;
  PlacementFailureReport<Core, Kind, AddressFormatter> reportFailure;
};

// The types of the values placement works with, as the driver's record of
// placement's inputs names them.
template <typename CoreT, typename KindT, typename Register> struct PlacementTypes {
  using Core = CoreT;
  using Kind = KindT;
  using TargetConfig = assembler::AsConfig<Register>;
  using VectorLookup = VectorResolver;
  using VectorTable = std::map<OutputFormat, LinkRelocationTable>;
  using FreeNumbers = std::vector<file::elf::TUIndex>;
  using Objects = std::vector<file::elf::ELFObject>;
  using PlacementSetup = InitializeSections;
  // The target's last word on each relocation (the Nut's: XROM calls).
  using PostStep = RelocationRequestBuilder;
  using PlacementStep = linker::PlacementStep<Core, Kind>;
};

template <typename Core, typename Kind, typename Register>
using LinkPlacementInputs = PlacementInputs<PlacementTypes<Core, Kind, Register>>;

// What placement gives the writers and the list file.
template <typename Kind> struct PlacementOutputs {
  // The headers of the kept info sections, in order.
  std::vector<LinkSectionHeader> infoSectionHeaders;
  // The placed memories, relocated, with their images.
  std::vector<Memory<Kind>> finalMemories;
  // The names of the kept info sections and of every symbol.
  std::set<Bytes> outputNameSet;
  // Every symbol of the link, its section still named by object.
  LinkSymbolMap symbolMap;
  // The same symbols made absolute, with each object's own local symbols of
  // a name that the map holds for another definition.
  std::map<Bytes, OutputSymbolEntry> outputSymbols;
  // The description as the rules file gave it, and as placement bound it.
  TopLevel<Kind> description;
  TopLevel<Kind> boundDescription;
};

// The object number of the linker's own sections and symbols: the first
// free number. None is an internal error naming `runPlacement`.
file::elf::TUIndex linkerObjectNumber(const std::vector<file::elf::TUIndex>& freeNumbers);

// A primary format that relocates at load time needs its relocation table:
// without it no section would have contents relocated for the format. A
// target without one (the Nut has none) makes the format a fatal error
// naming it.
void requireLoadTimeTable(const std::optional<OutputFormat>& outputFormat,
                          const std::map<OutputFormat, LinkRelocationTable>& tables);

// A fill value is one address unit of `unitBits` bits (a negative one in
// two's complement); a value that no unit holds stops the link with a fatal
// error naming the rules file and the memory, before any image is filled.
void requireFillFits(const std::string& rulesFile, const std::string& memory, std::int64_t fill,
                     std::int64_t unitBits);

// The errors of a value read off the objects; the value itself, or the
// fallback when it could not be read.
template <typename T>
T valueOrError(std::expected<T, std::string> read, T fallback, PlacementState& state) {
  if (read)
    return std::move(*read);
  state = addPlacementError(std::move(state), std::move(read.error()));
  return fallback;
}

// Each object's groups with its data-initialisation entries, as the table
// is built from them.
std::vector<GroupsWithInits> groupsWithInits(const std::vector<ObjectPlacement>& objects);

// The placement of a link and the state it ends with. The driver prints the
// state's warnings, then stops when it holds errors.
template <typename Types>
std::pair<PlacementOutputs<typename Types::Kind>, PlacementState>
runPlacement(const PlacementInputs<Types>& in) {
  using Core = typename Types::Core;
  using Kind = typename Types::Kind;
  const common::options::Options<Core>& options = in.options;
  const auto& config = in.targetAsConfig;
  const file::elf::TUIndex linkerUnit = linkerObjectNumber(in.freeNumbers);
  requireLoadTimeTable(options._optOutputFormat, in.loadTimeRelocationTables);
  for (const Memory<Kind>& memory : in.description.memories)
    if (memory.m_filler)
      requireFillFits(in.description.descfilename, memoryName(memory), *memory.m_filler,
                      static_cast<std::int64_t>(config.opcodeSize.unBitSize));
  const auto unitBytes = static_cast<std::uint64_t>(assembler::supported(config.opcodeByteSize));
  const MetaRules<Kind> rules = in.metaRulesOf(options);
  const std::vector<file::elf::ELFObject>& objects = in.objects;
  const TopLevel<Kind>& description = in.description;
  // Errors of what the objects record about the whole link; they join the
  // state of the second object pass.
  PlacementState linkErrors;

  // The object passes and the data-initialisation table.
  const SectionIntakeSettings intake{unitBytes, [&](const LinkSectionHeader& header) {
                                       return copyInitializeData(options, in.initializeSections,
                                                                 header);
                                     }};
  const auto step = [&](const SectionGroupWrapper& wrap, const file::elf::ELFObject& object,
                        PlacementState state) {
    return objectPlacementStep(wrap, intake, object, std::move(state));
  };
  const DataInitTableSettings tableSettings{options._optSuppressDataInitTables,
                                            in.initializeSections,
                                            valueOrError(linkInitializeSectionsContext(objects),
                                                         emptyInitializeSectionsContext,
                                                         linkErrors),
                                            description.descfilename,
                                            linkerUnit,
                                            unitBytes};
  const SectionGroupMaker plainMaker{ungroupedSectionGroup};
  const auto firstPass = objectPass(objects, config.theArch, step).first;
  const DataInitTable firstTable =
      buildDataInitTable(tableSettings, plainMaker, groupsWithInits(firstPass));

  // Blocks and the stock of sections.
  const LinkerSectionOrigin origin{linkerUnit, unitBytes, description.descfilename};
  const std::vector<Block> blocks =
      blockList(config.theArch, description, rules, options._optNoTreeShake, objects);
  const std::vector<Section> initialBlocks =
      valueOrError(initialBlockSections(origin, options, plainMaker, blocks),
                   std::vector<Section>{}, linkErrors);
  const ObjectModelSettings models = objectModelSettings(objects);
  std::vector<Init> firstInits;
  for (const ObjectPlacement& object : firstPass)
    firstInits.insert(firstInits.end(), object.inits.begin(), object.inits.end());
  const std::optional<common::options::DataModel> dataModel = objectConfigSetting(models);

  // Binding: the fragments' qualifiers are read only when the automatic
  // rules run, which alone need them.
  AutomaticRuleInputs ruleInputs{
      std::any{},
      options._optNoAutomaticPlacementRules
          ? SectionQualifiers{}
          : valueOrError(objectFragmentTable(objects), SectionQualifiers{}, linkErrors),
      sectionInventory(firstTable.groups, initialBlocks, description),
      initializerBindings(rules.initializerPlacementKey, dataModel, firstInits),
      std::any{firstObjectSetting(std::pair{models.codeModels, models.dataModels})},
      std::any{dataModel},
      blocks};
  const TopLevel<Kind> bound = boundDescription(options, rules, description, ruleInputs);
  const std::vector<Memory<Kind>> groupMemories = placementGroupMemories(bound);
  const PlacementGroupByName groupByName = placementGroupByName(groupMemories);
  const SectionGroupMaker groupMaker = [&](const std::vector<Section>& sections) {
    return sectionGroupWithPlacement(groupByName, sections);
  };

  // Symbols, and the second object pass with the groups bound.
  const SymbolDefinitionTable definitions = symbolDefinitions(bound.memories, objects);
  const SymbolDefinitionTable globals = globalDefinitions(definitions);
  const GlobalSymbolTable globalSymbols = globalSymbolTable(globals);
  PlacementState state =
      secondPassInitialState(globals, attributeCheckState(objects, config.theArch));
  auto [secondPass, afterSecond] =
      secondObjectPass(objects, step, SectionGroupWrapper{groupMaker}, std::move(state));
  const DataInitTable table =
      buildDataInitTable(tableSettings, groupMaker, groupsWithInits(secondPass));
  state = addPlacementErrors(std::move(afterSecond), linkErrors.ps_errors);

  // The memories and groups of the runs.
  const std::set<Bytes> declared = declaredSectionNames(bound.memories);
  auto [memories, afterVectors] = vectorMemories(
      in.vectorEntry, declared, table.groups, placementMemories(groupMemories, bound.memories),
      options._optSuppressVectorSection, std::move(state));
  const auto blockIndexList = blockIndexes(blocks.size());
  const std::vector<SectionGroup> blockGroups =
      blockIndexList
          ? blockSectionGroups(
                blocks, *blockIndexList,
                [&](file::elf::SectionIndex index, const std::string& name, std::uint64_t size,
                    Alignment align) {
                  return blockSection(origin, options, groupMaker, index, Block{name, size, align});
                })
          : std::vector<SectionGroup>{};
  const std::vector<SectionGroup> groups = placementSectionGroups(
      table.groups, declared, options._optSuppressVectorSection, blockGroups);
  const PlacementGroupsByName placementGroups = placementGroupsByName(memories);
  const SectionsByGroupName sectionsByName = sectionsByGroupName(groups);
  using RecordedStep = std::function<std::pair<int, PlacementState>(PlacementState)>;
  state = descriptionChecks(
      addPlacementErrors(std::move(afterVectors), table.messages), std::vector<RecordedStep>{},
      DescriptionCheckInputs<Kind>{memories, groups, placementGroups, sectionsByName, in.hosted});

  // Placement.
  PlacedGroups<Kind> placed = runPlacements(
      PlacementRunInputs<Core, Kind, AddressFormatter>{
          options, in.addressFormatter, description, bound, memories, groups, rules,
          in.placementStep.engine, in.placementStep.reportFailure},
      std::move(state));

  // The linker's symbols.
  BaseAddressResolution bases = resolveBaseAddresses(linkerUnit, options._optOutputFormat, bound,
                                                     globalSymbols, placed.memories);
  state = addPlacementErrors(std::move(placed.state), bases.errors);
  const GlobalSymbolTable symbolMap =
      linkSymbolTable(globalSymbols, definitions, bases.baseSymbols);

  // Relocation: the info sections first, then the memories.
  const ImageCoding coding = imageCoding(config);
  const MemoryContentsSettings contents{coding, in.moduleFileOutput, options._optOutputFormat};
  const ScatterMemories placedScatter = scatterMemories(placed.memories);
  const auto setting =
      std::make_shared<const LinkRelocationSetting<Kind>>(LinkRelocationSetting<Kind>{
          unitBytes, config.addressRelID, config.packAddress, config.scatterRelocations,
          options._optOutputFormat, in.addressFormatter, in.relocationRequestBuilder, bases.symbols,
          prunedSymbolMap(objects), bases.context,
          [&contents, &placedScatter](const Memory<Kind>& memory, PlacementState s) {
            return buildMemoryContents(contents, placedScatter, memory, std::move(s));
          },
          Kind{}});
  const LinkRelocationTable relocationTable = liftRelocationMap(config.relocations);
  const RelocationPassInputs<Kind> passInputs{
      relocationTable, in.loadTimeRelocationTables, options._optOutputFormat,
      PatternCoding{unitBytes, config.addressRelID, config.decodeUnit, config.encodeUnit},
      groupRelocationBinder(setting)};
  RelocatedLink<Kind> relocated = relocateLink(
      passInputs, mergeInfoSections<Kind>(table.unallocated), placed.memories, std::move(state));

  // The images, from the relocated memories.
  const ScatterMemories relocatedScatter = scatterMemories(relocated.memories);
  auto [finalList, finalState] = finalMemories<Kind>(
      RequestedOutputs{options._optOutputFormat, options._optExtraOutputFormats,
                       options._optNoMergeRawMemories},
      [&](const Memory<Kind>& memory, PlacementState s) {
        return buildMemoryContents(contents, relocatedScatter, memory, std::move(s));
      },
      std::move(relocated.memories), std::move(relocated.state));

  std::vector<LinkSectionHeader> headers =
      infoSectionHeaders(keptInfoSections(options._optDebugInfo, relocated.infoSections));
  OutputSymbols symbols = outputSymbols(config.packAddress, finalList, symbolMap,
                                        sameNamedLocals(symbolMap, definitions));
  finalState = addPlacementErrors(std::move(finalState), symbols.errors);
  PlacementOutputs<Kind> outputs{
      {},          {},   outputNameSet(symbolMap, headers), symbolMap, std::move(symbols.symbols),
      description, bound};
  outputs.infoSectionHeaders = std::move(headers);
  outputs.finalMemories = std::move(finalList);
  return {std::move(outputs), std::move(finalState)};
}

} // namespace vornale::translator::linker
