#include "translator/target/nut/rpn/compiler/rpn_text.hpp"

#include "translator/target/nut/rpn/compiler/read_rpn.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn::compiler {
namespace {

using rpn::testing::bytes;

// The labels that RPN source cannot write: a global label whose text does
// not start with the key-assignment byte 0 (one assigned to a key, or one
// without even that byte), and a label with an indirect operand (byte 0xCF
// with an operand from 0x80).
bool unwritableLabel(const RpnInstr& step) {
  const auto* label = step.get<LBL>();
  if (!label)
    return false;
  const auto* name = label->operand.get<OpAlpha>();
  return label->operand.get<OpIndirect>() ||
         (name && (name->text.empty() || name->text.front() != '\0'));
}

// Every step that a raw program can hold, each first byte followed by
// bytes that make it an operand, a text, a number, a jump or a label, has a
// text that reads back as it; only labels that RPN source cannot write
// have none.
TEST(RpnText, EveryStepOfARawProgramReadsBack) {
  const RpnDisasmContext context{};
  // Texts written quoted with escapes and as byte lists; global labels
  // (after a chain byte) without a key, on a key, and empty.
  const Bytes tails[] = {bytes({0x41, 0x22, 0x5C, 0x0A, 0x1B, 0x7A}), bytes({0x7F, 0x7B, 0x00}),
                         bytes({0xF3, 0x00, 0x41, 0x22}), bytes({0xF2, 0x15, 0x41}), bytes({0xF0})};
  for (int first = 0; first < 256; ++first)
    for (const int second : {0x00, 0x05, 0x73, 0x85, 0x1C, 0x41, 0xF2, 0xF3, 0xF0, 0x7F})
      for (const Bytes& tail : tails) {
        const Bytes raw = bytes({first, second}) + tail;
        const auto program = rawProgram("p.raw", raw);
        if (!program)
          continue;
        bool unwritable = false;
        for (const RpnNode& node : *program)
          unwritable = unwritable || unwritableLabel(rpnInNode(node));
        const auto text = rpnText(context, *program);
        EXPECT_EQ(text.has_value(), !unwritable)
            << rpn::testing::hex(raw) << ": " << (text ? *text : text.error().front());
      }
}

TEST(RpnText, NamesEveryStepThatWouldNotReadBack) {
  // LBL "A" on key 0x15, STO 01, LBL "B" on key 0x22, END.
  const auto program = rawProgram("p.raw", bytes({0xC0, 0x00, 0xF2, 0x15, 0x41, 0x31, 0xC0, 0x00,
                                                  0xF2, 0x22, 0x42, 0xC0, 0x00, 0x09}));
  ASSERT_TRUE(program.has_value());
  const auto text = rpnText(RpnDisasmContext{}, *program);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error(),
            (Messages{"p.raw:1: this step has no RPN text that reads back as it: LBL \"A\"",
                      "p.raw:3: this step has no RPN text that reads back as it: LBL \"B\""}));
}

TEST(RpnText, WritesNumberedLinesWithoutTheSeparatingNulls) {
  // 5 CHS, a null, 12, END.
  const auto program = rawProgram("p.raw", bytes({0x15, 0x1C, 0x00, 0x11, 0x12, 0xC0, 0x00, 0x09}));
  ASSERT_TRUE(program.has_value());
  EXPECT_EQ(rpnText(RpnDisasmContext{}, *program), "  01 5-\n  02 12\n  03 END\n");
}

} // namespace
} // namespace vornale::translator::target::nut::rpn::compiler
