/*
 * Ties fields of entry records to DWARF attributes through rows of paired closures, one that reads
 * a field as an attribute value and one that returns an entry with the field set. row and asIs
 * build such a pair from a pointer to member, row with a Conversion between field type and value.
 * buildTables groups the rows by tag, and allTables keeps the result in a function-local static.
 * Writing goes through attributeTable, where row order counts; reading starts from startingRecord
 * and picks rows through rowFor, which searches attributeMap. The tables and startingRecord must
 * agree on tags and record kinds.
 */
#pragma once
// The attribute table: for every tag the entry model supports, the ordered
// rows that tie a field of the entry record to an attribute and a form. The
// entry encoder reads each row's field as an attribute value and writes the
// present ones in the row's form and order; the entry decoder stores each
// attribute it reads through the row of its (attribute, form) pair.

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_blocks.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

// One row of a table. The two functions capture copies of what they need, and write hands back a
// new entry, so a decoder has to keep the result to keep the field. attribute and form together
// are the key under which attributeMap files the row.
template <typename R> struct AttributeAccessor {
  DW_AT attribute;
  DW_FORM form;
  // The field as an attribute value; nothing for an absent field or an entry
  // of another kind.
  std::function<std::optional<DW_Value<R>>(const XDIE<R>&)> read;
  // The entry with the field set from the value; an entry of another kind
  // unchanged.
  std::function<XDIE<R>(const std::optional<DW_Value<R>>&, const XDIE<R>&)> write;
};

