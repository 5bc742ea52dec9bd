/*
 * Entries pass through this model as values that are copied and not changed in place. An empty
 * function fixes the kind, the field accessors return altered copies, the reads and dieTag take
 * facts out again, and mapRefs rebuilds an entry over another reference type. Three things have to
 * be kept in step by hand: the order of the kinds in XDIE with the case numbers in dieTag, the
 * order of the fields in each record with the positional lists in mapRefs, and the field names
 * with the macro tables that generate reads and accessors.
 */
#pragma once
// The in-memory model of debugging-information entries: attribute values,
// subranges and variable locations, the 28 kinds of entry with their fields,
// the empty records that writers and the decoder start from, the tag of an
// entry, the per-field reads and accessors, the mapping of the references an
// entry holds, and the label of an entry in the entry graph.
//
// The model is generic over the reference type R by which one entry names
// another: graph nodes (RefDIE) while entries are built and written, entry
// offsets while they are read back. Kinds that can hold no reference are plain
// records.

#include "common/clang/endian.hpp"
#include "common/exception.hpp"
#include "common/options/internal.hpp"
#include "common/options/qualifier.hpp"
#include "common/shared_variant.hpp"
#include "common/show.hpp"
#include "file/dwarf/data.hpp"
#include "file/dwarf/expression.hpp"
#include "file/dwarf/tag.hpp"
#include "file/elf/data.hpp"
#include "object/formatter.hpp"
#include "object/rt_attr.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {

// ---------------------------------------------------------------------------
// Attribute values

struct DW_Value_String {
  // The wrapper gives the text a type of its own, so that a DW_Value tells a string from a block
  // even when both carry the same bytes.
  std::string value;
  friend bool operator==(const DW_Value_String&, const DW_Value_String&) = default;
};
// Signed and unsigned numbers are separate alternatives, and DW_Value compares the alternative
// before the content. DW_Value_Int{1} and DW_Value_UInt{1} are therefore unequal, although both
// stand for the number one.
struct DW_Value_Int {
  std::int64_t value = 0;
  friend bool operator==(const DW_Value_Int&, const DW_Value_Int&) = default;
};
// Takes the values above INT64_MAX that DW_Value_Int cannot hold, up to 18446744073709551615.
struct DW_Value_UInt {
  std::uint64_t value = 0;
  friend bool operator==(const DW_Value_UInt&, const DW_Value_UInt&) = default;
};
// Wrapping the bool keeps it from competing with the integer alternatives when a DW_Value is
// built: the caller names the wrapper, and no implicit conversion between bool and integers picks
// the alternative.
struct DW_Value_Bool {
  bool value = false;
  friend bool operator==(const DW_Value_Bool&, const DW_Value_Bool&) = default;
};
struct DW_Value_Block {
  common::Bytes value;
  friend bool operator==(const DW_Value_Block&, const DW_Value_Block&) = default;
};
// The reference itself is the value, so mapRefs passes it directly to the caller's function. The
// field has no initializer of its own: over RefDIE an empty record starts at node 0, which cannot
// be told from a real reference to node 0.
template <typename R> struct DW_Value_Reference {
  R value;
  friend bool operator==(const DW_Value_Reference&, const DW_Value_Reference&) = default;
};
// References can sit only inside the expression, so mapRefs descends into it instead of applying
// the function to the value as a whole.
template <typename R> struct DW_Value_Expr {
  XDwarfExpr<R> value;
  friend bool operator==(const DW_Value_Expr&, const DW_Value_Expr&) = default;
};
// An index and not an entry reference: mapRefs carries it over unchanged, and it keeps its meaning
// only together with the range lists of the same unit.
struct DW_Value_RangeListIndex {
  RangeListIndex value;
  friend bool operator==(const DW_Value_RangeListIndex&, const DW_Value_RangeListIndex&) = default;
};
// Kept apart from DW_Value_RangeListIndex because both come down to a std::int64_t: index 7 of the
// one table and index 7 of the other stay different values.
struct DW_Value_LocationListIndex {
  LocationListIndex value;
  friend bool operator==(const DW_Value_LocationListIndex&,
                         const DW_Value_LocationListIndex&) = default;
};

// Only the reference and expression alternatives depend on R. The other seven are the same types
// in DW_Value<R> and DW_Value<To>, which lets mapRefs return them as they are. A
// default-constructed DW_Value is an empty string, since that is the first alternative; absence is
// expressed by an optional around the value.
template <typename R>
using DW_Value = std::variant<DW_Value_String, DW_Value_Int, DW_Value_UInt, DW_Value_Bool,
                              DW_Value_Block, DW_Value_Reference<R>, DW_Value_Expr<R>,
                              DW_Value_RangeListIndex, DW_Value_LocationListIndex>;

// The value with f applied to every reference it holds.
template <typename F, typename R>
auto mapRefs(F&& f, const DW_Value<R>& v) -> DW_Value<std::invoke_result_t<F&, const R&>> {
  using To = std::invoke_result_t<F&, const R&>;
  // Visits the one alternative present and builds the same alternative over To. f is called as an
  // lvalue and never forwarded, since one expression may need it several times. It must return by
  // value, because To becomes the type of a field.
  return std::visit(
      [&](const auto& a) -> DW_Value<To> {
        using A = std::decay_t<decltype(a)>;
        // The choice is made at compile time because each branch is valid only for its own
        // alternative. The last branch serves the alternatives without R. A new alternative over R
        // without a branch of its own would fail to compile there when To differs from R, but
        // would pass with its references unmapped when the two are the same type.
        if constexpr (std::is_same_v<A, DW_Value_Reference<R>>)
          return DW_Value_Reference<To>{f(a.value)};
        else if constexpr (std::is_same_v<A, DW_Value_Expr<R>>)
          return DW_Value_Expr<To>{mapRefs(f, a.value)};
        else
          return a;
      },
      v);
}

// The value with x in place of every reference.
template <typename To, typename R> DW_Value<To> replaceRefs(const To& x, const DW_Value<R>& v) {
  // Works by mapping with a function that ignores its argument, so the result is built over the
  // type of x. A value that holds no reference keeps its content.
  return mapRefs([&](const R&) { return x; }, v);
}

// Writes the name of the alternative before its content, since the content alone would not tell
// DW_Value_Int from DW_Value_UInt.
template <typename R> void showsPrec(std::string& out, int prec, const DW_Value<R>& v) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, DW_Value_String>)
          common::showConstructor(out, prec, "DW_Value_String", a.value);
        else if constexpr (std::is_same_v<A, DW_Value_Int>)
          common::showConstructor(out, prec, "DW_Value_Int", a.value);
        else if constexpr (std::is_same_v<A, DW_Value_UInt>)
          common::showConstructor(out, prec, "DW_Value_UInt", a.value);
        else if constexpr (std::is_same_v<A, DW_Value_Bool>)
          common::showConstructor(out, prec, "DW_Value_Bool", a.value);
        else if constexpr (std::is_same_v<A, DW_Value_Block>) {
          // The block builds its text by hand because its bytes go through showBytesLiteral. The
          // lambda runs at once, so the whole text exists before showParen is called; a precedence
          // of appPrec or more asks for the parentheses.
          common::showParen(out, prec >= common::appPrec, [&] {
            std::string s = "DW_Value_Block ";
            common::showBytesLiteral(s, a.value);
            return s;
          }());
        } else if constexpr (std::is_same_v<A, DW_Value_Reference<R>>)
          common::showConstructor(out, prec, "DW_Value_Reference", a.value);
        else if constexpr (std::is_same_v<A, DW_Value_Expr<R>>)
          common::showConstructor(out, prec, "DW_Value_Expr", a.value);
        else if constexpr (std::is_same_v<A, DW_Value_RangeListIndex>)
          common::showConstructor(out, prec, "DW_Value_RangeListIndex", a.value);
        else
          common::showConstructor(out, prec, "DW_Value_LocationListIndex", a.value);
      },
      v);
}

// ---------------------------------------------------------------------------
// Subranges and variable locations

