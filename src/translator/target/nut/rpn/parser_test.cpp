/*
 * Pins down how RPN source text becomes instruction steps, and which message and column a rejected
 * text gives. The plain tests feed one small parser at a time, from white space and words up to
 * numbers, operands and text literals. The RpnGrammar tests run whole instructions, whose parsers
 * look up function names in the tables of Tables through the two callbacks of names(). Expected
 * values are built with the short step helpers and compared with what run returns, while errorOf
 * supplies the text for the failing cases. Since run also demands the end of the input, a parser
 * that stops early shows up as an error.
 */
#include "common/parse_util.hpp"
#include "translator/target/nut/rpn/parser.hpp"
#include "translator/target/nut/rpn/parser_test_support.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn {
namespace {

using namespace testing;
namespace p = common::parse;

// These builders keep the expected steps short and differ in the step type they wrap. The same
// bytes as RpnInstrBytes, RpnNumber and RpnAlpha are different steps, so a case also checks which
// type the parser picks.
RpnInstr oneByte(int code) { return RpnInstrBytes{bytes({code})}; }
RpnInstr number(std::initializer_list<int> keys) { return RpnNumber{bytes(keys)}; }
RpnInstr text(std::initializer_list<int> codes) { return RpnAlpha{bytes(codes)}; }

using Name = std::pair<std::string, Language>;

// The name tables of the tests: primary, secondary and local functions,
// and postfix kinds.
struct Tables {
  // The key includes the language, so one name can be known to a lookup and unknown to another. F
  // is listed as MCODE and ADDR as RPN: the word F is a call and XROM "ADDR" works, while the word
  // ADDR and XROM "F" are both errors. The last three entries look like a mnemonic, an append mark
  // and an open quote, to test which reading wins: STO 01 still gives the built-in STO, but >AB
  // and "ABC reach the table.
  std::map<Name, XromFunction> functions{
      {{"F", Language::MCODE}, XromPrimary{{9, 5}}},
      {{"ADDR", Language::RPN}, XromPrimary{{20, 7}}},
      {{"PF", Language::MCODE}, XromPrimary{{9, 6}}},
      {{"PN", Language::MCODE}, XromPrimary{{9, 7}}},
      {{"DU", Language::MCODE}, XromPrimary{{9, 8}}},
      {{"IL", Language::MCODE}, XromPrimary{{9, 9}}},
      {{"SEC", Language::MCODE}, XromSecondary{{9, 1}, 3}},
      {{"SECP", Language::MCODE}, XromSecondary{{9, 1}, 4}},
      {{"SECR", Language::RPN}, XromSecondary{{9, 1}, 5}},
      {{"LOC", Language::MCODE}, XromLocal{}},
      {{"STO", Language::MCODE}, XromPrimary{{9, 10}}},
      {{">AB", Language::MCODE}, XromPrimary{{9, 11}}},
      {{"\"ABC", Language::MCODE}, XromPrimary{{9, 12}}},
  };
  // Keyed by name alone, without the language. Functions missing here, such as F or SEC, take no
  // argument. PF carries a default operand, 115, which is register X, so PF X yields no argument
  // bytes; PN has no default, so its operands are written out.
  std::map<std::string, PostfixKind> postfix{
      {"PF", SemiMergedPostfix{Boxed<RpnOperand>(num(115))}},
      {"PN", SemiMergedPostfix{}},
      {"SECP", SemiMergedPostfix{}},
      {"DU", SemiMergedDual{}},
      {"IL", SemiMergedIntegerLiteral{}},
  };

  // Both callbacks hold a pointer to this object, not a copy of the maps, so the Tables must
  // outlive the parsers built from them. An unknown name gives nullopt rather than an exception.
  XromNames names() const {
    return {[this](const std::string& n, Language l) -> std::optional<XromFunction> {
              const auto f = functions.find({n, l});
              return f == functions.end() ? std::nullopt : std::optional(f->second);
            },
            [this](const std::string& n) -> std::optional<PostfixKind> {
              const auto f = postfix.find(n);
              return f == postfix.end() ? std::nullopt : std::optional(f->second);
            }};
  }
};

// GoogleTest builds a new fixture for each test, so a test that changed the tables would not
// affect the others.
class RpnGrammar : public ::testing::Test {
protected:
  // Must stay declared before word: members are initialised in declaration order, and the
  // initialiser of word calls names() on this object.
  Tables tables;
  // Reads an instruction without the wrapping of rpnInstruction, so its errors keep their own
  // wording.
  p::Parser<std::vector<RpnInstr>> word = wordInstruction(tables.names());

