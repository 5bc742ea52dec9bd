#pragma once
// The memory reads of the machine interface ("data-read-memory" in rows
// and columns of words, "data-read-memory-bytes" as one block) and of the
// scripts (a number of units from a number or an expression). Addresses are
// debugger expressions evaluated in the selected frame; the counts come
// from outside and are bounded before anything is read, and the reads see
// the program's own words wherever breakpoints are planted.

#include "debugger/kernel/commands/command_dispatch.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace vornale::debugger::kernel {

// The most units one command reads.
inline constexpr std::int64_t maxMemoryUnitCount = 1048576;

// The count, or "bad memory unit count: " and the count when it is
// negative or above the bound.
std::expected<std::int64_t, std::string> checkedUnitCount(std::int64_t count);

// wordSize × rows × columns as `checkedUnitCount` bounds it; a product that
// does not fit 64 bits is refused with the three factors joined by "*".
std::expected<std::int64_t, std::string> checkedUnitCount(std::int64_t wordSize, std::int64_t rows,
                                                          std::int64_t columns);

void addMemoryCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
