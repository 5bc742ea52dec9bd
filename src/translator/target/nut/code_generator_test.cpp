/*
 * Checks the Nut target from source mnemonic to machine words by driving the same tables and code
 * generator that targetFunctions returns. A mnemonic and its operand texts go through an
 * instruction table entry, which yields an optional instruction and a new state; generate then
 * turns these into reduced words, relocations, an attribute or an error, gathered in a Line.
 * Parameterized suites compare whole words and whole messages for the HP and JDA sets. The later
 * tests look at state that outlives one line: sequence checks, pending marks, a replaced generator
 * and rejected entries. The function sets are built once and shared, while each line starts from
 * its own state.
 */
#include "translator/target/nut/code_generator.hpp"

#include "object/expr/reduce.hpp"
#include "translator/target/nut/char.hpp"
#include "translator/target/nut/operand_module.hpp"
#include "translator/target/nut/relocation.hpp"
#include "translator/target/nut/target_functions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::target::nut {
namespace {

namespace as = translator::assembler;

// Builds the target description for one CPU and one mnemonic set. The predicate captures cpu by
// value, so it stays valid inside the function sets after the call returns.
TargetRecord targetOf(CPU cpu, bool jda) {
  return TargetRecord{cpu, [cpu](CPU c) { return c == cpu; },
                      jda ? operandModuleJDA : operandModuleHP};
}

// Returns one of three shared function sets. The jda flag has no effect for VUZE, which is built
// with the HP operand module.
const TargetFunctions& functions(CPU cpu, bool jda) {
  // The first call builds all three sets, whichever one it asks for, and later calls reuse them.
  // Since they are static, callers may keep the returned reference for a whole test.
  static const TargetFunctions hp =
      targetFunctions(expr::expressionParserCC(unicodeToChar41), targetOf(CPU::Nut, false));
  static const TargetFunctions jdaSet =
      targetFunctions(expr::expressionParserCC(unicodeToChar41), targetOf(CPU::Nut, true));
  static const TargetFunctions vuze =
      targetFunctions(expr::expressionParserCC(unicodeToChar41), targetOf(CPU::VUZE, false));
  if (cpu == CPU::VUZE)
    return vuze;
  return jda ? jdaSet : hp;
}

// One line through its table entry and the code generator.
struct Line {
  // Empty means success; the tests compare it with "" or with the full message.
  std::string error{};
  // Reduced word values in output order. A line that fails in its table entry leaves this empty.
  std::vector<std::int64_t> words{};
  std::vector<RelocationExpr> relocations{};
  // The mark found on the node, not a property of the word: "rtn nc" and "rtnnc" give the same
  // word with different marks.
  IAttr attr = IAttr::IA_Empty;
  // State after the entry has run. Tests read it to see what the line hands on to the following
  // one.
  NutState state{};
  // Absent when the entry failed or produced no instruction.
  std::optional<AsmInstrNut> instr{};
};

// Turns test texts into parsed-line operands. A text with a leading quote becomes a string operand
// with its first and last characters cut off, so it must be written with both quotes; anything
// else is passed on as an expression text. For example "\"AB\"" gives the string AB, while "AB"
// stays an ordinary operand. Escapes inside the quotes are left as they are.
std::vector<as::Operand> operands(const std::vector<std::string>& texts) {
  std::vector<as::Operand> ops;
  for (const std::string& t : texts)
    if (!t.empty() && t.front() == '"')
      ops.emplace_back(as::StringOp{t.substr(1, t.size() - 2)});
    else
      ops.emplace_back(as::Op{t});
  return ops;
}

// Collects the relocations of a generated op code. A relocation node gives its own list, a data
// node the lists of its elements joined in element order by recursion, and other kinds give none.
// Offsets are copied unchanged, so inside data they stay as the element stated them and are not
// shifted by the element's position.
std::vector<RelocationExpr> relocationsOf(const NutOpCode& op) {
  if (const auto* r = std::get_if<as::RelocationNode<AsmInstrNut>>(&op))
    return r->relocations;
  if (const auto* d = std::get_if<as::Data<AsmInstrNut>>(&op)) {
    std::vector<RelocationExpr> all;
    for (const NutOpCode& element : d->elements)
      for (RelocationExpr& r : relocationsOf(element))
        all.push_back(std::move(r));
    return all;
  }
  return {};
}

// Runs the code generation half for an instruction and state an entry has produced. The generator
// is a parameter because a state may carry a different one from the table's default, as the timing
// test needs.
Line generate(const TargetFunctions& tf, const std::optional<AsmInstrNut>& instr, NutState st,
              const NutCodegen& generator) {
  Line line;
  line.state = st;
  line.instr = instr;
  // An entry may succeed without an instruction, as .vuze_timing_start does; the line then has no
  // words and no error, only its state.
  if (!instr)
    return line;
  // The wrapper comes from the state the entry returned, which is how a mark chosen by a mnemonic
  // or directive reaches the node.
  const NutNode node = st.nodeWrapper(as::INode<AsmInstrNut>{*instr, as::SourceContext{}});
  line.attr = as::nodeAttr(node);
  // Generic directives go to the shared directive generator and ignore the generator argument;
  // target instructions use it. Both run at location 0, so an expected word must hold for that
  // location.
  const auto directive = tf.unwrapDirective(*instr);
  const std::expected<NutOpCode, std::string> generated =
      directive ? tf.codegenDirective(expr::Value{0}, *directive, node)
                : std::expected<NutOpCode, std::string>(generator(expr::Value{0}, node));
  if (!generated) {
    line.error = generated.error();
    return line;
  }
  const NutOpCode& op = *generated;
  // Taken before the words are reduced, so a line whose word turns out bad still shows its
  // relocations.
  line.relocations = relocationsOf(op);
  // Each word must reduce to a plain number. The loop goes on after a failure, so good words are
  // still collected and, with several bad ones, the last error is the one kept.
  for (const expr::Expr& word : as::opCodes(op)) {
    const expr::Expr reduced = expr::reduceExpr(expr::baseReduce, word);
    if (const auto* v = reduced.get<expr::Value>())
      line.words.push_back(v->value);
    else if (const auto* b = reduced.get<expr::Bottom>())
      line.error = b->bottomText.message;
    else
      line.error = "unreduced word";
  }
  return line;
}

// Takes a mnemonic through lookup, entry and code generation. The name has to match a table key
// exactly, and an unknown name or a rejected operand returns a Line holding only the error. The
// table's default generator is used even when the state holds a replacement, so tests of a
// replacement call generate directly.
Line assemble(const TargetFunctions& tf, const std::string& mnemonic,
              const std::vector<std::string>& texts = {}, NutState st = {}) {
  const auto entry = tf.instructionTable.find(mnemonic);
  if (entry == tf.instructionTable.end())
    return Line{.error = "unknown instruction: " + mnemonic};
  const NutEntryOutcome out = entry->second(std::nullopt, operands(texts), std::move(st));
  if (!out)
    return Line{.error = out.error()};
  return generate(tf, out->code, out->state, tf.codegen);
}

Line hp(const std::string& m, const std::vector<std::string>& ops = {}) {
  return assemble(functions(CPU::Nut, false), m, ops);
}
Line jda(const std::string& m, const std::vector<std::string>& ops = {}) {
  return assemble(functions(CPU::Nut, true), m, ops);
}

// A row of expected output. Numbers written as operands may still show as zero words, because
// their value sits in a relocation at that stage: ldi 0x155 gives 0x130, 0x000.
struct WordCase {
  // True looks the mnemonic up in the JDA set, false in the HP set. Some names exist in one set
  // only, so a wrong flag ends in "unknown instruction".
  bool jdaSet;
  std::string mnemonic;
  std::vector<std::string> operands;
  std::vector<std::int64_t> words;
};

// Two suites instantiate the fixture. GoogleTest needs a distinct prefix for each of them, so a
// further suite must not reuse BothSets or RegisterWords here.
class AssemblesToWords : public ::testing::TestWithParam<WordCase> {};

// The error is compared as well as the words, so a failing row prints the message that explains
// its missing words.
TEST_P(AssemblesToWords, GivesTheExactWords) {
  const WordCase& c = GetParam();
  const Line line = c.jdaSet ? jda(c.mnemonic, c.operands) : hp(c.mnemonic, c.operands);
  EXPECT_EQ(line.error, "") << c.mnemonic;
  EXPECT_EQ(line.words, c.words) << c.mnemonic;
}

// The field sits in bits 2 to 4: a=0 is 0x002 plus 0x00C for no operand, 0x004 for x or 0x01C for
// s. Copies without an opcode of their own take two words: c=a m is the exchange 0x0BA followed by
// the copy back 0x11A. Digits go through a code in the top four bits, so pt= 3 gives 0x01C but pt=
// 13 gives 0x2DC. A count of -1 wraps by instruction: rcr -1 has the same top bits as digit 13, lc
// -1 has all four set. A name is stored last character first, with 0x080 marking that one: "ABC"
// gives 0x083, 0x002, 0x001.
INSTANTIATE_TEST_SUITE_P(
    BothSets, AssemblesToWords,
    ::testing::Values(
        WordCase{false, "nop", {}, {0x000}}, WordCase{false, "rtn", {}, {0x3E0}},
        WordCase{false, "rtn", {"nc"}, {0x3A0}}, WordCase{false, "rtn", {"C"}, {0x360}},
        WordCase{false, "a=0", {}, {0x00E}}, WordCase{false, "a=0", {"x"}, {0x006}},
        WordCase{false, "a=0", {"s"}, {0x01E}}, WordCase{true, "a=0", {"s&x"}, {0x006}},
        WordCase{false, "a=0", {"XS"}, {0x016}}, WordCase{true, "a=0", {"XS"}, {0x016}},
        WordCase{true, "a=0", {"ms"}, {0x01E}}, WordCase{false, "c=a", {"m"}, {0x0BA, 0x11A}},
        WordCase{false, "c=a", {}, {0x0AE, 0x10E}}, WordCase{false, "a=b", {}, {0x06E, 0x08E}},
        WordCase{false, "b=c", {}, {0x0EE, 0x0CE}}, WordCase{false, "abex", {"wpt"}, {0x06A}},
        WordCase{true, "a<>b", {"r<-"}, {0x06A}}, WordCase{true, "c<>b", {}, {0x0EE}},
        WordCase{false, "c=c+a", {}, {0x20E}}, WordCase{false, "c=a+c", {}, {0x20E}},
        WordCase{false, "c=-c", {}, {0x28E}}, WordCase{true, "c=0-c", {}, {0x28E}},
        WordCase{false, "asl", {"pq"}, {0x3F2}}, WordCase{true, "rshfc", {}, {0x3CE}},
        WordCase{false, "m=c", {}, {0x158}}, WordCase{false, "fexsb", {}, {0x2D8}},
        WordCase{true, "st<>t", {}, {0x2D8}}, WordCase{false, "c=g", {}, {0x098}},
        WordCase{false, "s3=1", {}, {0x008}}, WordCase{false, "s0=0", {}, {0x384}},
        WordCase{false, "?f9=1", {}, {0x26C}}, WordCase{false, "?s13=1", {}, {0x2CC}},
        WordCase{false, "s5=", {"1"}, {0x088}}, WordCase{false, "s5=", {"0"}, {0x084}},
        WordCase{false, "st=1", {"3"}, {0x008}}, WordCase{true, "setf", {"3"}, {0x008}},
        WordCase{false, "pt=", {"3"}, {0x01C}}, WordCase{false, "pt=", {"13"}, {0x2DC}},
        WordCase{true, "r=", {"13"}, {0x2DC}}, WordCase{false, "?pt=", {"3"}, {0x014}},
        WordCase{false, "rcr", {"-1"}, {0x2FC}}, WordCase{false, "lc", {"-1"}, {0x3D0}},
        WordCase{true, "ld@r", {"5"}, {0x150}}, WordCase{false, "clr", {"st"}, {0x3C4}},
        WordCase{true, "st=0", {}, {0x3C4}}, WordCase{false, "sel", {"P"}, {0x0A0}},
        WordCase{false, "selp", {}, {0x0A0}}, WordCase{true, "selp", {"9"}, {0x264}},
        WordCase{false, "selpf", {"9"}, {0x264}}, WordCase{false, "dec", {"pt"}, {0x3D4}},
        WordCase{true, "r=r+1", {}, {0x3DC}}, WordCase{false, "rst", {"kb"}, {0x3C8}},
        WordCase{false, "chkkb", {}, {0x3CC}}, WordCase{false, "c=c|a", {}, {0x370}},
        WordCase{true, "c=canda", {}, {0x3B0}}, WordCase{false, "powoff", {}, {0x060, 0x000}},
        WordCase{false, "enrom3", {}, {0x140}}, WordCase{false, "setdec", {}, {0x2A0}},
        WordCase{false, "sethex", {}, {0x260}}, WordCase{false, "c=regn", {"e"}, {0x3F8}},
        WordCase{false, "c=regn", {"|-"}, {0x2B8}}, WordCase{false, "c=regn", {"+"}, {0x2B8}},
        WordCase{false, "regn=c", {"T"}, {0x028}}, WordCase{true, "writ", {"9"}, {0x268}},
        WordCase{true, "read", {"12"}, {0x338}}, WordCase{false, "srlda", {}, {0x028}},
        WordCase{true, "wrtime", {}, {0x028}}, WordCase{false, "enwrit", {}, {0x028}},
        WordCase{false, "pt=a", {}, {0x3E8}}, WordCase{false, "wrten", {}, {0x2F0}},
        WordCase{false, "fllda", {}, {0x038}}, WordCase{true, "rdtime", {}, {0x038}},
        WordCase{false, "c=data", {}, {0x038}}, WordCase{true, "readdata", {}, {0x038}},
        WordCase{false, "rabcl", {}, {0x3F8}}, WordCase{false, "?alarm", {}, {0x36C}},
        WordCase{false, "alarm?", {}, {0x36C}}, WordCase{false, "pbsy?", {}, {0x3AC}},
        WordCase{false, "rdptrr", {}, {0x03B}},
        WordCase{false, "c=hpil", {"2"}, {0x0A4, 0x0BA, 0x083}},
        WordCase{false, "hpil=c", {"7"}, {0x3C0}}, WordCase{false, "hpl=ch", {"1"}, {0x064}},
        WordCase{false, "ch=", {"-1"}, {0x3FD}}, WordCase{false, "?pfset", {"15"}, {0x3C3}},
        WordCase{false, "ldi", {"0x155"}, {0x130, 0x000}},
        WordCase{false, ".name", {"\"ABC\""}, {0x083, 0x002, 0x001}},
        WordCase{false, ".name", {"\"AB\"", "1", "2"}, {0x282, 0x101}},
        WordCase{false, ".name", {"\"a\""}, {0x0E1}},
        WordCase{false, ".messl", {"\"HI\""}, {0x008, 0x209}},
        WordCase{true, ".text", {"\"A~\""}, {0x001, 0x116}},
        WordCase{false, ".fatrpn", {"0"}, {0x200, 0x000}},
        WordCase{false, ".con", {"1", "2"}, {0x000, 0x000}}));

// Every register instruction and every move with M, N, G, ST and T, each
// looked up among the entries of its mnemonic.
INSTANTIATE_TEST_SUITE_P(
    RegisterWords, AssemblesToWords,
    ::testing::Values(WordCase{false, "b=0", {}, {0x02E}}, WordCase{false, "c=0", {}, {0x04E}},
                      WordCase{false, "b=a", {}, {0x08E}}, WordCase{false, "acex", {}, {0x0AE}},
                      WordCase{false, "c=b", {}, {0x0CE}}, WordCase{false, "bcex", {}, {0x0EE}},
                      WordCase{false, "a=c", {}, {0x10E}}, WordCase{false, "a=a+b", {}, {0x12E}},
                      WordCase{false, "a=a+c", {}, {0x14E}}, WordCase{false, "a=a+1", {}, {0x16E}},
                      WordCase{false, "a=a-b", {}, {0x18E}}, WordCase{false, "a=a-1", {}, {0x1AE}},
                      WordCase{false, "a=a-c", {}, {0x1CE}}, WordCase{false, "c=c+c", {}, {0x1EE}},
                      WordCase{false, "c=c+1", {}, {0x22E}}, WordCase{false, "c=a-c", {}, {0x24E}},
                      WordCase{false, "c=c-1", {}, {0x26E}}, WordCase{false, "c=-c-1", {}, {0x2AE}},
                      WordCase{false, "?b#0", {}, {0x2CE}}, WordCase{false, "?c#0", {}, {0x2EE}},
                      WordCase{false, "?a<c", {}, {0x30E}}, WordCase{false, "?a<b", {}, {0x32E}},
                      WordCase{false, "?a#0", {}, {0x34E}}, WordCase{false, "?a#c", {}, {0x36E}},
                      WordCase{false, "asr", {}, {0x38E}}, WordCase{false, "bsr", {}, {0x3AE}},
                      WordCase{false, "csr", {}, {0x3CE}}, WordCase{false, "c=m", {}, {0x198}},
                      WordCase{false, "n=c", {}, {0x070}}, WordCase{false, "c=n", {}, {0x0B0}},
                      WordCase{false, "g=c", {}, {0x058}}, WordCase{false, "st=c", {}, {0x358}},
                      WordCase{false, "c=st", {}, {0x398}}, WordCase{false, "cmex", {}, {0x1D8}},
                      WordCase{false, "cnex", {}, {0x0F0}}, WordCase{false, "cgex", {}, {0x0D8}},
                      WordCase{false, "cstex", {}, {0x3D8}}, WordCase{true, "st=t", {}, {0x298}},
                      WordCase{true, "t=st", {}, {0x258}}));

// A row that must fail. The whole message is compared, so rewording a diagnostic means changing
// its row here.
struct ErrorCase {
  bool jdaSet;
  std::string mnemonic;
  std::vector<std::string> operands;
  std::string error;
};

// Covers failures of lookup, operand parsing and directives alike, since assemble reports them all
// through the same error field.
class RejectsLine : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RejectsLine, WithTheMessage) {
  const ErrorCase& c = GetParam();
  const Line line = c.jdaSet ? jda(c.mnemonic, c.operands) : hp(c.mnemonic, c.operands);
  EXPECT_EQ(line.error, c.error) << c.mnemonic;
}