  // Accepts white space and a comment after the instruction, which lets the cases end in text such
  // as " ; next line".
  p::Parser<std::vector<RpnInstr>> instruction() const {
    return rpnInstruction(tables.names()) << spaceConsumer();
  }

  // The first member, the step with the argument bytes, stays empty because a parsed instruction
  // carries those bytes as a separate text step after the call. PF ind X thus gives a call whose
  // merge displays " IND X", followed by text({0xF3}).
  XROMMerge merge(PostfixKind kind, std::string display) const {
    return XROMMerge{std::nullopt, std::move(kind), std::move(display)};
  }
  // Labels the call as MCODE, so it does not fit functions listed under RPN; the case for ADDR
  // writes its OpXROM out in full.
  RpnInstr call(int m, int f, std::string name, std::optional<XROMMerge> mergeOf = {}) const {
    return XROM{OpXROM{{static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(f)},
                       std::pair(std::move(name), Language::MCODE),
                       std::move(mergeOf)}};
  }
};

// ---------------------------------------------------------------------------
// Lexical layer

TEST(RpnLexical, SpaceConsumerTakesWhiteSpaceAndCommentsInAnyMix) {
  for (const std::string_view t : {"", " \t\r\n\v\f", "; note\n  ;x", "\u00A0\u2003 ; end"})
    EXPECT_TRUE(run(spaceConsumer(), t)) << t;
}

TEST(RpnLexical, WhiteSpaceClassHasNoOtherCharactersBelowU0377) {
  // Covers the code points up to 0x376 one by one, so a control character such as 0x85 is also
  // checked to be no white space.
  for (char32_t c = 0; c < 0x377; ++c) {
    const bool expected = c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0;
    EXPECT_EQ(isRpnWhiteSpace(c), expected) << static_cast<int>(c);
  }
  // Above the range of the loop, the ideographic space counts as white space but the zero width
  // space does not.
  EXPECT_TRUE(isRpnWhiteSpace(0x3000));
  EXPECT_FALSE(isRpnWhiteSpace(0x200B));
}

TEST(RpnLexical, WordsRunToTheNineDelimiters) {
  // A semicolon or carriage return inside a word does not end it; the space does. The comment
  // after that space is skipped by wordToken itself, since run would otherwise complain about the
  // rest.
  EXPECT_EQ(run(wordToken(), "ST+05;x\r ; comment\n"), "ST+05;x\r");
  // Commas and quotes are ordinary characters of a bare word, while an opening parenthesis stops
  // it and is left for the next parser.
  EXPECT_EQ(run(bareWord() << p::single('('), "a,\"b(").value(), "a,\"b");
  EXPECT_EQ(errorOf(run(bareWord(), "(")), "t.rpn:1:1: unexpected '('");
}

TEST(RpnLexical, KeywordIgnoresCaseAndHasNoWordBoundary) {
  for (const std::string_view t : {"ind ", "IND", "InD"})
    EXPECT_EQ(run(keyword("ind"), t), std::string(t.substr(0, 3))) << t;
  // The missing word boundary is what lets STO indY mean the same as STO ind Y.
  EXPECT_EQ(run(keyword("ind") >> bareWord(), "indX"), "X");
  // Two letters alone: nothing consumed, so another form may follow.
  EXPECT_EQ(run(keyword("ind") | bareWord(), "in"), "in");
}

TEST(RpnLexical, ItemListsNeedAnItemAfterEveryComma) {
  using Items = std::vector<std::string>;
  // Space around commas and a closing comment are skipped, and neither becomes part of an item.
  EXPECT_EQ(run(itemList(), "A , B,C ;x"), (Items{"A", "B", "C"}));
  EXPECT_EQ(run(keywordList(".IMPORT"), ".import m1, m2"), (Items{"m1", "m2"}));
  // Column 6 is just past the five characters of the input: the comma has been read, so the list
  // cannot end quietly before it.
  EXPECT_EQ(errorOf(run(itemList(), "A, B,")), "t.rpn:1:6: unexpected end of input");
  EXPECT_EQ(errorOf(run(itemList(), ",A")), "t.rpn:1:1: unexpected ','");
}

// ---------------------------------------------------------------------------
// The steps of instructions

TEST_F(RpnGrammar, InstructionsGiveTheirSteps) {
  // Digits become 0x10 plus the digit, the decimal point or comma 0x1A, the exponent mark 0x1B and
  // the sign 0x1C, so -1.5 E-3 is 1C 11 1A 15 1B 1C 13. Bytes in @[...] that spell a number entry
  // become RpnNumber, as 21,28,21 does, while 31 stays raw. In argument bytes, an indirect
  // register has 128 added: ind X is 115 + 128 = 0xF3, and DU 5 ind 7 gives 05 87. Integer
  // literals use the fewest bytes, high byte first: 256 gives 01 00 and 0 gives none. A secondary
  // function puts its number before the argument, so SECP 5 gives 04 05.
  const std::pair<std::string_view, std::vector<RpnInstr>> cases[] = {
      // numbers
      {"1.5 E3", {number({0x11, 0x1A, 0x15, 0x1B, 0x13})}},
      {"-1.5 E-3", {number({0x1C, 0x11, 0x1A, 0x15, 0x1B, 0x1C, 0x13})}},
      {".", {number({0x1A})}},
      {"5.", {number({0x15, 0x1A})}},
      {".5", {number({0x1A, 0x15})}},
      {"1,5", {number({0x11, 0x1A, 0x15})}},
      {"E", {number({0x1B})}},
      {"E3", {number({0x1B, 0x13})}},
      {"-E3", {number({0x1C, 0x1B, 0x13})}},
      {"007", {number({0x10, 0x10, 0x17})}},
      // CHS keys pressed after the digits
      {"5-", {number({0x15, 0x1C})}},
      {"1.5 E3-", {number({0x11, 0x1A, 0x15, 0x1B, 0x13, 0x1C})}},
      {"-5--", {number({0x1C, 0x15, 0x1C, 0x1C})}},
      {"-E-", {number({0x1C, 0x1B, 0x1C})}},
      // bytes as the calculator holds them
      {"@[31]", {RpnInstrBytes{bytes({0x1F})}}},
      {"@[0xAF]", {RpnInstrBytes{bytes({0xAF})}}},
      {"@[0, 64]", {RpnInstrBytes{bytes({0x00, 0x40})}}},
      {"@[28]", {number({0x1C})}},
      {"@[21,28,21]", {number({0x15, 0x1C, 0x15})}},
      {"25 ;note", {number({0x12, 0x15})}},
      // words that begin like numbers
      {"1/X", {oneByte(0x60)}},
      {"10^X", {oneByte(0x57)}},
      {"-", {oneByte(0x41)}},
      {"+", {oneByte(0x40)}},
      {"END", {END{}}},
      // an append mark or a quote that starts no text starts a word
      {">AB", {call(9, 11, ">AB")}},
      {"\"ABC", {call(9, 12, "\"ABC")}},
      {">\"AB\"", {text({0x7F, 65, 66})}},
      // labels and jumps
      {"LBL \"ABC\"", {LBL{alpha(bytes({0, 65, 66, 67}))}}},
      {"GTO \"ABC\"", {GTO{alpha("ABC")}}},
      {"XEQ \"ABC\"", {XEQ{alpha("ABC")}}},
      {"LBL 00", {LBL{num(0)}}},
      {"LBL 99", {LBL{num(99)}}},
      {"LBL A", {LBL{num(102)}}},
      {"LBL e", {LBL{num(127)}}},
      {"GTO ind 05", {GTO{ind(5)}}},
      // an indirect jump names a register, which may be above 99
      {"GTO ind 100", {GTO{ind(100)}}},
      {"GOTO 12", {GTO{num(12)}}},
      {"XEQ 99", {XEQ{num(99)}}},
      {"XEQ ind X", {XEQ{ind(115)}}},
      // register operands
      {"STO IND Y", {STO{ind(114)}}},
      {"STO indY", {STO{ind(114)}}},
      {"STO ind\n  Y", {STO{ind(114)}}},
      {"RCL L", {RCL{num(116)}}},
      {"RCL 112", {RCL{num(112)}}},
      {"STO\n05 ; next line", {STO{num(5)}}},
      {"X<> Z", {XCHG{num(113)}}},
      {"FIX 4", {FIX{num(4)}}},
      {"SF 12", {SF{num(12)}}},
      {"ISG ind 25", {ISG{ind(25)}}},
      {"ST/ E", {STODivide{num(106)}}},
      {"FC?C 255", {FCqC{num(255)}}},
      // texts
      {">\"AB\"", {text({0x7F, 65, 66})}},
      {">[65,66]", {text({0x7F, 65, 66})}},
      {"\"├AB\"", {text({0x7F, 65, 66})}},
      {"\"\"", {text({})}},
      // mnemonics and their second spellings
      {"ENTER", {oneByte(0x83)}},
      {"ENTER^", {oneByte(0x83)}},
      {"÷", {oneByte(0x43)}},
      {"/", {oneByte(0x43)}},
      {"X#0?", {oneByte(0x63)}},
      {"X!=0?", {oneByte(0x63)}},
      {"X≠0?", {oneByte(0x63)}},
      {"CLSIGMA", {oneByte(0x70)}},
      {"CLΣ", {oneByte(0x70)}},
      {"X<>Y", {oneByte(0x71)}},
      {"SIGMA+", {oneByte(0x47)}},
      {"X<=0?", {oneByte(0x7B)}},
      {"SIGMAREG 11", {EREG{num(11)}}},
      {"ΣREG 11", {EREG{num(11)}}},
      {"STO 01", {STO{num(1)}}},
      // XROM by number and by name
      {"XROM 20 , 3", {XROM{xrom(20, 3)}}},
      {"XROM 20,3", {XROM{xrom(20, 3)}}},
      {"XROM \"ADDR\"",
       {XROM{OpXROM{{20, 7}, std::pair(std::string("ADDR"), Language::RPN), std::nullopt}}}},
      {"F", {call(9, 5, "F")}},
      {"LOC", {XROM{OpXROMLocal{"LOC", std::nullopt}}}},
      {"SEC", {call(9, 1, "SEC"), text({3})}},
      // semi-merged arguments
      // An argument without bytes leaves no merge in the call.
      {"PF X", {call(9, 6, "PF")}},
      {"PF ind X", {call(9, 6, "PF", merge(tables.postfix.at("PF"), " IND X")), text({0xF3})}},
      {"PF 5", {call(9, 6, "PF", merge(tables.postfix.at("PF"), " 05")), text({5})}},
      {"PN Z", {call(9, 7, "PN", merge(SemiMergedPostfix{}, " Z")), text({113})}},
      {"DU 5 ind 7", {call(9, 8, "DU", merge(SemiMergedDual{}, " 05 IND 07")), text({5, 0x87})}},
      {"IL 0", {call(9, 9, "IL")}},
      {"IL 255", {call(9, 9, "IL", merge(SemiMergedIntegerLiteral{}, " 0xff")), text({0xFF})}},
      {"IL 0x1234",
       {call(9, 9, "IL", merge(SemiMergedIntegerLiteral{}, " 0x1234")), text({0x12, 0x34})}},
      {"IL 256", {call(9, 9, "IL", merge(SemiMergedIntegerLiteral{}, " 0x100")), text({1, 0})}},
      {"SECP 5", {call(9, 1, "SECP", merge(SemiMergedPostfix{}, " 05")), text({4, 5})}},
  };
  // A failed parse holds no steps and so compares unequal; the failure output then shows the
  // parser's message next to the source.
  for (const auto& [source, steps] : cases) {
    const auto result = run(instruction(), source);
    EXPECT_EQ(result, steps) << source << ": " << errorOf(result);
  }
}

TEST_F(RpnGrammar, InstructionErrorsCarryTheirPosition) {
  // Columns count from 1 and point at the offending operand, not at the mnemonic: in DU 05 128 the
  // second operand starts at column 7. The limits depend on the use. A numbered label stops at 99,
  // a postfix register at 127, because 128 would share its byte with IND 00, and other operands at
  // 255. A semicolon directly after a register belongs to the word, which is why X;c is an unknown
  // register and not X with a comment.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"RCL x", "t.rpn:1:5: unexpected register: x"},
      {"RCL X;c", "t.rpn:1:5: unexpected register: X;c"},
      {"STO ind ind X", "t.rpn:1:9: unexpected register: ind"},
      {"LBL ind 5", "t.rpn:1:5: unexpected register: ind"},
      {"GTO NOLABEL", "t.rpn:1:5: unexpected register: NOLABEL"},
      {"enter", "t.rpn:1:1: unexpected \"enter\", expecting \"RPN instruction\""},
      {"ADDR", "t.rpn:1:1: unexpected \"ADDR\", expecting \"RPN instruction\""},
      // a CHS key between digits has no spelling: the text is a word
      {"5-5", "t.rpn:1:1: unexpected \"5-5\", expecting \"RPN instruction\""},
      // a name that calls nothing, at its literal
      {"XROM \"F\"", "t.rpn:1:6: unknown XROM label: F"},
      {"XROM  \"F\"  ", "t.rpn:1:7: unknown XROM label: F"},
      {"XROM \"SECR\"",
       "t.rpn:1:6: secondary XROM function cannot be called by XROM, call it by name: SECR"},
      // numbered labels beyond 99, at the number
      {"LBL 100", "t.rpn:1:5: label number out of range (00 to 99): 100"},
      {"GTO 100", "t.rpn:1:5: label number out of range (00 to 99): 100"},
      {"XEQ  300", "t.rpn:1:6: label number out of range (00 to 99): 300"},
      // values that do not fit their byte, at the value
      {"STO ind 256", "t.rpn:1:9: number does not fit in a byte: 256"},
      {"XROM 300,3", "t.rpn:1:6: number does not fit in a byte: 300"},
      {"XROM 3,300", "t.rpn:1:8: number does not fit in a byte: 300"},
      // a postfix register byte above 127 would be read back as an
      // indirect one: refused at its operand
      {"PN 128", "t.rpn:1:4: register operand 128 is above 127: PN 128"},
      {"PN ind 200", "t.rpn:1:4: indirect register 200 is above 127: PN IND 200"},
      {"SECP 255", "t.rpn:1:6: register operand 255 is above 127: SECP 255"},
      {"DU 128 05", "t.rpn:1:4: register operand 128 is above 127: DU 128 05"},
      {"DU 05 128", "t.rpn:1:7: register operand 128 is above 127: DU 05 128"},
      {"DU ind 5 ind 128", "t.rpn:1:10: indirect register 128 is above 127: DU IND 05 IND 128"},
      // digits run on by other text are no operand, at that text
      {"GTO 1E", "t.rpn:1:6: unexpected 'E', expecting end of operand or the rest of integer"},
      {"STO 1+", "t.rpn:1:6: unexpected '+', expecting end of operand or the rest of integer"},
      {"RCL 5-", "t.rpn:1:6: unexpected '-', expecting end of operand or the rest of integer"},
      {"LBL 12A", "t.rpn:1:7: unexpected 'A', expecting end of operand or the rest of integer"},
      {"STO ind 5X", "t.rpn:1:10: unexpected 'X', expecting end of operand or the rest of integer"},
      {"PN 5X", "t.rpn:1:5: unexpected 'X', expecting end of operand or the rest of integer"},
      {"DU 5 6-", "t.rpn:1:7: unexpected '-', expecting end of operand or the rest of integer"},
      {"XROM 20,3+", "t.rpn:1:10: unexpected '+', expecting end of operand or the rest of integer"},
      {"IL 08",
       "t.rpn:1:5: unexpected '8', expecting 'B', 'X', 'b', 'x', end of operand or octal digit"},
      {"IL 0x1G", "t.rpn:1:7: unexpected 'G', expecting end of operand or hexadecimal digit"},
  };
  // Uses word instead of instruction(), so the hint for an unknown mnemonic appears in quotes
  // here.
  for (const auto& [source, message] : cases)
    EXPECT_EQ(errorOf(run(word, source)), message) << source;
}