namespace die_detail {

// The internal error of a value of the wrong kind for its field.
[[noreturn]] void nonExhaustive(const char* location);
// Not returning is part of the contract: expect, attributeTable and startingRecord have no value
// to give back, or no element to refer to, once a check has failed.
[[noreturn]] void nonExhaustiveLocation();
[[noreturn]] void noAccessors(const DW_Tag& tag);
[[noreturn]] void noDIESupport(const DW_Tag& tag);

// The payload of the one alternative the conversion accepts.
template <typename A, typename R>
const A& expect(const std::optional<DW_Value<R>>& v, const char* location) {
  // An absent value and a value of another alternative both end in the internal error. The
  // reference leads into v, so the conversions copy the payload out before they return.
  if (v)
    if (const auto* a = std::get_if<A>(&*v))
      return *a;
  nonExhaustive(location);
}

// The member at the position; a position outside the enumeration fails the
// read of the entry with the enumeration's out-of-range text.
template <typename T> T memberAt(std::uint64_t position) {
  // The position comes from the entry being read, so a bad one has to surface as a failed read and
  // not as an error of the program; the exception is therefore translated, keeping its text.
  try {
    return common::toEnum<T>(static_cast<std::int64_t>(position));
  } catch (const common::ProgramError& e) {
    common::ByteReader::fail(e.what());
  }
}

// Field type T to and from an attribute value.
template <typename R, typename T> struct Conversion {
  // offer is called with a field that is present. store receives the whole optional, and the
  // conversions below end in an internal error for an empty one just as for the wrong kind.
  std::function<DW_Value<R>(const T&)> offer;
  std::function<T(const std::optional<DW_Value<R>>&)> store;
};

// The text after the value is a position that appears in the internal error; it has no part in the
// conversion. The lambda's deduced return type makes store hand back a copy of the string.
template <typename R> Conversion<R, std::string> text() {
  return {[](const std::string& s) -> DW_Value<R> { return DW_Value_String{s}; },
          [](const auto& v) { return expect<DW_Value_String>(v, "975:39-77").value; }};
}
// A reference keeps the type R on both sides, so the same rows serve entries that refer by RefDIE
// and entries that refer by section offset.
template <typename R> Conversion<R, R> reference() {
  return {[](const R& r) -> DW_Value<R> { return DW_Value_Reference<R>{r}; },
          [](const auto& v) { return expect<DW_Value_Reference<R>>(v, "1079:19-61").value; }};
}
// The boolean is carried as a value, so a field holding false is offered too and differs from an
// absent field.
template <typename R> Conversion<R, bool> flag() {
  return {[](const bool& b) -> DW_Value<R> { return DW_Value_Bool{b}; },
          [](const auto& v) { return expect<DW_Value_Bool>(v, "983:35-72").value; }};
}
// The caller supplies the position text, because several attributes share this conversion and
// their errors are told apart by it. The pointer is kept, not the text, so it must be a string
// literal or live as long.
template <typename R> Conversion<R, std::uint64_t> unsignedAt(const char* location) {
  return {[](const std::uint64_t& n) -> DW_Value<R> { return DW_Value_UInt{n}; },
          [location](const auto& v) { return expect<DW_Value_UInt>(v, location).value; }};
}
// Signed sizes travel as unsigned values modulo 2 to the 64th, and the cast in store reverses it:
// -1 is offered as 18446744073709551615 and comes back as -1.
template <typename R> Conversion<R, std::int64_t> bitCount() {
  return {[](const std::int64_t& n) -> DW_Value<R> {
            return DW_Value_UInt{static_cast<std::uint64_t>(n)};
          },
          [](const auto& v) {
            return static_cast<std::int64_t>(expect<DW_Value_UInt>(v, "987:21-82").value);
          }};
}
template <typename R> Conversion<R, XDwarfExpr<R>> expression() {
  return {[](const XDwarfExpr<R>& e) -> DW_Value<R> { return DW_Value_Expr<R>{e}; },
          [](const auto& v) { return expect<DW_Value_Expr<R>>(v, "1088:19-61").value; }};
}
template <typename R> Conversion<R, RangeListIndex> rangeList() {
  return {[](const RangeListIndex& i) -> DW_Value<R> { return DW_Value_RangeListIndex{i}; },
          [](const auto& v) { return expect<DW_Value_RangeListIndex>(v, "1101:19-71").value; }};
}
// A location is an expression or a location list, and the alternative of the attribute value tells
// which. store accepts both whatever the row's form is, which lets the DW_FORM_exprloc row and the
// decode-only DW_FORM_loclistx row share it.
template <typename R> Conversion<R, VariableLocation<R>> location() {
  return {[](const VariableLocation<R>& l) -> DW_Value<R> {
            if (const auto* e = std::get_if<LocationExpr<R>>(&l))
              return DW_Value_Expr<R>{e->expr};
            return DW_Value_LocationListIndex{std::get<LocationList>(l).index};
          },
          [](const std::optional<DW_Value<R>>& v) -> VariableLocation<R> {
            if (v) {
              if (const auto* e = std::get_if<DW_Value_Expr<R>>(&*v))
                return LocationExpr<R>{e->value};
              if (const auto* i = std::get_if<DW_Value_LocationListIndex>(&*v))
                return LocationList{i->value};
            }
            nonExhaustiveLocation();
          }};
}
// A DWARF enumeration as its code: 0 for the plain unknown value, the unknown
// value for a code without a member.
template <typename R, typename E> Conversion<R, E> code() {
  return {
      [](const E& e) -> DW_Value<R> { return DW_Value_UInt{static_cast<std::uint64_t>(e.code())}; },
      [](const auto& v) {
        return E::fromCode(static_cast<std::int64_t>(expect<DW_Value_UInt>(v, "995:19-80").value));
      }};
}
// One of the program's own enumerations as its declaration position.
template <typename R, typename E> Conversion<R, E> position() {
  // The written number follows the order in which the members are declared, so inserting or moving
  // a member changes the meaning of entries already written. Reading goes through memberAt, which
  // checks the range.
  return {[](const E& e) -> DW_Value<R> {
            return DW_Value_UInt{static_cast<std::uint64_t>(common::ordinal(e))};
          },
          [](const auto& v) { return memberAt<E>(expect<DW_Value_UInt>(v, "995:19-80").value); }};
}
// A section index as its number; an initializer index as 0xFFF3. A number
// reads back as the index of its low 16 bits.
template <typename R> Conversion<R, elf::SectionIndex> sectionIndex() {
  return {[](const elf::SectionIndex& i) -> DW_Value<R> {
            if (const auto* n = std::get_if<elf::SectionIndexNumber>(&i))
              return DW_Value_UInt{static_cast<std::uint64_t>(n->number)};
            return DW_Value_UInt{0xFFF3};
          },
          [](const auto& v) -> elf::SectionIndex {
            // The mask keeps 16 bits: 0x10002 becomes index 2, and 0xFFF3 becomes the section
            // number 0xFFF3, not the initializer index.
            return elf::SectionIndexNumber{
                static_cast<std::uint16_t>(expect<DW_Value_UInt>(v, "1074:22-89").value & 0xFFFF)};
          }};
}
// A vendor list travelling as the bytes of a block.
template <typename R, typename T>
Conversion<R, T> block(const char* location, common::Bytes (*write)(const T&),
                       T (*readBlock)(std::string_view)) {
  // Both functions are plain pointers copied into the closures, so nothing of the caller has to
  // stay alive. readBlock sees the bytes as a view of the value's block, and its result must own
  // what it keeps.
  return {[write](const T& list) -> DW_Value<R> { return DW_Value_Block{write(list)}; },
          [location, readBlock](const auto& v) {
            return readBlock(expect<DW_Value_Block>(v, location).value);
          }};
}

// A row over an optional field of a kind.
template <typename R, typename Kind, typename T>
AttributeAccessor<R> row(DW_AT::Name at, DW_FORM::Name form, std::optional<T> Kind::*field,
                         Conversion<R, T> conv) {
  // The pointer to member picks the field and conv translates it, so a table line states nothing
  // else. The init-captures copy just the needed half of conv into each closure.
  return {DW_AT(at), DW_FORM(form),
          [field, offer = conv.offer](const XDIE<R>& d) -> std::optional<DW_Value<R>> {
            if (const auto* k = std::get_if<Kind>(&d))
              if (const auto& f = k->*field)
                return offer(*f);
            return std::nullopt;
          },
          [field, store = conv.store](const std::optional<DW_Value<R>>& v,
                                      const XDIE<R>& d) -> XDIE<R> {
            // store runs only for the matching kind, so a wrong value given to an entry of another
            // kind raises no error. The record is copied before the change because d is const, and
            // the field is present afterwards: a row made here cannot empty it.
            if (const auto* k = std::get_if<Kind>(&d)) {
              Kind copy = *k;
              copy.*field = store(v);
              return copy;
            }
            return d;
          }};
}

// A row over a field that keeps the attribute value itself: any value, and
// no value makes the field absent.
template <typename R, typename Kind>
AttributeAccessor<R> asIs(DW_AT::Name at, DW_FORM::Name form,
                          std::optional<DW_Value<R>> Kind::*field) {
  // The field already has the type of an attribute value, so it is copied both ways without a
  // Conversion, and none of the internal errors for a wrong kind can arise.
  return {DW_AT(at), DW_FORM(form),
          [field](const XDIE<R>& d) -> std::optional<DW_Value<R>> {
            if (const auto* k = std::get_if<Kind>(&d))
              return k->*field;
            return std::nullopt;
          },
          [field](const std::optional<DW_Value<R>>& v, const XDIE<R>& d) -> XDIE<R> {
            if (const auto* k = std::get_if<Kind>(&d)) {
              Kind copy = *k;
              copy.*field = v;
              return copy;
            }
            return d;
          }};
}

// The ten rows of the subrange that a kind holds, each on one of its fields.
template <typename R, typename Kind>
std::vector<AttributeAccessor<R>> subrangeRows(Subrange<R> Kind::*sub) {
  using S = Subrange<R>;
  using A = DW_AT;
  using F = DW_FORM;
  std::vector<AttributeAccessor<R>> rows;
  // The fields lie one level deeper than row can reach: sub selects the Subrange inside the kind,
  // field the member inside that. add captures by reference because it is used up within this
  // function, while the closures it stores outlive the call and capture by value.
  const auto add = [&](A::Name at, F::Name form, auto S::*field, auto conv) {
    rows.push_back(
        {A(at), F(form),
         [sub, field, offer = conv.offer](const XDIE<R>& d) -> std::optional<DW_Value<R>> {
           if (const auto* k = std::get_if<Kind>(&d))
             if (const auto& f = (k->*sub).*field)
               return offer(*f);
           return std::nullopt;
         },
         [sub, field, store = conv.store](const std::optional<DW_Value<R>>& v,
                                          const XDIE<R>& d) -> XDIE<R> {
           if (const auto* k = std::get_if<Kind>(&d)) {
             // The whole record is copied, not just its Subrange, so other fields of the kind,
             // such as the rank of a generic subrange, survive the write.
             Kind copy = *k;
             (copy.*sub).*field = store(v);
             return copy;
           }
           return d;
         }});
  };
  // The counterpart of asIs for the nested fields, with the form fixed to DW_FORM_exprloc since
  // the bounds and the count share it.
  const auto addAsIs = [&](A::Name at, std::optional<DW_Value<R>> S::*field) {
    rows.push_back({A(at), F(F::DW_FORM_exprloc),
                    [sub, field](const XDIE<R>& d) -> std::optional<DW_Value<R>> {
                      if (const auto* k = std::get_if<Kind>(&d))
                        return (k->*sub).*field;
                      return std::nullopt;
                    },
                    [sub, field](const std::optional<DW_Value<R>>& v, const XDIE<R>& d) -> XDIE<R> {
                      if (const auto* k = std::get_if<Kind>(&d)) {
                        Kind copy = *k;
                        (copy.*sub).*field = v;
                        return copy;
                      }
                      return d;
                    }});
  };
  add(A::DW_AT_name, F::DW_FORM_string, &S::_subrange_name, text<R>());
  add(A::DW_AT_type, F::DW_FORM_ref1, &S::_subrange_type, reference<R>());
  add(A::DW_AT_bit_size, F::DW_FORM_udata, &S::_subrange_bit_size, bitCount<R>());
  add(A::DW_AT_byte_size, F::DW_FORM_udata, &S::_subrange_byte_size, unsignedAt<R>("991:21-71"));
  add(A::DW_AT_threads_scaled, F::DW_FORM_flag, &S::_subrange_threads_scaled, flag<R>());
  add(A::DW_AT_bit_stride, F::DW_FORM_udata, &S::_subrange_bit_stride, bitCount<R>());
  add(A::DW_AT_byte_stride, F::DW_FORM_udata, &S::_subrange_byte_stride,
      unsignedAt<R>("991:21-71"));
  addAsIs(A::DW_AT_lower_bound, &S::_subrange_lower_bound);
  addAsIs(A::DW_AT_upper_bound, &S::_subrange_upper_bound);
  addAsIs(A::DW_AT_count, &S::_subrange_count);
  return rows;
}

template <typename R> using Table = std::vector<AttributeAccessor<R>>;

// Builds the tables anew on every call; allTables keeps the result. A tag added here also needs a
// case in startingRecord that yields the same record kind, since a row's write leaves another kind
// unchanged and the attribute would be lost without an error.
template <typename R> std::map<DW_Tag, Table<R>> buildTables() {
  using A = DW_AT;
  using F = DW_FORM;
  using T = DW_Tag;
  // Equal conversions apart from the position text in their error. They are copied into the rows
  // that use them, so these locals may go out of scope.
  const auto byteSize = unsignedAt<R>("991:21-71");
  const auto base = unsignedAt<R>("979:37-74");
  const auto align = unsignedAt<R>("1069:19-68");
  std::map<DW_Tag, Table<R>> tables;

  using CU = DIE_CompileUnit<R>;
  tables[T::DW_TAG_compile_unit] = {
      row(A::DW_AT_addr_base, F::DW_FORM_sec_offset, &CU::_cu_addr_base, base),
      row(A::DW_AT_comp_dir, F::DW_FORM_string, &CU::_cu_comp_dir, text<R>()),
      row(A::DW_AT_language, F::DW_FORM_udata, &CU::_cu_language, code<R, DW_LANG>()),
      row(A::DW_AT_name, F::DW_FORM_string, &CU::_cu_name, text<R>()),
      row(A::DW_AT_producer, F::DW_FORM_string, &CU::_cu_producer, text<R>()),
      row(A::DW_AT_rnglists_base, F::DW_FORM_sec_offset, &CU::_cu_rnglists_base, base),
      row(A::DW_AT_loclists_base, F::DW_FORM_sec_offset, &CU::_cu_loclists_base, base),
      row(A::DW_AT_segment, F::DW_FORM_exprloc, &CU::_cu_segment, expression<R>()),
      row(A::DW_AT_use_UTF8, F::DW_FORM_flag_present, &CU::_cu_use_UTF8, flag<R>())};

  // The encoding is stored as a DWARF code and the endianity as a declaration position, so an
  // unfamiliar number is kept as unknown in the first and fails the read in the second.
  tables[T::DW_TAG_base_type] = {
      row(A::DW_AT_name, F::DW_FORM_string, &DIE_BaseType::_type_name, text<R>()),
      row(A::DW_AT_encoding, F::DW_FORM_udata, &DIE_BaseType::_type_encoding,
          code<R, TypeEncoding>()),
      row(A::DW_AT_endianity, F::DW_FORM_udata, &DIE_BaseType::_type_endianity,
          position<R, Endian>()),
      row(A::DW_AT_byte_size, F::DW_FORM_udata, &DIE_BaseType::_type_byte_size, byteSize),
      row(A::DW_AT_bit_size, F::DW_FORM_udata, &DIE_BaseType::_type_bit_size, bitCount<R>())};

  using PT = DIE_PointerType<R>;
  tables[T::DW_TAG_pointer_type] = {
      row(A::DW_AT_name, F::DW_FORM_string, &PT::_pointer_name, text<R>()),
      row(A::DW_AT_type, F::DW_FORM_ref1, &PT::_pointer_ref_type, reference<R>()),
      row(A::DW_AT_align, F::DW_FORM_udata, &PT::_pointer_align, align),
      row(A::DW_AT_byte_size, F::DW_FORM_udata, &PT::_pointer_byte_size, byteSize),
      row(A::DW_AT_bit_size, F::DW_FORM_udata, &PT::_pointer_bit_size, bitCount<R>())};

  using RT = DIE_ReferenceType<R>;
  tables[T::DW_TAG_reference_type] = {
      row(A::DW_AT_name, F::DW_FORM_string, &RT::_reference_name, text<R>()),
      row(A::DW_AT_type, F::DW_FORM_ref1, &RT::_reference_ref_type, reference<R>()),
      row(A::DW_AT_align, F::DW_FORM_udata, &RT::_reference_align, align),
      row(A::DW_AT_byte_size, F::DW_FORM_udata, &RT::_reference_byte_size, byteSize),
      row(A::DW_AT_bit_size, F::DW_FORM_udata, &RT::_reference_bit_size, bitCount<R>())};

  tables[T::DW_TAG_unspecified_type] = {
      row(A::DW_AT_name, F::DW_FORM_string, &DIE_UnspecifiedType::_unspec_type_name, text<R>())};

  using MT = DIE_ModifierType<R>;
  // The record is the same for the four qualifiers, so one table is copied under four tags. Which
  // qualifier an entry has is not an attribute: startingRecord sets it from the tag.
  const Table<R> modifier = {
      row(A::DW_AT_name, F::DW_FORM_string, &MT::_modifier_name, text<R>()),
      row(A::DW_AT_type, F::DW_FORM_ref1, &MT::_modifier_type, reference<R>())};
  for (const auto t : {T::DW_TAG_const_type, T::DW_TAG_volatile_type, T::DW_TAG_restrict_type,
                       T::DW_TAG_atomic_type})
    tables[t] = modifier;

  using ST = DIE_SubroutineType<R>;
  tables[T::DW_TAG_subroutine_type] = {
      row(A::DW_AT_name, F::DW_FORM_string, &ST::_subroutine_name, text<R>()),
      row(A::DW_AT_type, F::DW_FORM_ref1, &ST::_subroutine_return_type, reference<R>()),
      row(A::DW_AT_prototyped, F::DW_FORM_flag, &ST::_subroutine_prototyped, flag<R>())};

  // An empty table is not the same as none: the tag is found, so attributeTable returns zero rows
  // instead of raising the internal error. The same holds for DW_TAG_fragments below.
  tables[T::DW_TAG_unspecified_parameters] = {};

  using TD = DIE_Typedef<R>;
  tables[T::DW_TAG_typedef] = {
      row(A::DW_AT_name, F::DW_FORM_string, &TD::_typedef_name, text<R>()),
      row(A::DW_AT_type, F::DW_FORM_ref1, &TD::_typedef_ref_type, reference<R>())};

  using AT = DIE_ArrayType<R>;
  tables[T::DW_TAG_array_type] = {
      row(A::DW_AT_name, F::DW_FORM_string, &AT::_array_name, text<R>()),
      row(A::DW_AT_ordering, F::DW_FORM_udata, &AT::_array_ordering, code<R, ArrayOrdering>()),
      row(A::DW_AT_type, F::DW_FORM_ref1, &AT::_array_elt_type, reference<R>()),
      row(A::DW_AT_bit_stride, F::DW_FORM_udata, &AT::_array_bit_stride, bitCount<R>()),
      row(A::DW_AT_byte_stride, F::DW_FORM_udata, &AT::_array_byte_stride, byteSize),
      row(A::DW_AT_bit_size, F::DW_FORM_udata, &AT::_array_bit_size, bitCount<R>()),
      row(A::DW_AT_byte_size, F::DW_FORM_udata, &AT::_array_byte_size, byteSize)};

  tables[T::DW_TAG_subrange_type] =
      subrangeRows<R, DIE_SubrangeType<R>>(&DIE_SubrangeType<R>::_subrange_type_data);
  auto generic =
      subrangeRows<R, DIE_GenericSubrange<R>>(&DIE_GenericSubrange<R>::_generic_subrange_data);
  // The rank belongs to the generic subrange itself, outside the nested record, so its row comes
  // from asIs and is added after the ten shared ones.
  generic.push_back(asIs<R, DIE_GenericSubrange<R>>(
      A::DW_AT_rank, F::DW_FORM_exprloc, &DIE_GenericSubrange<R>::_generic_subrange_type_rank));
  tables[T::DW_TAG_generic_subrange] = std::move(generic);

  using ET = DIE_EnumerationType<R>;
  tables[T::DW_TAG_enumeration_type] = {
      row(A::DW_AT_name, F::DW_FORM_string, &ET::_enum_type_name, text<R>()),
      row(A::DW_AT_type, F::DW_FORM_ref1, &ET::_enum_type_type, reference<R>()),
      row(A::DW_AT_bit_size, F::DW_FORM_udata, &ET::_enum_type_bit_size, bitCount<R>()),
      row(A::DW_AT_byte_size, F::DW_FORM_udata, &ET::_enum_type_byte_size, byteSize),
      row(A::DW_AT_enum_class, F::DW_FORM_flag, &ET::_enum_type_class, flag<R>()),
      row(A::DW_AT_bit_stride, F::DW_FORM_udata, &ET::_enum_type_bit_stride, bitCount<R>()),
      row(A::DW_AT_byte_stride, F::DW_FORM_udata, &ET::_enum_type_byte_stride, byteSize)};

  using EN = DIE_Enumerator<R>;
  // The constant is kept as the attribute value itself, so its kind survives being stored and
  // offered again; converting it to one number type would lose that.
  tables[T::DW_TAG_enumerator] = {
      row(A::DW_AT_name, F::DW_FORM_string, &EN::_enumerator_name, text<R>()),
      asIs<R, EN>(A::DW_AT_const_value, F::DW_FORM_sdata, &EN::_enumerator_const_value)};

  using RC = DIE_Record<R>;
  const Table<R> record = {
      row(A::DW_AT_name, F::DW_FORM_string, &RC::_record_name, text<R>()),
      row(A::DW_AT_export_symbols, F::DW_FORM_flag, &RC::_record_export_symbols, flag<R>()),
      row(A::DW_AT_bit_size, F::DW_FORM_udata, &RC::_record_bit_size, bitCount<R>()),
      row(A::DW_AT_byte_size, F::DW_FORM_udata, &RC::_record_byte_size, byteSize),
      row(A::DW_AT_declaration, F::DW_FORM_flag, &RC::_record_declaration, flag<R>()),
      row(A::DW_AT_specification, F::DW_FORM_ref1, &RC::_record_specification, reference<R>()),
      row(A::DW_AT_calling_convention, F::DW_FORM_udata, &RC::_record_calling_convention,
          code<R, CallingConvention>())};
  for (const auto t : {T::DW_TAG_class_type, T::DW_TAG_structure_type, T::DW_TAG_union_type})
    tables[t] = record;

  using MB = DIE_Member<R>;
  tables[T::DW_TAG_member] = {
      row(A::DW_AT_name, F::DW_FORM_string, &MB::_member_name, text<R>()),
      row(A::DW_AT_type, F::DW_FORM_ref1, &MB::_member_type, reference<R>()),
      row(A::DW_AT_accessibility, F::DW_FORM_udata, &MB::_member_accessibility,
          code<R, Accessibility>()),
      row(A::DW_AT_mutable, F::DW_FORM_flag, &MB::_member_mutable, flag<R>()),
      row(A::DW_AT_data_member_location, F::DW_FORM_udata, &MB::_member_data_member_location, base),
      row(A::DW_AT_data_bit_offset, F::DW_FORM_udata, &MB::_member_data_bit_offset, base),
      row(A::DW_AT_byte_size, F::DW_FORM_udata, &MB::_member_byte_size, byteSize),
      row(A::DW_AT_bit_size, F::DW_FORM_udata, &MB::_member_bit_size, bitCount<R>())};

  using V = DIE_Variable<R>;
  // A formal parameter and a constant are held as DIE_Variable as well, so their tags get the same
  // rows. The location has one row here, in DW_FORM_exprloc; the location-list form is added for
  // decoding by decodeOnlyRows.
  const Table<R> variable = {
      row(A::DW_AT_name, F::DW_FORM_string, &V::_variable_name, text<R>()),
      row(A::DW_AT_type, F::DW_FORM_ref1, &V::_variable_type, reference<R>()),
      row(A::DW_AT_external, F::DW_FORM_flag, &V::_variable_external, flag<R>()),
      row(A::DW_AT_declaration, F::DW_FORM_flag, &V::_variable_declaration, flag<R>()),
      row(A::DW_AT_location, F::DW_FORM_exprloc, &V::_variable_location, location<R>()),
      row(A::DW_AT_segment, F::DW_FORM_exprloc, &V::_variable_segment, expression<R>()),
      row(A::DW_AT_address_class, F::DW_FORM_udata, &V::_variable_address_class,
          code<R, AddressClass>()),
      row(A::DW_AT_specification, F::DW_FORM_ref1, &V::_variable_specification, reference<R>()),
      row(A::DW_AT_variable_parameter, F::DW_FORM_flag, &V::_variable_parameter, flag<R>()),
      row(A::DW_AT_is_optional, F::DW_FORM_flag, &V::_variable_optional, flag<R>()),
      asIs<R, V>(A::DW_AT_default_value, F::DW_FORM_exprloc, &V::_variable_default_value),
      asIs<R, V>(A::DW_AT_const_value, F::DW_FORM_exprloc, &V::_variable_const_value),
      row(A::DW_AT_endianity, F::DW_FORM_udata, &V::_variable_endianity, position<R, Endian>()),
      row(A::DW_AT_const_expr, F::DW_FORM_flag, &V::_variable_const_expr, flag<R>()),
      row(A::DW_AT_linkage_name, F::DW_FORM_string, &V::_variable_linkage_name, text<R>())};
  for (const auto t : {T::DW_TAG_variable, T::DW_TAG_formal_parameter, T::DW_TAG_constant})
    tables[t] = variable;

  using SP = DIE_SubProgram<R>;
  // In DWARF the type of a subprogram is its return type, and a function returning nothing has the
  // attribute left out, so an absent field is ordinary here.
  tables[T::DW_TAG_subprogram] = {
      row(A::DW_AT_name, F::DW_FORM_string, &SP::_sub_program_name, text<R>()),
      row(A::DW_AT_type, F::DW_FORM_ref1, &SP::_sub_program_type, reference<R>()),
      row(A::DW_AT_external, F::DW_FORM_flag, &SP::_sub_program_external, flag<R>()),
      row(A::DW_AT_declaration, F::DW_FORM_flag, &SP::_sub_program_declaration, flag<R>()),
      row(A::DW_AT_calling_convention, F::DW_FORM_udata, &SP::_sub_program_calling_convention,
          code<R, CallingConvention>()),
      row(A::DW_AT_prototyped, F::DW_FORM_flag, &SP::_sub_program_prototyped, flag<R>()),
      row(A::DW_AT_noreturn, F::DW_FORM_flag, &SP::_sub_program_noreturn, flag<R>()),
      row(A::DW_AT_entry_pc, F::DW_FORM_exprloc, &SP::_sub_program_entry_pc, expression<R>()),
      row(A::DW_AT_segment, F::DW_FORM_exprloc, &SP::_sub_program_segment, expression<R>()),
      row(A::DW_AT_frame_base, F::DW_FORM_exprloc, &SP::_sub_program_framebase, expression<R>())};

  using LB = DIE_LexicalBlock<R>;
  // The ranges are stored as an index in DW_FORM_rnglistx, so the addresses themselves have to be
  // in a separate list section; the compile unit's DW_AT_rnglists_base is the base for such
  // indexes.
  tables[T::DW_TAG_lexical_block] = {
      row(A::DW_AT_name, F::DW_FORM_string, &LB::_lexical_block_name, text<R>()),
      row(A::DW_AT_segment, F::DW_FORM_exprloc, &LB::_lexical_block_segment, expression<R>()),
      row(A::DW_AT_ranges, F::DW_FORM_rnglistx, &LB::_lexical_block_ranges, rangeList<R>())};

  tables[T::DW_TAG_vendor_info_root] = {row(A::DW_AT_language, F::DW_FORM_udata,
                                            &DIE_InfoRoot::_infoRoot_language, code<R, DW_LANG>())};
  tables[T::DW_TAG_fragments] = {};

  using FS = DIE_Fragment;
  tables[T::DW_TAG_fragment] = {
      row(A::DW_AT_section_index, F::DW_FORM_udata, &FS::_fs_section, sectionIndex<R>()),
      row(A::DW_AT_offset, F::DW_FORM_udata, &FS::_fs_offset, base),
      row(A::DW_AT_align, F::DW_FORM_udata, &FS::_fs_align, align),
      row(A::DW_AT_noroot, F::DW_FORM_flag, &FS::_fs_root, flag<R>()),
      row(A::DW_AT_reorder, F::DW_FORM_flag, &FS::_fs_reorder, flag<R>()),
      row(A::DW_AT_noinit, F::DW_FORM_flag_present, &FS::_fs_noinit, flag<R>()),
      row(A::DW_AT_qualifier, F::DW_FORM_udata, &FS::_fs_qualifier, position<R, Qualifier>())};

  // A list is packed into a single DW_FORM_block value, so it counts as one attribute. The two
  // functions passed to block must agree on the layout and be changed together.
  tables[T::DW_TAG_fragment_line_program] = {row(
      A::DW_AT_offsets, F::DW_FORM_block, &DIE_FragmentLineProgram::_flp_offsets,
      block<R, std::vector<std::uint64_t>>("offsets block", offsetListBlock, offsetListFromBlock))};
  tables[T::DW_TAG_rt_attributes] = {
      row(A::DW_AT_rt_attrs, F::DW_FORM_block, &DIE_RTAttributes::_rt_attr,
          block<R, std::vector<RTAttr>>("runtime attributes block", rtAttrListBlock,
                                        rtAttrListFromBlock))};
  tables[T::DW_TAG_require_symbols] = {
      row(A::DW_AT_requires, F::DW_FORM_block, &DIE_Requires::_rt_requires,
          block<R, std::vector<std::string>>("requires block", requiresListBlock,
                                             requiresListFromBlock))};

  using OS = DIE_OptionSettings;
  tables[T::DW_TAG_option_settings] = {
      row(A::DW_AT_data_model, F::DW_FORM_udata, &OS::_optsetting_dataModel,
          position<R, DataModel>()),
      row(A::DW_AT_code_model, F::DW_FORM_udata, &OS::_optsetting_codeModel,
          position<R, CodeModel>()),
      row(A::DW_AT_core, F::DW_FORM_string, &OS::_optsetting_core, text<R>()),
      row(A::DW_AT_target, F::DW_FORM_udata, &OS::_optsetting_target, position<R, Target>()),
      row(A::DW_AT_enabled_qualifiers, F::DW_FORM_block, &OS::_optsetting_enabled_qualifiers,
          block<R, std::vector<Qualifier>>("1043:24-73", qualifierListBlock,
                                           qualifierListFromBlock))};

  tables[T::DW_TAG_formatters_used] = {
      row(A::DW_AT_formatters_used, F::DW_FORM_block, &DIE_FormattersUsed::_formattersUsed,
          block<R, FormattersUsed>("1025:27-76", formattersUsedBlock, formattersUsedFromBlock))};
  return tables;
}

template <typename R> const std::map<DW_Tag, Table<R>>& allTables() {
  // Built on the first call and kept for the rest of the run. C++ initializes a function-local
  // static once even with several threads arriving together, and the references handed out stay
  // valid because the map is not changed afterwards.
  static const auto tables = buildTables<R>();
  return tables;
}

} // namespace die_detail

