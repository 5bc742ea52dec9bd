#pragma once
// The readers of a loaded executable's debugging sections: the units of
// .debug_info with their abbreviation tables in .debug_abbrev, read into one
// entry graph, and the address tables of .debug_addr. Malformed input is the
// error text of the result, never an exception.

#include "debugger/address.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/die_tree.hpp"
#include "translator/clang/endian.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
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

} // namespace vornale::file::dwarf
