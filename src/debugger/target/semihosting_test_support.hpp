#pragma once
// A program that makes semihosting requests, for the tests of the
// handler: its debug information declares `int action` (data 0x20),
// `char *arg` (data 0x28) and the argument blocks of the eight served
// actions, `struct _Debug_<name>_arg`, whose members lie one unit per byte
// from the block's address on (int 4 units, pointers 2); and a core of the
// Nut simulator on which a test places one request at a time.

#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::target::semihosting_fixture {

struct SemiHostedProgramShape {
  bool withAction = true;
  // Drops the `result` member of the raise block.
  bool raiseWithoutResult = false;
  // Drops `struct _Debug_assert_arg`.
  bool withoutAssert = false;
  // Declares the write block's `fd` as a structure.
  bool writeFdAsStruct = false;
};

inline constexpr std::uint64_t semiActionAddress = 0x20;
inline constexpr std::uint64_t semiArgAddress = 0x28;
inline constexpr std::uint64_t semiBlockAddress = 0x40;
// Free data memory for strings and buffers.
inline constexpr std::uint64_t semiBufferAddress = 0x100;

// Besides the blocks, `struct _Debug_test_arg { unsigned short u16; long
// long i64; struct _Debug_write_arg inner; }` for the stores.
std::shared_ptr<const kernel::ProgramDebugInfo>
semiHostedProgram(const SemiHostedProgramShape& shape = {});

// The location of the program's break routine.
Location semiHostedStop();

// A fresh simulator core.
Core semiHostedCore();
// Places the request: the action code and the block's members in field
// order (pointers as data addresses), with `arg` pointing at the block.
void placeRequest(const Core& core, std::int64_t action, const std::vector<std::int64_t>& members);
// The units at the data address.
std::vector<std::uint64_t> dataUnits(const Core& core, std::uint64_t at, std::int64_t count);
void setDataUnits(const Core& core, std::uint64_t at, const std::vector<std::uint64_t>& units);
// The int member at the offset of the block, as the program reads it.
std::int64_t blockInt(const Core& core, std::uint64_t offset);
// Writes the text's bytes, then a 0, at the address.
void placeString(const Core& core, std::uint64_t at, const std::string& text);

} // namespace vornale::debugger::target::semihosting_fixture
