#pragma once
// The readers of a loaded executable's debugging sections: the units of
// .debug_info with their abbreviation tables in .debug_abbrev, read into one
// entry graph, the address tables of .debug_addr, and the call-frame table
// of .debug_frame. Malformed input is the error text of the result, never an
// exception.

#include "common/byte_reader.hpp"
#include "debugger/address.hpp"
#include "file/dwarf/cfi_data.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/die_tree.hpp"
#include "translator/clang/endian.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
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

// The call-frame table of a program: CIEs by section offset, FDEs by start
// address, their instructions with converted addresses. Shared, since it is
// never changed after reading.
template <typename R> class CfiLookup {
public:
  using Table = UnifiedCFI<CfiEntryRef, R, debugger::FullAddress>;

  // Over the empty table, for a program without frame information.
  CfiLookup() : table_(std::make_shared<const Table>()) {}
  explicit CfiLookup(std::shared_ptr<const Table> table) : table_(std::move(table)) {}

  const Table& table() const { return *table_; }

private:
  std::shared_ptr<const Table> table_;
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
  return common::runByteReader(debugFrame, [&](common::ByteReader& in) {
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
