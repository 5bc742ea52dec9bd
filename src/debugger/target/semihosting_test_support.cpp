/*
 * Builds a fake semihosting program and drives its memory for tests. One table of argument blocks
 * feeds both the debug information and the request encoder, so a block's declared member offsets
 * and the units written for it agree. Requests become address and unit pairs, which go through the
 * simulator's view into the core's data memory, and results are read back the same way. A wrapped
 * view can refuse chosen accesses, and a pseudo-terminal stands in for the program's console.
 */
#include "debugger/target/semihosting_test_support.hpp"

#include "common/io_failure.hpp"
#include "debugger/expression/typing/program_types_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/die_graph_test_support.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace vornale::debugger::target::semihosting_fixture {
namespace semihosting_support {
namespace {

namespace dwarf = file::dwarf;
using dwarf::RefDIE;

// Only the width differs between the two kinds: both are written as plain big-endian numbers.
enum class Field : std::uint8_t { Int, Pointer };

std::uint64_t sizeOf(Field field) { return field == Field::Int ? 4 : 2; }

// Member order is layout: offsets are the running sum of the sizes before, with no padding.
struct Block {
  std::string name;
  std::vector<std::pair<std::string, Field>> members;
};

// The blocks of the actions 2 to 9, in code order.
const std::vector<Block>& blocks() {
  using F = Field;
  // requestUnits picks a block by action code minus 2, so action 7 finds index 5, "write".
  // Inserting or reordering entries changes which action each block serves.
  static const std::vector<Block> all{
      {"raise", {{"signo", F::Int}, {"result", F::Int}}},
      {"open", {{"path", F::Pointer}, {"oflag", F::Int}, {"va", F::Int}, {"result", F::Int}}},
      {"close", {{"fd", F::Int}, {"result", F::Int}}},
      {"lseek", {{"fd", F::Int}, {"offset", F::Int}, {"whence", F::Int}, {"result", F::Int}}},
      {"read", {{"fd", F::Int}, {"buf", F::Pointer}, {"count", F::Int}, {"result", F::Int}}},
      {"write", {{"fd", F::Int}, {"buf", F::Pointer}, {"count", F::Int}, {"result", F::Int}}},
      {"exit", {{"exitCode", F::Int}}},
      {"assert", {{"file", F::Pointer}, {"line", F::Int}}},
  };
  return all;
}

// The number's bytes in `size` units from the address on, most significant
// first.
void addNumber(std::vector<DataUnit>& units, std::uint64_t at, std::uint64_t size,
               std::int64_t value) {
  // Shifting the unsigned form gives negatives their two's complement bytes: -1 in 4 units becomes
  // four 0xFF.
  const auto bits = static_cast<std::uint64_t>(value);
  // For size 2 and value 0x0D0 the shifts are 8 and 0, giving 0x00 at the address and 0xD0 at the
  // next.
  for (std::uint64_t i = 0; i < size; ++i)
    units.push_back({at + i, (bits >> (8 * (size - 1 - i))) & 0xFF});
}

void writeNumber(const Core& core, std::uint64_t at, std::uint64_t size, std::int64_t value) {
  std::vector<DataUnit> units;
  addNumber(units, at, size, value);
  placeUnits(core, units);
}

// The first range the access touches; null when it touches none.
const MemoryFaults::Range* touched(const std::vector<MemoryFaults::Range>& ranges,
                                   const FullAddress& at, std::uint64_t count) {
  // Planted ranges describe data memory, so an access to code at the same number is not refused.
  if (at._memory != MemoryKind::Data)
    return nullptr;
  const std::uint64_t from = at._address._unAddress;
  // Both intervals are half open. A range of 2 units from 0x100 is touched by 3 units read from
  // 0xFE, but not by 2, which end just before it.
  for (const MemoryFaults::Range& range : ranges)
    if (from < range.from + range.count && range.from < from + count)
      return &range;
  return nullptr;
}

// T is only the success type the caller must return; no value of it is ever produced here.
template <typename T>
std::expected<T, std::string> refuse(const MemoryFaults::Range& range, const char* operation) {
  if (range.form == MemoryFaults::Form::Thrown)
    throw common::IOFailure(std::nullopt, operation, EIO);
  return std::unexpected(std::string("planted ") + operation + " failure");
}

} // namespace
} // namespace semihosting_support

using namespace semihosting_support;
using namespace kernel::test;