// One array dimension.
template <typename R> struct Subrange {
  std::optional<std::string> _subrange_name;
  // The only field that mapRefs hands to its function directly; the three bounds below go through
  // the DW_Value overload.
  std::optional<R> _subrange_type;
  // Sizes and strides are signed in bits and unsigned in bytes, here and in the entry kinds below.
  // Each unit has a field of its own and nothing here converts or compares them, so a record can
  // hold either, both or none.
  std::optional<std::int64_t> _subrange_bit_size;
  std::optional<std::uint64_t> _subrange_byte_size;
  std::optional<bool> _subrange_threads_scaled;
  std::optional<std::int64_t> _subrange_bit_stride;
  std::optional<std::uint64_t> _subrange_byte_stride;
  // A bound may be a constant, an expression or a reference to another entry, hence DW_Value
  // rather than a number. The extent can be given by the upper bound, which is inclusive, or by
  // the count: from a lower bound of 0, an upper bound of 9 and a count of 10 describe the same
  // dimension. The record accepts both and does not check that they agree.
  std::optional<DW_Value<R>> _subrange_lower_bound;
  std::optional<DW_Value<R>> _subrange_upper_bound;
  std::optional<DW_Value<R>> _subrange_count;
  // Absent and zero differ: a Subrange without a _subrange_count is unequal to one whose count
  // holds DW_Value_UInt{0}. The same goes for the optional fields of the entry kinds below, which
  // also compare member by member.
  friend bool operator==(const Subrange&, const Subrange&) = default;
};

// R cannot be deduced from an empty argument list, so callers name it, as in
// emptySubrange<RefDIE>(). The empty braces leave all ten fields absent.
template <typename R> Subrange<R> emptySubrange() { return {}; }

// Rebuilds the record over To. f sees the type first and then the lower bound, the upper bound and
// the count, because braced initialisers are evaluated from left to right. The order counts for a
// function with side effects, such as one that numbers the references as they come.
template <typename F, typename R>
auto mapRefs(F&& f, const Subrange<R>& s) -> Subrange<std::invoke_result_t<F&, const R&>> {
  using To = std::invoke_result_t<F&, const R&>;
  // Treats an absent bound apart, so that it stays absent over To instead of becoming a default
  // DW_Value, which would be an empty string.
  const auto bound = [&](const std::optional<DW_Value<R>>& b) -> std::optional<DW_Value<To>> {
    if (!b)
      return std::nullopt;
    return mapRefs(f, *b);
  };
  // Handled without the lambda, since this field is a bare R and not a DW_Value. Without a type, f
  // is not called and the result has none either.
  std::optional<To> type;
  if (s._subrange_type)
    type = f(*s._subrange_type);
  // The initialisers go by position, in the order of the fields of Subrange. Exchanging two of the
  // same type, such as the lower and the upper bound, would still compile; a field appended to the
  // record and left out here would come out empty.
  return Subrange<To>{s._subrange_name,
                      type,
                      s._subrange_bit_size,
                      s._subrange_byte_size,
                      s._subrange_threads_scaled,
                      s._subrange_bit_stride,
                      s._subrange_byte_stride,
                      bound(s._subrange_lower_bound),
                      bound(s._subrange_upper_bound),
                      bound(s._subrange_count)};
}

// Only references that are present turn into x. An absent type or bound stays absent, so the
// result still shows which fields were set.
template <typename To, typename R> Subrange<To> replaceRefs(const To& x, const Subrange<R>& s) {
  return mapRefs([&](const R&) { return x; }, s);
}

// Hands every field to showRecord, absent ones included. Each name is a literal beside its member,
// so renaming a member changes the output only if the literal is changed with it.
template <typename R> void showsPrec(std::string& out, int prec, const Subrange<R>& s) {
  using common::field;
  common::showRecord(out, prec, "Subrange", field("_subrange_name", s._subrange_name),
                     field("_subrange_type", s._subrange_type),
                     field("_subrange_bit_size", s._subrange_bit_size),
                     field("_subrange_byte_size", s._subrange_byte_size),
                     field("_subrange_threads_scaled", s._subrange_threads_scaled),
                     field("_subrange_bit_stride", s._subrange_bit_stride),
                     field("_subrange_byte_stride", s._subrange_byte_stride),
                     field("_subrange_lower_bound", s._subrange_lower_bound),
                     field("_subrange_upper_bound", s._subrange_upper_bound),
                     field("_subrange_count", s._subrange_count));
}

// The location written out as a single expression, whose references mapRefs can reach.
template <typename R> struct LocationExpr {
  XDwarfExpr<R> expr;
  friend bool operator==(const LocationExpr&, const LocationExpr&) = default;
};
// Holds an index and no expression, so references inside the list it names are not reached by
// mapping the variable that holds it.
struct LocationList {
  LocationListIndex index;
  friend bool operator==(const LocationList&, const LocationList&) = default;
};
// R can be deduced through this alias, since LocationExpr<R> is spelled in the variant. That lets
// the mapRefs, replaceRefs and showsPrec overloads below be called without naming R.
template <typename R> using VariableLocation = std::variant<LocationExpr<R>, LocationList>;

template <typename F, typename R>
auto mapRefs(F&& f, const VariableLocation<R>& l)
    -> VariableLocation<std::invoke_result_t<F&, const R&>> {
  using To = std::invoke_result_t<F&, const R&>;
  if (const auto* e = std::get_if<LocationExpr<R>>(&l))
    return LocationExpr<To>{mapRefs(f, e->expr)};
  // The variant has two alternatives and the first was ruled out above, so a list is left. It does
  // not depend on R and is wrapped unchanged in the variant over To.
  return std::get<LocationList>(l);
}

template <typename To, typename R>
VariableLocation<To> replaceRefs(const To& x, const VariableLocation<R>& l) {
  // x is captured by reference, which is enough because mapRefs calls the function before it
  // returns and keeps nothing of it.
  return mapRefs([&](const R&) { return x; }, l);
}

// For a list, the index is passed on and not the LocationList around it, so the wrapper's name
// appears once, as the constructor, with the LocationListIndex record as its argument.
template <typename R> void showsPrec(std::string& out, int prec, const VariableLocation<R>& l) {
  if (const auto* e = std::get_if<LocationExpr<R>>(&l))
    common::showConstructor(out, prec, "LocationExpr", e->expr);
  else
    common::showConstructor(out, prec, "LocationList", std::get<LocationList>(l).index);
}

// ---------------------------------------------------------------------------
// The kinds of entry

enum class VariableKind : std::uint8_t { VariableKind, FormalParameterKind, ConstantKind };
// Chooses among three tags for a DIE_Record in dieTag, as VariableKind does for a DIE_Variable.
// The order of the enumerators must match the names at the end of the header: ClassKind has the
// value 2 and its name stands at names[2].
enum class RecordKind : std::uint8_t { StructKind, UnionKind, ClassKind };
enum class EdgeKind : std::uint8_t { Child, RefEdge };

// A field that carries nothing.
struct NoContent {
  // Without members, two NoContent values are equal, so a std::optional<NoContent> says just one
  // thing: present or absent.
  friend bool operator==(const NoContent&, const NoContent&) = default;
};

using common::options::CodeModel;
using common::options::DataModel;
using common::options::Qualifier;
using common::options::Target;
using translator::Formatter;
using translator::RTAttr;
using translator::clang::Endian;

// Depends on R through _cu_segment alone; mapRefs copies the other eighteen fields as they are.
// Offsets and addresses are plain numbers in this record, so nothing in it follows when sections
// move or entries are renumbered.
template <typename R> struct DIE_CompileUnit {
  std::optional<std::uint64_t> _cu_addr_base;
  std::optional<std::uint64_t> _cu_base_types; // an entry offset, never mapped
  std::optional<std::string> _cu_comp_dir;
  std::optional<std::uint64_t> _cu_entry_pc;
  std::optional<std::uint64_t> _cu_identifier_case;
  // DWARF 5 lets this attribute be an address or a length counted from the low address. The field
  // keeps only the number, so the code that uses it has to know which of the two it is: for code
  // from 0x1000 to 0x1040 it may hold 0x1040 or 0x40.
  std::optional<std::uint64_t> _cu_high_pc;
  std::optional<DW_LANG> _cu_language;
  std::optional<std::uint64_t> _cu_low_pc;
  std::optional<std::uint64_t> _cu_macros;
  std::optional<bool> _cu_main_subprogram;
  std::optional<std::string> _cu_name;
  std::optional<std::string> _cu_producer;
  // Ranges are named by index here, and the index counts within the table that _cu_rnglists_base
  // locates.
  std::optional<RangeListIndex> _cu_ranges;
  std::optional<std::uint64_t> _cu_rnglists_base;
  std::optional<std::uint64_t> _cu_loclists_base;
  std::optional<XDwarfExpr<R>> _cu_segment;
  // Offset of the unit's line-number program in .debug_line.
  std::optional<std::uint64_t> _cu_stmt_list;
  std::optional<std::uint64_t> _cu_str_offsets_base;
  std::optional<bool> _cu_use_UTF8;
  friend bool operator==(const DIE_CompileUnit&, const DIE_CompileUnit&) = default;
};

