// The module tool takes module files apart into descriptions, export files
// and ROM page files, and builds module files from a description and ROM
// page files; failed runs report exact texts and keep every file that
// existed before them.

#include "module_pages.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

namespace fs = std::filesystem;

const std::string usageText =
    "either give a single .mod file for exporting meta data, or provide a .moddesc module "
    "description together with .rom files to put together a module";

const std::string summaryOfFatPage = "XROM      Address   Kind        Function\n" +
                                     std::string(48, '-') +
                                     "\n"
                                     "05,00     8020      MCODE       DEMO\n"
                                     "05,01     8030      MCODE       HI\n"
                                     "\n";

class Pendra : public ::testing::Test {
protected:
  Outcome pendra(const std::vector<std::string>& args) const { return dir_.run("pendra", args); }

  // A module built from two pages under src/, taken apart and built again.
  void roundTrip(const std::string& format, const std::string& moduleName) {
    dir_.write("src/game.moddesc", description(format, {"MAIN", "A/B"}));
    dir_.write("src/p1.rom", romBytes(fatPage()));
    dir_.write("src/p2.rom", romBytes(plainPage()));
    expectOutcome(pendra({"src/p1.rom", "src/game.moddesc", "src/p2.rom"}), "", "", 0);
    ASSERT_TRUE(dir_.exists("game.mod"));
    fs::rename(dir_ / "game.mod", dir_ / moduleName);
    const std::string built = dir_.read(moduleName);
    EXPECT_EQ(built.substr(0, 4), format);

    expectOutcome(pendra({moduleName}), summaryOfFatPage, "", 0);
    EXPECT_EQ(dir_.read("MAIN.rom"), dir_.read("src/p1.rom"));
    EXPECT_EQ(dir_.read("A%2FB.rom"), dir_.read("src/p2.rom"));
    EXPECT_TRUE(dir_.exists("game.modexport"));
    fs::remove(dir_ / moduleName);

    expectOutcome(pendra({"game.moddesc", "MAIN.rom", "A%2FB.rom"}), "", "", 0);
    EXPECT_EQ(dir_.read("game.mod"), built);
  }

  const ScratchDirectory dir_{"vornale-pendra-"};
};

TEST_F(Pendra, MOD1ModuleTakenApartGivesItsPagesAndBuildsTheSameBytes) {
  roundTrip("MOD1", "game.mod");
}

TEST_F(Pendra, MOD2ModuleTakenApartGivesItsPagesAndBuildsTheSameBytes) {
  roundTrip("MOD2", "game.mod2");
}

// --- Taking a module apart and building it again -------------------------------------

// Bytes of a module file that a row sets: at `offset`, `bytes`.
struct Patch {
  std::size_t offset;
  std::string bytes;
};

struct RoundTripRow {
  const char* name;
  std::string format;
  std::vector<Patch> patches;
  // The ROM page files of the two pages, named after the pages.
  std::vector<std::string> romFiles = {"MAIN.rom", "A%2FB.rom"};
  // The first page's image.
  Words firstPage = fatPage();
  // A text that the export file holds, none when empty.
  std::string exported = {};
};

void PrintTo(const RoundTripRow& row, std::ostream* os) { *os << row.name; }

class PendraRoundTrip : public Pendra, public ::testing::WithParamInterface<RoundTripRow> {};

// The module of two pages (MAIN, then A/B) with the row's bytes set, taken
// apart and built again from what the take-apart wrote.
TEST_P(PendraRoundTrip, BuildsTheSameBytes) {
  const RoundTripRow& row = GetParam();
  std::string module =
      builtModule(description(row.format, {"MAIN", "A/B"}), {row.firstPage, plainPage()});
  for (const Patch& p : row.patches)
    module.replace(p.offset, p.bytes.size(), p.bytes);
  dir_.write("game.mod", module);
  expectOutcome(pendra({"--no-summary", "game.mod"}), "", "", 0);
  EXPECT_EQ(dir_.read(row.romFiles[0]), romBytes(row.firstPage));
  EXPECT_EQ(dir_.read(row.romFiles[1]), romBytes(plainPage()));
  EXPECT_TRUE(dir_.exists("game.moddesc"));
  ASSERT_TRUE(dir_.exists("game.modexport"));
  if (!row.exported.empty()) {
    EXPECT_NE(dir_.read("game.modexport").find(row.exported), std::string::npos)
        << dir_.read("game.modexport");
  }
  fs::remove(dir_ / "game.mod");
  expectOutcome(pendra({"game.moddesc", row.romFiles[0], row.romFiles[1]}), "", "", 0);
  EXPECT_EQ(dir_.read("game.mod"), module);
}

// Offsets in a module file: the header's flags and custom block, the
// records of the pages (each 5188 bytes in MOD1) with their name, identity
// and custom block.
constexpr std::size_t originalAt = 694;
constexpr std::size_t appAutoUpdateAt = 695;
constexpr std::size_t customAt = 697;
constexpr std::size_t firstRecordAt = 729;
constexpr std::size_t mod1RecordSize = 5188;
constexpr std::size_t recordCustomAt = 5156;

// 32 bytes, each different, zero among them.
std::string customBytes() {
  std::string out;
  for (int i = 0; i < 32; ++i)
    out += static_cast<char>(i * 8);
  return out;
}

// A title of 50 Latin-1 bytes, which leaves no terminating zero.
const std::string latinTitle = "Caf\xE9 " + std::string(44, '\xE9') + "!";

// A title in its 50-byte field, zero bytes after it.
Patch titled(const std::string& title) { return {5, title + std::string(50 - title.size(), '\0')}; }

