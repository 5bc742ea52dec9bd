#pragma once
// The readers of a loaded executable's debugging sections: the units of
// .debug_info with their abbreviation tables in .debug_abbrev, read into one
// entry graph, the address tables of .debug_addr, the list tables of
// .debug_rnglists and .debug_loclists, and the call-frame table of
// .debug_frame. Malformed input is the error text of the result, never an
// exception.

#include "common/address.hpp"
#include "common/byte_reader.hpp"
#include "common/clang/endian.hpp"
#include "debugger/symbols/dwarf/cfi_use.hpp"
#include "file/dwarf/cfi_data.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/die_tree.hpp"
#include "file/dwarf/expression.hpp"
#include "file/dwarf/unit_extent.hpp"
#include "file/elf/names.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::file::dwarf {

// The entries of every unit: those with an indexed tag by tag code, and the
// graph of all of them.
struct InfoEntries {
  TagIndex entries;
  DIEGraph graph;
};

// Reads every unit of .debug_info, 32-bit DWARF 4 units and DWARF 5 complete
// compilation units in any mix, each with the abbreviation table its header
// names, into one graph; the entries whose tag code is in indexedTags go to
// the tag index too. The first failure ends the read; its text alone is the
// result.
std::expected<InfoEntries, std::string> readInfoSections(translator::clang::Endian endian,
                                                         const std::set<std::int64_t>& indexedTags,
                                                         std::string_view debugInfo,
                                                         std::string_view debugAbbrev);

// The converted entries of one .debug_addr contribution, with the inclusive
// bounds of their indexes (0 and -1 when there are none).
struct AddressTable {
  std::int64_t lower = 0;
  std::int64_t upper = -1;
  std::vector<debugger::FullAddress> addresses;
  friend bool operator==(const AddressTable&, const AddressTable&) = default;
};

// The address tables by the section offset of their first entry, the value
// a unit's DW_AT_addr_base holds.
using AddressTables = std::map<std::uint64_t, AddressTable>;

using AddressConverter = std::function<debugger::FullAddress(std::uint64_t)>;

// Reads every contribution of .debug_addr (DWARF 5, unsegmented, addresses
// of 4 or 8 bytes) and converts its entries. The first failure ends the
// read; its text alone is the result.
std::expected<AddressTables, std::string> readDebugAddr(translator::clang::Endian endian,
                                                        const AddressConverter& convert,
                                                        std::string_view debugAddr);

// ---------------------------------------------------------------------------
// List tables of .debug_rnglists and .debug_loclists

// One code range of a range list: its first address and the end address as
// the list gives it (in DWARF the first address past the range).
struct Range {
  debugger::FullAddress start;
  debugger::FullAddress end;
  friend bool operator==(const Range&, const Range&) = default;
};

// One bounded location of a location list. An expression that names a
// debugging-information entry is kept as the failure "DIE reference(s) where
// not allowed", for the user of the expression to report.
struct LocationListEntry {
  debugger::FullAddress lle_start;
  debugger::FullAddress lle_end;
  std::expected<XDwarfExpr<RefDIE>, std::string> lle_expr;
  friend bool operator==(const LocationListEntry&, const LocationListEntry&) = default;
};

// The lists of every list table by the table's list base (the value of a
// unit's DW_AT_rnglists_base or DW_AT_loclists_base); a table's list i is
// the one that list index i names.
template <typename Entry>
using ListTables = std::map<std::uint64_t, std::vector<std::vector<Entry>>>;

// One list as its reader read it: the entries in section order and the
// section offset after its end-of-list entry.
template <typename Entry> struct ListRead {
  std::vector<Entry> entries;
  std::int64_t end = 0;
};

// Reads one list at the reader's position, which counts section offsets;
// the unit key is the address-table key of the list's table, if a unit
// names it, and the address size that of the table's header. A malformed
// list raises the reader's failure.
template <typename Entry>
using ListReader = std::function<ListRead<Entry>(std::optional<std::uint64_t> unitKey,
                                                 unsigned addressSize, common::ByteReader& in)>;

// Address-table keys by list base.
using ListBases = std::map<std::uint64_t, std::uint64_t>;

// The compile-unit entries of a program by node, as the tag index holds them.
using CompileUnitEntries = std::map<common::Node, XDIE<RefDIE>>;

// Reads every list table of a section (DWARF 5, 32-bit, unsegmented,
// addresses of 4 or 8 bytes; the offsets have 4 bytes whatever the address
// size) and every list its offsets name, with the reader given. The
// section name appears in the messages only. The first failure ends the
// read; its text alone is the result. Instantiated for Range and
// LocationListEntry.
template <typename Entry>
std::expected<ListTables<Entry>, std::string>
readListTables(std::string_view sectionName, translator::clang::Endian endian,
               const ListBases& bases, const ListReader<Entry>& readList, std::string_view section);

// The reader of one range list, which looks up base addresses in the tables
// (kept by reference: they outlive the reader).
ListReader<Range> rangeListReader(const AddressTables& tables);

// The reader of one location list, which looks up base addresses in the
// tables (kept by reference) and decodes expressions in the byte order given.
ListReader<LocationListEntry> locationListReader(translator::clang::Endian endian,
                                                 const AddressTables& tables);