// The rows of a tag in their order; a tag without a table is the internal
// error "no accessors for DWARF tag: " and the tag's name.
template <typename R> const std::vector<AttributeAccessor<R>>& attributeTable(const DW_Tag& tag) {
  const auto& tables = die_detail::allTables<R>();
  const auto it = tables.find(tag);
  if (it == tables.end())
    die_detail::noAccessors(tag);
  return it->second;
}

// The rows that only the decoder uses: DW_AT_location in DW_FORM_loclistx
// for the three variable tags, none for any other tag.
template <typename R> std::vector<AttributeAccessor<R>> decodeOnlyRows(const DW_Tag& tag) {
  // Kept out of the main table because its read works on the same field as the DW_FORM_exprloc
  // row: an encoder walking the table would find the location present twice.
  if (tag == DW_Tag::DW_TAG_variable || tag == DW_Tag::DW_TAG_formal_parameter ||
      tag == DW_Tag::DW_TAG_constant) {
    using V = DIE_Variable<R>;
    return {die_detail::row(DW_AT::DW_AT_location, DW_FORM::DW_FORM_loclistx,
                            &V::_variable_location, die_detail::location<R>())};
  }
  return {};
}

namespace die_detail {

// The rows of a tag and its decode-only rows keyed by (attribute, form),
// built once per tag; a tag without a table is the internal error of
// attributeTable.
template <typename R>
const std::map<std::pair<DW_AT, DW_FORM>, AttributeAccessor<R>>& attributeMap(const DW_Tag& tag) {
  using Map = std::map<std::pair<DW_AT, DW_FORM>, AttributeAccessor<R>>;
  // The lambda runs at the first call and turns the ordered tables into maps for lookup by pair.
  // The rows are copied, so the maps do not depend on the tables afterwards.
  static const std::map<DW_Tag, Map> maps = [] {
    std::map<DW_Tag, Map> out;
    for (const auto& [t, rows] : allTables<R>()) {
      // Indexing creates the tag's map even when it has no rows, so DW_TAG_fragments is found
      // below with an empty map and rowFor can answer with its failure text instead of an internal
      // error.
      Map& m = out[t];
      // Decode-only rows go in first, so a table row with the same attribute and form would
      // replace them.
      for (const auto& r : decodeOnlyRows<R>(t))
        m.insert_or_assign({r.attribute, r.form}, r);
      for (const auto& r : rows)
        m.insert_or_assign({r.attribute, r.form}, r);
    }
    return out;
  }();
  const auto it = maps.find(tag);
  if (it == maps.end())
    noAccessors(tag);
  return it->second;
}

} // namespace die_detail

