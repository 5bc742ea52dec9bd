/*
 * Checks the tables that tie DWARF constants to their numeric codes, and the operations built on
 * them: conversion both ways, ordering, stepping, ranges and display. A value read from a code
 * without a name shows as its table's unknown name but keeps the code, so it can be written back.
 * Two orders exist side by side and are easily confused: comparison follows the declaration, while
 * succ, pred and the ranges step through the codes. The last test ties languageDwarf to the codes
 * it must yield.
 */
#include "file/dwarf/data.hpp"
#include "file/dwarf/tag.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vornale::file::dwarf {
namespace {

using common::show;
using common::showPrec;

// Has the same signature for every table, so that instances for different types fit in one array
// of function pointers.
template <typename T> std::string nameOf(std::int64_t code) { return show(fromCode<T>(code)); }

// Takes each named value to its code and back, by the DWARF conversion and by the enumeration one.
// The expected count is given by the caller, so a row added to or lost from a table fails here
// until the number is changed too.
template <typename T> void expectRoundTrips(std::size_t count) {
  const auto values = namedValues<T>();
  EXPECT_EQ(values.size(), count) << T::typeName;
  for (const T& v : values) {
    // Code 0 belongs to the unknown constant; a named value with that code could not be told from
    // it after writing.
    EXPECT_NE(toCode(v), 0) << show(v);
    EXPECT_EQ(fromCode<T>(toCode(v)), v) << show(v);
    EXPECT_EQ(toEnum<T>(fromEnum(v)), v) << show(v);
  }
  const T unknown{T::unknown};
  EXPECT_EQ(fromEnum(unknown), 0) << T::typeName;
}

TEST(DwarfCodeTable, EveryNamedValueConvertsToItsCodeAndBack) {
  expectRoundTrips<DW_UT>(6);
  expectRoundTrips<DW_Tag>(76);
  expectRoundTrips<DW_LNCT>(5);
  expectRoundTrips<DW_AT>(137);
  expectRoundTrips<DW_LANG>(39);
  expectRoundTrips<DW_FORM>(43);
  expectRoundTrips<TypeEncoding>(13);
  expectRoundTrips<Accessibility>(3);
  expectRoundTrips<AddressClass>(6);
  expectRoundTrips<CallingConvention>(5);
  // ArrayOrdering is the one table with a row for code 0.
  EXPECT_EQ(namedValues<ArrayOrdering>().size(), 2u);
  EXPECT_EQ(fromEnum(ArrayOrdering(ArrayOrdering::DW_ORD_row_major)), 0);
  EXPECT_EQ(fromEnum(ArrayOrdering(ArrayOrdering::DW_ORD_col_major)), 1);
}

struct BoundaryCase {
  // An instance of nameOf, which fixes the table the code is looked up in.
  std::string (*convert)(std::int64_t);
  std::int64_t code;
  std::string name;
};

// Tries codes at both ends of the runs in a table and in the gaps between them. For tags, 0x05 has
// a name and 0x06 has none, 0x4b ends the low run, and the vendor run goes from 0x504f to 0x5056
// with unknown codes on either side.
TEST(DwarfCodeTable, BoundaryCodesConvertToTheirValues) {
  const BoundaryCase cases[] = {
      {nameOf<DW_Tag>, 0x01, "DW_TAG_array_type"},
      {nameOf<DW_Tag>, 0x05, "DW_TAG_formal_parameter"},
      {nameOf<DW_Tag>, 0x06, "Unknown_DW_TAG"},
      {nameOf<DW_Tag>, 0x3e, "Unknown_DW_TAG"},
      {nameOf<DW_Tag>, 0x4b, "DW_TAG_immutable_type"},
      {nameOf<DW_Tag>, 0x4c, "Unknown_DW_TAG"},
      {nameOf<DW_Tag>, 0x4080, "Unknown_DW_TAG"},
      {nameOf<DW_Tag>, 0x504e, "Unknown_DW_TAG"},
      {nameOf<DW_Tag>, 0x504f, "DW_TAG_vendor_info_root"},
      {nameOf<DW_Tag>, 0x5056, "DW_TAG_formatters_used"},
      {nameOf<DW_Tag>, 0x5057, "Unknown_DW_TAG"},
      {nameOf<DW_Tag>, 0xffff, "Unknown_DW_TAG"},
      {nameOf<DW_UT>, 0x00, "Unknown_DW_UT"},
      {nameOf<DW_UT>, 0x01, "DW_UT_compile"},
      {nameOf<DW_UT>, 0x06, "DW_UT_split_type"},
      {nameOf<DW_UT>, 0x07, "Unknown_DW_UT"},
      {nameOf<DW_UT>, 0x80, "Unknown_DW_UT"},
      {nameOf<DW_UT>, 0xff, "Unknown_DW_UT"},
      {nameOf<DW_LNCT>, 0x0, "Unknown_DW_LNCT"},
      {nameOf<DW_LNCT>, 0x5, "DW_LNCT_MD5"},
      {nameOf<DW_LNCT>, 0x6, "Unknown_DW_LNCT"},
      {nameOf<DW_LNCT>, 0x2000, "Unknown_DW_LNCT"},
      {nameOf<DW_AT>, 0x01, "DW_AT_sibling"},
      {nameOf<DW_AT>, 0x09, "DW_AT_ordering"},
      {nameOf<DW_AT>, 0x0a, "Unknown_DW_AT"},
      {nameOf<DW_AT>, 0x0c, "DW_AT_bit_offset"},
      {nameOf<DW_AT>, 0x43, "DW_AT_macro_info"},
      {nameOf<DW_AT>, 0x53, "DW_AT_use_UTF8"},
      {nameOf<DW_AT>, 0x75, "Unknown_DW_AT"},
      {nameOf<DW_AT>, 0x83, "DW_AT_call_targe"},
      {nameOf<DW_AT>, 0x84, "DW_AT_call_target_clobbered"},
      {nameOf<DW_AT>, 0x88, "DW_AT_alignment"},
      {nameOf<DW_AT>, 0x8c, "DW_AT_loclists_base"},
      {nameOf<DW_AT>, 0x8d, "Unknown_DW_AT"},
      {nameOf<DW_AT>, 0x2000, "Unknown_DW_AT"},
      {nameOf<DW_AT>, 0x207f, "Unknown_DW_AT"},
      {nameOf<DW_AT>, 0x2080, "DW_AT_offsets"},
      {nameOf<DW_AT>, 0x2084, "DW_AT_align"},
      {nameOf<DW_AT>, 0x208f, "DW_AT_formatters_used"},
      {nameOf<DW_AT>, 0x2090, "Unknown_DW_AT"},
      {nameOf<DW_AT>, 0x3fff, "Unknown_DW_AT"},
      {nameOf<DW_LANG>, 0x01, "DW_LANG_C89"},
      {nameOf<DW_LANG>, 0x0c, "DW_LANG_C99"},
      {nameOf<DW_LANG>, 0x1a, "DW_LANG_C_plus_plus_11"},
      {nameOf<DW_LANG>, 0x25, "DW_LANG_BLISS"},
      {nameOf<DW_LANG>, 0x26, "Unknown_DW_LANG"},
      {nameOf<DW_LANG>, 0x8000, "Unknown_DW_LANG"},
      {nameOf<DW_LANG>, 0x807f, "Unknown_DW_LANG"},
      {nameOf<DW_LANG>, 0x8080, "DW_LANG_RPN"},
      {nameOf<DW_LANG>, 0x8081, "DW_LANG_ASSEMBLY"},
      {nameOf<DW_LANG>, 0x8082, "Unknown_DW_LANG"},
      {nameOf<DW_FORM>, 0x01, "DW_FORM_addr"},
      {nameOf<DW_FORM>, 0x02, "Unknown_DW_FORM"},
      {nameOf<DW_FORM>, 0x03, "DW_FORM_block2"},
      {nameOf<DW_FORM>, 0x18, "DW_FORM_exprloc"},
      {nameOf<DW_FORM>, 0x2c, "DW_FORM_addrx4"},
      {nameOf<DW_FORM>, 0x2d, "Unknown_DW_FORM"},
      {nameOf<DW_FORM>, 0x1f01, "Unknown_DW_FORM"},
      {nameOf<TypeEncoding>, 0x00, "Unknown_DW_TypeEncoding"},
      {nameOf<TypeEncoding>, 0x01, "DW_ATE_address"},
      {nameOf<TypeEncoding>, 0x0d, "DW_ATE_signed_fixed"},
      {nameOf<TypeEncoding>, 0x0e, "Unknown_DW_TypeEncoding"},
      {nameOf<TypeEncoding>, 0x12, "Unknown_DW_TypeEncoding"},
      {nameOf<Accessibility>, 0, "UnknownAccessibility"},
      {nameOf<Accessibility>, 2, "DW_ACCESS_protected"},
      {nameOf<Accessibility>, 3, "DW_ACCESS_private"},
      {nameOf<Accessibility>, 4, "UnknownAccessibility"},
      {nameOf<AddressClass>, 0, "UnknownAddressClass"},
      {nameOf<AddressClass>, 1, "DW_ADDR_none"},
      {nameOf<AddressClass>, 6, "DW_ADDR_far32"},
      {nameOf<AddressClass>, 7, "UnknownAddressClass"},
      {nameOf<ArrayOrdering>, 0, "DW_ORD_row_major"},
      {nameOf<ArrayOrdering>, 1, "DW_ORD_col_major"},
      {nameOf<ArrayOrdering>, 2, "UnknownArrayOrdering"},
      {nameOf<CallingConvention>, 0, "UnknownCallingConvention"},
      {nameOf<CallingConvention>, 4, "DW_CC_pass_by_reference"},
      {nameOf<CallingConvention>, 5, "DW_CC_pass_by_value"},
      {nameOf<CallingConvention>, 6, "UnknownCallingConvention"},
      {nameOf<CallingConvention>, 0x40, "UnknownCallingConvention"},
  };
  // A failure prints the code in decimal, while most rows above give it in hex: 20559 is 0x504f.
  for (const auto& c : cases)
    EXPECT_EQ(c.convert(c.code), c.name) << "code " << c.code;
}

TEST(DwarfCodeTable, NegativeAndLargeCodesAreUnknownEverywhere) {
  // These values catch a conversion that narrows the code before the lookup: 0x10000 cut to 16
  // bits, or INT64_MIN cut to 32, would be 0, which ArrayOrdering names row major.
  for (const std::int64_t code : {std::int64_t{-1}, std::int64_t{0x10000}, INT64_MIN, INT64_MAX}) {
    EXPECT_TRUE(fromCode<DW_UT>(code).isUnknown());
    EXPECT_TRUE(fromCode<DW_Tag>(code).isUnknown());
    EXPECT_TRUE(fromCode<DW_LNCT>(code).isUnknown());
    EXPECT_TRUE(fromCode<DW_AT>(code).isUnknown());
    EXPECT_TRUE(fromCode<DW_LANG>(code).isUnknown());
    EXPECT_TRUE(fromCode<DW_FORM>(code).isUnknown());
    EXPECT_TRUE(fromCode<TypeEncoding>(code).isUnknown());
    EXPECT_TRUE(fromCode<Accessibility>(code).isUnknown());
    EXPECT_TRUE(fromCode<AddressClass>(code).isUnknown());
    EXPECT_TRUE(fromCode<ArrayOrdering>(code).isUnknown());
    EXPECT_TRUE(fromCode<CallingConvention>(code).isUnknown());
  }
}

TEST(DwarfCodeTable, UnknownCodeIsWrittenBackUnchanged) {
  // Comparison with the bare enumerator looks at the kind alone, so this value equals
  // Unknown_DW_AT although its code is 0x3000. Comparison with another DW_AT takes the code into
  // account, which is why the checks further down find a difference.
  const DW_AT read = fromCode<DW_AT>(0x3000);
  EXPECT_EQ(read, DW_AT::Unknown_DW_AT);
  EXPECT_EQ(toCode(read), 0x3000);
  EXPECT_EQ(show(read), "Unknown_DW_AT");
  // Distinct unknown codes stay distinct values, so they cannot share an
  // abbreviation; the plain unknown constant still writes 0.
  EXPECT_NE(read, fromCode<DW_AT>(0x04));
  EXPECT_NE(read, DW_AT(DW_AT::Unknown_DW_AT));
  EXPECT_EQ(toCode(DW_AT(DW_AT::Unknown_DW_AT)), 0);
  // Reading 0 gives the plain unknown constant itself, so the two are equal even with their codes
  // compared.
  EXPECT_EQ(fromCode<DW_AT>(0), DW_AT(DW_AT::Unknown_DW_AT));
  EXPECT_EQ(toCode(fromCode<AddressClass>(9)), 9);
  // UnknownArrayOrdering, written as 0 and read back, becomes row major.
  EXPECT_EQ(fromCode<ArrayOrdering>(toCode(ArrayOrdering(ArrayOrdering::UnknownArrayOrdering))),
            ArrayOrdering::DW_ORD_row_major);
}

// Private has code 3 and protected code 2, yet private sorts first because it is declared first;
// passing by value (5) and by reference (4) are the same case. Moving a constant in its
// declaration therefore changes the order of anything sorted by these values, even when no code
// changes.
TEST(DwarfCodeTable, ValuesOrderByDeclarationNotByCode) {
  EXPECT_LT(Accessibility(Accessibility::DW_ACCESS_private),
            Accessibility(Accessibility::DW_ACCESS_protected));
  EXPECT_LT(CallingConvention(CallingConvention::DW_CC_pass_by_value),
            CallingConvention(CallingConvention::DW_CC_pass_by_reference));
  // The place of the unknown value depends on the table: it comes first in Accessibility,
  // CallingConvention and TypeEncoding, and last in the other tables compared here.
  EXPECT_LT(Accessibility(Accessibility::UnknownAccessibility),
            Accessibility(Accessibility::DW_ACCESS_public));
  EXPECT_LT(CallingConvention(CallingConvention::UnknownCallingConvention),
            CallingConvention(CallingConvention::DW_CC_normal));
  EXPECT_LT(TypeEncoding(TypeEncoding::Unknown_DW_TypeEncoding),
            TypeEncoding(TypeEncoding::DW_ATE_address));
  EXPECT_LT(TypeEncoding(TypeEncoding::DW_ATE_address),
            TypeEncoding(TypeEncoding::DW_ATE_signed_fixed));
  EXPECT_GT(AddressClass(AddressClass::UnknownAddressClass),
            AddressClass(AddressClass::DW_ADDR_far32));
  EXPECT_GT(ArrayOrdering(ArrayOrdering::UnknownArrayOrdering),
            ArrayOrdering(ArrayOrdering::DW_ORD_col_major));
  EXPECT_GT(DW_Tag(DW_Tag::Unknown_DW_TAG), DW_Tag(DW_Tag::DW_TAG_formatters_used));
  EXPECT_GT(DW_Tag(DW_Tag::DW_TAG_formatters_used), DW_Tag(DW_Tag::DW_TAG_immutable_type));
  EXPECT_GT(DW_UT(DW_UT::Unknown_DW_UT), DW_UT(DW_UT::DW_UT_split_type));
  EXPECT_GT(DW_LNCT(DW_LNCT::Unknown_DW_LNCT), DW_LNCT(DW_LNCT::DW_LNCT_MD5));
  EXPECT_GT(DW_AT(DW_AT::DW_AT_offsets), DW_AT(DW_AT::DW_AT_loclists_base));
  EXPECT_GT(DW_AT(DW_AT::DW_AT_formatters_used), DW_AT(DW_AT::DW_AT_offsets));
  // An unknown value with a small code still sorts after the named ones: 0x04 comes after 0x208f.
  EXPECT_GT(fromCode<DW_AT>(0x04), DW_AT(DW_AT::DW_AT_formatters_used));
  EXPECT_GT(DW_LANG(DW_LANG::DW_LANG_ASSEMBLY), DW_LANG(DW_LANG::DW_LANG_RPN));
  EXPECT_LT(DW_LANG(DW_LANG::DW_LANG_ASSEMBLY), DW_LANG(DW_LANG::Unknown_DW_LANG));
  EXPECT_GT(DW_LANG(DW_LANG::DW_LANG_RPN), DW_LANG(DW_LANG::DW_LANG_BLISS));
  // The list of named values leaves the unknown one out; its last element is a real form, though
  // the unknown form is greater.
  EXPECT_EQ(namedValues<DW_FORM>().front(), DW_FORM::DW_FORM_addr);
  EXPECT_EQ(namedValues<DW_FORM>().back(), DW_FORM::DW_FORM_addrx4);
  EXPECT_GT(DW_FORM(DW_FORM::Unknown_DW_FORM), DW_FORM(DW_FORM::DW_FORM_addrx4));
  // Two attributes with similar names, one in the vendor range and one in the standard range, must
  // not be merged.
  EXPECT_NE(DW_AT(DW_AT::DW_AT_align), DW_AT(DW_AT::DW_AT_alignment));
  EXPECT_EQ(toCode(DW_AT(DW_AT::DW_AT_align)), 0x2084);
  EXPECT_EQ(toCode(DW_AT(DW_AT::DW_AT_alignment)), 0x88);
}

// succ and pred add or subtract 1 on the code and look up the result. The successor of the formal
// parameter tag (5) is thus the unnamed code 6, not the next declared constant, and a step past
// the end of a table gives an unknown value, not a failure.
TEST(DwarfCodeTable, SuccessorAndRangesStepThroughCodes) {
  EXPECT_EQ(succ(DW_Tag(DW_Tag::DW_TAG_formal_parameter)), DW_Tag::Unknown_DW_TAG);
  EXPECT_EQ(succ(DW_Tag(DW_Tag::DW_TAG_immutable_type)), DW_Tag::Unknown_DW_TAG);
  EXPECT_EQ(succ(DW_Tag(DW_Tag::DW_TAG_formatters_used)), DW_Tag::Unknown_DW_TAG);
  EXPECT_EQ(succ(DW_LNCT(DW_LNCT::DW_LNCT_MD5)), DW_LNCT::Unknown_DW_LNCT);
  // The plain unknown constant counts as code 0, so its successor is the value with code 1
  // wherever it stands in the declaration.
  EXPECT_EQ(succ(DW_Tag(DW_Tag::Unknown_DW_TAG)), DW_Tag::DW_TAG_array_type);
  EXPECT_EQ(succ(DW_AT(DW_AT::Unknown_DW_AT)), DW_AT::DW_AT_sibling);
  EXPECT_EQ(succ(DW_UT(DW_UT::Unknown_DW_UT)), DW_UT::DW_UT_compile);
  // Code -1 has no name either, so stepping below 0 gives an unknown value again.
  EXPECT_EQ(pred(DW_UT(DW_UT::Unknown_DW_UT)), DW_UT::Unknown_DW_UT);
  EXPECT_EQ(pred(DW_FORM(DW_FORM::DW_FORM_addr)), DW_FORM::Unknown_DW_FORM);
  // From code 3 to code 4, which is passing by reference, although passing by value is declared
  // before it.
  EXPECT_EQ(succ(CallingConvention(CallingConvention::DW_CC_nocall)),
            CallingConvention::DW_CC_pass_by_reference);
  EXPECT_EQ(succ(CallingConvention(CallingConvention::DW_CC_pass_by_value)),
            CallingConvention::UnknownCallingConvention);
  EXPECT_EQ(pred(Accessibility(Accessibility::DW_ACCESS_public)),
            Accessibility::UnknownAccessibility);

  // The range runs over codes 1 to 8 and keeps the gaps: 6 and 7 appear as unknown values and are
  // not skipped.
  EXPECT_EQ(show(enumFromTo(DW_Tag(DW_Tag::DW_TAG_array_type),
                            DW_Tag(DW_Tag::DW_TAG_imported_declaration))),
            "[DW_TAG_array_type,DW_TAG_class_type,DW_TAG_entry_point,DW_TAG_enumeration_type,"
            "DW_TAG_formal_parameter,Unknown_DW_TAG,Unknown_DW_TAG,DW_TAG_imported_declaration]");
  const auto wide =
      enumFromTo(DW_Tag(DW_Tag::DW_TAG_immutable_type), DW_Tag(DW_Tag::DW_TAG_vendor_info_root));
  // 0x504f - 0x4b + 1 = 20559 - 75 + 1 = 20485 elements, nearly all of them unknown. A range
  // across the gap before the vendor codes is long.
  EXPECT_EQ(wide.size(), 20485u);
  EXPECT_EQ(wide.front(), DW_Tag::DW_TAG_immutable_type);
  EXPECT_EQ(wide.back(), DW_Tag::DW_TAG_vendor_info_root);
  EXPECT_EQ(wide[1], DW_Tag::Unknown_DW_TAG);
  EXPECT_EQ(show(enumFromTo(DW_LNCT(DW_LNCT::DW_LNCT_path), DW_LNCT(DW_LNCT::DW_LNCT_MD5))),
            "[DW_LNCT_path,DW_LNCT_directory_index,DW_LNCT_timestamp,DW_LNCT_size,DW_LNCT_MD5]");
  // A range whose end lies below its start is empty; going down needs the form with a second
  // element, as next.
  EXPECT_TRUE(enumFromTo(DW_LNCT(DW_LNCT::DW_LNCT_MD5), DW_LNCT(DW_LNCT::DW_LNCT_path)).empty());
  // The first two elements set the step: 6 then 5 gives -1, and the range ends at 4.
  EXPECT_EQ(show(enumFromThenTo(DW_UT(DW_UT::DW_UT_split_type), DW_UT(DW_UT::DW_UT_split_compile),
                                DW_UT(DW_UT::DW_UT_skeleton))),
            "[DW_UT_split_type,DW_UT_split_compile,DW_UT_skeleton]");
  // Codes 1 and 3 give a step of 2, so 5 is the last element. The next would be 7, past the limit
  // 6, and the limit itself is not added.
  EXPECT_EQ(show(enumFromThenTo(DW_UT(DW_UT::DW_UT_compile), DW_UT(DW_UT::DW_UT_partial),
                                DW_UT(DW_UT::DW_UT_split_type))),
            "[DW_UT_compile,DW_UT_partial,DW_UT_split_compile]");
}

// The shown text is fixed exactly, with commas and no spaces in lists and pairs, because other
// expected texts are compared with it letter for letter.
TEST(DwarfCodeTable, NamesShowExactlyAndListsWithoutBlanks) {
  EXPECT_EQ(show(DW_AT(DW_AT::DW_AT_call_targe)), "DW_AT_call_targe");
  EXPECT_EQ(show(DW_LNCT(DW_LNCT::DW_LNCT_MD5)), "DW_LNCT_MD5");
  EXPECT_EQ(show(std::vector<DW_UT>{DW_UT::DW_UT_compile, DW_UT::DW_UT_type}),
            "[DW_UT_compile,DW_UT_type]");
  EXPECT_EQ(show(std::pair<DW_AT, DW_FORM>{DW_AT::DW_AT_name, DW_FORM::DW_FORM_string}),
            "(DW_AT_name,DW_FORM_string)");
  EXPECT_EQ(show(std::vector<AddressClass>{}), "[]");
  // A high precedence puts no parentheses around the value, since a constant is a single name.
  EXPECT_EQ(showPrec(11, TypeEncoding(TypeEncoding::DW_ATE_signed_char)), "DW_ATE_signed_char");
}

// The codes are written as numbers, so that a change in the table is noticed as well as one in the
// mapping. RPN and assembly use codes from the range DWARF leaves to vendors, which starts at
// 0x8000.
TEST(LanguageDwarf, GivesEachSourceLanguageItsOwnCode) {
  using common::Language;
  EXPECT_EQ(toCode(languageDwarf(Language::Assembly)), 0x8081);
  EXPECT_EQ(toCode(languageDwarf(Language::C)), 0x000c);
  EXPECT_EQ(toCode(languageDwarf(Language::CPP)), 0x001a);
  EXPECT_EQ(toCode(languageDwarf(Language::RPN)), 0x8080);
  EXPECT_EQ(languageDwarf(Language::C), DW_LANG::DW_LANG_C99);
}

} // namespace
} // namespace vornale::file::dwarf
