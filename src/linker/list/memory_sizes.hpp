#pragma once
// The memory sizes block that ends the linker's list file: the classes that
// sizes are counted under (a section type with an optional qualifier), the
// ordered size map built from (class, size) pairs, and the three totals of
// the placed fragments that the linker hands to the size summary.

#include "common/bytes.hpp"
#include "linker/list/list_file_data.hpp"
#include "linker/output/cross_reference.hpp"
#include "object/assembler/as_config.hpp"
#include "object/assembler/section.hpp"
#include "translator/list/header.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// Ordered by section type (TEXT, BSS, DATA, RODATA, NOINIT), then by
// qualifier in declaration order, no qualifier first.
using SectionClass = assembler::SectionKind;
using SectionSizeMap = list::SizeMap;

std::strong_ordering compareSectionClass(const SectionClass& a, const SectionClass& b);

// Every class of the pairs; a class given twice keeps its later size.
SectionSizeMap sectionSizeMap(const std::vector<std::pair<SectionClass, std::uint64_t>>& pairs);

// The link's three totals, all present even when 0: contents (TEXT),
// zero-initialised data (DATA) and data left uninitialised (NOINIT).
template <std::ranges::input_range Sections> SectionSizeMap linkSizeMap(const Sections& sections) {
  return sectionSizeMap(
      {{{common::SectionType::TEXT, std::nullopt}, progbitsSize(sections, 0)},
       {{common::SectionType::DATA, std::nullopt}, zeroInitDataSize(sections, 0)},
       {{common::SectionType::NOINIT, std::nullopt}, noInitDataSize(sections, 0)}});
}

// The bytes of the block: the size summary of the totals of the placed
// fragments, in the target's unit.
template <typename Register, typename Kind>
common::ByteBuilder memorySizesBlock(const assembler::AsConfig<Register>& config,
                                     const std::vector<PlacedPair<Kind>>& placed) {
  std::vector<std::reference_wrapper<const Section>> sections;
  sections.reserve(placed.size());
  for (const PlacedPair<Kind>& pair : placed)
    sections.push_back(pair.second);
  return list::summarize(config, linkSizeMap(sections));
}

} // namespace vornale::translator::linker
