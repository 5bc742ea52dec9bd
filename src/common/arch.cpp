#include "common/arch.hpp"

namespace vornale::common {

std::string_view archDisplayName(translator::clang::Arch arch) {
  static constexpr std::array<std::string_view, 16> names = {
      "",      "6502",   "ARM",    "Nut",    "PIC18", "AVR", "MSP430", "PRU",
      "68000", "Xtensa", "RISC-V", "PDP-11", "65816", "Z80", "6809",   "45GS02"};
  return names[static_cast<std::size_t>(arch)];
}

} // namespace vornale::common
