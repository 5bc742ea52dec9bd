/*
 * Tests the type model: resolving typedefs, stripping qualifiers, and the equality, order, text
 * and stepping of the small values that types are built from. The typedef tests use strings as
 * annotations, so they can tell which level of a chain a result came from. typedefChain supplies a
 * shared three-level example, and numbers turns enumerated identities into plain integers for
 * comparison. The tests share constants but no mutable state, so none depends on another having
 * run.
 */
#include "translator/compiler/type.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace vornale::translator::compiler {
namespace {

using clang::IntegerKind;
using common::options::Qualifier;

// The debugger's annotations stand in as texts.
using Annotated = XQualType<std::string>;

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

const Signed int32{common::BitSize{32}, IntegerKind::IntegerInt, std::nullopt};

// typedef over `const` typedef over `volatile int`, each level annotated
// with its name.
Annotated typedefChain(QualifierSet outerQualifiers) {
  // The two levels below the outer one carry different qualifiers, so a level skipped by desugar
  // would leave a gap in the united set.
  const Annotated base{{Qualifier::Volatile}, int32, "int"};
  const Annotated inner{{Qualifier::Const}, Typedef<std::string>{"inner_t", base}, "inner"};
  return {std::move(outerQualifiers), Typedef<std::string>{"outer_t", inner}, "outer"};
}

TEST(Desugar, UnitesTheQualifiersOfTheTypedefChainUnderTheOuterAnnotation) {
  // The empty outer set shows that the inner qualifiers are collected anyway; Restrict shows that
  // the outer ones join them, giving const, restrict and volatile.
  for (const QualifierSet& outer : {QualifierSet{}, QualifierSet{Qualifier::Restrict}}) {
    const Annotated resolved = desugar(typedefChain(outer));
    QualifierSet expected{Qualifier::Const, Qualifier::Volatile};
    expected.insert(outer.begin(), outer.end());
    EXPECT_EQ(resolved.rawQualifiers, expected);
    // Annotations are not combined as qualifiers are: the outermost one is kept, and those of the
    // inner typedef and the int are lost.
    EXPECT_EQ(resolved.rawAnnotation, "outer");
    const auto* part = std::get_if<Signed>(&resolved.rawTypePart);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->size, common::BitSize{32});
    EXPECT_EQ(part->kind, IntegerKind::IntegerInt);
  }
}

// desugar acts on the outermost level and stops at anything but a typedef. A pointer to a typedef
// therefore comes back with its own qualifiers and annotation, and the chain behind it is not
// resolved.
TEST(Desugar, LeavesTypesWithoutOuterTypedefAsTheyAre) {
  const Annotated chain = typedefChain({});
  const Annotated pointer{{Qualifier::Const}, Pointer<std::string>{chain}, "pointer"};
  const Annotated resolved = desugar(pointer);
  EXPECT_EQ(resolved.rawQualifiers, QualifierSet{Qualifier::Const});
  EXPECT_EQ(resolved.rawAnnotation, "pointer");
  const auto* part = std::get_if<Pointer<std::string>>(&resolved.rawTypePart);
  ASSERT_NE(part, nullptr);
  // The pointee is the one shared value, its typedef still in place.
  EXPECT_EQ(&*part->pointee, &*std::get<Pointer<std::string>>(pointer.rawTypePart).pointee);
  EXPECT_TRUE(std::holds_alternative<Typedef<std::string>>(part->pointee->rawTypePart));
  EXPECT_EQ(part->pointee->rawAnnotation, "outer");
}

