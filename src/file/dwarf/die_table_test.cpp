/*
 * Checks the attribute rows that carry fields between entry records and pairs of attribute and
 * form. A hand-written table fixes which rows each listed tag has and in what order, and the later
 * tests run the rows' read and write functions, first over whole records and then with single
 * values at the edges of a conversion. The remaining tests cover row lookup by form, the tag
 * derived from a record, field access, reference mapping and object equality. Internal errors are
 * compared as complete text, so their exact wording is part of the contract. References are 64-bit
 * offsets, except where mapping changes their type.
 */
#include "file/dwarf/die_table.hpp"

#include "common/exception.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace die_table_test {
namespace {

using R = std::uint64_t;
using A = DW_AT;
using F = DW_FORM;
using T = DW_Tag;

// Order within rows matters: the comparison goes index by index, and the wrong-value test further
// down picks rows by number.
struct Expected {
  T::Name tag;
  // An empty list is a real expectation. It means that the tag has a table with no rows, which
  // differs from a tag without a table, where the lookup raises an error.
  std::vector<std::pair<A::Name, F::Name>> rows;
};

// Every tag's rows, in order, as the attribute table of the design lists them.
const std::vector<Expected> designTable() {
  // Shared by the pointer and reference tags, so an edit here changes what is expected of both.
  const std::vector<std::pair<A::Name, F::Name>> pointer = {{A::DW_AT_name, F::DW_FORM_string},
                                                            {A::DW_AT_type, F::DW_FORM_ref1},
                                                            {A::DW_AT_align, F::DW_FORM_udata},
                                                            {A::DW_AT_byte_size, F::DW_FORM_udata},
                                                            {A::DW_AT_bit_size, F::DW_FORM_udata}};
  // Shared by const, volatile, restrict, atomic and typedef. The qualifier has no row, because it
  // follows from the tag.
  const std::vector<std::pair<A::Name, F::Name>> modifier = {{A::DW_AT_name, F::DW_FORM_string},
                                                             {A::DW_AT_type, F::DW_FORM_ref1}};
  // These ten rows serve the subrange tag as they stand and are the base for the generic subrange.
  std::vector<std::pair<A::Name, F::Name>> subrange = {
      {A::DW_AT_name, F::DW_FORM_string},         {A::DW_AT_type, F::DW_FORM_ref1},
      {A::DW_AT_bit_size, F::DW_FORM_udata},      {A::DW_AT_byte_size, F::DW_FORM_udata},
      {A::DW_AT_threads_scaled, F::DW_FORM_flag}, {A::DW_AT_bit_stride, F::DW_FORM_udata},
      {A::DW_AT_byte_stride, F::DW_FORM_udata},   {A::DW_AT_lower_bound, F::DW_FORM_exprloc},
      {A::DW_AT_upper_bound, F::DW_FORM_exprloc}, {A::DW_AT_count, F::DW_FORM_exprloc}};
  // This is a copy, so the rank row appended next reaches only the generic subrange, which then
  // has eleven rows.
  auto generic = subrange;
  generic.push_back({A::DW_AT_rank, F::DW_FORM_exprloc});
  // Shared by class, structure and union. Which of the three a record is does not appear as an
  // attribute, since the tag decides it.
  const std::vector<std::pair<A::Name, F::Name>> record = {
      {A::DW_AT_name, F::DW_FORM_string},
      {A::DW_AT_export_symbols, F::DW_FORM_flag},
      {A::DW_AT_bit_size, F::DW_FORM_udata},
      {A::DW_AT_byte_size, F::DW_FORM_udata},
      {A::DW_AT_declaration, F::DW_FORM_flag},
      {A::DW_AT_specification, F::DW_FORM_ref1},
      {A::DW_AT_calling_convention, F::DW_FORM_udata}};
  // Shared by variables, formal parameters and constants. Location must stay at index 4, because
  // the wrong-value test addresses it by that number.
  const std::vector<std::pair<A::Name, F::Name>> variable = {
      {A::DW_AT_name, F::DW_FORM_string},
      {A::DW_AT_type, F::DW_FORM_ref1},
      {A::DW_AT_external, F::DW_FORM_flag},
      {A::DW_AT_declaration, F::DW_FORM_flag},
      {A::DW_AT_location, F::DW_FORM_exprloc},
      {A::DW_AT_segment, F::DW_FORM_exprloc},
      {A::DW_AT_address_class, F::DW_FORM_udata},
      {A::DW_AT_specification, F::DW_FORM_ref1},
      {A::DW_AT_variable_parameter, F::DW_FORM_flag},
      {A::DW_AT_is_optional, F::DW_FORM_flag},
      {A::DW_AT_default_value, F::DW_FORM_exprloc},
      {A::DW_AT_const_value, F::DW_FORM_exprloc},
      {A::DW_AT_endianity, F::DW_FORM_udata},
      {A::DW_AT_const_expr, F::DW_FORM_flag},
      {A::DW_AT_linkage_name, F::DW_FORM_string}};
  // Each form here is the one stored in the row, not the full set a reader accepts: rowFor also
  // finds a udata row for data2 and a ref1 row for ref4.
  return {
      {T::DW_TAG_compile_unit,
       {{A::DW_AT_addr_base, F::DW_FORM_sec_offset},
        {A::DW_AT_comp_dir, F::DW_FORM_string},
        {A::DW_AT_language, F::DW_FORM_udata},
        {A::DW_AT_name, F::DW_FORM_string},
        {A::DW_AT_producer, F::DW_FORM_string},
        {A::DW_AT_rnglists_base, F::DW_FORM_sec_offset},
        {A::DW_AT_loclists_base, F::DW_FORM_sec_offset},
        {A::DW_AT_segment, F::DW_FORM_exprloc},
        {A::DW_AT_use_UTF8, F::DW_FORM_flag_present}}},
      {T::DW_TAG_base_type,
       {{A::DW_AT_name, F::DW_FORM_string},
        {A::DW_AT_encoding, F::DW_FORM_udata},
        {A::DW_AT_endianity, F::DW_FORM_udata},
        {A::DW_AT_byte_size, F::DW_FORM_udata},
        {A::DW_AT_bit_size, F::DW_FORM_udata}}},
      {T::DW_TAG_pointer_type, pointer},
      {T::DW_TAG_reference_type, pointer},
      {T::DW_TAG_unspecified_type, {{A::DW_AT_name, F::DW_FORM_string}}},
      {T::DW_TAG_const_type, modifier},
      {T::DW_TAG_volatile_type, modifier},
      {T::DW_TAG_restrict_type, modifier},
      {T::DW_TAG_atomic_type, modifier},
      {T::DW_TAG_subroutine_type,
       {{A::DW_AT_name, F::DW_FORM_string},
        {A::DW_AT_type, F::DW_FORM_ref1},
        {A::DW_AT_prototyped, F::DW_FORM_flag}}},
      {T::DW_TAG_typedef, modifier},
      {T::DW_TAG_array_type,
       {{A::DW_AT_name, F::DW_FORM_string},
        {A::DW_AT_ordering, F::DW_FORM_udata},
        {A::DW_AT_type, F::DW_FORM_ref1},
        {A::DW_AT_bit_stride, F::DW_FORM_udata},
        {A::DW_AT_byte_stride, F::DW_FORM_udata},
        {A::DW_AT_bit_size, F::DW_FORM_udata},
        {A::DW_AT_byte_size, F::DW_FORM_udata}}},
      {T::DW_TAG_subrange_type, subrange},
      {T::DW_TAG_generic_subrange, generic},
      {T::DW_TAG_enumeration_type,
       {{A::DW_AT_name, F::DW_FORM_string},
        {A::DW_AT_type, F::DW_FORM_ref1},
        {A::DW_AT_bit_size, F::DW_FORM_udata},
        {A::DW_AT_byte_size, F::DW_FORM_udata},
        {A::DW_AT_enum_class, F::DW_FORM_flag},
        {A::DW_AT_bit_stride, F::DW_FORM_udata},
        {A::DW_AT_byte_stride, F::DW_FORM_udata}}},
      {T::DW_TAG_enumerator,
       {{A::DW_AT_name, F::DW_FORM_string}, {A::DW_AT_const_value, F::DW_FORM_sdata}}},
      {T::DW_TAG_class_type, record},
      {T::DW_TAG_structure_type, record},
      {T::DW_TAG_union_type, record},
      {T::DW_TAG_member,
       {{A::DW_AT_name, F::DW_FORM_string},
        {A::DW_AT_type, F::DW_FORM_ref1},
        {A::DW_AT_accessibility, F::DW_FORM_udata},
        {A::DW_AT_mutable, F::DW_FORM_flag},
        {A::DW_AT_data_member_location, F::DW_FORM_udata},
        {A::DW_AT_data_bit_offset, F::DW_FORM_udata},
        {A::DW_AT_byte_size, F::DW_FORM_udata},
        {A::DW_AT_bit_size, F::DW_FORM_udata}}},
      {T::DW_TAG_variable, variable},
      {T::DW_TAG_formal_parameter, variable},
      {T::DW_TAG_constant, variable},
      {T::DW_TAG_subprogram,
       {{A::DW_AT_name, F::DW_FORM_string},
        {A::DW_AT_type, F::DW_FORM_ref1},
        {A::DW_AT_external, F::DW_FORM_flag},
        {A::DW_AT_declaration, F::DW_FORM_flag},
        {A::DW_AT_calling_convention, F::DW_FORM_udata},
        {A::DW_AT_prototyped, F::DW_FORM_flag},
        {A::DW_AT_noreturn, F::DW_FORM_flag},
        {A::DW_AT_entry_pc, F::DW_FORM_exprloc},
        {A::DW_AT_segment, F::DW_FORM_exprloc},
        {A::DW_AT_frame_base, F::DW_FORM_exprloc}}},
      {T::DW_TAG_lexical_block,
       {{A::DW_AT_name, F::DW_FORM_string},
        {A::DW_AT_segment, F::DW_FORM_exprloc},
        {A::DW_AT_ranges, F::DW_FORM_rnglistx}}},
      {T::DW_TAG_vendor_info_root, {{A::DW_AT_language, F::DW_FORM_udata}}},
      {T::DW_TAG_fragments, {}},
      {T::DW_TAG_unspecified_parameters, {}},
      {T::DW_TAG_fragment,
       {{A::DW_AT_section_index, F::DW_FORM_udata},
        {A::DW_AT_offset, F::DW_FORM_udata},
        {A::DW_AT_align, F::DW_FORM_udata},
        {A::DW_AT_noroot, F::DW_FORM_flag},
        {A::DW_AT_reorder, F::DW_FORM_flag},
        {A::DW_AT_noinit, F::DW_FORM_flag_present},
        {A::DW_AT_qualifier, F::DW_FORM_udata}}},
      {T::DW_TAG_fragment_line_program, {{A::DW_AT_offsets, F::DW_FORM_block}}},
      {T::DW_TAG_rt_attributes, {{A::DW_AT_rt_attrs, F::DW_FORM_block}}},
      {T::DW_TAG_require_symbols, {{A::DW_AT_requires, F::DW_FORM_block}}},
      {T::DW_TAG_option_settings,
       {{A::DW_AT_data_model, F::DW_FORM_udata},
        {A::DW_AT_code_model, F::DW_FORM_udata},
        {A::DW_AT_core, F::DW_FORM_string},
        {A::DW_AT_target, F::DW_FORM_udata},
        {A::DW_AT_enabled_qualifiers, F::DW_FORM_block}}},
      {T::DW_TAG_formatters_used, {{A::DW_AT_formatters_used, F::DW_FORM_block}}},
  };
}

// Runs f and returns the shown text of a MyException. Other exception types pass through and fail
// the calling test. A normal return gives "no error", so a missing exception appears as a plain
// text mismatch.
std::string internalErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const common::MyException& e) {
    return common::show(e);
  }
  return "no error";
}