// A page exporting XROM 5 with the RPN function whose label holds the
// calculator codes 1 and 65: its entry (0x200 marks RPN) goes to the
// global label at 0x040, one byte a word: the chain link C0 00, the text
// prefix F3 (a key byte and two characters), the key byte 00, then 01 41.
Words rpnLabelPage() {
  Words w(4096, 0);
  w[0] = 5;
  w[1] = 1;
  w[2] = 0x200;
  w[3] = 0x40;
  const Words label = {0xC0, 0x00, 0xF3, 0x00, 0x01, 0x41};
  std::copy(label.begin(), label.end(), w.begin() + 0x40);
  return withChecksum(w);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PendraRoundTrip,
    ::testing::Values(
        RoundTripRow{"MOD1", "MOD1", {}}, RoundTripRow{"MOD2", "MOD2", {}},
        RoundTripRow{"OriginalCleared", "MOD1", {{originalAt, std::string(1, '\0')}}},
        RoundTripRow{"AppAutoUpdateCleared", "MOD1", {{appAutoUpdateAt, std::string(1, '\0')}}},
        RoundTripRow{"CustomHeaderBytesSet", "MOD1", {{customAt, customBytes()}}},
        RoundTripRow{"AllThree",
                     "MOD2",
                     {{originalAt, std::string(1, '\0')},
                      {appAutoUpdateAt, std::string(1, '\0')},
                      {customAt, std::string(32, '\x11')}}},
        RoundTripRow{"PageCustomBytesSet",
                     "MOD1",
                     {{firstRecordAt + mod1RecordSize + recordCustomAt, customBytes()}}},
        RoundTripRow{"Latin1Texts",
                     "MOD1",
                     {{5, latinTitle},
                      {firstRecordAt, std::string("Caf\xE9\0", 5)},
                      {firstRecordAt + 20, std::string("\xE9t\xE9-1A\0", 7)}},
                     {"Caf%E9.rom", "A%2FB.rom"}},
        // Texts that the description carries as their bytes and the export
        // file in the readable form of the summaries.
        RoundTripRow{"TitleC0AF",
                     "MOD1",
                     {titled("\xC0\xAF")},
                     {"MAIN.rom", "A%2FB.rom"},
                     fatPage(),
                     "Title=\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        RoundTripRow{"TitleC1BF",
                     "MOD1",
                     {titled("\xC1\xBF")},
                     {"MAIN.rom", "A%2FB.rom"},
                     fatPage(),
                     "Title=\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        RoundTripRow{"TitleWithCode1",
                     "MOD1",
                     {titled("A\x01"
                             "B")},
                     {"MAIN.rom", "A%2FB.rom"},
                     fatPage(),
                     "Title=\"A\\SOHB\""},
        RoundTripRow{"TitleWithUFFFF",
                     "MOD2",
                     {titled("A\xEF\xBF\xBF")},
                     {"MAIN.rom", "A%2FB.rom"},
                     fatPage(),
                     "Title=\"A\\65535\""},
        RoundTripRow{"RpnLabelWithCode1",
                     "MOD1",
                     {},
                     {"MAIN.rom", "A%2FB.rom"},
                     rpnLabelPage(),
                     "<Key QuotedLabel=\"&quot;\\SOHA&quot;\" Kind=\"RPN\"/>\n"
                     "  <Entry i=\"5\" j=\"0\"/>"}),
    [](const auto& info) { return std::string(info.param.name); });

// The summary shows the label as a text literal, the export file holds it
// in the same form, and a program that imports the export file calls the
// function by the label's codes: XROM 5,0 is A1 40.
TEST_F(Pendra, AnRpnLabelWithACalculatorControlCodeIsExportedAndImportedBack) {
  dir_.write("game.mod", builtModule(description("MOD1", {"MAIN"}), {rpnLabelPage()}));
  expectOutcome(pendra({"game.mod"}),
                "XROM      Address   Kind        Function\n" + std::string(48, '-') +
                    "\n05,00     8040      RPN         \"\\SOHA\"\n\n",
                "", 0);
  dir_.write("src/prog.rpn", ".import game\nLBL \"T\"\nXROM [1,65]\nEND\n");
  expectOutcome(dir_.run("quenlo", {"--raw-output", "-I", dir_.path().string(), "src/prog.rpn"}),
                "", "", 0);
  // LBL "T", XROM 5,0, and the END, whose link goes back 7 bytes: 1 register.
  EXPECT_EQ(dir_.read("prog.raw"), std::string("\xC0\x00\xF2\x00\x54\xA1\x40\xC0\x01\x09", 10));
}

// A module file made elsewhere may hold two pages at one page number: no
// placement holds both, and the take-apart refuses the file naming them.
TEST_F(Pendra, AModuleFileWithTwoPagesAtOnePageIsRefusedNamingTheFile) {
  std::string module = builtModule(description("MOD1", {"MAIN", "A/B"}), {fatPage(), plainPage()});
  // The second page's number, byte 29 of its record, from 9 to 8.
  module[firstRecordAt + mod1RecordSize + 29] = 8;
  dir_.write("game.mod", module);
  const Files before = dir_.snapshot();
  expectOutcome(pendra({"--no-summary", "game.mod"}), "",
                fatalError("game.mod: pages 1 (MAIN) and 2 (A/B) are both at page 8"), 1);
  EXPECT_EQ(dir_.snapshot(), before);
}

// A banked page starts on bank 1: banks 2 and 3 of page 9, or bank 2
// alone, are no module that a reader takes.
TEST_F(Pendra, ABankedPageWithoutBankOneIsRefusedWhenTheDescriptionIsRead) {
  for (const std::vector<int>& banks : {std::vector{2, 3}, std::vector{2}}) {
    SCOPED_TRACE(banks.size());
    ModuleDescription module{.title = "Banks"};
    std::vector<std::string> args{"x.moddesc"};
    for (int bank : banks) {
      module.pages.push_back(
          {.name = "P" + std::to_string(bank), .page = "9", .bank = bank, .bankGroup = 1});
      args.push_back("p" + std::to_string(bank) + ".rom");
      dir_.write(args.back(), romBytes(plainPage()));
    }
    dir_.write("x.moddesc", descriptionText(module));
    expectOutcome(
        pendra(args), "",
        fatalError("x.moddesc: page 1 (P2): a banked page of bank group 1 without bank 1"), 1);
    EXPECT_FALSE(dir_.exists("x.mod"));
  }
}

TEST_F(Pendra, OutputFormatOptionChoosesTheFormatButNotTheName) {
  dir_.write("x.moddesc", description("MOD1", {"MAIN"}));
  dir_.write("p.rom", romBytes(fatPage()));
  expectOutcome(pendra({"--output-format", "mod2", "x.moddesc", "p.rom"}), "", "", 0);
  EXPECT_EQ(dir_.read("x.mod").substr(0, 4), "MOD2");
}