// Two views of one value: the raw fields and qualTypeWithSugar give the outermost level as
// written, a typedef with Atomic alone, while the other queries give the resolved type with the
// qualifiers of the whole chain. Code that inspects rawTypePart directly sees the Typedef and has
// to handle it.
TEST(Desugar, QueriesLookThroughTheTypedefChainWhileTheRawFieldsDoNot) {
  const Annotated chain = typedefChain({Qualifier::Atomic});
  const QualifierSet all{Qualifier::Const, Qualifier::Volatile, Qualifier::Atomic};

  EXPECT_TRUE(std::holds_alternative<Typedef<std::string>>(chain.rawTypePart));
  EXPECT_EQ(chain.rawQualifiers, QualifierSet{Qualifier::Atomic});
  const auto [sugaredQualifiers, sugaredPart] = qualTypeWithSugar(chain);
  EXPECT_EQ(sugaredQualifiers, QualifierSet{Qualifier::Atomic});
  EXPECT_TRUE(std::holds_alternative<Typedef<std::string>>(sugaredPart));

  EXPECT_TRUE(std::holds_alternative<Signed>(typePart(chain)));
  EXPECT_EQ(qualifiers(chain), all);
  EXPECT_EQ(annotation(chain), "outer");
  const auto [q, part] = qualType(chain);
  EXPECT_EQ(q, all);
  EXPECT_TRUE(std::holds_alternative<Signed>(part));
  const auto [xq, xpart, xannotation] = xqualType(chain);
  EXPECT_EQ(xq, all);
  EXPECT_TRUE(std::holds_alternative<Signed>(xpart));
  EXPECT_EQ(xannotation, "outer");
}

TEST(NewQualType, BuildsTheLevelFromItsParts) {
  const QualType plain = newQualType({Qualifier::Const}, Bool{});
  EXPECT_EQ(plain.rawQualifiers, QualifierSet{Qualifier::Const});
  EXPECT_TRUE(std::holds_alternative<Bool>(plain.rawTypePart));
  EXPECT_EQ(plain.rawAnnotation, NoAnnotation{});
  const Annotated annotated = newQualTypeAnn<std::string>({}, Void{}, "void");
  EXPECT_TRUE(std::holds_alternative<Void>(annotated.rawTypePart));
  EXPECT_EQ(annotated.rawAnnotation, "void");
}

TEST(MergeQualifiers, GivesTheUnion) {
  EXPECT_EQ(mergeQualifiers({}, {}), QualifierSet{});
  // Const is in both sets and appears once in the result.
  EXPECT_EQ(mergeQualifiers({Qualifier::Far, Qualifier::Const}, {Qualifier::Const}),
            (QualifierSet{Qualifier::Const, Qualifier::Far}));
}

// Unlike desugar, removeQualifiers keeps the shape of the type. It descends from the pointer
// through the alias to the int, and each of these levels starts with a qualifier, so that one
// passed over would be noticed.
TEST(RemoveQualifiers, ClearsEveryLevelAndKeepsTheTypedefLayers) {
  const QualType element = newQualType({Qualifier::Const}, int32);
  const QualType alias =
      newQualType({Qualifier::Volatile}, Typedef<NoAnnotation>{"word_t", element});
  const QualType pointer =
      newQualType({Qualifier::Const, Qualifier::Near}, Pointer<NoAnnotation>{alias});

  const QualType stripped = removeQualifiers(pointer);
  EXPECT_TRUE(stripped.rawQualifiers.empty());
  const auto& strippedAlias = *std::get<Pointer<NoAnnotation>>(stripped.rawTypePart).pointee;
  EXPECT_TRUE(strippedAlias.rawQualifiers.empty());
  const auto& typedefLayer = std::get<Typedef<NoAnnotation>>(strippedAlias.rawTypePart);
  EXPECT_EQ(typedefLayer.name, "word_t");
  EXPECT_TRUE(typedefLayer.aliased->rawQualifiers.empty());
  EXPECT_TRUE(std::holds_alternative<Signed>(typedefLayer.aliased->rawTypePart));
}