// The same text can be valid in one set and wrong in the other: x is an HP field, written s&x in
// the JDA set, and st=0 stands alone for JDA but needs an operand for HP. Ranges depend on the
// operand, 0 to 13 for pt= and 0 to 15 for regn=c. The wcmd row holds the other half of
// WcmdOnlyOnTheVuze.
INSTANTIATE_TEST_SUITE_P(
    BothSets, RejectsLine,
    ::testing::Values(
        ErrorCase{true, "a=0", {"x"}, "unknown field code \"x\""},
        ErrorCase{false, "a=0", {"\"w\""}, "string operand not expected here"},
        ErrorCase{false, "a=0", {"w", "x"}, "too many operands"},
        ErrorCase{false, "nop", {"1"}, "too many operands"},
        ErrorCase{false, "pt=", {}, "missing operand"},
        ErrorCase{false, "pt=", {"14"}, "value 14 is out of range, allowed range is 0 to 13"},
        ErrorCase{false, "c=regn", {"w"}, "operand should be SS0 register name (or number)"},
        ErrorCase{false, "regn=c", {"16"}, "value 16 is out of range, allowed range is 0 to 15"},
        ErrorCase{false, "s5=", {"2"}, "expecting 0 or 1"},
        ErrorCase{false, "s5=", {"\"1\""}, "string operand not expected here"},
        ErrorCase{false, "rtn", {"z"}, "expecting: c or nc"},
        ErrorCase{false, "sel", {"r"}, "expecting pointer: p or q"},
        ErrorCase{false, "rst", {"k"}, "expecting: kb"},
        ErrorCase{false, "inc", {"p"}, "expecting: pt"},
        ErrorCase{false, "clr", {"s"}, "expecting: st"},
        ErrorCase{false, "st=0", {}, "missing operand"},
        ErrorCase{true, "abex", {}, "unknown instruction: abex"},
        ErrorCase{false, "a<>b", {}, "unknown instruction: a<>b"},
        ErrorCase{false, "wcmd", {}, "unknown instruction: wcmd"},
        ErrorCase{false, ".word", {"1"}, "unknown instruction: .word"},
        ErrorCase{false, ".byte", {"1"}, "unknown instruction: .byte"},
        ErrorCase{false, ".con", {}, "empty operand field"},
        ErrorCase{false, ".name", {}, "missing operand"},
        ErrorCase{false, ".vuze_timing_start", {"1"}, "too many operands"},
        ErrorCase{false, ".vuze_timing_end", {"1"}, "too many operands"},
        ErrorCase{false, ".messl", {}, "missing operand"}));

