#pragma once
// The reader of the two vendor information sections (`.vornale_info` and
// `.vornale_config_info`): a 10-byte header (unit length, version 1, offset
// of the abbreviation table), the entries, then the abbreviation table.
// The entries of the vendor tags are indexed by tag and by their offset
// from the start of the section.

#include "common/clang/endian.hpp"
#include "common/graph.hpp"
#include "file/dwarf/die.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vornale::file::elf {

// The entries of a vendor section as a tree: each node is the entry at that
// section offset, with Child edges to the entries below it.
using VendorEntryGraph = common::Graph<dwarf::XDIE<std::uint64_t>, dwarf::EdgeKind>;

struct VendorInfoContents {
  // The entries of the seven vendor tags (not DW_TAG_fragments) by tag and
  // section offset.
  dwarf::VendorInfo entries;
  VendorEntryGraph graph;
};

// Decodes one vendor section in the target byte order (little or big
// endian). The first failure ends the decoding; its message is the result.
std::expected<VendorInfoContents, std::string> readVendorInfo(translator::clang::Endian endian,
                                                              std::string_view bytes);

} // namespace vornale::file::elf
