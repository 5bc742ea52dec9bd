/*
 * Checks the operator tables and the three printers, using a small expression tree as their
 * caller. The function print visits a node and hands its operands to showBinary, showTernary or
 * showUnary, which call back into print with the context and side for each operand; top starts
 * this at the outermost level. The remaining tests cover text forms, precedences, the failures for
 * operators without an entry, and the numbering of Op, which the table lookup depends on.
 */
#include "common/expression/operator.hpp"

#include "common/exception.hpp"
#include "common/integer.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace vornale::common::expression {
namespace {

// A small expression tree printed the way the expression language and the
// debugger print theirs: leaves by name, prefix operators decorated in
// front, postfix ones behind.
struct Node;
using Tree = std::shared_ptr<const Node>;
struct Leaf {
  std::string name;
};
struct Binary {
  Op op;
  Tree left, right;
};
struct Ternary {
  Op op;
  Tree first, second, third;
};
struct Unary {
  Op op;
  Tree operand;
};
// Defined last because the variant needs its alternatives complete, while the Tree members in them
// work with a Node that is only declared.
struct Node {
  std::variant<Leaf, Binary, Ternary, Unary> v;
};

Tree leaf(std::string n) { return std::make_shared<const Node>(Node{Leaf{std::move(n)}}); }
Tree bin(Op op, Tree a, Tree b) { return std::make_shared<const Node>(Node{Binary{op, a, b}}); }
Tree tern(Op op, Tree a, Tree b, Tree c) {
  return std::make_shared<const Node>(Node{Ternary{op, a, b, c}});
}
Tree un(Op op, Tree a) { return std::make_shared<const Node>(Node{Unary{op, a}}); }

// Int is the type precedences are counted in. A leaf ignores context and side, so it never gets
// parentheses.
template <typename Int>
std::string print(const Tree& t, const std::pair<Int, Assoc>& context, std::optional<Assoc> side) {
  // Passed to the printers as printOperand: it must hand on the context and side it receives
  // unchanged, since the parentheses of a nested application depend on both.
  auto recurse = [](const Tree& x, const std::pair<Int, Assoc>& c, std::optional<Assoc> s) {
    return print<Int>(x, c, s);
  };
  return std::visit(
      overloaded{[](const Leaf& l) { return l.name; },
                 [&](const Binary& b) {
                   return showBinary(recurse, b.op, b.left, b.right, context, side);
                 },
                 [&](const Ternary& x) {
                   return showTernary(recurse, x.op, x.first, x.second, x.third, context, side);
                 },
                 [&](const Unary& u) {
                   // PreInc and PostInc share the text "++", so the operator itself has to decide
                   // on which side it goes.
                   const bool postfix = u.op == Op::PostInc || u.op == Op::PostDec;
                   auto decorate = [&](std::string s) {
                     return postfix ? s + std::string(opText(u.op)) : std::string(opText(u.op)) + s;
                   };
                   return showUnary(decorate, recurse, u.op, u.operand, context, side);
                 }},
      t->v);
}

// Precedence 0 is below every table entry, which start at 1, so the outermost application gets no
// parentheses even without a side.
std::string top(const Tree& t) { return print<int>(t, {0, Assoc::AssocLeft}, std::nullopt); }

const Tree a = leaf("a"), b = leaf("b"), c = leaf("c"), d = leaf("d"), x = leaf("x"), y = leaf("y"),
           z = leaf("z");

TEST(Operator, PrintersParenthesiseOnlyWherePrecedenceRequires) {
  // In "a-(b-c)" the inner minus has precedence 12 in a context of 12 and stands on the right, but
  // groups to the left, so it is parenthesised; as a left operand it is not. Assignment groups to
  // the right, so the reverse holds. A conditional's operands all count as standing on the right,
  // which leaves "a?b:c?x:y" bare, whereas under || its 3 is below 4 and needs parentheses. In
  // "(++a)++" the inner 14 is below the postfix 15.
  const std::vector<std::pair<Tree, std::string>> cases = {
      {bin(Op::Sub, bin(Op::Sub, a, b), c), "a-b-c"},
      {bin(Op::Sub, a, bin(Op::Sub, b, c)), "a-(b-c)"},
      {bin(Op::Mul, bin(Op::Add, a, b), c), "(a+b)*c"},
      {bin(Op::Add, a, bin(Op::Mul, b, c)), "a+b*c"},
      {bin(Op::Store, a, bin(Op::Store, b, c)), "a=b=c"},
      {bin(Op::Store, bin(Op::Store, a, b), c), "(a=b)=c"},
      {tern(Op::CondMark, c, x, y), "c?x:y"},
      {tern(Op::CondMark, c, x, tern(Op::CondMark, d, y, z)), "c?x:d?y:z"},
      {tern(Op::CondMark, tern(Op::CondMark, a, b, c), x, y), "a?b:c?x:y"},
      {un(Op::Sub, bin(Op::Add, a, b)), "-(a+b)"},
      {un(Op::PostInc, bin(Op::Dot, leaf("s"), leaf("f"))), "s.f++"},
      {bin(Op::Store, a, bin(Op::Comma, b, c)), "a=(b,c)"},
      {bin(Op::Comma, a, bin(Op::Comma, b, c)), "a,(b,c)"},
      {bin(Op::Comma, bin(Op::Comma, a, b), c), "a,b,c"},
      {bin(Op::Xor, bin(Op::Or, a, b), c), "(a|b)^c"},
      {bin(Op::Or, bin(Op::Xor, a, b), c), "a^b|c"},
      {bin(Op::And, bin(Op::Xor, a, b), c), "(a^b)&c"},
      {bin(Op::LogOr, a, tern(Op::CondMark, a, b, c)), "a||(a?b:c)"},
      {un(Op::Bang, un(Op::BitNot, a)), "!~a"},
      {un(Op::Star, un(Op::PostDec, a)), "*a--"},
      {un(Op::PostInc, un(Op::PreInc, a)), "(++a)++"},
  };
  for (const auto& [tree, text] : cases)
    EXPECT_EQ(top(tree), text);
}

TEST(Operator, EqualPrecedenceWithoutSideIsParenthesised) {
  const auto sum = bin(Op::Add, a, b);
  // Precedences are equal, 12 and 12, and without a side there is nothing to match the sum's left
  // associativity.
  EXPECT_EQ(print<int>(sum, {12, Assoc::AssocLeft}, std::nullopt), "(a+b)");
  EXPECT_EQ(print<int>(sum, {12, Assoc::AssocLeft}, Assoc::AssocLeft), "a+b");
  // The context's associativity plays no part: the side is compared with that of the sum itself,
  // which is left.
  EXPECT_EQ(print<int>(sum, {12, Assoc::AssocRight}, Assoc::AssocLeft), "a+b");
  EXPECT_EQ(print<int>(sum, {12, Assoc::AssocRight}, Assoc::AssocRight), "(a+b)");
  // 12 is below 13, so the matching side does not help.
  EXPECT_EQ(print<int>(sum, {13, Assoc::AssocLeft}, Assoc::AssocLeft), "(a+b)");
}

TEST(Operator, PrintersWorkWithArbitraryPrecisionPrecedences) {
  // Covers both outcomes under Mul's 13: the sum's 12 is lower and gets parentheses, the unary
  // minus's 14 is higher and does not.
  const auto t = bin(Op::Mul, bin(Op::Add, a, b), un(Op::Sub, c));
  EXPECT_EQ(print<Integer>(t, {Integer(0), Assoc::AssocLeft}, std::nullopt), "(a+b)*-c");
  EXPECT_EQ(binaryPrecedence<Integer>(Op::Comma).first, Integer(1));
}

TEST(Operator, TextFormsAreSharedWhereCShares) {
  // Several operators may share one text, so a text form cannot be mapped back to a single
  // operator.
  EXPECT_EQ(show(Op::PreInc), "++");
  EXPECT_EQ(show(Op::PostInc), "++");
  EXPECT_EQ(show(Op::Inc), "++");
  EXPECT_EQ(show(Op::AddrOf), "&");
  EXPECT_EQ(show(Op::And), "&");
  EXPECT_EQ(show(Op::Star), "*");
  EXPECT_EQ(show(Op::Mul), "*");
  EXPECT_EQ(show(Op::CastOp), "cast");
  EXPECT_EQ(show(Op::SizeOf), "sizeof");
  EXPECT_EQ(show(Op::ShlAsg), "<<=");
  EXPECT_EQ(showPrec(11, Op::Sub), "-");
  EXPECT_EQ(show(std::vector<Op>{Op::Add, Op::Arrow, Op::CondMark}), "[+,->,?]");
  EXPECT_EQ(show(std::vector<Op>{}), "[]");
}

TEST(Operator, PrecedenceTablesFollowC) {
  // One operator for each precedence the binary table uses, with a second one at 15; 14 occurs
  // only in the unary table.
  const std::vector<std::tuple<Op, int, Assoc>> binary = {
      {Op::Mul, 13, Assoc::AssocLeft},        {Op::Add, 12, Assoc::AssocLeft},
      {Op::RightShift, 11, Assoc::AssocLeft}, {Op::LE, 10, Assoc::AssocLeft},
      {Op::NE, 9, Assoc::AssocLeft},          {Op::And, 8, Assoc::AssocLeft},
      {Op::Xor, 7, Assoc::AssocLeft},         {Op::Or, 6, Assoc::AssocLeft},
      {Op::LogAnd, 5, Assoc::AssocLeft},      {Op::LogOr, 4, Assoc::AssocLeft},
      {Op::CondMark, 3, Assoc::AssocRight},   {Op::XorAsg, 2, Assoc::AssocRight},
      {Op::Comma, 1, Assoc::AssocLeft},       {Op::Arrow, 15, Assoc::AssocLeft},
      {Op::Subscript, 15, Assoc::AssocLeft}};
  // The enumerator name goes into the failure message because shared text forms would leave the
  // row unclear.
  for (const auto& [op, p, assoc] : binary)
    EXPECT_EQ(binaryPrecedence(op), std::pair(p, assoc)) << enumName(op);
  // Lists every operator that has a unary entry. Add and Sub have 14 here and 12 as binary
  // operators; only the two postfix forms reach 15 and group to the left.
  const std::vector<std::tuple<Op, int, Assoc>> unary = {
      {Op::Add, 14, Assoc::AssocRight},    {Op::Sub, 14, Assoc::AssocRight},
      {Op::Bang, 14, Assoc::AssocRight},   {Op::BitNot, 14, Assoc::AssocRight},
      {Op::PreInc, 14, Assoc::AssocRight}, {Op::PreDec, 14, Assoc::AssocRight},
      {Op::PostInc, 15, Assoc::AssocLeft}, {Op::PostDec, 15, Assoc::AssocLeft},
      {Op::AddrOf, 14, Assoc::AssocRight}, {Op::Star, 14, Assoc::AssocRight},
      {Op::CastOp, 14, Assoc::AssocRight}};
  for (const auto& [op, p, assoc] : unary)
    EXPECT_EQ(unaryPrecedence(op), std::pair(p, assoc)) << enumName(op);
}

TEST(Operator, CallsOutsideTheTablesAreInternalErrors) {
  EXPECT_THROW(opText(Op::Subscript), MyException);
  // These are all the operators without a binary entry. SizeOf, Inc and Dec return in the next
  // list, as they have no unary entry either.
  for (Op op : {Op::Bang, Op::BitNot, Op::SizeOf, Op::Inc, Op::Dec, Op::PreInc, Op::PreDec,
                Op::PostInc, Op::PostDec, Op::AddrOf, Op::Star, Op::CastOp})
    EXPECT_THROW(binaryPrecedence(op), MyException) << enumName(op);
  for (Op op : {Op::Mul, Op::SizeOf, Op::Inc, Op::Dec, Op::Comma, Op::Dot, Op::Subscript})
    EXPECT_THROW(unaryPrecedence(op), MyException) << enumName(op);
  // The precedence lookup succeeds here; the failure comes from opText, once the left operand is
  // printed.
  EXPECT_THROW(top(bin(Op::Subscript, a, b)), MyException);
  // Mul has only a binary entry, so showUnary fails before it prints the operand.
  EXPECT_THROW(top(un(Op::Mul, a)), MyException);
}

TEST(Operator, EnumerationFollowsDeclarationOrder) {
  // The operator table is indexed by these numbers, so they change only together with its rows.
  EXPECT_EQ(ordinal(Op::Add), 0);
  EXPECT_EQ(ordinal(Op::CondMark), 44);
  EXPECT_EQ(ordinal(Op::Subscript), 45);
  EXPECT_EQ(toEnum<Op>(29), Op::Comma);
  EXPECT_EQ(enumName(Op::Subscript), "Subscript");
  try {
    // 46 is the first tag past Subscript, whose ordinal is 45.
    toEnum<Op>(46);
    // Reached only if the call above returns; without it, a call that raises nothing would pass
    // the test.
    FAIL();
  } catch (const ProgramError& e) {
    EXPECT_STREQ(e.what(), "toEnum{Op}: tag (46) is outside of enumeration's range (0,45)");
  }
  try {
    succ(Op::Subscript);
    FAIL();
  } catch (const ProgramError& e) {
    EXPECT_STREQ(e.what(), "succ{Op}: tried to take `succ' of last tag in enumeration");
  }
  try {
    pred(Op::Add);
    FAIL();
  } catch (const ProgramError& e) {
    EXPECT_STREQ(e.what(), "pred{Op}: tried to take `pred' of first tag in enumeration");
  }
}

} // namespace
} // namespace vornale::common::expression
