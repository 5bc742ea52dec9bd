#include "translator/assembler/code_generate.hpp"

#include "object/expr/parser.hpp"
#include "object/nut/options.hpp"
#include "translator/assembler/shadow.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/assembler_pass.hpp"
#include "translator/target/nut/char.hpp"
#include "translator/target/nut/disassembly.hpp"
#include "translator/target/nut/operand_module.hpp"
#include "translator/target/nut/target_functions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::translator::assembler {
namespace {

namespace nut = target::nut;
using Instr = nut::AsmInstrNut;
using Item = OpCode<Instr>;
using Disasm = nut::NutDisasmContext<expr::Expr>;
using Setup = AssemblerSetup<nut::NutOptions, nut::TargetRecord, nut::TargetFunctions, Disasm>;
using Set = InstructionSet<Instr, Disasm, SourceContext>;

Setup nutSetup() {
  Setup setup;
  setup.asmfunss.emplace(
      0, std::pair{noAlign, std::function<nut::TargetFunctions(const nut::TargetRecord&)>(
                                [](const nut::TargetRecord& record) {
                                  return nut::targetFunctions(
                                      expr::expressionParserCC(nut::unicodeToChar41), record);
                                })});
  setup.trec = [](const nut::NutOptions& options) {
    const nut::CPU core = options._optCore;
    return std::pair{
        nut::TargetRecord{core, [core](nut::CPU c) { return c == core; },
                          options._optJDA ? nut::operandModuleJDA : nut::operandModuleHP},
        std::int64_t{0}};
  };
  setup.disasmContext = [](const nut::NutOptions&) {
    return nut::translatorNutDisasmContext<expr::Expr>(nut::operandModuleHP);
  };
  setup.predefinedSymbols = [](const nut::NutOptions&) {
    return std::vector<std::pair<common::Symbol, SymbolValue>>{};
  };
  return setup;
}

// A source run through the tokenizer, the pass, code reduction and the
// shadow checks, as the assembler's run does: the pass takes each line from
// the tokenizer when it reaches it.
struct Assembled {
  CodeGenResult<Instr> pass;
  ReducedCode<Instr> reduced;
  std::vector<Diagnostic> shadowErrors;

  // Every message of the pass, the reduction and the shadow checks, in
  // the order of the positions (stable).
  std::vector<std::string> messages() const {
    std::vector<Diagnostic> all = pass.errors;
    all.insert(all.end(), reduced.errors.begin(), reduced.errors.end());
    all.insert(all.end(), shadowErrors.begin(), shadowErrors.end());
    std::stable_sort(all.begin(), all.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.first.sourcePosition < b.first.sourcePosition;
    });
    std::vector<std::string> texts;
    for (const Diagnostic& d : all)
      texts.push_back(std::to_string(d.first.sourcePosition.posLine) + ": " + d.second);
    return texts;
  }

  const Section<Item>& section(std::string_view name) const {
    for (const auto& s : reduced.sections)
      if (s.sectionName == sectionName(name))
        return s;
    throw std::runtime_error("no section " + std::string(name));
  }
};

