// Fuzz target of the debugger's readers of .debug_rnglists and
// .debug_loclists: any bytes give list tables or an error text, never a
// crash, a hang or an exception. The first four bytes choose the setting:
// byte 0 the byte order (bit 0) and whether the one compile unit names a
// list base (bit 1) and an address table (bit 2); bytes 1 and 2 the list
// base (little-endian); byte 3 the number of addresses (up to 15) of the one
// address table. The rest is read as both sections.

#include "debugger/symbols/dwarf/read.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vornale::file::dwarf;
using vornale::debugger::Address;
using vornale::debugger::FullAddress;
using vornale::debugger::MemoryKind;
using vornale::translator::clang::Endian;

namespace {

constexpr std::uint64_t addressTableKey = 8;

// Every table lies in the section, after its header.
template <typename Entry>
void checkTables(const std::expected<ListTables<Entry>, std::string>& tables,
                 std::size_t sectionSize) {
  if (!tables) {
    check(!tables.error().empty());
    return;
  }
  for (const auto& [base, lists] : *tables)
    check(base >= 12 && base <= sectionSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4)
    return 0;
  const Endian endian = (data[0] & 1) ? Endian::BigEndian : Endian::LittleEndian;
  DIE_CompileUnit<RefDIE> unit;
  if (data[0] & 2) {
    const std::uint64_t listBase = data[1] | std::uint64_t{data[2]} << 8;
    unit._cu_rnglists_base = listBase;
    unit._cu_loclists_base = listBase;
  }
  if (data[0] & 4)
    unit._cu_addr_base = addressTableKey;
  const CompileUnitEntries units{{1, unit}};
  AddressTable table;
  for (std::uint64_t i = 0; i < (data[3] & 15); ++i)
    table.addresses.push_back(FullAddress{Address{i << 8}, MemoryKind::Code, std::nullopt});
  table.upper = static_cast<std::int64_t>(table.addresses.size()) - 1;
  const AddressTables tables{{addressTableKey, table}};

  const std::string_view section(reinterpret_cast<const char*>(data) + 4, size - 4);
  checkTables(readDebugRangeList(endian, section, units, tables), section.size());
  const auto locations = readDebugLocationList(endian, section, units, tables);
  checkTables(locations, section.size());
  if (locations)
    for (const auto& [base, lists] : *locations)
      for (const auto& list : lists)
        for (const auto& entry : list)
          check(entry.lle_expr || entry.lle_expr.error() == "DIE reference(s) where not allowed");
  return 0;
}
