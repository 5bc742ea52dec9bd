// What morkin links is what the source says: the README's HELLO module in
// pages at other addresses, a module page's memory that no page can hold,
// the function count of `.fatsize` in every page, FAT entries and one-word
// jumps that would leave their page, and the list file's "Defines:" values
// against the executable's symbol table.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace morkin_pages_test {
namespace {

namespace fs = std::filesystem;

// Later tests also take its parent_path() as the root of the checkout to reach tests/fixtures, so
// it has to stay a direct child of that root.
const fs::path examples = checkoutPath("examples");

// The last line of morkin's error output when a link is refused. The tests compare that output
// whole, so this text goes after the messages of a row, never before them.
const std::string terminating = "Terminating due to errors\n";

// The rules of hello.scm for a page memory from `start` to `end`: the
// header, the table and its end at the start, the tail eleven words before
// the page's last word, the checksum in that word.
std::string helloRules(std::uint64_t start, std::uint64_t end) {
  // Both offsets count from `start`, not from `end`, so they fit ranges of 0x1000 words. From
  // 0x8000 the tail takes 0x8ff4 to 0x8ffe and the checksum 0x8fff; from 0x1 the checksum falls on
  // 0x1000, which is still the range's last word.
  return fmt::format("(define memories\n"
                     "  '((memory HELLO (address (#x{:x} . #x{:x})) (position independent)\n"
                     "     (section (HEADER FAT FATEND #x{:x}) Code RPN (TAIL #x{:x}))\n"
                     "     (checksum #x{:x} hp41) (fill 0))))\n",
                     start, end, start, start + 0xFF4, start + 0xFFF);
}

// The README's module: hello.s (changed by `edit` when one is given),
// hypot.rpn, hello.moddesc.
class HelloModule : public ::testing::Test {
protected:
  // hypot.o is made here because no test changes it, while hello.s is left to the test's body. A
  // fatal failure in SetUp keeps googletest from running that body.
  void SetUp() override {
    fs::copy_file(examples / "morkin" / "hello.moddesc", scratch_ / "hello.moddesc");
    ASSERT_EQ(scratch_.run("quenlo", {(examples / "quenlo" / "hypot.rpn").string()}).status, 0);
  }