std::vector<common::Bytes> linesOf(const std::string& source) {
  std::vector<common::Bytes> lines;
  std::istringstream in(source);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// ---- The line queue ------------------------------------------------------------------

// A line with no tokens at line `n` of "q.s".
TokenizedLine numberedLine(std::int64_t n) {
  return {PositionStack{common::SourcePos{common::Pos<>{"q.s", n, 1}, {}}}, LineTokens{}};
}

// A walk that looks a few lines ahead and lets lines go in steps of one to
// three sees every line in order, however the source cuts them in batches,
// and the source is asked for a batch only when the walk reaches past the
// lines held.
TEST(LineQueue, WalksTheLinesOfItsBatchesInOrder) {
  struct Case {
    std::string name;
    std::vector<std::size_t> batchSizes;
  };
  const std::vector<Case> cases = {
      {"one batch", {9}},
      {"batches of several sizes", {2, 3, 1, 4}},
      {"empty batches among them", {0, 2, 0, 0, 5}},
      {"many batches of one", std::vector<std::size_t>(70, 1)},
  };
  for (const Case& c : cases) {
    std::int64_t total = 0;
    for (std::size_t size : c.batchSizes)
      total += static_cast<std::int64_t>(size);
    std::size_t nextBatch = 0;
    std::int64_t given = 0;
    std::int64_t reaching = 0; // the line the walk asks for
    LineQueue lines([&]() -> std::optional<std::vector<TokenizedLine>> {
      EXPECT_LT(given, reaching) << c.name << ": asked ahead of the walk";
      if (nextBatch == c.batchSizes.size())
        return std::nullopt;
      std::vector<TokenizedLine> batch;
      for (std::size_t i = 0; i < c.batchSizes[nextBatch]; ++i)
        batch.push_back(numberedLine(++given));
      ++nextBatch;
      return batch;
    });
    std::int64_t front = 1; // the line at index 0
    for (std::size_t step = 1; front <= total; step = step % 3 + 1) {
      for (std::size_t ahead = 0; ahead < 4; ++ahead) {
        const std::int64_t wanted = front + static_cast<std::int64_t>(ahead);
        reaching = wanted;
        ASSERT_EQ(lines.reaches(ahead), wanted <= total) << c.name << " " << wanted;
        if (wanted <= total) {
          EXPECT_EQ(lines[ahead].linePositions.pos(0).posLine, wanted) << c.name;
        }
      }
      const std::size_t taken =
          std::min<std::size_t>(step, static_cast<std::size_t>(total - front + 1));
      lines.drop(taken);
      front += static_cast<std::int64_t>(taken);
    }
    reaching = total + 1;
    EXPECT_FALSE(lines.reaches(0)) << c.name;
    EXPECT_EQ(nextBatch, c.batchSizes.size()) << c.name;
  }
}

// Lines held from the start are walked without a source.
TEST(LineQueue, WalksTheLinesItHolds) {
  std::vector<TokenizedLine> held;
  for (std::int64_t n = 1; n <= 3; ++n)
    held.push_back(numberedLine(n));
  LineQueue lines(std::move(held));
  ASSERT_TRUE(lines.reaches(2));
  EXPECT_EQ(lines[2].linePositions.pos(0).posLine, 3);
  lines.drop(2);
  ASSERT_TRUE(lines.reaches(0));
  EXPECT_EQ(lines[0].linePositions.pos(0).posLine, 3);
  EXPECT_FALSE(lines.reaches(1));
  lines.drop(1);
  EXPECT_FALSE(lines.reaches(0));
  EXPECT_FALSE(LineQueue(std::vector<TokenizedLine>{}).reaches(0));
}

Assembled assemble(const std::string& source, const std::string& file = "t.s",
                   const nut::NutOptions& options = nut::defaultOptionsNut()) {
  static const Setup setup = nutSetup();
  const AsConfig<nut::Reg> config = nut::configNut(options);
  const auto [codeKeys, key] = assemblerFunctions(options, setup);
  static const ASI<Instr> asi = assemblerInterface<Instr>();
  const std::vector<common::Bytes> lines = linesOf(source);
  LineTokenizer tokenizer(clang::Arch::ArchNut, file, lines, lines);
  Assembled out{codeGenerate(options, setup, isTemporary, codeKeys, key, config, asi,
                             noHllDirectives<Instr>(), {}, file,
                             LineQueue([&tokenizer] { return tokenizer.next(); })),
                {},
                {}};
  out.reduced = reduceCode<Set>(config, setup.disasmContext(options), LangStyle::AsmStyle,
                                out.pass.environ, out.pass.sections);
  out.shadowErrors = findShadowErrors<Instr>(out.reduced.sections);
  return out;
}

// The words of a fragment's items in order; an unresolved word as -1.
std::vector<std::int64_t> wordsOf(const Fragment<Item>& fragment) {
  std::vector<std::int64_t> words;
  for (const Item& item : fragment.fragmentNodes)
    for (const expr::Expr& w : opCodes(item)) {
      const auto* v = w.get<expr::Value>();
      words.push_back(v ? v->value : -1);
    }
  return words;
}

std::vector<std::int64_t> wordsOf(const Section<Item>& section) {
  std::vector<std::int64_t> words;
  for (const Fragment<Item>& f : section.sectionFragments)
    for (std::int64_t w : wordsOf(f))
      words.push_back(w);
  return words;
}

std::uint64_t offsetAfter(const Assembled& a) { return a.section("code").sectionSize; }

// ---- The line loop and code placement --------------------------------------------

TEST(CodeGenerate, AnEmptySourceHasTheDefaultSectionWithItsFirstStart) {
  const Assembled a = assemble("");
  ASSERT_EQ(a.pass.sections.size(), 1u);
  const Section<Item>& code = a.pass.sections.front();
  EXPECT_EQ(code.sectionName, defaultSectionName());
  ASSERT_EQ(code.sectionFragments.size(), 1u);
  const Fragment<Item>& f = code.sectionFragments.front();
  EXPECT_EQ(f.fragmentId, FragmentID{0});
  EXPECT_EQ(f.fragmentStart, std::optional<std::uint64_t>(0));
  ASSERT_EQ(f.fragmentNodes.size(), 1u);
  const auto* start = std::get_if<SectionStart<Instr>>(&f.fragmentNodes.front());
  ASSERT_NE(start, nullptr);
  const auto* implicit = std::get_if<ImplicitNode>(&start->node);
  ASSERT_NE(implicit, nullptr);
  EXPECT_EQ(ctxPos(implicit->context).front().sourcePosition, (common::Pos<>{"t.s", 0, 1}));
  EXPECT_TRUE(a.pass.errors.empty());
  EXPECT_TRUE(a.pass.warnings.empty());
}

TEST(CodeGenerate, InstructionsGiveTheirWordsAndLabelsTheirLocation) {
  const Assembled a = assemble(" nop\n"
                               "here\n"
                               " rtn\n"
                               " .con 5, 2*3\n");
  EXPECT_TRUE(a.messages().empty());
  // nop is 0 and rtn 0x3E0; "here" stands before rtn, at offset 1.
  EXPECT_EQ(wordsOf(a.section("code")), (std::vector<std::int64_t>{0, 0x3E0, 5, 6}));
  EXPECT_EQ(offsetAfter(a), 4u);
  const SymbolValue here = a.pass.environ.symbolTree.at(PlainSymbolKey{common::intern("here")});
  const auto* at = here.svValue->get<expr::Reloc>();
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->offset, 1u);
  // Its label node stands between the two instructions.
  const Fragment<Item>& f = a.section("code").sectionFragments.front();
  ASSERT_EQ(f.fragmentNodes.size(), 5u);
  EXPECT_EQ(nodeLab(sNode(f.fragmentNodes[2])), std::optional<std::string>("here"));
}

TEST(CodeGenerate, MnemonicsAreLookedUpInLowerCase) {
  // Lower-case ASCII is looked up as written, any other text lowered
  // first: both find the same entries. The Kelvin sign lowers to "k".
  struct Case {
    std::string line;
    std::vector<std::int64_t> words;
    std::vector<std::string> messages;
  };
  for (const Case& c : {Case{" nop", {0}, {}}, Case{" NOP", {0}, {}}, Case{" Rtn", {0x3E0}, {}},
                        Case{" c=\u212Aeys", {0x220}, {}}, Case{" c=keys", {0x220}, {}},
                        Case{" n\u00F6p", {}, {"1: unknown instruction: n\u00F6p"}},
                        Case{" N\u00D6P", {}, {"1: unknown instruction: N\u00D6P"}}}) {
    const Assembled a = assemble(c.line + "\n");
    EXPECT_EQ(a.messages(), c.messages) << c.line;
    EXPECT_EQ(wordsOf(a.section("code")), c.words) << c.line;
  }
}

TEST(CodeGenerate, LineErrorsAreRecordedAndTheLinesAfterThemAssembled) {
  // The label of the unknown instruction is defined all the same: the
  // later one at another location is a duplicate.
  const Assembled a = assemble("dup nop\n"
                               "dup nop\n"
                               "lab FOO 1\n"
                               " nop\n"
                               "lab nop\n"
                               " .con lab\n");
  EXPECT_EQ(a.messages(),
            (std::vector<std::string>{"2: duplicate symbol: dup", "3: unknown instruction: FOO",
                                      "5: duplicate symbol: lab"}));
  EXPECT_EQ(offsetAfter(a), 5u);
}

