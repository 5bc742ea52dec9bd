#pragma once
// Reading .debug_line: the value readers of a line-table unit (fixed-width
// words in the target's byte order, addresses of 2, 3 or 4 bytes, strings,
// file entries, entry-format descriptors), its counted and zero-terminated
// header lists, and the decoder that turns a line program's bytes into its
// instructions.
//
// Every reader works on one forward-moving byte reader and fails by raising
// its failure ("not enough bytes" when the input ends inside a value); a
// value reader that fails consumes nothing, and the first failure ends the
// read of the section. No count read from the input reserves space.

#include "common/base_types.hpp"
#include "common/byte_reader.hpp"
#include "common/bytes.hpp"
#include "debugger/address.hpp"
#include "file/dwarf/line_number_types.hpp"
#include "file/dwarf/tag.hpp"
#include "translator/clang/endian.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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

// The items paired with their numbers 1, 2, 3, ... in list order.
template <typename T> std::vector<std::pair<std::int64_t, T>> numberFromOne(std::vector<T> items) {
  std::vector<std::pair<std::int64_t, T>> numbered;
  numbered.reserve(items.size());
  std::int64_t number = 1;
  for (T& item : items)
    numbered.emplace_back(number++, std::move(item));
  return numbered;
}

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

} // namespace vornale::file::dwarf
