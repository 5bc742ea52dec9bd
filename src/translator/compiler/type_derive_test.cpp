/*
 * Checks the functions that derive a type, or a fact about a type, from another one: pointer
 * memory, variable dimensions, argument splits, tags, integer forms and qualifiers. Inputs are
 * built from small helpers such as plain, pointerTo, alias and arrayOf, and the results are mostly
 * compared as printed text. Text is the stricter check here, because type equality looks through
 * typedefs while the printed form shows whether a typedef name was kept or resolved. Unsupported
 * inputs are run through expectInternalError, which is given the full message, so rewording a
 * message means changing its test too.
 */
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {
namespace type_derive_test {
namespace {

using clang::FloatKind;
using clang::IntegerKind;
using common::options::Qualifier;
using T = NoAnnotation;

using namespace type_test;

const QualType doubleType =
    plain(Float{common::BitSize{64}, FloatKind::FloatingPointDouble, std::nullopt});

// Builds a variable dimension from its source text and the expression that computes it; the tests
// give different numbers so that two dimensions stay distinguishable.
ArraySizeVariable variableSize(std::string text, std::int64_t number) {
  return {std::pair{std::move(text), ArraySizeExpr{number}}};
}

// A pointer to int(int, int) whose IsVariadic holds the given count of fixed parameters. An empty
// count makes the function non-variadic; the two declared parameters are the same either way.
QualType variadicFunctionPointer(std::optional<std::int64_t> fixed) {
  return pointerTo(
      plain(FunType<T>{intType, {intType, intType}, IsPrototyped{true}, IsVariadic{fixed}, {}}));
}

// The memory is a qualifier of the pointee, not of the pointer, so it prints before the star. In
// the first row Near gives way to Far while const stays; in the last, const from the inner typedef
// ends up on the target and volatile from the outer one on the pointer.
TEST(PointerMemory, MovesTheTargetToTheMemoryAndKeepsThePointersOwnQualifiers) {
  const struct {
    std::string what;
    QualType type;
    std::string text;
  } rows[] = {
      {"another memory is replaced, other qualifiers stay",
       pointerTo(plain(intPart, {Qualifier::Const, Qualifier::Near})), "int const __far*"},
      {"both typedef layers are resolved", alias("intp", pointerTo(alias("myint", intType))),
       "int __far*"},
      {"the typedef layers' qualifiers are merged",
       alias("intp", pointerTo(alias("cint", intType, {Qualifier::Const})), {Qualifier::Volatile}),
       "int const __far* volatile"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const QualType moved = setPointerTypeMemory(Qualifier::Far, row.type);
    EXPECT_EQ(common::show(moved), row.text);
    EXPECT_EQ(pointerTypeMemory(moved), Qualifier::Far);
  }
  // A pointer whose target names no memory is a normal case and gives an empty result; a type that
  // is no pointer at all is an error.
  EXPECT_EQ(pointerTypeMemory(pointerTo(intType)), std::nullopt);
  expectInternalError([] { setPointerTypeMemory(Qualifier::Far, intType); },
                      "internal error: setPointerTypeMemory: not a pointer type: int");
  expectInternalError([] { pointerTypeMemory(intType); },
                      "internal error: pointerTypeMemory: not a pointer type: int");
}

TEST(PointerMemory, InheritsTheQualifiersOfTheSourceOrOfItsTarget) {
  const struct {
    std::string what;
    QualType source;
    std::string text;
  } rows[] = {
      {"a non-pointer source gives its own", plain(intPart, {Qualifier::Near}), "char __near*"},
      {"a pointer source gives its target's, not its own",
       pointerTo(plain(intPart, {Qualifier::Const}), {Qualifier::Volatile}), "char const*"},
  };
  // Qualifiers on both levels of the receiving pointer show that inheriting adds to its target's
  // qualifiers and leaves the pointer's own alone: restrict is joined by __far, and const stays
  // after the star.
  const QualType target = pointerTo(plain(charPart, {Qualifier::Restrict}), {Qualifier::Const});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const QualType inherited = inheritPointerAttribute(row.source, pointerTo(charType));
    EXPECT_EQ(common::show(inherited), row.text);
  }
  EXPECT_EQ(common::show(inheritPointerAttribute(plain(intPart, {Qualifier::Far}), target)),
            "char restrict __far* const");
  // The first argument may be a non-pointer, as the first row shows, so this error concerns the
  // second one, the type that receives the qualifiers.
  expectInternalError([] { inheritPointerAttribute(intType, intType); },
                      "internal error: inheritPointerAttribute: not a pointer type: int");
}

TEST(VariableArrays, SplitTheVariableDimensionsFromTheConstantOnes) {
  // Without a variable dimension the result is empty rather than a pair with an empty first list,
  // for a plain type and for a fully constant array alike.
  EXPECT_EQ(vlaType(intType), std::nullopt);
  EXPECT_EQ(vlaType(arrayOf(ArraySizeConst{2}, arrayOf(ArraySizeConst{3}, intType))), std::nullopt);

  // The type built from these has the dimensions n, 4 and m, from the outside in, with m hidden
  // behind a typedef. The split must look through that typedef and yield {n, m} and {4}, each list
  // keeping the outer-to-inner order.
  const ArraySizeVariable n = variableSize("n", 1);
  const ArraySizeVariable m = variableSize("m", 2);
  const auto split =
      vlaType(arrayOf(n, arrayOf(ArraySizeConst{4}, alias("row", arrayOf(m, intType)))));
  // Stops the test here on an empty result, since the next lines dereference it.
  ASSERT_TRUE(split);
  // Variable sizes equal nothing; the order tells identical ones apart.
  EXPECT_TRUE(std::is_eq(split->first <=> std::vector<ArraySize>{n, m}));
  EXPECT_TRUE(std::is_eq(split->second <=> std::vector<ArraySize>{ArraySizeConst{4}}));

  // The incomplete dimension is rejected even though a variable one lies inside it.
  expectInternalError([&] { vlaType(arrayOf(ArraySizeIncomplete{}, arrayOf(n, intType))); },
                      "internal error: vlaType unexpected incomplete array");
}

TEST(Varargs, SplitTheArgumentsAtTheFixedParameters) {
  const std::vector<std::string> arguments{"a", "b", "c", "d"};
  using Split = std::pair<std::vector<std::string>, std::vector<std::string>>;
  EXPECT_EQ(splitAtVarargs(variadicFunctionPointer(2), arguments), (Split{{"a", "b"}, {"c", "d"}}));
  // All four arguments count as fixed although the function declares two parameters: the split
  // follows the count in IsVariadic, not the length of the parameter list. The typedef around the
  // pointer is looked through.
  EXPECT_EQ(splitAtVarargs(alias("fp", variadicFunctionPointer(std::nullopt)), arguments),
            (Split{arguments, {}}));
  expectInternalError([&] { splitAtVarargs(intType, arguments); },
                      "internal error: splitAtVarargs: not a pointer to a function type: int");
  // Being a pointer is not enough; the pointee has to be a function.
  expectInternalError([&] { splitAtVarargs(pointerTo(intType), arguments); },
                      "internal error: splitAtVarargs: not a pointer to a function type: int*");
}

TEST(Tags, AreFoundThroughPointersAndReferencesButNotInTypedefParts) {
  const Tag colour{TagIdent{3}, "colour"};
  const QualType enumType = plain(Enum<T>{colour, {}, std::nullopt});
  // A pointer to a reference to a typedef of the enum, so the search has to pass three layers
  // before it reaches the tag.
  const QualType throughBoth = pointerTo(plain(Reference<T>{alias("colour_t", enumType)}));
  EXPECT_EQ(tag(throughBoth).tagIdent, TagIdent{3});
  EXPECT_EQ(tag(throughBoth).tagName, "colour");
  // The message names the bare type part, so the const does not appear in it.
  expectInternalError([] { tag(plain(intPart, {Qualifier::Const})); },
                      "internal error: cannot get tag on: int");
  // Both pointer levels are peeled off before the search gives up, hence char in the message and
  // not char**.
  expectInternalError([] { tag(pointerTo(pointerTo(charType))); },
                      "internal error: cannot get tag on: char");

  const Tag s{TagIdent{5}, "S"};
  // Unlike tag, typeTag inspects just the type part it is given: a typedef of a struct or a
  // pointer to one yields nothing.
  EXPECT_EQ(typeTag(Type{Struct{s}}), s);
  EXPECT_EQ(typeTag(Type{Typedef<T>{"S_t", plain(Struct{s})}}), std::nullopt);
  EXPECT_EQ(typeTag(pointerTo(plain(Struct{s})).rawTypePart), std::nullopt);
}

TEST(Fields, AreTakenByPositionWithinTheList) {
  const std::vector<Field<std::string>> fields{{"x", "int", std::nullopt, false, 0},
                                               {"y", "char", std::nullopt, false, 1}};
  EXPECT_EQ(fieldByIndex(fields, 1).fieldName, "y");
  // Valid positions run from 0 to size - 1. The index is signed, so both ends need a check: 2 is
  // one past the last of two members, and -1 must not wrap to a huge position.
  expectInternalError([&] { fieldByIndex(fields, 2); },
                      "internal error: fieldByIndex: index 2 outside the 2 members");
  expectInternalError([&] { fieldByIndex(fields, -1); },
                      "internal error: fieldByIndex: index -1 outside the 2 members");
}

// 32 bits give long and unsigned long, not int, and 8 signed bits give signed char, not plain
// char. The choice depends on size and signedness alone, so code that needs int has to build it
// otherwise.
TEST(IntegerTypes, TakeTheKindOfTheirSizeAndSignedness) {
  const struct {
    bool isSigned;
    std::int64_t bits;
    IntegerKind kind;
    std::string text;
  } rows[] = {
      {true, 8, IntegerKind::IntegerSChar, "signed char"},
      {false, 8, IntegerKind::IntegerUChar, "unsigned char"},
      {true, 16, IntegerKind::IntegerShort, "short"},
      {false, 16, IntegerKind::IntegerUShort, "unsigned short"},
      {true, 32, IntegerKind::IntegerLong, "long"},
      {false, 32, IntegerKind::IntegerULong, "unsigned long"},
      {true, 64, IntegerKind::IntegerLongLong, "long long"},
      {false, 64, IntegerKind::IntegerULongLong, "unsigned long long"},
      {true, 128, IntegerKind::IntegerInt128, "__int128_t"},
      {false, 128, IntegerKind::IntegerUInt128, "__uint128_t"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const Type part = integralSizeType(row.isSigned, common::BitSize{row.bits});
    EXPECT_EQ(common::show(part), row.text);
    // Signedness is the variant alternative itself. The assertion comes before std::get, which
    // would throw on the wrong alternative and hide the row's other results.
    if (row.isSigned) {
      ASSERT_TRUE(std::holds_alternative<Signed>(part));
      EXPECT_EQ(std::get<Signed>(part).kind, row.kind);
      EXPECT_EQ(std::get<Signed>(part).size, common::BitSize{row.bits});
    } else {
      ASSERT_TRUE(std::holds_alternative<Unsigned>(part));
      EXPECT_EQ(std::get<Unsigned>(part).kind, row.kind);
      EXPECT_EQ(std::get<Unsigned>(part).size, common::BitSize{row.bits});
    }
  }
  expectInternalError([] { integralSizeType(true, common::BitSize{24}); },
                      "internal error: integralSizeType: no integer kind for 24 bits");
}

// Strings serve as annotations because NoAnnotation values are all equal and could not show which
// layer's annotation survived.
TEST(IntegerTypes, ChangeTheSizeKeepingQualifiersAndAnnotation) {
  using Ann = XQualType<std::string>;
  const Ann realType{
      {Qualifier::Volatile},
      Typedef<std::string>{
          "real", Ann{{Qualifier::Const},
                      Float{common::BitSize{64}, FloatKind::FloatingPointDouble, std::nullopt},
                      "double"}},
      "real"};
  // A floating type counts as signed, so 32 bits give long. The typedef is resolved and the
  // qualifiers of both layers are united, but the annotation kept is the outer "real", not the
  // inner "double".
  const Ann changed = changeTypeSize(realType, common::BitSize{32});
  EXPECT_EQ(common::show(changed), "long const volatile");
  EXPECT_EQ(changed.rawAnnotation, "real");

  // A pointer counts as unsigned, so 16 bits give unsigned short.
  const Ann bytePointer{{}, Pointer<std::string>{Ann{{}, charPart, "char"}}, "pointer"};
  EXPECT_EQ(common::show(changeTypeSize(bytePointer, common::BitSize{16})), "unsigned short");
  EXPECT_EQ(common::show(changeTypeSize(Ann{{}, intPart, "int"}, common::BitSize{8})),
            "signed char");
}

TEST(IntegerTypes, TakeTheirSignedAndUnsignedForms) {
  const QualType real = alias("real", doubleType);
  const QualType charPointer = pointerTo(charType);
  const QualType constLongLong = plain(
      Signed{common::BitSize{64}, IntegerKind::IntegerLongLong, std::nullopt}, {Qualifier::Const});
  // Carries its name twice, as a typedef and as the integer's own name. Both must go when the sign
  // changes, or the signed result would still print as byte; volatile has to survive.
  const QualType byteType =
      alias("byte", plain(Unsigned{common::BitSize{8}, IntegerKind::IntegerUChar, "byte"}),
            {Qualifier::Volatile});
  const struct {
    std::string what;
    std::function<QualType(const QualType&)> form;
    QualType type;
    std::string text;
  } rows[] = {
      {"a floating type is signed as it is", signedType, real, "real"},
      {"a pointer is unsigned as it is", unsignedType, charPointer, "char*"},
      {"a signed type is signed as it is", signedType, constLongLong, "long long const"},
      {"a signed type turns unsigned", unsignedType, constLongLong, "unsigned long long const"},
      {"an unsigned type turns signed, its own name gone", signedType, byteType,
       "signed char volatile"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(common::show(row.form(row.type)), row.text);
  }
  expectInternalError([] { signedType(plain(Void{})); },
                      "internal error: signedType: not a signed, unsigned or floating type: void");
  expectInternalError([&] { unsignedType(real); },
                      "internal error: unsignedType: a floating type has no unsigned form: real");
}

TEST(Qualifiers, AreAddedAtTheTypesOwnLevel) {
  const QualType myint = alias("myint", intType, {Qualifier::Volatile});
  const QualType qualified = addQualifier(Qualifier::Const, myint);
  // Const was added after volatile yet prints first: the text does not follow the order of
  // insertion.
  EXPECT_EQ(common::show(qualified), "myint const volatile");
  // The text alone would not prove that the typedef is still there, since an integer with the own
  // name myint would print the same.
  EXPECT_TRUE(std::holds_alternative<Typedef<T>>(qualified.rawTypePart));
}

// One value-initialised attribute per alternative of the variant. An alternative added later is
// covered without touching the test, provided it can be built without arguments.
template <std::size_t... Index>
std::vector<Attribute> everyAttribute(std::index_sequence<Index...>) {
  return {Attribute{std::in_place_index<Index>}...};
}

TEST(Qualifiers, StandForTheFunctionKindAttributesOnly) {
  const std::map<std::size_t, Qualifier> functionKinds{
      {Attribute{NearFunc{}}.index(), Qualifier::NearFunction},
      {Attribute{FarFunc{}}.index(), Qualifier::FarFunction},
      {Attribute{NonBanked{}}.index(), Qualifier::NonBankedFunction},
      {Attribute{Banked{}}.index(), Qualifier::BankedFunction},
  };
  for (const Attribute& attribute :
       everyAttribute(std::make_index_sequence<std::variant_size_v<Attribute>>{})) {
    SCOPED_TRACE(common::show(attribute));
    const auto kind = functionKinds.find(attribute.index());
    // An attribute outside the map must give an empty result. The wrapped second branch is needed
    // because nullopt and a bare Qualifier have no common type.
    EXPECT_EQ(functionAttributeAsQualifier(attribute),
              kind == functionKinds.end() ? std::nullopt : std::optional{kind->second});
  }
}

} // namespace
} // namespace type_derive_test
} // namespace vornale::translator::compiler