// The walk goes over the expected tags, so a newly supported tag is covered only once it is listed
// in designTable.
TEST(AttributeTable, EveryTagHasTheRowsOfTheDesignInOrder) {
  for (const auto& e : designTable()) {
    const auto& rows = attributeTable<R>(T(e.tag));
    // This has to stop the test on a mismatch, because the loop below uses the index of the actual
    // rows to reach into the expected ones.
    ASSERT_EQ(rows.size(), e.rows.size()) << common::show(T(e.tag));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].attribute, A(e.rows[i].first)) << common::show(T(e.tag)) << " row " << i;
      EXPECT_EQ(rows[i].form, F(e.rows[i].second)) << common::show(T(e.tag)) << " row " << i;
    }
  }
}

// A tag without a table fails in two places with different messages: one when its rows are asked
// for, the other when an empty record is requested for it.
TEST(AttributeTable, TagsWithoutTableRaiseTheirInternalErrors) {
  for (const auto tag : {T::DW_TAG_label, T::DW_TAG_try_block, T::DW_TAG_rvalue_reference_type,
                         T::DW_TAG_partial_unit}) {
    EXPECT_EQ(internalErrorOf([&] { attributeTable<R>(T(tag)); }),
              "internal error: no accessors for DWARF tag: " + common::show(T(tag)));
    EXPECT_EQ(internalErrorOf([&] { startingRecord<R>(T(tag)); }),
              "internal error: no DIE support for DWARF tag: " + common::show(T(tag)));
  }
  // A code with no known tag still makes a DW_Tag. The message then shows the general unknown name
  // and not the number 0x7777.
  EXPECT_EQ(internalErrorOf([] { attributeTable<R>(T::fromCode(0x7777)); }),
            "internal error: no accessors for DWARF tag: Unknown_DW_TAG");
}

