/*
 * Checks the integer-backed identities of variables, references, post-increments and lexical
 * blocks: their text, constants, order and stepping. The typed suite runs the same stepping checks
 * over four identity types; ident builds a value from a plain integer and keys turns a range back
 * into integers, so one table of expected numbers serves them all. The last tests cover the
 * lexical block record and the description of VarIdentSSA's constructor.
 */
#include "translator/compiler/il/lexical_block.hpp"
#include "translator/compiler/il/variable/ref_ident.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/type_test_support.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::il {
namespace {

using type_test::expectInternalError;

// Both ends of the key range, where stepping must stop rather than overflow.
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

TEST(IdentityText, PrintsPrefixAndDecimalWithoutParentheses) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Precedence 11 is that of a constructor argument, yet varIdent text stays bare there and after
  // Just. A block's parentheses belong to its own text, so they appear at the outermost level too.
  const std::vector<Case> cases = {
      {common::show(VarIdent{7}), "varIdent 7"},
      {common::show(VarIdent{-3}), "varIdent -3"},
      {common::showPrec(11, VarIdent{-3}), "varIdent -3"},
      {common::show(VarIdentSSA{12}), "varIdentSSA #12"},
      {common::show(RefIdent{5}), "refIdent 5"},
      {common::show(noPostIncIdentity), "postIdent: 0"},
      {common::show(LexicalBlockIdent{4}), "(block 4)"},
      {common::show(std::optional{LexicalBlockIdent{4}}), "Just (block 4)"},
      {common::show(std::optional{VarIdent{-3}}), "Just varIdent -3"},
      {common::show(std::vector{VarIdent{1}, VarIdent{2}}), "[varIdent 1,varIdent 2]"},
      {common::show(VarIdentSet{VarIdent{3}, VarIdent{-1}}), "fromList [varIdent -1,varIdent 3]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.text, c.expected);
}

TEST(IdentityConstants, AbsentIdentitiesAreZeroAndTheExemptIndexIsMinusOne) {
  EXPECT_EQ(noRefIdent.unRefIdent, 0);
  EXPECT_EQ(noPostIncIdentity.piiKey, 0);
  EXPECT_EQ(noLexicalBlockIdent.unLexicalBlockIdent, 0);
  EXPECT_EQ(exemptIndexSSA, -1);
}

TEST(IdentityOrder, OrdersBySignedInteger) {
  EXPECT_LT(VarIdent{-2}, VarIdent{1});
  EXPECT_LT(VarIdentSSA{-2}, VarIdentSSA{1});
  EXPECT_LT(RefIdent{-2}, RefIdent{1});
  // The map is ordered by key, so -9 comes first although it is listed second.
  const VarIdentSSAMap<int> versions = {{VarIdentSSA{4}, 1}, {VarIdentSSA{-9}, 2}};
  EXPECT_EQ(versions.begin()->first, VarIdentSSA{-9});
}

template <typename T> class IdentityRange : public testing::Test {};
using Enumerable = testing::Types<VarIdent, VarIdentSSA, PostIncIdentity, LexicalBlockIdent>;
TYPED_TEST_SUITE(IdentityRange, Enumerable);

template <typename T> T ident(std::int64_t n) { return common::toStepped<T>(n); }

template <typename Range> std::vector<std::int64_t> keys(Range&& range) {
  std::vector<std::int64_t> out;
  for (const auto& v : range)
    out.push_back(fromEnum(v));
  return out;
}

TYPED_TEST(IdentityRange, StepsLikeSignedIntegers) {
  using T = TypeParam;
  using Keys = std::vector<std::int64_t>;
  struct Case {
    std::vector<std::int64_t> got;
    Keys expected;
  };
  // The first two values set the step: 1 and 3 give 2, and since 9 would pass 8, the range ends at
  // 7. When the second value already lies beyond the limit, the first still appears. The last two
  // rows run to the ends of the key range: after smallest, another step of smallest / 2 would not
  // fit in 64 bits, so the range ends there.
  const std::vector<Case> cases = {
      {keys(enumFromTo(ident<T>(5), ident<T>(3))), {}},
      {keys(enumFromTo(ident<T>(3), ident<T>(3))), {3}},
      {keys(enumFromThenTo(ident<T>(1), ident<T>(3), ident<T>(8))), {1, 3, 5, 7}},
      {keys(enumFromThenTo(ident<T>(8), ident<T>(6), ident<T>(1))), {8, 6, 4, 2}},
      {keys(enumFromThenTo(ident<T>(1), ident<T>(3), ident<T>(2))), {1}},
      {keys(enumFrom(ident<T>(largest - 1))), {largest - 1, largest}},
      {keys(enumFromThen(ident<T>(0), ident<T>(smallest / 2))), {0, smallest / 2, smallest}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TYPED_TEST(IdentityRange, SuccessorAndPredecessorStopAtTheEnds) {
  using T = TypeParam;
  // The failure texts carry the type's name, so the expected text is put together for each type.
  const std::string name(common::SteppedInteger<T>::typeName);
  EXPECT_EQ(fromEnum(succ(ident<T>(-1))), 0);
  EXPECT_EQ(fromEnum(pred(ident<T>(0))), -1);
  expectInternalError([] { succ(ident<T>(largest)); },
                      "internal error: succ{" + name + "}: the largest value has no successor");
  expectInternalError([] { pred(ident<T>(smallest)); },
                      "internal error: pred{" + name + "}: the smallest value has no predecessor");
  // A zero step would never reach the limit, so it has to raise. The text is compared whole and,
  // unlike the two above, has no "internal error" prefix.
  try {
    enumFromThenTo(ident<T>(2), ident<T>(2), ident<T>(9));
    ADD_FAILURE() << "a zero step gave a range";
  } catch (const common::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "enumFromThenTo{" + name + "}: the step is zero");
  }
}

TEST(LexicalBlockText, ListsParentAndSortedVariables) {
  // Given as 5 and 2 but printed as 2 and 5, since the set keeps its own order.
  const LexicalBlock block =
      declaredVariables(LexicalBlock{}, VarIdentSet{VarIdent{5}, VarIdent{2}});
  const std::string text =
      "LexicalBlock {_parentBlock = Nothing, _declaredVariables = fromList [varIdent 2,varIdent "
      "5]}";
  EXPECT_EQ(common::show(block), text);
  EXPECT_EQ(common::showPrec(11, block), "(" + text + ")");
  EXPECT_EQ(common::show(parentBlock(block, LexicalBlockIdent{3})),
            "LexicalBlock {_parentBlock = Just (block 3), _declaredVariables = fromList "
            "[varIdent 2,varIdent 5]}");
}

TEST(LexicalBlockAccessors, ReplaceOneFieldAndKeepTheOther) {
  const LexicalBlock block{LexicalBlockIdent{1}, VarIdentSet{VarIdent{4}}};
  // The two-argument parentBlock takes the block by value and returns the changed copy, so block
  // keeps its parent, as the last check shows.
  const LexicalBlock moved = parentBlock(block, std::nullopt);
  EXPECT_EQ(parentBlock(moved), std::nullopt);
  EXPECT_EQ(declaredVariables(moved), VarIdentSet{VarIdent{4}});
  EXPECT_EQ(parentBlock(block), std::optional{LexicalBlockIdent{1}});
}

TEST(VarIdentSSADescription, NamesOnePrefixConstructorWithTheKeyField) {
  const VarIdentSSA v{12};
  EXPECT_EQ(dataTypeName(v), "VarIdentSSA");
  EXPECT_EQ(constructorName(v), "VarIdentSSA");
  // ASSERT ends the test on a wrong size, so element 0 is not read from an empty list.
  ASSERT_EQ(constructorFieldNames(v).size(), 1u);
  EXPECT_EQ(constructorFieldNames(v)[0], "ssaKey");
}

} // namespace
} // namespace vornale::translator::compiler::il
