#pragma once
// What a driver of a target reached over the GDB remote serial protocol
// shares with the debugger: the states of its connection (remote_state.hpp),
// and the operations that translate between the protocol's view
// of one kind of core (register blocks, memory, plain addresses) and the
// debugger's (locations, decoding style, run states).

#include "common/address.hpp"
#include "common/bytes.hpp"
#include "debugger/kernel/interaction/remote_state.hpp"
#include "debugger/location.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/run_state.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <variant>

namespace vornale::debugger::driver::gdb_server {

// How execution proceeds from an address, over the core state type S.
struct NextAddress {
  FullAddress address;
};
// The step was simulated locally; the state after it.
template <typename S> struct StepBySimulation { S state; };
struct StopWith {
  target::RunState state;
};
template <typename S>
using NextLocationResult = std::variant<NextAddress, StepBySimulation<S>, StopWith>;

// A memory read's start and word count.
using MemoryRequest = std::pair<FullAddress, std::int64_t>;

// The operations a remote driver uses for one kind of core, over the core
// state type S and the type E of the extra argument of `nextLocation`.
template <typename S, typename E> struct CoreAccess {
  // Stores a register block received from the target, or says why it cannot.
  std::function<std::expected<S, std::string>(const common::Bytes&, const S&)> setRegisters;
  // The register block to send to the target.
  std::function<std::string(const S&)> getRegisters;
  std::function<Location(const S&)> getCurrentLocation;
  std::function<S(const Location&, const S&)> setCurrentLocation;
  // Adjusts a memory read before it is sent.
  std::function<MemoryRequest(const FullAddress&, std::int64_t, const S&)> fetchMemoryHint;
  std::function<NextLocationResult<S>(const E&, const FullAddress&, const S&)> nextLocation;
  std::function<target::DecodeStyle(const S&)> activeDecodeStyle;
  // Prepares a fresh core state.
  std::function<S(const S&)> initializeState;
};

// The memory-read adjustment of a core that needs none.
constexpr MemoryRequest noFetchMemoryHint(const FullAddress& address, std::int64_t count) {
  return {address, count};
}

} // namespace vornale::debugger::driver::gdb_server