// Without an R it is the same type in XDIE<RefDIE> and in XDIE<std::uint64_t>, so mapRefs hands it
// through its last branch. The same holds for the other plain records below.
struct DIE_InfoRoot {
  std::optional<DW_LANG> _infoRoot_language;
  friend bool operator==(const DIE_InfoRoot&, const DIE_InfoRoot&) = default;
};

// The list is optional as a whole: no list and a list of length zero are different values and
// compare unequal.
struct DIE_FragmentLineProgram {
  std::optional<std::vector<std::uint64_t>> _flp_offsets;
  friend bool operator==(const DIE_FragmentLineProgram&, const DIE_FragmentLineProgram&) = default;
};

// Carries no data; what matters is the kind, from which dieTag derives the tag. Its placeholder
// can be read but has no accessor.
struct DIE_Fragments {
  std::optional<NoContent> _frags_placeholder;
  friend bool operator==(const DIE_Fragments&, const DIE_Fragments&) = default;
};

// The entry of one section fragment.
struct DIE_Fragment {
  // The number refers to the section table of one ELF object, so it loses its meaning once the
  // entry is carried to an object with other sections.
  std::optional<elf::SectionIndex> _fs_section;
  std::optional<std::uint64_t> _fs_offset;
  std::optional<std::uint64_t> _fs_align;
  // Each of these flags has three states: absent, false and true. Testing the optional itself asks
  // whether the attribute is there, not whether it is true.
  std::optional<bool> _fs_root;
  std::optional<bool> _fs_reorder;
  std::optional<bool> _fs_noinit;
  std::optional<Qualifier> _fs_qualifier;
  friend bool operator==(const DIE_Fragment&, const DIE_Fragment&) = default;
};

struct DIE_RTAttributes {
  std::optional<std::vector<RTAttr>> _rt_attr;
  friend bool operator==(const DIE_RTAttributes&, const DIE_RTAttributes&) = default;
};

// A vector of pairs and not a map: order and repeated names are kept, and both count in the
// equality.
struct DIE_FormattersUsed {
  std::optional<std::vector<std::pair<std::string, Formatter>>> _formattersUsed;
  friend bool operator==(const DIE_FormattersUsed&, const DIE_FormattersUsed&) = default;
};

// The option settings an object was built with.
struct DIE_OptionSettings {
  // Each setting is optional, so an entry may record just some of them. Two entries are equal only
  // if the same settings are present with the same values; a missing setting does not match a
  // given one.
  std::optional<DataModel> _optsetting_dataModel;
  std::optional<CodeModel> _optsetting_codeModel;
  std::optional<std::string> _optsetting_core;
  std::optional<Target> _optsetting_target;
  std::optional<std::vector<Qualifier>> _optsetting_enabled_qualifiers;
  friend bool operator==(const DIE_OptionSettings&, const DIE_OptionSettings&) = default;
};

// Known as DW_TAG_require_symbols once dieTag has translated the kind.
struct DIE_Requires {
  std::optional<std::vector<std::string>> _rt_requires;
  friend bool operator==(const DIE_Requires&, const DIE_Requires&) = default;
};

// A type that refers to no other entry, so chains of type references can end here and mapRefs
// leaves it alone.
struct DIE_BaseType {
  std::optional<std::string> _type_name;
  std::optional<TypeEncoding> _type_encoding;
  std::optional<Endian> _type_endianity;
  std::optional<std::uint64_t> _type_byte_size;
  std::optional<std::int64_t> _type_bit_size;
  friend bool operator==(const DIE_BaseType&, const DIE_BaseType&) = default;
};

// Depends on R through the type pointed to. When that reference is absent the pointer names no
// target type, which is the usual DWARF form of void*.
template <typename R> struct DIE_PointerType {
  std::optional<std::string> _pointer_name;
  std::optional<R> _pointer_ref_type;
  std::optional<std::uint64_t> _pointer_align;
  std::optional<std::uint64_t> _pointer_byte_size;
  std::optional<std::int64_t> _pointer_bit_size;
  friend bool operator==(const DIE_PointerType&, const DIE_PointerType&) = default;
};

// Has the same fields as DIE_PointerType but stays a type of its own, since the alternative held
// in XDIE is what selects the tag.
template <typename R> struct DIE_ReferenceType {
  std::optional<std::string> _reference_name;
  std::optional<R> _reference_ref_type;
  std::optional<std::uint64_t> _reference_align;
  std::optional<std::uint64_t> _reference_byte_size;
  std::optional<std::int64_t> _reference_bit_size;
  friend bool operator==(const DIE_ReferenceType&, const DIE_ReferenceType&) = default;
};

// A type known by name only. C++ producers use this tag for decltype(nullptr).
struct DIE_UnspecifiedType {
  std::optional<std::string> _unspec_type_name;
  friend bool operator==(const DIE_UnspecifiedType&, const DIE_UnspecifiedType&) = default;
};

// Holds one qualifier per entry, so a type with several of them is a chain: const volatile int
// takes two of these entries, the first referring to the second and the second to int.
template <typename R> struct DIE_ModifierType {
  // Not optional, unlike the other two fields, because dieTag derives the tag from it.
  // emptyModifierTypeDIE sets it, and the field tables give it a read only.
  Qualifier _modifier = Qualifier::Const;
  std::optional<std::string> _modifier_name;
  std::optional<R> _modifier_type;
  friend bool operator==(const DIE_ModifierType&, const DIE_ModifierType&) = default;
};

// Parameters are not fields of this record, because DWARF makes them child entries. An absent
// return type stands for a function that returns nothing.
template <typename R> struct DIE_SubroutineType {
  std::optional<std::string> _subroutine_name;
  std::optional<R> _subroutine_return_type;
  std::optional<bool> _subroutine_prototyped;
  friend bool operator==(const DIE_SubroutineType&, const DIE_SubroutineType&) = default;
};

// Stands for the ellipsis of a parameter list. The tag says everything there is to say, so any two
// of these are equal.
struct DIE_UnspecifiedParameters {
  friend bool operator==(const DIE_UnspecifiedParameters&,
                         const DIE_UnspecifiedParameters&) = default;
};

template <typename R> struct DIE_Typedef {
  std::optional<std::string> _typedef_name;
  std::optional<R> _typedef_ref_type;
  friend bool operator==(const DIE_Typedef&, const DIE_Typedef&) = default;
};

// The dimensions are not fields here, since DWARF gives each one a child entry. The element type
// is a bare reference, while the last three fields are values that may hold references inside;
// mapRefs treats the two sorts with different helpers.
template <typename R> struct DIE_ArrayType {
  std::optional<std::string> _array_name;
  std::optional<ArrayOrdering> _array_ordering;
  std::optional<R> _array_elt_type;
  std::optional<std::int64_t> _array_bit_stride;
  std::optional<std::uint64_t> _array_byte_stride;
  std::optional<std::int64_t> _array_bit_size;
  std::optional<std::uint64_t> _array_byte_size;
  std::optional<DW_Value<R>> _array_allocated;
  std::optional<DW_Value<R>> _array_associated;
  std::optional<DW_Value<R>> _array_data_location;
  friend bool operator==(const DIE_ArrayType&, const DIE_ArrayType&) = default;
};

// Wraps a Subrange instead of repeating its fields, so one set of subrange accessors serves this
// kind and DIE_GenericSubrange. Changing a count therefore nests two calls: subrange_type_data on
// the entry and, in the function given to it, subrange_count on the Subrange.
template <typename R> struct DIE_SubrangeType {
  Subrange<R> _subrange_type_data;
  friend bool operator==(const DIE_SubrangeType&, const DIE_SubrangeType&) = default;
};

