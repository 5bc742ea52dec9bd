// The assembler turns sources of tests/fixtures/gorvel into objects and
// list files; failed runs report their diagnostics in the exact format,
// write no output, keep the files that were there and never touch the
// source.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace gorvel_test {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fixturePath("gorvel");
const fs::path examples = checkoutPath("examples/gorvel");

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
  EXPECT_NE(listing.find(" 000d 3d901c         gosub   ENLCD\n"), std::string::npos) << listing;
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

TEST_F(Gorvel, RefusesANumberPastSixtyFourBitsAsWritten) {
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"\tldi 18446744073709551616", "18446744073709551616"},
      {"\tldi 18446744073709551621", "18446744073709551621"},
      {"\t.con 18446744073709551617", "18446744073709551617"},
      {"\t.con 99999999999999999999", "99999999999999999999"},
      {"x\t.equ 0x10000000000000005", "0x10000000000000005"},
      {"\tlc 0x1ffffffffffffffff", "0x1ffffffffffffffff"},
      {"\t.con -18446744073709551617", "18446744073709551617"},
      {"\tldi 1 + 2 * 18446744073709551616", "18446744073709551616"},
  };
  std::string source;
  std::string expected;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    source += lines[i].first + "\n";
    expected += "prog.s:" + std::to_string(i + 1) + ": the number " + lines[i].second +
                " does not fit in 64 bits\n\n" + lines[i].first + "\n\n";
  }
  EXPECT_EQ(errorsOf(source), expected + "Terminating due to errors\n");
}

// A character of a display text with no code that fits its word, or a
// byte that is no UTF-8, is refused at its line, where the character is
// named; nothing of it reaches the words.
TEST_F(Gorvel, RefusesDisplayTextCharactersThatHaveNoCodeForTheirWord) {
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"\t.messl \"A\u0200B\"",
       "character '\u0200' (U+0200) has no display code below the message end mark"},
      {"\t.text \"\u20AC\u0400\"", "character '\u20AC' (U+20AC) has no display code"},
      {"\t.name \"\u20AC\"", "character '\u20AC' (U+20AC) has no name code"},
      {"\t.text \"\U0001F600\"", "character '\U0001F600' (U+1F600) has no display code"},
      {"\t.text \"A\xE9\"", "invalid UTF-8 in string: byte 0xE9"},
  };
  std::string source;
  std::string expected;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    source += lines[i].first + "\n";
    // The line is shown with its byte that is no UTF-8 as U+FFFD.
    std::string shown = lines[i].first;
    if (const auto latin1 = shown.find('\xE9'); latin1 != std::string::npos)
      shown.replace(latin1, 1, "\uFFFD");
    expected += "prog.s:" + std::to_string(i + 1) + ": " + lines[i].second + "\n" + shown + "\n\n";
  }
  EXPECT_EQ(errorsOf(source), expected + "Terminating due to errors\n");
}

