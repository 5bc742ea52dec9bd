/*
 * Checks the decoder of raw programs from both sides: tables pair input bytes with the expected
 * steps or error text, and further tests feed it what the encoder writes. The last two tests take
 * a whole program the full way round: decoded steps become program nodes, jumps are resolved, the
 * chain is built and the result is encoded and compared byte for byte. The helper that decodes a
 * valid input reports an unexpected failure itself, so tests can use its steps directly.
 */
#include "translator/target/nut/rpn/jumps.hpp"
#include "translator/target/nut/rpn/raw.hpp"
#include "translator/target/nut/rpn/show.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn {
namespace raw_test {
namespace {

using namespace testing;

using Steps = std::vector<RpnInstr>;

// A failed decoding is recorded without stopping the test, and an empty list stands in for the
// steps, so a table loop goes on to its next case.
Steps decoded(const Bytes& input) {
  const auto steps = decodeRaw(input);
  // The streamed operands are evaluated only when the expectation fails, so error() is not called
  // on a result that holds steps.
  EXPECT_TRUE(steps.has_value()) << hex(input) << ": " << steps.error();
  return steps.value_or(Steps{});
}

// The step the decoder gives for a byte that has no form of its own. It makes one such step per
// byte, so a run of them is several raw steps, not one longer step.
RpnInstr raw(std::initializer_list<int> values) { return RpnInstrBytes{bytes(values)}; }

TEST(DecodeRaw, ReadsEveryByteForm) {
  // The inputs sit on the edges of the ranges the decoder tests. For the XROM pair 0xA2 0x45 the
  // module is (0xA2 - 0xA0) * 4 + (0x45 >> 6) = 8 + 1 = 9 and the function 0x45 & 0x3F = 5; 0xA7
  // 0xFF gives the largest pair, 31 and 63.
  const std::pair<Bytes, Steps> cases[] = {
      {bytes({}), {}},
      {bytes({0x00}), {raw({0x00})}},
      {bytes({0x01}), {LBL{num(0)}}},
      {bytes({0x0F}), {LBL{num(14)}}},
      {bytes({0x1F}), {raw({0x1F})}},
      {bytes({0x25, 0x3F}), {RCL{num(5)}, STO{num(15)}}},
      {bytes({0x40, 0x8F, 0xAF, 0xB0}), {raw({0x40}), raw({0x8F}), raw({0xAF}), raw({0xB0})}},
      {bytes({0x90, 0x05}), {RCL{num(5)}}},
      {bytes({0x90, 0x85}), {RCL{ind(5)}}},
      {bytes({0x90}), {raw({0x90})}},
      {bytes({0xA9, 0x85}), {CF{ind(5)}}},
      {bytes({0xCF, 0x85}), {LBL{ind(5)}}},
      {bytes({0xCE, 0x73, 0x99, 0x10}), {XCHG{num(0x73)}, EREG{num(0x10)}}},
      {bytes({0xAE, 0x05}), {GTO{ind(5)}}},
      {bytes({0xAE, 0x85}), {XEQ{ind(5)}}},
      {bytes({0xAE}), {raw({0xAE})}},
      {bytes({0x12, 0x1A, 0x13, 0x00, 0x14}),
       {RpnNumber{bytes({0x12, 0x1A, 0x13})}, raw({0x00}), RpnNumber{bytes({0x14})}}},
      {bytes({0xA2, 0x45}), {XROM{xrom(9, 5)}}},
      {bytes({0xA7, 0xFF}), {XROM{xrom(31, 63)}}},
      {bytes({0xC0, 0x00, 0xF5, 0x00, 0x41, 0x42, 0x43, 0x44}), {globalLabel("ABCD")}},
      {bytes({0xC0, 0x00, 0x2F}), {END{}}},
      {bytes({0xCD, 0xFF, 0xF0}), {LBL{alpha("")}}},
      {bytes({0xF3, 0x41, 0x42}), {RpnAlpha{"AB"}}},
      {bytes({0xF0}), {RpnAlpha{""}}},
      {bytes({0x1D, 0xF2, 0x41, 0x42}), {GTO{alpha("AB")}}},
      {bytes({0x1E, 0xF5, 0x41}), {XEQ{alpha("A")}}},
      {bytes({0xB2, 0x00}), {GTO{num(1)}}},
      {bytes({0xD0, 0x00, 0x85}), {GTO{num(5)}}},
      {bytes({0xE3, 0x21, 0x0A}), {XEQ{num(10)}}},
  };
  for (const auto& [input, steps] : cases)
    EXPECT_EQ(decoded(input), steps) << hex(input);
}

TEST(DecodeRaw, FailsAtTheOffsetOfAStepThatNeedsMoreBytes) {
  // The offset in a message is where the step starts, not where the bytes run out: in 01 02 C0 00
  // two labels are read first, so the failure is at 2, with one byte left after 0xC0.
  const std::pair<Bytes, std::string> cases[] = {
      {bytes({0x1D, 0x41}), "the step at offset 0 (0x1D): a text byte (0xF0 to 0xFF) must follow, "
                            "not 0x41"},
      {bytes({0x40, 0xB2}), "the step at offset 1 (0xB2): not enough bytes: the step needs 1 more, "
                            "0 remain"},
      {bytes({0xA0}), "the step at offset 0 (0xA0): not enough bytes: the step needs 1 more, 0 "
                      "remain"},
      {bytes({0x01, 0x02, 0xC0, 0x00}), "the step at offset 2 (0xC0): not enough bytes: the step "
                                        "needs 2 more, 1 remain"},
      {bytes({0xD0, 0x00}), "the step at offset 0 (0xD0): not enough bytes: the step needs 2 more, "
                            "1 remain"},
      {bytes({0xE0}), "the step at offset 0 (0xE0): not enough bytes: the step needs 2 more, 0 "
                      "remain"},
      {bytes({0x1E}), "the step at offset 0 (0x1E): not enough bytes: the step needs 1 more, 0 "
                      "remain"},
  };
  for (const auto& [input, message] : cases) {
    const auto steps = decodeRaw(input);
    // This must stop the test, since reading error() from a result that holds steps is undefined.
    ASSERT_FALSE(steps.has_value()) << hex(input);
    EXPECT_EQ(steps.error(), message);
  }
}

TEST(DecodeFirstStep, ReadsOnlyTheFirstStep) {
  // The second step lacks its bytes, which decodeRaw refuses.
  const auto first = decodeFirstStep(bytes({0x01, 0xA0}));
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, std::optional{decoded(bytes({0x01})).at(0)});
  // Empty input is a success holding nothing, so the outer result and the inner optional are
  // checked apart.
  const auto none = decodeFirstStep("");
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, std::nullopt);
  // The same lone 0xA0 that was ignored as a second step does fail when it comes first.
  EXPECT_EQ(decodeFirstStep(bytes({0xA0})).error(),
            "the step at offset 0 (0xA0): not enough bytes: the step needs 1 more, 0 remain");
}

