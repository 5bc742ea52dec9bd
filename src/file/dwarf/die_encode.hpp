#pragma once
// The entry encoder: one entry of an entry graph turned into the record the
// layout works with. The record writes the entry's attribute values and names
// its abbreviation once the offsets of the entries are known, lists the
// entries it refers to and the references inside its expressions, and counts
// its size as far as the size does not depend on the layout.

#include "common/bytes.hpp"
#include "common/graph.hpp"
#include "file/dwarf/data.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_form.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/die_table.hpp"
#include "file/dwarf/expression.hpp"
#include "file/dwarf/leb128.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

template <typename State> using Action = std::function<void(State&)>;

// Runs a section-builder action and gives the bytes it writes.
template <typename State> using ByteRunner = std::function<common::Bytes(const Action<State>&)>;

// The offset the layout gives an entry, by node number.
using NodeOffsets = std::function<std::uint64_t(common::Node)>;

// The entry references inside one expression, each with the byte size of its
// operand (absent for a ULEB128 operand).
using ExprRefList = std::vector<std::pair<std::optional<std::uint64_t>, common::Node>>;

template <typename State> struct EncodeActions {
  // Given the offsets: the writer of the entry's attribute values and its
  // abbreviation key (the declaration without code and closing zeros).
  std::function<std::pair<Action<State>, common::Bytes>(const NodeOffsets&)> encodeValueAbbrevs;
  // The target of every reference attribute, in attribute order: two
  // references to one entry are two members, each written and charged.
  std::vector<common::Node> encodeRefs;
  // The references inside each expression attribute, keyed by the
  // attribute's code.
  std::map<std::int64_t, ExprRefList> encodeExprRefs;
  // The size without reference widths, expression length prefixes, extra
  // ULEB128 operand bytes and the abbreviation code.
  std::uint64_t encodeSize = 0;
  common::Node encodeNode = 0;
  // The length of each expression attribute with its references at offset 1,
  // without its prefix, keyed like encodeExprRefs; the layout sizes the
  // prefix from it.
  std::map<std::int64_t, std::uint64_t> encodeExprLengths;
};

namespace die_detail {

inline OffsetLookup<RefDIE> refOffsets(const NodeOffsets& offsets) {
  return [offsets](const RefDIE& r) { return offsets(r.refNode); };
}

// The bytes a present value of the form adds to the entry's size before the
// layout, and what it records; false when the value is not written at all.
template <typename State>
bool account(EncodeActions<State>& out, common::BitSize sizeDWARF, const Encoders<State>& enc,
             const DW_AT& at, const DW_FORM& form, const DW_Value<RefDIE>& v) {
  using F = DW_FORM;
  const auto uleb = [](std::uint64_t n) { return lengthULEB128(common::integerFromUint64(n)); };
  switch (form.name()) {
  case F::DW_FORM_string:
    if (const auto* s = std::get_if<DW_Value_String>(&v))
      out.encodeSize += enc.stringLength(s->value);
    return true;
  case F::DW_FORM_block:
    if (const auto* b = std::get_if<DW_Value_Block>(&v))
      out.encodeSize += b->value.size() + uleb(b->value.size());
    return true;
  case F::DW_FORM_flag:
  case F::DW_FORM_flag_present: out.encodeSize += 1; return true;
  case F::DW_FORM_sdata:
    if (const auto* i = std::get_if<DW_Value_Int>(&v))
      out.encodeSize += lengthSLEB128(common::integerFromInt64(i->value));
    return true;
  case F::DW_FORM_udata:
    if (const auto* u = std::get_if<DW_Value_UInt>(&v))
      out.encodeSize += lengthSLEB128(common::integerFromUint64(u->value));
    return true;
  case F::DW_FORM_rnglistx:
    if (const auto* i = std::get_if<DW_Value_RangeListIndex>(&v))
      out.encodeSize += uleb(static_cast<std::uint64_t>(i->value.unRangeListIndex));
    return true;
  case F::DW_FORM_ref1:
    if (const auto* r = std::get_if<DW_Value_Reference<RefDIE>>(&v))
      out.encodeRefs.push_back(r->value.refNode);
    return true;
  case F::DW_FORM_exprloc:
    if (const auto* e = std::get_if<DW_Value_Expr<RefDIE>>(&v)) {
      const std::uint64_t length = exprLength(sizeDWARF, e->value);
      out.encodeSize += length;
      ExprRefList refs;
      for (const auto& [size, ref] : exprRefs<std::uint64_t>(sizeDWARF, e->value))
        refs.emplace_back(size, ref.refNode);
      out.encodeExprRefs[at.code()] = std::move(refs);
      out.encodeExprLengths[at.code()] = length;
    } else if (const auto* i = std::get_if<DW_Value_LocationListIndex>(&v)) {
      out.encodeSize += uleb(static_cast<std::uint64_t>(i->value.unLocationListIndex));
    }
    return true;
  case F::DW_FORM_sec_offset:
    if (!std::holds_alternative<DW_Value_UInt>(v))
      wrongValueFor(form);
    secOffsetSection(at);
    if (!enc.hasDebugAddrSection)
      return false;
    out.encodeSize += dwarfOffsetSize(sizeDWARF);
    return true;
  default: return true; // the writer raises the error of a form without one
  }
}

} // namespace die_detail