TEST_F(Pendra, ChecksumReportComesBeforeTheSummaryAndNamesBadPages) {
  dir_.write("x.moddesc", description("MOD1", {"MAIN", "B"}));
  Words bad = plainPage();
  bad[4095] ^= 1;
  dir_.write("a.rom", romBytes(fatPage()));
  dir_.write("b.rom", romBytes(bad));
  expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom"}), "", "", 0);
  // A bad page ends the run with status 1, after the outputs as without it.
  expectOutcome(pendra({"-c", "--summary", "x.mod"}),
                "Page 1 - ok\nPage 2 - bad\n" + summaryOfFatPage, "", 1);
  expectOutcome(pendra({"--verify-checksums", "--extract-rom-pages", "x.mod"}),
                "Page 1 - ok\nPage 2 - bad\n", "", 1);
  EXPECT_EQ(dir_.read("B.rom"), romBytes(bad));
  dir_.write("b.rom", romBytes(plainPage()));
  fs::remove(dir_ / "x.mod");
  expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom"}), "", "", 0);
  expectOutcome(pendra({"--verify-checksums", "--summary", "x.mod"}),
                "Page 1 - ok\nPage 2 - ok\n" + summaryOfFatPage, "", 0);
}

// Pages B1 and B2 in banks 1 and 2 of bank group 1 at page 9, C at page
// 8: the banked page follows C among the module's page groups, and each
// line still tells the page at its place in the module.
TEST_F(Pendra, ChecksumReportTellsEachPageOfABankedModuleAtItsPlace) {
  ModuleDescription module{.title = "T"};
  module.pages = {{.name = "B1", .page = "9", .bank = 1, .bankGroup = 1},
                  {.name = "B2", .page = "9", .bank = 2, .bankGroup = 1},
                  {.name = "C", .page = "8"}};
  Words bad = plainPage();
  bad[4095] ^= 1;
  const struct {
    std::size_t badPage;
    std::string lines;
  } rows[] = {
      {0, "Page 1 - bad\nPage 2 - ok\nPage 3 - ok\n"},
      {1, "Page 1 - ok\nPage 2 - bad\nPage 3 - ok\n"},
      {2, "Page 1 - ok\nPage 2 - ok\nPage 3 - bad\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.badPage);
    std::vector<Words> images(3, plainPage());
    images[row.badPage] = bad;
    dir_.write("ck3.mod", builtModule(descriptionText(module), images));
    expectOutcome(pendra({"--verify-checksums", "--no-summary", "--no-extract-module-export",
                          "--no-extract-module-descriptor", "--no-extract-rom-pages", "ck3.mod"}),
                  row.lines, "", 1);
  }
  EXPECT_EQ(dir_.snapshot().size(), 1u);
}

TEST_F(Pendra, SelectedOutputsOnly) {
  dir_.write("x.moddesc", description("MOD1", {"MAIN"}));
  dir_.write("a.rom", romBytes(fatPage()));
  expectOutcome(pendra({"x.moddesc", "a.rom"}), "", "", 0);
  fs::remove(dir_ / "x.moddesc");
  fs::remove(dir_ / "a.rom");
  expectOutcome(pendra({"--summary", "x.mod"}), summaryOfFatPage, "", 0);
  EXPECT_EQ(dir_.snapshot().size(), 1u);
  expectOutcome(pendra({"--extract-rom-pages", "--no-extract-module-export", "x.mod"}), "", "", 0);
  EXPECT_TRUE(dir_.exists("MAIN.rom"));
  EXPECT_FALSE(dir_.exists("x.modexport"));
  EXPECT_FALSE(dir_.exists("x.moddesc"));
  expectOutcome(pendra({"--no-summary", "--no-extract-rom-pages", "x.mod"}), "", "", 0);
  EXPECT_TRUE(dir_.exists("x.modexport"));
  EXPECT_TRUE(dir_.exists("x.moddesc"));
}

// An extended-memory module: the 729-byte header alone, Category 4 and one
// extended-memory block, no page record.
TEST_F(Pendra, AModuleWithoutPagesComesApartAndIsBuiltAgainAloneToTheSameBytes) {
  std::string header = "MOD1" + std::string(1, '\0');
  for (const auto& [text, width] :
       std::vector<std::pair<std::string, std::size_t>>{{"X-Memory", 50},
                                                        {"1A", 10},
                                                        {"82181A", 20},
                                                        {"HP", 50},
                                                        {"", 100},
                                                        {"", 200},
                                                        {"", 255}})
    header += text + std::string(width - text.size(), '\0');
  header += std::string{4, 0, 0, 1, 1, 1, 0};
  header += std::string(32, '\0');
  ASSERT_EQ(header.size(), 729u);
  dir_.write("xm.mod", header);
  expectOutcome(pendra({"--verify-checksums", "xm.mod"}), "no XROM summary possible\n", "", 0);
  EXPECT_EQ(dir_.snapshot().size(), 3u);
  fs::remove(dir_ / "xm.mod");
  expectOutcome(pendra({"xm.moddesc"}), "", "", 0);
  EXPECT_EQ(dir_.read("xm.mod"), header);
  // A description with pages still wants their files.
  dir_.write("p.moddesc", description("MOD1", {"MAIN"}));
  expectOutcome(pendra({"p.moddesc"}), "", fatalError(usageText), 1);
  EXPECT_FALSE(dir_.exists("p.mod"));
}

TEST_F(Pendra, ModuleWithoutFunctionsHasNoSummary) {
  dir_.write("x.moddesc", description("MOD1", {"MAIN"}));
  dir_.write("a.rom", romBytes(plainPage()));
  expectOutcome(pendra({"x.moddesc", "a.rom"}), "", "", 0);
  expectOutcome(pendra({"--summary", "x.mod"}), "no XROM summary possible\n", "", 0);
}

TEST_F(Pendra, OutputNamesComeFromTheModuleOrTheExportOption) {
  dir_.write("x.moddesc", description("MOD2", {"MAIN", "A/B", "LIB.v2"}));
  dir_.write("a.rom", romBytes(fatPage()));
  dir_.write("b.rom", romBytes(plainPage()));
  dir_.write("c.rom", romBytes(plainPage()));
  expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom", "c.rom"}), "", "", 0);
  fs::create_directories(dir_ / "dir/sub");
  fs::rename(dir_ / "x.mod", dir_ / "dir/sub/Game.MOD2");
  for (const char* name : {"x.moddesc", "a.rom", "b.rom", "c.rom"})
    fs::remove(dir_ / name);

  expectOutcome(pendra({"--no-summary", "dir/sub/Game.MOD2"}), "", "", 0);
  const std::vector<std::string> expected = {"A%2FB.rom",  "Game.moddesc", "Game.modexport",
                                             "LIB.v2.rom", "MAIN.rom",     "dir/sub/Game.MOD2"};
  EXPECT_EQ(namesOf(dir_.snapshot()), expected);

  fs::create_directories(dir_ / "out");
  expectOutcome(
      pendra({"--no-summary", "--no-extract-rom-pages", "-e", "out/base.txt", "dir/sub/Game.MOD2"}),
      "", "", 0);
  EXPECT_TRUE(dir_.exists("out/base.moddesc"));
  EXPECT_TRUE(dir_.exists("out/base.modexport"));
}

TEST_F(Pendra, WrongInputSetsAreRefusedBeforeAnythingIsRead) {
  dir_.write("a.mod", "not a module");
  const struct {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"b.rom", "a.mod"}, usageText},
      {{"desc.moddesc"}, usageText},
      {{"a.moddesc", "b.MODDESC", "p.rom"}, usageText},
      {{"archive.mod.bak"}, usageText},
      {{"x.moddesc", "a.rom", "notes.txt", "b.bin"}, "unexpected extra files: notes.txt b.bin"},
      // A module is taken apart alone: a further file, even a missing one,
      // is refused before the module is read.
      {{"--no-summary", "a.mod", "nosuch.mod"}, "unexpected extra files: nosuch.mod"},
      {{"a.mod", "a.mod", "b.rom"}, "unexpected extra files: a.mod b.rom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    expectOutcome(pendra(c.args), "", fatalError(c.text), 1);
  }
  EXPECT_EQ(dir_.snapshot().size(), 1u);
}

