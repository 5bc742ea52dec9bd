/*
 * Checks the text that Nut instructions print as, in the HP mnemonic set and in the JDA set. Most
 * tests are tables given to expectLines, which renders each instruction once per set through lines
 * and compares the result with a single expected line. Later tests call disassemble directly to
 * see the mnemonic and operands before layout, use marked renderers to see which way an operand
 * goes, and repeat the rendering over plain words. The last group covers the NutInstructionSet
 * binding: its directive lookup, its column layout and the listing of nodes.
 */
#include "translator/target/nut/disassembly.hpp"

#include "translator/target/nut/operand_module.hpp"
#include "translator/target/nut/test_types.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::target::nut {
namespace disassembly_test {
namespace {

using testing::Directive;
using testing::Instr;
using testing::op;
using testing::Operand;
using enum Reg;
using enum Field;

using SELPi = SELP<Operand, Operand, Directive>;
using Wrapper = DisasmWrapper<Operand, Operand, Directive>;
using IntegerPair = std::pair<std::int64_t, std::int64_t>;

// Only fills the last parameter of NutInstructionSet; no test here creates a value of it, so it
// can stay empty.
struct SourceContext {};
using Set = NutInstructionSet<Operand, Operand, Directive, SourceContext>;

// The value renderer handed to the free disassemble: it returns the operand's text unchanged, so
// the expected strings hold operands exactly as the test wrote them.
std::string valueText(const Operand& o) { return o.text; }

// The module is the only input that differs between the two calls for one table row, so a
// difference in the result comes from the mnemonic set alone.
std::vector<std::string> lines(const Instr& instr, const OperandModule& module) {
  return Set::showDisasm(translatorNutDisasmContext<Operand>(module), instr);
}

// One table row: an instruction and its whole expected line in each set. Blanks count, so a line
// that ends in column padding must be written with it.
struct Case {
  Instr instr;
  std::string hp;
  std::string jda;
};

// The comparison is with a list of exactly one line, so an instruction that gave no line or two
// lines fails too. A mismatch does not stop the loop, and the instruction is added to the message
// because a failure in any row is reported at the same source line.
void expectLines(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(lines(c.instr, operandModuleHP), std::vector<std::string>{c.hp})
        << common::show(c.instr);
    EXPECT_EQ(lines(c.instr, operandModuleJDA), std::vector<std::string>{c.jda})
        << common::show(c.instr);
  }
}

// The flag selects the carry form when true and the no-carry form when false: GO with false is
// gonc or jnc, with true goc or jc. The conditional returns have no operand, so the single blank
// in "rtn nc" belongs to the mnemonic and is not column padding.
TEST(NutDisassembly, ConditionalTransfers) {
  expectLines({
      {GO<Operand>{false, op("x")}, "gonc    x", "jnc     x"},
      {GO<Operand>{true, op("x")}, "goc     x", "jc      x"},
      {GOLONG<Operand>{false, op("x")}, "golong  x", "?ncgo   x"},
      {GOLONG<Operand>{true, op("x")}, "golc    x", "?cgo    x"},
      {GOSUB<Operand>{false, op("x")}, "gosub   x", "?ncxq   x"},
      {GOSUB<Operand>{true, op("x")}, "gsubc   x", "?cxq    x"},
      {RTNC{false}, "rtn nc", "?ncrtn"},
      {RTNC{true}, "rtn c", "?crtn"},
  });
}

// The first register is the destination, so ADD of C, A, C reads c=a+c. With ST, PT2 and NIL the
// field operand is dropped and the line ends at the mnemonic, whereas ADR and KY leave an empty
// operand: "c=0" is then followed by five blanks up to column eight. NEG and the shifts differ
// between the sets in the mnemonic as well, not only in the field name.
TEST(NutDisassembly, RegisterInstructions) {
  expectLines({
      {CLR{Reg_A, Field_W}, "a=0     w", "a=0     all"},
      {CLR{Reg_A, Field_ST}, "a=0", "a=0"},
      {CLR{Reg_A, Field_PT2}, "a=0", "a=0"},
      {CLR{Reg_A, Field_NIL}, "a=0", "a=0"},
      // ADR and KY have a place in the text, though their names are empty.
      {CLR{Reg_C, Field_ADR}, "c=0     ", "c=0     "},
      {ADD{Reg_C, Reg_A, Reg_C, Field_X}, "c=a+c   x", "c=a+c   s&x"},
      {SUB{Reg_A, Reg_A, Reg_C, Field_S}, "a=a-c   s", "a=a-c   ms"},
      {INC{Reg_B, Field_PT}, "b=b+1   pt", "b=b+1   @r"},
      {DEC{Reg_C, Field_WPT}, "c=c-1   wpt", "c=c-1   r<-"},
      {NEG{Reg_C, Field_M}, "c=-c    m", "c=0-c   m"},
      {COMPLEMENT{Reg_C, Field_XS}, "c=-c-1  xs", "c=-c-1  xs"},
      {IFLT{Reg_A, Reg_C, Field_PQ}, "?a<c    pq", "?a<c    p-q"},
      {IFNE{Reg_A, Reg_B, Field_W}, "?a#b    w", "?a#b    all"},
      {IFNE0{Reg_C, Field_X}, "?c#0    x", "?c#0    s&x"},
      {LSR{Reg_A, Field_W}, "asr     w", "rshfa   all"},
      {LSL{Reg_B, Field_M}, "bsl     m", "lshfb   m"},
  });
}

// In these rows Field_W is left out when M or N takes part: C to M over W is "m=c", while A to B
// over W keeps its "w". Moves between T and ST show no field, whether it is W, X or NIL. The last
// row, T with ST over X, is built from the two register names and does show its field, unlike
// "fexsb" above it.
TEST(NutDisassembly, MovesAndExchanges) {
  expectLines({
      // The destination (second register) stands left of "=".
      {MOVE{Reg_C, Reg_M, Field_W}, "m=c", "m=c"},
      {MOVE{Reg_C, Reg_M, Field_X}, "m=c     x", "m=c     s&x"},
      {MOVE{Reg_N, Reg_C, Field_W}, "c=n", "c=n"},
      {MOVE{Reg_A, Reg_B, Field_W}, "b=a     w", "b=a     all"},
      {MOVE{Reg_A, Reg_C, Field_KY}, "c=a     ", "c=a     "},
      {MOVE{Reg_C, Reg_B, Field_ST}, "b=c", "b=c"},
      {MOVE{Reg_T, Reg_ST, Field_W}, "sb=f", "st=t"},
      {MOVE{Reg_T, Reg_ST, Field_X}, "sb=f", "st=t"},
      {MOVE{Reg_ST, Reg_T, Field_NIL}, "f=sb", "t=st"},
      {SWAP{Reg_A, Reg_C, Field_W}, "acex    w", "a<>c    all"},
      {SWAP{Reg_C, Reg_M, Field_W}, "cmex", "c<>m"},
      {SWAP{Reg_A, Reg_B, Field_ADR}, "abex    ", "a<>b    "},
      {SWAP{Reg_ST, Reg_T, Field_W}, "fexsb", "st<>t"},
      {SWAP{Reg_T, Reg_ST, Field_X}, "tstex   x", "t<>st   s&x"},
  });
}

// Some HP forms build the value into the mnemonic: CLRF of 5 is "s5=" with the constant 0 as its
// operand, while the JDA form is "clrf" with operand 5. The optional instruction list of SELP does
// not affect the text. ENROM has texts for 1 to 4 only; its neighbours 0 and 5 and the negative
// value give question marks.
TEST(NutDisassembly, ItemsWithValues) {
  expectLines({
      {PT<Operand>{op("5")}, "pt=     5", "r=      5"},
      {PTEQ<Operand>{op("3")}, "?pt=    3", "?r=     3"},
      {LC<Operand>{op("9")}, "lc      9", "ld@r    9"},
      {FI<Operand>{op("5")}, "?f5=1", "?fi5=1"},
      {LDI<Operand>{op("0x2ab")}, "ldi     0x2ab", "ldi     0x2ab"},
      {CLRF<Operand>{op("5")}, "s5=     0", "clrf    5"},
      {SETF<Operand>{op("5")}, "s5=     1", "setf    5"},
      {FSET<Operand>{op("7")}, "?s7=1", "?fset   7"},
      {SELPi{std::nullopt, op("9")}, "selpf   9", "selp    9"},
      {SELPi{std::vector<Instr>{NOP{}}, op("9")}, "selpf   9", "selp    9"},
      {RCR<Operand>{op("4")}, "rcr     4", "rcr     4"},
      {READ<Operand>{op("3")}, "c=regn  3", "read    3"},
      {WRITE<Operand>{op("3")}, "regn=c  3", "writ    3"},
      {SETHEX{true}, "sethex", "sethex"},
      {SETHEX{false}, "setdec", "setdec"},
      {ENROM{1}, "enrom1", "enrom1"},
      {ENROM{2}, "enrom2", "enrom2"},
      {ENROM{3}, "enrom3", "enrom3"},
      {ENROM{4}, "enrom4", "enrom4"},
      {ENROM{0}, "???", "???"},
      {ENROM{5}, "???", "???"},
      {ENROM{-1}, "???", "???"},
  });
}

// These items have no operands, so no padding follows the text. Blanks inside a text, as in "dec
// pt", are part of it and must not be widened to the column.
TEST(NutDisassembly, FixedTexts) {
  expectLines({
      {SLCTP{}, "sel p", "slctp"},
      {SLCTQ{}, "sel q", "slctq"},
      {DECPT{}, "dec pt", "r=r-1"},
      {INCPT{}, "inc pt", "r=r+1"},
      {PQEQ{}, "?p=q", "?p=q"},
      {CLRST{}, "clr st", "st=0"},
      {CXISA{}, "cxisa", "fetch"},
      {SPOPND{}, "spopnd", "xq>go"},
      {POWOFF{}, "powoff", "powoff"},
      {LLD{}, "?lld", "?lowbat"},
      {CLRABC{}, "clrabc", "a=b=c=0"},
      {GOTOC{}, "gotoc", "gotoadr"},
      {CKEY{}, "c=keys", "c=key"},
      {DISOFF{}, "disoff", "dspoff"},
      {DISTOG{}, "distog", "dsptog"},
      {GOTOKEY{}, "gokeys", "gtokey"},
      {PUSH{}, "stk=c", "pushadr"},
      {POP{}, "c=stk", "popadr"},
      {RAMSLCT{}, "dadd=c", "ramslct"},
      {WRITEDATA{}, "data=c", "writedata"},
      {READDATA{}, "c=data", "readdata"},
      {OR{}, "c=c|a", "c=c|a"},
      {AND{}, "c=c&a", "c=c&a"},
      {PRPHSLCT{}, "pfad=c", "prphslct"},
      {NOP{}, "nop", "nop"},
      {RSTKB{}, "rst kb", "clrkey"},
      {CHKKB{}, "chk kb", "?key"},
      {RTN{}, "rtn", "rtn"},
      {WMLDL{}, "wmldl", "wmldl"},
      {WCMD{}, "wcmd", "wcmd"},
      {BREAK{}, "break", "break"},
  });
}

// A CON without values keeps its column blanks, while .endm without arguments ends at its name.
// The seven characters of ".fatrpn" leave room for one blank. The quote in the Text row comes out
// as it is, neither escaped nor enclosed in further quotes.
TEST(NutDisassembly, WordsAndAssemblerItems) {
  expectLines({
      {INVALID{0x3ff}, ".con    0x3ff", ".con    0x3ff"},
      // Only the low 12 bits of the word show.
      {INVALID{0x1004}, ".con    0x004", ".con    0x004"},
      {RXQ<Operand>{op("x")}, "gsbp    x", "rxq     x"},
      {RGO<Operand>{op("x")}, "golp    x", "rgo     x"},
      {RGOQ<Operand>{op("x")}, "golsam  x", "rgoq    x"},
      {RXQQ<Operand>{op("x")}, "gsbsam  x", "rxqq    x"},
      {FAT<Operand>{op("x")}, ".fat    x", ".fat    x"},
      {FATRPN<Operand>{op("x")}, ".fatrpn x", ".fatrpn x"},
      {CON<Operand>{}, ".con    ", ".con    "},
      {CON<Operand>{{op("1"), op("2"), op("3")}}, ".con    1,2,3", ".con    1,2,3"},
      {NAME{"f", IntegerPair{3, -1}}, ".name   f,(3,-1)", ".name   f,(3,-1)"},
      {NAME{"f", std::nullopt}, ".name   f", ".name   f"},
      {MESSL{"HELLO"}, ".messl  HELLO", ".messl  HELLO"},
      {Text{"a\"b"}, ".text   a\"b", ".text   a\"b"},
      {DIRECTIVE<Directive>{{".align", {"4", "0"}}}, ".align  4,0", ".align  4,0"},
      {DIRECTIVE<Directive>{{".endm", {}}}, ".endm", ".endm"},
  });
}

// The placeholder replaces the whole line: the operand 1 of HPIL_C is not shown and no padding
// follows. The line alone therefore does not tell which of these items it came from.
TEST(NutDisassembly, ItemsWithoutATextShowQuestionMarks) {
  const Operand n = op("1");
  expectLines({
      {HPIL_C<Operand>{n}, "???", "???"},
      {C_HPIL<Operand>{n}, "???", "???"},
      {HPL_CH<Operand>{n}, "???", "???"},
      {CH_<Operand>{n}, "???", "???"},
      {PFSET<Operand>{n}, "???", "???"},
      {PRINTC{}, "???", "???"},
      {RDPTRN{}, "???", "???"},
      {RDPTRR{}, "???", "???"},
      {RTNCPU{}, "???", "???"},
      {PFLG<Operand>{n}, "???", "???"},
      {CDATAP<Operand>{n}, "???", "???"},
      {ROMBLK{}, "???", "???"},
      {WPTOG{}, "???", "???"},
      {Section{common::intern(".text")}, "???", "???"},
      {Equ<Operand>{common::intern("n"), n}, "???", "???"},
      {Public{{common::intern("a")}}, "???", "???"},
      {External{}, "???", "???"},
      {Empty{}, "???", "???"},
  });
}

// Neither the first instruction of a wrapper nor its number reaches the text. The second row nests
// one wrapper in another, so the rendering has to go down through both, past RTN and NOP, to reach
// the CLR.
TEST(NutDisassembly, WrappersShowTheSecondInstructionInTheSameSet) {
  const Instr shown = CLR{Reg_A, Field_W};
  const Instr wrapped = Wrapper{Instr{NOP{}}, shown, 2};
  expectLines({
      {wrapped, "a=0     w", "a=0     all"},
      {Wrapper{Instr{RTN{}}, wrapped, 1}, "a=0     w", "a=0     all"},
  });
}

// A missing operand list and an empty one are different values, and the layout depends on it: NOP
// has none and prints without padding, while CON without values has an empty list and prints with
// it.
TEST(NutDisassembly, LinesKeepTextAndOperandsApart) {
  const auto context = translatorNutDisasmContext<Operand>(operandModuleHP);
  using Lines = std::vector<DisasmLine>;
  // The parentheses around the expected lists are needed, since the macro would otherwise take the
  // commas inside the braces as separators of its own arguments.
  EXPECT_EQ(disassemble(valueText, context, Instr{NOP{}}), (Lines{{"nop", std::nullopt}}));
  EXPECT_EQ(disassemble(valueText, context, Instr{CON<Operand>{}}),
            (Lines{{".con", std::vector<std::string>{}}}));
  // The pair is one operand with a comma inside it, so this list has two entries, although the
  // joined line "f,(3,-1)" would also fit three.
  EXPECT_EQ(disassemble(valueText, context, Instr{NAME{"f", IntegerPair{3, -1}}}),
            (Lines{{".name", std::vector<std::string>{"f", "(3,-1)"}}}));
  EXPECT_EQ(disassemble(valueText, context, Instr{CLR{Reg_A, Field_W}}),
            (Lines{{"a=0", std::vector<std::string>{"w"}}}));
}

// Jump targets, labels and constants go through the context's renderers,
// every other operand through the value text.
TEST(NutDisassembly, OperandsGoThroughTheirRenderers) {
  // Each renderer adds its own prefix, so an operand sent to the wrong one shows in the text. The
  // order matters: the first serves GO, the second the long transfers and the .fat items, the
  // third LDI.
  const NutDisasmContext<Operand> context{
      [](const Operand& o) { return "disp:" + o.text; },
      [](const Operand& o) { return "lab:" + o.text; },
      [](const Operand& o) { return "con:" + o.text; },
      operandModuleHP,
  };
  // This renderer is not part of the context; disassemble takes it as a separate argument.
  const auto value = [](const Operand& o) { return "val:" + o.text; };
  // Lays the parts out only when there is an operand list, so a missing list adds no padding.
  // Using at makes an empty result throw instead of being read past its end.
  const auto text = [&](const Instr& i) {
    const DisasmLine line = disassemble(value, context, i).at(0);
    return line.operands ? formatInstr(line.text, *line.operands) : line.text;
  };
  EXPECT_EQ(text(GO<Operand>{true, op("x")}), "goc     disp:x");
  EXPECT_EQ(text(GOLONG<Operand>{true, op("x")}), "golc    lab:x");
  EXPECT_EQ(text(GOSUB<Operand>{true, op("x")}), "gsubc   lab:x");
  EXPECT_EQ(text(RXQ<Operand>{op("x")}), "gsbp    lab:x");
  EXPECT_EQ(text(RGO<Operand>{op("x")}), "golp    lab:x");
  EXPECT_EQ(text(RGOQ<Operand>{op("x")}), "golsam  lab:x");
  EXPECT_EQ(text(RXQQ<Operand>{op("x")}), "gsbsam  lab:x");
  EXPECT_EQ(text(FAT<Operand>{op("x")}), ".fat    lab:x");
  EXPECT_EQ(text(FATRPN<Operand>{op("x")}), ".fatrpn lab:x");
  EXPECT_EQ(text(LDI<Operand>{op("x")}), "ldi     con:x");
  EXPECT_EQ(text(PT<Operand>{op("x")}), "pt=     val:x");
  // The rendered value lies inside the mnemonic, so there is no operand left to lay out.
  EXPECT_EQ(text(FI<Operand>{op("x")}), "?fval:x=1");
  // The mnemonic "sval:x=" has seven characters and gets one blank. The 0 is a constant of the HP
  // form and passes through no renderer.
  EXPECT_EQ(text(CLRF<Operand>{op("x")}), "sval:x= 0");
  EXPECT_EQ(text(SELPi{std::nullopt, op("x")}), "selpf   val:x");
  // Each value is rendered by itself before the commas are put in; the prefix would otherwise
  // appear only once.
  EXPECT_EQ(text(CON<Operand>{{op("x"), op("y")}}), ".con    val:x,val:y");
}

// The debugger's decoder fills the operands with words shown in decimal.
TEST(NutDisassembly, WorksOverWordOperands) {
  using Word = InstrNut<std::uint16_t, Operand, Directive>;
  using WordSet = NutInstructionSet<std::uint16_t, Operand, Directive, SourceContext>;
  // The context is made for the operand type, here the 16-bit word, and so must match the
  // instruction type passed with it.
  const auto context = translatorNutDisasmContext<std::uint16_t>(operandModuleJDA);
  EXPECT_EQ(WordSet::showDisasm(context, Word{PT<std::uint16_t>{13}}),
            std::vector<std::string>{"r=      13"});
  // 4660 is 0x1234, so a label rendered in hexadecimal would fail here.
  EXPECT_EQ(WordSet::showDisasm(context, Word{GOLONG<std::uint16_t>{false, 4660}}),
            std::vector<std::string>{"?ncgo   4660"});
  // INVALID holds its word directly and not as an operand, so it stays in hexadecimal.
  EXPECT_EQ(WordSet::showDisasm(context, Word{INVALID{0xfff}}),
            std::vector<std::string>{".con    0xfff"});
}

// Equ is an assembler item too but is not a DIRECTIVE, so it gives nothing, just as NOP does.
TEST(NutInstructionSetBinding, OnlyDirectiveItemsCarryADirective) {
  const Directive d{".align", {"4"}};
  EXPECT_EQ(Set::directive(Instr{DIRECTIVE<Directive>{d}}), d);
  EXPECT_EQ(Set::directive(Instr{NOP{}}), std::nullopt);
  EXPECT_EQ(Set::directive(Instr{Equ<Operand>{common::intern("n"), op("1")}}), std::nullopt);
}

TEST(NutInstructionSetBinding, LaysLinesOutInAnEightCharacterColumn) {
  const auto context = translatorNutDisasmContext<Operand>(operandModuleHP);
  EXPECT_EQ(Set::mnemonicWidth(), 8);
  EXPECT_EQ(Set::formatInstr("pt=", {"5"}), "pt=     5");
  // Unlike the free function, the binding's disassemble is given no value renderer, yet the
  // operand still comes out as its plain text.
  EXPECT_EQ(Set::disassemble(context, Instr{PT<Operand>{op("5")}}),
            (std::vector<DisasmLine>{{"pt=", std::vector<std::string>{"5"}}}));
  EXPECT_EQ(Set::showDisasm(context, Instr{NOP{}}), std::vector<std::string>{"nop"});
  EXPECT_EQ(Set::showDisasm(context, Instr{CON<Operand>{}}), std::vector<std::string>{".con    "});
}

// An assembled line as the list writer hands it over: one that holds an
// instruction, or one that does not (a label line).
struct Node {
  std::optional<Instr> instruction;
};

// Returns the optional itself, so a line without an instruction stays recognizable as such.
std::optional<Instr> nodeInstr(const Node& node) { return node.instruction; }

// An instruction node lists as the same text its instruction has on its own. A node without one is
// an error and not an empty list, so a caller has to set label lines aside first.
TEST(NutInstructionSetBinding, ListsTheInstructionOfAnInstructionNode) {
  const auto context = translatorNutDisasmContext<Operand>(operandModuleJDA);
  const Instr clr = CLR{Reg_A, Field_W};
  const std::vector<std::string> expected{"a=0     all"};
  EXPECT_EQ(Set::listShowDisasm(context, Node{clr}), expected);
  EXPECT_THROW(Set::listShowDisasm(context, Node{std::nullopt}), common::MyException);
}

} // namespace
} // namespace disassembly_test
} // namespace vornale::translator::target::nut
