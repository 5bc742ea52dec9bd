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

} // namespace vornale::simulator

template <> struct vornale::common::EnumInfo<vornale::simulator::KeyStatus> {
  static constexpr std::string_view typeName = "KeyStatus";
  static constexpr std::array<std::string_view, 2> names = {"KeyPressed", "KeyReleased"};
  static constexpr bool textForm = false;
};