// Writes every present field through the rows and reads them back into the
// tag's starting record.
XDIE<R> roundTrip(const XDIE<R>& die) {
  // The tag is taken from the record itself, so reading and writing go through the same table.
  const DW_Tag tag = dieTag(die);
  // The starting record supplies what no row carries, such as the union kind of a record or the
  // qualifier of a modifier. Without the right start, the result could not equal the input.
  XDIE<R> out = startingRecord<R>(tag);
  // An absent field must be skipped here, because a setter given no value raises an internal
  // error. Each write returns a new record, which has to be assigned back or the earlier fields
  // would be lost.
  for (const auto& row : attributeTable<R>(tag))
    if (const auto v = row.read(die))
      out = row.write(v, out);
  return out;
}

// A one-operation expression for fields that need some expression; the tests only require that it
// comes back equal.
XDwarfExpr<R> callFrameCfa() { return DwarfExpr<R>({op<R>(OpKind::DW_OP_call_frame_cfa)}); }

// Equality after the trip shows that the read and write of a row agree with each other. It does
// not show which raw value passes between them; the test of number conversions checks that for
// selected rows.
TEST(AttributeTable, EveryKindRoundTripsThroughItsRows) {
  // The nine fields set here match the nine rows of the compile unit. A value in a field without a
  // row would be dropped on the way and break the equality.
  DIE_CompileUnit<R> cu{};
  cu._cu_addr_base = 8;
  cu._cu_comp_dir = "/src";
  cu._cu_language = DW_LANG(DW_LANG::DW_LANG_RPN);
  cu._cu_name = "a.s";
  cu._cu_producer = "gorvel";
  cu._cu_rnglists_base = 12;
  cu._cu_loclists_base = 16;
  cu._cu_segment = callFrameCfa();
  cu._cu_use_UTF8 = true;
  // Flags of both values are present, so a flag row that always stored true would fail on this
  // record.
  DIE_Fragment frag{elf::SectionIndexNumber{3}, 4, 2, true, false, true, Qualifier::Far};
  DIE_OptionSettings opts{DataModel::DataModelLarge, CodeModel::CodeModelCompact, "nut",
                          Target::TargetOS9,
                          std::vector<Qualifier>{Qualifier::Near, Qualifier::Far}};
  // Sizes travel as unsigned numbers, so a bit size of -1 goes out as 2^64 - 1 and has to return
  // as -1.
  DIE_BaseType baseType{"int", TypeEncoding(TypeEncoding::DW_ATE_signed), Endian::BigEndian, 2, -1};
  DIE_PointerType<R> ptr{"p", 5, 1, 2, 16};
  DIE_ReferenceType<R> ref{"r", 6, 1, 2, 16};
  // The array table has seven rows, matching the seven values given. The last three fields stay
  // empty because no row could bring them back.
  DIE_ArrayType<R> arr{"a",
                       ArrayOrdering(ArrayOrdering::DW_ORD_col_major),
                       7,
                       8,
                       1,
                       64,
                       8,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt};
  // The last three values use different alternatives, an expression, an unsigned and a signed
  // number, so the rows must keep the alternative as well as the number. The same value is reused
  // inside the generic subrange.
  Subrange<R> sub{"i",
                  9,
                  16,
                  2,
                  true,
                  16,
                  2,
                  DW_Value<R>{DW_Value_Expr<R>{callFrameCfa()}},
                  DW_Value<R>{DW_Value_UInt{7}},
                  DW_Value<R>{DW_Value_Int{-3}}};
  DIE_EnumerationType<R> en{"e", 10, 8, 1, true, 8, 1};
  DIE_Enumerator<R> er{"E1", DW_Value<R>{DW_Value_Int{-1}}};
  // The union kind comes back through the tag and the starting record, not through a row.
  DIE_Record<R> rec{RecordKind::UnionKind,
                    "u",
                    false,
                    32,
                    4,
                    true,
                    11,
                    CallingConvention(CallingConvention::DW_CC_pass_by_value)};
  DIE_Member<R> mem{"m", 12, Accessibility(Accessibility::DW_ACCESS_private), true, 4, 32, 2, 16};
  // The location here is a list index although its row has the exprloc form, so that row has to
  // carry both shapes. The boolean and the string check that value fields keep their alternative.
  DIE_Variable<R> var{VariableKind::ConstantKind,
                      "v",
                      13,
                      true,
                      false,
                      VariableLocation<R>{LocationList{LocationListIndex{4}}},
                      callFrameCfa(),
                      AddressClass::fromCode(0),
                      14,
                      false,
                      true,
                      DW_Value<R>{DW_Value_Bool{true}},
                      DW_Value<R>{DW_Value_String{"c"}},
                      Endian::PDPEndian,
                      true,
                      "_v"};
  DIE_SubProgram<R> prog{"f",
                         15,
                         true,
                         false,
                         CallingConvention(CallingConvention::DW_CC_normal),
                         true,
                         false,
                         callFrameCfa(),
                         callFrameCfa(),
                         callFrameCfa()};
  // The three empty fields have no row in the lexical block table; name, ranges and segment are
  // all that it carries.
  DIE_LexicalBlock<R> block{"b",          std::nullopt,      std::nullopt,
                            std::nullopt, RangeListIndex{3}, callFrameCfa()};
  // Records without rows, such as DIE_Fragments, belong here too: nothing is written for them, so
  // their starting record alone must equal the input.
  const std::vector<XDIE<R>> dies = {
      cu,
      DIE_InfoRoot{DW_LANG(DW_LANG::DW_LANG_ASSEMBLY)},
      DIE_FragmentLineProgram{std::vector<std::uint64_t>{1, 0x1234}},
      DIE_Fragments{},
      frag,
      DIE_RTAttributes{std::vector<RTAttr>{{common::intern("a"), "b"}}},
      DIE_FormattersUsed{FormattersUsed{{"printf", Formatter::PrintFloat}}},
      opts,
      DIE_Requires{std::vector<std::string>{"a", "bc"}},
      baseType,
      ptr,
      ref,
      DIE_UnspecifiedType{"void"},
      DIE_ModifierType<R>{Qualifier::Atomic, "q", 4},
      DIE_SubroutineType<R>{"s", 5, true},
      DIE_UnspecifiedParameters{},
      DIE_Typedef<R>{"t", 6},
      arr,
      DIE_SubrangeType<R>{sub},
      DIE_GenericSubrange<R>{sub, DW_Value<R>{DW_Value_UInt{2}}},
      en,
      er,
      rec,
      mem,
      var,
      prog,
      block,
  };
  // The number in the failure message is the index of the variant alternative, not the position in
  // the list above.
  for (const auto& die : dies)
    EXPECT_EQ(roundTrip(die), die) << "kind " << die.index();
}