TEST_F(RpnGrammar, InstructionThatCannotStartExpectsAnRpnInstruction) {
  // rpnInstruction names itself in the hint without quotes, in contrast to the message word gives
  // for an unknown mnemonic.
  EXPECT_EQ(errorOf(run(instruction(), "(")),
            "t.rpn:1:1: unexpected '(', expecting RPN instruction");
  EXPECT_EQ(errorOf(run(instruction(), "")),
            "t.rpn:1:1: unexpected end of input, expecting RPN instruction");
  // After an instruction that read text, the hint names the rest of it.
  EXPECT_EQ(errorOf(run(instruction() >> p::single(')'), "STO 01")),
            "t.rpn:1:7: unexpected end of input, expecting ')' or the rest of RPN instruction");
}

TEST_F(RpnGrammar, RowsWithoutOperandsReadNothing) {
  // The space after ENTER is consumed with the mnemonic, so the leftover 5 is reported at column 7
  // by the check for the end of input.
  EXPECT_EQ(errorOf(run(word, "ENTER 5")), "t.rpn:1:7: unexpected '5', expecting end of input");
  // The mnemonic is looked up as a whole word, so an operand written against it is not split off.
  EXPECT_EQ(errorOf(run(word, "ST+05")),
            "t.rpn:1:1: unexpected \"ST+05\", expecting \"RPN instruction\"");
}

