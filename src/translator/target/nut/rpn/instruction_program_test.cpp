/*
 * Runs the whole-program operations on small programs built with helpers and compares the outcome
 * as step views, as hex bytes or as exact error messages. The chain cases form a table that one
 * parameterised test walks through, while the limit of 511 registers, the kept contexts and the
 * refusals have tests of their own. Order matters where the operations are combined: null steps go
 * in before the chain is built, because the links count their bytes. Steps are numbered from 1, so
 * a message that starts with prog.rpn:2:1 belongs to the second step.
 */
#include "translator/target/nut/rpn/instruction.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn {
namespace {

using namespace testing;

// The bytes of a prepared program, step after step.
Bytes programBytes(const Program& p) {
  Bytes out;
  for (const RpnNode& n : p)
    out += encoded(rpnInNode(n));
  return out;
}

// Takes a single digit, 0 to 9, and gives a number of one byte: 2 becomes 0x12.
RpnInstr number(int digit) { return RpnNumber{bytes({0x10 + digit})}; }
const RpnInstr nullStep = RpnInstrBytes{bytes({0x00})};

TEST(SanityCheckProgram, WantsOneEndAsTheLastStep) {
  EXPECT_EQ(sanityCheckProgram(program({STO{num(1)}})).error(),
            Messages{"missing END instruction"});
  // With no steps the search for END runs to the end of the program, so the empty program gets the
  // same message as one without END.
  EXPECT_EQ(sanityCheckProgram(program({})).error(), Messages{"missing END instruction"});
  // At the first END, which is not the last step.
  EXPECT_EQ(sanityCheckProgram(program({STO{num(1)}, END{}, STO{num(1)}})).error(),
            Messages{"prog.rpn:2:1: END instruction must be last instruction"});
  EXPECT_EQ(sanityCheckProgram(program({END{}, END{}})).error(),
            Messages{"prog.rpn:1:1: END instruction must be last instruction"});
  const Program good = program({STO{num(1)}, END{}});
  EXPECT_EQ(view(sanityCheckProgram(good).value()), view(good));
  EXPECT_EQ(view(sanityCheckProgram(program({END{}})).value()), view(program({END{}})));
}

// Three numbers in a row have two gaps, so two nulls come in and the numbers move to places 0, 2
// and 4.
TEST(AddNull, SeparatesNumbersThatFollowEachOther) {
  const Program p = program({number(1), number(2), number(3)});
  const Program withNulls = addNull(p);
  ASSERT_EQ(withNulls.size(), 5u);
  EXPECT_EQ(view(withNulls[0]), view(p[0]));
  EXPECT_EQ(view(withNulls[2]), view(p[1]));
  EXPECT_EQ(view(withNulls[4]), view(p[2]));
  // Each null step carries the context of the number before it, its step
  // number one lower and its source line that of the number.
  const auto nullAfter = [](std::int64_t line) {
    return assembler::INode<RpnInstr>{
        nullStep,
        assembler::RpnContext{"prog.rpn", line - 1, "", common::Pos<>{"prog.rpn", line, 1}}};
  };
  EXPECT_EQ(view(withNulls[1]), view(nullAfter(1)));
  EXPECT_EQ(view(withNulls[3]), view(nullAfter(2)));
}

TEST(AddNull, LeavesNumbersWithOtherNodesBetweenThemAlone) {
  const Program p = program({number(1), STO{num(0)}, number(2)});
  EXPECT_EQ(view(addNull(p)), view(p));
  // The middle node is a comment, not a step, yet it keeps the two numbers from being neighbours:
  // addNull looks at the next node, not at the next instruction.
  const Program withComment = {node(number(1), 1), assembler::CNode{"note", rpnContext(2)},
                               node(number(2), 3)};
  EXPECT_EQ(view(addNull(withComment)), view(withComment));
}

// A missing source position stays missing, and the text and file name are kept; 4 becoming 3 is
// the whole change.
TEST(ClobberPos, LowersTheLineOfAnRpnContextWithoutPosition) {
  const assembler::Context context = assembler::RpnContext{"p.raw", 4, "STO 01", std::nullopt};
  EXPECT_EQ(clobberPos(context),
            assembler::Context(assembler::RpnContext{"p.raw", 3, "STO 01", std::nullopt}));
  EXPECT_TRUE(
      internalErrorOf([] { clobberPos(assembler::SourceContext{}); }).starts_with("clobberPos"));
}

// A full last register counts as 7 bytes, not 0: 14 gives {2, 7}. buildChain relies on this, since
// 7 minus the second value is then the padding up to the next register boundary, 0 for 14 bytes
// and 6 for 8. Zero bytes also give 7, so an empty program needs no padding.
TEST(RegisterCount, GivesRegistersAndTheBytesOfTheLastOne) {
  const std::pair<std::int64_t, std::pair<std::int64_t, std::int64_t>> cases[] = {
      {0, {0, 7}}, {1, {1, 1}}, {7, {1, 7}}, {8, {2, 1}}, {13, {2, 6}}, {14, {2, 7}}};
  for (const auto& [n, expected] : cases)
    EXPECT_EQ(registerCount(n), expected) << n;
  EXPECT_EQ(registerCount<std::uint32_t>(15), (std::pair<std::uint32_t, std::uint32_t>{3, 1}));
}

// buildChain does not ask for an END; that check belongs to sanityCheckProgram.
TEST(BuildChain, OfTheEmptyProgramIsEmpty) {
  const auto chained = buildChain({}, ChainStart::Module);
  ASSERT_TRUE(chained.has_value());
  EXPECT_EQ(chained->first, 0);
  EXPECT_TRUE(chained->second.empty());
}

// One program and what buildChain must make of it. The total is the byte count of the finished
// program and so equals the number of hex pairs in bytes; start is last so that module cases can
// leave it out.
struct ChainCase {
  std::string name;
  std::vector<RpnInstr> steps;
  std::int64_t total;
  std::string bytes;
  ChainStart start = ChainStart::Module;
};

class Chain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(Chain, LinksGlobalLabelsAndEnd) {
  const ChainCase& c = GetParam();
  Program p;
  // The size is read before the step is added, so the first step gets number 1.
  for (const RpnInstr& s : c.steps)
    p.push_back(node(s, static_cast<std::int64_t>(p.size()) + 1));
  const auto chained = buildChain(p, c.start);
  ASSERT_TRUE(chained.has_value()) << chained.error().front();
  EXPECT_EQ(chained->first, c.total);
  ASSERT_EQ(chained->second.size(), p.size());
  EXPECT_EQ(hex(programBytes(chained->second)), c.bytes) << c.name;
}

// Worked case LBL "AB", STO 01, END in a module: the total of 10 leaves 3 bytes in the last
// register, so the count starts at (7 - 3) + 3 = 7, exactly 1 register, C0 01. The label's 6 bytes
// and the 1 byte of STO 01 make 7 again, so the END gets C0 01 as well.
INSTANTIATE_TEST_SUITE_P(
    Programs, Chain,
    ::testing::Values(
        ChainCase{"END", {END{}}, 3, "C0 01 09"},
        ChainCase{"LBL \"A\", END", {globalLabel("A"), END{}}, 8, "C4 01 F2 00 41 CA 00 09"},
        ChainCase{"LBL \"AB\", STO 01, END",
                  {globalLabel("AB"), STO{num(1)}, END{}},
                  10,
                  "C0 01 F3 00 41 42 31 C0 01 09"},
        ChainCase{
            "1, null, 2, END", {number(1), nullStep, number(2), END{}}, 6, "11 00 12 C0 01 09"},
        // In RAM the first global label or END ends the chain with link 0.
        ChainCase{"RAM: END", {END{}}, 3, "C0 00 09", ChainStart::RAM},
        ChainCase{"RAM: LBL \"A\", END",
                  {globalLabel("A"), END{}},
                  8,
                  "C0 00 F2 00 41 CA 00 09",
                  ChainStart::RAM},
        ChainCase{"RAM: LBL \"AB\", STO 01, LBL \"C\", END",
                  {globalLabel("AB"), STO{num(1)}, globalLabel("C"), END{}},
                  15,
                  "C0 00 F3 00 41 42 31 C0 01 F2 00 43 CA 00 09",
                  ChainStart::RAM}));

// The count is set to 0 at the END before it is compared with the limit, so the same steps that
// fail for a module pass here.
TEST(BuildChain, RamProgramMayStartFarFromItsFirstGlobalLabel) {
  // 3575 bytes before the END: too far for a module's first link, nothing
  // to count for the end of the calculator's chain.
  const Program p = program({RpnInstrBytes{Bytes(3575, '\x40')}, END{}});
  EXPECT_FALSE(buildChain(p, ChainStart::Module).has_value());
  const auto ram = buildChain(p, ChainStart::RAM);
  ASSERT_TRUE(ram.has_value());
  EXPECT_EQ(hex(encoded(rpnInNode(ram->second.back()))), "C0 00 09");
}

TEST(BuildChain, KeepsTheContextsOfTheChainedSteps) {
  const Program p = program({globalLabel("A"), STO{num(1)}, END{}});
  const Program chained = buildChain(p, ChainStart::Module).value().second;
  // Total 9, start 8: the label's link is 1 register 1 byte, the END's 6 bytes.
  EXPECT_EQ(view(chained[0]), view(node(RpnChain{globalLabel("A"), bytes({0xC2, 0x01})}, 1)));
  EXPECT_EQ(view(chained[1]), view(p[1]));
  // Packed, 6 bytes are 6 << 9 = 0xC00, which under the leading C0 gives CC 00; the label's 1
  // register and 1 byte are 0x201, giving C2 01. STO 01 between them passes through unwrapped but
  // adds its byte to the END's link.
  EXPECT_EQ(view(chained[2]), view(node(RpnChain{RpnInstr{END{}}, bytes({0xCC, 0x00})}, 3)));
}

// A null put in after linking would move later steps away from the distances already written. Here
// the result equals the table case in which the null was written by hand.
TEST(BuildChain, InsertsAfterTheNullStepsAreInPlace) {
  const Program chained =
      buildChain(addNull(program({number(1), number(2), END{}})), ChainStart::Module)
          .value()
          .second;
  EXPECT_EQ(hex(programBytes(chained)), "11 00 12 C0 01 09");
}

// The total of 3578 bytes leaves 1 byte in the last register, so the count starts at 6 + 3 = 9 and
// reaches 9 + 3575 = 3584 at the END.
TEST(BuildChain, RefusesALinkOf512Registers) {
  // 3575 bytes before END: the link counts 3584 bytes, 512 registers.
  const auto tooFar =
      buildChain(program({RpnInstrBytes{Bytes(3575, '\x40')}, END{}}), ChainStart::Module);
  ASSERT_FALSE(tooFar.has_value());
  EXPECT_EQ(tooFar.error(),
            Messages{"prog.rpn:2:1: the 3584 bytes up to this step need a chain link of 512 "
                     "registers, more than the 511 it holds: END"});
  // One byte less: 511 registers fit.
  const auto fits =
      buildChain(program({RpnInstrBytes{Bytes(3574, '\x40')}, END{}}), ChainStart::Module);
  // Now 3577 bytes fill 511 registers exactly, the count starts at 3 and ends at 3577. The link is
  // 0x1FF, whose ninth bit lands in the first byte: C1 FF.
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(view(fits->second[1]), view(node(RpnChain{RpnInstr{END{}}, bytes({0xC1, 0xFF})}, 2)));
}

// The messages come in program order, and the steps that fit, STO 01 and the label with empty text
// among them, add none.
TEST(BuildChain, NamesEveryStepWhoseFieldsDoNotFit) {
  const auto chained =
      buildChain(program({RCL{num(200)}, STO{num(1)}, XROM{xrom(40, 1)}, globalLabel(""), END{}}),
                 ChainStart::Module);
  ASSERT_FALSE(chained.has_value());
  EXPECT_EQ(chained.error(),
            (Messages{"prog.rpn:1:1: register operand 200 is above 127: RCL 200",
                      "prog.rpn:3:1: XROM module number 40 is above 31: XROM 40,1"}));
}

// Sizes are summed before any link is made, so a label node is already refused by rpnInNode during
// that sum, and the message carries its name.
TEST(BuildChain, RaisesAnInternalErrorForANodeOtherThanAnInstruction) {
  const Program p = {assembler::LNode{"x", rpnContext(1)}};
  EXPECT_EQ(internalErrorOf([&] { buildChain(p, ChainStart::Module); }),
            "rpnInNode: not an instruction node");
}

TEST(EnsureRamProgram, RefusesTheFirstCallOfALocalFunction) {
  const Program byNumber = program({XROM{xrom(10, 5)}, END{}});
  EXPECT_EQ(view(ensureRamProgram(byNumber).value()), view(byNumber));
  // The XROM call by number before the local one is accepted, so the message names step 2. RCL 200
  // draws no message here, as field widths are checked by buildChain.
  const Program local =
      program({XROM{xrom(10, 5)}, XROM{OpXROMLocal{"F", std::nullopt}}, RCL{num(200)}, END{}});
  EXPECT_EQ(ensureRamProgram(local).error(),
            Messages{"prog.rpn:2:1: program uses '.local' directive and must be in ROM"});
}

} // namespace
} // namespace vornale::translator::target::nut::rpn
