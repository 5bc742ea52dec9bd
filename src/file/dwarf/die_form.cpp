/*
 * Turns an attribute form into a function that reads one value of that form. decodeForm picks the
 * function and copies what it needs from the context into it; no input is touched until the caller
 * applies the result to a reader. Input that ends early then is a read failure, whereas a form
 * without a case is an internal error already at the time of choosing. The rest names the section
 * behind a section offset attribute and raises internal errors about form values.
 */
#include "file/dwarf/die_form.hpp"

#include "common/show.hpp"
#include "file/dwarf/expression_read.hpp"

#include <string>

namespace vornale::file::dwarf {

namespace {

using common::ByteReader;
using R = std::uint64_t;
using Value = DW_Value<R>;

// A length-prefixed run of bytes: its length as unsigned LEB128 (low 64 bits)
// and that many bytes, which must all be there.
common::Bytes lengthPrefixed(ByteReader& in) {
  // A length of 2^63 or more turns negative here and is reported as short input, since no input
  // could hold that many bytes.
  const std::int64_t n = common::lowInt64(decodeULEB128(in));
  if (n < 0)
    in.failShort();
  return in.getBytes(static_cast<std::uint64_t>(n));
}

// The getter settles how many bytes are read, the flag only what they become: an entry reference
// or an unsigned number. The getter is moved into the closure because that outlives this call.
FormReader word(std::function<std::uint64_t(ByteReader&)> get, bool reference) {
  if (reference)
    return
        [get = std::move(get)](ByteReader& in) -> Value { return DW_Value_Reference<R>{get(in)}; };
  return [get = std::move(get)](ByteReader& in) -> Value { return DW_Value_UInt{get(in)}; };
}

} // namespace

FormReader decodeForm(const FormContext& context, const DW_FORM& form) {
  using F = DW_FORM;
  const Decoders& d = context.decoders;
  const auto byte = [](ByteReader& in) -> std::uint64_t { return in.getWord8(); };
  switch (form.name()) {
  case F::DW_FORM_block:
    return [](ByteReader& in) -> Value { return DW_Value_Block{lengthPrefixed(in)}; };
  case F::DW_FORM_data1: return word(byte, false);
  case F::DW_FORM_data2: return word(d.getWord16, false);
  case F::DW_FORM_data4: return word(d.getWord32, false);
  case F::DW_FORM_ref1: return word(byte, true);
  case F::DW_FORM_ref2: return word(d.getWord16, true);
  case F::DW_FORM_ref4: return word(d.getWord32, true);
  case F::DW_FORM_ref8: return word(d.getWord64, true);
  case F::DW_FORM_sec_offset:
    // The width follows the offset size of the DWARF format, not the address size, and the value
    // is kept as a plain number rather than an entry reference.
    return word(dwarfOffsetSize(context.sizeDWARF) == 4 ? d.getWord32 : d.getWord64, false);
  case F::DW_FORM_string:
    return [](ByteReader& in) -> Value { return DW_Value_String{readTerminatedText(in)}; };
  case F::DW_FORM_flag:
    return [](ByteReader& in) -> Value { return DW_Value_Bool{in.getWord8() != 0}; };
  case F::DW_FORM_flag_present:
    return [](ByteReader& in) -> Value {
      in.getWord8();
      return DW_Value_Bool{true};
    };
  case F::DW_FORM_sdata:
    return
        [](ByteReader& in) -> Value { return DW_Value_Int{common::lowInt64(decodeSLEB128(in))}; };
  case F::DW_FORM_udata:
    return
        [](ByteReader& in) -> Value { return DW_Value_UInt{common::lowUint64(decodeULEB128(in))}; };
  case F::DW_FORM_exprloc:
    return [endian = context.endian, size = context.sizeDWARF,
            addressSize = context.addressSize](ByteReader& in) -> Value {
      // Cutting the expression out first confines its decoding to its own bytes. The reader then
      // stands just past it, so subtracting the size gives the offset of its first byte: with a
      // one-byte length at 10 and a length of 3, 14 - 3 = 11.
      const common::Bytes bytes = lengthPrefixed(in);
      return DW_Value_Expr<R>{
          decodeExprAt(bytes, in.offset() - bytes.size(), endian, size, addressSize)};
    };
  case F::DW_FORM_loclistx:
    return [](ByteReader& in) -> Value {
      return DW_Value_LocationListIndex{{common::lowInt64(decodeULEB128(in))}};
    };
  case F::DW_FORM_rnglistx:
    return [](ByteReader& in) -> Value {
      return DW_Value_RangeListIndex{{common::lowInt64(decodeULEB128(in))}};
    };
  default: common::internalError("no reader for the attribute form " + common::show(form));
  }
}

// Attributes outside these three are an internal error; account in the entry encoder calls this
// for that check alone and drops the name.
const char* secOffsetSection(const DW_AT& attribute) {
  if (attribute == DW_AT::DW_AT_addr_base)
    return ".debug_addr";
  if (attribute == DW_AT::DW_AT_rnglists_base)
    return ".debug_rnglists";
  if (attribute == DW_AT::DW_AT_loclists_base)
    return ".debug_loclists";
  common::internalError("no section for the section offset of " + common::show(attribute));
}

namespace die_detail {

void wrongValueFor(const DW_FORM& form) {
  common::internalError("an attribute value of the wrong kind for " + common::show(form));
}

void secOffsetWidthMismatch(std::uint64_t addressSize, std::uint64_t width) {
  common::internalError("a section offset of " + std::to_string(width) +
                        " bytes cannot be written through an address of " +
                        std::to_string(addressSize) + " bytes");
}

} // namespace die_detail

} // namespace vornale::file::dwarf