TEST_F(RpnGrammar, RclTakesNoTextLabel) {
  // A quoted label suits GTO, XEQ and LBL but not a register instruction.
  EXPECT_FALSE(run(word, "RCL \"AB\""));
  EXPECT_EQ(run(word, "STO 05"), (std::vector<RpnInstr>{STO{num(5)}}));
}

TEST_F(RpnGrammar, PostfixArgumentsGiveTheirMerge) {
  const PostfixKind withDefault = tables.postfix.at("PF");
  // Calls the argument parser directly, so here the merge still holds the step with its bytes,
  // which a whole instruction gives as a separate step. A failed parse would make value() throw
  // and fail the test.
  const auto mergeOf = [](const PostfixKind& kind, std::string_view t) {
    return run(postfixOperand(kind, "PF"), t).value();
  };
  // X equals the default of PF, so there is no step, yet the display text is still recorded.
  EXPECT_EQ(mergeOf(withDefault, "X"), XROMMerge(std::nullopt, withDefault, " X"));
  EXPECT_EQ(mergeOf(withDefault, "ind X ;c"),
            XROMMerge(Boxed<RpnInstr>(text({0xF3})), withDefault, " IND X"));
  // The last register without the indirect bit (e), and the last indirect one.
  EXPECT_EQ(mergeOf(SemiMergedPostfix{}, "127"),
            XROMMerge(Boxed<RpnInstr>(text({0x7F})), SemiMergedPostfix{}, " e"));
  EXPECT_EQ(mergeOf(SemiMergedPostfix{}, "IND 127"),
            XROMMerge(Boxed<RpnInstr>(text({0xFF})), SemiMergedPostfix{}, " IND e"));
  EXPECT_EQ(mergeOf(SemiMergedDual{}, "127 ind 127"),
            XROMMerge(Boxed<RpnInstr>(text({0x7F, 0xFF})), SemiMergedDual{}, " e IND e"));
  // Zero has no significant bytes and therefore no step, as with a default operand.
  EXPECT_EQ(mergeOf(SemiMergedIntegerLiteral{}, "0"),
            XROMMerge(std::nullopt, SemiMergedIntegerLiteral{}, " 0"));
  // Without a postfix kind the parser succeeds on empty input and gives an empty optional, so
  // functions without arguments can go through the same path.
  EXPECT_EQ(run(postfixOperand(std::nullopt, "F"), "").value(), std::nullopt);
  // One followed by 4000 hexadecimal zeros takes the byte 01 and 2000 zero bytes, since two digits
  // fill a byte. This shows that the literal is not limited to a machine integer or to a short
  // text.
  const auto big = mergeOf(SemiMergedIntegerLiteral{}, "0x1" + std::string(4000, '0'));
  EXPECT_EQ((*big->step)->get<RpnAlpha>()->bytes, bytes({0x01}) + std::string(2000, '\0'));
}

