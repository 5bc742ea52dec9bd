/*
 * Checks the term builders and token classifiers on hand-made tokens, without running the
 * tokenizer or a grammar. Expected trees come from the shared test builders and are compared by
 * value through dereferenced pointers, so two separately built nodes match when their contents do.
 * Classifier results are optionals: a rejected token shows as an empty one. The address and
 * pointer cases call their functions directly on literals and qualifier lists.
 */
#include "debugger/expression/syntax/term_builders.hpp"

#include "debugger/expression/typing/expression_test_builders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace {

using namespace test;
using common::options::Qualifier;
using T = Token<Reg>;

// Copies the expression out of the pointer, because the classifiers inspect the terminal's value;
// `term` must not be null.
T terminalOf(Ptr term) { return Terminal<Reg>{*term}; }

// Four operators change in prefix position, as Mul to Star, and the other four pass through the
// default case. "sizeof" is no Operator token, so unaryPrefix keeps its initial SizeOf.
TEST(TermBuilders, PrefixAndPostfixOperatorsTakeTheirUnaryForms) {
  const struct {
    T prefix;
    Op expected;
  } cases[] = {
      {Operator{Op::Inc}, Op::PreInc},  {Operator{Op::Dec}, Op::PreDec},
      {Operator{Op::And}, Op::AddrOf},  {Operator{Op::Mul}, Op::Star},
      {Operator{Op::Sub}, Op::Sub},     {Operator{Op::Add}, Op::Add},
      {Operator{Op::Bang}, Op::Bang},   {Operator{Op::BitNot}, Op::BitNot},
      {Reserved{"sizeof"}, Op::SizeOf},
  };
  for (const auto& c : cases)
    EXPECT_EQ(*unaryPrefix<Reg>(c.prefix, sym("x")), *un(c.expected, sym("x")))
        << common::ordinal(c.expected);
  EXPECT_EQ(*unaryPostfix<Reg>(sym("x"), Operator{Op::Inc}), *un(Op::PostInc, sym("x")));
  EXPECT_EQ(*unaryPostfix<Reg>(sym("x"), Operator{Op::Dec}), *un(Op::PostDec, sym("x")));
}

TEST(TermBuilders, BinaryAndTernaryNodesTakeTheTokensOperator) {
  EXPECT_EQ(*ternary<Reg>(sym("a"), Operator{Op::CondMark}, sym("b"), sym("c")),
            *tern(sym("a"), sym("b"), sym("c")));
  EXPECT_EQ(*infixBinary<Reg>(sym("x"), Operator{Op::AddAsg}, num(1)),
            *bin(Op::AddAsg, sym("x"), num(1)));
  EXPECT_EQ(*infixBinary<Reg>(sym("p"), Operator{Op::Arrow}, sym("f")),
            *bin(Op::Arrow, sym("p"), sym("f")));
  // Subscript is passed directly, since fixedBinary takes an operator and no token; the
  // subscripted expression goes left.
  EXPECT_EQ(*fixedBinary<Reg>(Op::Subscript, sym("a"), sym("i")),
            *bin(Op::Subscript, sym("a"), sym("i")));
}

TEST(TermBuilders, OperatorClassesAcceptOnlyTheirMembers) {
  EXPECT_TRUE(operatorIn<Reg>(multiplicativeOps, Operator{Op::Mod}));
  EXPECT_FALSE(operatorIn<Reg>(multiplicativeOps, Operator{Op::Add}));
  EXPECT_TRUE(operatorIn<Reg>(prefixOps, Operator{Op::BitNot}));
  // The class holds token operators, Inc and Dec; PostInc exists only after unaryPostfix has
  // converted Inc.
  EXPECT_FALSE(operatorIn<Reg>(postfixOps, Operator{Op::PostInc}));
  // A plain character fails on its token type, before the operator set is consulted.
  EXPECT_FALSE(operatorIn<Reg>(additiveOps, TokenChar{U'+'}));
  EXPECT_TRUE(operatorIn<Reg>(assignmentOps, Operator{Op::XorAsg}));
  EXPECT_FALSE(operatorIn<Reg>(assignmentOps, Operator{Op::EQ}));
}

