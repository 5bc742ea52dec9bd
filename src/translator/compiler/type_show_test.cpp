/*
 * Checks the C-like text that common::show gives a type. Rows pair a built type with its expected
 * text, and expectTexts renders each one plainly and at argument precedence. The builders nest
 * from the inside out: a part becomes a qualified type, which becomes the pointee, element or
 * result of the next. The first tests cover the kinds of type, the later ones single rules such as
 * qualifier order, parameter lists, attributes and array bounds.
 */
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vornale::translator::compiler {
namespace type_show_test {
namespace {

using clang::FloatKind;
using clang::IntegerKind;
using clang::IntVariant;
using common::options::Qualifier;
using T = NoAnnotation;

using namespace type_test;

const QualType voidType = plain(Void{});

QualType referenceTo(QualType referenced) { return plain(Reference<T>{std::move(referenced)}); }

// A prototyped function type with a fixed parameter list unless told
// otherwise.
Type function(QualType result, std::vector<QualType> parameters, bool prototyped = true,
              std::optional<std::int64_t> variadic = std::nullopt,
              std::set<Attribute> attributes = {}) {
  // A number in variadic marks the function variadic, and nullopt a fixed list. The number itself
  // does not reach the text: 1 and 5 both print as an ellipsis.
  return FunType<T>{std::move(result), std::move(parameters), IsPrototyped{prototyped},
                    IsVariadic{variadic}, std::move(attributes)};
}

const Tag tagS{TagIdent{1}, "S"};
const ArraySizeVariable sizeN{std::pair{std::string("n"), ArraySizeExpr{5}}};

struct Row {
  QualType type;
  std::string text;
};

// EXPECT rather than ASSERT, so that a failing row does not hide those after it; the trace names
// the row by its text.
void expectTexts(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(common::show(row.type), row.text);
    // The context never parenthesises a type.
    EXPECT_EQ(common::showPrec(11, row.type), row.text);
  }
}

// A qualifier is written behind what it qualifies: the pointee's before the star, the pointer's
// own after it. In char const* const the first belongs to char, the second to the pointer. The
// long double row is 64 bits wide, so its text follows the kind and not the width.
TEST(TypeText, WritesTheDeclaratorsOfScalarsPointersAndReferences) {
  expectTexts({
      {intType, "int"},
      {plain(intPart, {Qualifier::Const}), "int const"},
      {plain(intPart, {Qualifier::Volatile, Qualifier::Const}), "int const volatile"},
      {pointerTo(intType), "int*"},
      {pointerTo(plain(charPart, {Qualifier::Const})), "char const*"},
      {pointerTo(charType, {Qualifier::Const}), "char* const"},
      {pointerTo(plain(charPart, {Qualifier::Const}), {Qualifier::Const}), "char const* const"},
      {pointerTo(pointerTo(intType)), "int**"},
      {referenceTo(plain(intPart, {Qualifier::Const})), "int const&"},
      {pointerTo(plain(intPart, {Qualifier::Far})), "int __far*"},
      {plain(Bool{}), "bool"},
      {plain(Float{common::BitSize{64}, FloatKind::FloatingPointLongDouble, std::nullopt}),
       "long double"},
      {plain(Unsigned{common::BitSize{16}, IntegerKind::IntegerUShort, std::nullopt}),
       "unsigned short"},
  });
}

// The result's full text comes first, then the declarator in parentheses, then the parameters. A
// bare function leaves the parentheses empty, and a pointer puts its star and qualifiers inside. A
// function returning a function pointer thus gives char (*)(void) (*)(int), not C's nested form.
TEST(TypeText, WritesFunctionsWithTheirDeclaratorInParentheses) {
  const QualType intOfIntChar = plain(function(intType, {intType, charType}));
  const QualType voidOfVoid = plain(function(voidType, {}));
  expectTexts({
      {intOfIntChar, "int ()(int, char)"},
      {pointerTo(intOfIntChar), "int (*)(int, char)"},
      {pointerTo(intOfIntChar, {Qualifier::Const}), "int (* const)(int, char)"},
      {pointerTo(
           plain(function(intType, {pointerTo(plain(charPart, {Qualifier::Const}))}, true, 1))),
       "int (*)(char const*, ...)"},
      {pointerTo(plain(function(intType, {}, false))), "int (*)()"},
      {pointerTo(voidOfVoid), "void (*)(void)"},
      {plain(function(pointerTo(charType), {})), "char* ()(void)"},
      {pointerTo(plain(function(voidType, {}, true, std::nullopt, {Task{}, Banked{}}))),
       "void (*Task)(void)"},
      {pointerTo(plain(function(pointerTo(plain(function(charType, {}))), {intType}))),
       "char (*)(void) (*)(int)"},
  });
}

// Bounds run from the outermost level inwards, so an array of 2 arrays of 3 is int[2][3]. A star
// or qualifier on the array itself follows the bounds, as in int[4]* or int[3] const.
TEST(TypeText, WritesArrayBoundsBehindTheElement) {
  expectTexts({
      {arrayOf(ArraySizeConst{10}, intType), "int[10]"},
      {arrayOf(ArraySizeConst{2}, arrayOf(ArraySizeConst{3}, intType)), "int[2][3]"},
      {arrayOf(ArraySizeConst{4}, pointerTo(charType)), "char*[4]"},
      {pointerTo(arrayOf(ArraySizeConst{4}, intType)), "int[4]*"},
      {arrayOf(ArraySizeConst{3}, pointerTo(plain(function(intType, {})))), "int (*)(void)[3]"},
      {arrayOf(ArraySizeIncomplete{}, intType), "int[]"},
      {arrayOf(ArraySizeConst{10}, intType, {}, ArraySizeModifier::ArrayStatic), "int[static 10]"},
      {arrayOf(ArraySizeVariable{}, intType, {}, ArraySizeModifier::ArrayStar), "int[*]"},
      {arrayOf(sizeN, intType), "int[n]"},
      {arrayOf(ArraySizeConst{3}, intType, {Qualifier::Const}), "int[3] const"},
  });
}

// A typedef prints its own name and not the type behind it. An enumeration prints its tag without
// constants or underlying type, and a tag without a name falls back to its number, sign included.
TEST(TypeText, WritesTypedefAndTagNames) {
  const QualType typedefT = alias("T", intType);
  expectTexts({
      {typedefT, "T"},
      {alias("T", intType, {Qualifier::Const}), "T const"},
      {pointerTo(typedefT), "T*"},
      {plain(Struct{tagS}, {Qualifier::Const}), "struct S const"},
      {pointerTo(plain(Struct{tagS})), "struct S*"},
      {plain(Union{{TagIdent{7}, std::nullopt}}), "union <anonymous: 7>"},
      {plain(Struct{{TagIdent{-3}, std::nullopt}}), "struct <anonymous: -3>"},
      {plain(Class{{TagIdent{2}, "K"}}), "class K"},
      {plain(Enum<T>{{TagIdent{3}, "colour"}, {EnumConst{"red", expr::Value{0}}}, intType}),
       "enum colour"},
  });
}

// The first row lists its qualifiers out of order to show that the text does not follow the order
// given. A name stored with the type replaces the kind's usual spelling, so uint8_t appears
// instead of unsigned char.
TEST(TypeText, PrintsQualifiersInEnumerationOrderAndOwnNamesForKinds) {
  expectTexts({
      {plain(intPart, {Qualifier::Far, Qualifier::Volatile, Qualifier::Restrict, Qualifier::Const}),
       "int const restrict volatile __far"},
      {pointerTo(plain(Unsigned{common::BitSize{8}, IntegerKind::IntegerUChar, "uint8_t"},
                       {Qualifier::Const})),
       "uint8_t const*"},
      {plain(Float{common::BitSize{32}, FloatKind::FloatingPointFloat, "real"}), "real"},
      // The size never shows.
      {plain(Signed{common::BitSize{16}, IntegerKind::IntegerInt, std::nullopt}), "int"},
      {plain(Signed{common::BitSize{64}, IntegerKind::IntegerInt, std::nullopt}), "int"},
  });
}

// The first check that applies decides. Without a prototype the list is (), even with two
// parameters and a variadic number; a prototyped function without parameters is (void), even when
// variadic; otherwise the parameters are listed and the ellipsis is added.
TEST(TypeText, WritesParameterListsByPrototypeThenParametersThenVariadicFlag) {
  expectTexts({
      {plain(function(intType, {intType, charType}, false, 2)), "int ()()"},
      {plain(function(voidType, {}, true, 0)), "void ()(void)"},
      {plain(function(intType, {intType}, true, 5)), "int ()(int, ...)"},
  });
}

TEST(TypeText, WritesOnlyTheAttributesThatAreNoFunctionKinds) {
  // These four are left out of the text, so a function carrying all of them prints like one with
  // none.
  const std::set<Attribute> kinds{NearFunc{}, FarFunc{}, NonBanked{}, Banked{}};
  expectTexts({
      {plain(function(intType, {}, true, std::nullopt, kinds)), "int ()(void)"},
      {pointerTo(plain(
           function(intType, {}, true, std::nullopt, {SectionAttr{".text"}, Banked{}, Root{}}))),
       "int (*Root SectionAttr \".text\")(void)"},
      {plain(function(intType, {}, true, std::nullopt, {Interrupt{IntVariant::IRQ, 5}})),
       "int (Interrupt IRQ (Just 5))(void)"},
      // The declarator is trimmed: the qualifier text's blank goes.
      {plain(function(intType, {}), {Qualifier::Const}), "int (const)(void)"},
  });
}

// Bounds are collected through a typedef that names an array, so row_t vanishes into int[4][3],
// while T, which names no array, stays. In the last row the inner array's const is dropped and the
// element's volatile is kept.
TEST(TypeText, PrintsTheBoundsOfEveryArrayLevelAndOnlyTheElementsQualifiers) {
  const QualType row = arrayOf(ArraySizeConst{3}, intType);
  expectTexts({
      {arrayOf(ArraySizeConst{4}, alias("row_t", row)), "int[4][3]"},
      {arrayOf(ArraySizeConst{4}, alias("T", intType)), "T[4]"},
      {arrayOf(ArraySizeConst{2}, plain(Array<T>{ArraySizeConst{3}, ArraySizeModifier::ArrayNormal,
                                                 plain(intPart, {Qualifier::Volatile})},
                                        {Qualifier::Const})),
       "int volatile[2][3]"},
  });
}

// An incomplete size prints [] whatever the modifier, and a star replaces a constant or variable
// bound. A variable size without text leaves its place blank, hence [static ]. The count of 1 <<
// 63 checks that counts print unsigned.
TEST(TypeText, WritesEachArrayLevelsBoundsBySizeAndModifier) {
  const auto bounds = [](ArraySize size, ArraySizeModifier modifier) {
    return arrayOf(std::move(size), intType, {}, modifier);
  };
  using enum ArraySizeModifier;
  expectTexts({
      {bounds(ArraySizeConst{10}, ArrayStar), "int[*]"},
      {bounds(sizeN, ArrayStar), "int[*]"},
      {bounds(ArraySizeIncomplete{}, ArrayStatic), "int[]"},
      {bounds(ArraySizeIncomplete{}, ArrayStar), "int[]"},
      {bounds(ArraySizeVariable{}, ArrayNormal), "int[]"},
      {bounds(ArraySizeVariable{}, ArrayStatic), "int[static ]"},
      {bounds(sizeN, ArrayStatic), "int[static n]"},
      {bounds(ArraySizeConst{std::uint64_t{1} << 63}, ArrayNormal), "int[9223372036854775808]"},
  });
}

TEST(TypeText, TypePartsAndListsUseTheSameText) {
  EXPECT_EQ(common::show(Type{Pointer<T>{plain(charPart, {Qualifier::Const})}}), "char const*");
  EXPECT_EQ(common::show(std::vector<QualType>{intType, pointerTo(charType)}), "[int,char*]");
  EXPECT_EQ(common::show(std::vector<QualType>{}), "[]");
  // The annotation plays no part.
  const XQualType<std::string> annotated{
      {Qualifier::Const}, Pointer<std::string>{XQualType<std::string>{{}, Void{}, "void"}}, "ptr"};
  EXPECT_EQ(common::show(annotated), "void* const");
}

} // namespace
} // namespace type_show_test
} // namespace vornale::translator::compiler
