#pragma once
// Reading .debug_line: the value readers of a line-table unit (fixed-width
// words in the target's byte order, addresses of 2, 3 or 4 bytes, strings,
// file entries, entry-format descriptors), its counted and zero-terminated
// header lists, the decoder that turns a line program's bytes into its
// instructions, the directory and file-name tables, the line state machine
// that turns the instructions into rows, and the section reader that drives
// them unit by unit.
//
// Every reader works on one forward-moving byte reader and fails by raising
// its failure ("not enough bytes" when the input ends inside a value); a
// value reader that fails consumes nothing, and the first failure ends the
// read of the section. No count read from the input reserves space.

#include "common/address.hpp"
#include "common/base_types.hpp"
#include "common/byte_reader.hpp"
#include "common/bytes.hpp"
#include "common/clang/endian.hpp"
#include "common/shared_variant.hpp"
#include "file/dwarf/line_number_types.hpp"
#include "file/dwarf/tag.hpp"
#include "object/assembler/as_config.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// The reader's line instructions are compiled once, in
// line_number_read_program.cpp.
namespace vornale {
VORNALE_SHARED_VARIANT(extern, file::dwarf::LineInstr<debugger::FullAddress>);
VORNALE_SHARED_VARIANT_EQUALITY(extern, file::dwarf::LineInstr<debugger::FullAddress>);
} // namespace vornale

namespace vornale::file::dwarf {

// The fixed-width readers of one read of a section, in the target's byte
// order; addresses are zero-extended.
class LineReaders {
public:
  std::uint16_t readWord16(common::ByteReader& in) const;
  std::uint64_t readAddress(common::ByteReader& in) const;
  std::uint32_t readWord32(common::ByteReader& in) const;

private:
  friend LineReaders selectLineReaders(translator::clang::Endian, common::StorageSize);
  LineReaders(bool bigEndian, unsigned addressBytes)
      : bigEndian_(bigEndian), addressBytes_(addressBytes) {}

