/*
 * Pins down the step types that the rest of the translator builds on: the code tables, equality of
 * steps, access to the step inside a node, and the language enumeration. The tables are checked
 * both by looking up chosen names and by walking them in order, which shows that a position and
 * its code differ by a fixed start value.
 */
#include "translator/target/nut/rpn/instruction.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vornale::translator::target::nut::rpn {
namespace {

using namespace testing;

// Gives -1 when no entry has exactly this name; the tables' codes are not negative, so a miss
// cannot be taken for a hit.
int codeOf(const auto& table, std::string_view name) {
  const auto found = std::ranges::find(table, name, &CodeName::name);
  return found == table.end() ? -1 : found->code;
}

TEST(SingleInstructions, MapsMnemonicsToTheirOneByteCodes) {
  EXPECT_EQ(codeOf(singleInstructions, "+"), 0x40);
  EXPECT_EQ(codeOf(singleInstructions, "ADV"), 0x8F);
  EXPECT_EQ(codeOf(singleInstructions, "X\u2264Y?"), 0x46);
  // Names are matched character by character, so the ASCII spelling of X≤Y? is not found.
  EXPECT_EQ(codeOf(singleInstructions, "X<=Y?"), -1);
  EXPECT_EQ(codeOf(singleInstructions, "CL\u03A3"), 0x70);
  EXPECT_EQ(codeOf(singleInstructions, "X\u2260Y?"), 0x79);
  EXPECT_EQ(codeOf(singleInstructions, "STOP"), 0x84);
}

// From 0x40 to 0x8F there are 80 codes. The set drops repeated names, so a size of 80 rules out a
// duplicate.
TEST(SingleInstructions, HoldsEveryCodeFrom40To8FOnceWithUniqueNames) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < singleInstructions.size(); ++i) {
    EXPECT_EQ(singleInstructions[i].code, 0x40 + static_cast<int>(i));
    names.insert(singleInstructions[i].name);
  }
  EXPECT_EQ(names.size(), 80u);
}

TEST(RegisterOperands, NamesTheBytesFrom66To7F) {
  EXPECT_EQ(codeOf(registerOperands, "|-"), 0x7A);
  EXPECT_EQ(codeOf(registerOperands, "X"), 0x73);
  EXPECT_EQ(codeOf(registerOperands, "A"), 0x66);
  EXPECT_EQ(codeOf(registerOperands, "a"), 0x7B);
  // Case matters: A is 0x66 and a is 0x7B, while X has no lower-case partner.
  EXPECT_EQ(codeOf(registerOperands, "x"), -1);
  for (std::size_t i = 0; i < registerOperands.size(); ++i)
    EXPECT_EQ(registerOperands[i].code, 0x66 + static_cast<int>(i));
}

TEST(Equality, IsStructural) {
  EXPECT_EQ(RpnInstr{STO{num(5)}}, RpnInstr{STO{num(5)}});
  EXPECT_NE(RpnInstr{STO{num(5)}}, RpnInstr{STO{ind(5)}});
  EXPECT_NE(RpnInstr{STO{num(5)}}, RpnInstr{RCL{num(5)}});
  // The same text in another kind of step makes another step.
  EXPECT_NE(RpnInstr{RpnNumber{"A"}}, RpnInstr{RpnAlpha{"A"}});
  const RpnInstr chainedEnd = RpnChain{RpnInstr{END{}}, "ab"};
  EXPECT_EQ(chainedEnd, RpnInstr(RpnChain{RpnInstr{END{}}, "ab"}));
  // A chain compares the step it wraps as well as its link bytes.
  EXPECT_NE(chainedEnd, RpnInstr(RpnChain{globalLabel(""), "ab"}));
  EXPECT_EQ(RpnInstr{RpnMCODE{AsmInstrNut{NOP{}}}}, RpnInstr{RpnMCODE{AsmInstrNut{NOP{}}}});
  EXPECT_NE(RpnInstr{RpnMCODE{AsmInstrNut{NOP{}}}}, RpnInstr{RpnMCODE{AsmInstrNut{RTN{}}}});
}

// Module and function numbers are equal throughout, so a difference can come only from the merge:
// its text, its optional step, or its postfix.
TEST(Equality, TellsXromCallsApartByTheirMerge) {
  const RpnInstr a = XROM{xrom(1, 2, mergeOf(std::nullopt, " 05"))};
  const RpnInstr b = XROM{xrom(1, 2, mergeOf(std::nullopt, " 06"))};
  EXPECT_NE(a, b);
  EXPECT_EQ(a, RpnInstr{XROM{xrom(1, 2, mergeOf(std::nullopt, " 05"))}});
  EXPECT_NE(a, RpnInstr{XROM{xrom(1, 2)}});
  EXPECT_NE(a, RpnInstr{XROM{xrom(1, 2, mergeOf(RpnInstr{RpnAlpha{"\x05"}}, " 05"))}});
  const XROMMerge withDefault{std::nullopt, SemiMergedPostfix{Boxed<RpnOperand>(num(1))}, ""};
  const XROMMerge otherDefault{std::nullopt, SemiMergedPostfix{Boxed<RpnOperand>(num(2))}, ""};
  const XROMMerge dual{std::nullopt, SemiMergedDual{}, ""};
  EXPECT_EQ(withDefault, withDefault);
  // The defaults 1 and 2 sit inside a box, so equality has to look at the boxed operand.
  EXPECT_NE(withDefault, otherDefault);
  EXPECT_NE(withDefault, dual);
}

// Label and comment nodes hold no step, and asking for one is an internal error rather than an
// empty result.
TEST(RpnInNode, TakesTheStepOfAnInstructionNode) {
  EXPECT_EQ(rpnInNode(node(STO{num(3)})), RpnInstr{STO{num(3)}});
  EXPECT_EQ(internalErrorOf([] {
              rpnInNode(assembler::LNode{"x", rpnContext(1)});
            }),
            "rpnInNode: not an instruction node");
  EXPECT_EQ(internalErrorOf([] {
              rpnInNode(assembler::CNode{"x", rpnContext(1)});
            }),
            "rpnInNode: not an instruction node");
}

TEST(Language, IsOrderedAndShownAsDeclared) {
  EXPECT_LT(Language::RPN, Language::MCODE);
  EXPECT_EQ(common::show(Language::RPN), "RPN");
  EXPECT_EQ(common::show(Language::MCODE), "MCODE");
}

} // namespace
} // namespace vornale::translator::target::nut::rpn
