#pragma once
// A setting's value together with how it was chosen: automatically by the
// debugger (Auto) or by the user (Explicit). Either way the value is there.

#include <cstdint>

namespace vornale::debugger::kernel {

template <typename T> struct AutoWrapper {
  enum class Choice : std::uint8_t { Auto, Explicit };
  Choice choice;
  T wrapperValue;

  friend bool operator==(const AutoWrapper&, const AutoWrapper&) = default;
};

} // namespace vornale::debugger::kernel