// Two of the five pointer fields are set. The type and align rows lie between name and byte size
// and must yield nothing, without disturbing the order of the other two.
TEST(AttributeTable, AbsentFieldsGiveNoAttributeAndKeepTheOrder) {
  DIE_PointerType<R> ptr{};
  ptr._pointer_name = "p";
  ptr._pointer_byte_size = 2;
  std::vector<A> written;
  for (const auto& row : attributeTable<R>(T::DW_TAG_pointer_type))
    if (row.read(XDIE<R>{ptr}))
      written.push_back(row.attribute);
  EXPECT_EQ(written, (std::vector<A>{A::DW_AT_name, A::DW_AT_byte_size}));
}

TEST(AttributeTable, ConversionsOfNumbers) {
  // Finds a row by attribute, so these checks do not depend on row positions. It returns a copy of
  // the first match, and an attribute missing from the table ends the test with an exception.
  const auto rowOf = [](T::Name tag, A::Name at) {
    for (const auto& r : attributeTable<R>(T(tag)))
      if (r.attribute == at)
        return r;
    throw std::logic_error("no row");
  };
  const auto bitSize = rowOf(T::DW_TAG_base_type, A::DW_AT_bit_size);
  DIE_BaseType b{};
  b._type_bit_size = -1;
  // The signed -1 is read as an unsigned 64-bit value with all bits set.
  EXPECT_EQ(bitSize.read(XDIE<R>{b}), (DW_Value<R>{DW_Value_UInt{~0ull}}));

  // An unknown language code is accepted and stored as the unknown language. The code model
  // further down behaves differently and rejects a number outside its range.
  const auto lang = rowOf(T::DW_TAG_compile_unit, A::DW_AT_language);
  const auto cu = lang.write(DW_Value<R>{DW_Value_UInt{0x7777}}, emptyCompileUnit<R>());
  EXPECT_EQ(*std::get<DIE_CompileUnit<R>>(cu)._cu_language, DW_LANG::Unknown_DW_LANG);
  EXPECT_EQ(lang.read(emptyCompileUnit<R>()), std::nullopt);

  // The section number is cut to its low 16 bits on writing: 0x1FFF3 becomes 0xFFF3.
  const auto section = rowOf(T::DW_TAG_fragment, A::DW_AT_section_index);
  const auto f = section.write(DW_Value<R>{DW_Value_UInt{0x1FFF3}}, emptyFragmentDIE<R>());
  EXPECT_EQ(*std::get<DIE_Fragment>(f)._fs_section,
            (elf::SectionIndex{elf::SectionIndexNumber{0xFFF3}}));
  // An initializer index reads as the same 0xFFF3 that a write stores as a plain section number.
  // The kind of index is therefore not kept across a write and a read, which is why the round trip
  // above uses a plain number.
  DIE_Fragment init{};
  init._fs_section = elf::SectionIndexInitializer{2};
  EXPECT_EQ(section.read(XDIE<R>{init}), (DW_Value<R>{DW_Value_UInt{0xFFF3}}));

  // Valid code models are 0 to 6, so 7 is the first value outside. The failure is a
  // ByteReadFailure checked through what(), hence the separate try block in place of the helper.
  const auto model = rowOf(T::DW_TAG_option_settings, A::DW_AT_code_model);
  try {
    model.write(DW_Value<R>{DW_Value_UInt{7}}, emptyOptionSettings<R>());
    ADD_FAILURE() << "no error";
  } catch (const common::ByteReadFailure& e) {
    EXPECT_STREQ(e.what(), "toEnum{CodeModel}: tag (7) is outside of enumeration's range (0,6)");
  }
  DIE_OptionSettings o{};
  o._optsetting_target = Target::TargetTOS;
  EXPECT_EQ(rowOf(T::DW_TAG_option_settings, A::DW_AT_target).read(XDIE<R>{o}),
            (DW_Value<R>{DW_Value_UInt{9}}));
  // Two qualifiers give a block of three bytes, compared with an explicit length.
  o._optsetting_enabled_qualifiers = std::vector<Qualifier>{Qualifier::Near, Qualifier::Far};
  EXPECT_EQ(rowOf(T::DW_TAG_option_settings, A::DW_AT_enabled_qualifiers).read(XDIE<R>{o}),
            (DW_Value<R>{DW_Value_Block{std::string("\x02\x05\x06", 3)}}));
}