TEST(NutMnemonicTables, HoldEveryEntryOfEachSet) {
  // 335 HP and 220 JDA entries, with the generic directives that stay.
  const auto& hpTable = functions(CPU::Nut, false).instructionTable;
  const auto& jdaTable = functions(CPU::Nut, true).instructionTable;
  const auto& vuzeTable = functions(CPU::VUZE, false).instructionTable;
  // Taking the difference cancels the directives both tables share, so the check does not depend
  // on how many there are: 335 - 220 leaves 115.
  EXPECT_EQ(hpTable.size() - jdaTable.size(), 335u - 220u);
  // The extra entry is wcmd, which the Nut tables refuse as unknown.
  EXPECT_EQ(vuzeTable.size(), hpTable.size() + 1);
  for (const char* shared : {".fat", ".name", ".con", ".quad", ".section", ".unconditional"}) {
    EXPECT_TRUE(hpTable.contains(shared)) << shared;
    EXPECT_TRUE(jdaTable.contains(shared)) << shared;
  }
}

// Counts the raw list before it becomes a lookup table. A repeated mnemonic would leave the list
// size right but make the set of names smaller, so both counts are compared. Adding a mnemonic
// means changing the counts here and in the test above.
TEST(NutMnemonicTables, ListTheSetsWithoutRepeats) {
  const NutOperandParsers parsers = nutOperandParsers(expr::expressionParser());
  const auto cpuIs = [](CPU c) { return c == CPU::Nut; };
  for (const auto& [module, count] :
       {std::pair{operandModuleHP, 335u}, std::pair{operandModuleJDA, 220u}}) {
    const NutTableList list = mnemonicTable(parsers, module, cpuIs);
    std::set<std::string> names;
    for (const auto& entry : list)
      names.insert(entry.first);
    EXPECT_EQ(list.size(), count);
    EXPECT_EQ(names.size(), count);
  }
}