// The wrapped Subrange is always there, and an empty one stands for no attributes set; only the
// rank beside it can be absent as a whole.
template <typename R> struct DIE_GenericSubrange {
  Subrange<R> _generic_subrange_data;
  std::optional<DW_Value<R>> _generic_subrange_type_rank;
  friend bool operator==(const DIE_GenericSubrange&, const DIE_GenericSubrange&) = default;
};

// The enumerators are entries of their own in DWARF, so neither their names nor their values are
// found here. The reference names the underlying type.
template <typename R> struct DIE_EnumerationType {
  std::optional<std::string> _enum_type_name;
  std::optional<R> _enum_type_type;
  std::optional<std::int64_t> _enum_type_bit_size;
  std::optional<std::uint64_t> _enum_type_byte_size;
  std::optional<bool> _enum_type_class;
  std::optional<std::int64_t> _enum_type_bit_stride;
  std::optional<std::uint64_t> _enum_type_byte_stride;
  friend bool operator==(const DIE_EnumerationType&, const DIE_EnumerationType&) = default;
};

template <typename R> struct DIE_Enumerator {
  std::optional<std::string> _enumerator_name;
  // DW_Value keeps the signedness of the constant: -1 fits DW_Value_Int, while
  // 18446744073709551615 needs DW_Value_UInt.
  std::optional<DW_Value<R>> _enumerator_const_value;
  friend bool operator==(const DIE_Enumerator&, const DIE_Enumerator&) = default;
};

// One record type serves structs, unions and classes, which share all their fields; _record_kind
// alone decides the tag.
template <typename R> struct DIE_Record {
  // Unlike the kind of a variable or of a modifier type, this one has an accessor, so a struct
  // entry can be turned into a class entry with record_kind and keep its other fields.
  RecordKind _record_kind = RecordKind::StructKind;
  std::optional<std::string> _record_name;
  std::optional<bool> _record_export_symbols;
  std::optional<std::int64_t> _record_bit_size;
  std::optional<std::uint64_t> _record_byte_size;
  std::optional<bool> _record_declaration;
  // In DWARF a completed type refers this way to the entry of its earlier declaration.
  std::optional<R> _record_specification;
  std::optional<CallingConvention> _record_calling_convention;
  friend bool operator==(const DIE_Record&, const DIE_Record&) = default;
};

template <typename R> struct DIE_Member {
  std::optional<std::string> _member_name;
  std::optional<R> _member_type;
  std::optional<Accessibility> _member_accessibility;
  std::optional<bool> _member_mutable;
  // A plain number: a member whose place takes an expression to compute does not fit this field.
  std::optional<std::uint64_t> _member_data_member_location;
  // Counts bits from the start of the containing record, not from the start of a byte or storage
  // unit. A bit-field that begins 3 bits into byte 4 has the offset 4 * 8 + 3 = 35.
  std::optional<std::uint64_t> _member_data_bit_offset;
  std::optional<std::uint64_t> _member_byte_size;
  std::optional<std::int64_t> _member_bit_size;
  friend bool operator==(const DIE_Member&, const DIE_Member&) = default;
};

// Variables, formal parameters and constants share this record, so a function written for one of
// them also accepts the other two unless it looks at _variable_kind.
template <typename R> struct DIE_Variable {
  VariableKind _variable_kind = VariableKind::VariableKind;
  std::optional<std::string> _variable_name;
  std::optional<R> _variable_type;
  std::optional<bool> _variable_external;
  std::optional<bool> _variable_declaration;
  // DWARF describes a mere declaration, or a variable that was optimised away, without a location,
  // so an absent field is a normal case that readers have to expect.
  std::optional<VariableLocation<R>> _variable_location;
  std::optional<XDwarfExpr<R>> _variable_segment;
  std::optional<AddressClass> _variable_address_class;
  // A definition outside its class or namespace refers here to the entry of the declaration. It is
  // the second bare reference of the record beside _variable_type, and mapRefs maps each of them
  // separately.
  std::optional<R> _variable_specification;
  std::optional<bool> _variable_parameter;
  std::optional<bool> _variable_optional;
  std::optional<DW_Value<R>> _variable_default_value;
  // Holds the value itself, for an object that is a known constant and needs no place in memory.
  std::optional<DW_Value<R>> _variable_const_value;
  std::optional<Endian> _variable_endianity;
  std::optional<bool> _variable_const_expr;
  std::optional<std::string> _variable_linkage_name;
  friend bool operator==(const DIE_Variable&, const DIE_Variable&) = default;
};

template <typename R> struct DIE_SubProgram {
  std::optional<std::string> _sub_program_name;
  // The return type; as in DIE_SubroutineType, a function that returns nothing has none.
  std::optional<R> _sub_program_type;
  std::optional<bool> _sub_program_external;
  std::optional<bool> _sub_program_declaration;
  std::optional<CallingConvention> _sub_program_calling_convention;
  std::optional<bool> _sub_program_prototyped;
  std::optional<bool> _sub_program_noreturn;
  // An expression here, whereas DIE_CompileUnit and DIE_LexicalBlock keep their entry address as a
  // number. mapRefs therefore has to go into this one and merely copies the other two.
  std::optional<XDwarfExpr<R>> _sub_program_entry_pc;
  std::optional<XDwarfExpr<R>> _sub_program_segment;
  // Locations of local variables that are given relative to the frame start from the result of
  // this expression.
  std::optional<XDwarfExpr<R>> _sub_program_framebase;
  friend bool operator==(const DIE_SubProgram&, const DIE_SubProgram&) = default;
};

template <typename R> struct DIE_LexicalBlock {
  std::optional<std::string> _lexical_block_name;
  std::optional<std::uint64_t> _lexical_block_entry_pc;
  std::optional<std::uint64_t> _lexical_block_high_pc;
  std::optional<std::uint64_t> _lexical_block_low_pc;
  // A block whose code lies in several separate pieces needs a range list, while one connected
  // piece is described by its low and high pc. The record checks neither that one of the two forms
  // is present nor that only one is.
  std::optional<RangeListIndex> _lexical_block_ranges;
  std::optional<XDwarfExpr<R>> _lexical_block_segment;
  friend bool operator==(const DIE_LexicalBlock&, const DIE_LexicalBlock&) = default;
};

// The entry that stands for no entry.
struct DIE_NoDIE {
  // The last alternative of XDIE, with index 27, for which dieTag has no case of its own.
  friend bool operator==(const DIE_NoDIE&, const DIE_NoDIE&) = default;
};

// An entry: one of the 28 kinds. Its copies, moves, destructor and equality
// are compiled once, in die.cpp, for the reference types below.
template <typename R>
using XDIE =
    common::SharedVariant<DIE_CompileUnit<R>, DIE_InfoRoot, DIE_FragmentLineProgram, DIE_Fragments,
                          DIE_Fragment, DIE_RTAttributes, DIE_FormattersUsed, DIE_OptionSettings,
                          DIE_Requires, DIE_BaseType, DIE_PointerType<R>, DIE_ReferenceType<R>,
                          DIE_UnspecifiedType, DIE_ModifierType<R>, DIE_SubroutineType<R>,
                          DIE_UnspecifiedParameters, DIE_Typedef<R>, DIE_ArrayType<R>,
                          DIE_SubrangeType<R>, DIE_GenericSubrange<R>, DIE_EnumerationType<R>,
                          DIE_Enumerator<R>, DIE_Record<R>, DIE_Member<R>, DIE_Variable<R>,
                          DIE_SubProgram<R>, DIE_LexicalBlock<R>, DIE_NoDIE>;

} // namespace vornale::file::dwarf

// The entries of the graph (RefDIE) and of read-back sections (offsets).
namespace vornale {
// die.cpp repeats these four lines with an empty first argument. Both lists have to name the same
// types, so a further reference type for entries is added in both places.
VORNALE_SHARED_VARIANT(extern, file::dwarf::XDIE<file::dwarf::RefDIE>);
VORNALE_SHARED_VARIANT_EQUALITY(extern, file::dwarf::XDIE<file::dwarf::RefDIE>);
VORNALE_SHARED_VARIANT(extern, file::dwarf::XDIE<std::uint64_t>);
VORNALE_SHARED_VARIANT_EQUALITY(extern, file::dwarf::XDIE<std::uint64_t>);
} // namespace vornale

