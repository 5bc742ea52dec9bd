#pragma once
// The processor architectures the toolchain knows. The numbers (declaration
// order) are those of the C front-end library's interface.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::translator::clang {

enum class Arch : std::uint8_t {
  ArchNone,
  Arch6502,
  ArchARM,
  ArchNut,
  ArchPIC18,
  ArchAVR,
  ArchMSP430,
  ArchPRU,
  ArchM68K,
  ArchXtensa,
  ArchRISCV,
  ArchPDP11,
  Arch65816,
  ArchZ80,
  Arch6809,
  Arch45gs02,
};

} // namespace vornale::translator::clang

template <> struct vornale::common::EnumInfo<vornale::translator::clang::Arch> {
  static constexpr std::string_view typeName = "Arch";
  static constexpr std::array<std::string_view, 16> names = {
      "ArchNone",   "Arch6502", "ArchARM",  "ArchNut",    "ArchPIC18", "ArchAVR",
      "ArchMSP430", "ArchPRU",  "ArchM68K", "ArchXtensa", "ArchRISCV", "ArchPDP11",
      "Arch65816",  "ArchZ80",  "Arch6809", "Arch45gs02"};
};
