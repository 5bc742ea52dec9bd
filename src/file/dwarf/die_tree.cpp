/*
 * Reads abbreviation tables and turns the bytes of a unit body into an entry graph. decodeBody
 * works in two passes: the first reads entries with their references still as offsets and notes
 * which node starts at each offset, the second rewrites the references and fills the graph and the
 * index. This order lets an entry refer to a later one. A reference that matches no entry survives
 * decoding as a negative number and fails once resolvedNode is asked for it.
 */
#include "file/dwarf/die_tree.hpp"

#include "file/dwarf/leb128.hpp"

#include <limits>
#include <string>

namespace vornale::file::dwarf {

namespace {

using common::ByteReader;
using common::Node;

constexpr std::int64_t unresolvedBase = std::numeric_limits<std::int64_t>::min();

// An unresolved reference keeps the offset it names in a negative node
// number, which no node of a graph carries.
RefDIE unresolved(std::uint64_t offset) {
  // The mask clears the top bit, so the sum never rises above -1. Offset 13 becomes the base plus
  // 13, and resolvedNode subtracts the base again to print 13.
  return RefDIE{unresolvedBase +
                static_cast<std::int64_t>(offset & std::numeric_limits<std::int64_t>::max())};
}

// A number too large for a signed 64-bit integer is looked up as -1.
template <typename E> E fromNumber(const common::Integer& n) {
  const auto v = common::toInt64(n);
  return E::fromCode(v ? *v : -1);
}

std::int64_t tagCode(const DW_Tag& tag) { return tag.isUnknown() ? 0 : tag.code(); }

struct PendingEntry {
  Node node;
  std::optional<Node> parent;
  XDIE<std::uint64_t> record;
};

} // namespace

namespace die_detail {

void treeFailure(const std::string& what) { common::internalError("encodeGrDIE: " + what); }

} // namespace die_detail

std::vector<std::pair<common::Integer, Abbrev>> abbrevsList(ByteReader& in) {
  std::vector<std::pair<common::Integer, Abbrev>> out;
  for (;;) {
    common::Integer code = decodeULEB128(in);
    if (code == 0)
      return out;
    Abbrev a{fromNumber<DW_Tag>(decodeULEB128(in)), false, {}};
    a._hasChildren = in.getWord8() != 0;
    for (;;) {
      const common::Integer at = decodeULEB128(in);
      const common::Integer form = decodeULEB128(in);
      // Both numbers must be 0 to end the list; a pair such as 0 and 0x0b is kept as an attribute.
      if (at == 0 && form == 0)
        break;
      a._attrForms.emplace_back(fromNumber<DW_AT>(at), fromNumber<DW_FORM>(form));
    }
    out.emplace_back(std::move(code), std::move(a));
  }
}

common::Node resolvedNode(const RefDIE& ref) {
  if (ref.refNode < 0)
    common::internalError("toRefDIE: no entry at offset " +
                          std::to_string(static_cast<std::uint64_t>(ref.refNode - unresolvedBase)));
  return ref.refNode;
}

std::pair<TagIndex, DIEGraph>
decodeBody(const FormContext& context, const std::set<std::int64_t>& indexedTags,
           const std::map<std::int64_t, Abbrev>& abbreviations,
           const std::function<std::int64_t(std::int64_t)>& entryOffset, std::optional<Node> parent,
           TagIndex tagIndex, DIEGraph graph, ByteReader& in) {
  const auto largest = graph.maxNode();
  Node next = largest ? *largest + 1 : 0;
  std::map<std::uint64_t, Node> offsets;
  std::map<std::int64_t, std::set<Node>> tagSets;
  std::vector<PendingEntry> pending;
  // The parents of the levels being read, innermost last; reading ends when
  // the top level ends.
  std::vector<std::optional<Node>> levels{parent};
  while (!levels.empty()) {
    // Running out of input is a proper end only here. Among an entry's children, or under a given
    // parent, the next read fails instead.
    if (levels.size() == 1 && !parent && in.isEmpty())
      break;
    // Taken before the code is read, because a reference names the first byte of an entry's code.
    const auto position = static_cast<std::int64_t>(in.bytesRead());
    const common::Integer code = decodeULEB128(in);
    if (code == 0) {
      levels.pop_back();
      continue;
    }
    const auto small = common::toInt64(code);
    const auto abbrev = small ? abbreviations.find(*small) : abbreviations.end();
    if (abbrev == abbreviations.end())
      ByteReader::fail("unable to lookup up abbreviation " + shortIntegerText(code));
    const Abbrev& a = abbrev->second;
    auto record = decodeDIE(context, a._tag, a._attrForms, in);
    const Node n = next++;
    offsets.insert_or_assign(static_cast<std::uint64_t>(entryOffset(position)), n);
    if (const auto c = tagCode(a._tag); indexedTags.contains(c))
      tagSets[c].insert(n);
    pending.push_back({n, levels.back(), std::move(record)});
    if (a._hasChildren)
      levels.push_back(n);
  }
  const auto toRefDIE = [&offsets](const std::uint64_t& offset) {
    const auto it = offsets.find(offset);
    return it == offsets.end() ? unresolved(offset) : RefDIE{it->second};
  };
  for (const auto& e : pending) {
    // Entries are inserted in reading order, so a parent from the same body is already in the
    // graph when its child's edge is made.
    graph.insertNode(e.node, mapRefs(toRefDIE, e.record));
    if (e.parent)
      graph.insertEdge(*e.parent, e.node, EdgeKind::Child);
  }
  // Copied from the graph and not from the pending records, so indexed entries carry node numbers
  // in their references.
  for (const auto& [c, nodes] : tagSets) {
    auto& entries = tagIndex[c];
    for (const auto n : nodes)
      entries.insert_or_assign(n, *graph.label(n));
  }
  return {std::move(tagIndex), std::move(graph)};
}

} // namespace vornale::file::dwarf
