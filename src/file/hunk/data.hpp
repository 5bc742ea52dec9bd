#pragma once
// The kind of a load-time relocation in an Amiga hunk file: the linker's
// load-time relocations for the hunk output carry it.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::file::hunk {

// A 32-bit absolute relocation, the only kind HUNK_RELOC32 blocks carry.
enum class HunkReloc : std::uint8_t { Reloc32 };

} // namespace vornale::file::hunk

template <> struct vornale::common::EnumInfo<vornale::file::hunk::HunkReloc> {
  static constexpr std::string_view typeName = "HunkReloc";
  static constexpr std::array<std::string_view, 1> names = {"Reloc32"};
};