// Types are added before the entries that refer to them, because a member needs the node of its
// type. The shape's switches alter single declarations and leave the offsets of the other members
// as they were.
file::dwarf::DIEGraph semiHostedUnitGraph(const SemiHostedProgramShape& shape) {
  using E = dwarf::TypeEncoding::Name;
  kernel::test::DIEGraphBuilder builder(kernel::test::cCompileUnit("semihosted.c"));
  const common::Node intType = builder.add(0, baseType("int", E::DW_ATE_signed, 4));
  const common::Node charType = builder.add(0, baseType("char", E::DW_ATE_signed_char, 1));
  dwarf::DIE_PointerType<RefDIE> charPointer{};
  charPointer._pointer_ref_type = RefDIE{charType};
  charPointer._pointer_byte_size = 2;
  const common::Node pointerType = builder.add(0, charPointer);
  // The short is 2 bytes like the pointer, so oflag still lies at offset 2.
  const common::Node pathType = shape.openPathAsInteger
                                    ? builder.add(0, baseType("short", E::DW_ATE_signed, 2))
                                    : pointerType;
  std::map<std::string, common::Node> structs;
  // A structure of one int, for the write block's fd when asked.
  std::optional<common::Node> fdBox;
  if (shape.writeFdAsStruct) {
    fdBox = builder.add(0, structure("fd_box", 4));
    builder.add(*fdBox, member("value", intType, 0));
  }
  for (const Block& block : blocks()) {
    if (shape.withoutAssert && block.name == "assert")
      continue;
    // The size counts dropped members too, so a block without its result keeps its full length.
    std::uint64_t size = 0;
    for (const auto& [name, field] : block.members)
      size += sizeOf(field);
    const common::Node record = builder.add(0, structure("_Debug_" + block.name + "_arg", size));
    structs[block.name] = record;
    std::uint64_t offset = 0;
    for (const auto& [name, field] : block.members) {
      // A dropped member is left undeclared but still advances the offset below. The write block
      // has fd at 0, buf at 4, count at 6 and result at 10, 14 bytes in all.
      const bool dropped = name == "result" && std::ranges::find(shape.withoutResult, block.name) !=
                                                   shape.withoutResult.end();
      common::Node type = field == Field::Int ? intType : pointerType;
      if (fdBox && block.name == "write" && name == "fd")
        type = *fdBox;
      if (block.name == "open" && name == "path")
        type = pathType;
      if (!dropped)
        builder.add(record, member(name, type, offset));
      offset += sizeOf(field);
    }
  }
  const common::Node ushortType = builder.add(0, baseType("unsigned short", E::DW_ATE_unsigned, 2));
  const common::Node longLongType = builder.add(0, baseType("long long", E::DW_ATE_signed, 8));
  // 24 is 2 for u16, 8 for i64 and 14 for the nested write block, again without padding.
  const common::Node test = builder.add(0, structure("_Debug_test_arg", 24));
  builder.add(test, member("u16", ushortType, 0));
  builder.add(test, member("i64", longLongType, 2));
  builder.add(test, member("inner", structs.at("write"), 10));
  builder.add(0, global("arg", pointerType, semiArgAddress));
  // The double fills 0x0C0 to 0x0C7 and so ends right before arg at 0x0C8. Without withAction the
  // actionAsDouble switch has no effect.
  if (shape.withAction && shape.actionAsDouble)
    builder.add(0, global("action", builder.add(0, baseType("double", E::DW_ATE_float, 8)),
                          semiActionAddress));
  else if (shape.withAction)
    builder.add(0, global("action", intType, semiActionAddress));
  return builder.graph();
}

std::shared_ptr<const kernel::ProgramDebugInfo>
semiHostedProgram(const SemiHostedProgramShape& shape) {
  // The Nut is big-endian, as its own tools record it.
  kernel::ProgramDebugInfo info = *expression::test::loadTestProgram(semiHostedUnitGraph(shape));
  info._debugInfoEndian =
      std::make_shared<const translator::clang::Endian>(translator::clang::Endian::BigEndian);
  return std::make_shared<const kernel::ProgramDebugInfo>(std::move(info));
}

// This is code memory; the string buffer at the same number 0x100 is in data memory, so the two do
// not collide.
Location semiHostedStop() {
  return basicLocation(FullAddress{Address{0x100}, MemoryKind::Code, std::nullopt});
}

Core semiHostedCore() { return nut::testing::coreOf(nut::testing::newState()); }

std::vector<DataUnit> requestUnits(std::int64_t action, const std::vector<std::int64_t>& members) {
  std::vector<DataUnit> units;
  addNumber(units, semiActionAddress, 4, action);
  addNumber(units, semiArgAddress, 2, static_cast<std::int64_t>(semiBlockAddress));
  // A code without a block still yields action and arg, which lets a test place an unknown
  // request; the check also keeps the index below in range.
  if (action < 2 || action > 9)
    return units;
  const Block& block = blocks()[static_cast<std::size_t>(action - 2)];
  std::uint64_t at = semiBlockAddress;
  // The shorter list decides. Leaving out the trailing result writes nothing there, so the memory
  // keeps what it held; surplus values are ignored.
  for (std::size_t i = 0; i < block.members.size() && i < members.size(); ++i) {
    const std::uint64_t size = sizeOf(block.members[i].second);
    addNumber(units, at, size, members[i]);
    at += size;
  }
  return units;
}

