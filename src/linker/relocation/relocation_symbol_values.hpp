#pragma once
// The value a relocation encodes, from its target: a symbol of an object, or
// the start, end or size of a named section. The value comes with the memory
// it lies in and the way it becomes an address; targets that cannot be
// resolved are reported and give a fixed value, so that the relocation can
// still be encoded.

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "file/elf/data.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/binding/symbol_definitions.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/core/symbol_names.hpp"
#include "linker/description/placement_queries.hpp"
#include "linker/description/section_entry_queries.hpp"
#include "linker/relocation/section_fragment_index.hpp"
#include "object/address.hpp"
#include "object/rel_id.hpp"
#include "object/relocation.hpp"
#include "object/section_operator.hpp"
#include "object/special_symbol.hpp"
#include "object/symbol.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::linker {

// What a relocation's target resolves to. A value in a memory becomes the
// address (prefix, value) when `targetPrefix` is present and stays a plain
// number when it is absent. After an error about the target,
// `targetErrorReported` keeps the relocation from reporting more.
template <typename Kind> struct RelocTarget {
  std::uint64_t targetValue;
  const Memory<Kind>* targetMemory;
  std::optional<AddressPrefix> targetPrefix;
  bool targetIsAbsolute;
  bool targetErrorReported;
};

// The target after a reported error: 0, nowhere, further errors suppressed.
template <typename Kind> RelocTarget<Kind> errorTarget() {
  return {0, nullptr, std::nullopt, false, true};
}

inline constexpr std::uint64_t placeholderTargetValue = 0xDEADBEEF;

// The target of a debugging reference to a definition that tree shaking
// removed: a recognisable absolute value and no message.
template <typename Kind> RelocTarget<Kind> placeholderTarget() {
  return {placeholderTargetValue, nullptr, std::nullopt, true, false};
}

// The value as the target makes it: an address or a plain number.
template <typename Kind>
RelocationUseTarget targetOf(const RelocTarget<Kind>& target, std::uint64_t value) {
  if (target.targetPrefix)
    return Address{PlacedAddress{*target.targetPrefix, value}};
  return static_cast<std::int64_t>(value);
}

// The names of the definitions that tree shaking removed from the objects of
// the link, the first object's definition of a name kept.
using PrunedSymbolMap = std::map<Bytes, file::elf::ObjectSymbol>;
PrunedSymbolMap prunedSymbolMap(const std::vector<file::elf::ELFObject>& objects);

// What resolving a target looks at, fixed for one relocated section.
template <typename Kind> struct RelocationLookups {
  const GlobalSymbolTable& globalSymbolMap;
  const PrunedSymbolMap& prunedSymbolMap;
  // The memories of the relocation pass, in order.
  const std::vector<Memory<Kind>>& memories;
  const SectionFragmentIndex<Kind>& sectionEntryMap;
  // The relocation numbers that resolve sections to their scatter copies.
  const std::set<RelID>& scatterRelocations;
};

// The errors of unresolved targets; `site` is the message suffix that names
// where the relocation is.
std::string undefinedSymbolError(std::string_view name, std::string_view site);
// "unable to find the section of " with the symbol and the site.
std::string localSymbolOutsideSectionsError(std::string_view name, std::string_view site);
std::string undefinedDirectiveSectionError(std::string_view directive, std::string_view section,
                                           std::string_view site);
std::string undefinedSectionError(std::string_view section, std::string_view site);
std::string sectionInSeveralMemoriesError(std::string_view section, SectionOperatorKind kind,
                                          const std::vector<std::string>& memories,
                                          std::string_view site);