TEST(CodeGenerate, CodeOutsideTextSectionsIsRefusedOrFlagged) {
  const Assembled data = assemble(" .section d,data\n nop\n");
  EXPECT_EQ(data.messages(),
            (std::vector<std::string>{"2: instructions only allowed in TEXT sections"}));
  EXPECT_EQ(data.section("d").sectionSize, 1u);
  const Assembled bss = assemble(" .section z,bss\n nop\n .space 3\n");
  EXPECT_EQ(bss.messages(), (std::vector<std::string>{"2: cannot write in BSS section"}));
  EXPECT_EQ(bss.section("z").sectionSize, 3u);
  // The code alignment stays pending for the next code: none was placed.
  EXPECT_EQ(bss.section("z").sectionFragments.front().fragmentAlign, Alignment{0});
}

TEST(CodeGenerate, LinesAfterEndAreNotLookedAt) {
  const Assembled a = assemble(" nop\nfin .end\n FOO\n");
  EXPECT_TRUE(a.messages().empty());
  EXPECT_EQ(offsetAfter(a), 1u);
  EXPECT_TRUE(a.pass.environ.symbolTree.contains(PlainSymbolKey{common::intern("fin")}));
}

TEST(CodeGenerate, TheSourceIsAskedForLinesOnlyAsTheWalkReachesThem) {
  const auto setup = nutSetup();
  const nut::NutOptions options = nut::defaultOptionsNut();
  const AsConfig<nut::Reg> config = nut::configNut(options);
  const auto [codeKeys, key] = assemblerFunctions(options, setup);
  const ASI<Instr> asi = assemblerInterface<Instr>();
  const std::vector<common::Bytes> lines =
      linesOf(" nop\nm .macro\n nop\n .endm\n m\nfin .end\n FOO\n BAR\n");
  LineTokenizer tokenizer(clang::Arch::ArchNut, "t.s", lines, lines);
  std::vector<std::int64_t> asked;
  const CodeGenResult<Instr> pass = codeGenerate(
      options, setup, isTemporary, codeKeys, key, config, asi, noHllDirectives<Instr>(), {}, "t.s",
      LineQueue([&]() -> std::optional<TokenizedLine> {
        std::optional<TokenizedLine> line = tokenizer.next();
        if (line)
          asked.push_back(line->linePositions.front().sourcePosition.posLine);
        return line;
      }));
  EXPECT_TRUE(pass.errors.empty());
  // The macro's body is read ahead of the walk; nothing after ".end" is.
  EXPECT_EQ(asked, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
}

// ---- Fill directives -------------------------------------------------------------

TEST(CodeGenerate, AlignPadsToTheNextMultipleAndRegistersTheAlignment) {
  const Assembled six = assemble(" .con 1,2,3,4,5,6\n .align 4\n");
  EXPECT_TRUE(six.messages().empty());
  const Fragment<Item>& f = six.section("code").sectionFragments.front();
  EXPECT_EQ(wordsOf(f), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(f.fragmentSize, 8u);
  EXPECT_EQ(f.fragmentAlign, Alignment{4});
  ASSERT_TRUE(std::holds_alternative<Data<Instr>>(f.fragmentNodes.back()));
  EXPECT_EQ(opCodes(f.fragmentNodes.back()).size(), 2u);

  const Assembled eight = assemble(" .con 1,2,3,4,5,6,7,8\n .align 4\n");
  EXPECT_EQ(eight.section("code").sectionFragments.front().fragmentSize, 8u);
  EXPECT_EQ(opCodes(eight.section("code").sectionFragments.front().fragmentNodes.back()).size(),
            0u);
}

TEST(CodeGenerate, FillDirectivesReportTheirErrors) {
  struct Case {
    std::string source;
    std::vector<std::string> messages;
    std::uint64_t size;
  };
  const std::vector<Case> cases = {
      {" .space 4\n .fillto 10\n", {}, 10},
      {" .space 12\n .fillto 10\n", {"2: .fillto cannot go backwards"}, 12},
      {"l .fillto l\n", {"1: .fillto need a solvable argument"}, 0},
      {" .space later\nlater\n", {"1: .space needs a solvable argument"}, 0},
      {" .space -1\n", {"1: .space does not accept negative size argument"}, 0},
      {" .space 2, x\n", {"1: fill pattern must be solvable"}, 0},
      {" .align x\n", {"1: .align need a solvable alignment value"}, 0},
      {" .align -2\n", {"1: .align does not accept negative argument"}, 0},
      {" .section z,bss\n .align 2, 5\n",
       {"2: non-zero fill pattern not allowed in BSS section"},
       0},
      {" .space 70000\n", {"1: .space reaches beyond the address space"}, 0},
      {" .space 65536\n", {}, 65536},
      {" .space 65535\n .con 1\n", {}, 65536},
      {" .space 65535\n .con 1, 2\n", {"2: code reaches beyond the address space"}, 65535},
      {" .space 65536\n nop\n", {"2: code reaches beyond the address space"}, 65536},
      {" .fillto 0x7fffffffffffffff\n", {"1: .fillto reaches beyond the address space"}, 0},
      {" .incbin \"no-such-file.bin\"\n",
       {"1: unable to read file 'no-such-file.bin': no-such-file.bin: cannot open: "
        "No such file or directory"},
       0},
      {" .align 0x4000000000000000\n .align 3\n", {}, 0},
      {" .align 0x4000000000000000\n .align 5\n",
       {"2: .align makes the alignment of the fragment exceed 64 bits"},
       0},
  };
  for (const Case& c : cases) {
    const Assembled a = assemble(c.source);
    EXPECT_EQ(a.messages(), c.messages) << c.source;
    std::uint64_t size = 0;
    for (const auto& s : a.pass.sections)
      size += s.sectionSize;
    EXPECT_EQ(size, c.size) << c.source;
  }
}

TEST(CodeGenerate, SpaceFillsWithTheValueUnderTheWordRange) {
  const Assembled a = assemble(" .section d,data\n .space 3, 7\n .space 1, 0x400\n");
  EXPECT_EQ(wordsOf(a.section("d")), (std::vector<std::int64_t>{7, 7, 7, -1}));
  ASSERT_EQ(a.reduced.errors.size(), 1u);
  EXPECT_EQ(a.reduced.errors.front().first.sourcePosition.posLine, 3);
}

// ---- Operands known to the assembler ---------------------------------------------------

nut::NutOptions jdaOptions() {
  nut::NutOptions options = nut::defaultOptionsNut();
  options._optJDA = true;
  return options;
}

// A number in the place of a relocated field is encoded by the field's
// relocation kind (or by the relocation operator written with it) under
// the kind's range; a kind that only the linker or the place of the word
// can compute refuses it. Each case is one line, in both mnemonic sets.
TEST(CodeReduction, NumbersAreEncodedAndRangeCheckedByTheirRelocationKinds) {
  struct Case {
    std::string hp;
    std::string jda;
    std::vector<std::int64_t> words;
    std::string message;
  };
  const std::string linkerOnly =
      "numeric operand not allowed here, expecting relocatable expression";
  const std::string tenBits = " is out of range, allowed range is -512 to 1023";
  const std::string sixteenBits = " is out of range, allowed range is -32768 to 65535";
  const std::vector<Case> cases = {
      // Low byte in bits 9..2 of the first word, high byte in the second.
      {"gosub 0x0a5c", "?ncxq 0x0a5c", {0x171, 0x028}, ""},
      {"golong 0x1234", "?ncgo 0x1234", {0x0d1, 0x04a}, ""},
      {"gsubc 0xffff", "?cxq 0xffff", {0x3fd, 0x3fd}, ""},
      {"golc -1", "?cgo -1", {0x3fd, 0x3ff}, ""},
      {"gosub 0x10000", "?ncxq 0x10000", {}, "value 65536" + sixteenBits},
      // A relative jump needs the place of its word.
      {"goto 5", "jnc 5", {}, "absolute value not allowed here"},
      {"gonc 0x100", "jnc 0x100", {}, "absolute value not allowed here"},
      {"goc .", "jc .", {0x007}, ""},
      {"ldi 1023", "ldi 1023", {0x130, 0x3ff}, ""},
      {"ldi -512", "ldi -512", {0x130, 0x200}, ""},
      {"ldi 1024", "ldi 1024", {}, "value 1024" + tenBits},
      {".con -1", ".con -1", {0x3ff}, ""},
      {".con -600", ".con -600", {}, "value -600" + tenBits},
      {".con 70000", ".con 70000", {}, "value 70000" + tenBits},
      // The relocation operators take their own kind.
      {"lc .nib1 0x1234", "ld@r .nib1 0x1234", {0x0d0}, ""},
      {"lc .nib3 0x1234", "ld@r .nib3 0x1234", {0x050}, ""},
      {"ldi .high8 0x1234", "ldi .high8 0x1234", {0x130, 0x012}, ""},
      {".con .low12 0x1234", ".con .low12 0x1234", {0x08d}, ""},
      {"ldi .low8 70000", "ldi .low8 70000", {}, "value 70000" + sixteenBits},
      {".con .fatsize 8", ".con .fatsize 8", {}, linkerOnly},
      // Kinds that only the linker computes.
      {".fat 0x0123", ".fat 0x0123", {}, linkerOnly},
      {".fatrpn 0x0123", ".fatrpn 0x0123", {}, linkerOnly},
      {"rxq 0x0123", "rxq 0x0123", {}, linkerOnly},
      {"rgo 0x0123", "rgo 0x0123", {}, linkerOnly},
  };
  for (const Case& c : cases)
    for (const auto& [line, options] :
         {std::pair{c.hp, nut::defaultOptionsNut()}, std::pair{c.jda, jdaOptions()}}) {
      const Assembled a = assemble(" " + line + "\n", "t.s", options);
      if (c.message.empty()) {
        EXPECT_TRUE(a.messages().empty()) << line;
        EXPECT_EQ(wordsOf(a.section("code")), c.words) << line;
      } else {
        EXPECT_EQ(a.messages(), std::vector<std::string>{"1: " + c.message}) << line;
      }
    }
}

// A plain number in a relocated field is encoded as soon as its item is
// placed, and the item is then its words alone; a number its kind refuses
// (out of range) and a symbol wait for the reduction, which reports the
// refusal in its turn. The words are those the reduction alone gives.
TEST(CodeGenerate, PlainNumbersAreEncodedWhenPlacedAndTheRestWaitsForReduction) {
  const Assembled a = assemble("lab\n .con 1, lab, 2000, -1\n ldi 5\n ldi lab\n ldi 1024\n");
  const std::string tenBits = " is out of range, allowed range is -512 to 1023";
  EXPECT_EQ(a.messages(), (std::vector<std::string>{"2: value 2000" + tenBits,
                                                    "5: value 1024" + tenBits}));
  EXPECT_EQ(wordsOf(a.section("code")),
            (std::vector<std::int64_t>{1, 0, 0, 0x3ff, 0x130, 5, 0x130, 0, 0x130, 0}));
  // What the pass hands to the reduction: "w" for words alone, "r" for a
  // relocation still to be encoded.
  const auto shape = [](const Item& item) {
    return std::holds_alternative<RelocationNode<Instr>>(item) ? "r" : "w";
  };
  std::vector<std::string> placed;
  for (const auto& s : a.pass.sections)
    for (const Fragment<Item>& f : s.sectionFragments)
      for (const Item& item : f.fragmentNodes) {
        if (const auto* data = std::get_if<Data<Instr>>(&item))
          for (const Item& element : data->elements)
            placed.push_back(shape(element));
        else if (opCodeCount(item) != 0)
          placed.push_back(shape(item));
      }
  EXPECT_EQ(placed, (std::vector<std::string>{"w", "r", "r", "w", "w", "r", "r"}));
}

// A symbol that stands for a number is encoded alike.
TEST(CodeReduction, SymbolsWithNumericValuesAreEncodedByTheirKinds) {
  const Assembled a = assemble("CLLCDE .equ 0x0a5c\n gosub CLLCDE\n ldi CLLCDE\n");
  EXPECT_EQ(a.messages(), std::vector<std::string>{"3: value 2652 is out of range, allowed "
                                                   "range is -512 to 1023"});
  EXPECT_EQ(wordsOf(a.section("code")).front(), 0x171);
}

// "." stands for the place where its line's item starts, as a label of the
// line would.
TEST(CodeGenerate, TheLocationCounterIsThePlaceOfTheLinesItem) {
  const Assembled a = assemble(" nop\n"
                               "wait goto .\n"
                               "here .equ .\n"
                               " goc wait\n"
                               " .con 1, ., .\n");
  EXPECT_TRUE(a.messages().empty());
  // The jumps reach their own word and the one before; the data words
  // are places, which the linker fills in their zero words.
  EXPECT_EQ(wordsOf(a.section("code")), (std::vector<std::int64_t>{0, 0x003, 0x3ff, 1, 0, 0}));
  const SymbolValue here = a.pass.environ.symbolTree.at(PlainSymbolKey{common::intern("here")});
  EXPECT_EQ(here.svValue, expr::Expr(expr::Reloc{SectionID{0}, FragmentID{0}, 2}));
  const Fragment<Item>& f = a.section("code").sectionFragments.front();
  std::vector<std::uint64_t> targets;
  for (const Item& item : f.fragmentNodes)
    if (const auto* data = std::get_if<Data<Instr>>(&item))
      for (const Item& element : data->elements)
        if (const auto* r = std::get_if<RelocationNode<Instr>>(&element))
          targets.push_back(r->relocations.front().relExpr.get<expr::Reloc>()->offset);
  EXPECT_EQ(targets, (std::vector<std::uint64_t>{3, 3}));
}

// A name alone is bound as it is inside a larger expression: a label, a
// local label and ".".
TEST(CodeGenerate, ANameAloneBindsAsItDoesInsideAnExpression) {
  const Assembled a = assemble("g nop\n"
                               "l1$ nop\n"
                               " .con g, g+0, l1$, 0+l1$, ., .+0\n");
  EXPECT_TRUE(a.messages().empty());
  // An unbound or unresolved word shows as -1.
  std::vector<std::int64_t> targets;
  for (const Item& item : a.section("code").sectionFragments.front().fragmentNodes)
    if (const auto* data = std::get_if<Data<Instr>>(&item))
      for (const Item& element : data->elements)
        if (const auto* r = std::get_if<RelocationNode<Instr>>(&element)) {
          const auto* at = r->relocations.front().relExpr.get<expr::Reloc>();
          targets.push_back(at ? static_cast<std::int64_t>(at->offset) : -1);
        }
  EXPECT_EQ(targets, (std::vector<std::int64_t>{0, 0, 1, 1, 2, 2}));
}

// ".unconditional" marks the next instruction only, past directive lines;
// arming it twice, or ending the fragment while it is armed, is reported.
TEST(CodeGenerate, UnconditionalMarksTheNextInstruction) {
  const Assembled a = assemble(" .unconditional\n"
                               "lab\n"
                               "two .equ 2\n"
                               " goc lab\n"
                               " goc lab\n");
  EXPECT_TRUE(a.messages().empty());
  std::vector<IAttr> jumps;
  for (const Item& item : a.section("code").sectionFragments.front().fragmentNodes)
    if (std::holds_alternative<OpWords<Instr>>(item) && !opCodes(item).empty())
      jumps.push_back(nodeAttr(sNode(item)));
  EXPECT_EQ(jumps, (std::vector<IAttr>{IAttr::IA_Uncond, IAttr::IA_Cond}));

  EXPECT_EQ(assemble(" .unconditional\n .unconditional\n nop\n").messages(),
            std::vector<std::string>{"2: already .unconditional"});
  EXPECT_EQ(assemble(" nop\n .section two\n .unconditional\n .section three\n nop\n").messages(),
            std::vector<std::string>{"2: section ends with active .unconditional"});
  EXPECT_EQ(assemble(" .unconditional\n").messages(),
            std::vector<std::string>{"0: section ends with active .unconditional"});
}

// The pass hands its own state to a line's entry: a rejected line between
// the arming and the instruction leaves ".unconditional" armed.
TEST(CodeGenerate, ARejectedLineLeavesTheArmedStateToTheNextInstruction) {
  for (const std::string rejected :
       {" a=0 zz", " nop 1", " ldi", " rtn z", " .con ((", " .vuze_timing_end 1", " .name"}) {
    const Assembled a = assemble(" .unconditional\nlab\n" + rejected + "\n goc lab\n goc lab\n");
    ASSERT_EQ(a.messages().size(), 1u) << rejected;
    EXPECT_TRUE(a.messages().front().starts_with("3: ")) << a.messages().front();
    std::vector<IAttr> jumps;
    for (const Item& item : a.section("code").sectionFragments.front().fragmentNodes)
      if (std::holds_alternative<OpWords<Instr>>(item) && !opCodes(item).empty())
        jumps.push_back(nodeAttr(sNode(item)));
    EXPECT_EQ(jumps, (std::vector<IAttr>{IAttr::IA_Uncond, IAttr::IA_Cond})) << rejected;
  }
}

// ---- Symbols and sections ---------------------------------------------------------

TEST(CodeGenerate, EquatesMayReferToLaterSymbols) {
  const Assembled a = assemble("x .equ y+1\n .con x\ny .equ 4\n");
  EXPECT_TRUE(a.messages().empty());
  EXPECT_EQ(wordsOf(a.section("code")), (std::vector<std::int64_t>{5}));
}

TEST(CodeGenerate, ReductionReportsCircularAndUndefinedSymbols) {
  const Assembled a = assemble("a .equ b\nb .equ a\n .con a\nc .equ nothere\n .con c\n");
  const std::vector<std::string> messages = a.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "2: circular expression related to symbol: a");
  EXPECT_TRUE(messages[1].starts_with("4: ")) << messages[1];
}

// Fragments shared out among threads reduce to the same items and the same
// errors, in the same order, as one reduction in order: the source's
// fragments hold resolved, relocated and failing items, and each run size
// splits them differently.
TEST(CodeReduction, FragmentsReducedInRunsGiveTheReductionInOrder) {
  std::string source;
  for (int i = 0; i < 6; ++i)
    source += " .section part" + std::to_string(i) + "\nl" + std::to_string(i) +
              " ldi l" + std::to_string(i) + "\n gonc l" + std::to_string((i + 1) % 6) +
              "\n .con 2000 + " + std::to_string(i) + "\n goto missing" + std::to_string(i) +
              "\n .con l" + std::to_string(i) + "\n";
  const Assembled a = assemble(source);
  const nut::NutOptions options = nut::defaultOptionsNut();
  const AsConfig<nut::Reg> config = nut::configNut(options);
  const auto inRuns = [&](std::size_t minimumItemsPerThread) {
    return reduceCode<Set>(config, nutSetup().disasmContext(options), LangStyle::AsmStyle,
                           a.pass.environ, a.pass.sections, minimumItemsPerThread);
  };
  // Each section's words, an unresolved one as -1, and its items that still
  // hold relocation requests.
  const auto described = [](const ReducedCode<Instr>& reduced) {
    std::vector<std::pair<std::vector<std::int64_t>, std::size_t>> sections;
    for (const Section<Item>& section : reduced.sections) {
      std::size_t relocated = 0;
      for (const Fragment<Item>& fragment : section.sectionFragments)
        for (const Item& item : fragment.fragmentNodes)
          relocated += std::holds_alternative<RelocationNode<Instr>>(item) ? 1 : 0;
      sections.emplace_back(wordsOf(section), relocated);
    }
    return sections;
  };
  const ReducedCode<Instr> inOrder = inRuns(std::numeric_limits<std::size_t>::max());
  ASSERT_EQ(described(inOrder), described(a.reduced));
  ASSERT_GE(inOrder.errors.size(), 6u);
  for (const std::size_t items : {1, 2, 5, 13}) {
    const ReducedCode<Instr> split = inRuns(items);
    EXPECT_EQ(described(split), described(inOrder)) << items;
    EXPECT_EQ(split.errors, inOrder.errors) << items;
  }
}

// A relocation node whose requests are partly encoded keeps the others, in
// their order and with their targets reduced, around the words the encoded
// ones wrote into; a request refused with a message stays as it came.
TEST(CodeReduction, ARelocationNodeKeepsTheRequestsItCannotEncodeInTheirOrder) {
  Assembled a = assemble(" .extern a, b\n .con a, b\n");
  Fragment<Item>& fragment = a.pass.sections.front().sectionFragments.front();
  const auto data = std::ranges::find_if(fragment.fragmentNodes, [](const Item& item) {
    return std::holds_alternative<Data<Instr>>(item);
  });
  ASSERT_NE(data, fragment.fragmentNodes.end());
  // The two elements' requests, their targets bound to the symbols.
  std::vector<RelocationExpr> symbols;
  for (const Item& element : std::get<Data<Instr>>(*data).elements)
    symbols.push_back(std::get<RelocationNode<Instr>>(element).relocations.front());
  ASSERT_EQ(symbols.size(), 2u);
  const auto at = [](RelocationExpr request, std::uint64_t offset, expr::Expr target) {
    request.relOffset = offset;
    request.relExpr = std::move(target);
    return request;
  };
  const RelocationExpr requests[] = {
      at(symbols[0], 0, symbols[0].relExpr), at(symbols[0], 1, expr::Value{7}),
      at(symbols[0], 2, expr::Value{2000}), at(symbols[1], 3, symbols[1].relExpr),
      at(symbols[0], 4, expr::Value{-1})};
  const Node<Instr> node = sNode(*data);
  *data = RelocationNode<Instr>{
      std::nullopt, {std::begin(requests), std::end(requests)},
      std::make_shared<const Item>(
          OpWords<Instr>{std::vector<expr::Expr>(5, expr::Expr(expr::Value{0})), node})};

  const nut::NutOptions options = nut::defaultOptionsNut();
  const ReducedCode<Instr> reduced =
      reduceCode<Set>(nut::configNut(options), nutSetup().disasmContext(options),
                      LangStyle::AsmStyle, a.pass.environ, a.pass.sections);
  // The symbols' targets as the reduction of the data item itself left them.
  std::vector<expr::Expr> targets;
  const auto& plain = a.reduced.sections.front().sectionFragments.front().fragmentNodes;
  const std::size_t index = static_cast<std::size_t>(data - fragment.fragmentNodes.begin());
  for (const Item& element : std::get<Data<Instr>>(plain[index]).elements)
    targets.push_back(std::get<RelocationNode<Instr>>(element).relocations.front().relExpr);
  ASSERT_EQ(targets.size(), 2u);
  ASSERT_EQ(reduced.errors.size(), 1u);
  EXPECT_EQ(reduced.errors.front().second,
            "value 2000 is out of range, allowed range is -512 to 1023");
  const auto relocated = std::ranges::find_if(
      reduced.sections.front().sectionFragments.front().fragmentNodes,
      [](const Item& item) { return std::holds_alternative<RelocationNode<Instr>>(item); });
  ASSERT_TRUE(relocated != reduced.sections.front().sectionFragments.front().fragmentNodes.end());
  const auto& kept = std::get<RelocationNode<Instr>>(*relocated);
  std::vector<std::uint64_t> offsets;
  for (const RelocationExpr& request : kept.relocations)
    offsets.push_back(request.relOffset);
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 2, 3}));
  EXPECT_EQ(kept.relocations[0].relExpr, targets[0]);
  EXPECT_EQ(kept.relocations[1].relExpr, expr::Expr(expr::Value{2000}));
  EXPECT_EQ(kept.relocations[2].relExpr, targets[1]);
  std::vector<std::int64_t> words;
  for (const expr::Expr& word : opCodes(*relocated))
    words.push_back(word.get<expr::Value>()->value);
  EXPECT_EQ(words, (std::vector<std::int64_t>{0, 7, 0, 0, 0x3ff}));
}