// Covers the parts that hold other types in different places: result, parameters, referenced type,
// element and underlying type. Each nested type starts qualified, and the fields that are not
// types must come through unchanged.
TEST(RemoveQualifiers, StripsFunctionsArraysReferencesAndEnumerationsKeepingTheirOtherFields) {
  const QualType constInt = newQualType({Qualifier::Const}, int32);
  const QualType referenceParameter =
      newQualType({Qualifier::Volatile}, Reference<NoAnnotation>{constInt});
  const QualType arrayParameter =
      newQualType({Qualifier::Restrict},
                  Array<NoAnnotation>{ArraySizeConst{3}, ArraySizeModifier::ArrayStatic, constInt});
  const QualType function = newQualType(
      {Qualifier::FarFunction}, FunType<NoAnnotation>{constInt,
                                                      {referenceParameter, arrayParameter},
                                                      IsPrototyped{true},
                                                      IsVariadic{1},
                                                      std::set<Attribute>{Banked{}, Task{}}});

  const QualType stripped = removeQualifiers(function);
  EXPECT_TRUE(stripped.rawQualifiers.empty());
  const auto& f = std::get<FunType<NoAnnotation>>(stripped.rawTypePart);
  EXPECT_TRUE(f.result->rawQualifiers.empty());
  EXPECT_EQ(f.isPrototyped, IsPrototyped{true});
  EXPECT_EQ(f.isVariadic, IsVariadic{1});
  EXPECT_EQ(f.attributes, (std::set<Attribute>{Banked{}, Task{}}));
  // The parameters are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(f.parameters.size(), 2u);

  EXPECT_TRUE(f.parameters[0].rawQualifiers.empty());
  const auto& reference = std::get<Reference<NoAnnotation>>(f.parameters[0].rawTypePart);
  EXPECT_TRUE(reference.referenced->rawQualifiers.empty());

  EXPECT_TRUE(f.parameters[1].rawQualifiers.empty());
  const auto& array = std::get<Array<NoAnnotation>>(f.parameters[1].rawTypePart);
  EXPECT_EQ(std::get<ArraySizeConst>(array.size).elementCount, 3u);
  EXPECT_EQ(array.modifier, ArraySizeModifier::ArrayStatic);
  EXPECT_TRUE(array.element->rawQualifiers.empty());

  const Tag colour{TagIdent{9}, "colour"};
  const QualType enumeration = newQualType(
      {Qualifier::Const}, Enum<NoAnnotation>{colour, {EnumConst{"red", expr::Value{0}}}, constInt});
  const QualType strippedEnumeration = removeQualifiers(enumeration);
  EXPECT_TRUE(strippedEnumeration.rawQualifiers.empty());
  const auto& e = std::get<Enum<NoAnnotation>>(strippedEnumeration.rawTypePart);
  // Compared as text because Tag equality looks at the number alone and would miss a lost name.
  EXPECT_EQ(common::show(e.tag), "colour");
  ASSERT_EQ(e.constants.size(), 1u);
  EXPECT_EQ(e.constants[0].name, "red");
  EXPECT_EQ(e.constants[0].value, expr::Expr(expr::Value{0}));
  // This check must come before the line below, which dereferences the optional and then the type
  // it holds.
  ASSERT_TRUE(e.underlying);
  EXPECT_TRUE((*e.underlying)->rawQualifiers.empty());

  // An absent underlying type must stay absent; there is nothing to strip, and none may be made
  // up.
  const QualType withoutUnderlying =
      newQualType({Qualifier::Volatile}, Enum<NoAnnotation>{colour, {}, std::nullopt});
  EXPECT_FALSE(
      std::get<Enum<NoAnnotation>>(removeQualifiers(withoutUnderlying).rawTypePart).underlying);
}

// What counts is whether a name is present, not whether it has characters: the empty name prints
// as nothing, and the number appears when the name is missing. Precedence 11 adds no parentheses,
// even for a negative number.
TEST(Tag, ShowsItsNameOrItsIdentity) {
  const std::vector<std::pair<Tag, std::string>> cases{
      {{TagIdent{7}, std::nullopt}, "<anonymous: 7>"},
      {{TagIdent{-3}, std::nullopt}, "<anonymous: -3>"},
      {{TagIdent{7}, "point"}, "point"},
      {{TagIdent{0}, ""}, ""},
  };
  for (const auto& [tag, text] : cases) {
    EXPECT_EQ(common::show(tag), text);
    EXPECT_EQ(common::showPrec(11, tag), text);
  }
  EXPECT_EQ(common::show(std::vector<Tag>{{TagIdent{1}, "a"}, {TagIdent{-2}, std::nullopt}}),
            "[a,<anonymous: -2>]");
}

// The name plays no part in equality or order. A named and an anonymous tag with the number 4 are
// equal, so a std::set of tags would hold one entry for both, and -1 sorts below 2 although z
// comes after a.
TEST(Tag, ComparesByIdentityAlone) {
  const Tag named{TagIdent{4}, "node"};
  const Tag anonymous{TagIdent{4}, std::nullopt};
  EXPECT_EQ(named, anonymous);
  EXPECT_FALSE(named < anonymous);
  EXPECT_FALSE(anonymous < named);
  EXPECT_LT((Tag{TagIdent{-1}, "z"}), (Tag{TagIdent{2}, "a"}));
  EXPECT_NE((Tag{TagIdent{1}, "a"}), (Tag{TagIdent{2}, "a"}));
}

