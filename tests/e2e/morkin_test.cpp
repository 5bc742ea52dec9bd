// The linker end to end, in an install root of its own: a module of one
// page (a header with its function address table, machine code, an RPN
// program compiled by quenlo, the tail) assembled, compiled and linked into
// a module file, the ELF executable carrying it and a list file, then taken
// apart by pendra and read by readelf; the linker's error rows with their
// exact texts and what they leave behind; the names of the outputs; and the
// faults a module or a rules file can provoke.

#include "run_program.hpp"

#include "object/checksum.hpp"
#include "platform/scheme/scheme.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace vornale::e2e {
namespace morkin_test {
namespace {

namespace fs = std::filesystem;

// Absolute, since the programs run in scratch directories.
const fs::path fixtures = fixturePath("morkin");

// An install root of its own: the programs in bin/ (hard links to the built
// ones, copies where the file system has none), an empty linker-rules/ and
// the objects of the fixtures, built once.
class InstallRoot {
public:
  InstallRoot() {
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "linker-rules");
    fs::create_directories(root_ / "objects");
    for (const char* program : {"gorvel", "quenlo", "morkin", "pendra"}) {
      const fs::path built = fs::path(programDirectory()) / program;
      std::error_code error;
      fs::create_hard_link(built, root_ / "bin" / program, error);
      if (error)
        fs::copy_file(built, root_ / "bin" / program);
    }
    for (const char* source : {"head", "code", "tail", "tail-loop", "secondary"})
      build("gorvel", {(fixtures / source).string() + ".s"});
    build("quenlo", {(fixtures / "hypot.rpn").string()});
    build("gorvel", {(fixtures.parent_path() / "one_page" / "extra.s").string()});
  }

  const fs::path& path() const { return root_.path(); }
  fs::path object(const std::string& name) const { return root_ / "objects" / name; }

  // Runs the program of the install root in `directory`.
  Outcome run(const fs::path& directory, const std::string& program,
              const std::vector<std::string>& args) const {
    return runAt((root_ / "bin" / program).string(), program, args, {}, directory.string());
  }

private:
  void build(const std::string& program, const std::vector<std::string>& args) const {
    const Outcome built = run(root_ / "objects", program, args);
    if (built.status != 0)
      throw std::runtime_error(program + " failed: " + built.err);
  }

  ScratchDirectory root_{"morkin-root-"};
};

// The objects of the module, in link order.
const std::vector<std::string> moduleObjects{"head.o", "code.o", "hypot.o", "tail.o"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs in a fresh directory holding the objects, the rules file, the module
// description and a few copies of them under other names.
class Morkin : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<InstallRoot>();
    fs::copy_file(fixtures / "rules.scm", root_->path() / "linker-rules" / "installed.scm");
  }
  static void TearDownTestSuite() { root_.reset(); }

  void SetUp() override {
    for (const char* object :
         {"head.o", "code.o", "hypot.o", "tail.o", "tail-loop.o", "secondary.o", "extra.o"})
      fs::copy_file(root_->object(object), cwd_ / object);
    fs::copy_file(root_->object("code.o"), cwd_ / "a.o");
    for (const char* rules : {"rules.scm", "loop.scm", "no-fill.scm"})
      fs::copy_file(fixtures / rules, cwd_ / rules);
    for (const char* copy : {"r.scm", "r1.scm", "r2.scm"})
      fs::copy_file(fixtures / "rules.scm", cwd_ / copy);
    for (const char* copy : {"mod.moddesc", "m.moddesc", "m1.moddesc", "m2.moddesc"})
      fs::copy_file(fixtures / "mod.moddesc", cwd_ / copy);
    inputs_ = cwd_.snapshot();
  }

  Outcome morkin(const std::vector<std::string>& args) const {
    return root_->run(cwd_.path(), "morkin", args);
  }
  Outcome pendra(const std::vector<std::string>& args) const {
    return root_->run(cwd_.path(), "pendra", args);
  }

  // The files a run added to the directory.
  std::set<std::string> written() const {
    std::set<std::string> names;
    for (const std::string& name : namesOf(cwd_.snapshot()))
      if (!inputs_.contains(name))
        names.insert(name);
    return names;
  }