// Two cases are kept apart: a row applied to a record of another kind does nothing, while a value
// of the wrong type on the right kind is an internal error.
TEST(AttributeTable, SettersOfAnotherKindLeaveTheEntryAndWrongValuesFail) {
  const auto& fragmentRows = attributeTable<R>(T::DW_TAG_fragment);
  const XDIE<R> modifier = emptyModifierTypeDIE<R>(Qualifier::Const);
  // Row 1 is the fragment's offset. The value itself is acceptable, so only the kind of the record
  // keeps the write from taking effect.
  EXPECT_EQ(fragmentRows[1].write(DW_Value<R>{DW_Value_UInt{1}}, modifier), modifier);
  EXPECT_EQ(fragmentRows[1].read(XDIE<R>{DIE_NoDIE{}}), std::nullopt);

  // The row number is an index into the tag's table, so inserting or moving a row means adjusting
  // these entries. The text is compared literally, including the positions in it, after the common
  // prefix is added.
  const struct {
    T::Name tag;
    std::size_t row;
    const char* text;
  } cases[] = {
      {T::DW_TAG_const_type, 0, "File/DWARF/DIE:975:39-77: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_const_type, 1, "File/DWARF/DIE:1079:19-61: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_fragment, 0, "File/DWARF/DIE:1074:22-89: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_fragment, 1, "File/DWARF/DIE:979:37-74: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_fragment, 2, "File/DWARF/DIE:1069:19-68: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_fragment, 3, "File/DWARF/DIE:983:35-72: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_fragment, 6, "File/DWARF/DIE:995:19-80: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_base_type, 3, "File/DWARF/DIE:991:21-71: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_base_type, 4, "File/DWARF/DIE:987:21-82: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_subprogram, 7, "File/DWARF/DIE:1088:19-61: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_lexical_block, 2, "File/DWARF/DIE:1101:19-71: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_variable, 4,
       "File/DWARF/DIE:(1095,9)-(1096,77): Non-exhaustive patterns in function b"},
      {T::DW_TAG_option_settings, 4,
       "File/DWARF/DIE:1043:24-73: Non-exhaustive patterns in lambda"},
      {T::DW_TAG_formatters_used, 0,
       "File/DWARF/DIE:1025:27-76: Non-exhaustive patterns in lambda"},
  };
  for (const auto& c : cases) {
    const auto& row = attributeTable<R>(T(c.tag))[c.row];
    // The record has to be of the tag's own kind; with another kind the setter would return it
    // unchanged and the value would not be rejected.
    const auto start = startingRecord<R>(T(c.tag));
    // A signed zero is refused even by the number rows of this list. Row 1 of the fragment takes
    // the unsigned 1 above but not a signed 0, so signed and unsigned are not interchangeable.
    EXPECT_EQ(internalErrorOf([&] { row.write(DW_Value<R>{DW_Value_Int{0}}, start); }),
              std::string("internal error: ") + c.text);
    // An absent value fails with the same text as a wrong one, so callers have to test what read
    // returned before passing it to write.
    EXPECT_EQ(internalErrorOf([&] { row.write(std::nullopt, start); }),
              std::string("internal error: ") + c.text);
  }
}

