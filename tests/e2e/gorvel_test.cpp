// The assembler turns sources of tests/fixtures/gorvel into objects and
// list files; failed runs report their diagnostics in the exact format,
// write no output, keep the files that were there and never touch the
// source.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "gorvel";
const fs::path examples =
    fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "gorvel";

std::string spaces(std::size_t n) { return std::string(n, ' '); }
std::string hashes(std::size_t n) { return std::string(n, '#'); }

// A line framed to 79 columns: "# " text padded " #".
std::string framed(const std::string& left, const std::string& right = {}) {
  return "# " + left + spaces(75 - left.size() - right.size()) + right + " #\n";
}

std::string summaryBox() {
  return hashes(26) + "\n#" + spaces(24) + "#\n# Memory sizes (decimal) #\n#" + spaces(24) + "#\n" +
         hashes(26) + "\n\n";
}

class Gorvel : public ::testing::Test {
protected:
  // The fixture's prog.s copied into the working directory.
  void useFixture(const std::string& name) {
    fs::copy_file(fixtures / name / "prog.s", dir_ / "prog.s");
  }

  Outcome gorvel(const std::vector<std::string>& args) const { return dir_.run("gorvel", args); }

  // The listing of a source that assembles without a message, without its
  // header.
  std::string listingOf(const std::string& source, const std::vector<std::string>& options = {}) {
    dir_.write("prog.s", source);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-l", "--no-list-header", "prog.s"});
    const Outcome outcome = gorvel(args);
    EXPECT_EQ(outcome.err, "") << source;
    EXPECT_EQ(outcome.status, 0) << source;
    return dir_.read("prog.lst");
  }

  // What a source that fails prints on standard error; it writes no object.
  std::string errorsOf(const std::string& source) {
    dir_.write("prog.s", source);
    fs::remove(dir_ / "prog.o");
    const Outcome outcome = gorvel({"prog.s"});
    EXPECT_EQ(outcome.status, 1) << source;
    EXPECT_FALSE(fs::exists(dir_ / "prog.o"));
    return outcome.err;
  }

  const ScratchDirectory dir_{"vornale-gorvel-"};
};

TEST_F(Gorvel, ListsSourceLinesWithAddressesWordsAndTheSizeSummary) {
  useFixture("listing");
  const Outcome outcome = gorvel({"-l", "prog.s"});
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "prog.o"));
  std::string listing = dir_.read("prog.lst");
  const std::regex date(
      R"(\d\d/(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)/\d{4}  \d\d:\d\d:\d\d)");
  EXPECT_TRUE(std::regex_search(listing, date)) << listing;
  listing = std::regex_replace(listing, date, "DD/Mon/YYYY  hh:mm:ss");
  const std::string expected = hashes(79) + "\n#" + spaces(77) + "#\n" +
                               framed("Vornale assembler for Hewlett-Packard Nut", "version 5.16") +
                               framed("", "DD/Mon/YYYY  hh:mm:ss") +
                               framed("Command line: -l prog.s") + "#" + spaces(77) + "#\n" +
                               hashes(79) + "\n\n" +
                               "0001  0000 000    \tnop\n"
                               "0002  0001 0ba11a \tc=a\tm\n"
                               "0003  0003 3e0    \trtn\n"
                               "\n" +
                               summaryBox() + "Executable  (Text): 4 words\n";
  EXPECT_EQ(listing, expected);
}

TEST_F(Gorvel, ListsWithoutHeaderAndNamesOutputsAfterTheSourceInTheCurrentDirectory) {
  fs::create_directory(dir_ / "src");
  fs::copy_file(fixtures / "listing" / "prog.s", dir_ / "src" / "prog.s");
  const Outcome outcome = gorvel({"-l", "--no-list-header", "src/prog.s"});
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "prog.o"));
  EXPECT_EQ(dir_.read("prog.lst").substr(0, 5), "0001 ");
  EXPECT_FALSE(fs::exists(dir_ / "src" / "prog.o"));

  fs::create_directory(dir_ / "out");
  fs::copy_file(fixtures / "listing" / "prog.s", dir_ / "noext");
  const Outcome named = gorvel({"-l", "-o", "out/x.o", "noext"});
  EXPECT_EQ(named.err, "");
  EXPECT_EQ(named.status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / "x.o"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "noext.lst"));
  EXPECT_FALSE(fs::exists(dir_ / "noext.o"));
}