// The encoder record of one entry: its node number, whether it has children
// and its record, whose references are node numbers. The byte runner makes
// the abbreviation key. A tag without a table is the internal error "no
// accessors for DWARF tag: "; a value of the wrong kind for its form, and a
// form without a writer, are internal errors too. Values are checked here;
// reference forms, expression bytes and the key follow the offsets and are
// made each time encodeValueAbbrevs is applied.
template <typename State>
EncodeActions<State> encodeDIE(common::BitSize sizeDWARF, const Encoders<State>& encoders,
                               const ByteRunner<State>& byteRunner, common::Node node,
                               bool hasChildren, const XDIE<RefDIE>& die) {
  const DW_Tag tag = dieTag(die);
  EncodeActions<State> out;
  out.encodeNode = node;
  struct Written {
    DW_AT attribute;
    DW_FORM form;
    DW_Value<RefDIE> value;
  };
  std::vector<Written> written;
  for (const auto& row : attributeTable<RefDIE>(tag)) {
    const auto value = row.read(die);
    if (!value)
      continue;
    // Made once under offset 1 for every entry, so that a value of the wrong
    // kind fails now rather than when the layout first runs.
    formValueWriter<State, RefDIE>(encoders, sizeDWARF, row.attribute, row.form, *value,
                                   [](const RefDIE&) { return std::uint64_t{1}; });
    if (die_detail::account(out, sizeDWARF, encoders, row.attribute, row.form, *value))
      written.push_back({row.attribute, row.form, *value});
  }
  out.encodeValueAbbrevs = [encoders, byteRunner, sizeDWARF, tag, hasChildren,
                            written = std::move(written)](const NodeOffsets& offsets) {
    const auto lookup = die_detail::refOffsets(offsets);
    std::vector<FormValueWriter<State>> writers;
    for (const auto& w : written)
      writers.push_back(formValueWriter<State, RefDIE>(encoders, sizeDWARF, w.attribute, w.form,
                                                       w.value, lookup));
    Action<State> declaration = [&](State& s) {
      encoders.encode_DW_TAG(s, tag);
      s.putWord8(hasChildren ? 1 : 0);
      for (std::size_t i = 0; i < written.size(); ++i) {
        encoders.encode_DW_AT(s, written[i].attribute);
        encoders.encode_DW_FORM(s, writers[i].form);
      }
    };
    common::Bytes key = byteRunner(declaration);
    Action<State> values = [writers = std::move(writers)](State& s) {
      for (const auto& w : writers)
        w.write(s);
    };
    return std::pair<Action<State>, common::Bytes>{std::move(values), std::move(key)};
  };
  return out;
}

} // namespace vornale::file::dwarf
