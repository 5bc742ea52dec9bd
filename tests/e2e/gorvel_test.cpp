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

} // namespace
} // namespace vornale::e2e