// Widening is limited: data2 finds a udata row and ref4 finds a ref1 row, but data8, strp and
// ref_udata find nothing for the attributes tried here.
TEST(AttributeTable, RowLookupWidensDataAndReferenceFormsAndNamesTheFailure) {
  const auto found = rowFor<R>(T::DW_TAG_fragment, A::DW_AT_offset, F::DW_FORM_data2);
  ASSERT_TRUE(found);
  // The row keeps its own form. A caller that still needs the encoded form, here data2, has to
  // remember it separately.
  EXPECT_EQ(found->form, F::DW_FORM_udata);
  const auto ref = rowFor<R>(T::DW_TAG_volatile_type, A::DW_AT_type, F::DW_FORM_ref4);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->form, F::DW_FORM_ref1);
  EXPECT_EQ(rowFor<R>(T::DW_TAG_fragment, A::DW_AT_offset, F::DW_FORM_data8).error(),
            "unable to decode (DW_AT_offset,DW_FORM_data8) for DW_TAG_fragment");
  EXPECT_EQ(rowFor<R>(T::DW_TAG_const_type, A::DW_AT_name, F::DW_FORM_strp).error(),
            "unable to decode (DW_AT_name,DW_FORM_strp) for DW_TAG_const_type");
  EXPECT_EQ(rowFor<R>(T::DW_TAG_volatile_type, A::DW_AT_type, F::DW_FORM_ref_udata).error(),
            "unable to decode (DW_AT_type,DW_FORM_ref_udata) for DW_TAG_volatile_type");
  const auto loclist =
      rowFor<R>(T::DW_TAG_formal_parameter, A::DW_AT_location, F::DW_FORM_loclistx);
  ASSERT_TRUE(loclist);
  // The lookup is per tag: the pair just found for a formal parameter fails for a member, whose
  // table has no location row.
  EXPECT_FALSE(rowFor<R>(T::DW_TAG_member, A::DW_AT_location, F::DW_FORM_loclistx));
}

