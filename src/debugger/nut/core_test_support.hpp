#pragma once
// What the tests of the debugger's operations on a core share: a real core
// around a processor state, and ROM pages with banks.

#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/target/core.hpp"
#include "simulator/rom.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace vornale::debugger::target::nut::testing {

inline Core coreOf(NutState state) {
  return Core{CoreId{0}, std::make_shared<LockedCell<CoreState>>(std::move(state)),
              std::make_shared<TChan<CoreCommand>>(),
              std::make_shared<TVar<std::optional<ThreadId>>>(std::nullopt)};
}

// The state whose page holds banks 1 and 2, bank 1 active; bank b holds
// `words[b - 1]` from offset 0 on.
inline NutState withTwoBanks(NutState state, std::uint16_t page,
                             const std::array<std::vector<simulator::RomWord>, 2>& words) {
  simulator::RomPages banked;
  for (std::int64_t bank : {1, 2})
    banked.bankedPages.emplace(
        bank, std::make_shared<const simulator::RomImage>(simulator::createPage(words[bank - 1])));
  banked.romPage = *banked.bankedPages.at(1);
  state._mem._rompages[page] = std::make_shared<const simulator::RomPages>(std::move(banked));
  return state;
}

inline FullAddress codeAt(std::uint64_t address, std::optional<std::int64_t> bank = {}) {
  std::optional<Bank> b;
  if (bank)
    b = Bank{*bank};
  return FullAddress{Address{address}, MemoryKind::Code, b};
}

inline FullAddress dataAt(std::uint64_t address) {
  return FullAddress{Address{address}, MemoryKind::Data, {}};
}

// A copy of the state in the core's cell.
inline NutState stateOf(const Core& core) {
  return core.coreStateVar->with([](const NutState& state) { return state; });
}

// Whether `operation` on a new core waits while another thread holds the
// core's cell, and finishes once the state is put back.
inline bool waitsWhileCellHeld(const std::function<void(const Core&)>& operation) {
  const Core core = coreOf(newState());
  NutState held = core.coreStateVar->take();
  std::atomic<bool> finished = false;
  std::jthread caller([&] {
    operation(core);
    finished = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool waited = !finished;
  core.coreStateVar->put(std::move(held));
  caller.join();
  return waited && finished;
}

// Whether `operation` fails with an internal error on a core whose ROM has
// no pages (so that every ROM access fails), and the next taker of the cell
// finds the state it took there.
inline bool failureLeavesTheStateInItsCell(const std::function<void(const Core&)>& operation) {
  NutState broken = newState();
  broken._mem._rompages.clear();
  broken._pc = 0x1234;
  const Core core = coreOf(std::move(broken));
  const bool failed = internalErrorOf([&] { operation(core); }).has_value();
  return failed && stateOf(core)._pc == 0x1234 && stateOf(core)._mem._rompages.empty();
}

} // namespace vornale::debugger::target::nut::testing