// IsVariadic distinguishes absent from 0 and sorts it lower; present values compare as signed
// numbers.
TEST(FunctionFlags, OrderAbsentBeforePresentAndFalseBeforeTrue) {
  EXPECT_LT(IsVariadic{}, IsVariadic{0});
  EXPECT_LT(IsVariadic{-1}, IsVariadic{0});
  EXPECT_EQ(IsVariadic{}, IsVariadic{});
  EXPECT_EQ(IsVariadic{2}, IsVariadic{2});
  EXPECT_NE(IsVariadic{}, IsVariadic{0});
  EXPECT_LT(IsPrototyped{false}, IsPrototyped{true});
  EXPECT_EQ(IsPrototyped{true}, IsPrototyped{true});
}

// Precedence 11 is the level of a function argument, where record text needs parentheses. List
// elements and the negative number inside the braces get none.
TEST(ArraySizeExpr, ShowsAsARecordParenthesisedAsAnArgument) {
  EXPECT_EQ(common::show(ArraySizeExpr{5}), "ArraySizeExpr {unArraySizeExpr = 5}");
  EXPECT_EQ(common::showPrec(11, ArraySizeExpr{5}), "(ArraySizeExpr {unArraySizeExpr = 5})");
  EXPECT_EQ(common::show(ArraySizeExpr{-5}), "ArraySizeExpr {unArraySizeExpr = -5}");
  EXPECT_EQ(common::show(std::vector{ArraySizeExpr{1}, ArraySizeExpr{2}}),
            "[ArraySizeExpr {unArraySizeExpr = 1},ArraySizeExpr {unArraySizeExpr = 2}]");
}

// Reads one member from every element, in order. T is deduced from the member pointer, and the
// forwarding reference lets a temporary range be passed directly.
template <typename T> std::vector<std::int64_t> numbers(auto&& range, std::int64_t T::*number) {
  std::vector<std::int64_t> out;
  for (const T& v : range)
    out.push_back(v.*number);
  return out;
}

// The steps onto largest and smallest themselves are still allowed; the failures start one further
// on.
TEST(SteppedIdentities, StepByOneWithinTheSignedRange) {
  EXPECT_EQ(succ(TagIdent{-1}).unTagIdent, 0);
  EXPECT_EQ(pred(TagIdent{0}).unTagIdent, -1);
  EXPECT_EQ(succ(ArraySizeExpr{largest - 1}).unArraySizeExpr, largest);
  EXPECT_EQ(pred(ArraySizeExpr{smallest + 1}).unArraySizeExpr, smallest);
}

