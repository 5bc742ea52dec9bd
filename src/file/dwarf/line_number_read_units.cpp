/*
 * Reads a whole .debug_line section into one LineUnit per unit. readLineSection picks the byte
 * readers once and calls readLineUnit until the section is used up. Each unit is read strictly in
 * byte order: lengths and version, header fields, tables, then the program, whose opcodes the
 * state machine runs into rows. A failure in one unit fails the whole section, so no partial list
 * is returned.
 */
#include "file/dwarf/line_number_read.hpp"
#include "file/dwarf/unit_extent.hpp"
#include "file/elf/names.hpp"

namespace vornale::file::dwarf {
namespace {

using common::ByteReader;
using debugger::FullAddress;

// What stays the same for every unit of one section.
struct SectionReading {
  LineReaders readers;
  MakeAddress makeAddress;
  // Address 0 in the caller's address form, the start value of each unit's address register.
  FullAddress zero;
};

// Bytes read since a noted position, as a signed count.
std::int64_t readSince(const ByteReader& in, std::uint64_t base) {
  return static_cast<std::int64_t>(in.bytesRead() - base);
}

// One unit from its unit_length on: header, tables, program and its run.
LineUnit readLineUnit(ByteReader& in, const SectionReading& section) {
  Header header;
  // Noted before unit_length is read, so that errors name the offset where the unit begins.
  const UnitPlace place{"unit", ".debug_line", in.bytesRead()};
  header.hdUnitLength = section.readers.readWord32(in);
  refuse64Bit(place, header.hdUnitLength);
  // unit_length counts from here, after its own four bytes.
  const std::uint64_t unitBase = in.bytesRead();
  header.hdVersion = section.readers.readWord16(in);
  // Checked first, because the layout of the following bytes depends on the version.
  if (header.hdVersion != 4 && header.hdVersion != 5)
    ByteReader::fail("incorrect .debug_line section version");
  if (header.hdVersion == 5) {
    in.skip(1); // address_size: the configured size is used
    in.skip(1); // segment_selector_size
  }
  header.hdHeaderLength = section.readers.readWord32(in);
  // header_length counts from here, and the skip to the program below relies on it.
  const std::uint64_t headerBase = in.bytesRead();
  header.hdMinInstrLen = readWord8(in);
  header.hdMaxOpInstr = readWord8(in);
  header.hdDefaultIsStmt = readWord8(in) != 0;
  // Needs default_is_stmt, so it cannot be built earlier.
  const LineRow initial = newLNState(section.zero, header.hdDefaultIsStmt);
  header.hdLineBase = static_cast<std::int8_t>(readWord8(in));
  header.hdLineRange = readWord8(in);
  header.hdOpCodeBase = readWord8(in);
  // Opcodes count from 1, so an opcode_base of 13 has 12 lengths and one of 1 has none.
  header.hdOpCodeLengths = readCounted(in, std::int64_t{header.hdOpCodeBase} - 1, readWord8);
  FileTables tables = readFileTables(in, header.hdVersion);
  // Copied out before the directories are moved into directoryMap, which drops this entry.
  std::string compileDirectory =
      header.hdVersion == 5 && !tables.directories.empty() ? tables.directories.front() : "";
  const DirectoryMap directories = directoryMap(header.hdVersion, std::move(tables.directories));
  // A program start inside the tables skips nothing.
  in.skip(static_cast<std::int64_t>(header.hdHeaderLength) - readSince(in, headerBase));

  const LineProgramParameters parameters{header.hdOpCodeBase, header.hdLineBase,
                                         header.hdLineRange,  header.hdOpCodeLengths,
                                         section.readers,     section.makeAddress};
  // Confines the program to the bytes that unit_length leaves, so that its opcodes cannot run into
  // the next unit.
  const auto program = in.isolate(restOfUnit(place, header.hdUnitLength, unitBase, in),
                                  [&](ByteReader& r) { return readLineProgram(r, parameters); });
  // The initial row is passed on its own as well as inside the run state.
  RunState finished = runLineStateMachine(program, newRunState(initial), initial, header);
  return LineUnit{unitFileTable(header.hdVersion, directories, std::move(tables.files),
                                std::move(finished._filePaths)),
                  std::move(finished._allRows), std::move(compileDirectory)};
}

} // namespace

std::expected<std::vector<LineUnit>, std::string>
readLineSection(const std::function<LineReaders()>& readersFor, const MakeAddress& makeAddress,
                std::string_view section) {
  return runSectionReader(elf::debugLineName, section, 0, [&](ByteReader& in) {
    std::vector<LineUnit> units;
    // Returns before readersFor is called, so an empty section succeeds even when no readers exist
    // for the configuration.
    if (in.isEmpty())
      return units;
    const SectionReading reading{readersFor(), makeAddress, makeAddress(0)};
    // A unit either consumes at least its length field or fails, so the loop ends.
    while (!in.isEmpty())
      units.push_back(readLineUnit(in, reading));
    return units;
  });
}

std::expected<std::vector<LineUnit>, std::string>
runLineNumberPrograms(translator::clang::Endian endian, common::StorageSize fileAddressSize,
                      const MakeAddress& makeAddress, std::string_view section) {
  // The choice of readers is passed as a function to put it off until the section proves
  // non-empty.
  return readLineSection([&] { return selectLineReaders(endian, fileAddressSize); }, makeAddress,
                         section);
}

} // namespace vornale::file::dwarf