// The range lists of .debug_rnglists and the location lists of
// .debug_loclists of a program with these units and address tables. A list
// base that several units name uses the address table of the first; a unit
// without both attributes, or an entry of another kind, names none.
std::expected<ListTables<Range>, std::string> readDebugRangeList(translator::clang::Endian endian,
                                                                 std::string_view debugRngLists,
                                                                 const CompileUnitEntries& units,
                                                                 const AddressTables& tables);
std::expected<ListTables<LocationListEntry>, std::string>
readDebugLocationList(translator::clang::Endian endian, std::string_view debugLocLists,
                      const CompileUnitEntries& units, const AddressTables& tables);

// The call-frame table of a program: CIEs by section offset, FDEs by start
// address, their instructions with converted addresses. Shared, since it is
// never changed after reading.
template <typename R> class CfiLookup {
public:
  using Table = UnifiedCFI<CfiEntryRef, R, debugger::FullAddress>;

  // Over the empty table, for a program without frame information.
  CfiLookup() : table_(std::make_shared<const Table>()) {}
  explicit CfiLookup(std::shared_ptr<const Table> table)
      : table_(std::move(table)), index_(std::make_shared<const FdeIndex<R>>(fdeIndex(*table_))) {}

  const Table& table() const { return *table_; }

  // The row in force at the code address (lookupCIE).
  template <typename V>
  std::expected<std::optional<RowCFI<R, V>>, std::string>
  lookup(const CfiRegisterValue<R, V>& registerValue, const CfiEvaluator<V>& evaluate,
         const debugger::FullAddress& at) const {
    return lookupCIE<R, V>(*table_, *index_, registerValue, evaluate, at);
  }

private:
  std::shared_ptr<const Table> table_;
  std::shared_ptr<const FdeIndex<R>> index_ = std::make_shared<const FdeIndex<R>>();
};

namespace read_frame_detail {

// The fields of a CIE that precede its initial instructions.
struct CieFields {
  std::uint64_t codeFactor;
  std::int64_t dataFactor;
  std::int64_t returnAddressRegister;
};

// The fields of an FDE that precede its instructions.
struct FdeFields {
  std::uint64_t ciePointer;
  std::uint64_t initialLocation;
  std::uint64_t addressRange;
};

// What the walk hands over for each entry, with a reader confined to the
// entry's instruction bytes for the instructions, which must all be read.
struct FrameEntrySinks {
  std::function<void(std::uint64_t offset, const CieFields&, common::ByteReader&)> cie;
  // A CIE with an augmentation, which is not parsed.
  std::function<void(std::uint64_t offset)> skippedCie;
  std::function<void(const FdeFields&, common::ByteReader&)> fde;
};

// Reads every entry of .debug_frame from the reader, in order; failures
// raise the reader's failure.
void walkDebugFrame(common::ByteReader& in, translator::clang::Endian endian,
                    const FrameEntrySinks& sinks);

} // namespace read_frame_detail

// Reads .debug_frame (32-bit DWARF, CIE version 4, 4-byte addresses, no
// segment selectors) into its call-frame table. A CIE with an augmentation
// is entered as the default CIE (factors 1, no instructions); a later entry
// under the same key replaces an earlier one; CIE pointers are kept as read.
// A return-address register that names no register is left absent. The
// first failure ends the read; its text alone is the result.
template <typename R>
std::expected<CfiLookup<R>, std::string>
readDebugFrame(const RegisterConversion<R>& toRegister,
               const translator::assembler::AsConfig<R>& config, const AddressConverter& toAddress,
               std::string_view debugFrame) {
  using Table = typename CfiLookup<R>::Table;
  using Entry = CIE<CfiEntryRef, R, debugger::FullAddress>;
  return runSectionReader(elf::debugFrameName, debugFrame, 0, [&](common::ByteReader& in) {
    Table table;
    const auto instructions = [&](common::ByteReader& entry) {
      return mapAddress(toAddress, decodeCFA(entry, toRegister, config));
    };
    using namespace read_frame_detail;
    walkDebugFrame(
        in, config.endian,
        FrameEntrySinks{[&](std::uint64_t offset, const CieFields& f, common::ByteReader& entry) {
                          table._cies.insert_or_assign(offset,
                                                       Entry{f.codeFactor, f.dataFactor,
                                                             toRegister(f.returnAddressRegister),
                                                             instructions(entry)});
                        },
                        [&](std::uint64_t offset) {
                          table._cies.insert_or_assign(offset, Entry{1, 1, {}, {}});
                        },
                        [&](const FdeFields& f, common::ByteReader& entry) {
                          const debugger::FullAddress start = toAddress(f.initialLocation);
                          debugger::FullAddress end = start;
                          end._address._unAddress += f.addressRange;
                          table._fdes.insert_or_assign(
                              start, FDE<CfiEntryRef, R, debugger::FullAddress>{
                                         f.ciePointer, start, end, instructions(entry)});
                        }});
    return CfiLookup<R>(std::make_shared<const Table>(std::move(table)));
  });
}

} // namespace vornale::file::dwarf
