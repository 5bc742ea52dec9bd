#pragma once
// What the DWARF section writers share: the abbreviation table (binding a
// unit's entry offsets and completing the table, writing an entry's code in
// front of its values, the .debug_abbrev layout and section), and the
// assembly of one unit from its header writer and entry graph.
//
// A section runner is any callable run(record, action) that runs the
// section-builder action on a fresh builder carrying the record and gives a
// SectionResult (result, bytes, relocations, final record).

#include "common/bytes.hpp"
#include "common/exception.hpp"
#include "common/graph.hpp"
#include "common/integer.hpp"
#include "file/dwarf/die_encode.hpp"
#include "file/dwarf/die_layout.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/die_tree.hpp"
#include "file/dwarf/leb128.hpp"
#include "file/dwarf/put_state.hpp"
#include "object/assembler/as_config.hpp"

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

// ---------------------------------------------------------------------------
// Abbreviations

// Writes the key's code as ULEB128, then runs the body writer. A key the
// table lacks cannot come from the offset binding that made the table; it is
// an internal error naming where the lookup failed.
template <typename State>
void tackOnAbbrev(State& s, const AbbrevRegistry& table,
                  const std::pair<Action<State>, common::Bytes>& entry,
                  std::source_location where = std::source_location::current()) {
  const auto code = table.find(entry.second);
  if (code == table.end())
    common::internalError(std::string(where.file_name()) + ":" + std::to_string(where.line()) +
                          ": tackOnAbbrev: no abbreviation code for an entry's declaration");
  encodeULEB128(s, common::integerFromInt64(code->second));
  entry.first(s);
}

// The table in .debug_abbrev layout: per declaration in key order its code,
// the key and two zero bytes; then the zero code that ends the table.
template <typename State> void writeAbbrevs(State& s, const AbbrevRegistry& table) {
  for (const auto& [key, code] : table) {
    encodeULEB128(s, common::integerFromInt64(code));
    s.putLazyByteString(key);
    s.putWord8(0);
    s.putWord8(0);
  }
  s.putWord8(0);
}

// .debug_abbrev: the table of the record, written with the runner on that
// record; the bytes and the final record.
template <typename Runner, typename SectionRecord>
std::pair<common::Bytes, SectionRecord> writeDebugAbbrev(const Runner& run,
                                                         const SectionRecord& record) {
  auto result = run(record, [&](auto& s) { writeAbbrevs(s, record._abbrevTable); });
  return {std::move(result.bytes), std::move(result.sectionRecord)};
}

template <typename State> struct BoundEntries {
  std::uint64_t end = 0;
  AbbrevRegistry registry;
  // The body writer and abbreviation key of every entry, in entry order.
  std::vector<std::pair<Action<State>, common::Bytes>> entries;
};

// The offsets of a unit's entries bound from the header size on, the table
// completed with their declarations, and each entry's writer under those
// offsets.
template <typename State>
BoundEntries<State> bindOffsets(std::uint64_t headerSize, AbbrevRegistry table,
                                const std::vector<EncodeActions<State>>& entries) {
  BoundOffsets bound = bindOffsetsDIE(headerSize, std::move(table), entries);
  BoundEntries<State> out{bound.end, std::move(bound.registry), {}};
  out.entries.reserve(entries.size());
  for (const auto& e : entries)
    out.entries.push_back(e.encodeValueAbbrevs(bound.offsets));
  return out;
}

// The table with every key of `own` that `completed` lacks; the codes of
// `completed` win.
inline AbbrevRegistry mergedAbbrevs(AbbrevRegistry completed, const AbbrevRegistry& own) {
  completed.insert(own.begin(), own.end());
  return completed;
}

// ---------------------------------------------------------------------------
// Unit assembly

// The unit-length function: the first four bytes replaced by the number of
// bytes after them, as a 32-bit word in the byte order of the writer.
inline std::function<common::Bytes(const common::Bytes&)>
unitLengthPatch(common::Bytes (*word32)(std::uint32_t)) {
  return [word32](const common::Bytes& bytes) {
    if (bytes.size() < 4)
      common::internalError("a DWARF unit without its length field");
    return word32(static_cast<std::uint32_t>(bytes.size() - 4)) + bytes.substr(4);
  };
}

// One unit: the header writer's bytes, then the entries of the graph under
// the root, their offsets counted from the start of the unit and their
// abbreviations taken from, or added to, the record's table. The result's
// record holds the completed table; its finisher fills in the unit length.
template <typename State, typename R, typename Runner, typename SectionRecord, typename Header,
          typename E>
auto writeDWARFSection(const translator::assembler::AsConfig<R>& config,
                       const Encoders<State>& encoders, const Runner& run, const Header& header,
                       const common::Graph<XDIE<RefDIE>, E>& graph, common::Node root,
                       const SectionRecord& record) {
  // An abbreviation key is bytes of tags, attributes and forms alone: it is
  // made on an empty side record, not on a copy of the section's, whose
  // symbol table grows with every fragment of the object.
  const ByteRunner<State> byteRunner = [run](const Action<State>& action) {
    return run(SectionRecord{}, action).bytes;
  };
  const auto entries =
      encodeGrDIE<State>(config.dwarfConfig.sizeDWARF, encoders, byteRunner, graph, root);
  const std::uint64_t headerSize = run(record, [&](State& s) { return s.putSize(header); }).result;
  const BoundEntries<State> bound = bindOffsets(headerSize, record._abbrevTable, entries);
  auto written = run(record, [&](State& s) {
    header(s);
    for (const auto& entry : bound.entries)
      tackOnAbbrev(s, bound.registry, entry);
  });
  written.sectionRecord._abbrevTable =
      mergedAbbrevs(bound.registry, written.sectionRecord._abbrevTable);
  using Relocation = typename decltype(written.relocations)::value_type;
  return DebugSectionContents<Relocation, SectionRecord>{
      unitLengthPatch(wordWriters(config.endian).word32), std::move(written.bytes),
      std::move(written.relocations), std::move(written.sectionRecord)};
}

} // namespace vornale::file::dwarf