TEST(RpnMnemonics, TableHoldsTheWrittenRowsAndTheOneByteFunctions) {
  const MnemonicTable table = mnemonicTable({});
  // The exact count makes an added, lost or clashing row visible; adding a mnemonic means raising
  // it.
  EXPECT_EQ(table.size(), 121u);
  for (const CodeName& single : singleInstructions)
    EXPECT_TRUE(table.contains(std::string(single.name))) << single.name;
  // Keys are matched with their case, unlike keywords such as ind.
  EXPECT_FALSE(table.contains("enter"));
}

// ---------------------------------------------------------------------------
// Numbers

TEST(RpnNumber, EntryMustEndAtWhiteSpaceOrTheEnd) {
  // If numberEntry accepted a whole text, run would succeed. When it fails without consuming
  // anything, pure(1) steps in, but the unread text still makes run fail. So these texts are left
  // to the word parsers, which is how END and a lone minus become instructions.
  for (const std::string_view t : {"1.5E3", "END", "1.2.3", "-", "-X", "25;note"})
    EXPECT_FALSE(run(numberEntry() >> p::pure(0) | p::pure(1), t)) << t;
  // Two spaces end the number before the exponent.
  EXPECT_EQ(run(numberEntry() << p::chunk("  E3"), "1.5  E3"),
            (std::vector<RpnInstr>{number({0x11, 0x1A, 0x15})}));
  // The tab ends the number but is not consumed, so the next parser must still find it.
  EXPECT_EQ(run(numberEntry() << p::single('\t'), "7\t"), (std::vector<RpnInstr>{number({0x17})}));
}