// No road writes a list file: pendra takes neither list file option, and
// its usage names neither.
TEST_F(Pendra, TheListFileOptionsAreNoOptionsOfPendra) {
  dir_.write("a.mod", "not a module");
  const struct {
    std::vector<std::string> args;
    std::string refusal;
  } cases[] = {
      {{"-l", "a.mod"}, "Invalid option `-l'"},
      {{"--list-file", "x.lst", "x.moddesc", "a.rom"}, "Invalid option `--list-file'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome outcome = pendra(c.args);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with(c.refusal + "\n\nUsage: pendra ")) << outcome.err;
    const std::string usage = outcome.err.substr(c.refusal.size());
    EXPECT_EQ(usage.find("list-file"), std::string::npos) << usage;
    EXPECT_EQ(usage.find("[-l]"), std::string::npos) << usage;
    EXPECT_EQ(outcome.status, 1);
  }
  EXPECT_EQ(dir_.snapshot().size(), 1u);
}

TEST_F(Pendra, PageCountMustMatchTheDescription) {
  dir_.write("x.moddesc", description("MOD1", {"A", "B"}));
  dir_.write("a.rom", romBytes(plainPage()));
  dir_.write("b.rom", romBytes(plainPage()));
  expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom", "c.rom"}), "",
                fatalError("module wants 2, but you specified 3 .rom files"), 1);
  expectOutcome(pendra({"x.moddesc", "a.rom"}), "",
                fatalError("module wants 2, but you specified 1 .rom files"), 1);
  EXPECT_FALSE(dir_.exists("x.mod"));
}

TEST_F(Pendra, BadPageFilesAreErrorsAndKeepAnEarlierModule) {
  dir_.write("x.moddesc", description("MOD1", {"A", "B"}));
  dir_.write("a.rom", romBytes(plainPage()));
  dir_.write("x.mod", "earlier module");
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dir_.write("b.rom", c.bytes);
    const auto before = dir_.snapshot();
    expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom"}), "", fatalError(c.text), 1);
    EXPECT_EQ(dir_.snapshot(), before);
  }
  // A page file keeps all 16 bits of a word; a MOD1 module cannot hold
  // more than 10.
  dir_.write("b.rom", romBytes(wide));
  const auto before = dir_.snapshot();
  expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom"}), "",
                fatalError("x.moddesc: page 2 (B): word 3 (0x400) is wider than 10 bits"), 1);
  EXPECT_EQ(dir_.snapshot(), before);
  fs::remove(dir_ / "x.mod");
  dir_.write("b.rom", page.substr(0, 100));
  expectOutcome(pendra({"x.moddesc", "a.rom", "b.rom"}), "",
                fatalError("b.rom: offset 100: not enough bytes"), 1);
  EXPECT_FALSE(dir_.exists("x.mod"));
}