TEST(NutCodeGeneration, WcmdOnlyOnTheVuze) {
  const Line line = assemble(functions(CPU::VUZE, false), "wcmd");
  EXPECT_EQ(line.words, std::vector<std::int64_t>{0x1FC});
}

// Checks that a jump's target goes into exactly one relocation and that the mnemonic picks the
// mark. goto and gonc both give word 0x003 with kind 16 and differ only in being marked
// unconditional or conditional. The two-word forms differ in the low bits of the second word, from
// 0 for gosub to 3 for golc.
TEST(NutCodeGeneration, JumpsCarryTheirRelocationAndMark) {
  struct Case {
    bool jdaSet;
    std::string mnemonic;
    std::vector<std::int64_t> words;
    // Expected relocation number, compared with unRelID.
    std::uint8_t kind;
    // Counted in words from the start of the instruction: ldi has offset 1 because its operand is
    // the second word, after 0x130.
    std::uint64_t offset;
    IAttr attr;
  };
  for (const Case& c : {
           Case{false, "goto", {0x003}, 16, 0, IAttr::IA_Uncond},
           Case{false, "gonc", {0x003}, 16, 0, IAttr::IA_Cond},
           Case{true, "jc", {0x007}, 16, 0, IAttr::IA_Cond},
           Case{false, "gosub", {0x001, 0x000}, 0, 0, IAttr::IA_Uncond},
           Case{false, "gsubc", {0x001, 0x001}, 0, 0, IAttr::IA_Cond},
           Case{true, "?ncgo", {0x001, 0x002}, 0, 0, IAttr::IA_Uncond},
           Case{false, "golc", {0x001, 0x003}, 0, 0, IAttr::IA_Cond},
           Case{false, "rxq", {0x001, 0x000, 0x000}, 2, 0, IAttr::IA_Uncond},
           Case{false, "gol41c", {0x001, 0x000, 0x000}, 3, 0, IAttr::IA_Uncond},
           Case{false, "ldi", {0x130, 0x000}, 4, 1, IAttr::IA_Empty},
           Case{false, ".fat", {0x000, 0x000}, 1, 0, IAttr::IA_Empty},
       }) {
    const Line line = c.jdaSet ? jda(c.mnemonic, {"target"}) : hp(c.mnemonic, {"target"});
    EXPECT_EQ(line.words, c.words) << c.mnemonic;
    // Guards the indexing below; a failure here ends the test, so the remaining cases do not run.
    ASSERT_EQ(line.relocations.size(), 1u) << c.mnemonic;
    EXPECT_EQ(line.relocations[0].relDesc->relID.unRelID, c.kind) << c.mnemonic;
    EXPECT_EQ(line.relocations[0].relOffset, c.offset) << c.mnemonic;
    // A bare label names no operator; the .nib2 test below covers the case that does.
    EXPECT_FALSE(line.relocations[0].relOperator) << c.mnemonic;
    EXPECT_EQ(line.attr, c.attr) << c.mnemonic;
  }
}