TEST(RpnNumber, DecimalIntegerHasNoLimit) {
  // Leading zeros do not switch to octal here, whereas the integer literal of a postfix argument
  // reads 08 as a bad octal number.
  EXPECT_EQ(run(decimalInteger(), "007"), common::Integer(7));
  // Thirty digits do not fit in 64 bits, so the value has to be kept as a big integer.
  EXPECT_EQ(run(decimalInteger(), "123456789012345678901234567890"),
            common::Integer("123456789012345678901234567890"));
  EXPECT_EQ(errorOf(run(decimalInteger(), "x")), "t.rpn:1:1: unexpected 'x', expecting integer");
  // Once digits have been read, the hint offers the rest of the integer rather than a new one, and
  // the column moves to the first character that does not fit.
  EXPECT_EQ(errorOf(run(decimalInteger(), "12x")),
            "t.rpn:1:3: unexpected 'x', expecting end of input or the rest of integer");
}

// ---------------------------------------------------------------------------
// Operands

TEST(RpnOperand, RegisterNamesAndNumbers) {
  // Letters and numbers give the same operand: T and 112 are equal. Case matters, as e is 127 and
  // E is 106, and a small x is no register at all. Four spellings lead to register 122.
  const std::pair<std::string_view, RpnOperand> cases[] = {
      {"5", num(5)},       {"07", num(7)},      {"112", num(112)},  {"T", num(112)},
      {"X", num(115)},     {"e", num(127)},     {"E", num(106)},    {"A", num(102)},
      {"|-", num(122)},    {"├", num(122)},     {"+", num(122)},    {"Ͱ", num(122)},
      {"ind X", ind(115)}, {"IND X", ind(115)}, {"indX", ind(115)}, {"ind 25", ind(25)},
  };
  for (const auto& [t, expected] : cases)
    EXPECT_EQ(run(operand(), t), expected) << t;
  // The letter can begin a register name, so the whole word is reported as unknown; a parenthesis
  // cannot, so the message lists what could begin an operand.
  EXPECT_EQ(errorOf(run(operand(), "x")), "t.rpn:1:1: unexpected register: x");
  EXPECT_EQ(errorOf(run(operand(), "(")),
            "t.rpn:1:1: unexpected '(', expecting \"ind\" or integer");
}

