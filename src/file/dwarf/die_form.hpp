#pragma once
// The attribute forms of entries: the reader of one value of a form, and the
// value writers of the entry encoder that produce the same bytes. The forms
// are those the entry encoder writes and a few of the same families; the
// readers yield references, section offsets and list indexes exactly as
// stored.
//
// A reader consumes the bytes of one value from a byte reader and fails with
// common::ByteReadFailure ("not enough bytes" when the input ends inside the
// value, the expression decoder's message for a malformed expression).

#include "common/base_types.hpp"
#include "common/byte_reader.hpp"
#include "common/clang/endian.hpp"
#include "common/exception.hpp"
#include "common/integer.hpp"
#include "file/dwarf/data.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_blocks.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/expression_write.hpp"
#include "file/dwarf/leb128.hpp"
#include "file/dwarf/put_state.hpp"
#include "file/dwarf/tag.hpp"
#include "object/relocation.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace vornale::file::dwarf {

// What the form readers of one entry reader need: the target byte order (for
// expressions), the DWARF offset size and the word readers.
struct FormContext {
  translator::clang::Endian endian;
  common::BitSize sizeDWARF;
  Decoders decoders;
  // The address size of the unit, for the DW_OP_addr of its expressions:
  // the Nut's 4 bytes unless the unit header says otherwise.
  unsigned addressSize = 4;
};

using FormReader = std::function<DW_Value<std::uint64_t>(common::ByteReader&)>;

// The reader of one value of the form. A form without a reader, and
// DW_FORM_sec_offset under an offset size other than 32 or 64, are internal
// errors raised here, before any byte is read.
FormReader decodeForm(const FormContext& context, const DW_FORM& form);

// The section a DW_FORM_sec_offset attribute points into; an attribute other
// than the three base attributes is an internal error.
const char* secOffsetSection(const DW_AT& attribute);

namespace die_detail {

// A builder that only counts the bytes put into it.
struct ByteCounter {
  std::uint64_t count = 0;
  void putWord8(std::uint8_t) { ++count; }
  void putWord16(std::uint16_t) { count += 2; }
  void putWord32(std::uint32_t) { count += 4; }
  void putWord64(std::uint64_t) { count += 8; }
  void putLazyByteString(std::string_view b) { count += b.size(); }
  template <typename F> std::uint64_t putSize(F&& computation) const {
    ByteCounter probe;
    std::forward<F>(computation)(probe);
    return probe.count;
  }
};

[[noreturn]] void wrongValueFor(const DW_FORM& form);
[[noreturn]] void secOffsetWidthMismatch(std::uint64_t addressSize, std::uint64_t width);

} // namespace die_detail

// The byte length of the expression under the lookup, without a length
// prefix.
template <typename R>
std::uint64_t exprLengthUnder(common::BitSize sizeDWARF, const OffsetLookup<R>& lookup,
                              const XDwarfExpr<R>& e) {
  die_detail::ByteCounter counter;
  encodeDwarfExpr(counter, sizeDWARF, lookup, e);
  return counter.count;
}

// The byte length of the expression with every entry reference in it placed
// at offset 1: the size the entry encoder counts before the layout.
template <typename R> std::uint64_t exprLength(common::BitSize sizeDWARF, const XDwarfExpr<R>& e) {
  return exprLengthUnder(sizeDWARF, OffsetLookup<R>([](const R&) { return std::uint64_t{1}; }), e);
}

// One value written in a form: the form that goes into the abbreviation (the
// reference form follows the target's offset, a location list turns
// DW_FORM_exprloc into DW_FORM_loclistx) and the writer of its bytes.
template <typename State> struct FormValueWriter {
  DW_FORM form;
  std::function<void(State&)> write;
};