// Some kinds have one fixed tag, while modifiers, records and variables choose theirs by an inner
// field, so the same record type can give different tags.
TEST(DieTag, KindsGiveTheirTagsAndTaglessKindsFail) {
  EXPECT_EQ(dieTag(emptyCompileUnit<R>()), T::DW_TAG_compile_unit);
  EXPECT_EQ(dieTag(emptyFormattersUsed<R>()).code(), 0x5056);
  EXPECT_EQ(dieTag(emptyModifierTypeDIE<R>(Qualifier::Volatile)), T::DW_TAG_volatile_type);
  EXPECT_EQ(dieTag(emptyRecordDIE<R>(RecordKind::ClassKind)), T::DW_TAG_class_type);
  EXPECT_EQ(dieTag(emptyConstant<R>()), T::DW_TAG_constant);
  EXPECT_EQ(internalErrorOf([] { dieTag(XDIE<R>{DIE_NoDIE{}}); }),
            "internal error: File/DWARF/DIE:(644,1)-(682,70): Non-exhaustive patterns in function "
            "dieTag");
  // Near is a qualifier without a modifier tag. The failure comes from the inner choice by
  // qualifier, so its text differs from that of a kind with no tag at all.
  EXPECT_EQ(internalErrorOf([] { dieTag(emptyModifierTypeDIE<R>(Qualifier::Near)); }),
            "internal error: File/DWARF/DIE:(659,38)-(663,69): Non-exhaustive patterns in case");
}