TEST_F(Gorvel, ReportsAnUnknownInstructionAndKeepsTheEarlierObject) {
  useFixture("unknown");
  dir_.write("prog.o", "left from an earlier run");
  const std::string source = dir_.read("prog.s");
  const Outcome outcome = gorvel({"prog.s"});
  EXPECT_EQ(outcome.err,
            "prog.s:2: unknown instruction: foo\n\tfoo\n\nTerminating due to errors\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(dir_.read("prog.o"), "left from an earlier run");
  EXPECT_EQ(dir_.read("prog.s"), source);
}

TEST_F(Gorvel, ReportsAMissingOrDirectorySource) {
  fs::create_directory(dir_ / "adir");
  for (const std::string name : {"nothere.s", "adir"}) {
    const Outcome outcome = gorvel({name});
    EXPECT_EQ(outcome.err, fatalError("file does not exist: " + name));
    EXPECT_EQ(outcome.status, 1);
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "adir"));
}

TEST_F(Gorvel, PrintsTheFirstFiftyOfSixtyErrors) {
  useFixture("errors60");
  const Outcome outcome = gorvel({"prog.s"});
  std::string expected;
  for (int i = 1; i <= 50; ++i)
    expected += "prog.s:" + std::to_string(i) + ": unknown instruction: foo" + std::to_string(i) +
                "\n\tfoo" + std::to_string(i) + "\n\n";
  EXPECT_EQ(outcome.err, expected + "Terminating due to errors\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Gorvel, RefusesOutputsThatNameTheSource) {
  useFixture("listing");
  const std::string source = dir_.read("prog.s");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", "prog.s", "prog.s"},
        std::vector<std::string>{"--list-file=prog.s", "prog.s"},
        std::vector<std::string>{"-o", "./prog.s", "prog.s"}}) {
    const Outcome outcome = gorvel(args);
    EXPECT_NE(outcome.err.find("would overwrite the input file"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(dir_.read("prog.s"), source);
  }
  EXPECT_FALSE(fs::exists(dir_ / "prog.o"));
}

TEST_F(Gorvel, WritesObjectsThatBinutilsReadWithDebugInformation) {
  useFixture("program");
  const Outcome outcome = gorvel({"-g", "-l", "prog.s"});
  EXPECT_EQ(outcome.err, "");
  ASSERT_EQ(outcome.status, 0);
  const Outcome elf = dir_.runTool("/usr/bin/readelf", {"-h", "-S", "-s", "-r", "-W", "prog.o"});
  EXPECT_EQ(elf.err, "");
  EXPECT_EQ(elf.status, 0);
  for (const std::string expected : {"ELF32", "big endian", "REL (Relocatable file)", " entry",
                                     " table", " helper", "Relocation section"})
    EXPECT_NE(elf.out.find(expected), std::string::npos) << expected << "\n" << elf.out;
  const Outcome dwarf = dir_.runTool("/usr/bin/objdump", {"--dwarf=info", "prog.o"});
  EXPECT_EQ(dwarf.err, "");
  EXPECT_EQ(dwarf.status, 0);
  for (const std::string expected : {"DW_TAG_compile_unit", "version 5.16", "prog.s"})
    EXPECT_NE(dwarf.out.find(expected), std::string::npos) << expected << "\n" << dwarf.out;

  const Outcome plain = gorvel({"-o", "plain.o", "prog.s"});
  EXPECT_EQ(plain.status, 0);
  const Outcome plainElf =
      dir_.runTool("/usr/bin/readelf", {"-h", "-S", "-s", "-r", "-W", "plain.o"});
  EXPECT_EQ(plainElf.err, "");
  EXPECT_EQ(plainElf.status, 0);
}

// The listed line of a source line: line number, address (blank for a line
// without words), words (padded to two words) and the source text.
std::string listed(int line, const std::string& address, const std::string& words,
                   const std::string& text) {
  char number[8];
  std::snprintf(number, sizeof number, "%04d", line);
  return std::string(number) + "  " + address + " " + words + spaces(7 - words.size()) + text +
         "\n";
}

TEST_F(Gorvel, EncodesKnownAddressesOfTheDemoInTheCallLayout) {
  fs::copy_file(examples / "demo.s", dir_ / "demo.s");
  const Outcome outcome = gorvel({"-l", "--no-list-header", "demo.s"});
  EXPECT_EQ(outcome.err, "");
  ASSERT_EQ(outcome.status, 0);
  const std::string listing = dir_.read("demo.lst");
  // 0x0a5c: low byte 0x5c in bits 9..2 of the first word, high byte 0x0a
  // in the second; ENLCD 0x07f6 alike.
  EXPECT_NE(listing.find(" 171028 COUNT:  gosub   CLLCDE\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\\ 000f 3d901c "), std::string::npos) << listing;
}

TEST_F(Gorvel, EncodesKnownOperandsByTheirRelocationKindsInBothMnemonicSets) {
  const std::string hp =
      listingOf("\tgosub 0x0a5c\n\tgolong 0x1234\n\tlc .nib1 0x1234\n\tldi .high8 0x1234\n");
  const std::string jda = listingOf(
      "\t?ncxq 0x0a5c\n\t?ncgo 0x1234\n\tld@r .nib1 0x1234\n\tldi .high8 0x1234\n", {"--jda"});
  for (const auto& [listing, calls] :
       {std::pair{
            hp, std::vector<std::string>{"\tgosub 0x0a5c", "\tgolong 0x1234", "\tlc .nib1 0x1234"}},
        std::pair{jda, std::vector<std::string>{"\t?ncxq 0x0a5c", "\t?ncgo 0x1234",
                                                "\tld@r .nib1 0x1234"}}}) {
    const std::string expected =
        listed(1, "0000", "171028", calls[0]) + listed(2, "0002", "0d104a", calls[1]) +
        listed(3, "0004", "0d0", calls[2]) + listed(4, "0005", "130012", "\tldi .high8 0x1234");
    EXPECT_EQ(listing.substr(0, expected.size()), expected);
  }
}

TEST_F(Gorvel, ReportsKnownOperandsOutsideTheirKindsRangeOrPlace) {
  const std::string tenBits = " is out of range, allowed range is -512 to 1023";
  const std::string linkerOnly =
      "numeric operand not allowed here, expecting relocatable expression";
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"\tgoto 5", "absolute value not allowed here"},
      {"\tgonc 0x100", "absolute value not allowed here"},
      {"\tldi 1024", "value 1024" + tenBits},
      {"\t.con -600", "value -600" + tenBits},
      {"\t.con 70000", "value 70000" + tenBits},
      {"\t.fat 0x0123", linkerOnly},
      {"\trxq 0x0123", linkerOnly},
      {"\trgo 0x0123", linkerOnly},
  };
  std::string source;
  std::string expected;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    source += lines[i].first + "\n";
    expected +=
        "prog.s:" + std::to_string(i + 1) + ": " + lines[i].second + "\n" + lines[i].first + "\n\n";
  }
  EXPECT_EQ(errorsOf(source), expected + "Terminating due to errors\n");
}