// The record the decoder starts an entry of the tag from; a tag without an
// entry kind is the internal error "no DIE support for DWARF tag: ".
template <typename R> XDIE<R> startingRecord(const DW_Tag& tag) {
  using T = DW_Tag;
  // Where several tags share a record, this switch records which one it was: DW_TAG_volatile_type
  // starts with Qualifier::Volatile, DW_TAG_union_type with RecordKind::UnionKind. No row stores
  // that, so a wrong choice here would not be corrected by the attributes read later.
  switch (tag.name()) {
  case T::DW_TAG_compile_unit: return emptyCompileUnit<R>();
  case T::DW_TAG_base_type: return emptyBaseType<R>();
  case T::DW_TAG_pointer_type: return emptyPointerType<R>();
  case T::DW_TAG_reference_type: return emptyReferenceType<R>();
  case T::DW_TAG_unspecified_type: return emptyUnspecifiedType<R>();
  case T::DW_TAG_const_type: return emptyModifierTypeDIE<R>(Qualifier::Const);
  case T::DW_TAG_volatile_type: return emptyModifierTypeDIE<R>(Qualifier::Volatile);
  case T::DW_TAG_restrict_type: return emptyModifierTypeDIE<R>(Qualifier::Restrict);
  case T::DW_TAG_atomic_type: return emptyModifierTypeDIE<R>(Qualifier::Atomic);
  case T::DW_TAG_subroutine_type: return emptySubroutineType<R>();
  case T::DW_TAG_unspecified_parameters: return emptyUnspecifiedParameters<R>();
  case T::DW_TAG_typedef: return emptyTypedef<R>();
  case T::DW_TAG_array_type: return emptyArrayType<R>();
  case T::DW_TAG_subrange_type: return emptySubrangeType<R>();
  case T::DW_TAG_generic_subrange: return emptyGenericSubrange<R>();
  case T::DW_TAG_enumeration_type: return emptyEnumerationType<R>();
  case T::DW_TAG_enumerator: return emptyEnumerator<R>();
  case T::DW_TAG_structure_type: return emptyRecordDIE<R>(RecordKind::StructKind);
  case T::DW_TAG_union_type: return emptyRecordDIE<R>(RecordKind::UnionKind);
  case T::DW_TAG_class_type: return emptyRecordDIE<R>(RecordKind::ClassKind);
  case T::DW_TAG_member: return emptyMemberDIE<R>();
  case T::DW_TAG_variable: return emptyVariable<R>();
  case T::DW_TAG_formal_parameter: return emptyFormalParameter<R>();
  case T::DW_TAG_constant: return emptyConstant<R>();
  case T::DW_TAG_subprogram: return emptySubProgram<R>();
  case T::DW_TAG_lexical_block: return emptyLexicalBlock<R>();
  case T::DW_TAG_vendor_info_root: return emptyInfoRoot<R>();
  case T::DW_TAG_fragments: return emptyFragmentsDIE<R>();
  case T::DW_TAG_fragment: return emptyFragmentDIE<R>();
  case T::DW_TAG_fragment_line_program: return emptyFragmentLineProgram<R>();
  case T::DW_TAG_rt_attributes: return emptyRTAttributes<R>();
  case T::DW_TAG_require_symbols: return emptyRequires<R>();
  case T::DW_TAG_option_settings: return emptyOptionSettings<R>();
  case T::DW_TAG_formatters_used: return emptyFormattersUsed<R>();
  // Since noDIESupport does not return, no path leaves the function without a result.
  default: die_detail::noDIESupport(tag);
  }
}