namespace symbol_value_detail {

using file::elf::SectionIndexPlus;

template <typename Kind>
std::uint64_t sectionBase(const FragmentEntry<Kind>& entry, bool usesScatter) {
  return usesScatter && entry.scatterStart ? *entry.scatterStart : entry.sectionStart;
}

template <typename Kind>
RelocTarget<Kind> inMemory(std::uint64_t value, const Memory<Kind>& memory, bool absolute) {
  return {value, &memory, memory.m_prefix, absolute, false};
}

template <typename Kind>
std::optional<RelocTarget<Kind>> placedSymbol(const RelocationLookups<Kind>& lookups,
                                              std::uint64_t value, const SectionIndexPlus& index,
                                              bool usesScatter) {
  const auto it = lookups.sectionEntryMap.find(index);
  if (it == lookups.sectionEntryMap.end())
    return std::nullopt;
  return inMemory(value + sectionBase(it->second, usesScatter), *it->second.mem, false);
}

// The reference is silent when a debugging section names a definition that
// tree shaking removed.
template <typename Kind>
bool silentlyPruned(const RelocationLookups<Kind>& lookups, bool fromDebugSection,
                    const Bytes& name) {
  return fromDebugSection && lookups.prunedSymbolMap.contains(name);
}

template <typename Kind>
std::pair<RelocTarget<Kind>, PlacementState>
unresolvedGlobal(const RelocationLookups<Kind>& lookups, bool fromDebugSection, const Bytes& name,
                 std::string_view site, PlacementState state) {
  if (silentlyPruned(lookups, fromDebugSection, name))
    return {placeholderTarget<Kind>(), std::move(state)};
  std::string error = [&] {
    if (const auto directive = directiveSymbol(name))
      return undefinedDirectiveSectionError(directive->first, directive->second, site);
    return undefinedSymbolError(name, site);
  }();
  return {errorTarget<Kind>(), addPlacementError(std::move(state), std::move(error))};
}

template <typename Kind>
std::pair<RelocTarget<Kind>, PlacementState>
sectionOperatorValue(const RelocationLookups<Kind>& lookups, const SectionOperator<Bytes>& op,
                     bool usesScatter, std::string_view site, PlacementState state) {
  struct Match {
    const Memory<Kind>* memory;
    std::vector<const Section*> fragments;
  };
  std::vector<Match> matches;
  for (const Memory<Kind>& memory : lookups.memories) {
    Match match{&memory, {}};
    for (const Section& section : memory.m_sections)
      if (section.s_header.sh_name == op.section)
        match.fragments.push_back(&section);
    if (!match.fragments.empty())
      matches.push_back(std::move(match));
  }
  if (matches.empty())
    return {errorTarget<Kind>(),
            addPlacementError(std::move(state), undefinedSectionError(op.section, site))};
  if (matches.size() > 1) {
    std::vector<std::string> names;
    for (const Match& match : matches)
      names.push_back(memoryName(*match.memory));
    return {errorTarget<Kind>(),
            addPlacementError(std::move(state),
                              sectionInSeveralMemoriesError(op.section, op.kind, names, site))};
  }
  const Match& match = matches.front();
  std::vector<std::uint64_t> starts;
  std::vector<std::uint64_t> ends;
  for (const Section* fragment : match.fragments) {
    std::uint64_t address = fragment->s_location;
    if (usesScatter)
      if (const auto it = lookups.sectionEntryMap.find(fragment->s_index);
          it != lookups.sectionEntryMap.end() && it->second.scatterStart)
        address = *it->second.scatterStart;
    starts.push_back(address);
    ends.push_back(address + fragment->s_size);
  }
  // The end is the last address the fragments occupy, so that the size
  // end - start + 1 counts exactly the addresses from start to end.
  const std::uint64_t start = firstAddress(starts.front(), starts);
  const std::uint64_t end = lastAddress(ends.front(), ends);
  const Memory<Kind>& memory = *match.memory;
  switch (op.kind) {
  case SectionOperatorKind::SectionStart: return {inMemory(start, memory, false), std::move(state)};
  case SectionOperatorKind::SectionEnd: return {inMemory(end, memory, false), std::move(state)};
  case SectionOperatorKind::SectionSize: break;
  }
  return {RelocTarget<Kind>{end - start + 1, nullptr, memory.m_prefix, true, false},
          std::move(state)};
}

// The signed number of an absolute symbol's 32-bit value, as the 64-bit
// target value that relocation takes.
inline std::uint64_t absoluteSymbolValue(std::uint64_t stored) {
  return static_cast<std::uint64_t>(
      static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(stored))));
}

} // namespace symbol_value_detail