TEST_F(Gorvel, UnconditionalMarksTheNextInstructionAndReportsMisuse) {
  const std::string listing = listingOf("\t.unconditional\nlab:\tgoc lab\n");
  EXPECT_NE(listing.find("007"), std::string::npos) << listing;
  EXPECT_EQ(errorsOf("\t.unconditional\n\t.unconditional\n\tnop\n"),
            "prog.s:2: already .unconditional\n\t.unconditional\n\nTerminating due to errors\n");
  EXPECT_EQ(errorsOf("\t.section one\n\tnop\n\t.unconditional\n\t.section two\n\tnop\n"),
            "prog.s:1: section ends with active .unconditional\n\t.section one\n\n"
            "Terminating due to errors\n");
}

TEST_F(Gorvel, TheLocationCounterIsThePlaceOfItsLine) {
  const std::string listing =
      listingOf("\tnop\nwait:\tgoto .\nx\t.equ .\n\tgoc x\n\t.con .\n\t.public x\n");
  // Both jumps go to their own word; the data word is the linker's.
  const std::string expected =
      listed(1, "0000", "000", "\tnop") + listed(2, "0001", "003", "wait:\tgoto .") +
      listed(3, "    ", "", "x\t.equ .") + listed(4, "0002", "007", "\tgoc x") +
      listed(5, "0003", "...", "\t.con .");
  EXPECT_EQ(listing.substr(0, expected.size()), expected);
  const Outcome symbols = dir_.runTool("/usr/bin/readelf", {"-s", "-W", "prog.o"});
  EXPECT_TRUE(std::regex_search(symbols.out, std::regex(R"( 00000002 +0 NOTYPE +GLOBAL .* x\n)")))
      << symbols.out;
}

TEST_F(Gorvel, ListsWordsThatTheLinkerFillsAsDots) {
  const std::string listing = listingOf("\t.extern ext\n\t.con ext, 7\n\tldi ext\n");
  const std::string expected = listed(1, "    ", "", "\t.extern ext") +
                               listed(2, "0000", "...007", "\t.con ext, 7") +
                               listed(3, "0002", "130...", "\tldi ext");
  EXPECT_EQ(listing.substr(0, expected.size()), expected);
}

} // namespace
} // namespace vornale::e2e