// decode(encode(step)) over every step form: jumps come back unresolved and
// chained steps without their chain, every other step as it was.
TEST(DecodeRaw, ReadsBackWhatTheEncoderWrites) {
  // Each pair is the step to encode and the step to read back. Operands lie on both sides of the
  // short forms: one-byte labels end at 14 (0x0F) and one-byte RCL at 15 (0x2F), so label 15 and
  // RCL 16 can only come back through the postfix bytes 0xCF and 0x90.
  const std::pair<RpnInstr, RpnInstr> cases[] = {
      {raw({0x00}), raw({0x00})},
      {raw({0x40}), raw({0x40})},
      {raw({0x8F}), raw({0x8F})},
      {RpnNumber{bytes({0x11, 0x1A, 0x15, 0x1B, 0x1C, 0x13})},
       RpnNumber{bytes({0x11, 0x1A, 0x15, 0x1B, 0x1C, 0x13})}},
      {XROM{xrom(10, 5)}, XROM{xrom(10, 5)}},
      {RpnAlpha{""}, RpnAlpha{""}},
      {RpnAlpha{"HELLO"}, RpnAlpha{"HELLO"}},
      {LBL{num(0)}, LBL{num(0)}},
      {LBL{num(14)}, LBL{num(14)}},
      {LBL{num(15)}, LBL{num(15)}},
      {LBL{num(0x66)}, LBL{num(0x66)}},
      {LBL{ind(5)}, LBL{ind(5)}},
      {GTO{alpha("AB")}, GTO{alpha("AB")}},
      {XEQ{alpha("AB")}, XEQ{alpha("AB")}},
      {GTO{ind(5)}, GTO{ind(5)}},
      {XEQ{ind(0x73)}, XEQ{ind(0x73)}},
      {GTO{disp(3, 2, 0x85)}, GTO{num(3)}},
      {GTO{disp(20, 3, 0x1123)}, GTO{num(20)}},
      {XEQ{disp(0x66, 3, 0x0123)}, XEQ{num(0x66)}},
      {RpnChain{RpnInstr{END{}}, bytes({0xC2, 0x05})}, END{}},
      {RpnChain{globalLabel("AB"), bytes({0xC0, 0x01})}, globalLabel("AB")},
      {RCL{num(15)}, RCL{num(15)}},
      {RCL{num(16)}, RCL{num(16)}},
      {STO{num(0)}, STO{num(0)}},
      {STO{ind(5)}, STO{ind(5)}},
      {STOPlus{num(1)}, STOPlus{num(1)}},
      {STOMinus{num(1)}, STOMinus{num(1)}},
      {STOMult{num(1)}, STOMult{num(1)}},
      {STODivide{num(1)}, STODivide{num(1)}},
      {ISG{num(1)}, ISG{num(1)}},
      {DSE{ind(1)}, DSE{ind(1)}},
      {VIEW{num(0x73)}, VIEW{num(0x73)}},
      {XCHG{num(0x72)}, XCHG{num(0x72)}},
      {EREG{num(11)}, EREG{num(11)}},
      {ASTO{num(0x70)}, ASTO{num(0x70)}},
      {ARCL{ind(0x73)}, ARCL{ind(0x73)}},
      {FIX{num(4)}, FIX{num(4)}},
      {SCI{num(3)}, SCI{num(3)}},
      {ENG{ind(2)}, ENG{ind(2)}},
      {TONE{num(9)}, TONE{num(9)}},
      {SF{num(29)}, SF{num(29)}},
      {CF{ind(5)}, CF{ind(5)}},
      {FSqC{num(1)}, FSqC{num(1)}},
      {FCqC{num(1)}, FCqC{num(1)}},
      {FSq{num(1)}, FSq{num(1)}},
      {FCq{num(55)}, FCq{num(55)}},
  };
  // The expected list has one element, so an encoding that decodes into several steps fails as
  // well.
  for (const auto& [step, back] : cases)
    EXPECT_EQ(decoded(encoded(step)), Steps{back}) << common::show(step);
}

