#include "object/expr/expr.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "object/expr/operators.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::expr {
namespace expr_test {
namespace {

Expr id(std::string_view name) { return Identifier{common::intern(name)}; }
Expr v(std::int64_t n) { return Value{n}; }
Expr identity(const Expr& e) { return e; }
std::int64_t identityFn(std::int64_t n) { return n; }
Expr relop(std::string name, Expr operand) {
  return RelocationOperator{std::move(name), nullptr, 0, std::move(operand)};
}
Expr reloc(std::int64_t section, std::int64_t fragment, std::uint64_t offset) {
  return Reloc{SectionID{section}, FragmentID{fragment}, offset};
}
Expr bottom(std::string message) { return Bottom{std::nullopt, exprError(std::move(message))}; }

// The large alternatives live behind a pointer of their own; reading an
// expression shows each as itself, at its place in tag order, whether
// through get, a visit or the release of a tree below it.
TEST(ExprNodes, LargeAlternativesReadAsThemselves) {
  const auto number = [](const Expr& e) {
    return visitExpr<std::int64_t>(
        e,
        common::overloaded{
            [](const RangeCheck& n) { return n.checked.get<Value>()->value; },
            [](const Bottom& n) { return static_cast<std::int64_t>(n.bottomText.message.size()); },
            [](const AddressValue& n) {
              return static_cast<std::int64_t>(std::get<PlacedAddress>(n.address).number);
            },
            [](const RelocationOperator& n) { return n.operand.get<Value>()->value; },
            [](const IdentifierSwitchLabel& n) { return n.number; },
            [](const auto&) { return std::int64_t{-1}; },
        });
  };
  const PlacedAddress placed{AddressPrefix{std::nullopt, std::nullopt, "ROM"}, 5};
  const struct {
    Expr e;
    std::size_t tag;
    std::int64_t number;
  } cases[] = {
      {AddressValue{placed}, 7, 5},
      {RangeCheck{v(1), RangeInfo{{0, 255}, 255, identityFn}, std::nullopt}, 8, 1},
      {relop("lo", v(2)), 9, 2},
      {IdentifierSwitchLabel{common::intern("s"), 3, [](std::int64_t n) { return v(n); }}, 13, 3},
      {bottom("four"), 16, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e.tag(), c.tag);
    EXPECT_EQ(number(c.e), c.number) << c.tag;
    EXPECT_EQ(children(c.e).size(), c.tag == 8 || c.tag == 9 ? 1u : 0u) << c.tag;
  }
  Expr deep = v(0);
  for (int i = 0; i < 100000; ++i)
    deep = RangeCheck{deep, RangeInfo{{0, 255}, 255, identityFn}, std::nullopt};
  EXPECT_EQ(deep.get<RangeCheck>()->checked.tag(), 8u);
}

// A plain value sits in the expression itself, every other alternative in
// a shared node: copies, moves and assignments between the two kinds keep
// what each side holds, and only copies of one node, or values of one
// number, are identical.
TEST(ExprNodes, ValuesAndNodesTradePlacesThroughCopiesAndAssignments) {
  const Expr name = id("x");
  Expr e = v(5000);
  const Expr value = e;
  e = name;
  EXPECT_TRUE(identical(e, name));
  EXPECT_EQ(value.get<Value>()->value, 5000);
  e = value;
  EXPECT_EQ(e.get<Value>()->value, 5000);
  EXPECT_EQ(name.tag(), 1u);
  const Expr moved = std::move(e);
  EXPECT_EQ(moved.get<Value>()->value, 5000);
  e = name;
  EXPECT_EQ(e.get<Identifier>()->name, common::intern("x"));

  const struct {
    Expr a, b;
    bool identical;
  } cases[] = {
      {value, v(5000), true}, {value, v(5001), false}, {name, name, true},
      {name, id("x"), false}, {name, v(1), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(identical(c.a, c.b), c.identical) << common::show(c.a) << " " << common::show(c.b);
  // Equal trees built apart are not one expression, but compare equal.
  EXPECT_TRUE(name == id("x"));
}

TEST(ExprText, WritesSmallNumbersAndRoundOnesInDecimalAndTheRestInHex) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0"},          {-1, "-1"},
      {-300, "-300"},    {256, "256"},
      {257, "0x101"},    {300, "0x12c"},
      {500, "500"},      {501, "0x1f5"},
      {1000, "1000"},    {1024, "0x400"},
      {4096, "0x1000"},  {10000, "10000"},
      {10500, "0x2904"}, {INT64_MIN, "-9223372036854775808"},
  };
  for (const auto& [n, text] : cases)
    EXPECT_EQ(common::show(v(n)), text) << n;
}

TEST(ExprText, ParenthesisesOperatorsOnlyWherePrecedenceRequires) {
  const Expr a = id("a"), b = id("b"), d = id("d"), n = id("n"), x = id("x");
  const std::vector<std::pair<Expr, std::string>> cases = {
      {esub(esub(a, b), d), "a-b-d"},
      {esub(a, esub(b, d)), "a-(b-d)"},
      {multiply(eadd(a, v(1)), v(2)), "(a+1)*2"},
      {eadd(v(1), multiply(x, v(3))), "1+x*3"},
      {shiftLeft(v(1), eadd(n, v(2))), "1<<n+2"},
      {ebitand(eq(a, b), d), "a==b&d"},
      {esub(a, v(-1)), "a--1"},
      {chs(chs(x)), "--x"},
      {chs(eadd(a, b)), "-(a+b)"},
      {ebitcomplement(id("mask")), "~mask"},
      {chs(ebitcomplement(x)), "-~x"},
      {ebitor(a, ebitxor(b, ebitand(d, x))), "a|b^d&x"},
      {ebitxor(ebitor(a, b), d), "(a|b)^d"},
      {lognot(lt(a, b)), "!(a<b)"},
  };
  for (const auto& [e, text] : cases)
    EXPECT_EQ(common::show(e), text);
}

TEST(ExprText, RangeCheckAppendsItsRangeAfterTheParenthesesOfItsExpression) {
  const Expr checked =
      RangeCheck{eadd(id("a"), id("b")), RangeInfo{{0, 255}, 255, identityFn}, "m"};
  EXPECT_EQ(common::show(multiply(checked, id("d"))), "(a+b)@range(0,255)*d");
  const Expr x = RangeCheck{id("x"), RangeInfo{{-128, 127}, 255, identityFn}, std::nullopt};
  EXPECT_EQ(common::show(x), "x@range(-128,127)");
}

TEST(ExprText, RelocationOperatorWritesOnlyNamesAfterABlank) {
  EXPECT_EQ(common::show(relop(".low8", id("buf"))), ".low8 buf");
  EXPECT_EQ(common::show(relop(".high8", eadd(id("buf"), v(2)))), ".high8 (buf+2)");
  EXPECT_EQ(common::show(relop(".low8", v(16))), ".low8 (16)");
  const Expr key = IdentifierKey{PlainSymbolKey{common::intern("buf")}};
  EXPECT_EQ(common::show(relop(".low8", key)), ".low8 (buf)");
  const Expr label =
      IdentifierSwitchLabel{common::intern("L3"), 0, [](std::int64_t) { return v(0); }};
  EXPECT_EQ(common::show(relop(".low8", label)), ".low8 L3");
}

TEST(ExprText, LeavesAndBracketedAlternativesHaveFixedShapes) {
  const Expr s = id("s");
  const std::vector<std::pair<Expr, std::string>> cases = {
      {id("loop"), "loop"},
      {id("a-b"), "`a-b`"},
      {IdentifierKey{LocalSymbolKey{common::intern("f"), common::intern("loop")}}, "loop"},
      {VarIdentValue{VarIdentSSA{7}}, "varIdentSSA #7"},
      {ConstSymbolValue{common::intern("tab")}, "constSymVal:tab"},
      {reloc(1, 2, 16), "(Reloc 16 in section 2)"},
      {Absloc{SectionID{1}, FragmentID{2}, 16384}, "absolute@16384"},
      {AddressValue{PlacedAddress{AddressPrefix{std::nullopt, std::nullopt, "ROM"}, 16384}},
       "Address (AddressPrefix {adrLoadReloc = Nothing, adrBank = Nothing, adrMemory = "
       "\"ROM\"}:16384)"},
      {SectionOperator{".sectionStart", id("code")}, ".sectionStart(code)"},
      {SpecialIdentifier{common::intern("_O\x03"
                                        "buf"),
                         common::intern("buf")},
       "`_O\\003buf`"},
      {Select{s, {v(1), id("x")}}, "select s of [1,x]"},
      {Select{s, {}}, "select s of []"},
      {multiply(Select{s, {v(1), v(2)}}, v(2)), "select s of [1,2]*2"},
      {bottom("anything"), "_|_"},
      {Bottom{common::SourcePos{}, rangeError("x")}, "_|_"},
      {QMark{lt(id("a"), id("b")), v(1), v(0)}, "(a<b ? 1 : 0)"},
      {RelocationXROM{3, id("f")}, "(RelocationXROM 3 f)"},
      {Align{Alignment{4}, id("buf")}, "Align(buf,Alignment {alignTo = 4})"},
  };
  for (const auto& [e, text] : cases)
    EXPECT_EQ(common::show(e), text);
}

TEST(ExprText, ReduceExprLeavesNoTrace) {
  const Expr inner = eadd(id("a"), id("b"));
  const Expr wrapped = ReduceExpr{identity, inner};
  EXPECT_EQ(common::show(wrapped), "a+b");
  EXPECT_EQ(common::show(multiply(wrapped, v(2))), "(a+b)*2");
}

TEST(ExprText, IgnoresThePrecedenceOfAnEnclosingValue) {
  EXPECT_EQ(common::showPrec(11, eadd(id("a"), v(1))), "a+1");
  EXPECT_EQ(common::show(std::vector<Expr>{v(1), id("x")}), "[1,x]");
}

TEST(ExprText, AlternativesWithoutTextAreInternalErrors) {
  EXPECT_THROW(common::show(Expr(RelocationMarker{})), common::MyException);
  EXPECT_THROW(common::show(Expr(AddressValue{Unplaced{}})), common::MyException);
  EXPECT_THROW(common::show(Expr(ToBeExpression{})), common::MyException);
}

TEST(ExprError, ShowsAsItsMessageAlone) {
  EXPECT_EQ(common::show(rangeError("value 1")), "value 1");
  EXPECT_EQ(common::show(std::vector<ExprError>{rangeError("m1"), exprError("m2")}), "[m1,m2]");
}

TEST(ExprOrder, PlainValuesCompareAsSignedNumbers) {
  EXPECT_TRUE(lessThan(v(-1), v(0)));
  EXPECT_TRUE(lessThan(v(2), v(10)));
  EXPECT_TRUE(lessThan(v(5), v(1000)));
}

TEST(ExprOrder, EveryOtherPairComparesByText) {
  EXPECT_FALSE(v(10) == id("a"));
  EXPECT_TRUE(lessThan(v(10), id("a")));
  const Expr wrapped1 = ReduceExpr{identity, v(1)};
  EXPECT_TRUE(wrapped1 == v(1));
  const Expr wrapped1000 = ReduceExpr{identity, v(1000)};
  EXPECT_TRUE(lessThan(wrapped1000, v(5)));
  EXPECT_TRUE(wrapped1000 == v(1000));
  EXPECT_TRUE(greaterThan(id("b"), id("a")));
  EXPECT_TRUE(atLeast(id("a"), id("a")));
}

TEST(ExprOrder, OperatorNodesEqualWhateverTheirFoldingFunctions) {
  const BinaryOperator otherAdd{common::expression::Op::Add,
                                [](std::int64_t, std::int64_t) -> Folded { return 0; }};
  EXPECT_TRUE(Expr(Binary{otherAdd, id("a"), v(1)}) == eadd(id("a"), v(1)));
}

TEST(ExprOrder, CompareMaxAndMinOfEqualTrees) {
  const Expr a = eadd(id("a"), v(1));
  const Expr b = eadd(id("a"), v(1));
  EXPECT_EQ(compare(a, b), std::weak_ordering::equivalent);
  EXPECT_EQ(&maxExpr(a, b), &b);
  EXPECT_EQ(&minExpr(a, b), &a);
  EXPECT_EQ(compare(id("a"), id("b")), std::weak_ordering::less);
  EXPECT_EQ(compare(v(3), v(-3)), std::weak_ordering::greater);
}

TEST(ExprTree, ChildrenComeInFieldOrder) {
  const Expr a = id("a"), b = id("b"), c = id("c");
  EXPECT_EQ(children(eadd(a, b)), (std::vector<Expr>{a, b}));
  EXPECT_EQ(children(Select{a, {b, c}}), (std::vector<Expr>{a, b, c}));
  EXPECT_EQ(children(QMark{a, b, c}), (std::vector<Expr>{a, b, c}));
  EXPECT_EQ(children(relop(".low8", a)), (std::vector<Expr>{a}));
  EXPECT_TRUE(children(a).empty());
  EXPECT_TRUE(children(Expr(ReduceExpr{[a](const Expr&) { return a; }, b})) ==
              (std::vector<Expr>{b}));
}

TEST(ExprTree, RelocationOperatorsAreWellFormedOnlyOnceAtTheTop) {
  const Expr x = id("x");
  EXPECT_TRUE(wellFormedRelocation(v(1)));
  EXPECT_TRUE(wellFormedRelocation(relop(".low8", x)));
  EXPECT_TRUE(wellFormedRelocation(relop(".low8", eadd(x, v(1)))));
  EXPECT_FALSE(wellFormedRelocation(eadd(relop(".low8", x), v(1))));
  EXPECT_FALSE(wellFormedRelocation(relop(".low8", relop(".high8", x))));
  EXPECT_FALSE(wellFormedRelocation(relop(".low8", eadd(x, relop(".high8", x)))));
  EXPECT_FALSE(wellFormedRelocation(Select{x, {v(1), relop(".low8", x)}}));
  EXPECT_FALSE(wellFormedRelocation(QMark{relop(".low8", x), v(1), v(0)}));
}

TEST(ExprTree, BottomFieldsAreReadable) {
  const Expr b = Bottom{std::nullopt, rangeError("out")};
  EXPECT_FALSE(bottomLoc(b).has_value());
  EXPECT_EQ(bottomText(b).kind, ExprErrorKind::RangeError);
  EXPECT_EQ(bottomText(b).message, "out");
}

// Trees deeper than any stack allows a call per level: leaning right with
// parentheses at every level, and a chain of prefix operators.
TEST(ExprText, DeepTreesPrintCompareAndGoWithoutACallPerLevel) {
  constexpr int depth = 400000;
  Expr right = v(1);
  Expr prefixes = id("a");
  for (int k = 0; k < depth; ++k) {
    right = Binary{esubOperator, id("a"), right};
    prefixes = Unary{ebitcomplementOperator, prefixes};
  }
  // a-(a-(...(a-1)...)): every level but the top one in parentheses.
  std::string rightText;
  for (int k = 0; k < depth; ++k)
    rightText += k == 0 ? "a-" : "(a-";
  rightText += "1" + std::string(depth - 1, ')');
  EXPECT_EQ(common::show(right), rightText);
  EXPECT_EQ(common::show(prefixes), std::string(depth, '~') + "a");
  const Expr copy = right;
  EXPECT_TRUE(copy == right);
  EXPECT_FALSE(prefixes == right);
}

// Small constants share their nodes: releasing a tree full of them, on the
// explicit stack of a deep tree too, leaves every constant as it was.
TEST(ExprText, ReleasingTreesOfConstantsLeavesTheConstantsIntact) {
  for (const std::int64_t value :
       {std::int64_t{0}, std::int64_t{1023}, std::int64_t{1024}, std::int64_t{-1}}) {
    {
      Expr deep = v(value);
      for (int k = 0; k < 1000; ++k)
        deep = Binary{eaddOperator, v(value), deep};
    }
    const Expr again = v(value);
    ASSERT_NE(again.get<Value>(), nullptr);
    EXPECT_EQ(again.get<Value>()->value, value);
  }
}

} // namespace
} // namespace expr_test
} // namespace vornale::translator::expr
