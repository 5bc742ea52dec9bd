#pragma once
// The names of the places of a function's stack frames: which stack a region
// lives on, and which region of a frame is meant. The declaration order of
// the regions is their frame order.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::translator::compiler::cg {

enum class StackIdent : std::uint8_t { CStack, CPUStack };

enum class StackRegionIdent : std::uint8_t {
  ParametersIn,
  StackCFA,
  StackCFA2,
  ReturnAddress,
  SavedRegisters,
  SavedRegisters2,
  AutoArea,
  PermanentParameters,
  SpillAndParameters,
  SpillArea,
  DummyRegionIdent,
  StackPointerAdjust,
};

} // namespace vornale::translator::compiler::cg

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::cg::StackIdent> {
  static constexpr std::string_view typeName = "StackIdent";
  static constexpr std::array<std::string_view, 2> names = {"CStack", "CPUStack"};
};

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::cg::StackRegionIdent> {
  static constexpr std::string_view typeName = "StackRegionIdent";
  static constexpr std::array<std::string_view, 12> names = {
      "ParametersIn",       "StackCFA",        "StackCFA2",        "ReturnAddress",
      "SavedRegisters",     "SavedRegisters2", "AutoArea",         "PermanentParameters",
      "SpillAndParameters", "SpillArea",       "DummyRegionIdent", "StackPointerAdjust"};
};