TEST(SteppedIdentities, RefuseToStepBeyondTheSignedRange) {
  // Each step is held in a function so that it runs inside the try below. In the last two rows the
  // distance from the first value to the second is what fails: smallest to largest is 2^64 - 1,
  // and largest to -2 is -2^63 - 1, one below the least signed 64-bit number.
  const struct {
    std::function<void()> step;
    std::string message;
  } cases[] = {
      {[] { succ(TagIdent{largest}); },
       "internal error: succ{TagIdent}: the largest value has no successor"},
      {[] { pred(TagIdent{smallest}); },
       "internal error: pred{TagIdent}: the smallest value has no predecessor"},
      {[] { succ(ArraySizeExpr{largest}); },
       "internal error: succ{ArraySizeExpr}: the largest value has no successor"},
      {[] { pred(ArraySizeExpr{smallest}); },
       "internal error: pred{ArraySizeExpr}: the smallest value has no predecessor"},
      {[] { enumFromThen(TagIdent{smallest}, TagIdent{largest}); },
       "internal error: enumFromThen{TagIdent}: the step does not fit in 64 bits"},
      {[] { enumFromThenTo(ArraySizeExpr{largest}, ArraySizeExpr{-2}, ArraySizeExpr{0}); },
       "internal error: enumFromThenTo{ArraySizeExpr}: the step does not fit in 64 bits"},
  };
  for (const auto& c : cases) {
    try {
      c.step();
      // Reached when the step did not throw; without it such a row would pass unnoticed.
      ADD_FAILURE() << "no failure, expected " << c.message;
    } catch (const common::MyException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Bounds are inclusive, and the second value sets the step: 10 then 7 means -3, so the list is 10,
// 7, 4, 1 and stops before -2. Without an end value the list runs, in the direction of the step,
// to the last value that fits in 64 bits.
TEST(SteppedIdentities, EnumerateLikeTheirIntegers) {
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(numbers(enumFromTo(TagIdent{-1}, TagIdent{2}), &TagIdent::unTagIdent),
            (V{-1, 0, 1, 2}));
  EXPECT_EQ(numbers(enumFromTo(TagIdent{3}, TagIdent{2}), &TagIdent::unTagIdent), V{});
  EXPECT_EQ(numbers(enumFromThenTo(ArraySizeExpr{10}, ArraySizeExpr{7}, ArraySizeExpr{0}),
                    &ArraySizeExpr::unArraySizeExpr),
            (V{10, 7, 4, 1}));
  EXPECT_EQ(numbers(enumFrom(TagIdent{largest - 1}), &TagIdent::unTagIdent),
            (V{largest - 1, largest}));
  // Another step of -2 from smallest + 1 would leave the range, so the list ends there.
  EXPECT_EQ(numbers(enumFromThen(ArraySizeExpr{smallest + 3}, ArraySizeExpr{smallest + 1}),
                    &ArraySizeExpr::unArraySizeExpr),
            (V{smallest + 3, smallest + 1}));
  EXPECT_EQ(
      numbers(enumFromThen(TagIdent{largest - 4}, TagIdent{largest - 2}), &TagIdent::unTagIdent),
      (V{largest - 4, largest - 2, largest}));
  // The widest step that fits: from the largest value down past zero.
  EXPECT_EQ(numbers(enumFromThen(ArraySizeExpr{largest}, ArraySizeExpr{-1}),
                    &ArraySizeExpr::unArraySizeExpr),
            (V{largest, -1}));
  // Two equal values give a step of 0 that would never reach 5, so the call fails instead of
  // building an endless list.
  EXPECT_THROW(enumFromThenTo(TagIdent{1}, TagIdent{1}, TagIdent{5}), common::ProgramError);
}

// Equality and order disagree for variable sizes: such a size is not equal even to itself, yet <=>
// gives 0. Code cannot use == to find out whether two variable sizes match, and == must not be
// rewritten in terms of <=>.
TEST(ArraySize, VariableSizesEqualNothingYetOrderAsEquivalent) {
  const ArraySize absent = ArraySizeVariable{};
  const ArraySize present = ArraySizeVariable{std::pair{std::string("n"), ArraySizeExpr{1}}};
  for (const ArraySize& size : {absent, present}) {
    EXPECT_FALSE(size == size);
    EXPECT_TRUE(size != size);
    EXPECT_TRUE((size <=> size) == 0);
    EXPECT_TRUE(size <= size);
    EXPECT_FALSE(size < size);
  }
  const ArraySize samePair = ArraySizeVariable{std::pair{std::string("n"), ArraySizeExpr{1}}};
  EXPECT_FALSE(present == samePair);
}

// A count of 0 and an incomplete size stay distinct, although byteSize gives 0 bytes for both.
TEST(ArraySize, ConstantAndIncompleteSizesEqualTheirLike) {
  EXPECT_EQ(ArraySize{ArraySizeConst{7}}, ArraySize{ArraySizeConst{7}});
  EXPECT_NE(ArraySize{ArraySizeConst{7}}, ArraySize{ArraySizeConst{8}});
  EXPECT_EQ(ArraySize{ArraySizeIncomplete{}}, ArraySize{ArraySizeIncomplete{}});
  EXPECT_NE(ArraySize{ArraySizeConst{0}}, ArraySize{ArraySizeIncomplete{}});
}

// The alternative decides first: constant, incomplete, variable. Constants compare unsigned, so
// 2^63 is above 1, where a signed reading would make it negative. Among variable sizes an absent
// pair comes first, then the text decides before the number, which is why ab with -5 lies above a
// with 2.
TEST(ArraySize, OrdersByAlternativeThenCountUnsignedThenTextThenExpression) {
  const auto variable = [](std::string text, std::int64_t number) -> ArraySize {
    return ArraySizeVariable{std::pair{std::move(text), ArraySizeExpr{number}}};
  };
  // Each strictly below the next.
  const std::vector<ArraySize> ascending{
      ArraySizeConst{1},     ArraySizeConst{std::uint64_t{1} << 63},
      ArraySizeIncomplete{}, ArraySizeVariable{},
      variable("", 9),       variable("a", 1),
      variable("a", 2),      variable("ab", -5),
      variable("b", -9),
  };
  // Neighbours alone are compared. Writing i + 1 < size() avoids size() - 1, which would wrap on
  // an empty list.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(ascending[i] < ascending[i + 1]);
    EXPECT_TRUE(ascending[i + 1] > ascending[i]);
    EXPECT_TRUE((ascending[i] <=> ascending[i + 1]) < 0);
  }
  // The number in a variable size is signed, unlike the constant count.
  EXPECT_LT(ArraySizeExpr{-1}, ArraySizeExpr{0});
}

// The name is compared before the value: A with 2 is below B with 1.
TEST(EnumConst, OrdersByNameThenValue) {
  const EnumConst a2{"A", expr::Value{2}};
  const EnumConst b1{"B", expr::Value{1}};
  const EnumConst a1{"A", expr::Value{1}};
  EXPECT_TRUE(a2 < b1);
  EXPECT_TRUE(a1 < a2);
  EXPECT_TRUE((a1 <=> EnumConst{"A", expr::Value{1}}) == 0);
  EXPECT_EQ(a1, (EnumConst{"A", expr::Value{1}}));
  EXPECT_NE(a1, a2);
  EXPECT_NE(a1, (EnumConst{"B", expr::Value{1}}));
}

TEST(StringKind, OrdersCFirstAndShowsWithoutParentheses) {
  EXPECT_LT(StringKind::StringC, StringKind::StringPascal);
  EXPECT_EQ(common::showPrec(11, StringKind::StringC), "StringC");
  EXPECT_EQ(common::show(StringKind::StringPascal), "StringPascal");
  EXPECT_EQ(common::show(std::vector{StringKind::StringC, StringKind::StringPascal}),
            "[StringC,StringPascal]");
}

// The calls at precedence 10 and 11 fix the boundary at which the parentheses begin.
TEST(BitField, ShowsAsARecordParenthesisedAsAnArgument) {
  const BitField three{common::BitSize{3}, false};
  EXPECT_EQ(common::show(three), "BitField {bitfieldSize = 3, bitfieldUnnamed = False}");
  EXPECT_EQ(common::showPrec(10, three), "BitField {bitfieldSize = 3, bitfieldUnnamed = False}");
  EXPECT_EQ(common::showPrec(11, three), "(BitField {bitfieldSize = 3, bitfieldUnnamed = False})");
  EXPECT_EQ(common::showPrec(11, BitField{common::BitSize{-1}, true}),
            "(BitField {bitfieldSize = -1, bitfieldUnnamed = True})");
  EXPECT_EQ(three, (BitField{common::BitSize{3}, false}));
  EXPECT_NE(three, (BitField{common::BitSize{3}, true}));
  EXPECT_NE(three, (BitField{common::BitSize{4}, false}));
}

// Fixes the type to a const int and the anonymous flag to false, leaving name, bit-field and index
// to vary.
Field<QualType> member(std::string name, std::optional<BitField> bitField, std::int64_t index) {
  return {std::move(name), newQualType({Qualifier::Const}, int32), bitField, false, index};
}

// The type is written as bare C text while the name is quoted. A bit-field appears as the argument
// of Just, so it has parentheses of its own even when the whole record has none. The Field<int>
// case shows that the type parameter may be something other than a C type, here the number 4.
TEST(Field, ShowsItsFieldsWithTheTypeAsCText) {
  const std::string plainText = "Field {fieldName = \"x\", fieldType = int const, fieldBitfield = "
                                "Nothing, fieldAnonymousStructUnion = False, fieldIndex = -2}";
  EXPECT_EQ(common::showPrec(10, member("x", std::nullopt, -2)), plainText);
  EXPECT_EQ(common::showPrec(11, member("x", std::nullopt, -2)), "(" + plainText + ")");
  const std::string bitText =
      "Field {fieldName = \"flag\", fieldType = int const, fieldBitfield = Just (BitField "
      "{bitfieldSize = 3, bitfieldUnnamed = False}), fieldAnonymousStructUnion = False, "
      "fieldIndex = 1}";
  EXPECT_EQ(common::showPrec(10, member("flag", BitField{common::BitSize{3}, false}, 1)), bitText);
  EXPECT_EQ(common::showPrec(11, member("flag", BitField{common::BitSize{3}, false}, 1)),
            "(" + bitText + ")");
  EXPECT_EQ(common::show(Field<int>{"u", 4, std::nullopt, true, 0}),
            "Field {fieldName = \"u\", fieldType = 4, fieldBitfield = Nothing, "
            "fieldAnonymousStructUnion = True, fieldIndex = 0}");
}

TEST(Field, QuotesItsNameWithEscapes) {
  // The escapes are those of Haskell's show. The bytes C3 88 are UTF-8 for code point 200, written
  // \200; a following digit would extend that number, so \& separates them. Likewise \SO before H
  // needs \&, or it would read as \SOH. The split literal keeps the 1 out of the hexadecimal
  // escape.
  const std::pair<std::string, std::string> names[] = {
      {"a\"b", R"("a\"b")"},
      {"\xC3\x88"
       "1",
       R"("\200\&1")"},
      {"x\xC3\x88", R"("x\200")"},
      {"\x0EH", R"("\SO\&H")"},
      {"\x0E", R"("\SO")"},
  };
  for (const auto& [name, quoted] : names) {
    const std::string text = common::show(Field<int>{name, 0, std::nullopt, false, 0});
    // Cuts the text off after the name, so that a row checks the quoting alone.
    EXPECT_EQ(text.substr(0, text.find(", fieldType")), "Field {fieldName = " + quoted);
  }
}

// Each unequal row changes one field of base, so leaving a field out of the comparison would fail
// a row.
TEST(Field, EqualsWhenEveryFieldDoes) {
  const Field<int> base{"x", 1, std::nullopt, false, 0};
  EXPECT_EQ(base, (Field<int>{"x", 1, std::nullopt, false, 0}));
  EXPECT_NE(base, (Field<int>{"x", 1, std::nullopt, false, 1}));
  EXPECT_NE(base, (Field<int>{"x", 1, BitField{common::BitSize{1}, false}, false, 0}));
  EXPECT_NE(base, (Field<int>{"x", 2, std::nullopt, false, 0}));
  EXPECT_NE(base, (Field<int>{"y", 1, std::nullopt, false, 0}));
  EXPECT_NE(base, (Field<int>{"x", 1, std::nullopt, true, 0}));
}

TEST(FunctionAttributeSets, DifferenceDropsTheMembersOfTheSecondSet) {
  using Set = std::set<Attribute>;
  EXPECT_EQ(functionQualifierAttributes(), (Set{NearFunc{}, FarFunc{}, NonBanked{}, Banked{}}));
  // Equal addresses show that repeated calls return one shared set rather than a new one.
  EXPECT_EQ(&functionQualifierAttributes(), &functionQualifierAttributes());
  const Interrupt irq{clang::IntVariant::IRQ, 5};
  EXPECT_EQ(attributeSetDifference({irq, NearFunc{}, Banked{}}, functionQualifierAttributes()),
            Set{irq});
  const Set others{Root{}, SectionAttr{".text"}, Task{}};
  EXPECT_EQ(attributeSetDifference(others, functionQualifierAttributes()), others);
  EXPECT_EQ(attributeSetDifference({}, functionQualifierAttributes()), Set{});
}

// Seven entries hold four distinct members. An attribute's data counts in the comparison, so the
// sections a and b are two members while the repeated a is one.
TEST(FunctionAttributeSets, BuiltFromAListHoldEachDistinctMemberOnce) {
  const std::vector<Attribute> list{Banked{}, Root{},           SectionAttr{"a"}, Root{},
                                    Banked{}, SectionAttr{"a"}, SectionAttr{"b"}};
  const std::set<Attribute> built(list.begin(), list.end());
  EXPECT_EQ(built, (std::set<Attribute>{SectionAttr{"b"}, Root{}, SectionAttr{"a"}, Banked{}}));
  EXPECT_EQ(built.size(), 4u);
}

} // namespace
} // namespace vornale::translator::compiler
