/*
 * Checks the helpers around reduction on small trees, with expected results written out case by
 * case. For the helpers that return expressions it looks at the node type, the text or the fields,
 * and for stepReloc also at node identity, because advancing in place and building a new node must
 * differ in nothing a holder of another copy can see.
 */
#include "object/expr/utilities.hpp"

#include "common/exception.hpp"
#include "object/expr/operators.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::expr {
namespace utilities_test {
namespace {

Expr id(std::string_view name) { return Identifier{common::intern(name)}; }
Expr v(std::int64_t n) { return Value{n}; }
Expr reloc(std::int64_t section, std::int64_t fragment, std::uint64_t offset = 0) {
  return Reloc{SectionID{section}, FragmentID{fragment}, offset};
}
std::int64_t identity(std::int64_t n) { return n; }

// Constants and range checks are stripped first, so (s1+4)-(s2+2) and even (s1-s2)*2 count as the
// bare difference. Offsets within one section and fragment do not make two places, a sum is no
// difference, and an error anywhere in the tree gives false.
TEST(ExprUtilities, RecognisesDifferencesOfLocationsInDifferentPlaces) {
  const Expr s1 = reloc(1, 7), s2 = reloc(2, 7), otherFragment = reloc(1, 8);
  struct Case {
    Expr tree;
    bool expected;
  };
  const std::vector<Case> cases = {
      {esub(s1, s2), true},
      {esub(s1, reloc(1, 7, 4)), false},
      {esub(s1, otherFragment), true},
      {esub(eadd(s1, v(4)), eadd(s2, v(2))), true},
      {RangeCheck{esub(s1, s2), unsignedRangeCheck(8, identity), std::nullopt}, true},
      {esub(s1, id("x")), false},
      {eadd(s1, s2), false},
      {multiply(esub(s1, s2), v(2)), true},
      {esub(s1, eadd(s2, Bottom{std::nullopt, exprError("e")})), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(locationSubDifferentSections(c.tree), c.expected) << common::show(c.tree);
}

TEST(ExprUtilities, InsideRelopKeepsTheOperatorAtTheTop) {
  const auto plusOne = [](const Expr& e) { return eadd(e, v(1)); };
  EXPECT_EQ(common::show(insideRelop(plusOne, id("x"))), "x+1");
  // The null descriptor is enough here, since insideRelop copies it without looking into it.
  const Expr relop = RelocationOperator{".low8", nullptr, 0, id("x")};
  const Expr mapped = insideRelop(plusOne, relop);
  EXPECT_EQ(common::show(mapped), ".low8 (x+1)");
  EXPECT_EQ(mapped.get<RelocationOperator>()->number, 0u);
}

TEST(ExprUtilities, SomeIdentifierTurnsSwitchLabelsIntoIdentifiers) {
  const Expr label =
      IdentifierSwitchLabel{common::intern("n"), 4, [](std::int64_t) { return v(0); }};
  const Expr plain = someIdentifier(label);
  ASSERT_TRUE(plain.is<Identifier>());
  EXPECT_EQ(plain.get<Identifier>()->name, common::intern("n"));
  EXPECT_TRUE(someIdentifier(id("x")).is<Identifier>());
  EXPECT_TRUE(someIdentifier(v(3)).is<Value>());
}

TEST(ExprUtilities, TheLocationCounterIsTheIdentifierDot) {
  const Expr dot = locationCounterSymbol();
  ASSERT_TRUE(dot.is<Identifier>());
  EXPECT_EQ(dot.get<Identifier>()->name.text(), ".");
}

// With width 8, 0x80 has bit 7 set and nothing above, so it reads as -128. In -129 the upper bits
// are all ones but bit 7 is clear, so it stays. Width 63 still works: INT64_MAX fills all 63 bits
// and becomes -1. Widths of 64 and more change nothing.
TEST(ExprUtilities, NormalizeExprSignExtendsFromTheWidth) {
  struct Case {
    std::int64_t width, value, expected;
  };
  const std::vector<Case> cases = {
      {8, 0x80, -128},   {8, 0xFF, -1},   {8, 0x7F, 127},       {8, 0x180, 0x180},
      {8, -128, -128},   {8, -129, -129}, {16, 0x8000, -32768}, {64, -5, -5},
      {100, 0x80, 0x80}, {1, 1, -1},      {63, INT64_MAX, -1},  {64, INT64_MIN, INT64_MIN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalizeExpr(c.width, v(c.value)).get<Value>()->value, c.expected)
        << c.width << " " << c.value;
  EXPECT_TRUE(normalizeExpr(8, reloc(1, 1)).is<Reloc>());
  EXPECT_TRUE(normalizeExpr(8, id("x")).is<Identifier>());
}

// The offset is unsigned, so 2^64-1 plus 1 is 0; section and fragment stay the same.
TEST(ExprUtilities, StepRelocAdvancesTheOffsetWithWrapping) {
  const Expr stepped = stepReloc(reloc(1, 2, UINT64_MAX), 1);
  const Reloc* r = stepped.get<Reloc>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->offset, 0u);
  EXPECT_EQ(r->section, SectionID{1});
  EXPECT_EQ(r->fragment, FragmentID{2});
  EXPECT_THROW(stepReloc(id("x"), 1), common::MyException);
}

TEST(ExprUtilities, StepRelocLeavesTheCopiesOfASharedLocationAlone) {
  Expr location = reloc(1, 2, 5);
  const Expr kept = location;
  // The copy in kept still shares the node, so a new one must be built even though location is
  // moved in.
  const Expr stepped = stepReloc(std::move(location), 3);
  EXPECT_EQ(kept.get<Reloc>()->offset, 5u);
  EXPECT_EQ(stepped.get<Reloc>()->offset, 8u);
  // An unshared location advances in place, and what is stepped again
  // from there is independent of the copy taken in between.
  Expr alone = reloc(1, 2, 5);
  const Reloc* node = alone.get<Reloc>();
  // The move matters: passing a copy would leave two owners and force a new node, and the pointer
  // comparison below would fail.
  Expr advanced = stepReloc(std::move(alone), 1);
  EXPECT_EQ(advanced.get<Reloc>(), node);
  EXPECT_EQ(node->offset, 6u);
  const Expr between = advanced;
  const Expr next = stepReloc(std::move(advanced), 1);
  EXPECT_EQ(between.get<Reloc>()->offset, 6u);
  EXPECT_EQ(next.get<Reloc>()->offset, 7u);
}

// The parts may have different types, and a string among them appears in quotes in the message.
TEST(ExprUtilities, ValueOutOfRangeIsARangeErrorValue) {
  const Expr e = valueOutOfRange(std::int64_t{300}, std::int64_t{0}, std::int64_t{255});
  EXPECT_FALSE(bottomLoc(e).has_value());
  EXPECT_EQ(bottomText(e).kind, ExprErrorKind::RangeError);
  EXPECT_EQ(bottomText(e).message, "value 300 is out of range, allowed range is 0 to 255");
  EXPECT_EQ(bottomText(valueOutOfRange(-1, std::string("a"), 2)).message,
            "value -1 is out of range, allowed range is \"a\" to 2");
}

} // namespace
} // namespace utilities_test
} // namespace vornale::translator::expr
