#pragma once
// The special hardware that a calculator module declares. It is shared by
// everything that handles module files (the module-file layer, the module
// and board tools, the simulator), so it lives here, below the simulator.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::file::nut {

// The code of a value is its position; a module file stores it in one byte.
enum class Hardware : std::uint8_t {
  HW_None,
  HW_Printer,
  HW_CARDREADER,
  HW_TIMER,
  HW_WAND,
  HW_HPIL,
  HW_INFRAREAD,
  HW_HEPAX,
  HW_WWRAMBOX,
  HW_MLDL2000,
  HW_RAVIVO,
};

} // namespace vornale::file::nut

namespace vornale::common {

template <> struct EnumInfo<file::nut::Hardware> {
  static constexpr std::string_view typeName = "Hardware";
  static constexpr std::array<std::string_view, 11> names = {
      "HW_None",      "HW_Printer", "HW_CARDREADER", "HW_TIMER",    "HW_WAND",  "HW_HPIL",
      "HW_INFRAREAD", "HW_HEPAX",   "HW_WWRAMBOX",   "HW_MLDL2000", "HW_RAVIVO"};
};

} // namespace vornale::common