std::vector<DataUnit> stringUnits(std::uint64_t at, const std::string& text) {
  std::vector<DataUnit> units;
  // The cast keeps a byte such as 0xE9 from being sign-extended into a huge unit where char is
  // signed.
  for (const char c : text)
    units.push_back({at++, static_cast<unsigned char>(c)});
  // The loop has moved the address past the text, so "hi" at 0x100 ends with 0 at 0x102, and an
  // empty text is just the 0.
  units.push_back({at, 0});
  return units;
}

// Units are written one by one in list order; a failure throws and leaves the earlier ones in
// place.
void placeUnits(const Core& core, const std::vector<DataUnit>& units) {
  for (const DataUnit& unit : units)
    setDataUnits(core, unit.address, {unit.unit});
}

void placeRequest(const Core& core, std::int64_t action, const std::vector<std::int64_t>& members) {
  placeUnits(core, requestUnits(action, members));
}

// Reads through the plain simulator view, so planted faults neither hit it nor record it. A failed
// read throws with the view's message.
std::vector<std::uint64_t> dataUnits(const Core& core, std::uint64_t at, std::int64_t count) {
  auto units = nut::targetViewNut(core).readMemory(nut::testing::dataAt(at), count);
  if (!units)
    throw std::runtime_error(units.error());
  return *units;
}

void setDataUnits(const Core& core, std::uint64_t at, const std::vector<std::uint64_t>& units) {
  const auto written = nut::targetViewNut(core).writeMemory(nut::testing::dataAt(at), units);
  if (!written)
    throw std::runtime_error(written.error());
}

std::int64_t blockInt(const Core& core, std::uint64_t offset) {
  std::uint64_t bits = 0;
  for (const std::uint64_t unit : dataUnits(core, semiBlockAddress + offset, 4))
    bits = (bits << 8) | (unit & 0xFF);
  // Narrowing to 32 bits first restores the sign: units FF FF FF FE give -2, not 4294967294.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

void placeString(const Core& core, std::uint64_t at, const std::string& text) {
  placeUnits(core, stringUnits(at, text));
}

// Writes all 8 units of the action, then arg; the block itself is left untouched.
void placeActionBits(const Core& core, std::uint64_t bits) {
  writeNumber(core, semiActionAddress, 8, static_cast<std::int64_t>(bits));
  writeNumber(core, semiArgAddress, 2, static_cast<std::int64_t>(semiBlockAddress));
}

// Both wrappers share ownership of the faults, so changes a test makes later take effect on the
// next access.
frame::ViewFunction faultyView(std::shared_ptr<MemoryFaults> faults) {
  return [faults](const Core& core) {
    frame::TargetView view = nut::targetViewNut(core);
    // The capture copies the simulator's own function before the assignment replaces it; the
    // wrapper would otherwise have nothing to forward to.
    view.readMemory = [faults, read = view.readMemory](const FullAddress& at, std::int64_t count)
        -> std::expected<std::vector<std::uint64_t>, std::string> {
      // Recorded before the fault check, so refused reads appear in the list as well.
      faults->reads.push_back(at._address._unAddress);
      if (const auto* range = touched(faults->failingReads, at, static_cast<std::uint64_t>(count)))
        return refuse<std::vector<std::uint64_t>>(*range, "read");
      return read(at, count);
    };
    view.writeMemory =
        [faults, write = view.writeMemory](
            const FullAddress& at,
            const std::vector<std::uint64_t>& units) -> std::expected<void, std::string> {
      // Runs before the ranges are examined, so the hook can plant a fault that already refuses
      // this very write.
      if (faults->beforeWrite)
        faults->beforeWrite(at._address._unAddress);
      if (const auto* range = touched(faults->failingWrites, at, units.size()))
        return refuse<void>(*range, "write");
      return write(at, units);
    };
    return view;
  };
}

// The device side can be opened only after it is granted and unlocked. If a step fails, the
// constructor returns without throwing and terminal stays as default-constructed.
Pty::Pty() {
  controller = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0)
    return;
  terminal = platform::HostFile::open(::ptsname(controller), O_RDWR | O_NOCTTY);
  // Raw mode turns off echo, line buffering and newline translation, so the bytes compared in a
  // test are those that were sent.
  termios mode{};
  ::tcgetattr(controller, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(controller, TCSANOW, &mode);
}

Pty::~Pty() { ::close(controller); }

// Yields at most 64 bytes a call, so longer output takes several. The read blocks while nothing
// has arrived and the terminal is open; an error gives an empty string.
std::string Pty::written() const {
  char buffer[64];
  const ssize_t n = ::read(controller, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void Pty::type(const std::string& text) const {
  // A partial write counts as failure too, so a test never goes on with half its input typed.
  if (::write(controller, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot type at the terminal");
}

} // namespace vornale::debugger::target::semihosting_fixture
