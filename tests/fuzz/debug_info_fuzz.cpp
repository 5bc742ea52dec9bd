// Fuzz target of the debugger's readers of .debug_info with .debug_abbrev
// and of .debug_addr: any bytes give entries or an error text, never a
// crash, a hang or an exception. The first byte chooses the byte order, the
// next two where the rest splits into .debug_info and .debug_abbrev; the
// whole rest is also read as .debug_addr. The size and name accessors run
// on every entry read, following its references through the graph.

#include "debugger/symbols/dwarf/read.hpp"
#include "file/dwarf/die_property.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vornale::file::dwarf;
using vornale::translator::clang::Endian;

namespace {

// The tags of compile units, base types, typedefs, variables and
// subprograms.
const std::set<std::int64_t> indexedTags{0x11, 0x24, 0x16, 0x34, 0x2e};

void readEntries(Endian endian, std::string_view info, std::string_view abbrev) {
  const auto result = readInfoSections(endian, indexedTags, info, abbrev);
  if (!result) {
    check(!result.error().empty());
    return;
  }
  const DIEGraph& graph = result->graph;
  const DIEResolver resolve = [&graph](const RefDIE& r) -> DebugDIE {
    const DebugDIE* entry = graph.label(r.refNode);
    return entry ? *entry : DebugDIE{DIE_NoDIE{}};
  };
  for (const auto& [node, entry] : graph.labNodes()) {
    name(entry);
    typeRef(graph, {node, entry});
    if (const auto sizes = sizeProperties(resolve, entry); !sizes)
      check(sizes.error().starts_with("sizeProperties"));
  }
  for (const auto& [tag, entries] : result->entries)
    for (const auto& [node, entry] : entries)
      check(graph.contains(node));
}

void readAddresses(Endian endian, std::string_view bytes) {
  const auto toAddress = [](std::uint64_t n) {
    return vornale::debugger::FullAddress{vornale::debugger::Address{n}, {}, std::nullopt};
  };
  const auto tables = readDebugAddr(endian, toAddress, bytes);
  if (!tables)
    return;
  for (const auto& [key, table] : *tables)
    check(table.lower == 0 &&
          table.upper + 1 == static_cast<std::int64_t>(table.addresses.size()) &&
          key <= bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3)
    return 0;
  const Endian endian = (data[0] & 1) ? Endian::BigEndian : Endian::LittleEndian;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t split = (std::size_t{data[1]} << 8 | data[2]) % (rest.size() + 1);
  readEntries(endian, rest.substr(0, split), rest.substr(split));
  readAddresses(endian, rest);
  return 0;
}
