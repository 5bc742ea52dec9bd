#pragma once
// The entry-tree encoding that the vendor information sections need: an
// entry graph, the encoding of the vendor entry kinds into abbreviation
// declarations and attribute values, the numbering of abbreviation codes and
// the abbreviation-table layout. The DWARF entry encoder and the section
// writers take this over; the bytes are those of the entry model (entries in
// pre-order, each sibling list closed by a zero byte after its last entry,
// codes given from the last entry backwards, declarations in key order).

#include "common/bytes.hpp"
#include "file/dwarf/die.hpp"

#include <cstdint>
#include <map>
#include <vector>

namespace vornale::file::dwarf {

// Entries by node number, and each node's children (the Child edges) in
// order.
struct EntryGraph {
  std::map<std::int64_t, XDIE<std::uint64_t>> nodes;
  std::map<std::int64_t, std::vector<std::int64_t>> children;
};

// One encoded entry: its abbreviation key (tag, children flag, attribute
// and form codes) and its attribute values, followed by the zero bytes of
// the sibling lists it closes.
struct EncodedEntry {
  common::Bytes key;
  common::Bytes body;
};

// The entries of the tree under the root, in pre-order. Entries use no
// references, so their bytes do not depend on their offsets.
std::vector<EncodedEntry> encodeEntryTree(const EntryGraph& graph, std::int64_t root);

// The table with the keys of the entries added, walking from the last entry
// to the first; a new key gets the table's size plus one.
std::map<common::Bytes, std::int64_t> bindAbbrevCodes(std::map<common::Bytes, std::int64_t> table,
                                                      const std::vector<EncodedEntry>& entries);

// The abbreviation table layout: per key in key order, the code, the key
// and two zero bytes; then one zero byte.
common::Bytes abbrevTableBytes(const std::map<common::Bytes, std::int64_t>& table);

} // namespace vornale::file::dwarf