// The writer of a value in the form a table row names. Each form accepts
// only the value kinds it is made for; any other value, and a form without a
// writer, are internal errors. Texts and blocks go out through the encoders. DW_FORM_udata goes out
// as the signed LEB128 of the non-negative number, DW_FORM_flag_present as the one byte 0x01, and a
// section offset as an address-size relocation of its section, which must be
// as wide as the DWARF offset.
template <typename State, typename R>
FormValueWriter<State> formValueWriter(const Encoders<State>& encoders, common::BitSize sizeDWARF,
                                       const DW_AT& attribute, const DW_FORM& form,
                                       const DW_Value<R>& value, const OffsetLookup<R>& lookup) {
  using F = DW_FORM;
  const auto uleb = [](std::uint64_t n) {
    return [n](State& s) { encodeULEB128(s, common::integerFromUint64(n)); };
  };
  const auto wrong = [&]() -> FormValueWriter<State> { die_detail::wrongValueFor(form); };
  switch (form.name()) {
  case F::DW_FORM_string:
    if (const auto* v = std::get_if<DW_Value_String>(&value))
      return {form, [put = encoders.encodeString, text = v->value](State& s) { put(s, text); }};
    return wrong();
  case F::DW_FORM_block:
    if (const auto* v = std::get_if<DW_Value_Block>(&value))
      return {form, [put = encoders.encodeBlock, block = v->value](State& s) {
                putBlockLength(s, block);
                put(s, block);
              }};
    return wrong();
  case F::DW_FORM_flag:
    if (const auto* v = std::get_if<DW_Value_Bool>(&value))
      return {form, [b = v->value](State& s) { s.putWord8(b ? 1 : 0); }};
    return wrong();
  case F::DW_FORM_flag_present:
    if (std::holds_alternative<DW_Value_Bool>(value))
      return {form, [](State& s) { s.putWord8(1); }};
    return wrong();
  case F::DW_FORM_sdata:
    if (const auto* v = std::get_if<DW_Value_Int>(&value))
      return {form, [n = v->value](State& s) { encodeSLEB128(s, common::integerFromInt64(n)); }};
    return wrong();
  case F::DW_FORM_udata:
    if (const auto* v = std::get_if<DW_Value_UInt>(&value))
      return {form, [n = v->value](State& s) { encodeSLEB128(s, common::integerFromUint64(n)); }};
    return wrong();
  case F::DW_FORM_rnglistx:
    if (const auto* v = std::get_if<DW_Value_RangeListIndex>(&value))
      return {form, uleb(static_cast<std::uint64_t>(v->value.unRangeListIndex))};
    return wrong();
  case F::DW_FORM_ref1:
    if (const auto* v = std::get_if<DW_Value_Reference<R>>(&value)) {
      const std::uint64_t offset = lookup(v->value);
      const ReferenceForm& rf = referenceFormFor(offset);
      return {rf.form, [rf, offset](State& s) { putReference(s, rf, offset); }};
    }
    return wrong();
  case F::DW_FORM_exprloc:
    if (const auto* v = std::get_if<DW_Value_Expr<R>>(&value)) {
      return {form, [sizeDWARF, lookup, e = v->value](State& s) {
                encodeULEB128(s, common::integerFromUint64(exprLengthUnder(sizeDWARF, lookup, e)));
                encodeDwarfExpr(s, sizeDWARF, lookup, e);
              }};
    }
    if (const auto* v = std::get_if<DW_Value_LocationListIndex>(&value))
      return {F(F::DW_FORM_loclistx),
              uleb(static_cast<std::uint64_t>(v->value.unLocationListIndex))};
    return wrong();
  case F::DW_FORM_sec_offset:
    if (const auto* v = std::get_if<DW_Value_UInt>(&value)) {
      const std::uint64_t width = dwarfOffsetSize(sizeDWARF);
      const std::string section = secOffsetSection(attribute);
      return {
          form, [width, section, n = v->value](State& s) {
            if (s.addressStorageSize().unStorageSize != width)
              die_detail::secOffsetWidthMismatch(s.addressStorageSize().unStorageSize, width);
            s.putAddress(typename State::AddressSymbol{translator::RelDebugSection{section, n}});
          }};
    }
    return wrong();
  default: noEncoderFor(attribute, form);
  }
}

} // namespace vornale::file::dwarf