// Both spellings assemble to 0x3A0, but only the one with the condition in its mnemonic is marked
// conditional.
TEST(NutCodeGeneration, ReturnMarksDependOnTheMnemonic) {
  EXPECT_EQ(hp("rtn", {"nc"}).attr, IAttr::IA_Empty);
  EXPECT_EQ(hp("rtnnc").attr, IAttr::IA_Cond);
  EXPECT_EQ(hp("rtnnc").words, std::vector<std::int64_t>{0x3A0});
}

// With an operator the operand value is not known yet, so the word keeps zero operand bits: 0x010
// here, against 0x3D0 for lc -1. The operator and the label it applies to travel separately in the
// relocation.
TEST(NutCodeGeneration, RelocationOperatorFillsTheOperandBits) {
  const Line line = hp("lc", {".nib2 label"});
  EXPECT_EQ(line.words, std::vector<std::int64_t>{0x010});
  ASSERT_EQ(line.relocations.size(), 1u);
  EXPECT_EQ(line.relocations[0].relOperator, common::intern(".nib2"));
  EXPECT_EQ(line.relocations[0].relDesc->relID.unRelID, 7);
  EXPECT_EQ(common::show(line.relocations[0].relExpr), "label");
}

// An operator is accepted according to the operand it appears in: .low8 works for ldi and is
// refused for lc.
TEST(NutCodeGeneration, DataOperatorsOnlyInDataOperands) {
  EXPECT_EQ(hp("ldi", {".low8 label"}).error, "");
  EXPECT_NE(hp("lc", {".low8 label"}).error, "");
  const Line con = hp(".con", {"1", "2", "label"});
  EXPECT_EQ(con.attr, IAttr::IA_Data1);
  // Every .con element gets a relocation of its own, plain numbers included, so the label is found
  // at index 2.
  ASSERT_EQ(con.relocations.size(), 3u);
  EXPECT_EQ(con.relocations[2].relDesc->relID.unRelID, 4);
  EXPECT_EQ(common::show(con.relocations[2].relExpr), "label");
}