TEST(RpnOperand, LabelOperandTakesTextsAfterRegisters) {
  // The operand of a jump keeps the plain characters, while labelName puts a zero byte in front,
  // so [65] becomes 00 41. LBL "ABC" shows the same extra byte.
  EXPECT_EQ(run(labelOperand(), "\"AB\" ; c"), alpha("AB"));
  EXPECT_EQ(run(labelName(), "[65]"), alpha(bytes({0, 65})));
  EXPECT_EQ(errorOf(run(labelOperand(), "(")),
            "t.rpn:1:1: unexpected '(', expecting \"ind\", '\"', '[' or integer");
}

// ---------------------------------------------------------------------------
// Text literals

TEST(RpnText, LiteralsGiveCalculatorCodes) {
  // Characters are translated to calculator codes, so the sum sign becomes 126 instead of its
  // Unicode value. Escapes may be hexadecimal or octal: \x41 is 65 and \102 is 66. Byte lists also
  // take binary and octal numbers, where 0b1000010 is 66 and 0103 is 67.
  const std::pair<std::string_view, Bytes> cases[] = {
      {"\"AB\"", "AB"},
      {"\"A\\\"B\"", "A\"B"},
      {"\"AB\";comment", "AB"},
      {"\"A\nB\"", "A\nB"},
      {"\"Σ≠μ\"", bytes({126, 29, 12})},
      {"\"\\x41\\102\\e\"", bytes({65, 66, 27})},
      {"\"\u00C4\"", bytes({0xC4})},
      {"[65, 66 ,67]", "ABC"},
      {"[0x41,0b1000010,0103]", "ABC"},
      {"[255]", bytes({255})},
  };
  for (const auto& [t, codes] : cases)
    EXPECT_EQ(run(textLiteral(), t), codes) << t;
  // The closing quote ends the literal by itself, so a word may follow without a space.
  EXPECT_EQ(run(textLiteral() >> bareWord(), "\"AB\"X"), "X");
}

