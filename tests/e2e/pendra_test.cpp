// The module tool takes module files apart into descriptions, export files
// and ROM page files, and builds module files from a description and ROM
// page files; failed runs report exact texts and keep every file that
// existed before them.

#include "module_pages.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vornale::e2e {
namespace {

namespace fs = std::filesystem;

const std::string usageText =
    "either give a single .mod file for exporting meta data, or provide a .moddesc module "
    "description together with .rom files to put together a module";

std::string fatal(const std::string& text) {
  return "fatal error: " + text + "\nTerminating due to errors\n";
}

const std::string summaryOfFatPage = "XROM      Address   Kind        Function\n" +
                                     std::string(48, '-') +
                                     "\n"
                                     "05,00     8020      MCODE       DEMO\n"
                                     "05,01     8030      MCODE       HI\n"
                                     "\n";

class Pendra : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vornale-pendra-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) const {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool exists(const std::string& name) const { return fs::exists(dir_ / name); }

  // Every regular file under the directory with its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      if (entry.is_regular_file())
        out[fs::relative(entry.path(), dir_).string()] = read(fs::relative(entry.path(), dir_));
    return out;
  }

  Outcome pendra(const std::vector<std::string>& args) const {
    return runIn(dir_.string(), "pendra", args);
  }

  // A module built from two pages under src/, taken apart and built again.
  void roundTrip(const std::string& format, const std::string& moduleName) {
    write("src/game.moddesc", description(format, {"MAIN", "A/B"}));
    write("src/p1.rom", romBytes(fatPage()));
    write("src/p2.rom", romBytes(plainPage()));
    expectOutcome(pendra({"src/p1.rom", "src/game.moddesc", "src/p2.rom"}), "", "", 0);
    ASSERT_TRUE(exists("game.mod"));
    fs::rename(dir_ / "game.mod", dir_ / moduleName);
    const std::string built = read(moduleName);
    EXPECT_EQ(built.substr(0, 4), format);

    expectOutcome(pendra({moduleName}), summaryOfFatPage, "", 0);
    EXPECT_EQ(read("MAIN.rom"), read("src/p1.rom"));
    EXPECT_EQ(read("A_B.rom"), read("src/p2.rom"));
    EXPECT_TRUE(exists("game.modexport"));
    fs::remove(dir_ / moduleName);

    expectOutcome(pendra({"game.moddesc", "MAIN.rom", "A_B.rom"}), "", "", 0);
    EXPECT_EQ(read("game.mod"), built);
  }

  static void expectOutcome(const Outcome& actual, const std::string& out, const std::string& err,
                            int status) {
    EXPECT_EQ(actual.out, out);
    EXPECT_EQ(actual.err, err);
    EXPECT_EQ(actual.status, status);
  }

  fs::path dir_;
};

TEST_F(Pendra, MOD1ModuleTakenApartGivesItsPagesAndBuildsTheSameBytes) {
  roundTrip("MOD1", "game.mod");
}

TEST_F(Pendra, MOD2ModuleTakenApartGivesItsPagesAndBuildsTheSameBytes) {
  roundTrip("MOD2", "game.mod2");
}

TEST_F(Pendra, OutputFormatOptionChoosesTheFormatButNotTheName) {
  write("x.moddesc", description("MOD1", {"MAIN"}));
  write("p.rom", romBytes(fatPage()));
  expectOutcome(pendra({"--output-format", "mod2", "x.moddesc", "p.rom"}), "", "", 0);
  EXPECT_EQ(read("x.mod").substr(0, 4), "MOD2");
}

TEST_F(Pendra, ChecksumReportComesBeforeTheSummaryAndNamesBadPages) {
  write("x.moddesc", description("MOD1", {"MAIN", "B"}));
  Words bad = plainPage();
  bad[4095] ^= 1;
  write("a.rom", romBytes(fatPage()));
  write("b.rom", romBytes(bad));
  expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom"}), "", "", 0);
  expectOutcome(pendra({"-c", "--summary", "x.mod"}),
                "Page 1 - ok\nPage 2 - bad\n" + summaryOfFatPage, "", 0);
  expectOutcome(pendra({"--verify-checksums", "--extract-rom-pages", "x.mod"}),
                "Page 1 - ok\nPage 2 - bad\n", "", 0);
}

