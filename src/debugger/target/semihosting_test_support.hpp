#pragma once
// A program that makes semihosting requests, for the tests of the
// handler: its debug information declares `int action` (data 0x0C0),
// `char *arg` (data 0x0C8) and the argument blocks of the eight served
// actions, `struct _Debug_<name>_arg`, whose members lie one unit per byte
// from the block's address on (int 4 units, pointers 2); and a core of the
// Nut simulator on which a test places one request at a time.

#include "debugger/frame/view.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/semihosting.hpp"
#include "file/dwarf/die_graph.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::target::semihosting_fixture {

struct SemiHostedProgramShape {
  bool withAction = true;
  // The blocks ("raise", "write", ...) whose `result` member is dropped.
  std::vector<std::string> withoutResult = {};
  // Drops `struct _Debug_assert_arg`.
  bool withoutAssert = false;
  // Declares the write block's `fd` as a structure.
  bool writeFdAsStruct = false;
  // Declares `action` as a `double` (8 units), placed with `placeActionBits`.
  bool actionAsDouble = false;
  // Declares the open block's `path` as a `short`, an integer of the
  // pointer's size.
  bool openPathAsInteger = false;
};

inline constexpr std::uint64_t semiActionAddress = 0x0C0;
inline constexpr std::uint64_t semiArgAddress = 0x0C8;
inline constexpr std::uint64_t semiBlockAddress = 0x0D0;
// Free data memory for strings and buffers.
inline constexpr std::uint64_t semiBufferAddress = 0x100;

// The program's compile unit (node 0) with its entries: besides the blocks,
// `struct _Debug_test_arg { unsigned short u16; long long i64; struct
// _Debug_write_arg inner; }` for the stores.
file::dwarf::DIEGraph semiHostedUnitGraph(const SemiHostedProgramShape& shape = {});
// The program loaded from the graph's debug information.
std::shared_ptr<const kernel::ProgramDebugInfo>
semiHostedProgram(const SemiHostedProgramShape& shape = {});

// The location of the program's break routine.
Location semiHostedStop();

// One unit of data memory.
struct DataUnit {
  std::uint64_t address = 0;
  std::uint64_t unit = 0;
};
// The units of a request: the action code and the block's members in field
// order (pointers as data addresses), with `arg` pointing at the block.
std::vector<DataUnit> requestUnits(std::int64_t action, const std::vector<std::int64_t>& members);
// The text's bytes, then a 0, from the address on.
std::vector<DataUnit> stringUnits(std::uint64_t at, const std::string& text);
void placeUnits(const Core& core, const std::vector<DataUnit>& units);

// A fresh simulator core.
Core semiHostedCore();
// Places the request's units.
void placeRequest(const Core& core, std::int64_t action, const std::vector<std::int64_t>& members);
// The units at the data address.
std::vector<std::uint64_t> dataUnits(const Core& core, std::uint64_t at, std::int64_t count);
void setDataUnits(const Core& core, std::uint64_t at, const std::vector<std::uint64_t>& units);
// The int member at the offset of the block, as the program reads it.
std::int64_t blockInt(const Core& core, std::uint64_t offset);
// Places the text's units.
void placeString(const Core& core, std::uint64_t at, const std::string& text);
// The 64 bits of a `double` action, most significant unit first.
void placeActionBits(const Core& core, std::uint64_t bits);

// Faults planted in the data memory of the view the handler is given; the
// test changes them while the handler holds the view.
struct MemoryFaults {
  enum class Form : std::uint8_t { Outcome, Thrown };
  struct Range {
    std::uint64_t from = 0;
    std::uint64_t count = 0;
    Form form = Form::Outcome;
  };
  // Accesses that touch a range fail: with a failed outcome, or by raising
  // `common::IOFailure`.
  std::vector<Range> failingReads;
  std::vector<Range> failingWrites;
  // The start address of every read, in order.
  std::vector<std::uint64_t> reads;
  // Called before every write with its start address.
  std::function<void(std::uint64_t)> beforeWrite;
};
// The simulator's view with the faults planted.
frame::ViewFunction faultyView(std::shared_ptr<MemoryFaults> faults);

// A pseudo-terminal whose device side is the program's terminal, in raw
// mode so that typed characters arrive one by one and written ones as they
// are.
struct Pty {
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // What the program wrote, as far as it has arrived.
  std::string written() const;
  void type(const std::string& text) const;

  int controller = -1;
  HostHandle terminal;
};

} // namespace vornale::debugger::target::semihosting_fixture