TEST(RpnText, LiteralErrors) {
  // The hexadecimal escape takes as many digits as follow, so \x141 is the single character U+0141
  // and not \x14 followed by 1. That character has no calculator code, just like the same letter
  // typed directly.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\"\\q\"", "t.rpn:1:5: illegal escape sequence: \\q \\q"},
      {"\"\\x\" ", "t.rpn:1:5: empty hex escape sequence"},
      {"\"AB", "t.rpn:1:4: unexpected end of input, expecting '\"' or '\\'"},
      {"x", "t.rpn:1:1: unexpected 'x', expecting '\"' or '['"},
      {"[]", "t.rpn:1:2: unexpected ']', expecting '0' or integer"},
      {"[65 66]", "t.rpn:1:5: unexpected '6', expecting ',' or ']'"},
      // values without a calculator code, at the value
      {"[1,300]", "t.rpn:1:4: number does not fit in a byte: 300"},
      {"\"AŁ\"", "t.rpn:1:3: character without a calculator code: U+0141"},
      {"\"A\\x141\"", "t.rpn:1:9: character without a calculator code: U+0141"},
      {"\"A\xC3\"", "t.rpn:1:3: invalid UTF-8 in text"},
  };
  for (const auto& [t, message] : cases)
    EXPECT_EQ(errorOf(run(textLiteral(), t)), message) << t;
}

TEST(RpnText, AppendTextNeedsTheLiteralRightAfterTheMark) {
  // With a space after the mark this is no append text.
  EXPECT_FALSE(run(appendText(), "> \"AB\""));
  EXPECT_EQ(run(appendText(), ">\"AB\""), text({0x7F, 65, 66}));
}

TEST(RpnText, PrefixAlphaPutsACodeInFront) {
  // Appending is expressed in the text itself: the code 0x7F goes before the characters, in the
  // same step.
  EXPECT_EQ(prefixAlpha(0x7F, text({65, 66})), text({0x7F, 65, 66}));
  // A step that is not a text has nowhere to put the code, so the call raises an internal error
  // instead of returning the step unchanged.
  EXPECT_EQ(internalErrorOf([] { prefixAlpha(1, END{}); }), "prefixAlpha: not a text step");
}

} // namespace
} // namespace vornale::translator::target::nut::rpn
