// Fuzz target of the debugger's .debug_line reader: the first byte chooses
// the byte order (bit 0) and the address size (2, 3 or 4 bytes), the rest is
// the section. Any bytes give line units or an error text, never a crash, a
// hang or an exception; every sequence read ends with its one closing row.

#include "file/dwarf/line_number_read.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vornale::file::dwarf;
using vornale::debugger::FullAddress;

namespace {

FullAddress code(std::uint64_t n) {
  return FullAddress{vornale::debugger::Address{n}, vornale::debugger::MemoryKind::Code, {}};
}

void checkSequence(const LineSequence& sequence) {
  check(!sequence.rows.empty());
  for (std::size_t i = 0; i + 1 < sequence.rows.size(); ++i)
    check(!sequence.rows[i]._smEndSequence);
  check(sequence.rows.back()._smEndSequence);
  check(sequence.rows.back()._smAddress == sequence.end);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const auto endian = (data[0] & 1) != 0 ? vornale::translator::clang::Endian::BigEndian
                                         : vornale::translator::clang::Endian::LittleEndian;
  const vornale::common::StorageSize addressSize{2 + (data[0] >> 1) % 3u};
  const std::string_view section(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto units = runLineNumberPrograms(endian, addressSize, code, section);
  if (units)
    for (const LineUnit& unit : *units) {
      check(!unit.files.contains(0));
      for (const LineSequence& sequence : unit.sequences)
        checkSequence(sequence);
    }
  else
    check(!units.error().empty());
  return 0;
}