TEST_F(Pendra, MissingPageFileIsReportedBeforeAShortOne) {
  dir_.write("x.moddesc", description("MOD1", {"A", "B"}));
  dir_.write("a.rom", "short");
  const Outcome outcome = pendra({"x.moddesc", "a.rom", "missing.rom"});
  EXPECT_NE(outcome.err.find("missing.rom"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find("not enough bytes"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.status, 1);
}

// The page's bytes in hexadecimal digits, as a description's NameBytes
// holds them.
std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

// A plain page told apart from the others by its word 0x300.
Words numberedPage(std::uint16_t n) {
  Words w = plainPage();
  w[0x300] = n;
  return withChecksum(w);
}

// Each page comes apart to a file of its own that keeps its whole name:
// what does not show as itself (the path separator, the escape character,
// control codes, bytes that are no UTF-8) as "%" and its bytes in
// hexadecimal. The files build the same module again.
TEST_F(Pendra, EveryPageNameComesApartToAFileOfItsOwn) {
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> files;
  } rows[] = {
      {{"HELLO.1", "HELLO.2"}, {"HELLO.1.rom", "HELLO.2.rom"}},
      {{".X", "X"}, {".X.rom", "X.rom"}},
      {{"A\t", "A\n", "A_"}, {"A%09.rom", "A%0A.rom", "A_.rom"}},
      {{"A/B", "A_B", "A%2FB"}, {"A%2FB.rom", "A_B.rom", "A%252FB.rom"}},
      {{"\xFF", "\xEF\xBF\xBD", "\x1B[1m"}, {"%FF.rom", "\xEF\xBF\xBD.rom", "%1B[1m.rom"}},
      {{"Caf\xE9", "Caf\xC3\xA9", "MY PAGE"}, {"Caf%E9.rom", "Caf\xC3\xA9.rom", "MY PAGE.rom"}},
      {{"LIB.v2", "MATH.ROM"}, {"LIB.v2.rom", "MATH.ROM.rom"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.files.front());
    const ScratchDirectory dir("vornale-pendra-names-");
    std::vector<std::string> placeholders;
    std::vector<Words> images;
    for (std::size_t i = 0; i < row.names.size(); ++i) {
      placeholders.push_back("N" + std::to_string(i));
      images.push_back(numberedPage(static_cast<std::uint16_t>(i)));
    }
    // The names as their bytes: XML carries neither control codes nor
    // bytes that are no UTF-8 as characters.
    std::string text = description("MOD1", placeholders);
    for (std::size_t i = 0; i < row.names.size(); ++i) {
      const std::string name = "Name=\"" + placeholders[i] + "\"";
      text.replace(text.find(name), name.size(), "NameBytes=\"" + hexOf(row.names[i]) + "\"");
    }
    const std::string module = builtModule(text, images);
    dir.write("game.mod", module);
    expectOutcome(dir.run("pendra", {"--no-summary", "game.mod"}), "", "", 0);
    std::set<std::string> expected{"game.mod", "game.moddesc", "game.modexport"};
    expected.insert(row.files.begin(), row.files.end());
    const Files apart = dir.snapshot();
    EXPECT_EQ(namesOf(apart), std::vector<std::string>(expected.begin(), expected.end()));
    for (std::size_t i = 0; i < row.files.size(); ++i)
      EXPECT_EQ(dir.read(row.files[i]), romBytes(images[i])) << row.files[i];

    fs::remove(dir / "game.mod");
    std::vector<std::string> args{"game.moddesc"};
    args.insert(args.end(), row.files.begin(), row.files.end());
    expectOutcome(dir.run("pendra", args), "", "", 0);
    EXPECT_EQ(dir.read("game.mod"), module);
  }
}

TEST_F(Pendra, FailedTakingApartKeepsTheFilesThatWereThere) {
  dir_.write("Game.mod", "not a module at all");
  dir_.write("Game.moddesc", "edited description");
  dir_.write("Game.modexport", "earlier export");
  const auto before = dir_.snapshot();
  const Outcome outcome = pendra({"Game.mod"});
  EXPECT_EQ(outcome.err.rfind("fatal error: Game.mod", 0), 0u) << outcome.err;
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(dir_.snapshot(), before);
}

TEST_F(Pendra, NoOutputMayNameTheInput) {
  dir_.write("x.moddesc", description("MOD1", {"MAIN"}));
  dir_.write("a.rom", romBytes(fatPage()));
  expectOutcome(pendra({"x.moddesc", "a.rom"}), "", "", 0);
  fs::remove(dir_ / "x.moddesc");
  fs::create_symlink("x.mod", dir_ / "x.moddesc");
  const auto before = dir_.snapshot();
  expectOutcome(pendra({"x.mod"}), "",
                fatalError("output file `x.moddesc' would overwrite the input file `x.mod'"), 1);
  EXPECT_EQ(dir_.snapshot(), before);
}

// --- Files of the outputs' names that are there before the run ---------------------

// The one-page module one.mod of the page MAIN, and the files that taking
// it apart writes, as an earlier run left them.
struct EarlierRun {
  std::string module;
  Files files;
};

const EarlierRun& earlierRun() {
  static const EarlierRun run = [] {
    const ScratchDirectory dir("vornale-pendra-earlier-");
    dir.write("one.mod", builtModule(description("MOD1", {"MAIN"}), {fatPage()}));
    const Outcome apart = dir.run("pendra", {"--no-summary", "one.mod"});
    if (apart.status != 0)
      throw std::runtime_error("pendra cannot take the module apart: " + apart.err);
    Files files = dir.snapshot();
    std::string module = files.at("one.mod");
    files.erase("one.mod");
    return EarlierRun{std::move(module), std::move(files)};
  }();
  return run;
}

// What the user made of the earlier run's files: the description with its
// version changed and a comment of theirs, the export file and the page
// patched by hand; and another module of the same name.
std::string edited(const std::string& name) {
  if (name == "one.mod")
    return builtModule(description("MOD1", {"MAIN"}), {plainPage()});
  const std::string& earlier = earlierRun().files.at(name);
  if (name == "one.moddesc") {
    std::string text = earlier;
    const std::string version = "Version=\"1A\"";
    text.replace(text.find(version), version.size(), "Version=\"1B\"");
    return text + "<!-- the second release -->\n";
  }
  std::string bytes = earlier;
  bytes[bytes.size() / 2] ^= 1;
  return bytes;
}

enum class Before : std::uint8_t { Identical, Edited };

struct BesideRow {
  const char* name;
  std::map<std::string, Before> before;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  // The files the run writes that were not there.
  std::set<std::string> written;
};

void PrintTo(const BesideRow& row, std::ostream* os) { *os << commandLine("pendra", row.args); }

const std::string overwrites = "' would overwrite a different file of that name: ";
const std::string giveOtherNames = overwrites + "give other names with -e NAME, or remove it";

class PendraBesideTheUsersFiles : public ::testing::TestWithParam<BesideRow> {
protected:
  const ScratchDirectory dir_{"vornale-pendra-beside-"};
};

TEST_P(PendraBesideTheUsersFiles, ReplacesOnlyFilesThatHoldWhatItWrites) {
  const BesideRow& row = GetParam();
  // Taking apart reads one.mod; building reads the earlier run's files.
  dir_.write("one.mod", earlierRun().module);
  if (row.args.back() != "one.mod") {
    fs::remove(dir_ / "one.mod");
    for (const auto& [name, bytes] : earlierRun().files)
      dir_.write(name, bytes);
  }
  for (const auto& [name, kind] : row.before)
    dir_.write(name, kind == Before::Identical
                         ? (name == "one.mod" ? earlierRun().module : earlierRun().files.at(name))
                         : edited(name));
  const Files before = dir_.snapshot();
  expectOutcome(dir_.run("pendra", row.args), row.out, row.err, row.err.empty() ? 0 : 1);
  const Files after = dir_.snapshot();
  for (const auto& [name, bytes] : before)
    EXPECT_EQ(after.at(name), bytes) << name;
  std::set<std::string> written;
  for (const auto& [name, bytes] : after)
    if (!before.contains(name))
      written.insert(name);
  EXPECT_EQ(written, row.written);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PendraBesideTheUsersFiles,
    ::testing::Values(
        BesideRow{"TakingApartWithNothingThere",
                  {},
                  {"--no-summary", "one.mod"},
                  "",
                  "",
                  {"MAIN.rom", "one.moddesc", "one.modexport"}},
        BesideRow{"TakingApartAgain",
                  {{"one.moddesc", Before::Identical},
                   {"one.modexport", Before::Identical},
                   {"MAIN.rom", Before::Identical}},
                  {"--no-summary", "one.mod"},
                  "",
                  "",
                  {}},
        BesideRow{"AnEditedDescription",
                  {{"one.moddesc", Before::Edited}},
                  {"--verify-checksums", "--no-summary", "one.mod"},
                  "Page 1 - ok\n",
                  fatalError("output file `one.moddesc" + giveOtherNames),
                  {}},
        BesideRow{"AnEditedDescriptionAndOtherNames",
                  {{"one.moddesc", Before::Edited}},
                  {"--no-summary", "-e", "two", "one.mod"},
                  "",
                  "",
                  {"MAIN.rom", "two.moddesc", "two.modexport"}},
        BesideRow{"AnEditedDescriptionLeftOut",
                  {{"one.moddesc", Before::Edited}},
                  {"--no-summary", "--no-extract-module-descriptor", "one.mod"},
                  "",
                  "",
                  {"MAIN.rom", "one.modexport"}},
        BesideRow{"APatchedPageBesideTheSameDescription",
                  {{"one.moddesc", Before::Identical}, {"MAIN.rom", Before::Edited}},
                  {"--no-summary", "one.mod"},
                  "",
                  fatalError("output file `MAIN.rom" + overwrites +
                             "leave the ROM pages out with --no-extract-rom-pages, or remove it"),
                  {}},
        BesideRow{"EveryFileEdited",
                  {{"one.moddesc", Before::Edited},
                   {"one.modexport", Before::Edited},
                   {"MAIN.rom", Before::Edited}},
                  {"--no-summary", "one.mod"},
                  "",
                  fatalError("output file `one.modexport" + giveOtherNames +
                             "\noutput file `one.moddesc" + giveOtherNames +
                             "\noutput file `MAIN.rom" + overwrites +
                             "leave the ROM pages out with --no-extract-rom-pages, or remove it"),
                  {}},
        BesideRow{
            "BuildingWithNoModuleThere", {}, {"one.moddesc", "MAIN.rom"}, "", "", {"one.mod"}},
        BesideRow{"BuildingTheSameModuleAgain",
                  {{"one.mod", Before::Identical}},
                  {"one.moddesc", "MAIN.rom"},
                  "",
                  "",
                  {}},
        BesideRow{"BuildingBesideAnotherModule",
                  {{"one.mod", Before::Edited}},
                  {"one.moddesc", "MAIN.rom"},
                  "",
                  fatalError("output file `one.mod" + overwrites + "rename it, or remove it"),
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Generated modules ---------------------------------------------------------------

// Texts of the generated modules are made of ASCII characters, single bytes
// 1 to 255 (most of them no UTF-8 on their own) and whole UTF-8 characters
// of every plane; a module file's text ends at its first zero byte, which
// no text holds.
class TextMaker {
public:
  explicit TextMaker(std::mt19937& random) : random_(random) {}

  // A text of `least` to `most` bytes.
  std::string text(std::size_t least, std::size_t most) {
    const std::size_t size = pick(least, most);
    std::string out;
    while (out.size() < size) {
      std::string c = character();
      if (out.size() + c.size() > most)
        c = "x";
      out += c;
    }
    return out;
  }

  std::size_t pick(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }

private:
  std::string character() {
    switch (pick(0, 9)) {
    case 0:
    case 1: return std::string(1, static_cast<char>(pick(1, 255)));
    case 2: return utf8(static_cast<char32_t>(pick(0x80, 0x7FF)));
    case 3: {
      auto c = static_cast<char32_t>(pick(0x800, 0xFFFF));
      return utf8(c >= 0xD800 && c < 0xE000 ? c - 0x800 : c);
    }
    case 4: return utf8(static_cast<char32_t>(pick(0x10000, 0x10FFFF)));
    default: return std::string(1, static_cast<char>(pick(0x20, 0x7E)));
    }
  }

  static std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
  }

  std::mt19937& random_;
};

// The code points of a text that is UTF-8 throughout, nothing otherwise.
std::optional<std::u32string> codePoints(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || i + length > text.size())
      return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return std::nullopt;
      c = c << 6 | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
      return std::nullopt;
    out += c;
    i += length;
  }
  return out;
}

// Whether XML carries the text as characters in an attribute: UTF-8
// without control codes and without U+FFFE and U+FFFF.
bool carriedAsCharacters(const std::string& text) {
  const auto points = codePoints(text);
  return points && std::ranges::all_of(*points, [](char32_t c) {
           return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c != 0xFFFE && c != 0xFFFF);
         });
}

std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += c;
    }
  }
  return out;
}