TEST_F(Gorvel, TakesTheWidestNumbersThatFitInSixtyFourBits) {
  // 2^64-1 is -1 in 64 bits; -2^63 + (2^63-1) + 2 is 1.
  const std::string listing =
      listingOf("top\t.equ 18446744073709551615\nlow\t.equ -9223372036854775808\n"
                "\t.con top, low + 9223372036854775807 + 2\n\tldi 0xffffffffffffffff & 0x3ff\n");
  const std::string expected =
      listed(1, "    ", "", "top\t.equ 18446744073709551615") +
      listed(2, "    ", "", "low\t.equ -9223372036854775808") +
      listed(3, "0000", "3ff001", "\t.con top, low + 9223372036854775807 + 2") +
      listed(4, "0002", "1303ff", "\tldi 0xffffffffffffffff & 0x3ff");
  EXPECT_EQ(listing.substr(0, expected.size()), expected);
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

// ---- Source names, include chains and pipes ------------------------------------------

// The errors of a run whose every line but the named ones assembles: each
// "file:line: unknown instruction: word", then the source line (empty for a
// line of an included file).
struct UnknownWord {
  std::string file;
  int line;
  std::string word;
  bool inMainFile = false;
};
std::string unknownWords(const std::vector<UnknownWord>& words) {
  std::string out;
  for (const UnknownWord& w : words)
    out += w.file + ":" + std::to_string(w.line) + ": unknown instruction: " + w.word + "\n" +
           (w.inMainFile ? "\t" + w.word : "") + "\n\n";
  return out + "Terminating due to errors\n";
}

TEST_F(Gorvel, NamesSourcesAndIncludesWithNonAsciiBytesAndTabsAsWritten) {
  // The preprocessor writes such names in its line markers with escapes.
  dir_.write("\xc3\x9c"
             "bung.s",
             "\tnop\n#include \"\xc3\xbc\tb.h\"\n\tfoo\n");
  dir_.write("\xc3\xbc\tb.h", "\tnop\n\tbar\n");
  const Outcome outcome = gorvel({"\xc3\x9c"
                                  "bung.s"});
  EXPECT_EQ(outcome.err, unknownWords({{"./\xc3\xbc\tb.h", 2, "bar"},
                                       {"\xc3\x9c"
                                        "bung.s",
                                        3, "foo", true}}));
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Gorvel, NumbersTheLinesOfNestedIncludesAfterEachReturn) {
  dir_.write("m.s", "#include \"a.h\"\n\tfoo1\n");
  dir_.write("a.h", "\tnop\n#include \"b.h\"\n\tfoo2\n");
  dir_.write("b.h", "#include \"c.h\"\n\n\tfoo3\n");
  dir_.write("c.h", "\tnop\n\tfoo4\n");
  const Outcome outcome = gorvel({"m.s"});
  EXPECT_EQ(outcome.err, unknownWords({{"./a.h", 3, "foo2"},
                                       {"./b.h", 3, "foo3"},
                                       {"./c.h", 2, "foo4"},
                                       {"m.s", 2, "foo1", true}}));
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Gorvel, FollowsALineDirectiveAroundAnInclude) {
  // The include returns to "renamed.s", a name no open file has.
  dir_.write("m.s", "\tnop\n#line 10 \"renamed.s\"\n#include \"a.h\"\n\tfoo\n");
  dir_.write("a.h", "\tnop\n");
  const Outcome outcome = gorvel({"m.s"});
  EXPECT_EQ(outcome.err, unknownWords({{"renamed.s", 11, "foo", true}}));
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Gorvel, ReportsAnErrorAfterALineDirectiveAtTheLineItGives) {
  const struct {
    std::string directive;
    std::string file;
    int line;
  } cases[] = {
      {"#line 500 \"other.s\"", "other.s", 501},
      {"#line 500", "prog.s", 501},
      {"#line 3", "prog.s", 4},
      {"#ifdef X\n\tnop\n#endif\n#line 3", "prog.s", 4},
      {"/* a comment\nover\nlines */\n#line 3", "prog.s", 4},
      // The directive runs on over two lines: its number is that of the
      // line after the second, as gcc numbers it.
      {"#line 9 /* a comment\nthat runs on */", "prog.s", 10},
      {"#line 9 \\\n \"other.s\"", "other.s", 10},
      // __LINE__ counts as gcc counts after a directive that runs on.
      {"#line 9 /* a comment\nthat runs on */\n\tnop\n#line __LINE__", "prog.s", 11},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorsOf("\tnop\n" + c.directive + "\n\tnop\n\tfoo\n"),
              unknownWords({{c.file, c.line, "foo", true}}))
        << c.directive;
}

// The preprocessor's own messages name the place a line directive gives,
// as gcc's do, with or without a file name, and after a directive that
// runs on over lines.
TEST_F(Gorvel, ReportsThePreprocessorsMessagesAtTheLineALineDirectiveGives) {
  dir_.write("stop.h", "#error inside\n");
  const struct {
    std::string directive;
    std::string line;
    std::string first; // the first line of standard error
  } cases[] = {
      {"#line 40 \"x.s\"", "#error stop", "x.s:40:2: error: stop"},
      {"#line 40", "#error stop", "prog.s:40:2: error: stop"},
      {"#line 40 \"x.s\"", "#warning hi", "x.s:40:2: warning: hi"},
      {"#line 40", "#warning hi", "prog.s:40:2: warning: hi"},
      {"#line 40 \"x.s\"", "#include \"nosuch.h\"",
       "x.s:40:10: fatal error: 'nosuch.h' file not found"},
      {"#line 40", "#include \"nosuch.h\"", "prog.s:40:10: fatal error: 'nosuch.h' file not found"},
      {"#line 40 \"x.s\"", "#if 1 +\n#endif", "x.s:40:8: error: expected value in expression"},
      {"#line 40", "#if 1 +\n#endif", "prog.s:40:8: error: expected value in expression"},
      {"#line 40 \"x.s\" /* a\n b */", "#error stop", "x.s:40:2: error: stop"},
      {"#line 40 \"x.s\"", "#include \"stop.h\"", "In file included from x.s:40:"},
  };
  for (const auto& c : cases) {
    const std::string source = " nop\n" + c.directive + "\n" + c.line + "\n nop\n";
    dir_.write("prog.s", source);
    const Outcome outcome = gorvel({"prog.s"});
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.first) << source;
    EXPECT_EQ(outcome.status, c.line.starts_with("#warning") ? 0 : 1) << source;
  }
}

