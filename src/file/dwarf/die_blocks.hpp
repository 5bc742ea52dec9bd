#pragma once
// The byte layouts of the vendor list attributes (fragment line-program
// offsets, enabled qualifiers, runtime attributes, required symbols and
// formatters used), terminated texts, the reference forms an entry reference
// is written in, and the small pieces of the entry encoder: the
// unsupported-form error, the step that writes nothing and the conversion of
// an expression that must hold no entry reference.
//
// The block readers read from a byte reader over the block alone; input that
// ends early, and a value that names no member of its enumeration, fail with
// common::ByteReadFailure, so that the entry decoder reports them as a
// failure of the entry.

#include "common/base_types.hpp"
#include "common/byte_reader.hpp"
#include "common/bytes.hpp"
#include "common/exception.hpp"
#include "common/options/qualifier.hpp"
#include "file/dwarf/expression.hpp"
#include "file/dwarf/tag.hpp"
#include "object/formatter.hpp"
#include "object/rt_attr.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

// A text up to the first 0x00 byte, which is consumed; malformed UTF-8
// becomes U+FFFD.
std::string readTerminatedText(common::ByteReader& in);
// The text's UTF-8 bytes and a 0x00. A text that holds U+0000 cannot be read
// back and is refused with a fatal error naming what it is.
void appendTerminatedText(common::Bytes& out, std::string_view text, std::string_view what);

// Eight bytes per offset, least significant first; no count.
common::Bytes offsetListBlock(const std::vector<std::uint64_t>& offsets);
// The whole 8-byte words of the block; trailing bytes are ignored. Never fails.
std::vector<std::uint64_t> offsetListFromBlock(std::string_view block);

// The count and each qualifier's position, all as unsigned LEB128.
common::Bytes qualifierListBlock(const std::vector<common::options::Qualifier>& qualifiers);
std::vector<common::options::Qualifier> qualifierListFromBlock(std::string_view block);

// The count (unsigned LEB128), then name and value of each attribute as
// terminated texts.
common::Bytes rtAttrListBlock(const std::vector<translator::RTAttr>& attrs);
std::vector<translator::RTAttr> rtAttrListFromBlock(std::string_view block);

// The count (unsigned LEB128), then each name as a terminated text.
common::Bytes requiresListBlock(const std::vector<std::string>& names);
std::vector<std::string> requiresListFromBlock(std::string_view block);

// The count (unsigned LEB128), then per entry its name as a terminated text
// and its formatter's position as unsigned LEB128.
using FormattersUsed = std::vector<std::pair<std::string, translator::Formatter>>;
common::Bytes formattersUsedBlock(const FormattersUsed& formatters);
FormattersUsed formattersUsedFromBlock(std::string_view block);

// A form in which a reference to an entry of the same unit is written, with
// its width in bytes.
struct ReferenceForm {
  DW_FORM form;
  unsigned width;
};

inline const std::array<ReferenceForm, 4> referenceForms = {
    ReferenceForm{DW_FORM::DW_FORM_ref1, 1}, ReferenceForm{DW_FORM::DW_FORM_ref2, 2},
    ReferenceForm{DW_FORM::DW_FORM_ref4, 4}, ReferenceForm{DW_FORM::DW_FORM_ref8, 8}};

// The smallest reference form that holds the value.
const ReferenceForm& referenceFormFor(std::uint64_t value);

// Writes the value in the form's width, in the section's byte order; the
// form chosen by referenceFormFor never loses bits.
template <typename State> void putReference(State& s, const ReferenceForm& f, std::uint64_t v) {
  switch (f.width) {
  case 1: s.putWord8(static_cast<std::uint8_t>(v)); break;
  case 2: s.putWord16(static_cast<std::uint16_t>(v)); break;
  case 4: s.putWord32(static_cast<std::uint32_t>(v)); break;
  default: s.putWord64(v); break;
  }
}

// The step that writes nothing.
template <typename State> void emptyAction(State&) {}

// The internal error of an attribute whose form has no encoder:
// "no encoder for (DW_AT_name,DW_FORM_strx1)".
[[noreturn]] void noEncoderFor(const DW_AT& attribute, const DW_FORM& form);

namespace die_detail {
[[noreturn]] void refsNotAllowed();
} // namespace die_detail

// The expression over another reference type; one that holds an entry
// reference is the internal error "DIE reference(s) where not allowed".
template <typename To, typename R>
XDwarfExpr<To> withoutRefsToDIE(common::BitSize sizeDWARF, const XDwarfExpr<R>& ops) {
  if (!exprRefs(sizeDWARF, ops).empty())
    die_detail::refsNotAllowed();
  return mapRefs([](const R&) -> To { die_detail::refsNotAllowed(); }, ops);
}

} // namespace vornale::file::dwarf