struct GeneratedPage {
  std::string name;
  std::string identity;
  std::int64_t page = 0;
  std::int64_t pageGroup = 0;
  std::int64_t bank = 1;
  std::int64_t bankGroup = 0;
  bool ram = false;
  bool writeProtect = false;
  bool fat = false;
  std::string custom = std::string(32, '\0');
  Words image;
  // Whether the checksum report calls the page ok.
  bool checksumOk = false;
};

struct GeneratedModule {
  std::string format;
  // Title, version, part number, author, copyright, license and comments,
  // with the widths of their fields.
  std::vector<std::pair<std::string, std::size_t>> texts;
  int category = 0;
  int hardware = 0;
  int memModules = 0;
  int xmemModules = 0;
  bool original = true;
  bool appAutoUpdate = true;
  std::string custom = std::string(32, '\0');
  std::vector<GeneratedPage> pages;
};

const char* const headerTextNames[] = {"Title",     "Version", "PartNumber", "Author",
                                       "Copyright", "License", "Comments"};
const std::size_t headerTextWidths[] = {50, 10, 20, 50, 100, 200, 255};

// Position codes: "Any", "Lower", "Upper", "Even", "Odd" and a run.
const std::int64_t positionCodes[] = {0x1F, 0x2F, 0x3F, 0x4F, 0x5F, 0x6F};

