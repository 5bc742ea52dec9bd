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
  const Annotated base{{Qualifier::Volatile}, int32, "int"};
  const Annotated inner{{Qualifier::Const}, Typedef<std::string>{"inner_t", base}, "inner"};
  return {std::move(outerQualifiers), Typedef<std::string>{"outer_t", inner}, "outer"};
}

TEST(Desugar, UnitesTheQualifiersOfTheTypedefChainUnderTheOuterAnnotation) {
  for (const QualifierSet& outer : {QualifierSet{}, QualifierSet{Qualifier::Restrict}}) {
    const Annotated resolved = desugar(typedefChain(outer));
    QualifierSet expected{Qualifier::Const, Qualifier::Volatile};
    expected.insert(outer.begin(), outer.end());
    EXPECT_EQ(resolved.rawQualifiers, expected);
    EXPECT_EQ(resolved.rawAnnotation, "outer");
    const auto* part = std::get_if<Signed>(&resolved.rawTypePart);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->size, common::BitSize{32});
    EXPECT_EQ(part->kind, IntegerKind::IntegerInt);
  }
}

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
  EXPECT_EQ(mergeQualifiers({Qualifier::Far, Qualifier::Const}, {Qualifier::Const}),
            (QualifierSet{Qualifier::Const, Qualifier::Far}));
}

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
  EXPECT_EQ(common::show(e.tag), "colour");
  ASSERT_EQ(e.constants.size(), 1u);
  EXPECT_EQ(e.constants[0].name, "red");
  EXPECT_EQ(e.constants[0].value, expr::Expr(expr::Value{0}));
  ASSERT_TRUE(e.underlying);
  EXPECT_TRUE((*e.underlying)->rawQualifiers.empty());

  const QualType withoutUnderlying =
      newQualType({Qualifier::Volatile}, Enum<NoAnnotation>{colour, {}, std::nullopt});
  EXPECT_FALSE(
      std::get<Enum<NoAnnotation>>(removeQualifiers(withoutUnderlying).rawTypePart).underlying);
}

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

TEST(Tag, ComparesByIdentityAlone) {
  const Tag named{TagIdent{4}, "node"};
  const Tag anonymous{TagIdent{4}, std::nullopt};
  EXPECT_EQ(named, anonymous);
  EXPECT_FALSE(named < anonymous);
  EXPECT_FALSE(anonymous < named);
  EXPECT_LT((Tag{TagIdent{-1}, "z"}), (Tag{TagIdent{2}, "a"}));
  EXPECT_NE((Tag{TagIdent{1}, "a"}), (Tag{TagIdent{2}, "a"}));
}

TEST(FunctionFlags, OrderAbsentBeforePresentAndFalseBeforeTrue) {
  EXPECT_LT(IsVariadic{}, IsVariadic{0});
  EXPECT_LT(IsVariadic{-1}, IsVariadic{0});
  EXPECT_EQ(IsVariadic{}, IsVariadic{});
  EXPECT_EQ(IsVariadic{2}, IsVariadic{2});
  EXPECT_NE(IsVariadic{}, IsVariadic{0});
  EXPECT_LT(IsPrototyped{false}, IsPrototyped{true});
  EXPECT_EQ(IsPrototyped{true}, IsPrototyped{true});
}

TEST(ArraySizeExpr, ShowsAsARecordParenthesisedAsAnArgument) {
  EXPECT_EQ(common::show(ArraySizeExpr{5}), "ArraySizeExpr {unArraySizeExpr = 5}");
  EXPECT_EQ(common::showPrec(11, ArraySizeExpr{5}), "(ArraySizeExpr {unArraySizeExpr = 5})");
  EXPECT_EQ(common::show(ArraySizeExpr{-5}), "ArraySizeExpr {unArraySizeExpr = -5}");
  EXPECT_EQ(common::show(std::vector{ArraySizeExpr{1}, ArraySizeExpr{2}}),
            "[ArraySizeExpr {unArraySizeExpr = 1},ArraySizeExpr {unArraySizeExpr = 2}]");
}

template <typename T> std::vector<std::int64_t> numbers(auto&& range, std::int64_t T::*number) {
  std::vector<std::int64_t> out;
  for (const T& v : range)
    out.push_back(v.*number);
  return out;
}

TEST(SteppedIdentities, StepByOneWithinTheSignedRange) {
  EXPECT_EQ(succ(TagIdent{-1}).unTagIdent, 0);
  EXPECT_EQ(pred(TagIdent{0}).unTagIdent, -1);
  EXPECT_EQ(succ(ArraySizeExpr{largest - 1}).unArraySizeExpr, largest);
  EXPECT_EQ(pred(ArraySizeExpr{smallest + 1}).unArraySizeExpr, smallest);
}

TEST(SteppedIdentities, RefuseToStepBeyondTheSignedRange) {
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
      ADD_FAILURE() << "no failure, expected " << c.message;
    } catch (const common::MyException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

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
  EXPECT_THROW(enumFromThenTo(TagIdent{1}, TagIdent{1}, TagIdent{5}), common::ProgramError);
}

} // namespace
} // namespace vornale::translator::compiler