namespace vornale::file::dwarf {

// ---------------------------------------------------------------------------
// Empty records

template <typename R> XDIE<R> emptyCompileUnit() { return DIE_CompileUnit<R>{}; }
// R appears only in the return type here, so each caller names it, as in emptyInfoRoot<RefDIE>().
// The result is already wrapped in XDIE, so the field accessors below apply to it directly.
template <typename R> XDIE<R> emptyInfoRoot() { return DIE_InfoRoot{}; }
template <typename R> XDIE<R> emptyFragmentLineProgram() { return DIE_FragmentLineProgram{}; }
template <typename R> XDIE<R> emptyFragmentsDIE() { return DIE_Fragments{}; }
template <typename R> XDIE<R> emptyFragmentDIE() { return DIE_Fragment{}; }
template <typename R> XDIE<R> emptyRTAttributes() { return DIE_RTAttributes{}; }
template <typename R> XDIE<R> emptyFormattersUsed() { return DIE_FormattersUsed{}; }
template <typename R> XDIE<R> emptyOptionSettings() { return DIE_OptionSettings{}; }
template <typename R> XDIE<R> emptyRequires() { return DIE_Requires{}; }
template <typename R> XDIE<R> emptyBaseType() { return DIE_BaseType{}; }
template <typename R> XDIE<R> emptyPointerType() { return DIE_PointerType<R>{}; }
template <typename R> XDIE<R> emptyReferenceType() { return DIE_ReferenceType<R>{}; }
template <typename R> XDIE<R> emptyUnspecifiedType() { return DIE_UnspecifiedType{}; }
// No qualifier is neutral, so the caller must give one; the two nullopt are the name and the type,
// in field order. Any Qualifier is accepted here, and one without a tag shows only when dieTag is
// called.
template <typename R> XDIE<R> emptyModifierTypeDIE(Qualifier q) {
  return DIE_ModifierType<R>{q, std::nullopt, std::nullopt};
}
template <typename R> XDIE<R> emptySubroutineType() { return DIE_SubroutineType<R>{}; }
template <typename R> XDIE<R> emptyUnspecifiedParameters() { return DIE_UnspecifiedParameters{}; }
template <typename R> XDIE<R> emptyTypedef() { return DIE_Typedef<R>{}; }
template <typename R> XDIE<R> emptyArrayType() { return DIE_ArrayType<R>{}; }
template <typename R> XDIE<R> emptySubrangeType() {
  // The absent fields lie one level down, inside the Subrange, which is itself present from the
  // start.
  return DIE_SubrangeType<R>{emptySubrange<R>()};
}
template <typename R> XDIE<R> emptyGenericSubrange() {
  return DIE_GenericSubrange<R>{emptySubrange<R>(), std::nullopt};
}
template <typename R> XDIE<R> emptyEnumerationType() { return DIE_EnumerationType<R>{}; }
template <typename R> XDIE<R> emptyEnumerator() { return DIE_Enumerator<R>{}; }
template <typename R> XDIE<R> emptyRecordDIE(RecordKind k) {
  // Starts with all optional fields absent and then sets the kind by name, so this function does
  // not depend on the order of the fields.
  DIE_Record<R> d{};
  d._record_kind = k;
  return d;
}
template <typename R> XDIE<R> emptyMemberDIE() { return DIE_Member<R>{}; }
// Common part of the three functions that follow, each of which fixes one kind. Since
// variable_kind has no accessor, the kind has to be right at this point.
template <typename R> XDIE<R> emptyVariableDIE(VariableKind k) {
  DIE_Variable<R> d{};
  d._variable_kind = k;
  return d;
}
template <typename R> XDIE<R> emptyVariable() {
  return emptyVariableDIE<R>(VariableKind::VariableKind);
}
// The result is still a DIE_Variable, so the variable accessors work on it: variable_name sets the
// name of a parameter just as it sets that of a variable.
template <typename R> XDIE<R> emptyFormalParameter() {
  return emptyVariableDIE<R>(VariableKind::FormalParameterKind);
}
template <typename R> XDIE<R> emptyConstant() {
  return emptyVariableDIE<R>(VariableKind::ConstantKind);
}
template <typename R> XDIE<R> emptySubProgram() { return DIE_SubProgram<R>{}; }
template <typename R> XDIE<R> emptyLexicalBlock() { return DIE_LexicalBlock<R>{}; }

// ---------------------------------------------------------------------------
// Tags

namespace die_detail {
// The attribute matters to dieTag: it tells the compiler that no path flows off the end of a
// function that must return a DW_Tag.
[[noreturn]] void noTagForNoDIE();
[[noreturn]] void noTagForModifier();
} // namespace die_detail

// The tag of an entry. DIE_NoDIE and a modifier type of a qualifier other
// than the four C type qualifiers have none: internal errors.
template <typename R> DW_Tag dieTag(const XDIE<R>& d) {
  using T = DW_Tag;
  // The case numbers are positions in the XDIE list, counted from 0: DIE_CompileUnit is 0,
  // DIE_Typedef is 16 and DIE_NoDIE is 27. A kind inserted in the middle shifts all that follow,
  // and the compiler does not notice, because the cases are bare numbers. The list and this switch
  // have to be changed together.
  switch (d.index()) {
  case 0: return T::DW_TAG_compile_unit;
  case 1: return T::DW_TAG_vendor_info_root;
  case 2: return T::DW_TAG_fragment_line_program;
  case 3: return T::DW_TAG_fragments;
  case 4: return T::DW_TAG_fragment;
  case 5: return T::DW_TAG_rt_attributes;
  case 6: return T::DW_TAG_formatters_used;
  case 7: return T::DW_TAG_option_settings;
  case 8: return T::DW_TAG_require_symbols;
  case 9: return T::DW_TAG_base_type;
  case 10: return T::DW_TAG_pointer_type;
  case 11: return T::DW_TAG_reference_type;
  case 12: return T::DW_TAG_unspecified_type;
  case 13:
    // The kind alone does not settle the tag here, so the record is opened. std::get fits only
    // while DIE_ModifierType is at index 13; with another kind there it would throw
    // std::bad_variant_access.
    switch (std::get<DIE_ModifierType<R>>(d)._modifier) {
    case Qualifier::Const: return T::DW_TAG_const_type;
    case Qualifier::Restrict: return T::DW_TAG_restrict_type;
    case Qualifier::Volatile: return T::DW_TAG_volatile_type;
    case Qualifier::Atomic: return T::DW_TAG_atomic_type;
    // Does not return, so control cannot run on into case 14 and call the entry a subroutine type.
    default: die_detail::noTagForModifier();
    }
  case 14: return T::DW_TAG_subroutine_type;
  case 15: return T::DW_TAG_unspecified_parameters;
  case 16: return T::DW_TAG_typedef;
  case 17: return T::DW_TAG_array_type;
  case 18: return T::DW_TAG_subrange_type;
  case 19: return T::DW_TAG_generic_subrange;
  case 20: return T::DW_TAG_enumeration_type;
  case 21: return T::DW_TAG_enumerator;
  case 22:
    switch (std::get<DIE_Record<R>>(d)._record_kind) {
    case RecordKind::StructKind: return T::DW_TAG_structure_type;
    case RecordKind::UnionKind: return T::DW_TAG_union_type;
    case RecordKind::ClassKind: return T::DW_TAG_class_type;
    }
    // Reached only with a RecordKind outside the three enumerators, such as one cast from another
    // number; it then ends in the internal error at the bottom. Having no default lets a compiler
    // warn when an enumerator is added without a case.
    break;
  case 23: return T::DW_TAG_member;
  case 24:
    switch (std::get<DIE_Variable<R>>(d)._variable_kind) {
    case VariableKind::VariableKind: return T::DW_TAG_variable;
    case VariableKind::FormalParameterKind: return T::DW_TAG_formal_parameter;
    case VariableKind::ConstantKind: return T::DW_TAG_constant;
    }
    break;
  case 25: return T::DW_TAG_subprogram;
  case 26: return T::DW_TAG_lexical_block;
  default: break;
  }
  // Reached for DIE_NoDIE, for an index without a case, and for a record or variable kind that
  // matched none of its enumerators.
  die_detail::noTagForNoDIE();
}

// ---------------------------------------------------------------------------
// Field reads and accessors

// Every field of every kind: its kind (spelled over R) and its name without
// the leading underscore. A read `_name` returns the field of an entry of its
// kind and is an internal error for any other kind; the accessor `name`
// applies a function to the field of an entry of its kind and returns every
// other entry unchanged.
#define VORNALE_DIE_FIELDS_WITH_ACCESSOR(X)                                                        \
  X(DIE_CompileUnit<R>, cu_addr_base)                                                              \
  X(DIE_CompileUnit<R>, cu_base_types)                                                             \
  X(DIE_CompileUnit<R>, cu_comp_dir)                                                               \
  X(DIE_CompileUnit<R>, cu_entry_pc)                                                               \
  X(DIE_CompileUnit<R>, cu_identifier_case)                                                        \
  X(DIE_CompileUnit<R>, cu_high_pc)                                                                \
  X(DIE_CompileUnit<R>, cu_language)                                                               \
  X(DIE_CompileUnit<R>, cu_low_pc)                                                                 \
  X(DIE_CompileUnit<R>, cu_macros)                                                                 \
  X(DIE_CompileUnit<R>, cu_main_subprogram)                                                        \
  X(DIE_CompileUnit<R>, cu_name)                                                                   \
  X(DIE_CompileUnit<R>, cu_producer)                                                               \
  X(DIE_CompileUnit<R>, cu_ranges)                                                                 \
  X(DIE_CompileUnit<R>, cu_rnglists_base)                                                          \
  X(DIE_CompileUnit<R>, cu_loclists_base)                                                          \
  X(DIE_CompileUnit<R>, cu_segment)                                                                \
  X(DIE_CompileUnit<R>, cu_stmt_list)                                                              \
  X(DIE_CompileUnit<R>, cu_str_offsets_base)                                                       \
  X(DIE_CompileUnit<R>, cu_use_UTF8)                                                               \
  X(DIE_InfoRoot, infoRoot_language)                                                               \
  X(DIE_FragmentLineProgram, flp_offsets)                                                          \
  X(DIE_Fragment, fs_section)                                                                      \
  X(DIE_Fragment, fs_offset)                                                                       \
  X(DIE_Fragment, fs_align)                                                                        \
  X(DIE_Fragment, fs_root)                                                                         \
  X(DIE_Fragment, fs_reorder)                                                                      \
  X(DIE_Fragment, fs_noinit)                                                                       \
  X(DIE_Fragment, fs_qualifier)                                                                    \
  X(DIE_RTAttributes, rt_attr)                                                                     \
  X(DIE_FormattersUsed, formattersUsed)                                                            \
  X(DIE_OptionSettings, optsetting_dataModel)                                                      \
  X(DIE_OptionSettings, optsetting_codeModel)                                                      \
  X(DIE_OptionSettings, optsetting_core)                                                           \
  X(DIE_OptionSettings, optsetting_target)                                                         \
  X(DIE_OptionSettings, optsetting_enabled_qualifiers)                                             \
  X(DIE_Requires, rt_requires)                                                                     \
  X(DIE_BaseType, type_name)                                                                       \
  X(DIE_BaseType, type_encoding)                                                                   \
  X(DIE_BaseType, type_endianity)                                                                  \
  X(DIE_BaseType, type_byte_size)                                                                  \
  X(DIE_BaseType, type_bit_size)                                                                   \
  X(DIE_PointerType<R>, pointer_name)                                                              \
  X(DIE_PointerType<R>, pointer_ref_type)                                                          \
  X(DIE_PointerType<R>, pointer_align)                                                             \
  X(DIE_PointerType<R>, pointer_byte_size)                                                         \
  X(DIE_PointerType<R>, pointer_bit_size)                                                          \
  X(DIE_ReferenceType<R>, reference_name)                                                          \
  X(DIE_ReferenceType<R>, reference_ref_type)                                                      \
  X(DIE_ReferenceType<R>, reference_align)                                                         \
  X(DIE_ReferenceType<R>, reference_byte_size)                                                     \
  X(DIE_ReferenceType<R>, reference_bit_size)                                                      \
  X(DIE_UnspecifiedType, unspec_type_name)                                                         \
  X(DIE_ModifierType<R>, modifier_name)                                                            \
  X(DIE_ModifierType<R>, modifier_type)                                                            \
  X(DIE_SubroutineType<R>, subroutine_name)                                                        \
  X(DIE_SubroutineType<R>, subroutine_return_type)                                                 \
  X(DIE_SubroutineType<R>, subroutine_prototyped)                                                  \
  X(DIE_Typedef<R>, typedef_name)                                                                  \
  X(DIE_Typedef<R>, typedef_ref_type)                                                              \
  X(DIE_ArrayType<R>, array_name)                                                                  \
  X(DIE_ArrayType<R>, array_ordering)                                                              \
  X(DIE_ArrayType<R>, array_elt_type)                                                              \
  X(DIE_ArrayType<R>, array_bit_stride)                                                            \
  X(DIE_ArrayType<R>, array_byte_stride)                                                           \
  X(DIE_ArrayType<R>, array_bit_size)                                                              \
  X(DIE_ArrayType<R>, array_byte_size)                                                             \
  X(DIE_ArrayType<R>, array_allocated)                                                             \
  X(DIE_ArrayType<R>, array_associated)                                                            \
  X(DIE_ArrayType<R>, array_data_location)                                                         \
  X(DIE_SubrangeType<R>, subrange_type_data)                                                       \
  X(DIE_GenericSubrange<R>, generic_subrange_data)                                                 \
  X(DIE_GenericSubrange<R>, generic_subrange_type_rank)                                            \
  X(DIE_EnumerationType<R>, enum_type_name)                                                        \
  X(DIE_EnumerationType<R>, enum_type_type)                                                        \
  X(DIE_EnumerationType<R>, enum_type_bit_size)                                                    \
  X(DIE_EnumerationType<R>, enum_type_byte_size)                                                   \
  X(DIE_EnumerationType<R>, enum_type_class)                                                       \
  X(DIE_EnumerationType<R>, enum_type_bit_stride)                                                  \
  X(DIE_EnumerationType<R>, enum_type_byte_stride)                                                 \
  X(DIE_Enumerator<R>, enumerator_name)                                                            \
  X(DIE_Enumerator<R>, enumerator_const_value)                                                     \
  X(DIE_Record<R>, record_kind)                                                                    \
  X(DIE_Record<R>, record_name)                                                                    \
  X(DIE_Record<R>, record_export_symbols)                                                          \
  X(DIE_Record<R>, record_bit_size)                                                                \
  X(DIE_Record<R>, record_byte_size)                                                               \
  X(DIE_Record<R>, record_declaration)                                                             \
  X(DIE_Record<R>, record_specification)                                                           \
  X(DIE_Record<R>, record_calling_convention)                                                      \
  X(DIE_Member<R>, member_name)                                                                    \
  X(DIE_Member<R>, member_type)                                                                    \
  X(DIE_Member<R>, member_accessibility)                                                           \
  X(DIE_Member<R>, member_mutable)                                                                 \
  X(DIE_Member<R>, member_data_member_location)                                                    \
  X(DIE_Member<R>, member_data_bit_offset)                                                         \
  X(DIE_Member<R>, member_byte_size)                                                               \
  X(DIE_Member<R>, member_bit_size)                                                                \
  X(DIE_Variable<R>, variable_name)                                                                \
  X(DIE_Variable<R>, variable_type)                                                                \
  X(DIE_Variable<R>, variable_external)                                                            \
  X(DIE_Variable<R>, variable_declaration)                                                         \
  X(DIE_Variable<R>, variable_location)                                                            \
  X(DIE_Variable<R>, variable_segment)                                                             \
  X(DIE_Variable<R>, variable_address_class)                                                       \
  X(DIE_Variable<R>, variable_specification)                                                       \
  X(DIE_Variable<R>, variable_parameter)                                                           \
  X(DIE_Variable<R>, variable_optional)                                                            \
  X(DIE_Variable<R>, variable_default_value)                                                       \
  X(DIE_Variable<R>, variable_const_value)                                                         \
  X(DIE_Variable<R>, variable_endianity)                                                           \
  X(DIE_Variable<R>, variable_const_expr)                                                          \
  X(DIE_Variable<R>, variable_linkage_name)                                                        \
  X(DIE_SubProgram<R>, sub_program_name)                                                           \
  X(DIE_SubProgram<R>, sub_program_type)                                                           \
  X(DIE_SubProgram<R>, sub_program_external)                                                       \
  X(DIE_SubProgram<R>, sub_program_declaration)                                                    \
  X(DIE_SubProgram<R>, sub_program_calling_convention)                                             \
  X(DIE_SubProgram<R>, sub_program_prototyped)                                                     \
  X(DIE_SubProgram<R>, sub_program_noreturn)                                                       \
  X(DIE_SubProgram<R>, sub_program_entry_pc)                                                       \
  X(DIE_SubProgram<R>, sub_program_segment)                                                        \
  X(DIE_SubProgram<R>, sub_program_framebase)                                                      \
  X(DIE_LexicalBlock<R>, lexical_block_name)                                                       \
  X(DIE_LexicalBlock<R>, lexical_block_entry_pc)                                                   \
  X(DIE_LexicalBlock<R>, lexical_block_high_pc)                                                    \
  X(DIE_LexicalBlock<R>, lexical_block_low_pc)                                                     \
  X(DIE_LexicalBlock<R>, lexical_block_ranges)                                                     \
  X(DIE_LexicalBlock<R>, lexical_block_segment)

// The three fields that have a read but no accessor: the kind of a variable
// and of a modifier type changes only by rebuilding the entry.
#define VORNALE_DIE_FIELDS_WITHOUT_ACCESSOR(X)                                                     \
  X(DIE_Fragments, frags_placeholder)                                                              \
  X(DIE_ModifierType<R>, modifier)                                                                 \
  X(DIE_Variable<R>, variable_kind)

// Makes the function that reads one field. Kind is pasted in as text, so the R in it is the
// template parameter declared here, and a plain kind such as DIE_InfoRoot simply leaves it unused.
// The table entry cu_name yields _cu_name(d), which returns k->_cu_name. The result is a reference
// into d and is valid only while that entry lives, so the field of a temporary entry must be
// copied if it is to be kept.
#define VORNALE_DIE_FIELD_READ(Kind, name)                                                         \
  template <typename R> const auto& _##name(const XDIE<R>& d) {                                    \
    if (const auto* k = std::get_if<Kind>(&d))                                                     \
      return k->_##name;                                                                           \
    common::noMatchInRecordSelector("_" #name);                                                    \
  }

// Makes the function that returns a changed copy. f receives the field as stored, which for most
// fields is the whole optional, and is called even when that is empty; its result is assigned to
// the copy. With an f that returns 16, cu_low_pc gives a compile unit whose _cu_low_pc is 16,
// while for a DIE_BaseType f is not called at all. d stays as it was, so a caller that drops the
// result loses the change.
#define VORNALE_DIE_FIELD_ACCESSOR(Kind, name)                                                     \
  template <typename R, typename F> XDIE<R> name(const XDIE<R>& d, F&& f) {                        \
    if (const auto* k = std::get_if<Kind>(&d)) {                                                   \
      Kind copy = *k;                                                                              \
      copy._##name = std::forward<F>(f)(k->_##name);                                               \
      return copy;                                                                                 \
    }                                                                                              \
    return d;                                                                                      \
  }

// The first table is expanded twice, for the reads and for the accessors, so the two functions of
// a field cannot disagree on its kind or name. The second is expanded for reads only: _modifier(d)
// exists and modifier(d, f) does not. A new field gets its functions from one added line in a
// table, but mapRefs has to be extended by hand.
VORNALE_DIE_FIELDS_WITH_ACCESSOR(VORNALE_DIE_FIELD_READ)
VORNALE_DIE_FIELDS_WITHOUT_ACCESSOR(VORNALE_DIE_FIELD_READ)
VORNALE_DIE_FIELDS_WITH_ACCESSOR(VORNALE_DIE_FIELD_ACCESSOR)

#undef VORNALE_DIE_FIELD_READ
#undef VORNALE_DIE_FIELD_ACCESSOR

// The accessors of the subrange fields: f applied to the field as stored.
#define VORNALE_SUBRANGE_ACCESSOR(name)                                                            \
  template <typename R, typename F> Subrange<R> name(const Subrange<R>& s, F&& f) {                \
    Subrange<R> copy = s;                                                                          \
    copy._##name = std::forward<F>(f)(s._##name);                                                  \
    return copy;                                                                                   \
  }
VORNALE_SUBRANGE_ACCESSOR(subrange_name)
VORNALE_SUBRANGE_ACCESSOR(subrange_type)
VORNALE_SUBRANGE_ACCESSOR(subrange_bit_size)
VORNALE_SUBRANGE_ACCESSOR(subrange_byte_size)
VORNALE_SUBRANGE_ACCESSOR(subrange_threads_scaled)
VORNALE_SUBRANGE_ACCESSOR(subrange_bit_stride)
VORNALE_SUBRANGE_ACCESSOR(subrange_byte_stride)
VORNALE_SUBRANGE_ACCESSOR(subrange_lower_bound)
VORNALE_SUBRANGE_ACCESSOR(subrange_upper_bound)
VORNALE_SUBRANGE_ACCESSOR(subrange_count)
#undef VORNALE_SUBRANGE_ACCESSOR

// ---------------------------------------------------------------------------
// Mapping the references of an entry

// The entry with f applied to every reference it holds; fields without
// references are carried over unchanged.
template <typename F, typename R>
auto mapRefs(F&& f, const XDIE<R>& d) -> XDIE<std::invoke_result_t<F&, const R&>> {
  using To = std::invoke_result_t<F&, const R&>;
  // For fields that are a bare R. An absent reference stays absent, and f is not called for it.
  const auto ref = [&](const std::optional<R>& r) -> std::optional<To> {
    if (!r)
      return std::nullopt;
    return f(*r);
  };
  // For fields that may have references inside. The type of *o selects the overload of mapRefs:
  // DW_Value, XDwarfExpr or VariableLocation. The return type is written out because nullopt and
  // the mapped value would otherwise be deduced as two different types. The *o inside decltype is
  // not evaluated, so an empty optional does no harm there.
  const auto some = [&](const auto& o) -> std::optional<decltype(mapRefs(f, *o))> {
    if (!o)
      return std::nullopt;
    return mapRefs(f, *o);
  };
  // Sixteen kinds depend on R and have a branch each, because a record over R does not convert to
  // one over To and has to be built anew.
  return std::visit(
      [&](const auto& k) -> XDIE<To> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, DIE_CompileUnit<R>>) {
          // Filled by position in the order of the fields of the record, as in the branches below.
          // Neighbours of equal type, such as _cu_rnglists_base and _cu_loclists_base, can be
          // exchanged here without a complaint from the compiler, and an initialiser missing at
          // the end gives an empty field.
          return DIE_CompileUnit<To>{k._cu_addr_base,
                                     k._cu_base_types,
                                     k._cu_comp_dir,
                                     k._cu_entry_pc,
                                     k._cu_identifier_case,
                                     k._cu_high_pc,
                                     k._cu_language,
                                     k._cu_low_pc,
                                     k._cu_macros,
                                     k._cu_main_subprogram,
                                     k._cu_name,
                                     k._cu_producer,
                                     k._cu_ranges,
                                     k._cu_rnglists_base,
                                     k._cu_loclists_base,
                                     some(k._cu_segment),
                                     k._cu_stmt_list,
                                     k._cu_str_offsets_base,
                                     k._cu_use_UTF8};
        } else if constexpr (std::is_same_v<K, DIE_PointerType<R>>) {
          // If a pointer entry refers to node 7 and f turns node 7 into the offset 0x2a, the
          // result is a DIE_PointerType<std::uint64_t> that refers to 0x2a, with name, alignment
          // and sizes as before.
          return DIE_PointerType<To>{k._pointer_name, ref(k._pointer_ref_type), k._pointer_align,
                                     k._pointer_byte_size, k._pointer_bit_size};
        } else if constexpr (std::is_same_v<K, DIE_ReferenceType<R>>) {
          return DIE_ReferenceType<To>{k._reference_name, ref(k._reference_ref_type),
                                       k._reference_align, k._reference_byte_size,
                                       k._reference_bit_size};
        } else if constexpr (std::is_same_v<K, DIE_ModifierType<R>>) {
          // The qualifier goes along although it is no reference, since dieTag must give the
          // mapped entry the same tag.
          return DIE_ModifierType<To>{k._modifier, k._modifier_name, ref(k._modifier_type)};
        } else if constexpr (std::is_same_v<K, DIE_SubroutineType<R>>) {
          return DIE_SubroutineType<To>{k._subroutine_name, ref(k._subroutine_return_type),
                                        k._subroutine_prototyped};
        } else if constexpr (std::is_same_v<K, DIE_Typedef<R>>) {
          return DIE_Typedef<To>{k._typedef_name, ref(k._typedef_ref_type)};
        } else if constexpr (std::is_same_v<K, DIE_ArrayType<R>>) {
          // f meets the element type first and then the allocated, associated and data-location
          // values, in the order in which the braces are evaluated.
          return DIE_ArrayType<To>{k._array_name,
                                   k._array_ordering,
                                   ref(k._array_elt_type),
                                   k._array_bit_stride,
                                   k._array_byte_stride,
                                   k._array_bit_size,
                                   k._array_byte_size,
                                   some(k._array_allocated),
                                   some(k._array_associated),
                                   some(k._array_data_location)};
        } else if constexpr (std::is_same_v<K, DIE_SubrangeType<R>>) {
          // Uses the overload for Subrange without a test for absence, since the wrapped record is
          // always present; its absent fields are handled inside that overload.
          return DIE_SubrangeType<To>{mapRefs(f, k._subrange_type_data)};
        } else if constexpr (std::is_same_v<K, DIE_GenericSubrange<R>>) {
          return DIE_GenericSubrange<To>{mapRefs(f, k._generic_subrange_data),
                                         some(k._generic_subrange_type_rank)};
        } else if constexpr (std::is_same_v<K, DIE_EnumerationType<R>>) {
          return DIE_EnumerationType<To>{k._enum_type_name,       ref(k._enum_type_type),
                                         k._enum_type_bit_size,   k._enum_type_byte_size,
                                         k._enum_type_class,      k._enum_type_bit_stride,
                                         k._enum_type_byte_stride};
        } else if constexpr (std::is_same_v<K, DIE_Enumerator<R>>) {
          return DIE_Enumerator<To>{k._enumerator_name, some(k._enumerator_const_value)};
        } else if constexpr (std::is_same_v<K, DIE_Record<R>>) {
          // The specification is the only reference. Members are not fields of this record, so
          // mapping a struct does not touch the entries of its members.
          return DIE_Record<To>{k._record_kind,
                                k._record_name,
                                k._record_export_symbols,
                                k._record_bit_size,
                                k._record_byte_size,
                                k._record_declaration,
                                ref(k._record_specification),
                                k._record_calling_convention};
        } else if constexpr (std::is_same_v<K, DIE_Member<R>>) {
          // f gets the reference to the member's type, and the entry it names is not visited.
          // Cyclic types, such as a struct with a pointer to itself, therefore cause no endless
          // recursion; a caller that wants a whole graph mapped has to go through its entries
          // itself.
          return DIE_Member<To>{k._member_name,
                                ref(k._member_type),
                                k._member_accessibility,
                                k._member_mutable,
                                k._member_data_member_location,
                                k._member_data_bit_offset,
                                k._member_byte_size,
                                k._member_bit_size};
        } else if constexpr (std::is_same_v<K, DIE_Variable<R>>) {
          // Uses both helpers: ref for the type and the specification, and some for the location,
          // the segment and the two values, which takes it through three different overloads of
          // mapRefs.
          return DIE_Variable<To>{k._variable_kind,
                                  k._variable_name,
                                  ref(k._variable_type),
                                  k._variable_external,
                                  k._variable_declaration,
                                  some(k._variable_location),
                                  some(k._variable_segment),
                                  k._variable_address_class,
                                  ref(k._variable_specification),
                                  k._variable_parameter,
                                  k._variable_optional,
                                  some(k._variable_default_value),
                                  some(k._variable_const_value),
                                  k._variable_endianity,
                                  k._variable_const_expr,
                                  k._variable_linkage_name};
        } else if constexpr (std::is_same_v<K, DIE_SubProgram<R>>) {
          // A field over R that is passed without its helper does not compile while To differs
          // from R. When both are the same type it does compile, and the old reference would
          // remain in the result.
          return DIE_SubProgram<To>{k._sub_program_name,
                                    ref(k._sub_program_type),
                                    k._sub_program_external,
                                    k._sub_program_declaration,
                                    k._sub_program_calling_convention,
                                    k._sub_program_prototyped,
                                    k._sub_program_noreturn,
                                    some(k._sub_program_entry_pc),
                                    some(k._sub_program_segment),
                                    some(k._sub_program_framebase)};
        } else if constexpr (std::is_same_v<K, DIE_LexicalBlock<R>>) {
          // The addresses and the range-list index are copied as numbers: mapping references moves
          // no code and renumbers no lists.
          return DIE_LexicalBlock<To>{k._lexical_block_name,    k._lexical_block_entry_pc,
                                      k._lexical_block_high_pc, k._lexical_block_low_pc,
                                      k._lexical_block_ranges,  some(k._lexical_block_segment)};
        } else {
          // Works because these record types do not depend on R and are alternatives of XDIE<To>
          // as well. A new kind over R that is forgotten above lands here too: it fails to compile
          // when To differs from R, and keeps its old references when the two are the same type.
          return k; // a kind that holds no reference
        }
      },
      d);
}

