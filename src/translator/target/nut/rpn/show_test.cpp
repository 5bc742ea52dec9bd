/*
 * Compares RPN steps, built by hand or from raw bytes, with the exact text that common::show gives
 * them, then with the lines that listShowDisasm and showDisasm return. The step tables run from
 * operand steps through names, raw bytes, number keys and alpha texts to XROM calls. The listing
 * tests put a step in a node whose context carries the step number, since that is where
 * listShowDisasm reads it. Error cases go through internalErrorOf, which turns the thrown internal
 * error back into its message for comparison.
 */
#include "translator/target/nut/rpn/show.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn {
namespace show_test {
namespace {

using namespace testing;

// The bytes stay undecoded in the step; they are decoded only when the step is shown, so a table
// built with this tests the decoder's reading together with the spelling.
RpnInstr raw(std::initializer_list<int> values) { return RpnInstrBytes{bytes(values)}; }

TEST(StepText, WritesEveryPrefixWithOneBlank) {
  // A label operand loses its first byte, so 00 41 42 reads "AB", while an XEQ operand keeps it
  // and 00 41 falls back to the list [0,65]. The empty label covers the guard before substr(1),
  // which would throw on an empty text. A chain shows just its inner step: the bytes C0 01 leave
  // no trace.
  const std::pair<RpnInstr, std::string> cases[] = {
      {LBL{num(5)}, "LBL 05"},
      {GTO{num(5)}, "GTO 05"},
      {XEQ{num(5)}, "XEQ 05"},
      {RCL{num(5)}, "RCL 05"},
      {STO{num(5)}, "STO 05"},
      {STOPlus{num(5)}, "ST+ 05"},
      {STOMinus{num(5)}, "ST- 05"},
      {STOMult{num(5)}, "ST* 05"},
      {STODivide{num(5)}, "ST/ 05"},
      {ISG{num(5)}, "ISG 05"},
      {DSE{num(5)}, "DSE 05"},
      {VIEW{num(5)}, "VIEW 05"},
      {XCHG{num(5)}, "X<> 05"},
      {EREG{num(5)}, "ΣREG 05"},
      {ASTO{num(5)}, "ASTO 05"},
      {ARCL{num(5)}, "ARCL 05"},
      {FIX{num(5)}, "FIX 05"},
      {SCI{num(5)}, "SCI 05"},
      {ENG{num(5)}, "ENG 05"},
      {TONE{num(5)}, "TONE 05"},
      {SF{num(5)}, "SF 05"},
      {CF{num(5)}, "CF 05"},
      {FSqC{num(5)}, "FS?C 05"},
      {FCqC{num(5)}, "FC?C 05"},
      {FSq{num(5)}, "FS? 05"},
      {FCq{num(5)}, "FC? 05"},
      {END{}, "END"},
      {STO{ind(5)}, "STO IND 05"},
      {VIEW{ind(0x73)}, "VIEW IND X"},
      {GTO{disp(3, 2, 0x85)}, "GTO 03"},
      {GTO{alpha("AB")}, "GTO \"AB\""},
      {XEQ{alpha(bytes({0x00, 0x41}))}, "XEQ [0,65]"},
      {globalLabel("AB"), "LBL \"AB\""},
      {LBL{alpha("")}, "LBL \"\""},
      {RpnChain{globalLabel("A"), bytes({0xC0, 0x01})}, "LBL \"A\""},
      {RpnChain{RpnInstr{END{}}, bytes({0xC0, 0x01})}, "END"},
  };
  for (const auto& [step, text] : cases)
    EXPECT_EQ(common::show(step), text);
}

// A name that starts with ├ (0x7F) is written with it, never as an append
// text, which no label or jump reads; the calculator's other characters
// are written as themselves too.
TEST(StepText, WritesNamesInTheCalculatorsCharacters) {
  const Bytes appendFirst = bytes({0x7F, 0x41});
  // Only an alpha step treats 0x7F as the append mark, and only in first place: 7F 0C gives >
  // before the text, 0C 7F keeps ├ as a character. The label rows need the extra 0x00 in front
  // because the first byte is dropped; without it ├ itself would be lost.
  const std::pair<RpnInstr, std::string> cases[] = {
      {LBL{alpha(bytes({0x00, 0x7F, 0x41}))}, "LBL \"\u251CA\""},
      {RpnChain{RpnInstr{LBL{alpha(bytes({0x00, 0x7F, 0x41}))}}, bytes({0xC0, 0x01})},
       "LBL \"\u251CA\""},
      {GTO{alpha(appendFirst)}, "GTO \"\u251CA\""},
      {XEQ{alpha(appendFirst)}, "XEQ \"\u251CA\""},
      {XROM{alpha(appendFirst)}, "XROM \"\u251CA\""},
      {LBL{alpha(bytes({0x00, 0x0C, 0x0D, 0x1D, 0x7E}))}, "LBL \"\u03BC\u2280\u2260\u03A3\""},
      {XEQ{alpha(bytes({0x0C}))}, "XEQ \"\u03BC\""},
      {RpnAlpha{bytes({0x0C, 0x7F})}, "\"\u03BC\u251C\""},
      {RpnAlpha{bytes({0x7F, 0x0C})}, ">\"\u03BC\""},
  };
  for (const auto& [step, text] : cases)
    EXPECT_EQ(common::show(step), text) << text;
}

TEST(StepText, ReadsRawBytesAsTheStepTheyEncode) {
  // In the one-byte label the code is one above the number, so 0x05 reads LBL 04, and B2 likewise
  // reads GTO 01; the register in 0x25 has no such shift and reads RCL 05. The two-byte row 00 40
  // must not read as a null followed by +, so all its values are shown. F0 is an empty text and
  // shows as quotes, whereas no bytes at all give no step and show as @[].
  const std::pair<RpnInstr, std::string> cases[] = {
      {raw({0x00}), ""},
      {raw({0x40}), "+"},
      {raw({0x46}), "X≤Y?"},
      {raw({0x8F}), "ADV"},
      {raw({0x1F}), "@[31]"},
      {raw({0x00, 0x40}), "@[0,64]"},
      {raw({0x05}), "LBL 04"},
      {raw({0x25}), "RCL 05"},
      {raw({0x90, 0x85}), "RCL IND 05"},
      {raw({0xB2, 0x00, 0x40}), "GTO 01"},
      {raw({0xF2, 0x41, 0x42}), "\"AB\""},
      // Bytes that stand for nothing of their own, and bytes the decoder
      // rejects, show as their values after "@" (a bare list is a text).
      {raw({0x90}), "@[144]"},
      {raw({0xAE}), "@[174]"},
      {raw({0xAF}), "@[175]"},
      {raw({0xB0}), "@[176]"},
      {raw({0xA0}), "@[160]"},
      {raw({0x1D, 0x41}), "@[29,65]"},
      {raw({0xF0}), "\"\""},
      {raw({}), "@[]"},
  };
  // The pointer is dereferenced unchecked, so every row of this table has to be built with raw.
  for (const auto& [step, text] : cases)
    EXPECT_EQ(common::show(step), text) << hex(step.get<RpnInstrBytes>()->bytes);
}

TEST(StepText, WritesNumberEntries) {
  // Digit keys are their value plus 0x10 and gain 0x20 to become ASCII: 0x11 becomes 0x31, the
  // character 1. In the first row 1B follows a mantissa and so writes a blank and E, then 1C
  // writes the minus. An empty entry skips the spelling check, which would otherwise reject it and
  // give @[]. For 15 1C 15 the check stops after the CHS with one key left over, so the whole
  // entry shows as values.
  const std::pair<Bytes, std::string> cases[] = {
      {bytes({0x11, 0x1A, 0x15, 0x1B, 0x1C, 0x13}), "1.5 E-3"},
      {bytes({0x10, 0x19}), "09"},
      {bytes({}), ""},
      {bytes({0x1A}), "."},
      // An exponent without a mantissa has no space before it.
      {bytes({0x1B, 0x13}), "E3"},
      {bytes({0x1C, 0x1B, 0x13}), "-E3"},
      // CHS keys pressed after the digits follow them.
      {bytes({0x15, 0x1C}), "5-"},
      {bytes({0x11, 0x1A, 0x15, 0x1B, 0x13, 0x1C}), "1.5 E3-"},
      {bytes({0x1C, 0x15, 0x1C, 0x1C}), "-5--"},
      {bytes({0x1B, 0x1C, 0x1C}), "E--"},
      // Keys in an order that no spelling reads back as.
      {bytes({0x1C}), "@[28]"},
      {bytes({0x1C, 0x1C}), "@[28,28]"},
      {bytes({0x15, 0x1C, 0x15}), "@[21,28,21]"},
      {bytes({0x15, 0x1A, 0x16, 0x1A}), "@[21,26,22,26]"},
      {bytes({0x15, 0x1C, 0x1B, 0x13}), "@[21,28,27,19]"},
      {bytes({0x1B, 0x13, 0x1B}), "@[27,19,27]"},
  };
  for (const auto& [codes, text] : cases)
    EXPECT_EQ(common::show(RpnInstr{RpnNumber{codes}}), text) << hex(codes);
}

TEST(StepText, WritesAlphaAndAppendTexts) {
  EXPECT_EQ(common::show(RpnInstr{RpnAlpha{"AB"}}), "\"AB\"");
  EXPECT_EQ(common::show(RpnInstr{RpnAlpha{bytes({0x41, 0x0A})}}), "\"A\\n\"");
  // The leading 0x7F is written as > and does not appear inside the quotes.
  EXPECT_EQ(common::show(RpnInstr{RpnAlpha{bytes({0x7F, 0x41, 0x42})}}), ">\"AB\"");
  // One code without a spelling turns the whole text into a list, and the append mark then appears
  // as the plain value 127.
  EXPECT_EQ(common::show(RpnInstr{RpnAlpha{bytes({0x7F, 0x01})}}), "[127,1]");
  EXPECT_EQ(common::show(RpnInstr{RpnAlpha{bytes({0x41, 0x7B})}}), "[65,123]");
}

TEST(StepText, WritesXromCallsByNumberOrName) {
  // The number pair stays 12,34 in every named call, so the differences in the expected texts come
  // from the language and the merge alone.
  const auto named = [](std::string name, Language language, std::optional<XROMMerge> merge) {
    return RpnInstr{XROM{OpXROM{{12, 34}, std::pair{std::move(name), language}, std::move(merge)}}};
  };
  EXPECT_EQ(common::show(RpnInstr{XROM{xrom(12, 34)}}), "XROM 12,34");
  // The merge text is left out here because a call without a name returns its number form before
  // any merge is added; the RPN name below drops it in the same way.
  EXPECT_EQ(common::show(RpnInstr{XROM{xrom(12, 34, mergeOf(std::nullopt, " 05"))}}), "XROM 12,34");
  EXPECT_EQ(common::show(named("A\"B", Language::RPN, mergeOf(std::nullopt, " 05"))),
            "XROM \"A\\\"B\"");
  // The merge text is appended as it stands, so the blank between name and postfix has to be part
  // of it.
  EXPECT_EQ(common::show(named("SIN2", Language::MCODE, mergeOf(std::nullopt, " 05"))), "SIN2 05");
  EXPECT_EQ(common::show(named("SIN2", Language::MCODE, std::nullopt)), "SIN2");
  EXPECT_EQ(common::show(RpnInstr{XROM{OpXROMLocal{"LOC", mergeOf(std::nullopt, " X")}}}), "LOC X");
  EXPECT_EQ(common::show(RpnInstr{XROM{alpha("AB")}}), "XROM \"AB\"");
}

TEST(ListingLine, RightAlignsTheStepNumber) {
  // The number is padded to two digits first and to four columns second: 7 becomes 07, then two
  // blanks and 07. Four columns are a minimum, so 12345 is written in full and shifts the step
  // text right.
  const std::pair<std::int64_t, std::string> cases[] = {
      {1, "  01 +"},   {7, "  07 +"},   {99, "  99 +"},   {100, " 100 +"},
      {123, " 123 +"}, {999, " 999 +"}, {1000, "1000 +"}, {12345, "12345 +"},
  };
  const RpnDisasmContext context{};
  for (const auto& [number, line] : cases)
    EXPECT_EQ(RpnInstructionSet::listShowDisasm(context, node(raw({0x40}), number)),
              std::vector<std::string>{line});
}

TEST(ListingLine, LeavesOutTheNullStep) {
  const RpnDisasmContext context{};
  // Only a step of exactly one zero byte is dropped from a listing; 00 40 starts with the same
  // byte and still gets its line. showDisasm has no such exception and returns one empty line.
  EXPECT_TRUE(RpnInstructionSet::listShowDisasm(context, node(raw({0x00}), 3)).empty());
  EXPECT_EQ(RpnInstructionSet::listShowDisasm(context, node(raw({0x00, 0x40}), 3)),
            std::vector<std::string>{"  03 @[0,64]"});
  EXPECT_EQ(RpnInstructionSet::showDisasm(context, raw({0x00})), std::vector<std::string>{""});
}

TEST(ListingLine, RefusesNodesWithoutAnRpnStep) {
  const RpnDisasmContext context{};
  EXPECT_EQ(internalErrorOf([&] {
              RpnInstructionSet::listShowDisasm(context, RpnNode{assembler::LNode{"L", {}}});
            }),
            "listShowDisasm: not an instruction node");
  // This node does hold an instruction, so it passes the first check and fails on its context,
  // which has no step number to print.
  EXPECT_EQ(internalErrorOf([&] {
              RpnInstructionSet::listShowDisasm(
                  context, RpnNode{assembler::INode<RpnInstr>{END{}, assembler::SourceContext{}}});
            }),
            "listShowDisasm: not an RPN context");
}

TEST(RpnInstructionSet, LaysOutInstructionsInEightColumns) {
  // Three letters are filled up with five blanks; a mnemonic that already fills the eight columns
  // still gets one blank before its operands.
  EXPECT_EQ(RpnInstructionSet::formatInstr("LDI", {"1", "2"}), "LDI     1,2");
  EXPECT_EQ(RpnInstructionSet::formatInstr("ABCDEFGH", {"1"}), "ABCDEFGH 1");
  EXPECT_EQ(RpnInstructionSet::mnemonicWidth(), 8);
  EXPECT_FALSE(RpnInstructionSet::directive(END{}).has_value());
  EXPECT_EQ(RpnInstructionSet::disassemble(RpnDisasmContext{}, GTO{num(5)}),
            (std::vector<DisasmItem>{DisasmItem{"GTO 05", std::nullopt}}));
}

} // namespace
} // namespace show_test
} // namespace vornale::translator::target::nut::rpn

namespace vornale::translator::target::nut::rpn {
namespace show_test {
namespace {

using namespace testing;

TEST(ListingLine, MachineCodeStepsPrintTheirDisassemblyWithoutStepNumber) {
  const RpnInstr nop = RpnMCODE{AsmInstrNut{Nullary<"NOP">{}}};
  const RpnDisasmContext context{};
  // The node carries number 4, yet the line is the bare disassembly. The lower-case nop comes from
  // the Nut disassembly, while common::show prints the instruction itself as NOP.
  EXPECT_EQ(RpnInstructionSet::listShowDisasm(context, node(nop, 4)),
            std::vector<std::string>{"nop"});
  EXPECT_EQ(RpnInstructionSet::showDisasm(context, nop), std::vector<std::string>{"nop"});
  EXPECT_EQ(common::show(nop), "NOP");
}

TEST(ListingLine, ListsTheStepInsideAnAttributedNode) {
  const RpnDisasmContext context{};
  EXPECT_EQ(RpnInstructionSet::listShowDisasm(context,
                                              assembler::aNode(IAttr::IA_Empty, node(END{}, 12))),
            std::vector<std::string>{"  12 END"});
}

} // namespace
} // namespace show_test
} // namespace vornale::translator::target::nut::rpn
