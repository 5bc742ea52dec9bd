#pragma once
// The key transitions that travel from the calculator's front end to its
// keyboard.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::simulator {

enum class KeyStatus : std::uint8_t { KeyPressed, KeyReleased };

struct KeyEvent {
  // The calculator's key code as the front end gives it.
  std::int64_t _keyCode = 0;
  KeyStatus _keyStatus = KeyStatus::KeyPressed;
  // The CPU cycle count at which the transition takes effect, on the scale
  // of the CPU's cycle counter.
  std::uint64_t _keyTime = 0;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The codes the CPU reads for the calculator's keys: the column in the high
// nibble (1, 3, 7, 8, C), the row in the low one, then ON and the top row's
// ALPHA, PRGM and USER.
inline constexpr std::array<std::int64_t, 39> calculatorKeyCodes = {
    0x10, 0x30, 0x70, 0x80, 0xC0, 0x11, 0x31, 0x71, 0x81, 0xC1, 0x12, 0x32, 0x72,
    0x82, 0xC2, 0x13, 0x73, 0x83, 0xC3, 0x14, 0x34, 0x74, 0x84, 0x15, 0x35, 0x75,
    0x85, 0x16, 0x36, 0x76, 0x86, 0x17, 0x37, 0x77, 0x87, 0x18, 0xC4, 0xC5, 0xC6};

// Whether a key of the calculator has this code.
constexpr bool isCalculatorKey(std::int64_t code) {
  for (const std::int64_t key : calculatorKeyCodes)
    if (key == code)
      return true;
  return false;
}

} // namespace vornale::simulator

template <> struct vornale::common::EnumInfo<vornale::simulator::KeyStatus> {
  static constexpr std::string_view typeName = "KeyStatus";
  static constexpr std::array<std::string_view, 2> names = {"KeyPressed", "KeyReleased"};
  static constexpr bool textForm = false;
};