// The row that stores an attribute read in the form: the row of the pair
// itself, else for DW_FORM_data1/2/4 the DW_FORM_udata row and for
// DW_FORM_ref2/4/8 the DW_FORM_ref1 row. Without one, the failure text
// "unable to decode (attribute,form) for tag".
template <typename R>
std::expected<AttributeAccessor<R>, std::string> rowFor(const DW_Tag& tag, const DW_AT& attribute,
                                                        const DW_FORM& form) {
  // A tag without a table ends here in the internal error, whereas an unknown pair under a known
  // tag is an ordinary failure that the caller can report.
  const auto& rows = die_detail::attributeMap<R>(tag);
  const auto find = [&](const DW_FORM& f) -> const AttributeAccessor<R>* {
    const auto it = rows.find({attribute, f});
    return it == rows.end() ? nullptr : &it->second;
  };
  using F = DW_FORM;
  const AttributeAccessor<R>* found = find(form);
  // The fixed-size forms differ from DW_FORM_udata in how the number is laid out, not in the field
  // it fills. DW_AT_byte_size in DW_FORM_data1 has no row of its own for a base type, so the
  // DW_FORM_udata row stores it. DW_AT_name in DW_FORM_data1 finds no DW_FORM_udata row either and
  // fails.
  if (!found && (form == F::DW_FORM_data1 || form == F::DW_FORM_data2 || form == F::DW_FORM_data4))
    found = find(F(F::DW_FORM_udata));
  // Reference rows are listed under DW_FORM_ref1 alone, so DW_AT_type in DW_FORM_ref4 is stored by
  // that row.
  if (!found && (form == F::DW_FORM_ref2 || form == F::DW_FORM_ref4 || form == F::DW_FORM_ref8))
    found = find(F(F::DW_FORM_ref1));
  if (!found)
    return std::unexpected("unable to decode (" + common::show(attribute) + "," +
                           common::show(form) + ") for " + common::show(tag));
  return *found;
}

// The tables of the two reference types the tools use, RefDIE for writing
// and section offsets for reading, are large: they are built in
// die_table.cpp alone.
namespace die_detail {
// extern template stops the including files from instantiating these themselves; a matching
// explicit instantiation must exist in one source file, or linking fails.
extern template const std::map<DW_Tag, Table<RefDIE>>& allTables<RefDIE>();
extern template const std::map<DW_Tag, Table<std::uint64_t>>& allTables<std::uint64_t>();
extern template const std::map<std::pair<DW_AT, DW_FORM>, AttributeAccessor<std::uint64_t>>&
attributeMap<std::uint64_t>(const DW_Tag& tag);
} // namespace die_detail
extern template XDIE<std::uint64_t> startingRecord<std::uint64_t>(const DW_Tag& tag);
extern template std::expected<AttributeAccessor<std::uint64_t>, std::string>
rowFor<std::uint64_t>(const DW_Tag& tag, const DW_AT& attribute, const DW_FORM& form);

} // namespace vornale::file::dwarf