// A line directive whose lines pass the largest number a line table row
// holds is refused at the line it starts on, however many lines it runs
// over, quoting that line, in a main file and in an included one alike. It
// stands where a word on that line would: after a source's own line marker
// in that marker's numbering, unless the preprocessor reaches the line with
// a marker of its own (nine lines or more after its last text), as gcc's
// does for a word there.
TEST_F(Gorvel, RefusesALineDirectiveWhoseLinesPassTheLargestNumberAtItsFirstLine) {
  const std::string refusal =
      ": line number out of range: the lines after the directive pass line 4294967295\n";
  const std::string skipped8 = "#if 0\n" + std::string(6, '\n') + "#endif\n";
  const std::string skipped11 = "#if 0\n" + std::string(9, '\n') + "#endif";
  const struct {
    std::string lines;
    std::string at; // place and quoted text
    // Whether the lines stand in an included file, r.h.
    bool included = false;
  } cases[] = {
      {"#line 4294967295", "prog.s:2" + refusal + "#line 4294967295\n"},
      {"#line 4294967295 /* a\n b */", "prog.s:2" + refusal + "#line 4294967295 /* a\n"},
      {"\n\n#line 4294967295 /* a\n b\n c */", "prog.s:4" + refusal + "#line 4294967295 /* a\n"},
      {"#line \\\n 4294967295", "prog.s:2" + refusal + "#line \\\n"},
      {"#line 4294967295 \\\n \"o.s\"", "prog.s:2" + refusal + "#line 4294967295 \\\n"},
      {"# 4294967295 \"q.s\"", "prog.s:2" + refusal + "# 4294967295 \"q.s\"\n"},
      {"#line 4294967295", "./r.h:2" + refusal + "#line 4294967295\n", true},
      // A source's own line marker, in the numbering of the line before.
      {"# 4294967295 \"q.s\"", "./r.h:2" + refusal + "# 4294967295 \"q.s\"\n", true},
      {"# 4294967295 \"q.s\" 1", "./r.h:2" + refusal + "# 4294967295 \"q.s\" 1\n", true},
      {"# 4294967295 \"q.s\" 2", "./r.h:2" + refusal + "# 4294967295 \"q.s\" 2\n", true},
      {"# 4294967295 \"q.s\" 1", "prog.s:2" + refusal + "# 4294967295 \"q.s\" 1\n"},
      {"# 42 \"o.h\"\n\n# 4294967295 \"q.s\"", "o.h:43" + refusal + "# 4294967295 \"q.s\"\n", true},
      {"# 42 \"o.h\"\n" + skipped8 + "# 4294967295 \"q.s\"",
       "./r.h:11" + refusal + "# 4294967295 \"q.s\"\n", true},
      {"#line 4294967295 /* a\n b */", "./r.h:2" + refusal + "#line 4294967295 /* a\n", true},
      {"\n\n#line \\\n 4294967295", "./r.h:4" + refusal + "#line \\\n", true},
      // The own marker at line 2, the directive at line 11 after eight
      // lines left out: at its line; after seven, at line 10, it is line 49
      // of other.s.
      {"# 42 \"other.s\"\n" + skipped8 + "#line 4294967295",
       "prog.s:11" + refusal + "#line 4294967295\n"},
      {"# 42 \"other.s\"\n#if 0\n" + std::string(5, '\n') + "#endif\n#line 4294967295",
       "other.s:49" + refusal + "#line 4294967295\n"},
      {"# 42 \"o.h\"\n" + skipped8 + "#line 4294967295",
       "./r.h:11" + refusal + "#line 4294967295\n", true},
      {"# 42 \"o.h\"\n\n#line 4294967295", "o.h:43" + refusal + "#line 4294967295\n", true},
      // After a group left out, and before one long enough for the
      // preprocessor to mark the line after it.
      {"#if 0\n#endif\n#line 4294967295", "prog.s:4" + refusal + "#line 4294967295\n"},
      {"#if 0\n#endif\n#line 4294967295", "./r.h:4" + refusal + "#line 4294967295\n", true},
      {"#line 4294967295\n" + skipped11, "prog.s:2" + refusal + "#line 4294967295\n"},
      {"#line 4294967295\n" + skipped11, "./r.h:2" + refusal + "#line 4294967295\n", true},
  };
  for (const auto& c : cases) {
    const std::string lines = " nop\n" + c.lines + "\n nop\n nop\n";
    if (c.included)
      dir_.write("r.h", lines);
    const std::string source = c.included ? " nop\n#include \"r.h\"\n nop\n" : lines;
    EXPECT_EQ(errorsOf(source), c.at + "\nTerminating due to errors\n") << lines;
  }
}

