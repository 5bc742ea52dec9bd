#pragma once
// Runtime attributes: a name and a value saying which variant of the
// run-time environment a piece of object code was built for or asks for.
// Objects and library members declare them; the linker compares them to
// choose library variants and to check that linked objects agree.

#include "common/enum.hpp"
#include "common/symbol.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornale::translator {

// The predefined attribute names; each key's text form is its name.
enum class RTAttrKey : std::uint8_t {
  Version,
  Core,
  DoubleSize,
  LongDoubleSize,
  Target,
  CodeModel,
  DataModel,
  NearDataBase,
  ABI,
  DataSlot,
  CodeSlot,
  Huge,
  InstructionSet,
  PPU,
};

// Names compare by interning order, values as texts; neither is validated.
struct RTAttr {
  common::Symbol rtName;
  std::string rtValue;

  friend bool operator==(const RTAttr&, const RTAttr&) = default;
  friend std::strong_ordering operator<=>(const RTAttr&, const RTAttr&) = default;
};

// The value that agrees with every value of its name.
inline constexpr std::string_view wildRTAttr = "*";

RTAttr rtAttr(RTAttrKey key, std::string value);
RTAttr rtAttrByName(std::string_view name, std::string value);

void showsPrec(std::string& out, int prec, const RTAttr& a);

} // namespace vornale::translator

template <> struct vornale::common::EnumInfo<vornale::translator::RTAttrKey> {
  static constexpr std::string_view typeName = "RTAttrKey";
  static constexpr std::array<std::string_view, 14> names = {
      "version",         "core",         "doubleSize", "longDoubleSize", "target",   "codeModel",
      "dataModel",       "nearDataBase", "abi",        "dataSlot",       "codeSlot", "huge",
      "instruction-set", "ppu"};
};
