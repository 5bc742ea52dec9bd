#pragma once
// Evaluating the relocations that patch one pattern of a placed section: each
// relocation's target value is resolved, turned into a request, checked for
// its use from the patched place and encoded by the target's descriptor, and
// the encoded values are OR-ed into the pattern, so that several relocations
// can fill different bit fields of one word. Load-time relocations for the
// Amiga hunk and Atari TOS formats are collected on the way; every problem is
// recorded in the placement state and the link goes on.

#include "common/exception.hpp"
#include "file/elf/data.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/core/required_lookup.hpp"
#include "linker/core/symbol_names.hpp"
#include "linker/description/section_entry_queries.hpp"
#include "linker/relocation/relocation_engine.hpp"
#include "linker/relocation/relocation_pass.hpp"
#include "linker/relocation/relocation_symbol_values.hpp"
#include "linker/relocation/section_fragment_index.hpp"
#include "object/address.hpp"
#include "object/base_address.hpp"
#include "object/expr/expr.hpp"
#include "object/rel_id.hpp"
#include "object/relocation.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::linker {

// The contents of the memory that holds a relocation's symbol, built only
// when asked for; nothing when placement does not know that memory.
using SymbolContext = std::function<std::optional<Bytes>()>;

// The target's last word on a relocation: from the value, the relocation
// number, the symbol's name (for a relocation against a symbol) and the
// symbol's memory contents, the request that the descriptor encodes, or an
// error text.
using RelocationRequestBuilder = std::function<std::expected<expr::Expr, std::string>(
    const expr::Expr& value, RelID number, const std::optional<std::string>& symbolName,
    const SymbolContext& context)>;

// What the relocations of a link are evaluated with, whichever memories a
// pass looks them up in.
template <typename Kind> struct LinkRelocationSetting {
  // Bytes per address unit; relocation offsets are in bytes.
  std::uint64_t opcodeByteSize;
  // The target's plain address relocation, whose addresses are packed.
  RelID addressRelID;
  PackAddress packAddress;
  // The relocation numbers that resolve sections to their scatter copies.
  std::set<RelID> scatterRelocations;
  std::optional<OutputFormat> outputFormat;
  // Renders an offset in address units for messages.
  std::function<std::string(std::uint64_t)> offsetText;
  RelocationRequestBuilder relocationRequestBuilder;
  GlobalSymbolTable globalSymbolMap;
  PrunedSymbolMap prunedSymbolMap;
  BaseAddresses<expr::Expr> baseAddressContext;
  // Builds a memory's image for requests that read the symbol's memory.
  MemoryContentsBuilder<Kind> memoryContentsBuilder;
  // The load-time relocation kind of a 32-bit address.
  Kind loadRelocType;
};

// What the evaluation of one section's relocations is bound to: the link's
// setting, the relocation table of the pass and the look-ups of its memories.
template <typename Kind> struct RelocationInputs {
  const LinkRelocationSetting<Kind>& link;
  const LinkRelocationTable& relocationTable;
  RelocationLookups<Kind> lookups;
};

// " referenced from section 'S' at offset O", then " in PATH" for a symbol of
// an object or the note that the linker made the relocation.
std::string relocationSite(std::string_view sectionName, std::string_view offset,
                           const std::optional<std::string>& objectPath);

// A diagnostic of the relocation, after the description of its target and
// the site: "symbol 'foo' SITE: TEXT" or ".sectionStart(S) SITE: TEXT".
std::string relocationMessage(const LinkSymbolTableEntry& target, std::string_view site,
                              std::string_view text);

// "unsupported relocation number: RelID {unRelID = N}".
std::string unsupportedRelocationError(RelID number);