// So it is whatever stands on the line before: an instruction with or
// without an operand, a label alone or with an instruction, a directive, a
// comment, a macro's call; with the directive or a line marker, and with a
// listing, which is not written either.
TEST_F(Gorvel, RefusesALineDirectivePastTheLastLineWhateverStandsBeforeIt) {
  const std::string refusal =
      "prog.s:6: line number out of range: the lines after the directive pass line 4294967295\n";
  for (const std::string directive : {"#line 4294967295", "# 4294967295 \"prog.s\""})
    for (const std::string before :
         {" nop", " ldi 3", "L1:", "L1: nop", " .con 1", "; a comment", " rtn ; a comment", " m"})
      for (const bool listed : {false, true}) {
        const std::string source = "m .macro\n nop\n .endm\n .section CODE\n" + before + "\n" +
                                   directive + "\n nop\n nop\n";
        SCOPED_TRACE(source + (listed ? " with a listing" : ""));
        dir_.write("prog.s", source);
        std::vector<std::string> args{"prog.s"};
        if (listed)
          args.insert(args.begin(), {"--list-file", "prog.lst"});
        const Outcome outcome = gorvel(args);
        EXPECT_EQ(outcome.err, refusal + directive + "\n\nTerminating due to errors\n");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_FALSE(fs::exists(dir_ / "prog.o"));
        EXPECT_FALSE(fs::exists(dir_ / "prog.lst"));
      }
}

// After a refused line directive the lines keep their numbers, also where
// the preprocessor goes on in the refused numbering with a marker of its
// own: to reach a line far on, or back from an include.
TEST_F(Gorvel, KeepsTheLinesNumbersAfterARefusedLineDirective) {
  const std::string refused = ": line number out of range: the lines after the directive pass "
                              "line 4294967295\n#line 4294967295\n\n";
  const std::string farOn = "#line 4294967295\n" + std::string(11, '\n') + " bar\n";
  dir_.write("e.h", " nop\n");
  const struct {
    std::string source;
    std::string included; // r.h
    std::string errors;
  } cases[] = {
      {" nop\n" + farOn + " nop\n", "",
       "prog.s:2" + refused + "prog.s:14: unknown instruction: bar\n bar\n\n"},
      {" nop\n#line 4294967295\n#include \"e.h\"\n bar\n nop\n", "",
       "prog.s:2" + refused + "prog.s:4: unknown instruction: bar\n bar\n\n"},
      {" nop\n#include \"r.h\"\n nop\n", " nop\n" + farOn + "#include \"e.h\"\n baz\n",
       "./r.h:2" + refused + "./r.h:14: unknown instruction: bar\n\n\n" +
           "./r.h:16: unknown instruction: baz\n\n\n"},
      {" nop\n#include \"r.h\"\n baz\n", " nop\n# 4294967295 \"q.s\"\n bar\n nop\n",
       "./r.h:2: line number out of range: the lines after the directive pass line 4294967295\n"
       "# 4294967295 \"q.s\"\n\n./r.h:3: unknown instruction: bar\n\n\n"
       "prog.s:3: unknown instruction: baz\n baz\n\n"},
  };
  for (const auto& c : cases) {
    dir_.write("r.h", c.included);
    EXPECT_EQ(errorsOf(c.source), c.errors + "Terminating due to errors\n")
        << c.source << c.included;
  }
}

