/*
 * Checks what reduction makes of an expression tree: which operators fold, which nodes stay as
 * they are, and where error values stop the work. The helpers build trees directly from node
 * types, reduce runs them through reduceExpr with baseReduce, and reduced turns the result into
 * text that the tests compare. Where text cannot tell two results apart, a test looks at the node
 * type or the node's identity instead. Some tests call baseReduce alone or pass a node function of
 * their own, which separates the rewriting of one node from the traversal that feeds it.
 */
#include "object/expr/reduce.hpp"

#include "object/expr/operators.hpp"
#include "object/expr/range.hpp"
#include "object/relocation.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::expr {
namespace reduce_test {
namespace {

using common::expression::Op;

Expr id(std::string_view name) { return Identifier{common::intern(name)}; }
Expr v(std::int64_t n) { return Value{n}; }
// The offset is unsigned, so a location stepped below zero shows up as a number close to 2^64.
Expr reloc(std::int64_t section, std::int64_t fragment, std::uint64_t offset) {
  return Reloc{SectionID{section}, FragmentID{fragment}, offset};
}
// Carries no source position; a test that cares about the position builds its Bottom by hand.
Expr bottom(std::string message) { return Bottom{std::nullopt, exprError(std::move(message))}; }
// Builds the node straight from its parts without going through eadd or esub, so the tree handed
// to reduction has exactly the shape written in the test.
Expr bin(const BinaryOperator& op, Expr l, Expr r) {
  return Binary{op, std::move(l), std::move(r)};
}
Expr address(std::uint64_t number) {
  return AddressValue{PlacedAddress{AddressPrefix{std::nullopt, std::nullopt, "ROM"}, number}};
}
std::int64_t identity(std::int64_t n) { return n; }

Expr reduce(const Expr& e) { return reduceExpr(baseReduce, e); }

// The reduced tree, a Reloc spelled out with its section, or the message of
// a Bottom.
std::string reduced(const Expr& e) {
  const Expr r = reduce(e);
  // The ordinary text of a Reloc prints the fragment number after the word "section" and leaves
  // the section out, so two locations that differ in their section alone would look the same.
  if (const Reloc* l = r.get<Reloc>())
    return "Reloc " + std::to_string(l->section.unSectionID) + " " +
           std::to_string(l->fragment.unFragmentID) + " " + std::to_string(l->offset);
  if (const Bottom* b = r.get<Bottom>())
    return "Bottom " + b->bottomText.message;
  return common::show(r);
}

// Comparisons fold to numbers as well: -1 < 0 gives the value 1. The nested product needs the
// bottom-up order, since 1+2 must be 3 before the multiplication sees two values.
TEST(Reduction, FoldsOperatorNodesOverValues) {
  EXPECT_EQ(reduced(bin(eaddOperator, v(3), v(4))), "7");
  EXPECT_EQ(reduced(Unary{chsOperator, v(5)}), "-5");
  EXPECT_EQ(reduced(bin(multiplyOperator, bin(eaddOperator, v(1), v(2)), v(5))), "15");
  EXPECT_EQ(reduced(bin(ltOperator, v(-1), v(0))), "1");
}

// INT64_MIN / -1 is 2^63, one more than the largest signed 64-bit number, so it has no value
// either. In the last case x is unknown, yet the error of the right operand still replaces the
// whole sum.
TEST(Reduction, AFoldingWithoutValueBecomesAnErrorValue) {
  EXPECT_EQ(reduced(bin(divideOperator, v(7), v(0))), "Bottom divide by zero");
  EXPECT_EQ(reduced(bin(moduloOperator, v(7), v(0))), "Bottom divide by zero");
  EXPECT_EQ(reduced(bin(divideOperator, v(INT64_MIN), v(-1))), "Bottom arithmetic overflow");
  EXPECT_EQ(reduced(eadd(id("x"), bin(divideOperator, v(7), v(0)))), "Bottom divide by zero");
}

// Only the identities with 0 are dropped: x*1, 0*x and x^0 stay as written. A constant on the left
// of an addition moves to the right, so 5+x becomes x+5, whereas 2-x keeps its order because
// subtraction does not commute.
TEST(Reduction, DropsTheIdentitiesOfZero) {
  const Expr x = id("x");
  struct Case {
    Expr tree;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {bin(eaddOperator, v(0), x), "x"},       {bin(eaddOperator, v(5), x), "x+5"},
      {bin(eaddOperator, x, v(0)), "x"},       {bin(esubOperator, x, v(0)), "x"},
      {bin(ebitorOperator, x, v(0)), "x"},     {bin(ebitorOperator, v(0), x), "x"},
      {bin(ebitandOperator, x, v(0)), "0"},    {bin(ebitandOperator, v(0), x), "0"},
      {bin(esubOperator, v(0), x), "-x"},      {bin(esubOperator, v(2), x), "2-x"},
      {bin(multiplyOperator, x, v(1)), "x*1"}, {bin(multiplyOperator, v(0), x), "0*x"},
      {bin(ebitxorOperator, x, v(0)), "x^0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reduced(c.tree), c.expected);
  // The text "-x" does not prove which node was built, so the type and the operator are checked
  // too: 0-x becomes a unary node that carries Op::Sub.
  const Expr negated = reduce(bin(esubOperator, v(0), x));
  ASSERT_TRUE(negated.is<Unary>());
  EXPECT_EQ(negated.get<Unary>()->op.op, Op::Sub);
}

// 3+(x+4) turns into (x+4)+3 and stops there. Merging it to x+7 would take a second pass over the
// new root, which baseReduce does not make. Both sides are shown separately because the text of
// the whole would not reveal the grouping.
TEST(Reduction, MovesAConstantLeftOperandOfAnAdditionToTheRight) {
  const Expr swapped = reduce(bin(eaddOperator, v(3), eadd(id("x"), v(4))));
  ASSERT_TRUE(swapped.is<Binary>());
  EXPECT_EQ(common::show(swapped.get<Binary>()->left), "x+4");
  EXPECT_EQ(common::show(swapped.get<Binary>()->right), "3");
}

// Two locations subtract to a number only when section and fragment both match: 10-4 is 6, while
// fragment 3 or section 9 keeps the difference as a tree. Taking 12 from offset 10 wraps to
// 2^64-2. The rules for & and | with 0 do not apply to a location on the left, but 0&r10 does fold
// to 0. An Absloc takes no part in offset arithmetic.
TEST(Reduction, ComputesWithLocationOffsets) {
  const Expr r10 = reloc(1, 2, 10);
  struct Case {
    Expr tree;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {bin(eaddOperator, r10, v(5)), "Reloc 1 2 15"},
      {bin(eaddOperator, v(5), r10), "Reloc 1 2 15"},
      {bin(esubOperator, r10, v(12)), "Reloc 1 2 18446744073709551614"},
      {bin(esubOperator, r10, reloc(1, 2, 4)), "6"},
      {bin(esubOperator, reloc(1, 2, 4), r10), "-6"},
      {bin(esubOperator, r10, reloc(1, 3, 4)), "(Reloc 10 in section 2)-(Reloc 4 in section 3)"},
      {bin(esubOperator, r10, reloc(9, 2, 4)), "(Reloc 10 in section 2)-(Reloc 4 in section 2)"},
      {bin(ebitandOperator, r10, v(0)), "(Reloc 10 in section 2)&0"},
      {bin(ebitorOperator, r10, v(0)), "(Reloc 10 in section 2)|0"},
      {bin(ebitandOperator, v(0), r10), "0"},
      {bin(esubOperator, bin(eaddOperator, reloc(1, 2, 8), v(2)), reloc(1, 2, 4)), "6"},
      {bin(esubOperator, id("x"), r10), "x-(Reloc 10 in section 2)"},
      {bin(esubOperator, v(0), r10), "-(Reloc 10 in section 2)"},
      {bin(eaddOperator, Absloc{SectionID{1}, FragmentID{2}, 16}, v(1)), "absolute@16+1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reduced(c.tree), c.expected);
}

// Holds the shortcut and the full reduction to the same answer. The flag direct says whether
// locationDistance must find a number; for example 4 + (-9) - 0 gives -5 both ways. With the place
// at offset 2^64-1 the difference 0 - (2^64-1) wraps to 1.
TEST(Reduction, ALocationDistanceIsWhatReductionFoldsTheDifferenceTo) {
  struct Case {
    Expr target, addend, place;
    bool direct;
  };
  const Case cases[] = {
      {reloc(1, 2, 10), v(0), reloc(1, 2, 4), true},
      {reloc(1, 2, 4), v(0), reloc(1, 2, 10), true},
      {reloc(1, 2, 4), v(3), reloc(1, 2, 4), true},
      {reloc(1, 2, 4), v(-9), reloc(1, 2, 0), true},
      {reloc(1, 2, 0), v(0), reloc(1, 2, ~std::uint64_t{0}), true},
      {reloc(1, 2, 4), v(0), reloc(1, 3, 4), false},
      {reloc(1, 2, 4), v(0), reloc(5, 2, 4), false},
      {reloc(1, 2, 4), id("a"), reloc(1, 2, 4), false},
      {v(12), v(0), reloc(1, 2, 4), false},
      {reloc(1, 2, 4), v(0), v(4), false},
      {id("x"), v(0), reloc(1, 2, 4), false},
  };
  for (const Case& c : cases) {
    const std::optional<std::int64_t> distance = locationDistance(c.target, c.addend, c.place);
    const std::string general = reduced(esub(eadd(c.target, c.addend), c.place));
    // A wrong presence has to stop the test here. The general result is printed with the failure
    // to show what the tree reduced to.
    ASSERT_EQ(distance.has_value(), c.direct) << general;
    if (distance) {
      EXPECT_EQ(std::to_string(*distance), general);
    }
  }
}

// The two constants are combined with their signs: (x-3)+4 is x+1 and (x-3)-4 is x-7. For (x+3)-4
// the inner addition is kept and its constant becomes 3-4, which is why the result reads x+-1 and
// its operator is still Op::Add.
TEST(Reduction, ReassociatesAdditiveConstants) {
  const Expr x = id("x");
  EXPECT_EQ(reduced(bin(eaddOperator, eadd(x, v(3)), v(4))), "x+7");
  EXPECT_EQ(reduced(bin(eaddOperator, esub(x, v(3)), v(4))), "x+1");
  EXPECT_EQ(reduced(bin(eaddOperator, eadd(x, v(3)), v(0))), "x+3");
  EXPECT_EQ(reduced(bin(esubOperator, esub(x, v(3)), v(4))), "x-7");
  EXPECT_EQ(reduced(bin(esubOperator, esub(x, v(3)), v(0))), "x-3");
  const Expr plusMinusOne = reduce(bin(esubOperator, eadd(x, v(3)), v(4)));
  ASSERT_TRUE(plusMinusOne.is<Binary>());
  EXPECT_EQ(plusMinusOne.get<Binary>()->op.op, Op::Add);
  EXPECT_EQ(common::show(plusMinusOne), "x+-1");
  // Inner nodes over a value only come from node functions of callers.
  EXPECT_EQ(common::show(baseReduce(bin(esubOperator, bin(esubOperator, v(10), v(3)), v(4)))), "3");
  EXPECT_EQ(common::show(baseReduce(bin(esubOperator, bin(eaddOperator, v(10), v(3)), v(4)))), "9");
}

// The number of a placed address takes part in shifts and masks: 0x1234>>8 is 0x12, shown as 18,
// and 0x1234&0xff is 0x34, shown as 52. Adding 1 does not fold, though adding 0 still disappears.
// An unplaced address has no number yet, so its node must remain for later.
TEST(Reduction, FoldsAddressNumbersUnderMasksAndShifts) {
  const Expr a = address(0x1234);
  EXPECT_EQ(reduced(bin(shiftRightOperator, a, v(8))), "18");
  EXPECT_EQ(reduced(bin(ebitandOperator, a, v(0xff))), "52");
  EXPECT_EQ(reduced(bin(shiftLeftOperator, a, v(4))), "0x12340");
  EXPECT_EQ(reduced(bin(eaddOperator, a, v(1))), common::show(a) + "+1");
  EXPECT_EQ(reduced(bin(eaddOperator, a, v(0))), common::show(a));
  const Expr unplaced = AddressValue{Unplaced{}};
  EXPECT_TRUE(reduce(bin(shiftRightOperator, unplaced, v(8))).is<Binary>());
  EXPECT_TRUE(reduce(bin(ebitandOperator, unplaced, v(0xff))).is<Binary>());
}

// Zero selects the second branch and any other value the first, as 7 does. x==x stays undecided
// although both sides are the same name, because x has no value. A condition that reduces to a
// value, such as 3-3, decides just like a literal one.
TEST(Reduction, DecidesConditionalsOnTheirConditionValue) {
  const Expr a = id("a"), b = id("b"), x = id("x");
  EXPECT_EQ(reduced(QMark{v(0), a, b}), "b");
  EXPECT_EQ(reduced(QMark{v(7), a, b}), "a");
  EXPECT_EQ(reduced(QMark{eq(x, x), a, b}), "(x==x ? a : b)");
  EXPECT_EQ(reduced(QMark{esub(v(3), v(3)), eadd(v(1), v(1)), b}), "b");
}

// The error wins even when the condition picks the other branch, as with condition 1 and a Bottom
// in the second place. A Bottom as the condition behaves differently: the conditional node stays.
TEST(Reduction, ABottomInEitherBranchMakesTheConditionalThatBottom) {
  const Expr a = id("a");
  EXPECT_EQ(reduced(QMark{id("x"), a, bottom("no else")}), "Bottom no else");
  EXPECT_EQ(reduced(QMark{v(1), a, bottom("no else")}), "Bottom no else");
  EXPECT_EQ(reduced(QMark{v(0), bottom("no then"), a}), "Bottom no then");
  EXPECT_EQ(reduced(QMark{v(0), bin(divideOperator, v(1), v(0)), a}), "Bottom divide by zero");
  EXPECT_TRUE(reduce(QMark{bottom("no condition"), a, a}).is<QMark>());
}

// Indices count from 0. Unlike in a conditional, an error in an alternative that is not selected
// does no harm, while an error in the index becomes the result.
TEST(Reduction, SelectsTheAlternativeOfAValueIndex) {
  const Expr a = id("a"), b = id("b"), c = id("c");
  EXPECT_EQ(reduced(Select{v(1), {a, b, c}}), "b");
  EXPECT_EQ(reduced(Select{esub(v(3), v(1)), {a, b, eadd(v(2), v(2))}}), "4");
  EXPECT_EQ(reduced(Select{id("x"), {a, b}}), "select x of [a,b]");
  EXPECT_EQ(reduced(Select{v(0), {bottom("chosen"), a}}), "Bottom chosen");
  EXPECT_EQ(reduced(Select{v(1), {bottom("never chosen"), a}}), "a");
  EXPECT_EQ(reduced(Select{bottom("index"), {a}}), "Bottom index");
}

// Counts how often the node function is given an identifier. With index 1 only b reaches it; with
// an index outside the list, no alternative does.
TEST(Reduction, ReducesOnlyTheSelectedAlternative) {
  int calls = 0;
  const NodeFunction counting = [&calls](const Expr& e) {
    if (e.is<Identifier>())
      ++calls;
    return baseReduce(e);
  };
  EXPECT_EQ(common::show(reduceExpr(counting, Select{v(1), {id("a"), id("b"), id("c")}})), "b");
  EXPECT_EQ(calls, 1);
  calls = 0;
  reduceExpr(counting, Select{v(1), {id("a")}});
  EXPECT_EQ(calls, 0);
}

TEST(Reduction, ASelectIndexOutsideTheAlternativesIsAnErrorValue) {
  const Expr a = id("a");
  EXPECT_EQ(reduced(Select{v(2), {a, a}}),
            "Bottom select index 2 is outside the alternatives 0 to 1");
  EXPECT_EQ(reduced(Select{v(-1), {a}}),
            "Bottom select index -1 is outside the alternatives 0 to 0");
  // An empty list has no valid index, not even 0, so this too must end in an error value.
  EXPECT_EQ(bottomText(reduce(Select{v(0), {}})).kind, ExprErrorKind::ExprError);
}

// Alignment rounds the offset down to a multiple: 13 with alignment 4 becomes 12, and alignment 1
// changes nothing. The operand is reduced first, so 10+3 is aligned as 13. A plain value is not a
// location and keeps its Align node.
TEST(Reduction, AlignsLocationOffsetsDown) {
  EXPECT_EQ(reduced(Align{Alignment{4}, reloc(1, 2, 13)}), "Reloc 1 2 12");
  EXPECT_EQ(reduced(Align{Alignment{1}, reloc(1, 2, 13)}), "Reloc 1 2 13");
  EXPECT_EQ(reduced(Align{Alignment{4}, eadd(reloc(1, 2, 10), v(3))}), "Reloc 1 2 12");
  EXPECT_EQ(reduced(Align{Alignment{4}, v(13)}), "Align(13,Alignment {alignTo = 4})");
}

// The operand 1+2 reduces to 3 and the function doubles it; the result is the value 6, not a
// leftover product.
TEST(Reduction, AppliesTheFunctionOfReduceExprToTheReducedOperand) {
  const Expr doubled =
      ReduceExpr{[](const Expr& e) { return multiply(e, v(2)); }, eadd(v(1), v(2))};
  EXPECT_EQ(reduced(doubled), "6");
}

// With errors on both sides the left one is passed up. It keeps its source position through the
// nodes above it, so the message still points at the place where the error arose.
TEST(Reduction, PassesTheFirstBottomUpUnchanged) {
  const common::SourcePos where{common::Pos<>{"a.s", 3, 1}, "x"};
  const Expr b1 = Bottom{where, exprError("first")};
  EXPECT_EQ(reduced(bin(eaddOperator, b1, bottom("second"))), "Bottom first");
  EXPECT_EQ(reduced(bin(eaddOperator, id("x"), bottom("second"))), "Bottom second");
  EXPECT_EQ(reduced(Unary{chsOperator, eadd(v(1), b1)}), "Bottom first");
  EXPECT_EQ(bottomLoc(reduce(multiply(b1, v(2)))), where);
}

// A check over a location cannot be decided yet, so it stays around the reduced operand, offset
// 10. Once the operand is a value, the check either vanishes, as for 5, or turns into a Bottom, as
// for 300 against 0 to 255, which then replaces the enclosing sum as well.
TEST(Reduction, DecidesRangeChecksOnceTheirExpressionIsAValue) {
  const RangeInfo u8 = unsignedRangeCheck(8, identity);
  const Expr pending = reduce(RangeCheck{eadd(reloc(1, 2, 8), v(2)), u8, std::nullopt});
  ASSERT_TRUE(pending.is<RangeCheck>());
  EXPECT_EQ(common::show(pending), "(Reloc 10 in section 2)@range(0,255)");
  EXPECT_EQ(reduced(RangeCheck{eadd(v(2), v(3)), u8, std::nullopt}), "5");
  EXPECT_EQ(reduced(eadd(id("x"), RangeCheck{eadd(v(200), v(100)), u8, std::nullopt})),
            "Bottom value 300 is out of range, allowed range is 0 to 255");
}

// The low byte of a plain value up to 0xffff; anything else is an error.
std::shared_ptr<const RelocationDesc> low8(bool linkerOnly) {
  RelocationDesc d{};
  d.relID = RelID{1};
  d.relLinkerOnly = linkerOnly;
  d.relPositionValue = [](const RelocationContext&, const Expr& e,
                          const Addend&) -> std::expected<std::int64_t, ExprError> {
    const Value* value = e.get<Value>();
    // There is no lower limit: a negative value passes and yields its low byte, so -1 gives 255.
    if (!value || value->value > 0xffff)
      return std::unexpected(rangeError("too big"));
    return value->value & 0xff;
  };
  return std::make_shared<const RelocationDesc>(std::move(d));
}

// The field is computed only for number 0, a descriptor that is not for the linker only, and a
// value the descriptor accepts: 0x1234 gives 0x34, which is 52. When the descriptor refuses, as
// for 0x12345, its error is not reported here; the operator stays in the tree over its reduced
// operand. A Bottom inside is still passed up.
TEST(Reduction, RelocationOperatorsOverValuesComputeTheirFieldAtOnce) {
  const auto computed = low8(false);
  EXPECT_EQ(reduced(RelocationOperator{".low8", computed, 0, v(0x1234)}), "52");
  EXPECT_EQ(reduced(RelocationOperator{".low8", computed, 0, bin(eaddOperator, v(0x100), v(2))}),
            "2");
  EXPECT_EQ(reduced(RelocationOperator{".low8", computed, 0, v(0x12345)}), ".low8 (0x12345)");
  EXPECT_EQ(reduced(RelocationOperator{".low8", computed, 1, v(0x1234)}), ".low8 (0x1234)");
  EXPECT_EQ(reduced(RelocationOperator{".low8", computed, 0, id("x")}), ".low8 x");
  EXPECT_EQ(reduced(RelocationOperator{".low8", low8(true), 0, v(0x1234)}), ".low8 (0x1234)");
  EXPECT_EQ(reduced(RelocationOperator{".low8", computed, 0, bottom("inside")}), "Bottom inside");
}

// The node kind survives, but operands are reduced all the same: 1+2 inside RelocationXROM becomes
// 3.
TEST(Reduction, LeavesNodesWithoutRulesUnchanged) {
  const Expr x = id("x");
  for (const Expr& e :
       {x, Expr(SectionOperator{".sectionSize", x}), Expr(RelocationXROM{3, eadd(v(1), v(2))}),
        Expr(SpecialIdentifier{common::intern("s"), common::intern("t")})})
    EXPECT_TRUE(reduce(e).tag() == e.tag());
  EXPECT_EQ(reduced(RelocationXROM{3, eadd(v(1), v(2))}), "(RelocationXROM 3 3)");
}

// Called on the tree directly, the function sees just the addition at the root and both checks
// remain. It needs reduceExpr to be applied to the nodes below.
TEST(Reduction, EliminatingRangeChecksRemovesThemAtEveryDepth) {
  const RangeInfo u8 = unsignedRangeCheck(8, identity);
  const Expr tree = eadd(RangeCheck{id("a"), u8, std::nullopt}, RangeCheck{id("b"), u8, "m"});
  EXPECT_EQ(common::show(eliminateRangeCheck(tree)), "a@range(0,255)+b@range(0,255)");
  EXPECT_EQ(common::show(reduceExpr(eliminateRangeCheck, tree)), "a+b");
}

// A node whose operands reduce to themselves is handed on as it is: the
// result shares it, while a changed operand rebuilds only the nodes above it.
TEST(Reduction, SharesSubTreesThatReductionLeavesUnchanged) {
  const Expr same = bin(eaddOperator, id("a"), bin(eaddOperator, id("b"), id("c")));
  // Compares node addresses, since equal text would also come from a rebuilt copy.
  EXPECT_EQ(&reduce(same).node(), &same.node());
  const Expr kept = bin(eaddOperator, id("b"), id("c"));
  const Expr changed = bin(eaddOperator, kept, bin(eaddOperator, v(1), v(2)));
  const Expr r = reduce(changed);
  EXPECT_NE(&r.node(), &changed.node());
  EXPECT_EQ(&r.get<Binary>()->left.node(), &kept.node());
  EXPECT_EQ(common::show(r), "b+c+3");
}

// Reduction keeps its order and its stop at the first Bottom however deep
// the tree: a chain of 300,000 levels leaning either way.
TEST(Reduce, DeepChainsReduceWithoutACallPerLevel) {
  constexpr int depth = 300000;
  Expr left = v(0);
  Expr right = bottom("deep");
  for (int k = 0; k < depth; ++k) {
    // One chain nests in the left operand and folds to a number at every level; the other nests in
    // the right operand and has its error at the very bottom, so it must travel up through all the
    // levels.
    left = bin(eaddOperator, left, v(1));
    right = bin(eaddOperator, id("a"), right);
  }
  EXPECT_EQ(reduced(left), "0x493e0"); // 300000
  EXPECT_EQ(reduced(right), "Bottom deep");
  std::vector<std::string> visited;
  const Expr kept = reduceExpr(
      [&](const Expr& e) {
        // Showing a node prints everything below it, so only the first three are recorded; text
        // for every level of this chain would grow with the square of the depth.
        if (visited.size() < 3)
          visited.push_back(common::show(e));
        return e;
      },
      left);
  // Left operand, right operand, then their parent. The last entry reads 0+1 and not 1 because
  // this node function returns its argument unfolded.
  EXPECT_EQ(visited, (std::vector<std::string>{"0", "1", "0+1"}));
}

} // namespace
} // namespace reduce_test
} // namespace vornale::translator::expr