namespace relocation_group_detail {

using SymbolEntry = file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>;

template <typename Kind> std::uint64_t rangeStart(const Memory<Kind>& memory) {
  if (!memory.m_range)
    common::internalError("relocation in memory '" + memoryName(memory) + "' without a range");
  return memory.m_range->first;
}

// The contents of the memory that holds the symbol's global definition, when
// that definition is placed in a section; nothing otherwise.
template <typename Kind>
std::optional<Bytes> symbolContext(const RelocationInputs<Kind>& inputs,
                                   const SymbolEntry& symbol) {
  const auto it = inputs.lookups.globalSymbolMap.find(symbol.st_name);
  if (it == inputs.lookups.globalSymbolMap.end())
    return std::nullopt;
  const auto* definition = std::get_if<SymbolEntry>(&it->second);
  if (!definition || definition->st_shndx.sip_index == file::elf::absoluteSI)
    return std::nullopt;
  const auto entry = inputs.lookups.sectionEntryMap.find(definition->st_shndx);
  if (entry == inputs.lookups.sectionEntryMap.end())
    return std::nullopt;
  // What building the image reports is reported when the final images are
  // built.
  return inputs.link.memoryContentsBuilder(*entry->second.mem, emptyPlacementState)
      .first.m_contents;
}

template <typename Kind>
void relocateOne(const RelocationInputs<Kind>& inputs, const Memory<Kind>& memory,
                 const Section& section, const SectionRelocation& relocation,
                 GroupResult<Kind>& accumulator, PlacementState& state) {
  const std::uint64_t unitOffset = relocation.r_offset / inputs.link.opcodeByteSize;
  const std::uint64_t location = section.s_location + unitOffset;
  const auto* symbol = std::get_if<SymbolEntry>(&relocation.r_symtab_index);
  const std::string name = sectionName(section);
  const std::string site =
      relocationSite(name, inputs.link.offsetText(unitOffset),
                     symbol ? std::optional<std::string>(symbol->st_filepath) : std::nullopt);

  auto [target, resolved] = relocationSymbolValue(
      inputs.lookups, name.starts_with(debugSectionPrefix), relocation.r_symtab_index,
      relocation.r_reloc_type, site, std::move(state));
  state = std::move(resolved);
  const auto found = inputs.relocationTable.find(relocation.r_reloc_type);
  if (found == inputs.relocationTable.end()) {
    state =
        addPlacementError(std::move(state), unsupportedRelocationError(relocation.r_reloc_type));
    return;
  }
  const LoadRelocationDesc& desc = found->second;
  const auto report = [&](std::string_view text) {
    if (!target.targetErrorReported)
      state = addPlacementError(std::move(state),
                                relocationMessage(relocation.r_symtab_index, site, text));
  };

  const std::uint64_t adjusted = target.targetIsAbsolute && execSection(section)
                                     ? static_cast<std::uint64_t>(desc.relValueShift(
                                           static_cast<std::int64_t>(target.targetValue)))
                                     : target.targetValue;
  const std::optional<std::string> symbolName =
      symbol ? std::optional<std::string>(showSymbolName(symbol->st_name)) : std::nullopt;
  const SymbolContext context = [&]() -> std::optional<Bytes> {
    return symbol ? symbolContext(inputs, *symbol) : std::nullopt;
  };
  const auto request =
      inputs.link.relocationRequestBuilder(expr::Value{static_cast<std::int64_t>(adjusted)},
                                           relocation.r_reloc_type, symbolName, context);
  if (!request)
    return report(request.error());

  // A warning does not stop the relocation: left unpatched, the field would
  // keep the placeholder bits of the object.
  const Address locationAddress = PlacedAddress{memory.m_prefix, location};
  if (const auto diagnostic = desc.relUseCheck(locationAddress, targetOf(target, adjusted))) {
    if (const auto* warning = std::get_if<RelWarning>(&*diagnostic))
      state = addPlacementWarning(
          std::move(state), relocationMessage(relocation.r_symtab_index, site, warning->text));
    else
      return report(std::get<RelError>(*diagnostic).text);
  }

  const RelocationContext relocationContext{expr::Value{static_cast<std::int64_t>(location)},
                                            inputs.link.baseAddressContext};
  const auto encoded =
      desc.relPositionValue(relocationContext, *request, Addend{expr::Value{relocation.r_addend}});
  if (!encoded)
    return report(encoded.error().message);
  const auto& [bits, loadTimeVariant] = *encoded;

  std::int64_t value = bits;
  if (relocation.r_reloc_type == inputs.link.addressRelID) {
    const RelocationUseTarget placed = targetOf(target, static_cast<std::uint64_t>(bits));
    if (const auto* address = std::get_if<Address>(&placed)) {
      const auto packed = inputs.link.packAddress(*address);
      if (!packed)
        return report(packed.error());
      value = static_cast<std::int64_t>(*packed);
    }
  }
  // Without an output format, or for any format but the two that relocate
  // at load time, the value is stored as it is. A load-time relocation is
  // made at the byte position of the field in its memory's image: the
  // section's distance from the memory's start is in address units.
  if (loadTimeVariant && loadTimeRelocatedFormat(inputs.link.outputFormat) && target.targetMemory) {
    const FragmentEntry<Kind>& own = requiredLookup(inputs.lookups.sectionEntryMap, section.s_index,
                                                    "the relocated section's fragment entry");
    accumulator.loadTimeRelocs.push_back(LoadReloc<Kind>{
        relocation.r_offset + inputs.link.opcodeByteSize * (own.sectionStart - rangeStart(memory)),
        memoryName(*target.targetMemory), inputs.link.loadRelocType});
    value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) -
                                      rangeStart(*target.targetMemory));
  }
  accumulator.value |= value;
}

} // namespace relocation_group_detail