TEST_F(Pendra, SelectedOutputsOnly) {
  write("x.moddesc", description("MOD1", {"MAIN"}));
  write("a.rom", romBytes(fatPage()));
  expectOutcome(pendra({"x.moddesc", "a.rom"}), "", "", 0);
  fs::remove(dir_ / "x.moddesc");
  fs::remove(dir_ / "a.rom");
  expectOutcome(pendra({"--summary", "x.mod"}), summaryOfFatPage, "", 0);
  EXPECT_EQ(snapshot().size(), 1u);
  expectOutcome(pendra({"--extract-rom-pages", "--no-extract-module-export", "x.mod"}), "", "", 0);
  EXPECT_TRUE(exists("MAIN.rom"));
  EXPECT_FALSE(exists("x.modexport"));
  EXPECT_FALSE(exists("x.moddesc"));
  expectOutcome(pendra({"--no-summary", "--no-extract-rom-pages", "x.mod"}), "", "", 0);
  EXPECT_TRUE(exists("x.modexport"));
  EXPECT_TRUE(exists("x.moddesc"));
}

TEST_F(Pendra, ModuleWithoutFunctionsHasNoSummary) {
  write("x.moddesc", description("MOD1", {"MAIN"}));
  write("a.rom", romBytes(plainPage()));
  expectOutcome(pendra({"x.moddesc", "a.rom"}), "", "", 0);
  expectOutcome(pendra({"--summary", "x.mod"}), "no XROM summary possible\n", "", 0);
}

TEST_F(Pendra, OutputNamesComeFromTheModuleOrTheExportOption) {
  write("x.moddesc", description("MOD2", {"MAIN", "A/B", "LIB.v2"}));
  write("a.rom", romBytes(fatPage()));
  write("b.rom", romBytes(plainPage()));
  write("c.rom", romBytes(plainPage()));
  expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom", "c.rom"}), "", "", 0);
  fs::create_directories(dir_ / "dir/sub");
  fs::rename(dir_ / "x.mod", dir_ / "dir/sub/Game.MOD2");
  for (const char* name : {"x.moddesc", "a.rom", "b.rom", "c.rom"})
    fs::remove(dir_ / name);

  expectOutcome(pendra({"--no-summary", "dir/sub/Game.MOD2"}), "", "", 0);
  const std::vector<std::string> expected = {"A_B.rom", "Game.moddesc", "Game.modexport",
                                             "LIB.rom", "MAIN.rom",     "dir/sub/Game.MOD2"};
  std::vector<std::string> names;
  for (const auto& [name, bytes] : snapshot())
    names.push_back(name);
  EXPECT_EQ(names, expected);

  fs::create_directories(dir_ / "out");
  expectOutcome(
      pendra({"--no-summary", "--no-extract-rom-pages", "-e", "out/base.txt", "dir/sub/Game.MOD2"}),
      "", "", 0);
  EXPECT_TRUE(exists("out/base.moddesc"));
  EXPECT_TRUE(exists("out/base.modexport"));
}

TEST_F(Pendra, WrongInputSetsAreRefusedBeforeAnythingIsRead) {
  write("a.mod", "not a module");
  const struct {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"b.rom", "a.mod"}, usageText},
      {{"desc.moddesc"}, usageText},
      {{"a.moddesc", "b.MODDESC", "p.rom"}, usageText},
      {{"archive.mod.bak"}, usageText},
      {{"x.moddesc", "a.rom", "notes.txt", "b.bin"}, "unexpected extra files: notes.txt b.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    expectOutcome(pendra(c.args), "", fatal(c.text), 1);
  }
  EXPECT_EQ(snapshot().size(), 1u);
}

