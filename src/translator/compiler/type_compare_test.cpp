/*
 * Pins down where `==` and `<=>` on C types give different answers, and what ordered containers
 * and max/min make of that. Small builders nest types through `level`, annotated with a Mark whose
 * value takes part in the comparison. A table runs pairs of qualified types in both directions;
 * separate tests cover bare type parts, a std::set keyed by type, and which argument max and min
 * hand back on a tie.
 */
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vornale::translator::compiler {
namespace type_compare_test {
namespace {

using clang::IntegerKind;
using common::options::Qualifier;

// An annotation that compares by its value, to see where annotations decide.
struct Mark {
  int value = 0;
  friend bool operator==(const Mark& a, const Mark& b) { return a.value == b.value; }
  friend std::strong_ordering operator<=>(const Mark& a, const Mark& b) {
    return a.value <=> b.value;
  }
};

using M = XQualType<Mark>;
using P = XType<Mark>;

M level(P part, QualifierSet qualifiers = {}, Mark mark = {}) {
  return {std::move(qualifiers), std::move(part), mark};
}

// The kind does not follow the width: signedPart(8) is still IntegerInt, so two parts built with
// different bits alone differ in nothing else.
Signed signedPart(std::int64_t bits, IntegerKind kind = IntegerKind::IntegerInt,
                  std::optional<std::string> ownName = std::nullopt) {
  return {common::BitSize{bits}, kind, std::move(ownName)};
}

const M intType = level(signedPart(32));

M pointerTo(M pointee) { return level(Pointer<Mark>{std::move(pointee)}); }
// `qualifiers` land on the typedef's own level; a const that belongs to the aliased type has to
// come inside `aliased`, as the "cint" rows do.
M alias(std::string name, M aliased, QualifierSet qualifiers = {}) {
  return level(Typedef<Mark>{std::move(name), std::move(aliased)}, std::move(qualifiers));
}
M function(std::vector<M> parameters) {
  // The return type, the prototype flag and the absent variadic count are fixed, so two results
  // can differ only in their parameters.
  return level(FunType<Mark>{intType, std::move(parameters), IsPrototyped{true}, IsVariadic{}, {}});
}
M arrayOf(ArraySize size, M element) {
  return level(Array<Mark>{std::move(size), ArraySizeModifier::ArrayNormal, std::move(element)});
}
M enumeration(std::vector<EnumConst> constants,
              std::optional<SharedQualType<Mark>> underlying = {}) {
  // Each enumeration gets the same tag identity 1, which makes them all equal under `==`;
  // constants and underlying type can then show up only in the order.
  return level(Enum<Mark>{{TagIdent{1}, "e"}, std::move(constants), std::move(underlying)});
}

TEST(TypeEquality, DiffersFromTheOrderWhereEachSaysSo) {
  // One object serves as both sides of its row: equality is false even so, while the order
  // compares the same pair ("n", 1) with itself and finds it equivalent.
  const M variableArray = arrayOf(ArraySizeVariable{{{"n", ArraySizeExpr{1}}}}, intType);
  // `order` is the result of a <=> b. It is stated apart from `equal` because neither follows from
  // the other: 32-bit int and long are equal yet ordered less, and the variable array is unequal
  // yet equivalent.
  const struct {
    std::string what;
    M a;
    M b;
    bool equal;
    std::weak_ordering order;
  } rows[] = {
      {"typedef layer's const against const written on the type",
       alias("cint", level(signedPart(32), {Qualifier::Const})),
       level(signedPart(32), {Qualifier::Const}), true, std::weak_ordering::equivalent},
      {"annotations decide both", level(signedPart(32), {}, Mark{1}),
       level(signedPart(32), {}, Mark{2}), false, std::weak_ordering::less},
      {"equality ignores kind and own name", intType,
       level(signedPart(32, IntegerKind::IntegerLong, "long")), true, std::weak_ordering::less},
      {"signed before unsigned", level(signedPart(16)),
       level(Unsigned{common::BitSize{16}, IntegerKind::IntegerUShort, std::nullopt}), false,
       std::weak_ordering::less},
      {"a variable array equals not even itself", variableArray, variableArray, false,
       std::weak_ordering::equivalent},
      {"records compare by tag identity", level(Struct{{TagIdent{4}, "S"}}),
       level(Struct{{TagIdent{4}, std::nullopt}}), true, std::weak_ordering::equivalent},
      {"each level is desugared", pointerTo(alias("myint", intType)), pointerTo(intType), true,
       std::weak_ordering::equivalent},
      {"a qualifier on a nested typedef layer counts",
       pointerTo(alias("cint", level(signedPart(32), {Qualifier::Const}))), pointerTo(intType),
       false, std::weak_ordering::greater},
      {"a shorter parameter list", function({intType}), function({intType, intType}), false,
       std::weak_ordering::less},
      {"enumerations: equality by tag, order by constants too",
       enumeration({EnumConst{"A", expr::Value{0}}}), enumeration({EnumConst{"B", expr::Value{0}}}),
       true, std::weak_ordering::less},
      {"enumerations: an absent underlying type first", enumeration({}), enumeration({}, intType),
       true, std::weak_ordering::less},
      {"no qualifier before const", intType, level(signedPart(32), {Qualifier::Const}), false,
       std::weak_ordering::less},
      {"const before volatile", level(signedPart(32), {Qualifier::Const}),
       level(signedPart(32), {Qualifier::Volatile}), false, std::weak_ordering::less},
      {"const volatile after const", level(signedPart(32), {Qualifier::Const, Qualifier::Volatile}),
       level(signedPart(32), {Qualifier::Const}), false, std::weak_ordering::greater},
      {"constant sizes by count", arrayOf(ArraySizeConst{2}, intType),
       arrayOf(ArraySizeConst{3}, intType), false, std::weak_ordering::less},
      {"a constant size before an incomplete one", arrayOf(ArraySizeConst{2}, intType),
       arrayOf(ArraySizeIncomplete{}, intType), false, std::weak_ordering::less},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.a == row.b, row.equal);
    EXPECT_EQ(row.b == row.a, row.equal);
    EXPECT_EQ(row.a != row.b, !row.equal);
    EXPECT_EQ(row.a <=> row.b, row.order);
    // Putting 0 on the left reverses an ordering: for a row marked less, 0 <=> less is greater,
    // which is what b <=> a must give. Equivalent stays as it is.
    EXPECT_EQ(row.b <=> row.a, 0 <=> row.order);
  }
}

TEST(TypeEquality, LooksThroughATypedefPartThatTheOrderPutsLast) {
  // These are bare parts, without a level of qualifiers around them. Equality resolves the typedef
  // first, whereas the order ranks the typedef as a kind of part of its own, after Signed.
  const P typedefPart = Typedef<Mark>{"myint", intType};
  const P constTypedefPart = Typedef<Mark>{"cint", level(signedPart(32), {Qualifier::Const})};
  const P signedPart32 = signedPart(32);
  EXPECT_TRUE(typedefPart == signedPart32);
  EXPECT_TRUE(signedPart32 == typedefPart);
  EXPECT_EQ(typedefPart <=> signedPart32, std::weak_ordering::greater);
  EXPECT_EQ(signedPart32 <=> typedefPart, std::weak_ordering::less);
  // A bare part has no qualifiers of its own, but the const found behind the typedef still counts,
  // so it cannot equal the unqualified 32-bit part.
  EXPECT_FALSE(constTypedefPart == signedPart32);
  EXPECT_FALSE(signedPart32 == constTypedefPart);
  // The bare part takes the aliased type's annotation: annotations never
  // decide this comparison.
  const P markedTypedefPart = Typedef<Mark>{"myint", level(signedPart(32), {}, Mark{7})};
  EXPECT_TRUE(markedTypedefPart == signedPart32);
}

TEST(TypeOrder, KeysOrderedContainersApartFromEquality) {
  const M longType = level(signedPart(32, IntegerKind::IntegerLong));
  // The two keys must be equal under `==` for the set to prove anything: keeping both then shows
  // that the order, which looks at the kind, decides what is a duplicate.
  ASSERT_TRUE(intType == longType);
  const std::set<M> keys{longType, intType, longType};
  ASSERT_EQ(keys.size(), 2U);
  // long was inserted first, yet int leads because its kind orders lower. The size check above has
  // to stop the test on failure, since begin() of an empty set must not be dereferenced.
  EXPECT_EQ(std::get<Signed>(keys.begin()->rawTypePart).kind, IntegerKind::IntegerInt);
}

TEST(TypeOrder, MaximumOfEquivalentValuesIsTheSecondAndMinimumTheFirst) {
  const M first = intType;
  const M second = alias("myint", intType);
  ASSERT_TRUE(std::is_eq(first <=> second));
  // Comparing addresses tells which argument was returned, which equivalence of the values cannot.
  // std::max would return the first argument on such a tie.
  EXPECT_EQ(&max(first, second), &second);
  EXPECT_EQ(&min(first, second), &first);

  const P firstPart = signedPart(8);
  const P secondPart = signedPart(8);
  EXPECT_EQ(&max(firstPart, secondPart), &secondPart);
  EXPECT_EQ(&min(firstPart, secondPart), &firstPart);

  const M smaller = level(signedPart(8));
  // Here the arguments are not tied, so the order decides and not the position: 32 bits beat 8
  // although the larger type comes first.
  EXPECT_EQ(&max(intType, smaller), &intType);
  EXPECT_EQ(&min(intType, smaller), &smaller);
  // The arguments are temporaries, so the result is compared by value; ArrayStar is the last
  // enumerator and therefore the greatest.
  EXPECT_EQ(max(ArraySizeModifier::ArrayStar, ArraySizeModifier::ArrayStatic),
            ArraySizeModifier::ArrayStar);
}

} // namespace
} // namespace type_compare_test
} // namespace vornale::translator::compiler
