#pragma once
// Entry trees as unit bodies: the entry graph turned into the encoder records
// of its entries in unit order with the null entries that close each list of
// siblings, the reading of an abbreviation table, and the decoding of a unit
// body into an entry graph with references resolved to node numbers.

#include "common/byte_reader.hpp"
#include "common/exception.hpp"
#include "common/graph.hpp"
#include "common/integer.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_decode.hpp"
#include "file/dwarf/die_encode.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/tag.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

// ---------------------------------------------------------------------------
// Graph encoding

namespace die_detail {
[[noreturn]] void treeFailure(const std::string& what);
} // namespace die_detail

// The encoder records of the entries reached from the root through Child
// edges, in pre-order, children in ascending node number. The null entry
// that ends each list of children is folded into the record written just
// before it: one more byte of size and a 0x00 after its values, its
// abbreviation key unchanged. A root or child that is not in the graph, and a
// reached node with an edge other than Child, are internal errors.
template <typename State, typename E>
std::vector<EncodeActions<State>>
encodeGrDIE(common::BitSize sizeDWARF, const Encoders<State>& encoders,
            const ByteRunner<State>& byteRunner, const common::Graph<XDIE<RefDIE>, E>& graph,
            common::Node root) {
  std::vector<EncodeActions<State>> out;
  std::vector<std::uint64_t> terminators;
  // An explicit stack in place of recursion; an absent node marks the end of
  // a list of children.
  std::vector<std::optional<common::Node>> pending{root};
  while (!pending.empty()) {
    const auto item = pending.back();
    pending.pop_back();
    if (!item) {
      if (out.empty())
        die_detail::treeFailure("a null entry before any entry");
      ++terminators.back();
      continue;
    }
    const auto context = graph.context(*item);
    if (!context)
      die_detail::treeFailure("no entry for node " + std::to_string(*item));
    std::vector<common::Node> children;
    for (const auto& [kind, target] : context->successors) {
      if (kind != EdgeKind::Child)
        die_detail::treeFailure("an edge other than Child out of node " + std::to_string(*item));
      children.push_back(target);
    }
    out.push_back(encodeDIE<State>(sizeDWARF, encoders, byteRunner, *item, !children.empty(),
                                   context->label));
    terminators.push_back(0);
    if (!children.empty()) {
      pending.push_back(std::nullopt);
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        pending.push_back(*it);
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint64_t k = terminators[i];
    if (k == 0)
      continue;
    out[i].encodeSize += k;
    out[i].encodeValueAbbrevs = [inner = std::move(out[i].encodeValueAbbrevs),
                                 k](const NodeOffsets& offsets) {
      auto [writer, key] = inner(offsets);
      Action<State> withNulls = [writer = std::move(writer), k](State& s) {
        writer(s);
        for (std::uint64_t j = 0; j < k; ++j)
          s.putWord8(0);
      };
      return std::pair<Action<State>, common::Bytes>{std::move(withNulls), std::move(key)};
    };
  }
  return out;
}

// ---------------------------------------------------------------------------
// Abbreviation tables

struct Abbrev {
  DW_Tag _tag;
  bool _hasChildren = false;
  AttrForms _attrForms;
  friend bool operator==(const Abbrev&, const Abbrev&) = default;
};

// The declarations of one abbreviation table in table order, up to and
// including the 0 code that ends it; unknown tag, attribute and form numbers
// give the unknown values. Input that ends first fails with "not enough
// bytes".
std::vector<std::pair<common::Integer, Abbrev>> abbrevsList(common::ByteReader& in);

// ---------------------------------------------------------------------------
// Unit bodies

// For selected tag codes, the entries of that tag by node number.
using TagIndex = std::map<std::int64_t, std::map<common::Node, XDIE<RefDIE>>>;

// The node of a reference that the decoder resolved; a reference to an
// offset at which no entry of its body starts is the internal error naming
// toRefDIE and the offset.
common::Node resolvedNode(const RefDIE& ref);

// Reads the entries of one unit body into the graph, numbering them from one
// above the graph's largest node (0 for an empty graph) in reading order,
// with Child edges from each entry to its children and from the parent, when
// one is given, to the top-level entries. Without a parent the body ends with
// the input; with one, at the null entry that closes the top level. The
// entry offset of each entry is entryOffset of the position of its code;
// references to those offsets become the entries' node numbers, others stay
// unresolved (see resolvedNode). Entries whose tag code is indexed are added
// to the tag index. An abbreviation code without a declaration fails with
// "unable to lookup up abbreviation " and the code.
std::pair<TagIndex, DIEGraph>
decodeBody(const FormContext& context, const std::set<std::int64_t>& indexedTags,
           const std::map<std::int64_t, Abbrev>& abbreviations,
           const std::function<std::int64_t(std::int64_t)>& entryOffset,
           std::optional<common::Node> parent, TagIndex tagIndex, DIEGraph graph,
           common::ByteReader& in);

} // namespace vornale::file::dwarf