// An arithmetic instruction leaves a check in its state that the next instruction is passed to. An
// OR queues a warning, which appears only when the adjustments are applied and carries the
// position of the OR, not that of the addition. Another instruction, NOP here, clears the check
// without a warning.
TEST(NutCodeGeneration, ArithmeticFollowedByOrWarnsAtTheOr) {
  const TargetFunctions& tf = functions(CPU::Nut, false);
  const Line add = hp("c=c+a");
  ASSERT_TRUE(add.state.instructionSequence);
  const common::SourcePos orLine{{"f.s", 2, 1}, "c=c|a"};
  const auto [next, after] =
      (*add.state.instructionSequence)(AsmInstrNut(OR{}), 1, orLine, add.state);
  const as::CGState<AsmInstrNut> cg = as::applyStateAdjustments({}, after, orLine);
  ASSERT_EQ(cg.warnings.size(), 1u);
  EXPECT_EQ(cg.warnings[0].first, orLine);
  EXPECT_EQ(cg.warnings[0].second, "this instruction should not follow after previous");

  // Both calls start from the same armed state, so the NOP result does not depend on the OR before
  // it. The last two checks show that a=c and nop do not arm the check themselves.
  const Line nop = assemble(tf, "nop");
  const auto [n, disarmed] =
      (*add.state.instructionSequence)(AsmInstrNut(NOP{}), 1, orLine, add.state);
  EXPECT_FALSE(disarmed.instructionSequence);
  EXPECT_TRUE(as::applyStateAdjustments({}, disarmed, orLine).warnings.empty());
  EXPECT_FALSE(hp("a=c").state.instructionSequence);
  EXPECT_FALSE(nop.state.instructionSequence);
}

// Prompts must lie in 0 to 3 and come as a pair for a longer name. Valid ones go above the
// character codes: "AB" with 1 and 2 gives 0x282, 0x101, the first prompt in the word of A.
TEST(NutDirectives, NamePromptsAreChecked) {
  EXPECT_NE(hp(".name", {"\"AB\"", "4", "0"}).error.find("prompt bits out of valid range (0-3): 4"),
            std::string::npos);
  EXPECT_NE(hp(".name", {"\"AB\"", "1"}).error, "");
  // The prompts are not used with a one-character name.
  EXPECT_EQ(hp(".name", {"\"A\"", "3", "3"}).words, std::vector<std::int64_t>{0x081});
}