class ModuleMaker {
public:
  explicit ModuleMaker(std::uint32_t seed) : random_(seed), texts_(random_) {}

  GeneratedModule module() {
    GeneratedModule m;
    m.format = pick(0, 1) == 0 ? "MOD1" : "MOD2";
    for (const std::size_t width : headerTextWidths)
      m.texts.emplace_back(
          texts_.text(0, pick(0, 3) == 0 ? width : std::min<std::size_t>(width, 12)), width);
    m.category = static_cast<int>(pick(0, 7));
    m.hardware = static_cast<int>(pick(0, 10));
    m.memModules = static_cast<int>(pick(0, 255));
    m.xmemModules = static_cast<int>(pick(0, 255));
    m.original = pick(0, 1) == 1;
    m.appAutoUpdate = pick(0, 1) == 1;
    m.custom = custom();
    // Slots: single pages and banked pages, each at a page number of its
    // own or at a position code, in page group 0 or one of two others.
    std::vector<std::int64_t> freePages(16);
    std::iota(freePages.begin(), freePages.end(), 0);
    std::shuffle(freePages.begin(), freePages.end(), random_);
    const std::int64_t pageGroups[] = {0, static_cast<std::int64_t>(pick(1, 255)),
                                       static_cast<std::int64_t>(pick(1, 255))};
    // Bank groups of their own for the slots, drawn from 1 to 255.
    std::vector<std::int64_t> bankGroups(255);
    std::iota(bankGroups.begin(), bankGroups.end(), 1);
    std::shuffle(bankGroups.begin(), bankGroups.end(), random_);
    // Now and then no page: a module of extended memory alone, which a
    // standard peripheral is only when it brings some.
    const std::size_t slots = pick(0, 5);
    if (slots == 0 && m.category == 4 && m.xmemModules == 0)
      m.xmemModules = 1;
    for (std::size_t slot = 0; slot < slots; ++slot) {
      const std::int64_t position = pick(0, 2) == 0 ? positionCodes[pick(0, 5)] : freePages[slot];
      const std::int64_t pageGroup = pageGroups[pick(0, 2)];
      if (pick(0, 2) == 0) {
        // Bank 1 and one to three more of 2 to 255.
        std::set<std::int64_t> banks{1};
        for (std::size_t more = pick(1, 3); banks.size() < more + 1;)
          banks.insert(static_cast<std::int64_t>(pick(0, 1) == 0 ? pick(2, 4) : pick(2, 255)));
        for (const std::int64_t bank : banks)
          m.pages.push_back(page(m.format, position, pageGroup, bank, bankGroups[slot]));
      } else if (pick(0, 3) == 0) {
        // A bank group that switches no banks holds a single page.
        m.pages.push_back(page(m.format, position, pageGroup, static_cast<std::int64_t>(pick(0, 1)),
                               bankGroups[slot]));
      } else {
        m.pages.push_back(
            page(m.format, position, pageGroup, static_cast<std::int64_t>(pick(0, 255)), 0));
      }
    }
    std::shuffle(m.pages.begin(), m.pages.end(), random_);
    return m;
  }

private:
  std::size_t pick(std::size_t low, std::size_t high) { return texts_.pick(low, high); }

  std::string custom() {
    if (pick(0, 1) == 0)
      return std::string(32, '\0');
    std::string out;
    for (int i = 0; i < 32; ++i)
      out += static_cast<char>(pick(0, 255));
    return out;
  }

  GeneratedPage page(const std::string& format, std::int64_t position, std::int64_t pageGroup,
                     std::int64_t bank, std::int64_t bankGroup) {
    GeneratedPage p;
    // Names differ: a module's pages are told apart by their names.
    do
      p.name = texts_.text(1, 20);
    while (!names_.insert(p.name).second);
    p.identity = texts_.text(0, 9);
    p.page = position;
    p.pageGroup = pageGroup;
    p.bank = bank;
    p.bankGroup = bankGroup;
    p.ram = pick(0, 1) == 1;
    p.writeProtect = pick(0, 1) == 1;
    p.fat = pick(0, 1) == 1;
    p.custom = custom();
    // Ten bits a word, or sixteen where the format keeps them; a word of
    // sixteen bits ends the page, where no ten-bit checksum matches it.
    const bool wide = format == "MOD2" && pick(0, 2) == 0;
    p.image.resize(4096);
    for (std::uint16_t& w : p.image)
      w = static_cast<std::uint16_t>(pick(0, wide ? 0xFFFF : 0x3FF));
    if (wide) {
      p.image.back() |= 0x400;
    } else if (pick(0, 1) == 0) {
      p.image = withChecksum(p.image);
      p.checksumOk = true;
    } else {
      p.image.back() = static_cast<std::uint16_t>(withChecksum(p.image).back() ^ 1);
    }
    return p;
  }

  std::mt19937 random_;
  TextMaker texts_;
  std::set<std::string> names_;
};

// A text attribute as characters or, where XML cannot carry it (and now and
// then where it can), as its bytes.
std::string textAttribute(const std::string& name, const std::string& text, bool asBytes) {
  if (asBytes || !carriedAsCharacters(text))
    return " " + name + "Bytes=\"" + hexOf(text) + "\"";
  return " " + name + "=\"" + xmlEscaped(text) + "\"";
}

std::string positionText(std::int64_t page) {
  const char* const words[] = {"Any", "Lower", "Upper", "Even", "Odd"};
  for (std::size_t i = 0; i < 5; ++i)
    if (page == positionCodes[i])
      return words[i];
  return std::to_string(page);
}

