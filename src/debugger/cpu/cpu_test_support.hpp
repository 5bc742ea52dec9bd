#pragma once
// What the CPU tests share: a new state and ROM words placed into it.

#include "debugger/cpu/cpu.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut::testing {

inline NutState newState() {
  return newNutState(translator::target::nut::defaultOptionsNut(), simulator::newPeripherals());
}

// The state with each (address, word) stored into the visible words of its
// page.
inline NutState withWords(NutState state,
                          const std::vector<std::pair<std::uint16_t, std::uint16_t>>& words) {
  for (const auto& [address, word] : words) {
    auto& page = state._mem._rompages[address >> 12];
    auto changed = std::make_shared<simulator::RomPages>(*page);
    changed->romPage[address & 0xFFF] = word;
    page = std::move(changed);
  }
  return state;
}

} // namespace vornale::debugger::target::nut::testing