  bool bigEndian_;
  unsigned addressBytes_;
};

// The readers for the configuration's byte order and address size. Any pair
// but little or big endian with addresses of 2, 3 or 4 bytes is an internal
// error; the section reader chooses when its first unit is about to be read,
// so that an empty section reads under any configuration.
LineReaders selectLineReaders(translator::clang::Endian endian,
                              common::StorageSize fileAddressSize);

inline std::uint8_t readWord8(common::ByteReader& in) { return in.getWord8(); }

// The bytes before the next zero byte; the zero byte is consumed too.
common::Bytes readCStringBytes(common::ByteReader& in);
// The same bytes as text: each ill-formed UTF-8 sequence becomes U+FFFD.
std::string readCString(common::ByteReader& in);

// A path, then directory index, modification time and length as unsigned
// LEB128 numbers, each keeping its low 64 bits as a signed number. Nothing is
// checked.
FileEntry readFileEntry(common::ByteReader& in);

// One descriptor of a version-5 entry-format list: what a field holds and how
// it is encoded. Codes without a row in the tables read as the unknown values.
struct EntryFormat {
  DW_LNCT content;
  DW_FORM form;
  friend bool operator==(const EntryFormat&, const EntryFormat&) = default;
};

EntryFormat readEntryFormat(common::ByteReader& in);

// "[(content,form),...]" with the names of the codes and no blank; "[]" for
// the empty list.
std::string renderEntryFormats(const std::vector<EntryFormat>& formats);

// Items up to a zero byte, which ends the list and is consumed; the item
// reader reads each item from its first byte. The input ending before the
// zero byte fails with "not enough bytes".
template <typename ReadItem>
auto untilZeroByte(common::ByteReader& in, ReadItem&& readItem)
    -> std::vector<std::invoke_result_t<ReadItem&, common::ByteReader&>> {
  std::vector<std::invoke_result_t<ReadItem&, common::ByteReader&>> items;
  // The look-ahead keeps the byte only when it is the terminating zero.
  while (!in.lookAhead([](common::ByteReader& r) { return r.getWord8() == 0; }))
    items.push_back(readItem(in));
  return items;
}

// `count` items one after the other; none for a count of 0 or less.
template <typename ReadItem>
auto readCounted(common::ByteReader& in, std::int64_t count, ReadItem&& readItem)
    -> std::vector<std::invoke_result_t<ReadItem&, common::ByteReader&>> {
  std::vector<std::invoke_result_t<ReadItem&, common::ByteReader&>> items;
  for (std::int64_t i = 0; i < count; ++i)
    items.push_back(readItem(in));
  return items;
}

// The items paired with their numbers first, first + 1, ... in list order.
template <typename T>
std::vector<std::pair<std::int64_t, T>> numberFrom(std::int64_t first, std::vector<T> items) {
  std::vector<std::pair<std::int64_t, T>> numbered;
  numbered.reserve(items.size());
  std::int64_t number = first;
  for (T& item : items)
    numbered.emplace_back(number++, std::move(item));
  return numbered;
}

// The failure of a line-table step that would divide by a line_range of 0.
inline constexpr std::string_view lineRangeZeroText = "line_range of 0 in a .debug_line unit";

// What decoding a unit's line program needs of its header and of the run.
struct LineProgramParameters {
  std::uint8_t opcodeBase = 0;
  std::int8_t lineBase = 0;
  std::uint8_t lineRange = 0;
  // The operand counts of the standard opcodes 1 to opcode_base - 1.
  std::vector<std::uint8_t> standardOpcodeLengths;
  LineReaders readers;
  // Turns the operand of DW_LNE_set_address into the debugger's address.
  std::function<debugger::FullAddress(std::uint64_t)> makeAddress;
};

// The instructions of the line program that fills the rest of the input, in
// program order. Operands are stored as read, nothing is executed. Standard
// opcodes without a meaning here skip their operands and yield Nop, as do
// unknown extended opcodes; a known extended opcode whose length covers more
// than its operand skips the rest. Besides "not enough bytes" the read fails
// with "unknown instruction attribute N" and, at the first special opcode of
// a unit whose line_range is 0, with "line_range of 0 in a .debug_line unit".
std::vector<LineInstr<debugger::FullAddress>> readLineProgram(common::ByteReader& in,
                                                              const LineProgramParameters& p);

// The directory and file-name tables of a unit header, as listed.
struct FileTables {
  std::vector<std::string> directories;
  std::vector<FileEntry> files;
  friend bool operator==(const FileTables&, const FileTables&) = default;
};

// The tables of a version 4 or 5 header, from the first byte after the
// standard opcode lengths to the first byte after the file names. Version 5
// accepts only the entry formats (path, string) for directories and (path,
// string), (directory index, udata), (timestamp, udata), (size, udata) for
// files; any other list fails with "unsupported directory entry forms " or
// "unsupported file entry forms " and the list.
FileTables readFileTables(common::ByteReader& in, std::uint16_t version);

// Directory number to path: version 5 leaves out entry 0 (the compilation
// directory) and numbers the rest from 1; version 4 numbers all from 1.
using DirectoryMap = std::map<std::int64_t, std::string>;
DirectoryMap directoryMap(std::uint16_t version, std::vector<std::string> directories);

// The entry with its path joined to the directory its index names; an index
// of 0 or less, or one without a directory, leaves the entry as it is.
FileEntry joinDirectory(const DirectoryMap& directories, FileEntry entry);

// File number to joined entry: the header's files, or, when the header lists
// none, those that the program defined. A version-5 header's file register
// indexes its list from 0, a version-4 header's from 1; defined files (a
// version-4 instruction) are numbered from 1.
std::map<std::int64_t, FileEntry> unitFileTable(std::uint16_t version,
                                                const DirectoryMap& directories,
                                                std::vector<FileEntry> headerFiles,
                                                std::vector<FileEntry> definedFiles);

// A row of the line table: a copy of the registers when it was emitted.
using LineRow = LNState<debugger::FullAddress>;

// One closed sequence: the operand of its last SetAddress (the unit's initial
// address when it has none), the address of the row that closed it, and its
// rows in emission order, the closing row last. The end is kept as read.
struct LineSequence {
  debugger::FullAddress start;
  debugger::FullAddress end;
  std::vector<LineRow> rows;
  friend bool operator==(const LineSequence&, const LineSequence&) = default;
};

// The state of the line state machine over one unit, updated in place.
struct RunState {
  LineRow _lnState;
  // The entries of DefineFile instructions, in order of definition.
  std::vector<FileEntry> _filePaths;
  // The rows of the open sequence.
  std::vector<LineRow> _rows;
  debugger::FullAddress _startAdr;
  // The closed sequences, in the order they were closed.
  std::vector<LineSequence> _allRows;
};

// The run state at the start of a unit whose initial registers these are.
RunState newRunState(const LineRow& initial);

// Executes the program from the state. `initial` is what the registers
// return to at every end of sequence; the header gives
// minimum_instruction_length, maximum_operations_per_instruction, line_range
// and opcode_base. An operation advance under
// maximum_operations_per_instruction 0 fails with
// "maximum_operations_per_instruction of 0 in a .debug_line unit", and
// ConstAddPC under line_range 0 with lineRangeZeroText.
RunState runLineStateMachine(const std::vector<LineInstr<debugger::FullAddress>>& program,
                             RunState state, const LineRow& initial, const Header& header);

// One unit of a section: its file table, its closed sequences and the
// directory its relative file names are taken from (a version-5 table's
// directory 0, the unit's compilation directory; empty in version 4).
struct LineUnit {
  std::map<std::int64_t, FileEntry> files;
  std::vector<LineSequence> sequences;
  std::string compileDirectory = {};
  friend bool operator==(const LineUnit&, const LineUnit&) = default;
};

using MakeAddress = std::function<debugger::FullAddress(std::uint64_t)>;

// The units of a .debug_line section in section order, or the text of the
// first failure (nothing of the units before it is kept). `readersFor` is
// called once, when the first unit is about to be read, so that an empty
// section reads under any configuration.
std::expected<std::vector<LineUnit>, std::string>
readLineSection(const std::function<LineReaders()>& readersFor, const MakeAddress& makeAddress,
                std::string_view section);

// The section read in the byte order and with the address size given (in
// bytes), whatever the units' headers say.
std::expected<std::vector<LineUnit>, std::string>
runLineNumberPrograms(translator::clang::Endian endian, common::StorageSize fileAddressSize,
                      const MakeAddress& makeAddress, std::string_view section);

// The same with the configuration's byte order and file address size.
template <typename Register>
std::expected<std::vector<LineUnit>, std::string>
runLineNumberPrograms(const translator::assembler::AsConfig<Register>& config,
                      const MakeAddress& makeAddress, std::string_view section) {
  return readLineSection(
      [&] {
        return selectLineReaders(config.endian,
                                 translator::assembler::supported(config.fileAddressSize));
      },
      makeAddress, section);
}

} // namespace vornale::file::dwarf