TEST(CodeGenerate, RtmodelKeepsItsFirstValue) {
  const Assembled a =
      assemble(" .rtmodel core, \"nut\"\n .rtmodel core, \"nut\"\n .rtmodel core, \"x\"\n");
  EXPECT_EQ(a.messages(),
            (std::vector<std::string>{"3: attempt to re-assign RT model attribute \"core\""}));
  ASSERT_EQ(a.pass.rtAttrs.size(), 1u);
  EXPECT_EQ(a.pass.rtAttrs.front().rtValue, "nut");
}

TEST(CodeGenerate, SectionDirectivesOpenFragmentsAndReportMisuse) {
  const Assembled a = assemble(" nop\n"
                               " .section bss\n"
                               " .section s,bss\n"
                               " .space 2\n"
                               "l .section s\n"
                               " .section code\n"
                               " rtn\n");
  EXPECT_EQ(a.messages(),
            (std::vector<std::string>{
                "2: section type by itself not allowed, either use 'bss,bss', or specify a "
                "different section name optionally with types",
                "5: section types mismatch, previously with type BSS, now type TEXT"}));
  const Section<Item>& s = a.section("s");
  EXPECT_EQ(s.sectionType, common::SectionType::BSS);
  ASSERT_EQ(s.sectionFragments.size(), 2u);
  EXPECT_EQ(s.sectionFragments[0].fragmentId, FragmentID{1});
  EXPECT_EQ(s.sectionFragments[1].fragmentId, FragmentID{2});
  EXPECT_EQ(s.sectionSize, 2u);
  // The label of the ".section" line stands at the end of the fragment
  // before, and its label node in the new one after its start.
  const SymbolValue l = a.pass.environ.symbolTree.at(PlainSymbolKey{common::intern("l")});
  const auto* at = l.svValue->get<expr::Reloc>();
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->fragment, FragmentID{1});
  EXPECT_EQ(at->offset, 2u);
  const Section<Item>& code = a.section("code");
  ASSERT_EQ(code.sectionFragments.size(), 2u);
  EXPECT_EQ(code.sectionSize, 2u);
  EXPECT_EQ(wordsOf(code), (std::vector<std::int64_t>{0, 0x3E0}));
}

