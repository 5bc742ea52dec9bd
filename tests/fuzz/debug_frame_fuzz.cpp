// Fuzz target of the debugger's .debug_frame reader: bit 0 of the first byte
// chooses the byte order, the rest is the section, read with the Nut's
// registers. Any bytes give a call-frame table or an error text, never a
// crash, a hang or an exception; every FDE is filed under its start address
// and ends in the start's memory and bank.

#include "file/dwarf/read.hpp"
#include "fuzz_check.hpp"
#include "translator/target/nut/instruction.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vornale::file::dwarf;
using vornale::debugger::FullAddress;
using vornale::translator::target::nut::Reg;

namespace {

FullAddress code(std::uint64_t n) {
  return FullAddress{vornale::debugger::Address{n}, vornale::debugger::MemoryKind::Code, {}};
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
  if (lookup)
    for (const auto& [start, fde] : lookup->table().fdes()) {
      check(fde.startAddress == start);
      check(fde.endAddress._memory == start._memory && fde.endAddress._bank == start._bank);
    }
  else
    check(!lookup.error().empty());
  return 0;
}
