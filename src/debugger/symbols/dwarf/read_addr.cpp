/*
 * Turns the bytes of .debug_addr into address tables, one contribution after another until the
 * section is used up. Each pass checks a header, converts the entries in order and files the table
 * under the offset of its first entry. A failed check leaves through ByteReader::fail, and its
 * text becomes the error of the whole read, so tables already filled are dropped with it.
 */
#include "debugger/symbols/dwarf/read.hpp"

#include "common/byte_reader.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/unit_extent.hpp"
#include "file/elf/names.hpp"

namespace vornale::file::dwarf {

namespace {

using common::ByteReader;

// Reads one contribution at the reader's position into the tables.
void readContribution(const Decoders& d, const AddressConverter& convert, AddressTables& tables,
                      ByteReader& in) {
  const UnitPlace place{"contribution", ".debug_addr", in.bytesRead()};
  const auto unitLength = static_cast<std::uint32_t>(d.getWord32(in));
  refuse64Bit(place, unitLength);
  // Taken after the length field because the length does not count itself: length 12 less 4 header
  // bytes leaves 8, which is two 4-byte entries.
  const std::uint64_t afterLength = in.bytesRead();
  const std::uint64_t version = d.getWord16(in);
  if (version != 5)
    ByteReader::fail("only supports reading DWARF 5 (.debug_addr uses " + std::to_string(version) +
                     ")");
  const std::uint8_t addressSize = in.getWord8();
  const std::uint8_t segmentSelectorSize = in.getWord8();
  if (segmentSelectorSize != 0)
    ByteReader::fail("no support for segmented .debug_addr sections");
  const std::uint64_t firstEntry = in.bytesRead();
  // The size divides the entry bytes below, so 0 must be turned away here first.
  if (addressSize != 4 && addressSize != 8)
    ByteReader::fail("unexpected address size in .debug_addr: " + std::to_string(addressSize));
  // unit_length counts the header fields after it too; a length shorter than
  // they are wraps around, and the entries then run until the bytes do.
  const std::uint32_t count =
      (unitLength - static_cast<std::uint32_t>(firstEntry - afterLength)) / addressSize;
  const auto& getWord = addressSize == 8 ? d.getWord64 : d.getWord32;
  AddressTable table;
  for (std::uint32_t i = 0; i < count; ++i)
    table.addresses.push_back(convert(getWord(in)));
  // No entries give -1, so the inclusive bounds 0 and -1 mark an empty table.
  table.upper = static_cast<std::int64_t>(count) - 1;
  tables.insert_or_assign(firstEntry, std::move(table));
}

} // namespace

std::expected<AddressTables, std::string> readDebugAddr(translator::clang::Endian endian,
                                                        const AddressConverter& convert,
                                                        std::string_view debugAddr) {
  return runSectionReader(elf::debugAddrName, debugAddr, 0, [&](ByteReader& in) {
    AddressTables tables;
    const Decoders d = newDecoders(endian);
    // Emptiness is tested only between contributions, so stray bytes after the last one are read
    // as another header.
    while (!in.isEmpty())
      readContribution(d, convert, tables, in);
    return tables;
  });
}

} // namespace vornale::file::dwarf
