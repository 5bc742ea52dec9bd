#pragma once
// The display names of the processor families, and the families that have
// tools.

#include "common/clang/arch.hpp"

#include <array>
#include <string_view>

namespace vornale::common {

// "Nut", "68000", "RISC-V", ...; the empty text for ArchNone. Arch45gs02 has
// no tools and shows as "45GS02".
std::string_view archDisplayName(translator::clang::Arch arch);

// The fourteen families that have tools, in the order the tools list them.
inline constexpr std::array<translator::clang::Arch, 14> targets = {
    translator::clang::Arch::Arch6502,   translator::clang::Arch::Arch65816,
    translator::clang::Arch::ArchARM,    translator::clang::Arch::ArchNut,
    translator::clang::Arch::ArchAVR,    translator::clang::Arch::ArchPIC18,
    translator::clang::Arch::ArchMSP430, translator::clang::Arch::ArchPRU,
    translator::clang::Arch::ArchM68K,   translator::clang::Arch::ArchXtensa,
    translator::clang::Arch::ArchRISCV,  translator::clang::Arch::ArchPDP11,
    translator::clang::Arch::ArchZ80,    translator::clang::Arch::Arch6809};

} // namespace vornale::common