TEST_F(Pendra, PageCountMustMatchTheDescription) {
  write("x.moddesc", description("MOD1", {"A", "B"}));
  write("a.rom", romBytes(plainPage()));
  write("b.rom", romBytes(plainPage()));
  expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom", "c.rom"}), "",
                fatal("module wants 2, but you specified 3 .rom files"), 1);
  expectOutcome(pendra({"x.moddesc", "a.rom"}), "",
                fatal("module wants 2, but you specified 1 .rom files"), 1);
  EXPECT_FALSE(exists("x.mod"));
}

TEST_F(Pendra, BadPageFilesAreErrorsAndKeepAnEarlierModule) {
  write("x.moddesc", description("MOD1", {"A", "B"}));
  write("a.rom", romBytes(plainPage()));
  write("x.mod", "earlier module");
  Words wide = plainPage();
  wide[3] = 0x400;
  const std::string page = romBytes(plainPage());
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {page.substr(0, 8191), "b.rom: offset 8190: not enough bytes"},
      {page.substr(0, 8190), "b.rom: offset 8190: not enough bytes"},
      {"", "b.rom: offset 0: not enough bytes"},
      {page + "x", "b.rom: offset 8192: more bytes than one ROM page"},
      {romBytes(wide), "b.rom: word 3 = 0x0400 is not a 10-bit ROM word"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write("b.rom", c.bytes);
    const auto before = snapshot();
    expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom"}), "", fatal(c.text), 1);
    EXPECT_EQ(snapshot(), before);
  }
  fs::remove(dir_ / "x.mod");
  write("b.rom", page.substr(0, 100));
  expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom"}), "",
                fatal("b.rom: offset 100: not enough bytes"), 1);
  EXPECT_FALSE(exists("x.mod"));
}

TEST_F(Pendra, MissingPageFileIsReportedBeforeAShortOne) {
  write("x.moddesc", description("MOD1", {"A", "B"}));
  write("a.rom", "short");
  const Outcome outcome = pendra({"x.moddesc", "a.rom", "missing.rom"});
  EXPECT_NE(outcome.err.find("missing.rom"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find("not enough bytes"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Pendra, PagesSharingAFileNameAreRefusedBeforeAnythingIsWritten) {
  write("x.moddesc", description("MOD1", {"P.1", "P.2"}));
  write("a.rom", romBytes(plainPage()));
  write("b.rom", romBytes(plainPage()));
  expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom"}), "", "", 0);
  for (const char* name : {"x.moddesc", "a.rom", "b.rom"})
    fs::remove(dir_ / name);
  expectOutcome(pendra({"x.mod"}), "",
                fatal("page 1 (P.1) and page 2 (P.2) both give the ROM page file P.rom"), 1);
  EXPECT_EQ(snapshot().size(), 1u);
}

TEST_F(Pendra, FailedTakingApartKeepsTheFilesThatWereThere) {
  write("Game.mod", "not a module at all");
  write("Game.moddesc", "edited description");
  write("Game.modexport", "earlier export");
  const auto before = snapshot();
  const Outcome outcome = pendra({"Game.mod"});
  EXPECT_EQ(outcome.err.rfind("fatal error: Game.mod", 0), 0u) << outcome.err;
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Pendra, NoOutputMayNameTheInput) {
  write("x.moddesc", description("MOD1", {"MAIN"}));
  write("a.rom", romBytes(fatPage()));
  expectOutcome(pendra({"x.moddesc", "a.rom"}), "", "", 0);
  fs::remove(dir_ / "x.moddesc");
  fs::create_symlink("x.mod", dir_ / "x.moddesc");
  const auto before = snapshot();
  expectOutcome(pendra({"x.mod"}), "",
                fatal("output file `x.moddesc' would overwrite the input file `x.mod'"), 1);
  EXPECT_EQ(snapshot(), before);
}

} // namespace
} // namespace vornale::e2e