// The entry with x in place of every reference.
template <typename To, typename R> XDIE<To> replaceRefs(const To& x, const XDIE<R>& d) {
  // Removes which entries are named and keeps where references occur. Two pointer entries that
  // differ only in their targets, nodes 3 and 9, become equal after replacement with the same x,
  // while a pointer without a target stays different from both.
  return mapRefs([&](const R&) { return x; }, d);
}

// ---------------------------------------------------------------------------
// Entries in the entry graph

// One entry of an entry graph: the unit it belongs to and the entry as a node
// of that unit's graph (node number first). Two entries are the same entry
// when their units and node numbers agree; the record itself does not take
// part, since a node number names one entry of its unit.
template <typename Unit, typename R> struct DIEObject {
  Unit dieTU;
  std::pair<std::int64_t, XDIE<R>> ndie;

  // Written out because a defaulted comparison would take in the record as well. The node number
  // is tested first, so the units are compared only when the numbers agree. Node 5 of two
  // different units gives false; node 5 of one unit gives true even if the two records held
  // differ.
  friend bool operator==(const DIEObject& a, const DIEObject& b) {
    return a.ndie.first == b.ndie.first && a.dieTU == b.dieTU;
  }
};

// The vendor information of an object: its entries grouped by tag, each
// group keyed by the entry's offset in its section.
using VendorEntries = std::map<std::int64_t, XDIE<std::uint64_t>>;
using VendorInfo = std::map<DW_Tag, VendorEntries>;

} // namespace vornale::file::dwarf

// A template of vornale::common can be specialised only from a namespace that encloses it, hence
// the place outside vornale::file::dwarf. The names follow the values of the enumerators:
// ConstantKind is 2 and stands at names[2].
template <> struct vornale::common::EnumInfo<vornale::file::dwarf::VariableKind> {
  static constexpr std::string_view typeName = "VariableKind";
  static constexpr std::array<std::string_view, 3> names = {"VariableKind", "FormalParameterKind",
                                                            "ConstantKind"};
};
// These are the names of the enumerators and not of the tags: StructKind here,
// DW_TAG_structure_type from dieTag.
template <> struct vornale::common::EnumInfo<vornale::file::dwarf::RecordKind> {
  static constexpr std::string_view typeName = "RecordKind";
  static constexpr std::array<std::string_view, 3> names = {"StructKind", "UnionKind", "ClassKind"};
};
// The array size has to follow the number of enumerators. Too small a size does not compile, but
// too large a one is filled up with empty names without an error.
template <> struct vornale::common::EnumInfo<vornale::file::dwarf::EdgeKind> {
  static constexpr std::string_view typeName = "EdgeKind";
  static constexpr std::array<std::string_view, 2> names = {"Child", "RefEdge"};
};