// A raw program read, its jumps resolved and its chain built again: the
// chain links are those of the program as it now stands.
TEST(DecodeRaw, ProgramReencodesWithFreshChainLinks) {
  // The count byte 0xF5 covers five bytes: the zero byte and the four letters.
  const Bytes label = bytes({0xF5, 0x00, 0x41, 0x42, 0x43, 0x44});
  // 0x90 0x05 is the two-byte form of RCL 05. Encoding writes it as 0x25, so the program shrinks
  // from 20 bytes to 19.
  const Bytes body = bytes({0x90, 0x05, 0x40, 0x12, 0x1A, 0x13, 0x31, 0xA2, 0x45});
  // Both links are zero here and the last byte of END is 0x2F; decoding drops all of these, so
  // none can reach the output.
  const Bytes input = bytes({0xC0, 0x00}) + label + body + bytes({0xC0, 0x00, 0x2F});

  Program program;
  std::int64_t line = 1;
  for (const RpnInstr& step : decoded(input))
    program.push_back(node(step, line++));
  const auto resolved = jumpOptimize(ramJumps, program);
  ASSERT_TRUE(resolved.has_value());
  const auto chained = buildChain(*resolved, ChainStart::Module);
  ASSERT_TRUE(chained.has_value());
  Bytes output;
  for (const RpnNode& n : chained->second)
    output += encoded(rpnInNode(n));

  // Body after the 8-byte label: RCL 05 short, +, the number, STO 01, XROM.
  const Bytes expectedBody = bytes({0x25, 0x40, 0x12, 0x1A, 0x13, 0x31, 0xA2, 0x45});
  // The total is 8 bytes of label, 8 of body and 3 of END.
  EXPECT_EQ(chained->first, 19);
  // 19 bytes fill 3 registers with 5 in the last: the first link counts
  // 2 + 3 = 5 bytes; the END's counts 8 + 8 = 16, 2 registers and 2 bytes.
  EXPECT_EQ(hex(output),
            hex(bytes({0xCA, 0x00}) + label + expectedBody + bytes({0xC4, 0x02, 0x09})));
}

// The vector, with nine bytes between label and END that keep
// their size when encoded again.
TEST(DecodeRaw, ProgramOfTwentyBytesReencodes) {
  const Bytes label = bytes({0xF5, 0x00, 0x41, 0x42, 0x43, 0x44});
  // RCL 05 is already in its short form here, and the final 0x41 is a raw step of its own, as the
  // XROM before it takes just two bytes.
  const Bytes body = bytes({0x25, 0x40, 0x12, 0x1A, 0x13, 0x31, 0xA2, 0x45, 0x41});
  const Bytes input = bytes({0xC0, 0x00}) + label + body + bytes({0xC0, 0x00, 0x2F});
  Program program;
  for (const RpnInstr& step : decoded(input))
    program.push_back(node(step));
  const auto chained = buildChain(*jumpOptimize(ramJumps, program), ChainStart::Module);
  ASSERT_TRUE(chained.has_value());
  Bytes output;
  for (const RpnNode& n : chained->second)
    output += encoded(rpnInNode(n));
  // The 20 bytes leave 1 of the 21 in 3 registers free, so the first link counts 1 + 3 = 4 bytes,
  // held doubled in 0xC8. The END's counts 8 + 9 = 17, which is 2 registers and 3 bytes: 0xC6
  // 0x02.
  EXPECT_EQ(hex(output), hex(bytes({0xC8, 0x00}) + label + body + bytes({0xC6, 0x02, 0x09})));
}

} // namespace
} // namespace raw_test
} // namespace vornale::translator::target::nut::rpn
