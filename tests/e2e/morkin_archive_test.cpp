// An archive member that a link pulls in is linked whole, as the object
// named on the command line is: its function address table entry, counted
// by the header's `.fatsize`, and its fixed tail section come with it,
// whether a code reference or an RPN program's call pulls it, and
// generated chains of members link as the same objects named would. The
// list file numbers the units in order past the archive and keeps a blank
// after each head.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace morkin_archive_test {
namespace {

namespace fs = std::filesystem;

// The member: the function FN with its FAT entry, labelled for an RPN
// program's call, a helper HELP, and the page's tail, which the rules fix
// eleven words before the checksum word.
const std::string memberSource = "        .public FN, HELP, `FAT entry: FN`\n"
                                 "        .section FAT\n"
                                 "`FAT entry: FN`:\n"
                                 "        .fat    FN\n"
                                 "        .section Code\n"
                                 "        .name   \"FN\"\n"
                                 "FN:     rtn\n"
                                 "HELP:   rtn\n"
                                 "        .section TAIL\n"
                                 "        .con    0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4\n";

// XROM 9, the function count, the table's end.
const std::string headerSource = "        .section HEADER\n"
                                 "        .con    9\n"
                                 "        .con    .fatsize E\n"
                                 "        .section FATEND\n"
                                 "E:      .con    0, 0\n";

// The header with code that calls HELP.
const std::string callingSource =
    "        .extern HELP\n" + headerSource + "        .section Code\n        gosub   HELP\n";

const std::string rules = "(define memories '((memory P (address (#x8000 . #x8FFF))\n"
                          "  (section (HEADER FAT FATEND #x8000) Code RPN (TAIL #x8FF4))\n"
                          "  (checksum #x8FFF hp41) (fill 0))))\n";

const std::string description =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ModFile FileFormat=\"MOD1\" Title=\"T\" Version=\"1\" PartNumber=\"\" Author=\"\" "
    "Copyright=\"\" License=\"\" Comments=\"\" Category=\"2\" Hardware=\"0\" MemoryModules=\"0\" "
    "XMemoryModules=\"0\">\n"
    "  <Page Name=\"P\" Identity=\"\" Page=\"8\" PageGroup=\"0\" Bank=\"1\" BankGroup=\"0\" "
    "RAM=\"0\" WriteProtect=\"0\" FAT=\"1\"/>\n"
    "</ModFile>\n";

struct ArchiveRow {
  const char* name;
  // The header's object and, for the RPN row, the program's.
  std::vector<std::string> objects;
  // Words 1 to 5 of the page: the function count, then the table.
  std::vector<std::uint16_t> table;
  std::string summary;
  // The object table's head, rule and unit rows, without section lines.
  std::string units;
};

void PrintTo(const ArchiveRow& row, std::ostream* out) { *out << row.name; }

// The RPN program P calls the machine-code function FN of the member.
const std::string programSource = ".local FN\nLBL \"P\"\nFN\nEND\n";

const std::string tableHead = "Unit Filename Archive\n---------------------\n";

const ArchiveRow archiveRows[] = {
    // h.o is unit 0 and lib.a input 1: the member is the second unit. Its
    // entry: FN at page offset 0x008, machine code.
    {"PulledByACodeReference",
     {"h.o"},
     {1, 0x000, 0x008, 0x000, 0x000},
     "XROM      Address   Kind        Function\n"
     "------------------------------------------------\n"
     "09,00     8008      MCODE       FN\n\n",
     tableHead + "  0  h.o      -\n  1  f.o      lib.a\n"},
    // P's own entry first (an RPN program at 0x00a: bit 9 of the first
    // word set), then FN's at 0x016.
    {"PulledByAnRpnCall",
     {"r.o", "p.o"},
     {2, 0x200, 0x00A, 0x000, 0x016},
     "XROM      Address   Kind        Function\n"
     "------------------------------------------------\n"
     "09,00     800a      RPN         \"P\"\n"
     "09,01     8016      MCODE       FN\n\n",
     tableHead + "  0  r.o      -\n  1  p.o      -\n  2  f.o      lib.a\n"},
};

class ArchiveMember : public ::testing::TestWithParam<ArchiveRow> {
protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/ar"))
      GTEST_SKIP() << "ar is not installed";
    scratch_.write("f.s", memberSource);
    scratch_.write("h.s", callingSource);
    scratch_.write("r.s", headerSource);
    scratch_.write("p.rpn", programSource);
    scratch_.write("r.scm", rules);
    scratch_.write("m.moddesc", description);
    for (const char* source : {"f.s", "h.s", "r.s"})
      ASSERT_EQ(scratch_.run("gorvel", {source}).status, 0) << source;
    ASSERT_EQ(scratch_.run("quenlo", {"p.rpn"}).status, 0);
    ASSERT_EQ(scratch_.runTool("/usr/bin/ar", {"rcs", "lib.a", "f.o"}).status, 0);
  }

  // Word n of the linked page, as pendra takes it out.
  std::uint16_t pageWord(std::size_t n) const {
    const std::string rom = scratch_.read("P.rom");
    if (rom.size() < 2 * n + 2)
      return 0xFFFF;
    return static_cast<std::uint16_t>((static_cast<unsigned char>(rom[2 * n]) << 8) |
                                      static_cast<unsigned char>(rom[2 * n + 1]));
  }

