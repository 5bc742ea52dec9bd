#include "debugger/symbols/dwarf/read.hpp"

#include "common/byte_reader.hpp"
#include "common/integer.hpp"
#include "file/dwarf/die_blocks.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/expression_read.hpp"
#include "file/dwarf/leb128.hpp"
#include "file/dwarf/unit_extent.hpp"
#include "file/elf/names.hpp"

#include <algorithm>
#include <variant>

namespace vornale::file::dwarf {

namespace {

using common::ByteReader;
using debugger::FullAddress;
using translator::clang::Endian;

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// One list table at the reader's position: its list base and its lists by
// list index. The reader ends at the table end.
template <typename Entry>
std::pair<std::uint64_t, std::vector<std::vector<Entry>>>
readListTable(std::string_view sectionName, const Decoders& d, const ListBases& bases,
              const ListReader<Entry>& readList, std::string_view section, ByteReader& in) {
  const std::uint64_t tableStart = in.bytesRead();
  const UnitPlace place{"table", sectionName, tableStart};
  const std::uint64_t unitLength = d.getWord32(in);
  refuse64Bit(place, unitLength);
  const auto lengthEnd = static_cast<std::int64_t>(in.bytesRead());
  const std::uint64_t version = d.getWord16(in);
  if (version != 5)
    ByteReader::fail("only supports reading DWARF 5 (" + quoted(sectionName) + " uses " +
                     std::to_string(version) + ")");
  const std::uint8_t addressSize = in.getWord8();
  if (in.getWord8() != 0)
    ByteReader::fail("no support for segmented " + quoted(sectionName) + " sections");
  const std::uint64_t offsetCount = d.getWord32(in);
  const std::uint64_t listBase = in.bytesRead();
  if (addressSize != 4 && addressSize != 8)
    ByteReader::fail("unexpected address size in " + quoted(sectionName) + ": " +
                     std::to_string(addressSize));
  // The offsets have the size of the 32-bit format, whatever the address size.
  constexpr std::uint64_t offsetSize = 4;
  std::vector<std::int64_t> offsets;
  offsets.reserve(std::min(offsetCount, in.remaining() / offsetSize));
  for (std::uint64_t i = 0; i < offsetCount; ++i)
    offsets.push_back(static_cast<std::int64_t>(d.getWord32(in)));
  const std::uint64_t arrayEnd = in.bytesRead();
  const auto arraySize = static_cast<std::int64_t>(arrayEnd - listBase);

  std::optional<std::uint64_t> unitKey;
  if (const auto unit = bases.find(listBase); unit != bases.end())
    unitKey = unit->second;
  // Lists by their distance from the array end. Reading a list again gives
  // the same entries and end, so each list start is read once however many
  // offsets name it.
  std::map<std::int64_t, ListRead<Entry>> listsRead;
  std::vector<std::vector<Entry>> lists;
  lists.reserve(offsets.size());
  auto tableEnd = static_cast<std::int64_t>(arrayEnd);
  // Lists of one table do not overlap in what producers write, so reading
  // them costs about the section's size. Offsets that name many starts
  // inside one long list would read it again from each: past a bound of a
  // few times the section, the table is refused instead of read for hours.
  const std::uint64_t readBudget = 16 * static_cast<std::uint64_t>(section.size()) + 4096;
  std::uint64_t bytesRead = 0;
  for (const std::int64_t offset : offsets) {
    // An offset into the array, or before it, names the array end.
    const std::int64_t skip = offset > arraySize ? offset - arraySize : 0;
    auto read = listsRead.find(skip);
    if (read == listsRead.end()) {
      ByteReader listIn(section);
      listIn.skip(static_cast<std::int64_t>(arrayEnd));
      listIn.skip(skip);
      const std::uint64_t start = listIn.bytesRead();
      read = listsRead.emplace(skip, readList(unitKey, addressSize, listIn)).first;
      bytesRead += listIn.bytesRead() - start;
      if (bytesRead > readBudget)
        ByteReader::fail("the lists of " + quoted(sectionName) + " overlap too much to be read");
    }
    tableEnd = std::max(tableEnd, read->second.end);
    lists.push_back(read->second.entries);
  }
  in.skip(tableEnd - static_cast<std::int64_t>(arrayEnd));
  if (tableEnd - lengthEnd != static_cast<std::int64_t>(unitLength))
    ByteReader::fail(describe(place) + " declares " + std::to_string(unitLength) +
                     " bytes, but its lists end after " + std::to_string(tableEnd - lengthEnd));
  return {listBase, std::move(lists)};
}

// The entry kinds that both list sections accept, with the same codes.
enum ListEntryKind : std::uint8_t { endOfList = 0x00, baseAddressx = 0x01, offsetPair = 0x04 };

// What the range and the location lists name differently in their messages.
struct ListMessages {
  std::string_view sectionName;
  std::string unhandledKind;         // followed by the kind in decimal
  std::string offsetPairWithoutBase; // an offset pair before any base address
};

// The address at the index of the table that the unit key names.
FullAddress baseAddressAt(std::string_view sectionName, const AddressTables& tables,
                          std::optional<std::uint64_t> unitKey, const common::Integer& index) {
  const std::int64_t i = common::lowInt64(index);
  if (unitKey)
    if (const auto table = tables.find(*unitKey);
        table != tables.end() && i >= table->second.lower && i <= table->second.upper)
      return table->second.addresses[static_cast<std::size_t>(i - table->second.lower)];
  ByteReader::fail("cannot look up address from " + std::string(sectionName) + " with index " +
                   shortIntegerText(index));
}

// The base address moved forward by the offset, modulo 2^64.
FullAddress offsetFrom(const FullAddress& base, const common::Integer& offset) {
  return {debugger::Address{base._address._unAddress + common::lowUint64(offset)}, base._memory,
          base._bank};
}

// One list of either section; readEntry reads what follows the two offsets
// of an offset pair and builds the entry from its start and end address.
template <typename Entry, typename ReadEntry>
ListRead<Entry> readList(const ListMessages& messages, const AddressTables& tables,
                         std::optional<std::uint64_t> unitKey, ByteReader& in,
                         const ReadEntry& readEntry) {
  std::optional<FullAddress> base;
  ListRead<Entry> list;
  for (;;) {
    const std::uint8_t kind = in.getWord8();
    switch (kind) {
    case endOfList: list.end = static_cast<std::int64_t>(in.bytesRead()); return list;
    case baseAddressx:
      base = baseAddressAt(messages.sectionName, tables, unitKey, decodeULEB128(in));
      break;
    case offsetPair: {
      if (!base)
        ByteReader::fail(messages.offsetPairWithoutBase);
      const FullAddress start = offsetFrom(*base, decodeULEB128(in));
      const FullAddress end = offsetFrom(*base, decodeULEB128(in));
      list.entries.push_back(readEntry(start, end, in));
      break;
    }
    default: ByteReader::fail(messages.unhandledKind + std::to_string(kind));
    }
  }
}

// Only 32-bit list tables are read, so references in their expressions are
// 4 bytes wide.
constexpr common::BitSize listSizeDWARF{32};

// The expression over entry nodes, or the failure of one that names an entry.
std::expected<XDwarfExpr<RefDIE>, std::string>
referenceFree(const XDwarfExpr<std::uint64_t>& expression) {
  if (!exprRefs(listSizeDWARF, expression).empty())
    return std::unexpected(std::string("DIE reference(s) where not allowed"));
  return withoutRefsToDIE<RefDIE>(listSizeDWARF, expression);
}

// The address-table key of the first unit that names each list base.
ListBases listBases(const CompileUnitEntries& units,
                    std::optional<std::uint64_t> DIE_CompileUnit<RefDIE>::*listBase) {
  ListBases bases;
  for (const auto& [node, entry] : units)
    if (const auto* unit = std::get_if<DIE_CompileUnit<RefDIE>>(&entry))
      if ((unit->*listBase) && unit->_cu_addr_base)
        bases.try_emplace(*(unit->*listBase), *unit->_cu_addr_base);
  return bases;
}

} // namespace

template <typename Entry>
std::expected<ListTables<Entry>, std::string>
readListTables(std::string_view sectionName, Endian endian, const ListBases& bases,
               const ListReader<Entry>& readList, std::string_view section) {
  return runSectionReader(sectionName, section, 0, [&](ByteReader& in) {
    ListTables<Entry> tables;
    const Decoders d = newDecoders(endian);
    while (!in.isEmpty())
      tables.insert(readListTable(sectionName, d, bases, readList, section, in));
    return tables;
  });
}

template std::expected<ListTables<Range>, std::string> readListTables(std::string_view, Endian,
                                                                      const ListBases&,
                                                                      const ListReader<Range>&,
                                                                      std::string_view);
template std::expected<ListTables<LocationListEntry>, std::string>
readListTables(std::string_view, Endian, const ListBases&, const ListReader<LocationListEntry>&,
               std::string_view);

ListReader<Range> rangeListReader(const AddressTables& tables) {
  static const ListMessages messages{elf::debugRngListsName,
                                     "unhandled RLE tag: ", "unhandled RLE tag: 4"};
  return [&tables](std::optional<std::uint64_t> unitKey, unsigned, ByteReader& in) {
    return readList<Range>(messages, tables, unitKey, in,
                           [](const FullAddress& start, const FullAddress& end, ByteReader&) {
                             return Range{start, end};
                           });
  };
}

ListReader<LocationListEntry> locationListReader(Endian endian, const AddressTables& tables) {
  static const ListMessages messages{elf::debugLocListsName, "unhandled LLE tag: ",
                                     "no valid base address with DW_LLE_offset_pair"};
  return [endian, &tables](std::optional<std::uint64_t> unitKey, unsigned addressSize,
                           ByteReader& in) {
    return readList<LocationListEntry>(
        messages, tables, unitKey, in,
        [endian, addressSize](const FullAddress& start, const FullAddress& end,
                              ByteReader& entryIn) {
          return LocationListEntry{
              start, end, referenceFree(decodeExpr(entryIn, endian, listSizeDWARF, addressSize))};
        });
  };
}

std::expected<ListTables<Range>, std::string> readDebugRangeList(Endian endian,
                                                                 std::string_view debugRngLists,
                                                                 const CompileUnitEntries& units,
                                                                 const AddressTables& tables) {
  return readListTables(elf::debugRngListsName, endian,
                        listBases(units, &DIE_CompileUnit<RefDIE>::_cu_rnglists_base),
                        rangeListReader(tables), debugRngLists);
}

std::expected<ListTables<LocationListEntry>, std::string>
readDebugLocationList(Endian endian, std::string_view debugLocLists,
                      const CompileUnitEntries& units, const AddressTables& tables) {
  return readListTables(elf::debugLocListsName, endian,
                        listBases(units, &DIE_CompileUnit<RefDIE>::_cu_loclists_base),
                        locationListReader(endian, tables), debugLocLists);
}

} // namespace vornale::file::dwarf