// The relocations of one pattern of `section` (placed in `memory`) applied
// one after another in list order to the pattern's value: each that
// resolves, passes its use check and encodes ORs its value into the pattern;
// the others record their error and leave the pattern as it is. A use-check
// warning is recorded and the relocation still applied. After an error about
// its target a relocation reports only use-check warnings.
template <typename Kind>
std::pair<GroupResult<Kind>, PlacementState>
relocateGroup(const RelocationInputs<Kind>& inputs, const Memory<Kind>& memory,
              const Section& section, std::int64_t pattern, std::vector<LoadReloc<Kind>> loadRelocs,
              const std::vector<SectionRelocation>& group, PlacementState state) {
  GroupResult<Kind> accumulator{pattern, std::move(loadRelocs)};
  for (const SectionRelocation& relocation : group)
    relocation_group_detail::relocateOne(inputs, memory, section, relocation, accumulator, state);
  return {std::move(accumulator), std::move(state)};
}

// The group relocation of every pass of a link, for the relocation pass to
// bind to the pass's memories: their fragment index is built once per pass,
// and each section gets a relocator for its memory and the pass's table. The
// relocators refer to the pass's memories, which the pass keeps while it
// relocates.
template <typename Kind>
std::function<SectionGroupRelocator<Kind>(const std::vector<Memory<Kind>>&)>
groupRelocationBinder(std::shared_ptr<const LinkRelocationSetting<Kind>> link) {
  return [link](const std::vector<Memory<Kind>>& lookupMemories) -> SectionGroupRelocator<Kind> {
    auto index =
        std::make_shared<const SectionFragmentIndex<Kind>>(sectionEntryMap(lookupMemories));
    return
        [link, index, &lookupMemories](const LinkRelocationTable& table, const Memory<Kind>& memory,
                                       const Section& section) -> GroupRelocator<Kind> {
          return [link, index, &lookupMemories, &table, &memory,
                  &section](std::int64_t value, const std::vector<SectionRelocation>& group,
                            PlacementState state) {
            const RelocationInputs<Kind> inputs{*link,
                                                table,
                                                {link->globalSymbolMap, link->prunedSymbolMap,
                                                 lookupMemories, *index, link->scatterRelocations}};
            return relocateGroup(inputs, memory, section, value, {}, group, std::move(state));
          };
        };
  };
}

} // namespace vornale::translator::linker