// The operand still holds its backslashes when it reaches the entry; the instruction holds the
// three characters A, quote and backslash. The words run backwards, so the backslash comes first
// as 0x01C plus the 0x080 mark.
TEST(NutDirectives, NameTakesQuoteAndBackslashAsWritten) {
  const Line line = hp(".name", {R"("A\"\\")"});
  ASSERT_TRUE(line.instr);
  EXPECT_EQ(line.instr->get<NAME>()->text, "A\"\\");
  EXPECT_EQ(line.words, (std::vector<std::int64_t>{0x09C, 0x022, 0x001}));
  EXPECT_EQ(line.attr, IAttr::IA_Char);
}

// Each character of a display text becomes the code its word holds, or the
// line is refused naming the first character that has none.
TEST(NutDirectives, DisplayTextsTakeOnlyCharactersWhoseCodesFitTheirWords) {
  struct Case {
    std::string directive;
    std::string text;
    std::vector<std::int64_t> words;
    std::string error;
  };
  // Shared ending of the .messl errors, which name the end mark because the limit is lower there
  // than for .text.
  const std::string endMark = " has no display code below the message end mark";
  const std::vector<Case> cases = {
      // The glyph codes, and a character the table lacks by its code point.
      {".text", "Aa\u03A3", {0x001, 0x121, 0x13E}, ""},
      {".text", "\u00E9\u03FF", {0x0E9, 0x3FF}, ""},
      {".text", "\u20AC", {}, "character '\u20AC' (U+20AC) has no display code"},
      {".text", "A\u0400", {}, "character '\u0400' (U+0400) has no display code"},
      {".text", "\U0001F600", {}, "character '\U0001F600' (U+1F600) has no display code"},
      // The end mark is bit 9: a message character takes codes below it.
      {".messl", "A\u013FB", {0x001, 0x13F, 0x202}, ""},
      {".messl", "\u01FF", {0x3FF}, ""},
      {".messl", "A\u0200B", {}, "character '\u0200' (U+0200)" + endMark},
      {".messl", "\u20AC", {}, "character '\u20AC' (U+20AC)" + endMark},
      // A name code keeps bits 0 to 5 and 8 of a glyph code.
      {".name", "a\u03A3", {0x0FE, 0x061}, ""},
      {".name", "\u00E9", {}, "character '\u00E9' (U+00E9) has no name code"},
      {".name", "A\u20AC", {}, "character '\u20AC' (U+20AC) has no name code"},
      {".name", "\u0140", {}, "character '\u0140' (U+0140) has no name code"},
  };
  for (const Case& c : cases) {
    const Line line = hp(c.directive, {"\"" + c.text + "\""});
    SCOPED_TRACE(c.directive + " " + c.text);
    EXPECT_EQ(line.error, c.error);
    EXPECT_EQ(line.words, c.words);
  }
}

// The directive produces an Empty instruction and stores a function in nextAssemblerState; calling
// that function gives the state whose wrapper marks the following node unconditional.
TEST(NutDirectives, UnconditionalMarksTheNextInstructionOnce) {
  const TargetFunctions& tf = functions(CPU::Nut, false);
  const NutEntry& unconditional = tf.instructionTable.at(".unconditional");
  auto first = unconditional(std::nullopt, {}, {});
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->code->get<Empty>());
  ASSERT_TRUE(first->state.nextAssemblerState);
  const NutState marked = (*first->state.nextAssemblerState)(first->state, true);
  EXPECT_EQ(as::nodeAttr(marked.nodeWrapper(as::INode<AsmInstrNut>{NOP{}, as::SourceContext{}})),
            IAttr::IA_Uncond);
  // Repeating the directive while a mark is pending still succeeds as an entry. The complaint is
  // queued in the state and comes out only when the adjustments are applied. The state is copied
  // because entries may consume what they are given.
  auto second = unconditional(std::nullopt, {}, NutState(first->state));
  ASSERT_TRUE(second);
  const common::SourcePos at{{"f.s", 3, 1}, ""};
  const auto cg = as::applyStateAdjustments({}, second->state, at);
  ASSERT_EQ(cg.errors.size(), 1u);
  EXPECT_EQ(cg.errors[0].second, "already .unconditional");
}

// Both CPUs accept the directive, but only VUZE stores another generator in the state, so the same
// source assembles for either. That generator adds 0x3000 to a word: rtn goes from 0x3E0 to
// 0x33E0.
TEST(NutDirectives, VuzeTimingSetsBitsThirteenAndTwelve) {
  for (const CPU cpu : {CPU::Nut, CPU::VUZE}) {
    const TargetFunctions& tf = functions(cpu, false);
    auto start = tf.instructionTable.at(".vuze_timing_start")(std::nullopt, {}, {});
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->code);
    const bool timed = start->state._tcodegen.has_value();
    EXPECT_EQ(timed, cpu == CPU::VUZE);
    // Chooses the generator by hand, since assemble would use the default one. The any_cast needs
    // the stored type to be exactly NutCodegen and throws otherwise.
    const NutCodegen generator =
        timed ? std::any_cast<NutCodegen>(start->state._tcodegen) : tf.codegen;
    const auto nop = tf.instructionTable.at("nop")(std::nullopt, {}, NutState(start->state));
    const auto rtn = tf.instructionTable.at("rtn")(std::nullopt, {}, NutState(start->state));
    EXPECT_EQ(generate(tf, nop->code, nop->state, generator).words,
              std::vector<std::int64_t>{timed ? 0x3000 : 0x000});
    EXPECT_EQ(generate(tf, rtn->code, rtn->state, generator).words,
              std::vector<std::int64_t>{timed ? 0x33E0 : 0x3E0});
    auto end = tf.instructionTable.at(".vuze_timing_end")(std::nullopt, {}, NutState(start->state));
    ASSERT_TRUE(end);
    // On VUZE the end directive has to drop the stored generator; on the Nut there was none to
    // drop.
    EXPECT_FALSE(end->state._tcodegen.has_value());
  }
}

