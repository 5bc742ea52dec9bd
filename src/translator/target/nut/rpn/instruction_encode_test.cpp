/*
 * Checks the encoder from several sides: the exact bytes of valid steps, the sizes, the messages
 * for fields that are too wide, and the internal errors for shapes without an encoding. Two
 * parameterised suites carry the tables of bytes and of faults, and single tests cover merged
 * calls and boundary values. The fault table runs each step through both fieldWidthFault and
 * compile1, so the two must agree on the wording.
 */
#include "translator/target/nut/rpn/instruction.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn {
namespace instruction_encode_test {
namespace {

using namespace testing;

// The name only labels a failure; the bytes are upper-case hex pairs separated by spaces.
struct EncodingCase {
  std::string name;
  RpnInstr step;
  std::string bytes;
};

class Encoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, GivesTheProgramMemoryBytes) {
  const EncodingCase& c = GetParam();
  EXPECT_EQ(hex(encoded(c.step)), c.bytes) << c.name;
}

// Several cases sit on either side of a change of form: RCL 15 and 16, LBL 14 and 15. Others reach
// the end of a field, such as ST/ IND 127, where 0x7F + 0x80 gives FF. The number 1.5 shows that
// digit-entry bytes pass through as they are, one each for the 1, the point and the 5.
INSTANTIATE_TEST_SUITE_P(
    Steps, Encoding,
    ::testing::Values(
        EncodingCase{"RCL 15", RCL{num(15)}, "2F"}, EncodingCase{"RCL 16", RCL{num(16)}, "90 10"},
        EncodingCase{"STO 0", STO{num(0)}, "30"}, EncodingCase{"STO 15", STO{num(15)}, "3F"},
        EncodingCase{"RCL IND 5", RCL{ind(5)}, "90 85"},
        EncodingCase{"STO IND 5", STO{ind(5)}, "91 85"},
        EncodingCase{"VIEW X", VIEW{num(0x73)}, "98 73"},
        EncodingCase{"SF 29", SF{num(29)}, "A8 1D"},
        EncodingCase{"X<> Z", XCHG{num(0x71)}, "CE 71"},
        EncodingCase{"FC? 3", FCq{num(3)}, "AD 03"}, EncodingCase{"FS?C 3", FSqC{num(3)}, "AA 03"},
        EncodingCase{"TONE 9", TONE{num(9)}, "9F 09"},
        EncodingCase{"ΣREG 11", EREG{num(11)}, "99 0B"},
        EncodingCase{"ST/ IND 127", STODivide{ind(127)}, "95 FF"},
        EncodingCase{"LBL 00", LBL{num(0)}, "01"}, EncodingCase{"LBL 14", LBL{num(14)}, "0F"},
        EncodingCase{"LBL 15", LBL{num(15)}, "CF 0F"},
        EncodingCase{"LBL A", LBL{num(0x66)}, "CF 66"},
        EncodingCase{"GTO IND 5", GTO{ind(5)}, "AE 05"},
        EncodingCase{"XEQ IND 5", XEQ{ind(5)}, "AE 85"},
        EncodingCase{"GTO \"AB\"", GTO{alpha("AB")}, "1D F2 41 42"},
        EncodingCase{"XEQ \"AB\"", XEQ{alpha("AB")}, "1E F2 41 42"},
        EncodingCase{"GTO 03 short", GTO{disp(3, 2, 0x85)}, "B4 85"},
        EncodingCase{"GTO 00 short", GTO{disp(0, 2, 0x80)}, "B1 80"},
        EncodingCase{"GTO 03 long forward", GTO{disp(3, 3, 0x1123)}, "D1 23 83"},
        EncodingCase{"GTO 20 long backward", GTO{disp(20, 3, 0x0F0C)}, "DF 0C 14"},
        EncodingCase{"XEQ A long", XEQ{disp(0x66, 3, 0x0123)}, "E1 23 66"},
        EncodingCase{"XROM 10,5", XROM{xrom(10, 5)}, "A2 85"},
        EncodingCase{"XROM 31,63", XROM{xrom(31, 63)}, "A7 FF"},
        EncodingCase{"XROM 0,0", XROM{xrom(0, 0)}, "A0 00"},
        EncodingCase{"empty text", RpnAlpha{""}, "F0"},
        EncodingCase{"text ABC", RpnAlpha{"ABC"}, "F3 41 42 43"},
        EncodingCase{"number 1.5", RpnNumber{bytes({0x11, 0x1A, 0x15})}, "11 1A 15"},
        EncodingCase{"one-byte function", RpnInstrBytes{bytes({0x84})}, "84"},
        EncodingCase{"chained END", RpnChain{RpnInstr{END{}}, bytes({0xC2, 0x05})}, "C2 05 09"},
        EncodingCase{"chained LBL \"AB\"", RpnChain{globalLabel("AB"), bytes({0xC0, 0x01})},
                     "C0 01 F3 00 41 42"}));

// The two bytes are returned without being parsed or split into steps.
TEST(Compile1, ReturnsAnEncodedStepUnchanged) {
  const RpnInstr step = RpnInstrBytes{bytes({0x00, 0x40})};
  EXPECT_EQ(compile1(step), step);
}

// The one-byte text 03 encodes as F1 03, so the call takes 2 + 2 = 4 bytes. compile1 joins what
// encodeSteps keeps as two entries, and both views are checked.
TEST(Compile1, WritesTheMergedOperandOfASemiMergedXromCallAfterItsTwoBytes) {
  const RpnInstr call = XROM{xrom(10, 5, mergeOf(RpnInstr{RpnAlpha{bytes({0x03})}}))};
  EXPECT_EQ(hex(encoded(call)), "A2 85 F1 03");
  EXPECT_EQ(sizeOf(call), 4);
  // In program memory the operand is a step of its own.
  EXPECT_EQ(encodeSteps(call), (std::vector<Bytes>{bytes({0xA2, 0x85}), bytes({0xF1, 0x03})}));
}

// Here the merge is present but its step is absent, a different case from a call without any
// merge; both must give the bare two bytes.
TEST(Compile1, WritesNothingMoreForAMergeWithoutStep) {
  const RpnInstr call = XROM{xrom(10, 5, mergeOf(std::nullopt))};
  EXPECT_EQ(hex(encoded(call)), "A2 85");
  EXPECT_EQ(sizeOf(call), 2);
}

TEST(Compile1, RaisesInternalErrorsForShapesAnEarlierStageRemoves) {
  // Every shape passes fieldWidthFault, so the error comes from the encoder itself. The two
  // resolved jumps fail on their size: no jump has 4 bytes, and XEQ has no 2-byte form. The last
  // two fail on the chain: a STO cannot carry one, and a link must have exactly two bytes.
  const RpnInstr shapes[] = {
      END{},
      RpnMCODE{AsmInstrNut{NOP{}}},
      GTO{num(3)},
      XEQ{num(3)},
      globalLabel("A"),
      XROM{alpha("F")},
      XROM{OpXROMLocal{"F", std::nullopt}},
      GTO{xrom(1, 2)},
      GTO{disp(3, 4, 0)},
      XEQ{disp(3, 2, 0x80)},
      RpnChain{RpnInstr{STO{num(1)}}, bytes({0xC0, 0x01})},
      RpnChain{RpnInstr{END{}}, bytes({0xC0})},
  };
  // Only the prefix is compared, so the rest of each message may change without breaking this
  // test.
  for (const RpnInstr& step : shapes)
    EXPECT_TRUE(internalErrorOf([&] { compile1(step); }).starts_with("compile1: "))
        << internalErrorOf([&] { compile1(step); });
}

// The width check ignores operands that are neither numeric nor indirect, so these steps get as
// far as rpn2, whose own prefix shows in the message.
TEST(Compile1, NamesRpn2ForARegisterInstructionWithAnotherOperand) {
  EXPECT_TRUE(internalErrorOf([] { compile1(RCL{alpha("A")}); }).starts_with("rpn2: "));
  EXPECT_TRUE(internalErrorOf([] { compile1(SF{disp(1, 2, 0)}); }).starts_with("rpn2: "));
}

TEST(Rpn2, AddsTheIndirectBitToAnIndirectOperand) {
  EXPECT_EQ(rpn2(0x9C, num(4)), bytes({0x9C, 0x04}));
  EXPECT_EQ(rpn2(0x9C, ind(4)), bytes({0x9C, 0x84}));
}

// END is two link bytes and 0x09. The call with a merged text of two bytes takes 2 + 1 + 2 = 5,
// although it has no function number yet. RCL 200 has a size even though compile1 refuses it,
// because sizeOf does not check widths.
TEST(SizeOf, CountsGlobalLabelsAndEndInTheirChainedSizes) {
  EXPECT_EQ(sizeOf(END{}), 3);
  EXPECT_EQ(sizeOf(globalLabel("AB")), 6);
  EXPECT_EQ(sizeOf(RpnNumber{bytes({0x11, 0x12, 0x13, 0x14})}), 4);
  EXPECT_EQ(sizeOf(XROM{alpha("F")}), 2);
  EXPECT_EQ(sizeOf(XROM{OpXROMLocal{"F", mergeOf(RpnInstr{RpnAlpha{bytes({1, 2})}})}}), 5);
  EXPECT_EQ(sizeOf(GTO{disp(3, 3, 0)}), 3);
  EXPECT_EQ(sizeOf(RCL{num(200)}), 2);
}

// GTO 03 could still become a two-byte jump, but until it is resolved it counts 3; with a chosen
// form of 2 it counts 2.
TEST(SizeOf, CountsUnresolvedNumberedJumpsInTheirLargestForm) {
  EXPECT_EQ(sizeOf(GTO{num(3)}), 3);
  EXPECT_EQ(sizeOf(GTO{num(20)}), 3);
  EXPECT_EQ(sizeOf(XEQ{num(3)}), 3);
  EXPECT_EQ(sizeOf(GTO{disp(3, 2, 0)}), 2);
}

// sizeOf has no case for machine code and falls through to the encoder, hence the compile1 prefix.
TEST(SizeOf, HasNoSizeForAMachineCodeStep) {
  EXPECT_TRUE(
      internalErrorOf([] { sizeOf(RpnMCODE{AsmInstrNut{NOP{}}}); }).starts_with("compile1"));
}

// The message is stored without the prefix that compile1 puts before it.
struct FaultCase {
  RpnInstr step;
  std::string message;
};

class FieldWidth : public ::testing::TestWithParam<FaultCase> {};

// Whole messages are compared, so a change of wording in the encoder has to be made in the table
// too.
TEST_P(FieldWidth, IsADiagnosticNamingTheStepNeverAWrappedEncoding) {
  const FaultCase& c = GetParam();
  EXPECT_EQ(fieldWidthFault(c.step), c.message);
  EXPECT_EQ(internalErrorOf([&] { compile1(c.step); }), "compile1: " + c.message);
}

// The limits for labels differ by one: a global label spends a byte of its 15 on the key
// assignment and holds 14 characters, while the label of a GTO or XEQ may have 15. Fifteen letters
// B therefore make a text of 16 bytes, reported as 15 characters. Merged and chained steps are
// reported under the name of the inner step.
INSTANTIATE_TEST_SUITE_P(
    Faults, FieldWidth,
    ::testing::Values(
        FaultCase{RpnAlpha{Bytes(16, 'A')},
                  "text of 16 characters is longer than 15: \"AAAAAAAAAAAAAAAA\""},
        FaultCase{globalLabel(std::string(15, 'B')),
                  "global label of 15 characters is longer than 14: LBL \"BBBBBBBBBBBBBBB\""},
        FaultCase{GTO{alpha(Bytes(16, 'C'))},
                  "label of 16 characters is longer than 15: GTO \"CCCCCCCCCCCCCCCC\""},
        FaultCase{XEQ{alpha(Bytes(20, 'D'))},
                  "label of 20 characters is longer than 15: XEQ \"DDDDDDDDDDDDDDDDDDDD\""},
        FaultCase{XROM{xrom(32, 5)}, "XROM module number 32 is above 31: XROM 32,5"},
        FaultCase{XROM{xrom(10, 64)}, "XROM function number 64 is above 63: XROM 10,64"},
        FaultCase{XROM{xrom(10, 5, mergeOf(RpnInstr{RpnAlpha{Bytes(16, 'E')}}))},
                  "text of 16 characters is longer than 15: \"EEEEEEEEEEEEEEEE\""},
        FaultCase{RCL{num(200)}, "register operand 200 is above 127: RCL 200"},
        FaultCase{STO{ind(128)}, "indirect register 128 is above 127: STO IND 128"},
        FaultCase{SF{num(128)}, "register operand 128 is above 127: SF 128"},
        FaultCase{LBL{num(128)}, "label 128 is above 127: LBL 128"},
        FaultCase{GTO{ind(200)}, "indirect register 200 is above 127: GTO IND 200"},
        FaultCase{XEQ{ind(128)}, "indirect register 128 is above 127: XEQ IND 128"},
        FaultCase{XEQ{disp(128, 3, 0)}, "label 128 is above 127: XEQ 128"},
        FaultCase{GTO{disp(15, 2, 0x80)}, "label 15 is above 14 and has no two-byte jump: GTO 15"},
        FaultCase{GTO{disp(5, 2, 0x100)},
                  "jump displacement 0x100 does not fit the 2-byte form: GTO 05"},
        FaultCase{XEQ{disp(5, 3, 0x2000)},
                  "jump displacement 0x2000 does not fit the 3-byte form: XEQ 05"},
        FaultCase{RpnChain{globalLabel(std::string(15, 'F')), bytes({0xC0, 0x01})},
                  "global label of 15 characters is longer than 14: LBL \"FFFFFFFFFFFFFFF\""}));

TEST(FieldWidth, AcceptsTheWidestValuesThatFit) {
  // Nearly all of these sit exactly on a limit, so a check written with >= in place of > would
  // fail here. The call with a name of 40 characters passes because a name is not an encoded
  // field; only numbers and merged steps are checked.
  const RpnInstr fitting[] = {
      RpnAlpha{Bytes(15, 'A')},
      globalLabel(std::string(14, 'B')),
      GTO{alpha(Bytes(15, 'C'))},
      XROM{xrom(31, 63)},
      RCL{num(127)},
      STO{ind(127)},
      LBL{num(127)},
      GTO{disp(14, 2, 0xFF)},
      XEQ{disp(127, 3, 0x1FFF)},
      XROM{alpha(Bytes(40, 'X'))},
  };
  // The streamed text shows the unexpected message when a step is wrongly refused.
  for (const RpnInstr& step : fitting)
    EXPECT_EQ(fieldWidthFault(step), std::nullopt) << fieldWidthFault(step).value_or("");
}

} // namespace
} // namespace instruction_encode_test
} // namespace vornale::translator::target::nut::rpn