  ScratchDirectory scratch_{"morkin-archive-"};
};

TEST_P(ArchiveMember, IsLinkedWholeWithItsTableEntryAndItsFixedSection) {
  const ArchiveRow& row = GetParam();
  std::vector<std::string> args{"-l"};
  args.insert(args.end(), row.objects.begin(), row.objects.end());
  args.insert(args.end(), {"lib.a", "r.scm", "m.moddesc"});
  const Outcome linked = scratch_.run("morkin", args);
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(linked.err, "");
  expectOutcome(scratch_.run("pendra", {"--summary", "m.mod"}), row.summary, "", 0);
  const Outcome taken = scratch_.run("pendra", {"--no-summary", "--no-extract-module-descriptor",
                                                "--no-extract-module-export", "m.mod"});
  ASSERT_EQ(taken.status, 0) << taken.err;
  std::vector<std::uint16_t> table;
  for (std::size_t n = 1; n <= 5; ++n)
    table.push_back(pageWord(n));
  EXPECT_EQ(table, row.table);
  std::vector<std::uint16_t> tail;
  for (std::size_t n = 0xFF4; n <= 0xFFE; ++n)
    tail.push_back(pageWord(n));
  EXPECT_EQ(tail, (std::vector<std::uint16_t>{0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
  // The object table, up to the empty line that ends it, without the
  // section lines under each row.
  const std::string list = scratch_.read("m.lst");
  const std::size_t head = list.find("Unit ");
  const std::size_t end = list.find("\n\n", head);
  ASSERT_NE(end, std::string::npos) << list;
  std::string units;
  for (std::size_t at = head; at <= end;) {
    const std::size_t next = list.find('\n', at) + 1;
    const std::string line = list.substr(at, next - at);
    if (!line.starts_with("          >"))
      units += line;
    at = next;
  }
  EXPECT_EQ(units, row.units);
}

INSTANTIATE_TEST_SUITE_P(Rows, ArchiveMember, ::testing::ValuesIn(archiveRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Generated chains of members: the header's code or an RPN program calls
// the first member, each member calls the next, each has a FAT entry, and
// one of them holds the page's tail. However the archive orders them,
// linking the archive gives the module that linking the members as
// objects named in the order of the chain gives.
TEST(ArchiveMembers, LinkToTheModuleOfTheSameObjectsNamed) {
  if (!fs::exists("/usr/bin/ar"))
    GTEST_SKIP() << "ar is not installed";
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    const ScratchDirectory dir("morkin-archive-gen-");
    const int members = pick(1, 4);
    const int tail = pick(0, members - 1);
    const bool rpn = pick(0, 1) == 1;
    std::vector<std::string> objects;
    for (int i = 0; i < members; ++i) {
      const std::string f = "F" + std::to_string(i);
      std::string source = "        .public " + f + ", `FAT entry: " + f + "`\n";
      if (i + 1 < members)
        source += "        .extern F" + std::to_string(i + 1) + "\n";
      source += "        .section FAT\n`FAT entry: " + f + "`:\n        .fat    " + f +
                "\n        .section Code\n        .name   \"" + f + "\"\n" + f + ":\n";
      if (i + 1 < members)
        source += "        gosub   F" + std::to_string(i + 1) + "\n";
      source += "        rtn\n";
      if (i == tail)
        source += "        .section TAIL\n        .con    0, 0, 0, 0, 0, 0, 0, 1, 2, 3, " +
                  std::to_string(seed) + "\n";
      dir.write(f + ".s", source);
      ASSERT_EQ(dir.run("gorvel", {f + ".s"}).status, 0) << source;
      objects.push_back(f + ".o");
    }
    dir.write("h.s", rpn ? headerSource
                         : "        .extern F0\n" + headerSource +
                               "        .section Code\n        gosub   F0\n");
    ASSERT_EQ(dir.run("gorvel", {"h.s"}).status, 0);
    std::vector<std::string> heads{"h.o"};
    if (rpn) {
      dir.write("p.rpn", ".local F0\nLBL \"P\"\nF0\nEND\n");
      ASSERT_EQ(dir.run("quenlo", {"p.rpn"}).status, 0);
      heads.push_back("p.o");
    }
    dir.write("r.scm", rules);
    dir.write("m.moddesc", description);
    std::vector<std::string> archived = objects;
    std::shuffle(archived.begin(), archived.end(), random);
    archived.insert(archived.begin(), {"rcs", "lib.a"});
    ASSERT_EQ(dir.runTool("/usr/bin/ar", archived).status, 0);

    const auto link = [&](const std::vector<std::string>& inputs, const std::string& output) {
      std::vector<std::string> args = heads;
      args.insert(args.end(), inputs.begin(), inputs.end());
      args.insert(args.end(), {"r.scm", "m.moddesc", "-o", output});
      const Outcome linked = dir.run("morkin", args);
      EXPECT_EQ(linked.status, 0) << linked.err;
      return dir.read(output);
    };
    const std::string named = link(objects, "named.mod");
    EXPECT_EQ(link({"lib.a"}, "archived.mod"), named);
    EXPECT_EQ(link({"--no-tree-shaking", "lib.a"}, "unshaken.mod"), named);
  }
}

} // namespace
} // namespace morkin_archive_test
} // namespace vornale::e2e