// The pass hands its own state to the entry of a line: an entry that
// rejects its line leaves every part of that state as it was.
TEST(NutEntries, ARejectedLineLeavesTheStateItWasHanded) {
  struct Case {
    CPU cpu;
    std::string mnemonic;
    std::vector<std::string> operands;
  };
  const std::vector<Case> cases = {
      {CPU::VUZE, ".vuze_timing_start", {"1"}},
      {CPU::VUZE, ".vuze_timing_end", {"1"}},
      {CPU::Nut, ".unconditional", {"1"}},
      {CPU::Nut, ".suppress", {"1"}},
      {CPU::Nut, "a=0", {"zz"}},
      {CPU::Nut, "a=a+c", {"x", "x"}},
      {CPU::Nut, "ldi", {}},
      {CPU::Nut, "rtn", {"z"}},
      {CPU::Nut, "s5=", {"2"}},
      {CPU::Nut, ".con", {"(("}},
      {CPU::Nut, ".name", {}},
      {CPU::Nut, ".text", {"1"}},
      {CPU::Nut, "goto", {}},
      {CPU::Nut, "c=regn", {"w"}},
  };
  for (const Case& c : cases) {
    // Every part gets a recognizable value first, because a part that was empty from the start
    // could not show that an entry had emptied it.
    NutState st = as::addInstrAttr(IAttr::IA_Cond, NutState{});
    // An int stands in for the generator; the pointer form of any_cast gives null if it was
    // removed or replaced by another type.
    st._tcodegen = 7;
    st.instrModifier = [](AsmInstrNut i) { return i; };
    st.nextAssemblerState = [](NutState s, bool) { return s; };
    st.instructionSequence = arithmeticSequenceCheck();
    st = as::addErrorMessage<AsmInstrNut>("queued", std::move(st));
    const NutEntry& entry = functions(c.cpu, false).instructionTable.at(c.mnemonic);
    EXPECT_FALSE(entry(std::nullopt, operands(c.operands), std::move(st))) << c.mnemonic;
    EXPECT_NE(std::any_cast<int>(&st._tcodegen), nullptr) << c.mnemonic;
    EXPECT_EQ(st.nodeWrapper.attr, IAttr::IA_Cond) << c.mnemonic;
    // A moved-from optional still reports a value, so the function inside it is tested too.
    EXPECT_TRUE(st.instrModifier && *st.instrModifier) << c.mnemonic;
    EXPECT_TRUE(st.nextAssemblerState && *st.nextAssemblerState) << c.mnemonic;
    EXPECT_TRUE(st.instructionSequence && *st.instructionSequence) << c.mnemonic;
    EXPECT_EQ(st.adjustState.size(), 1u) << c.mnemonic;
  }
}

// Generic directives are stored inside a target instruction, and unwrapDirective tells them apart
// from real ones such as NOP, which give an empty result. A .quad is in the table, yet assembling
// it reports that the target has no 64-bit data.
TEST(NutDirectives, ShadowAndQuadAreGenericDirectives) {
  const TargetFunctions& tf = functions(CPU::Nut, false);
  const auto shadow = tf.instructionTable.at(".shadow")(std::nullopt, operands({"label"}), {});
  ASSERT_TRUE(shadow && shadow->code);
  const auto directive = tf.unwrapDirective(*shadow->code);
  ASSERT_TRUE(directive);
  EXPECT_TRUE(std::holds_alternative<as::SHADOW>(*directive));
  EXPECT_FALSE(tf.unwrapDirective(AsmInstrNut(NOP{})));
  EXPECT_EQ(hp(".quad", {"1"}).error, ".quad: data of 64 bits is not supported by this target");
  EXPECT_TRUE(hp(".suppress").words.empty());
}

// Calls codegen directly with hand-built instructions, passing by the tables and operand parsers
// that would stop them earlier. Such input throws instead of returning an error text. WCMD fails
// because the predicate accepts only the Nut, and the MOVE because it pairs register M with a
// field.
TEST(NutCodeGeneration, RejectsInstructionsTheAssemblerNeverBuilds) {
  const auto cpuIs = [](CPU c) { return c == CPU::Nut; };
  const auto gen = [&](AsmInstrNut instr) {
    return codegen(cpuIs, expr::Value{0}, as::INode<AsmInstrNut>{instr, as::SourceContext{}});
  };
  EXPECT_THROW(gen(WCMD{}), common::MyException);
  EXPECT_THROW(gen(ENROM{5}), common::MyException);
  EXPECT_THROW(gen(NAME{"", std::nullopt}), common::MyException);
  EXPECT_THROW(gen(MOVE{Reg::Reg_C, Reg::Reg_M, Field::Field_X}), common::MyException);
  EXPECT_THROW(gen(BREAK{}), common::MyException);
}

} // namespace
} // namespace vornale::translator::target::nut
