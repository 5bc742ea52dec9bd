// Fuzz target of the debugger's .debug_line reader: the first byte chooses
// the byte order (bit 0) and the address size (2, 3 or 4 bytes), the rest is
// the section. Any bytes give line units or an error text, never a crash, a
// hang or an exception; every sequence read ends with its one closing row.
// The address-to-line matrix built from the section answers every address
// and file line asked of it within its sequences, whatever their spans.

#include "debugger/symbols/line_number.hpp"
#include "file/dwarf/line_number_read.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

namespace info = vornale::debugger::info;

// Builds the matrix of the units read, with an empty search path (so no file
// is looked for), and asks it about each sequence's ends and rows.
void checkMatrix(const std::vector<LineUnit>& units) {
  const info::AddSourceFile addFile =
      std::bind_front(info::addSourceFile, vornale::debugger::kernel::emptySearchPath);
  const auto built = info::newSourceLineInfo([&](std::string_view) { return units; }, addFile, {},
                                             {vornale::file::elf::NamedSectionHeader{}});
  check(built.has_value());
  const auto& [matrix, files] = *built;
  for (const LineUnit& unit : units)
    for (const LineSequence& sequence : unit.sequences) {
      // A sequence that covers its span answers at both of its ends.
      const FullAddress end{sequence.end._address, sequence.start._memory, sequence.start._bank};
      if (sequence.start._address <= end._address) {
        check(info::sourceLineColumn(matrix, sequence.start).has_value());
        check(info::sourceLineColumn(matrix, end).has_value());
      }
      for (const LineRow& row : sequence.rows) {
        (void)info::iAttr(matrix, row._smAddress);
        const auto file = unit.files.find(row._smFile.unFileNo);
        if (file != unit.files.end())
          (void)info::findAddress(files, matrix, file->second.feFilePath, row._smLine);
      }
    }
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
      // Files are numbered consecutively, from 0 (version 5) or 1.
      if (!unit.files.empty()) {
        const std::int64_t first = unit.files.begin()->first;
        check(first == 0 || first == 1);
        check(unit.files.rbegin()->first - first + 1 ==
              static_cast<std::int64_t>(unit.files.size()));
      }
      for (const LineSequence& sequence : unit.sequences)
        checkSequence(sequence);
    }
  if (units)
    checkMatrix(*units);
  else
    check(!units.error().empty());
  return 0;
}
