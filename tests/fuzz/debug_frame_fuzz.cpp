// Fuzz target of the debugger's .debug_frame reader: bit 0 of the first byte
// chooses the byte order, the rest is the section, read with the Nut's
// registers. Any bytes give a call-frame table or an error text, never a
// crash, a hang or an exception; every FDE is filed under its start address
// and ends in the start's memory and bank. A few addresses taken from the
// input are looked up in the table against an in-memory frame, each giving a
// row, no row or an error text.

#include "debugger/expression/data.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "fuzz_check.hpp"
#include "object/nut/instruction.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

using namespace vornale::file::dwarf;
using vornale::debugger::FullAddress;
using vornale::translator::target::nut::Reg;
using V = vornale::debugger::expression::Value<Reg, int>;

namespace {

FullAddress code(std::uint64_t n) {
  return FullAddress{vornale::debugger::Address{n}, vornale::debugger::MemoryKind::Code, {}};
}

// Every register holds its ordinal; an expression's value is its initial
// stack's top, or 0.
std::expected<V, std::string> registerValue(const Reg& r) {
  return vornale::debugger::expression::IntegralValue<Reg, int>{r, 0, static_cast<int>(r)};
}

std::expected<V, std::string> evaluate(const std::vector<V>& initial, const XDwarfExpr<RefDIE>&) {
  if (initial.empty())
    return V(vornale::debugger::expression::IntegralValue<Reg, int>{std::nullopt, 0, 0});
  return initial.front();
}

void lookUpAt(const CfiLookup<Reg>& lookup, std::uint64_t address) {
  const auto row = lookup.lookup<V>(registerValue, evaluate, code(address));
  check(row || !row.error().empty());
}

// Four input bytes as a little-endian number.
std::uint64_t word32(const std::uint8_t* bytes) {
  std::uint64_t n = 0;
  for (int i = 3; i >= 0; --i)
    n = (n << 8) | bytes[i];
  return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  vornale::translator::assembler::AsConfig<Reg> config{};
  config.endian = (data[0] & 1) != 0 ? vornale::translator::clang::Endian::BigEndian
                                     : vornale::translator::clang::Endian::LittleEndian;
  const std::string_view section(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto lookup = readDebugFrame<Reg>(registerOfOrdinal<Reg>, config, code, section);
  if (lookup) {
    for (const auto& [start, fde] : lookup->table().fdes()) {
      check(fde.startAddress == start);
      check(fde.endAddress._memory == start._memory && fde.endAddress._bank == start._bank);
      lookUpAt(*lookup, start._address._unAddress);
    }
    for (std::size_t at = 1; at + 4 <= size && at <= 16; at += 4)
      lookUpAt(*lookup, word32(data + at));
  } else
    check(!lookup.error().empty());
  return 0;
}