  // Assembles hello.s with each first text of `edits` replaced by the second.
  void assemble(const std::vector<std::pair<std::string, std::string>>& edits = {}) const {
    std::ifstream in(examples / "morkin" / "hello.s", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Edits apply in order, each to the text that the ones before it left, and each changes one
    // occurrence.
    for (const auto& [from, to] : edits) {
      const std::size_t at = source.find(from);
      // Without this check an edit whose text has gone from hello.s would leave the source as it
      // was, and the test would link something other than what it means to.
      ASSERT_NE(at, std::string::npos) << from;
      source.replace(at, from.size(), to);
    }
    scratch_.write("hello.s", source);
    const Outcome built = scratch_.run("gorvel", {"hello.s"});
    ASSERT_EQ(built.status, 0) << built.err;
  }

  // Links hello.o, and hypot.o unless `helloOnly`, into hello.mod.
  Outcome link(std::uint64_t start, std::uint64_t end, bool helloOnly = false) const {
    scratch_.write("hello.scm", helloRules(start, end));
    // The order matters to the erase below, which takes out the second argument, hypot.o.
    std::vector<std::string> args = {"hello.o",       "hypot.o", "hello.scm",
                                     "hello.moddesc", "-o",      "hello.mod"};
    if (helloOnly)
      args.erase(args.begin() + 1);
    return scratch_.run("morkin", args);
  }

  // Word `n` of the module's page, taken out by pendra.
  std::uint16_t pageWord(std::size_t n) const {
    // The three switches turn off the other outputs and leave the page itself, written as
    // HELLO.rom after the page's name. Each call runs pendra again, so hello.mod must have been
    // linked before.
    const Outcome taken = scratch_.run("pendra", {"--no-summary", "--no-extract-module-descriptor",
                                                  "--no-extract-module-export", "hello.mod"});
    EXPECT_EQ(taken.status, 0) << taken.err;
    const std::string rom = scratch_.read("HELLO.rom");
    // Word `n` takes bytes 2n and 2n+1, so word 3 needs a file of at least 8 bytes. 0xFFFF stands
    // for a word that is not there and equals none of the values the tests expect.
    if (rom.size() < 2 * n + 2)
      return 0xFFFF;
    // The high byte comes first: bytes 00 0d give 0x00d. The casts to unsigned char keep a byte of
    // 0x80 or more from being extended with its sign into the upper bits.
    return static_cast<std::uint16_t>((static_cast<unsigned char>(rom[2 * n]) << 8) |
                                      static_cast<unsigned char>(rom[2 * n + 1]));
  }

  // googletest builds a new fixture object for each test, so each row works in its own directory
  // and finds no hello.mod of an earlier row.
  ScratchDirectory scratch_{"morkin-pages-"};
};

// --- A page's memory ------------------------------------------------------------------

struct PageMemoryRow {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold nothing
  // but letters, digits and underscores.
  const char* name;
  std::uint64_t start;
  // The last address of the memory, itself included: a full page from 0x8000 ends at 0x8FFF.
  std::uint64_t end;
  // The memory's range as the refusal names it; empty where the page links.
  std::string refused;
  // Whether the page holds words only, with no relocation of 16 bits that
  // an address past 0xFFFF would make fail first: the header, the table's
  // end and the tail as constants, hello.s alone.
  bool wordsOnly = false;
};

// The rules still name FAT, Code and RPN, which have no words here. The eleven zeros of TAIL fill
// 0xFF4 to 0xFFE of the page, right up to the checksum word, and the 9 is the word that the test
// reads back.
const std::string wordsOnlySource = "        .section HEADER\n        .con    9, 0\n"
                                    "        .section FATEND\n        .con    0, 0\n"
                                    "        .section TAIL\n"
                                    "        .con    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n";

// HelloModule is already a googletest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PageMemory : public HelloModule, public ::testing::WithParamInterface<PageMemoryRow> {};

TEST_P(PageMemory, StartsOnAPageBoundaryAndEndsWithinItsPage) {
  const PageMemoryRow& row = GetParam();
  if (row.wordsOnly) {
    scratch_.write("hello.s", wordsOnlySource);
    ASSERT_EQ(scratch_.run("gorvel", {"hello.s"}).status, 0);
  } else {
    assemble();
  }
  // A words-only row also leaves hypot.o out, since its relocations could fail before the check of
  // the memory's range is reached.
  const Outcome linked = link(row.start, row.end, row.wordsOnly);
  if (row.refused.empty()) {
    // A link that succeeds must also be silent: both output texts are expected to be empty.
    expectOutcome(linked, "", "", 0);
    if (row.wordsOnly) {
      EXPECT_EQ(pageWord(0), 9);
      return;
    }
    // HELLO's entry: the table's first entry goes to word 0x00d of the page.
    EXPECT_EQ(pageWord(2), 0x000);
    // Words 0 and 1 are the header, so words 2 and 3 are the first entry. Page0 and Page8 expect
    // the same two words, because an entry holds a place within the page and not the address
    // 0x800d.
    EXPECT_EQ(pageWord(3), 0x00d);
    return;
  }
  expectOutcome(linked, "",
                "memory 'HELLO' at " + row.refused +
                    " cannot hold a module page: a page starts at a multiple of 0x1000 from 0 "
                    "to 0xf000 and ends within its 4096 words\n" +
                    terminating,
                1);
  // A refused link must not leave a module file behind.
  EXPECT_FALSE(scratch_.exists("hello.mod"));
}

// The rows that start at 0x1, 0x8001 and 0xF001 are 4096 words long but cross a page boundary.
// 0x10000 and 0xFFFF000 are multiples of 0x1000 with a full page behind them, so what refuses them
// is the upper limit of 0xf000 on the start.
INSTANTIATE_TEST_SUITE_P(
    Rows, PageMemory,
    ::testing::Values(
        PageMemoryRow{"Page0", 0x0, 0xFFF, ""}, PageMemoryRow{"Page8", 0x8000, 0x8FFF, ""},
        PageMemoryRow{"OneWordIn", 0x1, 0x1000, "0001-1000"},
        PageMemoryRow{"OneWordIntoPage8", 0x8001, 0x9000, "8001-9000"},
        PageMemoryRow{"PastTheAddressSpace", 0xF001, 0x10000, "f001-10000"},
        PageMemoryRow{"LastPageWordsOnly", 0xF000, 0xFFFF, "", true},
        PageMemoryRow{"PageAfterTheAddressSpace", 0x10000, 0x10FFF, "10000-10fff", true},
        PageMemoryRow{"LastPageOfTwentyEightBits", 0xFFFF000, 0xFFFFFFF, "ffff000-fffffff", true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The function count ---------------------------------------------------------------

class FatSize : public HelloModule, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(FatSize, CountsTheTwoFunctionsInEveryPage) {
  // The first edit swaps the count written by hand for one that the tools work out from label E;
  // the second puts E at the first word of FATEND, right behind the table's last entry.
  assemble({{"        .con    2               ; HELLO and HYPOT", "        .con    .fatsize E"},
            {"        .section FATEND\n", "        .section FATEND\nE:\n"}});
  const std::uint64_t start = GetParam();
  expectOutcome(link(start, start + 0xFFF), "", "", 0);
  // In the page at 0x8000 the header takes two words and the two entries four, so E lies at
  // 0x8006. The count must still be 2 there, as it is in page 0 with E at 0x0006.
  EXPECT_EQ(pageWord(1), 2);
}

// The start address in hex makes the test's name: At0, At8000 and Atf000.
INSTANTIATE_TEST_SUITE_P(Pages, FatSize, ::testing::Values(0x0, 0x8000, 0xF000),
                         [](const auto& info) { return fmt::format("At{:x}", info.param); });

// --- Targets in another page ------------------------------------------------------------

// P1's table holds an entry for F2, P1's code a one-word jump to FAR; both
// targets lie in section Code2.
const std::string twoPagesSource = "        .section HEADER\n"
                                   "        .con    9, 1\n"
                                   "        .section FAT\n"
                                   "        .fat    F2\n"
                                   "        .section FATEND\n"
                                   "        .con    0, 0\n"
                                   "        .section Code1\n"
                                   "        .name   \"F1\"\n"
                                   "F1:     goc     FAR\n"
                                   "        rtn\n"
                                   "        .section Code2\n"
                                   "        .name   \"F2\"\n"
                                   "F2:     rtn\n"
                                   "FAR:    rtn\n";

// The page names P1 and P2 are the memory names that every row's rules use, so one description
// serves all the rows.
const std::string twoPagesDescription =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ModFile FileFormat=\"MOD1\" Title=\"Two pages\" Version=\"1A\" PartNumber=\"\" "
    "Author=\"\" Copyright=\"\" License=\"\" Comments=\"\" Category=\"2\" Hardware=\"0\" "
    "MemoryModules=\"0\" XMemoryModules=\"0\">\n"
    "  <Page Name=\"P1\" Identity=\"P1\" Page=\"8\" PageGroup=\"0\" Bank=\"1\" BankGroup=\"0\" "
    "RAM=\"0\" WriteProtect=\"0\" FAT=\"1\"/>\n"
    "  <Page Name=\"P2\" Identity=\"P2\" Page=\"9\" PageGroup=\"0\" Bank=\"1\" BankGroup=\"0\" "
    "RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"/>\n"
    "</ModFile>\n";

struct OtherPageRow {
  const char* name;
  // The whole text of r.scm; the source and the module description stay the same from row to row.
  std::string rules;
  // The messages without the closing line, which the test adds. Empty means that the link
  // succeeds.
  std::string err;
};

class OtherPage : public ::testing::TestWithParam<OtherPageRow> {};

TEST_P(OtherPage, IsNoTargetOfATableEntryOrAOneWordJump) {
  ScratchDirectory scratch("morkin-other-page-");
  scratch.write("a.s", twoPagesSource);
  scratch.write("m.moddesc", twoPagesDescription);
  scratch.write("r.scm", GetParam().rules);
  ASSERT_EQ(scratch.run("gorvel", {"a.s"}).status, 0);
  const Outcome linked = scratch.run("morkin", {"a.o", "r.scm", "m.moddesc", "-o", "a.mod"});
  if (GetParam().err.empty()) {
    expectOutcome(linked, "", "", 0);
    return;
  }
  // The whole error text is compared, so a row with two refusals also fixes their order, and shows
  // that morkin goes on after the first to report the second.
  expectOutcome(linked, "", GetParam().err + terminating, 1);
  EXPECT_FALSE(scratch.exists("a.mod"));
}

// The offset is 0000 because `.fat F2` is the first thing in section FAT. Both failing rows start
// with this message.
const std::string fatEntryRefused = "symbol 'F2' referenced from section 'FAT' at offset 0000 in "
                                    "a.o: .fat directive must refer to something inside same "
                                    "memory page\n";

// With both memories given as 0 to 0xFFF, the jump to FAR would be short enough if Code2 starts
// P2: from 0x0008 to 0x0003. So the second row shows that the memory is compared, not just the
// distance. In the third row the goc lies at 0x8008, after six words of header, table and table
// end and two of name, and FAR at 0x9003, which gives 0xFFB, or 4091.
INSTANTIATE_TEST_SUITE_P(
    Rows, OtherPage,
    ::testing::Values(
        OtherPageRow{"SameMemory",
                     "(define memories\n"
                     "  '((memory P1 (address (#x0 . #xFFF)) (position independent)\n"
                     "     (section (HEADER FAT FATEND #x0) Code1 Code2) (fill 0))\n"
                     "    (memory P2 (address (#x0 . #xFFF)) (position independent)\n"
                     "     (section Other) (fill 0))))\n",
                     ""},
        OtherPageRow{"AnotherPageRelocatableMemory",
                     "(define memories\n"
                     "  '((memory P1 (address (#x0 . #xFFF)) (position independent)\n"
                     "     (section (HEADER FAT FATEND #x0) Code1) (fill 0))\n"
                     "    (memory P2 (address (#x0 . #xFFF)) (position independent)\n"
                     "     (section Code2) (fill 0))))\n",
                     fatEntryRefused +
                         "symbol 'FAR' referenced from section 'Code1' at offset 0002 in a.o: "
                         "page relocatable GO must occur inside same memory page\n"},
        // The jump is 0x1000 - 6 words long: out of its range.
        OtherPageRow{"AnotherFixedPage",
                     "(define memories\n"
                     "  '((memory P1 (address (#x8000 . #x8FFF))\n"
                     "     (section (HEADER FAT FATEND #x8000) Code1) (fill 0))\n"
                     "    (memory P2 (address (#x9000 . #x9FFF)) (section Code2) (fill 0))))\n",
                     fatEntryRefused +
                         "symbol 'FAR' referenced from section 'Code1' at offset 0002 in a.o: "
                         "value 4091 is out of range, allowed range is -64 to 63\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The list file's symbol values ----------------------------------------------------------

// Each "NAME = VALUE" under "Defines:" in the list file of the tavrel demo
// holds the value that nm reads from the executable.
TEST(ListFileDefines, GiveTheLinkedAddressOfTheExecutable) {
  // nm gives the second, independent reading of the symbol values, so without it there is nothing
  // to compare and the test is skipped rather than failed.
  if (!fs::exists("/usr/bin/nm"))
    GTEST_SKIP() << "binutils are not installed";
  ScratchDirectory scratch("morkin-defines-");
  for (const char* name : {"demo.s", "demo.scm", "demo.moddesc"})
    fs::copy_file(examples / "tavrel" / name, scratch / name);
  ASSERT_EQ(scratch.run("gorvel", {"-g", "demo.s"}).status, 0);
  // The list file and the executable come from the same run, so both describe the same placement
  // of the sections.
  expectOutcome(scratch.run("morkin", {"-g", "--list-file", "demo.map", "demo.o", "demo.scm",
                                       "demo.moddesc", "-o", "demo.elf"}),
                "", "", 0);
  const Outcome symbols = scratch.runTool("/usr/bin/nm", {"demo.elf"});
  ASSERT_EQ(symbols.status, 0) << symbols.err;

  const std::string list = scratch.read("demo.map");
  // Group 1 takes in all the lines of a block. The group inside it repeats and is therefore
  // non-capturing: a repeated capture would keep just its last line.
  const std::regex item(R"(Defines:\n((?:        \S+ = [0-9a-f]+\n)+))");
  const std::regex definition(R"(        (\S+) = ([0-9a-f]+)\n)");
  // If nothing matched, the loops would check nothing and pass; the check for main after them
  // makes sure that the list holds at least that value.
  for (auto block = std::sregex_iterator(list.begin(), list.end(), item);
       block != std::sregex_iterator(); ++block) {
    // A named copy, because the inner iterators point into this text and it has to outlive them.
    const std::string lines = (*block)[1];
    for (auto entry = std::sregex_iterator(lines.begin(), lines.end(), definition);
         entry != std::sregex_iterator(); ++entry) {
      const std::string name = (*entry)[1];
      const std::uint64_t value = std::stoull((*entry)[2], nullptr, 16);
      // nm writes address, type letter and name; the dot stands for the type. The line ends on
      // both sides make the whole name match, so `main` is not found inside a longer symbol.
      const std::regex row("(?:^|\n)([0-9a-f]+) . " + name + "\n");
      std::smatch found;
      ASSERT_TRUE(std::regex_search(symbols.out, found, row)) << name << "\n" << symbols.out;
      EXPECT_EQ(value, std::stoull(found[1], nullptr, 16)) << name;
    }
  }
  // main, at 0x0004, is the demo's one public symbol.
  EXPECT_NE(list.find("        main = 0004\n"), std::string::npos) << list;
}

// --- Every function in the summaries --------------------------------------------------------

// A page of XROM 7 whose header counts `count` functions and whose table
// holds an entry for each name, each function one `rtn` under its name.
std::string functionsSource(int count, const std::vector<std::string>& names) {
  // The count is a parameter of its own and not names.size(), so that a header can disagree with
  // its table.
  std::string source = fmt::format("        .section HEADER\n        .con 7, {}\n"
                                   "        .section FATEND\n        .con 0, 0\n",
                                   count);
  // Labels come from the index and not the name, so two functions named DUP still get the distinct
  // labels F0 and F1. Reopening FAT and Code in turn gives both sections the same order of
  // functions.
  for (std::size_t k = 0; k < names.size(); ++k)
    source += fmt::format("        .section FAT\n        .fat F{0}\n"
                          "        .section Code\n        .name \"{1}\"\nF{0}:     rtn\n",
                          k, names[k]);
  return source;
}

const std::string summaryHead = "XROM      Address   Kind        Function\n"
                                "------------------------------------------------\n";

struct SummaryRow {
  const char* name;
  int count;
  // In table order, which is also the order of the function numbers: the first is 07,00.
  std::vector<std::string> names;
  std::string warnings;
  // pendra's summary rows; the table starts at 0x8002, the code follows
  // the table's end.
  std::string rows;
  // The labels that the export file holds, in its order.
  std::vector<std::string> exported;
};

class FunctionSummary : public ::testing::TestWithParam<SummaryRow> {};

TEST_P(FunctionSummary, ListsEveryEntryAndWarnsOfSharedNamesAndAShortCount) {
  const SummaryRow& row = GetParam();
  ScratchDirectory scratch("morkin-summary-");
  scratch.write("f.s", functionsSource(row.count, row.names));
  fs::copy_file(examples.parent_path() / "tests" / "fixtures" / "morkin" / "rules.scm",
                scratch / "r.scm");
  fs::copy_file(examples.parent_path() / "tests" / "fixtures" / "morkin" / "mod.moddesc",
                scratch / "m.moddesc");
  ASSERT_EQ(scratch.run("gorvel", {"f.s"}).status, 0);
  // Shared names and a short count are warnings: the status stays 0 and f.mod is written for
  // pendra to read.
  expectOutcome(
      scratch.run("morkin", {"f.o", "r.scm", "m.moddesc", "-o", "f.mod", "--list-file", "f.map"}),
      "", row.warnings, 0);
  // With these two switches pendra still prints the summary and writes f.modexport, which the
  // checks below read, so this run has to come before them.
  expectOutcome(
      scratch.run("pendra", {"--no-extract-rom-pages", "--no-extract-module-descriptor", "f.mod"}),
      summaryHead + row.rows + "\n", "", 0);
  // The list file that morkin wrote must hold the same rows, character for character, as pendra's
  // summary.
  EXPECT_NE(scratch.read("f.map").find(row.rows), std::string::npos) << scratch.read("f.map");
  const std::string exported = scratch.read("f.modexport");
  const std::regex label("Label=\"([^\"]*)\"");
  std::vector<std::string> labels;
  for (auto it = std::sregex_iterator(exported.begin(), exported.end(), label);
       it != std::sregex_iterator(); ++it)
    labels.push_back((*it)[1]);
  EXPECT_EQ(labels, row.exported) << exported;
}

// Two entries take 0x8002 to 0x8005 and the table's end two words more, so the code starts at
// 0x8008. The name ABC takes three words, which puts its function at 0x800b; the one word of `rtn`
// and the name DEF put the next at 0x800f. A name of thirteen characters keeps all its words:
// 0x8008 + 13 is 0x8015, though twelve are read back.
INSTANTIATE_TEST_SUITE_P(
    Rows, FunctionSummary,
    ::testing::Values(
        SummaryRow{"Clean",
                   2,
                   {"ABC", "DEF"},
                   "",
                   "07,00     800b      MCODE       ABC\n"
                   "07,01     800f      MCODE       DEF\n",
                   {"ABC", "DEF"}},
        SummaryRow{"TwoEqualNames",
                   2,
                   {"DUP", "DUP"},
                   "warning: functions 07,00 and 07,01 share the name DUP (MCODE); the export "
                   "file keeps 07,01\n",
                   "07,00     800b      MCODE       DUP\n"
                   "07,01     800f      MCODE       DUP\n",
                   {"DUP"}},
        // Names are read back from at most 12 words.
        SummaryRow{"ThirteenCharacterNames",
                   2,
                   {"ABCDEFGHIJKLM", "ABCDEFGHIJKLN"},
                   "warning: functions 07,00 and 07,01 share the name ABCDEFGHIJKL (MCODE); the "
                   "export file keeps 07,01\n",
                   "07,00     8015      MCODE       ABCDEFGHIJKL\n"
                   "07,01     8023      MCODE       ABCDEFGHIJKL\n",
                   {"ABCDEFGHIJKL"}},
        // The calculator reaches the functions that the count gives.
        SummaryRow{"CountTwoWithThreeEntries",
                   2,
                   {"A", "B", "C"},
                   "warning: page 'DEMO' has 3 functions in its table, but its header counts 2\n",
                   "07,00     800b      MCODE       A\n"
                   "07,01     800d      MCODE       B\n",
                   {"A", "B"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Symbol values between objects ------------------------------------------------------------

struct SymbolValueRow {
  const char* name;
  // The definition of the public symbol S, and the word `.con S` gives in
  // another object; empty where gorvel refuses the definition with `err`.
  std::string definition;
  // Not looked at in rows with an `err`, which end before the link.
  int word;
  std::string err;
};

class PublicValue : public ::testing::TestWithParam<SymbolValueRow> {};

TEST_P(PublicValue, ReachesAnotherObjectAsTheSourceWroteIt) {
  const SymbolValueRow& row = GetParam();
  ScratchDirectory scratch("morkin-symbol-value-");
  // The definition is the second line of def.s, which is why a refusal is looked for at
  // "def.s:2:".
  scratch.write("def.s", "        .public S\n" + row.definition + "\n");
  scratch.write("use.s", "        .extern S\n"
                         "        .section HEADER\n        .con 7, 0\n"
                         "        .section FATEND\n        .con 0, 0\n"
                         "        .section Code\n        .con S\n");
  fs::copy_file(examples.parent_path() / "tests" / "fixtures" / "morkin" / "rules.scm",
                scratch / "r.scm");
  fs::copy_file(examples.parent_path() / "tests" / "fixtures" / "morkin" / "mod.moddesc",
                scratch / "m.moddesc");
  const Outcome defined = scratch.run("gorvel", {"def.s"});
  // A refused definition must fail in the assembler and leave no def.o, so that a value changed on
  // the way can't reach the linker.
  if (!row.err.empty()) {
    EXPECT_EQ(defined.status, 1);
    EXPECT_NE(defined.err.find("def.s:2:"), std::string::npos) << defined.err;
    EXPECT_NE(defined.err.find(row.err), std::string::npos) << defined.err;
    EXPECT_FALSE(scratch.exists("def.o"));
    return;
  }
  ASSERT_EQ(defined.status, 0) << defined.err;
  ASSERT_EQ(scratch.run("gorvel", {"use.s"}).status, 0);
  expectOutcome(scratch.run("morkin", {"def.o", "use.o", "r.scm", "m.moddesc", "-o", "u.mod"}), "",
                "", 0);
  ASSERT_EQ(scratch
                .run("pendra", {"--no-summary", "--no-extract-module-descriptor",
                                "--no-extract-module-export", "u.mod"})
                .status,
            0);
  // The code follows the header and the table's end: word 4.
  const std::string rom = scratch.read("DEMO.rom");
  // Word 4 is bytes 8 and 9, so the file must have at least ten bytes before they are read.
  ASSERT_GE(rom.size(), 10u);
  EXPECT_EQ((static_cast<unsigned char>(rom[8]) << 8) | static_cast<unsigned char>(rom[9]),
            row.word);
}

// 0x100000005 cut to 32 bits would be 5 and look just like the first row, so it has to be refused.
// -3 arrives as a ten-bit word: 0x400 - 3 is 0x3FD.
INSTANTIATE_TEST_SUITE_P(
    Rows, PublicValue,
    ::testing::Values(SymbolValueRow{"Five", "S       .equ    5", 0x005, ""},
                      SymbolValueRow{
                          "PastThirtyTwoBits", "S       .equ    0x100000005", 0,
                          "value 4294967301 of symbol 'S' does not fit an object file's symbol"},
                      SymbolValueRow{"MinusThree", "S       .equ    -3", 0x3FD, ""},
                      SymbolValueRow{"LabelPastTheAddressSpace", "S       .equlab 0x10000", 0,
                                     "label 'S' at 65536 is outside the address space 0 to 65535"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Names longer than the tools read back -----------------------------------------------------

struct NameLengthRow {
  const char* name;
  std::string text;
  std::string err;
};

class NameLength : public ::testing::TestWithParam<NameLengthRow> {};

TEST_P(NameLength, WarnsAtTheLineOfANamePastTwelveCharacters) {
  ScratchDirectory scratch("gorvel-name-length-");
  // Kept apart because the warning repeats the source line as it was written; the text is used
  // both for n.s and for the expected output.
  const std::string line = "        .name   \"" + GetParam().text + "\"\n";
  scratch.write("n.s", "        .section Code\n" + line + "F:      rtn\n");
  const std::string err =
      GetParam().err.empty() ? "" : "n.s:2: Warning: " + GetParam().err + "\n" + line + "\n";
  expectOutcome(scratch.run("gorvel", {"n.s"}), "", err, 0);
  // The long name is a warning only, so the object file is still written.
  EXPECT_TRUE(scratch.exists("n.o"));
}

// The two rows sit on either side of the limit: twelve characters pass in silence, the thirteenth
// brings the warning.
INSTANTIATE_TEST_SUITE_P(
    Rows, NameLength,
    ::testing::Values(NameLengthRow{"Twelve", "ABCDEFGHIJKL", ""},
                      NameLengthRow{"Thirteen", "ABCDEFGHIJKLM",
                                    "name \"ABCDEFGHIJKLM\" has 13 characters; the module tools "
                                    "read back only the first 12"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Code that runs on past a piece that the section continues later ---------------------------

struct PieceEndRow {
  const char* name;
  std::string last; // the last line of the first piece of Code
  bool reopened;    // whether Code is opened again after Other
  // Whether the line in `last` is expected to bring the warning.
  bool warned;
};

class PieceEnd : public ::testing::TestWithParam<PieceEndRow> {};

TEST_P(PieceEnd, WarnsAtALastInstructionThatCanRunOnWhenTheSectionOpensAgain) {
  const PieceEndRow& row = GetParam();
  ScratchDirectory scratch("gorvel-piece-end-");
  std::string source = "        .section Code\nF1:     c=0 x\n" + row.last + "\n" +
                       "        .section Other\n        .con 0x155\n";
  // The reopened piece starts with an ordinary instruction, one that code running past the end of
  // the first piece would be meant to reach.
  if (row.reopened)
    source += "        .section Code\n        c=c+1 x\n        c=c+1 x\n        rtn\n";
  scratch.write("p.s", source);
  const std::string err =
      row.warned ? "p.s:3: Warning: execution can run on past the end of this piece of section "
                   "'Code': the piece that a later .section Code opens need not follow it\n" +
                       row.last + "\n\n"
                 : "";
  expectOutcome(scratch.run("gorvel", {"p.s"}), "", err, 0);
  EXPECT_TRUE(scratch.exists("p.o"));
}

// A conditional jump runs on when it is not taken, and a call comes back to the word after it, so
// both warn like the increment. `rtn` and `goto` never reach the next word, and `.con` is data,
// not an instruction. With no later piece the increment stays silent too.
INSTANTIATE_TEST_SUITE_P(
    Rows, PieceEnd,
    ::testing::Values(PieceEndRow{"AnIncrementThenReopened", "        c=c+1 x", true, true},
                      PieceEndRow{"AReturnThenReopened", "        rtn", true, false},
                      PieceEndRow{"AnIncrementNeverReopened", "        c=c+1 x", false, false},
                      PieceEndRow{"AGotoThenReopened", "        goto F1", true, false},
                      PieceEndRow{"AConditionalJumpThenReopened", "        goc F1", true, true},
                      PieceEndRow{"ACallThenReopened", "        gosub F1", true, true},
                      PieceEndRow{"DataThenReopened", "        .con 7", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace morkin_pages_test
} // namespace vornale::e2e