// Reading and changing a field treat a foreign kind differently: the reader raises an error, while
// the changing function returns the entry as it was.
TEST(DieFields, ReadsFailOnOtherKindsAndAccessorsLeaveThem) {
  EXPECT_EQ(_cu_name(emptyCompileUnit<R>()), std::nullopt);
  EXPECT_EQ(internalErrorOf([] { _cu_name(emptyVariable<R>()); }),
            "internal error: No match in record selector _cu_name");
  // The function receives the present field and its result replaces it. The kind is checked
  // afterwards to show that the rest of the variable survives.
  const auto v =
      variable_type(emptyFormalParameter<R>(), [](const auto&) { return std::optional<R>(5); });
  EXPECT_EQ(_variable_type(v), std::optional<R>(5));
  EXPECT_EQ(_variable_kind(v), VariableKind::FormalParameterKind);
  // Equality alone could not tell whether the function ran and its result was dropped; the flag
  // shows that it is not called for another kind.
  bool called = false;
  const XDIE<R> noDie = DIE_NoDIE{};
  EXPECT_EQ(cu_name(noDie,
                    [&](const auto& x) {
                      called = true;
                      return x;
                    }),
            noDie);
  EXPECT_FALSE(called);
}

// References sit in two places, directly in the type field and inside a constant value. Both must
// be mapped, 3 to 30 and 4 to 40, while the name stays. The result is a record over RefDIE, a
// different type from the input.
TEST(DieMapping, MapsEveryReferenceAndNothingElse) {
  DIE_Variable<R> var{};
  var._variable_type = 3;
  var._variable_const_value = DW_Value<R>{DW_Value_Reference<R>{4}};
  var._variable_name = "x";
  const auto mapped =
      mapRefs([](const R& r) { return RefDIE{static_cast<std::int64_t>(r * 10)}; }, XDIE<R>{var});
  const auto& m = std::get<DIE_Variable<RefDIE>>(mapped);
  EXPECT_EQ(m._variable_type, (RefDIE{30}));
  EXPECT_EQ(m._variable_const_value, (DW_Value<RefDIE>{DW_Value_Reference<RefDIE>{RefDIE{40}}}));
  EXPECT_EQ(m._variable_name, "x");
}

// Only the unit and the node number count. Unit 1 with node 7 is equal whether it holds a variable
// or a base type, so a changed entry does not show in this comparison.
TEST(DieObject, EqualityComparesUnitAndNode) {
  using O = DIEObject<int, R>;
  const O a{1, {7, emptyVariable<R>()}};
  EXPECT_EQ(a, (O{1, {7, emptyBaseType<R>()}}));
  EXPECT_NE(a, (O{2, {7, emptyVariable<R>()}}));
  EXPECT_NE(a, (O{1, {8, emptyVariable<R>()}}));
}

} // namespace
} // namespace die_table_test
} // namespace vornale::file::dwarf
