/*
 * Runs small programs through makeXROM with predicates made from option values and compares the
 * resulting steps, or steps with their contexts, against the expected ones. The keep set and the
 * predicate built from an options record are also tested directly.
 */
#include "object/nut/options.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"
#include "translator/target/nut/rpn/xeq_xrom.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn {
namespace {

using namespace testing;

TEST(MakeXrom, TurnsEveryNamedCallIntoAnXromCall) {
  const Program p = program({XEQ{alpha("AB")}, XEQ{alpha("UNDEF")}, END{}});
  const Program out = makeXROM(transformXEQfun(std::vector<std::string>{}), p);
  EXPECT_EQ(steps(out), (std::vector<RpnInstr>{XROM{alpha("AB")}, XROM{alpha("UNDEF")}, END{}}));
  EXPECT_EQ(assembler::nodeContext(out[1]), assembler::nodeContext(p[1]));
  // The new call has a size although nothing has resolved its name yet.
  EXPECT_EQ(sizeOf(rpnInNode(out[0])), 2);
}

TEST(MakeXrom, KeepsTheNamesOfXeqFromRom) {
  // The value "A B" keeps two names and the blank value none; the comparison is exact, so b is
  // converted although B is kept.
  const Program p = program({XEQ{alpha("A")}, XEQ{alpha("B")}, XEQ{alpha("C")}, XEQ{alpha("b")}});
  const Program out = makeXROM(transformXEQfun(std::vector<std::string>{"A B", "  \t "}), p);
  EXPECT_EQ(steps(out), (std::vector<RpnInstr>{XEQ{alpha("A")}, XEQ{alpha("B")}, XROM{alpha("C")},
                                               XROM{alpha("b")}}));
}

TEST(MakeXrom, LeavesOtherStepsAndNodesAlone) {
  Program p = program({XEQ{num(1)}, XEQ{ind(5)}, XEQ{disp(1, 3, 2)}, GTO{alpha("A")}, END{}});
  p.push_back(assembler::LNode{"L", {}});
  const Program out = makeXROM(transformXEQfun(std::vector<std::string>{}), p);
  ASSERT_EQ(out.size(), p.size());
  // The views include the contexts, so a changed line number or position would fail too.
  EXPECT_EQ(view(out), view(p));
}

TEST(XeqKeepSet, SplitsAtEveryKindOfWhiteSpace) {
  // The no-break space and the em space take several UTF-8 bytes, so splitting works on decoded
  // characters.
  EXPECT_EQ(xeqKeepSet({" A\tB\nC\u00A0D\u2003E  ", "F", "", "\r\v\f"}),
            (std::set<std::string>{"A", "B", "C", "D", "E", "F"}));
}

TEST(MakeXrom, ComparesNamesCharacterByCharacterCode) {
  // The calculator code 0xC4 is the character U+00C4.
  const Program p = program({XEQ{alpha(bytes({0xC4}))}});
  // The operand holds one byte and the option two UTF-8 bytes; they match because calculatorName
  // encodes the code as UTF-8.
  const Program out = makeXROM(transformXEQfun(std::vector<std::string>{"\u00C4"}), p);
  EXPECT_EQ(steps(out), steps(p));
}

TEST(MakeXrom, ReadsTheKeepSetFromTheOptions) {
  NutOptions options = defaultOptionsNut();
  options._optXEQROM = {"A"};
  EXPECT_FALSE(transformXEQfun(options)("A"));
  EXPECT_TRUE(transformXEQfun(options)("B"));
}

} // namespace
} // namespace vornale::translator::target::nut::rpn