  // The files of the directory before the run.
  Files inputs_;
  ScratchDirectory cwd_{"morkin-"};
  static std::unique_ptr<InstallRoot> root_;
};

std::unique_ptr<InstallRoot> Morkin::root_;

const std::vector<std::string> acceptance =
    std::vector<std::string>{"-l"} + moduleObjects +
    std::vector<std::string>{"rules.scm", "mod.moddesc", "--no-list-header", "-o", "X.mod"};

// The 16-bit words of a file, most significant byte first.
std::vector<std::uint16_t> wordsOf(const std::string& bytes) {
  std::vector<std::uint16_t> words;
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
    words.push_back(static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[k]) << 8) |
                                               static_cast<unsigned char>(bytes[k + 1])));
  return words;
}

// The page as the fixtures make it, worked out from their sources: the
// header; the FAT entries in command-line order, those of the two
// machine-code functions of head.o, then of the RPN programs of hypot.o (bit
// 9 set), each the function's offset in the page, high byte first; the
// FAT's end; the RPN program as quenlo compiled it, its two calls of SQ
// made XROM 7,3 (A1 C3, the first byte marked by bit 8); the
// machine code with its names below the entry points; the fill; the tail
// with the checksum in the last word.
std::vector<std::uint16_t> referencePage() {
  std::vector<std::uint16_t> page(0x1000, 0);
  const auto put = [&page](std::size_t at, const std::vector<std::uint16_t>& words) {
    std::ranges::copy(words, page.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(0x000, {0x007, 0x004});
  put(0x002, {0x000, 0x02d, 0x000, 0x030});
  put(0x006, {0x200, 0x00e, 0x200, 0x01f});
  put(0x00a, {0x000, 0x000});
  put(0x00c, {0x004, 0x260, 0x1c8, 0x000, 0x0f6, 0x000, 0x048, 0x059, 0x050, 0x04f,
              0x054, 0x1a1, 0x0c3, 0x171, 0x1a1, 0x0c3, 0x140, 0x152, 0x185, 0x1c6,
              0x002, 0x0f3, 0x000, 0x053, 0x051, 0x151, 0x1c0, 0x001, 0x22f});
  // "DEMO" backwards, its last letter marked; DEMO: rtn.
  put(0x029, {0x08f, 0x00d, 0x005, 0x004, 0x3e0});
  // "HI" backwards; HI: ldi 'H', gosub 0x07f6, ldi 'I', gosub 0x07f6, rtn.
  put(0x02e, {0x089, 0x008, 0x130, 0x048, 0x3d9, 0x01c, 0x130, 0x049, 0x3d9, 0x01c, 0x3e0});
  put(0xffb, {0x001, 0x00d, 0x005, 0x004});
  page[0xfff] = translator::negSumCarry(std::span<const std::uint16_t>(page.data(), 0xfff));
  return page;
}

TEST_F(Morkin, LinksTheModuleIntoAModuleFileAnExecutableAndAListFile) {
  expectOutcome(morkin(acceptance), "", "", 0);
  EXPECT_EQ(written(), (std::set<std::string>{"X.elf", "X.lst", "X.mod"}));
}

TEST_F(Morkin, PendraVerifiesThePageAndGivesBackTheDescriptionAndTheReferenceWords) {
  ASSERT_EQ(morkin(acceptance).status, 0);
  const Outcome apart = pendra({"--verify-checksums", "X.mod"});
  expectOutcome(apart,
                "Page 1 - ok\n"
                "XROM      Address   Kind        Function\n"
                "------------------------------------------------\n"
                "07,00     802d      MCODE       DEMO\n"
                "07,01     8030      MCODE       HI\n"
                "07,02     800e      RPN         \"HYPOT\"\n"
                "07,03     801f      RPN         \"SQ\"\n\n",
                "", 0);
  EXPECT_EQ(cwd_.read("X.moddesc"), cwd_.read("mod.moddesc"));
  const std::vector<std::uint16_t> page = wordsOf(cwd_.read("DEMO.rom"));
  const std::vector<std::uint16_t> reference = referencePage();
  ASSERT_EQ(page.size(), reference.size());
  for (std::size_t at = 0; at < page.size(); ++at)
    EXPECT_EQ(page[at], reference[at]) << fmt::format("word {:03x}", at);
}

TEST_F(Morkin, TheExecutableReadsCleanlyAndItsSegmentHoldsTheModuleBytes) {
  if (!fs::exists("/usr/bin/readelf"))
    GTEST_SKIP() << "readelf is not installed";
  ASSERT_EQ(morkin(acceptance).status, 0);
  const std::string module = cwd_.read("X.mod");
  const Outcome readelf = cwd_.runTool("/usr/bin/readelf", {"-W", "-h", "-l", "-S", "X.elf"});
  EXPECT_EQ(readelf.err, "");
  EXPECT_EQ(readelf.status, 0);
  for (const std::string& line :
       {std::string("  Type:                              EXEC (Executable file)\n"),
        std::string("  Machine:                           <unknown>: 0x4159\n"),
        std::string("  Number of program headers:         1\n"),
        std::string("  Section header string table index: 1\n"),
        fmt::format("  LOPROC+0       0x000054 0x00000000 0x00000000 0x{:05x} 0x02000 R E 0\n",
                    module.size())})
    EXPECT_NE(readelf.out.find(line), std::string::npos) << line;
  EXPECT_EQ(cwd_.read("X.elf").substr(0x54, module.size()), module);
}

// Each object's local labels keep their own entries in the executable's
// symbol table, also where another object has a local label of the same
// name: tests/fixtures/same_name/one.s has its clear at word 7, two.s,
// linked after one.s's nine words, at its own word 3, word 12. The locals
// come first, in object order, then the public symbols by name. Each code
// label reaches to the end of its object's section: one.s's Code1 holds
// words 2 to 8, two.s's words 9 to 13.
TEST_F(Morkin, LocalLabelsOfOneNameInTwoObjectsKeepAnEntryEach) {
  if (!fs::exists("/usr/bin/readelf"))
    GTEST_SKIP() << "readelf is not installed";
  const fs::path sources = fixtures.parent_path() / "same_name";
  const fs::path page = fixtures.parent_path() / "debugger";
  for (const char* source : {"one.s", "two.s"})
    ASSERT_EQ(root_->run(cwd_.path(), "gorvel", {"-g", (sources / source).string()}).status, 0);
  const Outcome linked = morkin({"-g", "-o", "same.elf", "one.o", "two.o",
                                 (page / "page.scm").string(), (page / "page.moddesc").string()});
  ASSERT_EQ(linked.status, 0) << linked.err;
  const Outcome readelf = cwd_.runTool("/usr/bin/readelf", {"-s", "-W", "same.elf"});
  EXPECT_EQ(readelf.err, "");
  EXPECT_EQ(readelf.out, "\n"
                         "Symbol table '.symtab' contains 5 entries:\n"
                         "   Num:    Value  Size Type    Bind   Vis      Ndx Name\n"
                         "     0: 00000000     0 NOTYPE  LOCAL  DEFAULT  UND \n"
                         "     1: 00000007     2 FUNC    LOCAL  DEFAULT  ABS clear\n"
                         "     2: 0000000c     2 FUNC    LOCAL  DEFAULT  ABS clear\n"
                         "     3: 00000002     7 FUNC    GLOBAL DEFAULT  ABS main\n"
                         "     4: 00000009     5 FUNC    GLOBAL DEFAULT  ABS wipe\n");
}

TEST_F(Morkin, TheListFileEqualsTheGoldenFile) {
  ASSERT_EQ(morkin(acceptance).status, 0);
  EXPECT_EQ(cwd_.read("X.lst"), [] {
    std::ifstream in(fixtures / "X.lst", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());
}

// --- Runs that fail, and what they leave ------------------------------------------

struct ErrorRow {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

const std::string terminating = "Terminating due to errors\n";
const std::string noObjects =
    "the linker requires some object files to work with (use --help for help)\n" + terminating;

class MorkinErrors : public Morkin, public ::testing::WithParamInterface<ErrorRow> {};

TEST_P(MorkinErrors, PrintTheirTextsEndWithStatusOneAndWriteNothing) {
  const ErrorRow& row = GetParam();
  expectOutcome(morkin(row.args), "", row.err, 1);
  EXPECT_EQ(cwd_.snapshot(), inputs_);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MorkinErrors,
    ::testing::Values(
        ErrorRow{"NothingToLink", {}, noObjects + fatalError("no .moddesc file given")},
        ErrorRow{"OnlyRulesAndDescription", {"r.scm", "m.moddesc"}, noObjects},
        ErrorRow{"TwoRulesFiles",
                 {"a.o", "r1.scm", "r2.scm", "m.moddesc"},
                 "multiple .scm description files\n" + terminating},
        ErrorRow{
            "NoRulesFile", {"a.o", "m.moddesc"}, "missing .scm description file\n" + terminating},
        ErrorRow{"NoDescription", {"a.o", "r.scm"}, fatalError("no .moddesc file given")},
        ErrorRow{"AStrayFile",
                 {"a.o", "r.scm", "m.moddesc", "notes.txt"},
                 fatalError("unexpected input files: notes.txt")},
        ErrorRow{"ThreeStrayFiles",
                 {"a.o", "r.scm", "m.moddesc", "a.c", "b.c", "c.c"},
                 fatalError("unexpected input files: a.c, b.c and c.c")},
        ErrorRow{"TwoDescriptions",
                 {"a.o", "r.scm", "m1.moddesc", "m2.moddesc"},
                 fatalError("give at most one .moddesc file on the command line "
                            "[\"m1.moddesc\",\"m2.moddesc\"]")},
        ErrorRow{"UnknownRootSymbol",
                 moduleObjects +
                     std::vector<std::string>{"r.scm", "m.moddesc", "--root-symbol", "foo"},
                 "unknown root symbol \"foo\"\n" + terminating},
        ErrorRow{"LocalRootSymbol",
                 moduleObjects +
                     std::vector<std::string>{"r.scm", "m.moddesc", "--root-symbol", "pause"},
                 "root symbol \"pause\" is not public\n" + terminating},
        ErrorRow{"PlacementError",
                 moduleObjects + std::vector<std::string>{"no-fill.scm", "m.moddesc"},
                 "you must specify a 'fill' in order to 'checksum' memory: 'DEMO'\n" + terminating},
        ErrorRow{"UnboundSection",
                 moduleObjects + std::vector<std::string>{"extra.o", "r.scm", "m.moddesc"},
                 fatalError("Failed to place 'Extra' as it is not bound to any memory")},
        ErrorRow{
            "OutputInAMissingDirectory",
            moduleObjects + std::vector<std::string>{"r.scm", "m.moddesc", "-o", "nodir/out.mod"},
            "nodir/out.mod: openFile: does not exist (No such file or directory)\n" + terminating},
        ErrorRow{"OutputOverAnObject",
                 {"a.o", "r.scm", "m.moddesc", "-o", "a.o"},
                 fatalError("output file would overwrite an input file: a.o")},
        ErrorRow{"OutputOverTheDescription",
                 {"a.o", "r.scm", "m.moddesc", "-o", "m.moddesc"},
                 fatalError("output file would overwrite an input file: m.moddesc")},
        ErrorRow{"TwoOutputsOfOneName",
                 {"a.o", "r.scm", "m.moddesc", "-o", "x.mod2", "--extra-output-formats", "MOD2"},
                 fatalError("two outputs would be written to the same file: x.mod2")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Morkin, AFailedRunKeepsAnEarlierOutputAndADirectoryOfItsName) {
  cwd_.write("m.mod", "earlier");
  fs::create_directory(cwd_ / "m.elf");
  expectOutcome(morkin({"r.scm", "m.moddesc"}), "", noObjects, 1);
  EXPECT_EQ(cwd_.read("m.mod"), "earlier");
  EXPECT_TRUE(fs::is_directory(cwd_ / "m.elf"));
}

TEST_F(Morkin, APlacementErrorKeepsAnEarlierOutput) {
  cwd_.write("m.elf", "earlier");
  EXPECT_EQ(morkin(moduleObjects + std::vector<std::string>{"no-fill.scm", "m.moddesc"}).status, 1);
  EXPECT_EQ(cwd_.read("m.elf"), "earlier");
}

TEST_F(Morkin, AFatalErrorOfPlacementKeepsAnEarlierOutput) {
  cwd_.write("m.mod", "earlier");
  EXPECT_EQ(
      morkin(moduleObjects + std::vector<std::string>{"extra.o", "r.scm", "m.moddesc"}).status, 1);
  EXPECT_EQ(cwd_.read("m.mod"), "earlier");
}

TEST_F(Morkin, ForcedOutputReportsThePlacementErrorAndWritesTheOutputs) {
  expectOutcome(morkin(moduleObjects +
                       std::vector<std::string>{"no-fill.scm", "m.moddesc", "--force-output"}),
                "", "you must specify a 'fill' in order to 'checksum' memory: 'DEMO'\n", 0);
  EXPECT_EQ(written(), (std::set<std::string>{"m.elf", "m.mod"}));
}

TEST_F(Morkin, ARulesFileMissingHereIsTakenFromTheInstallRoot) {
  expectOutcome(morkin(moduleObjects + std::vector<std::string>{"installed.scm", "m.moddesc"}), "",
                "", 0);
  EXPECT_EQ(written(), (std::set<std::string>{"m.elf", "m.mod"}));
}

TEST_F(Morkin, ADirectoryNamedLikeTheRulesFileIsPassedOver) {
  fs::create_directory(cwd_ / "installed.scm");
  expectOutcome(morkin(moduleObjects + std::vector<std::string>{"installed.scm", "m.moddesc"}), "",
                "", 0);
  EXPECT_EQ(written(), (std::set<std::string>{"m.elf", "m.mod"}));
}

// --- The names of the outputs and the MOD2 format -----------------------------------

struct NamesRow {
  const char* name;
  std::vector<std::string> args;
  std::set<std::string> written;
};

class MorkinNames : public Morkin, public ::testing::WithParamInterface<NamesRow> {};

TEST_P(MorkinNames, FollowTheDescriptionAndTheOptions) {
  fs::create_directory(cwd_ / "dir");
  for (const char* copy : {"dir/m.moddesc", "A.MODDESC", "x.y.moddesc"})
    fs::copy_file(fixtures / "mod.moddesc", cwd_ / copy);
  inputs_ = cwd_.snapshot();
  expectOutcome(morkin(moduleObjects + std::vector<std::string>{"r.scm"} + GetParam().args), "", "",
                0);
  EXPECT_EQ(written(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MorkinNames,
    ::testing::Values(
        NamesRow{"DescriptionInADirectory", {"dir/m.moddesc"}, {"m.elf", "m.mod"}},
        NamesRow{"UpperCaseExtension", {"A.MODDESC"}, {"A.elf", "A.mod"}},
        NamesRow{"TwoDots", {"x.y.moddesc"}, {"x.elf", "x.mod"}},
        NamesRow{"OutputModule", {"m.moddesc", "-o", "out.mod"}, {"out.elf", "out.mod"}},
        NamesRow{"OutputExecutable", {"m.moddesc", "-o", "out.elf"}, {"out.elf", "out.mod"}},
        NamesRow{"OutputWithoutExtension", {"m.moddesc", "-o", "out"}, {"out", "out.mod"}},
        NamesRow{"OutputInADirectory",
                 {"m.moddesc", "-o", "dir/out.MOD"},
                 {"dir/out.elf", "dir/out.mod"}},
        NamesRow{"ExtraMod2",
                 {"m.moddesc", "--extra-output-formats", "MOD2"},
                 {"m.elf", "m.mod", "m.mod2"}},
        NamesRow{"ListFile", {"m.moddesc", "-l"}, {"m.elf", "m.lst", "m.mod"}},
        NamesRow{"NamedListFile",
                 {"m.moddesc", "--list-file", "listing.txt"},
                 {"listing.txt", "m.elf", "m.mod"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Morkin, Mod2OutputIsTheExtraMod2FileAndTheExecutableCarriesIt) {
  ASSERT_EQ(morkin(moduleObjects +
                   std::vector<std::string>{"r.scm", "m.moddesc", "--extra-output-formats", "MOD2"})
                .status,
            0);
  ASSERT_EQ(morkin(moduleObjects + std::vector<std::string>{"r.scm", "m.moddesc", "--output-format",
                                                            "MOD2", "-o", "two"})
                .status,
            0);
  const std::string mod2 = cwd_.read("m.mod2");
  EXPECT_NE(mod2, cwd_.read("m.mod"));
  EXPECT_EQ(cwd_.read("two.mod"), mod2);
  EXPECT_EQ(cwd_.read("two").substr(0x54, mod2.size()), mod2);
  const Outcome apart =
      pendra({"--verify-checksums", "--summary", "--no-extract-rom-pages",
              "--no-extract-module-descriptor", "--no-extract-module-export", "m.mod2"});
  EXPECT_EQ(apart.status, 0) << apart.err;
  EXPECT_EQ(apart.out.substr(0, apart.out.find('\n') + 1), "Page 1 - ok\n");
}

// --- What a module or a rules file can provoke ----------------------------------------

TEST_F(Morkin, ASecondaryFatChainThatLoopsOnlyDropsTheXromSummary) {
  const auto started = std::chrono::steady_clock::now();
  expectOutcome(morkin({"-l", "head.o", "code.o", "hypot.o", "tail-loop.o", "secondary.o",
                        "loop.scm", "mod.moddesc", "--no-list-header", "-o", "X.mod"}),
                "", "", 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  const std::string list = cwd_.read("X.lst");
  EXPECT_NE(list.find("Sections summary"), std::string::npos);
  EXPECT_EQ(list.find("XROM allocation summary"), std::string::npos);
  expectOutcome(pendra({"--verify-checksums", "X.mod"}), "Page 1 - ok\n",
                fatalError("secondary FAT chain loops at address 0x8f00"), 1);
}

struct EscapeRow {
  const char* name;
  std::string expression;
  std::string message;
};

class RulesFileEscapes : public Morkin, public ::testing::WithParamInterface<EscapeRow> {};

// The largest peak memory of the children this process has waited for, in
// bytes.
long childrenPeakBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss * 1024L;
}

TEST_P(RulesFileEscapes, FailTheLinkAndLeaveNoOutput) {
  // A good link first, whose peak memory the escape's run may pass by the
  // rules file's allocation limit at most.
  ASSERT_EQ(morkin(moduleObjects + std::vector<std::string>{"r.scm", "m.moddesc"}).status, 0);
  const long allowedPeak =
      childrenPeakBytes() + static_cast<long>(platform::scheme::allocationLimitBytes);
  const fs::path outside = cwd_.path().parent_path() / (cwd_.path().filename().string() + "-out");
  cwd_.write("escape.scm", GetParam().expression + "\n(define memories '())\n");
  inputs_ = cwd_.snapshot();
  const Outcome outcome =
      morkin(moduleObjects + std::vector<std::string>{"escape.scm", "m.moddesc"});
  expectOutcome(outcome, "", "escape.scm: " + GetParam().message + "\n" + terminating, 1);
  EXPECT_EQ(cwd_.snapshot(), inputs_);
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_LE(childrenPeakBytes(), allowedPeak);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RulesFileEscapes,
    ::testing::Values(
        EscapeRow{"PrimitiveExit", "(primitive-exit 0)", "rules file called exit"},
        EscapeRow{"Exit", "(exit 0)", "rules file called exit"},
        EscapeRow{"ShellCommand", "(system \"touch ../$(basename $PWD)-out\")",
                  "system is not available in a rules file"},
        EscapeRow{"FileOutsideTheRulesFolder", "(open-input-file \"../outside.scm\")",
                  "open-input-file is not available in a rules file"},
        EscapeRow{"FileWrittenOutside",
                  "(call-with-output-file \"../outside.scm\" (lambda (port) (display 1 port)))",
                  "call-with-output-file is not available in a rules file"},
        EscapeRow{"Load", "(load \"../outside.scm\")", "load is not available in a rules file"},
        EscapeRow{"ArrayRankPastAMachineWord", "#66666666666666666666()",
                  "escape.scm:1:1: array literals are not available in a rules file"},
        EscapeRow{"ArrayOfAHugeRank", "#100000000()",
                  "escape.scm:1:1: array literals are not available in a rules file"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace morkin_test
} // namespace vornale::e2e
