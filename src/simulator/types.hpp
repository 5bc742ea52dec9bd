#pragma once
// The simulated calculator's clock and the hardware kinds its modules carry.
// The hardware kinds are shared with everything that reads module files, so
// they are defined with the module files and named here for the simulator.

#include "file/nut/hardware.hpp"

#include <cstdint>

namespace vornale::simulator {

using file::nut::Hardware;

// The crystal frequency of the calculator, kept for reference.
inline constexpr std::uint64_t crystal = 380016;

// CPU cycles per second: the scale on which the simulator converts between
// cycles and real time.
inline constexpr std::uint64_t cyclesPerSecond = 6786;

static_assert(cyclesPerSecond == crystal / 56);

} // namespace vornale::simulator
