#pragma once
// The .debug_info section of an object: one DWARF 5 compile unit in the
// 32-bit format holding the tool's entry tree. The header names the target's
// address size and reaches .debug_abbrev through a relocation, so that the
// linker can move the abbreviation tables of many objects together.

#include "common/graph.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/tag.hpp"
#include "file/dwarf/write_support.hpp"
#include "object/assembler/as_config.hpp"
#include "object/relocation.hpp"

#include <cstdint>
#include <utility>

namespace vornale::file::dwarf {

inline constexpr std::uint16_t debugInfoVersion = 5;

// The unit header up to the first entry: length placeholder, version, unit
// type, the width in bytes of the address fields the unit holds (those of
// the object format, whatever the target's address width) and the
// abbreviation offset as an address field against .debug_abbrev, whose value
// only its relocation carries.
template <typename State> void putDebugInfoHeader(State& s) {
  s.putWord32(0);
  s.putWord16(debugInfoVersion);
  s.putWord8(static_cast<std::uint8_t>(DW_UT(DW_UT::DW_UT_compile).code()));
  s.putWord8(static_cast<std::uint8_t>(s.addressStorageSize().unStorageSize));
  s.putAddress(typename State::AddressSymbol{translator::RelDebugSection{".debug_abbrev", 0}});
}

// .debug_info: the header, then the unit tree's entries.
template <typename State, typename R, typename Runner, typename SectionRecord, typename E>
auto writeDebugInfo(const translator::assembler::AsConfig<R>& config, const Runner& run,
                    const std::pair<common::Graph<XDIE<RefDIE>, E>, common::Node>& unitTree,
                    const Encoders<State>& encoders, const SectionRecord& record) {
  return writeDWARFSection<State>(
      config, encoders, run, [](State& s) { putDebugInfoHeader(s); }, unitTree.first,
      unitTree.second, record);
}

} // namespace vornale::file::dwarf