// ---- Macros ------------------------------------------------------------------------

TEST(CodeGenerate, MacrosExpandWithDelimitedArgumentsAndTheirOwnScope) {
  const Assembled a = assemble("pair .macro a, b\n"
                               " .con \\a\n"
                               " .con \\b\n"
                               "done$ .endm\n"
                               " .argdelim <>\n"
                               " PAIR <1, 2>, 3\n"
                               " Pair 4, 5\n");
  EXPECT_TRUE(a.messages().empty());
  const Fragment<Item>& f = a.section("code").sectionFragments.front();
  EXPECT_EQ(wordsOf(f), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  std::size_t starts = 0;
  std::size_t ends = 0;
  for (const Item& item : f.fragmentNodes) {
    starts += std::holds_alternative<MacroStart<Instr>>(item);
    ends += std::holds_alternative<MacroEnd<Instr>>(item);
  }
  EXPECT_EQ(starts, 2u);
  EXPECT_EQ(ends, 2u);
  // The label of the ".endm" line is defined in each expansion's scope.
  EXPECT_EQ(a.pass.environ.uniqueContextStack.size(), 0u);
}

TEST(CodeGenerate, MacroMisuseIsReported) {
  struct Case {
    std::string source;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {" .endm\n", {"1: .endm outside .macro"}},
      {"nop .macro\n .endm\n", {"1: macro name not unique: nop"}},
      {"Copy .macro\n .endm\nCOPY .macro\n .endm\n", {"3: macro name not unique: COPY"}},
      {"`a.b` .macro\n nop\n .endm\n",
       {"1: macro name must use only plain identifier characters", "3: .endm outside .macro"}},
      {"m .macro\n nop\n", {"1: end of file while reading macro body"}},
      {"m .macro\nn .macro\n .endm\n", {"2: nested macro not allowed"}},
      {"m .macro x\n .con \\x\n .endm\n .argdelim <>\n m <1, 2\n",
       {"5: non-terminated delimiter argument: <>"}},
      {"m .macro x\n .endm\n .argdelim <>\n m <1, \"s\", 2>\n",
       {"4: unexpected string operand in delimited argument: \"s\""}},
      {"m .macro\n FOO\n .endm\n m\n m\n",
       {"4: unknown instruction: FOO", "5: unknown instruction: FOO"}},
      {"r .macro\n r\n .endm\n r\n", {"4: macro expansions nested deeper than 100 levels"}},
      // Two invocations of itself: still one message, and no 2^100 expansions.
      {"r .macro\n r\n r\n .endm\n r\n r\n",
       {"5: macro expansions nested deeper than 100 levels",
        "6: macro expansions nested deeper than 100 levels"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(assemble(c.source).messages(), c.messages) << c.source;
}

TEST(CodeGenerate, ExpansionsThatGrowWithoutBoundStopAtTheLineBudget) {
  // m0 is one line; every further macro invokes the one before ten times, so
  // m6 would expand to a million lines.
  std::string source = "m0 .macro\n nop\n .endm\n";
  for (int i = 1; i <= 6; ++i) {
    source += "m" + std::to_string(i) + " .macro\n";
    for (int k = 0; k < 10; ++k)
      source += " m" + std::to_string(i - 1) + "\n";
    source += " .endm\n";
  }
  source += " m6\n m5\n";
  const std::vector<std::string> messages = assemble(source).messages();
  // The 200000 nops also overflow the 65536 words of the address space,
  // which is reported once.
  ASSERT_EQ(messages.size(), 3u);
  const auto ending = [&](const std::string& text) {
    return std::count_if(messages.begin(), messages.end(),
                         [&](const std::string& m) { return m.ends_with(text); });
  };
  EXPECT_EQ(ending(": macro expansions give more than 200000 lines"), 2);
  EXPECT_EQ(ending(": code reaches beyond the address space"), 1);
}

TEST(CodeGenerate, EndInsideAnExpansionEndsOnlyTheExpansion) {
  const Assembled a = assemble("m .macro\n .con 1\n .end\n .con 2\n .endm\n m\n .con 3\n");
  EXPECT_TRUE(a.messages().empty());
  EXPECT_EQ(wordsOf(a.section("code")), (std::vector<std::int64_t>{1, 3}));
}

// ---- Shadows -----------------------------------------------------------------------

TEST(CodeGenerate, ShadowChecksReportTheirThreeProblems) {
  struct Case {
    std::string source;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {" .section a\n .shadow lb\nla nop\n .section b\n .shadow la\nlb nop\n",
       {"2: .shadow directives form a loop", "5: .shadow directives form a loop"}},
      {" .section a\nla nop\n .section b\n nop\n .section a\n .shadow la\n nop\n",
       {"6: .shadow cannot directly refer to a section with the same name"}},
      {" .section t\n .align 8\nlt nop\n nop\n nop\n nop\n .section f\n .align 4\n"
       " .shadow lt+2\n nop\n",
       {"9: alignment constraints makes it impossible for this .shadow to work"}},
      {" .section t\n .align 8\nlt nop\n nop\n nop\n nop\n .section f\n .align 4\n"
       " .shadow lt+4\n nop\n",
       {}},
      {" .section t\nlt nop\n nop\n nop\n .section f\n .align 4\n .shadow lt+2\n nop\n", {}},
      {" .section a\n .shadow la\nla nop\n",
       {"2: .shadow expression must refer to a location in another section"}},
      {" .section a\n .shadow 12\n nop\n",
       {"2: .shadow expression must refer to a section location"}},
      {" .section a\n .shadow x\n .shadow y\n nop\n",
       {"3: at most one .shadow directive can be used in a section"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> messages = assemble(c.source).messages();
    // Only the shadow texts matter here; the undefined targets of the last
    // case are reported by the reduction as well.
    std::erase_if(messages,
                  [](const std::string& m) { return m.find("shadow") == std::string::npos; });
    EXPECT_EQ(messages, c.messages) << c.source;
  }
}

// ---- Deep operands ------------------------------------------------------------------

// An operand of 100,000 operators: the pass, the reduction and the
// messages about it walk it without exhausting the stack.
TEST(CodeGenerate, AnOperandOfAHundredThousandOperatorsIsAssembled) {
  std::string resolved = " .con z";
  std::string unresolved = " .con u";
  for (int i = 0; i < 100000; ++i) {
    resolved += i % 2 ? "-z" : "+z";
    unresolved += "*u";
  }
  const Assembled a = assemble("z .equ 0\n" + resolved + "+1\n" + unresolved + "\n");
  EXPECT_EQ(wordsOf(a.section("code")).front(), 1);
  ASSERT_EQ(a.messages().size(), 1u);
  EXPECT_TRUE(a.messages().front().starts_with("3: ")) << a.messages().front().substr(0, 80);
}

TEST(CodeGenerate, ALongChainOfSymbolDefinitionsIsAnErrorNotACrash) {
  std::string source = "s0 .equ 1\n";
  for (int i = 1; i <= 2000; ++i)
    source += "s" + std::to_string(i) + " .equ s" + std::to_string(i - 1) + "+1\n";
  source += " .con s2000\n .con s100\n";
  const Assembled a = assemble(source);
  const std::vector<std::string> messages = a.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages.front().find("symbol definitions nested too deeply: "), std::string::npos);
  EXPECT_EQ(wordsOf(a.section("code")).back(), 101);
}

} // namespace
} // namespace vornale::translator::assembler

namespace vornale::translator::assembler {
namespace {

using NutItem = OpCode<target::nut::AsmInstrNut>;
using NutState = CGState<target::nut::AsmInstrNut>;

NutState stateWithCode() {
  NutState cg;
  cg.sections.emplace(
      defaultSectionName(),
      Section<NutItem>{
          SectionID{0}, defaultSectionName(), common::SectionType::TEXT, std::nullopt, {}, 0});
  return cg;
}

const common::SourcePos opened{common::Pos<>{"t.s", 7, 1}, " .section code"};

TEST(NewFragment, TheAlignmentIsTheLeastCommonMultipleOfTheRequests) {
  struct Case {
    std::deque<std::uint64_t> requests;
    std::uint64_t alignment;
  };
  const std::vector<Case> cases = {{{}, 0}, {{3}, 3}, {{4, 6}, 12}, {{0, 4}, 4}, {{0}, 0}};
  for (const Case& c : cases) {
    NutState cg = stateWithCode();
    cg.alignments = c.requests;
    const auto close = newFragment<target::nut::AsmInstrNut>(noAlign, FragmentID{5}, {}, 0,
                                                             defaultSectionName(), opened);
    SectionMap<target::nut::AsmInstrNut> sections = cg.sections;
    auto [next, closed] =
        close(std::move(cg), std::move(sections), {}, expr::Reloc{SectionID{0}, FragmentID{5}, 9});
    const Fragment<NutItem>& f = closed.at(defaultSectionName()).sectionFragments.front();
    EXPECT_EQ(f.fragmentAlign, Alignment{c.alignment});
    EXPECT_EQ(f.fragmentSize, 9u);
    EXPECT_TRUE(next.alignments.empty());
    EXPECT_EQ(next.codeAlignment, std::optional<Alignment>(noAlign));
  }
}

// What the end of a fragment queues is reported at the last modifier line,
// or at the line that opened the fragment when there was none.
TEST(NewFragment, EndOfFragmentMessagesTakeTheModifierOrTheOpeningPosition) {
  const common::SourcePos modifier{common::Pos<>{"t.s", 9, 1}, " .unconditional"};
  for (const std::optional<common::SourcePos>& last :
       {std::optional<common::SourcePos>{}, std::optional{modifier}}) {
    NutState cg = stateWithCode();
    cg.spLastModifier = last;
    cg.assemblerState.instrModifier = [](target::nut::AsmInstrNut i) { return i; };
    const auto close = newFragment<target::nut::AsmInstrNut>(noAlign, FragmentID{1}, {}, 0,
                                                             defaultSectionName(), opened);
    SectionMap<target::nut::AsmInstrNut> sections = cg.sections;
    auto [next, closed] =
        close(std::move(cg), std::move(sections), {}, expr::Reloc{SectionID{0}, FragmentID{1}, 0});
    ASSERT_EQ(next.errors.size(), 1u);
    EXPECT_EQ(next.errors.front(), (Diagnostic{last.value_or(opened),
                                               "modifier instruction at end of section fragment"}));
  }
}

} // namespace
} // namespace vornale::translator::assembler