// The value of a relocation's target. A local symbol is its value plus the
// base of its section; a global one is looked up among the link's
// definitions: an absolute definition is its value, a placed one its value
// plus its section's base, a section-operator definition the operator's
// value. The base of a section is its scatter copy's address when the
// relocation number resolves to copies and the section has one. Unresolved
// targets append an error (the message ends with `site`) and give
// errorTarget; debugging references to pruned definitions give
// placeholderTarget silently (`fromDebugSection`: the relocated section is
// a debugging section). A local symbol whose section is not placed appends
// an error too.
template <typename Kind>
std::pair<RelocTarget<Kind>, PlacementState>
relocationSymbolValue(const RelocationLookups<Kind>& lookups, bool fromDebugSection,
                      const LinkSymbolTableEntry& target, RelID number, std::string_view site,
                      PlacementState state) {
  using namespace symbol_value_detail;
  using Result = std::pair<RelocTarget<Kind>, PlacementState>;
  const bool usesScatter = lookups.scatterRelocations.contains(number);
  const auto definitionValue = [&](const file::elf::SymbolEntry<Bytes, SectionIndexPlus>& symbol,
                                   const Bytes& referenced) -> Result {
    // An absolute value is stored in the object's 32 bits from the signed
    // number that the source gave: -3 comes back as -3, not 4294967293.
    if (symbol.st_shndx.sip_index == file::elf::absoluteSI)
      return {RelocTarget<Kind>{absoluteSymbolValue(symbol.st_value), nullptr, std::nullopt, true,
                                false},
              std::move(state)};
    if (auto placed = placedSymbol(lookups, symbol.st_value, symbol.st_shndx, usesScatter))
      return {*placed, std::move(state)};
    return unresolvedGlobal(lookups, fromDebugSection, referenced, site, std::move(state));
  };
  const auto operatorValue = [&](const file::elf::SectionOperatorEntry<Bytes>& entry) -> Result {
    return sectionOperatorValue(lookups, entry.sectionOperator, usesScatter, site,
                                std::move(state));
  };
  const auto symbolValue = [&](const file::elf::SymbolEntry<Bytes, SectionIndexPlus>& symbol) {
    if (std::holds_alternative<Local>(symbol.st_bind)) {
      if (auto placed = placedSymbol(lookups, symbol.st_value, symbol.st_shndx, usesScatter))
        return Result{*placed, std::move(state)};
      if (silentlyPruned(lookups, fromDebugSection, symbol.st_name))
        return Result{placeholderTarget<Kind>(), std::move(state)};
      // Only a damaged object (an information section renamed, say) refers
      // to a local symbol of a section that no memory holds: an error of the
      // link, as an undefined symbol is.
      return Result{errorTarget<Kind>(),
                    addPlacementError(std::move(state),
                                      localSymbolOutsideSectionsError(symbol.st_name, site))};
    }
    const auto it = lookups.globalSymbolMap.find(symbol.st_name);
    if (it == lookups.globalSymbolMap.end())
      return unresolvedGlobal(lookups, fromDebugSection, symbol.st_name, site, std::move(state));
    return std::visit(
        common::overloaded{operatorValue,
                           [&](const file::elf::SymbolEntry<Bytes, SectionIndexPlus>& definition) {
                             return definitionValue(definition, symbol.st_name);
                           }},
        it->second);
  };
  return std::visit(common::overloaded{operatorValue, symbolValue}, target);
}

} // namespace vornale::translator::linker
