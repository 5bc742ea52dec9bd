#pragma once
// The names of the places of a function's stack frames: which stack a region
// lives on, and which region of a frame is meant. The declaration order of
// the regions is their frame order.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <span>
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

// Generic traversal of the records that hold a region: type and constructor
// names (the text form), no fields; the constructor index counts from 1, and
// rebuilding from any index other than 1 to 12 gives StackPointerAdjust.
std::string_view dataTypeName(StackRegionIdent);
std::string_view constructorName(StackRegionIdent region);
std::span<const std::string_view> constructorFieldNames(StackRegionIdent);
int constructorIndex(StackRegionIdent region);
StackRegionIdent stackRegionIdentFromConstructorIndex(int index);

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