TEST(TermBuilders, ClassifiersTakeTheirTermsAndRejectTheRest) {
  const T name = terminalOf(sym("node"));
  const T literal = terminalOf(num(5));
  // A reserved word is its own token alternative, not a Terminal, so even anyTerminal refuses it.
  const T reserved = Reserved{"int"};
  EXPECT_EQ(identifierName<Reg>(name), "node");
  EXPECT_FALSE(identifierName<Reg>(literal));
  EXPECT_FALSE(identifierName<Reg>(reserved));
  // The first dereference opens the optional, the second the expression pointer.
  EXPECT_EQ(**symbolTerm<Reg>(name), *sym("node"));
  EXPECT_FALSE(symbolTerm<Reg>(literal));
  EXPECT_EQ(integerLiteral<Reg>(literal)->value, 5);
  EXPECT_FALSE(integerLiteral<Reg>(name));
  EXPECT_EQ(**anyTerminal<Reg>(literal), *num(5));
  EXPECT_FALSE(anyTerminal<Reg>(reserved));
}

TEST(TermBuilders, MemoryKeywordIsCodeOrDataInAnyCase) {
  const struct {
    const char* word;
    std::optional<MemoryKind> expected;
  } cases[] = {
      {"code", MemoryKind::Code}, {"Code", MemoryKind::Code}, {"CODE", MemoryKind::Code},
      {"data", MemoryKind::Data}, {"DATA", MemoryKind::Data}, {"codes", std::nullopt},
      {"internal", std::nullopt}, {"cod", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(memoryKeyword<Reg>(terminalOf(sym(c.word))), c.expected) << c.word;
  // The same spelling is refused here because only a symbol terminal reaches memoryWord.
  EXPECT_FALSE(memoryKeyword<Reg>(Reserved{"code"}));
}

TEST(TermBuilders, AddressFormsReplaceTheMemoryAndSetTheBank) {
  const TermLitAddress banked{FullAddress{Address{0x200}, MemoryKind::Code, Bank{3}}};
  const TermLitAddress plain{FullAddress{Address{0x20}, MemoryKind::Code, std::nullopt}};
  EXPECT_EQ(formAddress(MemoryKind::Data, banked).address,
            (FullAddress{Address{0x200}, MemoryKind::Data, Bank{3}}));
  EXPECT_EQ(formAddress(MemoryKind::Data, plain).address,
            (FullAddress{Address{0x20}, MemoryKind::Data, std::nullopt}));
  // The negative value and the non-default suffix show that the bank is taken unchecked and the
  // suffix dropped.
  const TermLitInt bank{IntegerSuffix{std::nullopt, true}, -1};
  EXPECT_EQ(formAddressBanked(MemoryKind::Data, bank, plain).address,
            (FullAddress{Address{0x20}, MemoryKind::Data, Bank{-1}}));
  // A bank already in the address is overwritten: 3 becomes 1, while the number 0x200 stays.
  EXPECT_EQ(formAddressBanked(MemoryKind::Code, TermLitInt{IntegerSuffix{}, 1}, banked).address,
            (FullAddress{Address{0x200}, MemoryKind::Code, Bank{1}}));
}

TEST(TermBuilders, PointerDeclaratorCountsARepeatedQualifierOnce) {
  EXPECT_EQ(pointerDeclarator({}), PointerSpecifier{});
  // Three qualifiers with Volatile twice reduce to two, whatever order they were written in.
  EXPECT_EQ(pointerDeclarator({Qualifier::Volatile, Qualifier::Const, Qualifier::Volatile}),
            (PointerSpecifier{{Qualifier::Const, Qualifier::Volatile}}));
}

} // namespace
} // namespace vornale::debugger::expression