// The description, with the attributes that may be left out left out where
// they hold what their absence reads as, every other time.
std::string generatedDescription(const GeneratedModule& m, std::mt19937& random) {
  const auto coin = [&] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
  const std::string zeros(32, '\0');
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModFile FileFormat=\"" + m.format + "\"";
  for (std::size_t i = 0; i < m.texts.size(); ++i)
    out += textAttribute(headerTextNames[i], m.texts[i].first, coin());
  out += " Category=\"" + std::to_string(m.category) + "\" Hardware=\"" +
         std::to_string(m.hardware) + "\"";
  if (m.memModules != 0 || coin())
    out += " MemoryModules=\"" + std::to_string(m.memModules) + "\"";
  if (m.xmemModules != 0 || coin())
    out += " XMemoryModules=\"" + std::to_string(m.xmemModules) + "\"";
  if (!m.original || coin())
    out += std::string(" Original=\"") + (m.original ? "1" : "0") + "\"";
  if (!m.appAutoUpdate || coin())
    out += std::string(" AppAutoUpdate=\"") + (m.appAutoUpdate ? "1" : "0") + "\"";
  if (m.custom != zeros || coin())
    out += " Custom=\"" + hexOf(m.custom) + "\"";
  out += ">\n";
  for (const GeneratedPage& p : m.pages) {
    out += "  <Page" + textAttribute("Name", p.name, coin()) +
           textAttribute("Identity", p.identity, coin()) + " Page=\"" + positionText(p.page) +
           "\" PageGroup=\"" + std::to_string(p.pageGroup) + "\" Bank=\"" + std::to_string(p.bank) +
           "\" BankGroup=\"" + std::to_string(p.bankGroup) + "\" RAM=\"" + (p.ram ? "1" : "0") +
           "\" WriteProtect=\"" + (p.writeProtect ? "1" : "0") + "\" FAT=\"" + (p.fat ? "1" : "0") +
           "\"";
    if (p.custom != zeros || coin())
      out += " Custom=\"" + hexOf(p.custom) + "\"";
    out += "/>\n";
  }
  return out + "</ModFile>\n";
}

std::string field(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), '\0');
}

// The module file's bytes but the page images (which the ROM page files
// taken apart show): the header, then each page record's name, identity,
// numbers, flags and custom block, by the layout of the format.
std::string fixedBytes(const GeneratedModule& m) {
  std::string out = field(m.format, 5);
  for (const auto& [text, width] : m.texts)
    out += field(text, width);
  for (const int n : {m.category, m.hardware, m.memModules, m.xmemModules, m.original ? 1 : 0,
                      m.appAutoUpdate ? 1 : 0, static_cast<int>(m.pages.size())})
    out += static_cast<char>(n);
  out += m.custom;
  for (const GeneratedPage& p : m.pages) {
    out += field(p.name, 20) + field(p.identity, 9);
    for (const std::int64_t n : {p.page, p.pageGroup, p.bank, p.bankGroup})
      out += static_cast<char>(n);
    for (const bool flag : {p.ram, p.writeProtect, p.fat})
      out += static_cast<char>(flag ? 1 : 0);
    out += p.custom;
  }
  return out;
}

// The same parts of a module file's bytes.
std::string fixedBytesOf(const std::string& module) {
  const std::size_t image = module.substr(0, 4) == "MOD1" ? 5120 : 8192;
  std::string out = module.substr(0, 729);
  for (std::size_t at = 729; at + 36 + image + 32 <= module.size(); at += 36 + image + 32)
    out += module.substr(at, 36) + module.substr(at + 36 + image, 32);
  return out;
}

// The page name that a ROM page file's name keeps: "%" and two hexadecimal
// digits are a byte, every other byte stands for itself.
std::string nameKeptIn(const std::string& file) {
  const std::string name = file.substr(0, file.size() - 4);
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto hexDigitAt = [&](std::size_t k) {
      return k < name.size() && std::isxdigit(static_cast<unsigned char>(name[k]));
    };
    if (name[i] == '%' && hexDigitAt(i + 1) && hexDigitAt(i + 2)) {
      out += static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

// A file name that shows as it is: UTF-8 without control codes or a path
// separator.
bool readableFileName(const std::string& name) {
  const auto points = codePoints(name);
  return points && std::ranges::none_of(*points, [](char32_t c) {
           return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == '/';
         });
}

// Generated descriptions and ROM images: built, taken apart (the checksum
// report telling each page), built again from what the take-apart wrote
// and taken apart again give the same module bytes, the same description
// and the same page files, and the module holds every field as generated.
TEST(PendraGeneratedModules, BuildTakeApartAndRebuildGiveTheSameModule) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ModuleMaker maker(seed);
    const GeneratedModule generated = maker.module();
    std::mt19937 random(seed);
    const std::string text = generatedDescription(generated, random);
    SCOPED_TRACE(text);
    std::vector<Words> images;
    std::string checksums;
    bool allOk = true;
    for (std::size_t i = 0; i < generated.pages.size(); ++i) {
      allOk = allOk && generated.pages[i].checksumOk;
      images.push_back(generated.pages[i].image);
      checksums += "Page " + std::to_string(i + 1) + " - " +
                   (generated.pages[i].checksumOk ? "ok" : "bad") + "\n";
    }
    const std::string module = builtModule(text, images);
    EXPECT_EQ(fixedBytesOf(module), fixedBytes(generated));

    const auto takeApart = [&](const ScratchDirectory& dir, const std::string& bytes) {
      dir.write("gen.mod", bytes);
      expectOutcome(dir.run("pendra", {"--verify-checksums", "--no-summary",
                                       "--no-extract-module-export", "gen.mod"}),
                    checksums, "", allOk ? 0 : 1);
      fs::remove(dir / "gen.mod");
      return dir.snapshot();
    };
    const ScratchDirectory first("vornale-pendra-gen-");
    const Files apart = takeApart(first, module);
    // Each page's file keeps its name, readably, and holds its image.
    std::vector<std::string> args{"gen.moddesc"};
    for (const GeneratedPage& page : generated.pages) {
      const auto file = std::ranges::find_if(apart, [&](const auto& f) {
        return f.first.ends_with(".rom") && nameKeptIn(f.first) == page.name;
      });
      ASSERT_NE(file, apart.end()) << hexOf(page.name);
      EXPECT_TRUE(readableFileName(file->first)) << file->first;
      EXPECT_EQ(file->second, romBytes(page.image)) << file->first;
      args.push_back("./" + file->first);
    }
    EXPECT_EQ(apart.size(), generated.pages.size() + 1);
    ASSERT_TRUE(apart.contains("gen.moddesc"));

    expectOutcome(first.run("pendra", args), "", "", 0);
    EXPECT_EQ(first.read("gen.mod"), module);
    const ScratchDirectory second("vornale-pendra-gen-");
    EXPECT_EQ(takeApart(second, first.read("gen.mod")), apart);
  }
}

} // namespace
} // namespace vornale::e2e