TEST_F(Gorvel, ListsEverySourceLineWithItsWordsAfterALineDirective) {
  // The lines after the directive are numbered as it says; the lines
  // through it are listed as lines 2 on.
  const struct {
    std::string directive;
    std::string listed;               // its lines as listed
    std::vector<std::string> numbers; // of the lines after it
    std::vector<std::string> options = {};
  } cases[] = {
      {"#line 500 \"other.s\"",
       "0002              #line 500 \"other.s\"\n",
       {"0500", "0501", "0502", "0503"}},
      {"#line 500", "0002              #line 500\n", {"0500", "0501", "0502", "0503"}},
      {"#line 3", "0002              #line 3\n", {"0003", "0004", "0005", "0006"}},
      {"#if 0\n nop\n#endif\n#line 3",
       "0002              #if 0\n"
       "0003               nop\n"
       "0004              #endif\n"
       "0005              #line 3\n",
       {"0003", "0004", "0005", "0006"}},
      {"#ifdef X\n#define M \\\n nop\n#line 20\n#endif",
       "0002              #ifdef X\n"
       "0003              #define M \\\n"
       "0004               nop\n"
       "0005              #line 20\n"
       "0020              #endif\n",
       {"0021", "0022", "0023", "0024"},
       {"-DX"}},
      {"#define E\n#ifdef X\nE\n#line 20\n#endif",
       "0002              #define E\n"
       "0003              #ifdef X\n"
       "0004              E\n"
       "0005              #line 20\n"
       "0020              #endif\n",
       {"0021", "0022", "0023", "0024"},
       {"-DX"}},
      {"/* a comment\n that closes here */ #line 9",
       "0002              /* a comment\n"
       "0003               that closes here */ #line 9\n",
       {"0009", "0010", "0011", "0012"}},
      {"#line 9 \\\n \"prog.s\"",
       "0002              #line 9 \\\n"
       "0003               \"prog.s\"\n",
       {"0009", "0010", "0011", "0012"}},
      {"#ifdef X\n#line 40\n nop\n#else\n#line 40\n#endif",
       "0002              #ifdef X\n"
       "0003              #line 40\n"
       "0004               nop\n"
       "0005              #else\n"
       "0006              #line 40\n"
       "0040              #endif\n",
       {"0041", "0042", "0043", "0044"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        listingOf("main: c=0 w\n" + c.directive + "\nfar: a=0 w\n rtn\n\nlast: nop\n", c.options),
        "0001  0000 04e    main: c=0 w\n" + c.listed + c.numbers[0] + "  0001 00e    far: a=0 w\n" +
            c.numbers[1] + "  0002 3e0     rtn\n" + c.numbers[2] + "\n" + c.numbers[3] +
            "  0003 000    last: nop\n\n" + summaryBox() + "Executable  (Text): 4 words\n")
        << c.directive;
}

// Shapes of groups left out, empty macros, includes and directives over
// several lines: each word's message at the line gcc gives it.
TEST_F(Gorvel, ReportsEachWordAtTheLineGccGivesIt) {
  dir_.write("a.h", " nop\n#line 6 /* x\n */\n bar\n");
  dir_.write("sh.h", "#pragma GCC system_header\n nop\n nop\n bar\n");
  const struct {
    std::string source;
    std::vector<UnknownWord> words;
  } cases[] = {
      {"#define E\n nop\n#if 0\n\n\n\n\n\n\n\n\n\n#endif\nE\n#line 13 /* x\n z */\n\tfoo\n",
       {{"prog.s", 13, "foo", true}}},
      {" nop\n#include \"a.h\"\n\tfoo\n", {{"./a.h", 6, "bar"}, {"prog.s", 3, "foo", true}}},
      {" nop\n# 500 \"other.s\"\n\tfoo\n", {{"other.s", 500, "foo", true}}},
      // A pragma the preprocessor does not know and a comment line are
      // passed over, as GNU as does.
      {" nop\n nop\n#pragma foo\n nop\n\tfoo\n# a comment\n#pragma weak z\n\tbar\n",
       {{"prog.s", 5, "foo", true}, {"prog.s", 8, "bar", true}}},
      // `#pragma GCC system_header` leaves the numbering of its file's
      // lines as it was.
      {" nop\n#include \"sh.h\"\n\tfoo\n", {{"./sh.h", 4, "bar"}, {"prog.s", 3, "foo", true}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorsOf(c.source), unknownWords(c.words)) << c.source;
}

// Each source line is listed once, with its own number as the directives
// give it and the words it made, an included file's words after the line
// that includes it.
TEST_F(Gorvel, ListsEachLineOnceWithTheWordsItMade) {
  dir_.write("one.h", " nop\n");
  dir_.write("nonl.h", " nop");
  const struct {
    std::string source;
    std::vector<std::string> options;
    std::string listed;
    int words;
  } cases[] = {
      {"/* c */ #line 12\n nop /* a\n b */\n\n\n\n\n\n\n\n nop /* a\n b */\n/* a\n b */ nop\n"
       "#line 21 // c\n#line 250 /* x\n z */\n nop\n nop\n nop\n",
       {},
       "0001              /* c */ #line 12\n"
       "0012  0000 000     nop /* a\n"
       "0013               b */\n"
       "0014\n0015\n0016\n0017\n0018\n0019\n0020\n"
       "0021  0001 000     nop /* a\n"
       "0022               b */\n"
       "0023              /* a\n"
       "0024  0002 000     b */ nop\n"
       "0025              #line 21 // c\n"
       "0021              #line 250 /* x\n"
       "0022               z */\n"
       "0250  0003 000     nop\n"
       "0251  0004 000     nop\n"
       "0252  0005 000     nop\n",
       6},
      {" nop\n#line 400\n#include \"one.h\"\n nop\n nop\n",
       {},
       "0001  0000 000     nop\n"
       "0002              #line 400\n"
       "0400              #include \"one.h\"\n"
       "    \\ 0001 000                nop\n"
       "0401  0002 000     nop\n"
       "0402  0003 000     nop\n",
       4},
      {" nop\n#ifdef X\n#line 20\n#endif\n#line 20\n\n nop\n",
       {},
       "0001  0000 000     nop\n"
       "0002              #ifdef X\n"
       "0003              #line 20\n"
       "0004              #endif\n"
       "0005              #line 20\n"
       "0020\n"
       "0021  0001 000     nop\n",
       2},
      {"#define F(a) nop\n#define G(a,b) nop\n#ifndef X\nl5: nop\n#define LN36 35\n#line LN36\n"
       " nop\n E\n#elif defined(X)\n F(\n )\n G(1,\n 2)\n#endif\n",
       {"-DX"},
       "0001              #define F(a) nop\n"
       "0002              #define G(a,b) nop\n"
       "0003              #ifndef X\n"
       "0004              l5: nop\n"
       "0005              #define LN36 35\n"
       "0006              #line LN36\n"
       "0007               nop\n"
       "0008               E\n"
       "0009              #elif defined(X)\n"
       "0010  0000 000     F(\n"
       "0011               )\n"
       "0012  0001 000     G(1,\n"
       "0013               2)\n"
       "0014              #endif\n",
       2},
      // An included file's words come right after its #include line, with
      // a #line and an empty line before it or without.
      {" nop\n#line 13\n nop\n\n#include \"one.h\"\n nop\n",
       {},
       "0001  0000 000     nop\n"
       "0002              #line 13\n"
       "0013  0001 000     nop\n"
       "0014\n"
       "0015              #include \"one.h\"\n"
       "    \\ 0002 000                nop\n"
       "0016  0003 000     nop\n",
       4},
      {" nop\n#include \"one.h\"\n nop\n",
       {},
       "0001  0000 000     nop\n"
       "0002              #include \"one.h\"\n"
       "    \\ 0001 000                nop\n"
       "0003  0002 000     nop\n",
       3},
      // After an include that ends without a line feed and a comment over
      // lines that ends in a word.
      {"#include \"nonl.h\"\n/* a\n b */ nop\n#include \"one.h\"\nl1: nop\nl2: nop\n",
       {},
       "0001              #include \"nonl.h\"\n"
       "    \\ 0000 000                nop\n"
       "0002              /* a\n"
       "0003  0001 000     b */ nop\n"
       "0004              #include \"one.h\"\n"
       "    \\ 0002 000                nop\n"
       "0005  0003 000    l1: nop\n"
       "0006  0004 000    l2: nop\n",
       5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(listingOf(c.source, c.options), c.listed + "\n" + summaryBox() +
                                                  "Executable  (Text): " + std::to_string(c.words) +
                                                  " words\n")
        << c.source;
}

TEST_F(Gorvel, ReadsASourceFromAPipeOnce) {
  useFixture("listing");
  dir_.write("bad.s", "\tnop\n\tfoo\n");
  const std::string gorvelPath = programDirectory() + "/gorvel";
  // The shell runs gorvel as "$0" on a pipe: /dev/stdin or a /dev/fd name.
  for (const std::string& form :
       {std::string("cat %s | \"$0\" %a /dev/stdin"), std::string("\"$0\" %a <(cat %s)")}) {
    const auto command = [&](const std::string& source, const std::string& args) {
      std::string c = form;
      c.replace(c.find("%s"), 2, source);
      c.replace(c.find("%a"), 2, args);
      return c;
    };
    const Outcome listed = dir_.runTool(
        "/bin/bash",
        {"-c", command("prog.s", "--no-list-header --list-file p.lst -o p.o"), gorvelPath});
    EXPECT_EQ(listed.err, "") << form;
    EXPECT_EQ(listed.status, 0) << form;
    EXPECT_EQ(dir_.read("p.lst"), "0001  0000 000    \tnop\n"
                                  "0002  0001 0ba11a \tc=a\tm\n"
                                  "0003  0003 3e0    \trtn\n"
                                  "\n" +
                                      summaryBox() + "Executable  (Text): 4 words\n")
        << form;

    const Outcome failed =
        dir_.runTool("/bin/bash", {"-c", command("bad.s", "-o b.o"), gorvelPath});
    const std::string err = std::regex_replace(failed.err, std::regex("/dev/fd/[0-9]+"), "PIPE");
    const std::string name = form.find("stdin") != std::string::npos ? "/dev/stdin" : "PIPE";
    EXPECT_EQ(err, unknownWords({{name, 2, "foo", true}})) << form;
    EXPECT_EQ(failed.status, 1) << form;
  }
}

// ---- Preprocessing beside the pass ------------------------------------------------

// Comment lines, more text than the preprocessor hands on ahead of the
// assembler at a time.
std::string commentLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i)
    lines += "; a comment that only takes room in the preprocessed text, line " +
             std::to_string(i) + "\n";
  return lines;
}

// The assembler reads the text while it is preprocessed; a preprocessing
// error late in the source still ends the run with clang's messages alone,
// whatever the assembler found before it, and keeps the earlier object.
TEST_F(Gorvel, APreprocessingFailureAfterAssemblerErrorsReportsOnlyThePreprocessor) {
  const int late = 20003;
  const struct {
    std::string failingLine;
    std::string messages;
  } cases[] = {
      {"#error stop here\n",
       "prog.s:" + std::to_string(late) + ":2: error: stop here\n#error stop here\n ^\n"},
      {"#include \"absent.h\"\n",
       "prog.s:" + std::to_string(late) +
           ":10: fatal error: 'absent.h' file not found\n#include \"absent.h\"\n" + spaces(9) +
           "^~~~~~~~~~\n"},
  };
  for (const auto& c : cases) {
    dir_.write("prog.o", "earlier object");
    dir_.write("prog.s", "\tfoo\n\tnop\n" + commentLines(late - 3) + c.failingLine + "\tbar\n");
    const Outcome outcome = gorvel({"-l", "prog.s"});
    EXPECT_EQ(outcome.err, c.messages + "1 error generated.\nTerminating due to errors\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(dir_.read("prog.o"), "earlier object");
    EXPECT_FALSE(dir_.exists("prog.lst"));
  }
}

// clang's warnings go out as it reports them, the assembler's messages
// after the whole source is read.
TEST_F(Gorvel, PreprocessorWarningsComeBeforeTheAssemblersErrors) {
  dir_.write("prog.s", "\tfoo\n" + commentLines(20000) + "#warning careful\n\tbar\n");
  const Outcome outcome = gorvel({"prog.s"});
  EXPECT_EQ(outcome.err,
            "prog.s:20002:2: warning: careful\n#warning careful\n ^\n"
            "1 warning generated.\n" +
                unknownWords({{"prog.s", 1, "foo", true}, {"prog.s", 20003, "bar", true}}));
  EXPECT_EQ(outcome.status, 1);
}

// An assembler that stops at `.end` reads no more of the text; the
// preprocessor still runs to the end of the source.
TEST_F(Gorvel, StopsAtEndWhileThePreprocessorRunsToTheEndOfTheSource) {
  const std::string start = "\tnop\n\t.end\n" + commentLines(20000);
  dir_.write("prog.s", start + "\tfoo\n");
  const Outcome assembled = gorvel({"prog.s"});
  EXPECT_EQ(assembled.err, "");
  EXPECT_EQ(assembled.status, 0);
  EXPECT_TRUE(dir_.exists("prog.o"));

  dir_.write("prog.s", start + "#error after the end\n");
  const Outcome failed = gorvel({"prog.s"});
  EXPECT_EQ(failed.err, "prog.s:20003:2: error: after the end\n#error after the end\n ^\n"
                        "1 error generated.\nTerminating due to errors\n");
  EXPECT_EQ(failed.status, 1);
}

// ---- Debug line table ------------------------------------------------------------------

// Runs an outside DWARF reader when it is installed: its output, and its
// standard error without the lines that only say the reader does not know
// the object's machine (llvm's "failed to compute relocation: Unknown" and
// "No available targets").
struct DwarfReading {
  std::string out;
  std::string otherWarnings;
};
std::optional<DwarfReading> readDwarf(const ScratchDirectory& dir, const std::string& tool,
                                      const std::vector<std::string>& args) {
  if (!fs::exists(tool))
    return std::nullopt;
  const Outcome outcome = dir.runTool(tool, args);
  EXPECT_EQ(outcome.status, 0) << tool << "\n" << outcome.err;
  DwarfReading reading{outcome.out, {}};
  const std::regex unknownMachine("failed to compute relocation: Unknown|No available targets are "
                                  "compatible|[Uu]nknown (machine|architecture)");
  std::istringstream lines(outcome.err);
  for (std::string line; std::getline(lines, line);)
    if (!std::regex_search(line, unknownMachine))
      reading.otherWarnings += line + "\n";
  return reading;
}

TEST_F(Gorvel, WritesALineTableThatBinutilsAndLlvmReadWithoutComplaint) {
  dir_.write("m.s", "\t.section code\n\tnop\n#include \"a.h\"\n\trtn\n");
  dir_.write("a.h", "\tnop\n\n\tc=a\tm\n");
  const Outcome outcome = gorvel({"-g", "m.s"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  // Rows (file, line, address in words): m.s line 2 at 0, a.h lines 1 and
  // 3 at 1 and 2 (c=a m takes two words), m.s line 4 at 4; the sequence
  // ends at 4, its last row's address.
  bool read = false;
  if (const auto objdump = readDwarf(dir_, "/usr/bin/objdump", {"--dwarf=decodedline", "m.o"})) {
    read = true;
    EXPECT_EQ(objdump->otherWarnings, "");
    // Row lines: file name, line (- for the end of a sequence), address.
    const std::regex row(R"((\S+)\s+(\d+|-)\s+(0|0x[0-9a-f]+)(\s.*)?)");
    std::vector<std::string> rows;
    std::istringstream lines(objdump->out);
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_match(line, m, row))
        rows.push_back(m[1].str() + ":" + m[2].str() + "@" + m[3].str());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"m.s:2@0", "./a.h:1@0x1", "./a.h:3@0x2", "m.s:4@0x4",
                                              "m.s:-@0x4"}))
        << objdump->out;
  }
  if (const auto llvm = readDwarf(dir_, "/usr/bin/llvm-dwarfdump-14", {"--debug-line", "m.o"})) {
    read = true;
    EXPECT_EQ(llvm->otherWarnings, "");
    EXPECT_EQ(llvm->out.find("warning"), std::string::npos) << llvm->out;
    // Row lines: address, line, column, file index, ISA, discriminator, flags.
    const std::regex row(R"(0x([0-9a-f]{16})\s+(\d+)\s+\d+\s+(\d+)\s.*)");
    std::vector<std::string> rows;
    std::istringstream lines(llvm->out);
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_match(line, m, row))
        rows.push_back(std::to_string(std::stoul(m[1].str(), nullptr, 16)) + ":" + m[2].str() +
                       "@file" + m[3].str());
    }
    // File 0 is m.s, the primary source; 1 ./a.h and 2 m.s in name order.
    EXPECT_EQ(rows, (std::vector<std::string>{"0:2@file2", "1:1@file1", "2:3@file1", "4:4@file2",
                                              "4:4@file2"}))
        << llvm->out;
    for (const std::string entry : {"file_names[  0]:\n           name: \"m.s\"",
                                    "file_names[  1]:\n           name: \"./a.h\"",
                                    "file_names[  2]:\n           name: \"m.s\""})
      EXPECT_NE(llvm->out.find(entry), std::string::npos) << entry << "\n" << llvm->out;
  }
  if (!read)
    GTEST_SKIP() << "neither objdump nor llvm-dwarfdump-14 is installed";
}

} // namespace
} // namespace gorvel_test
} // namespace vornale::e2e
