// Modules linked from objects of their own, checked with pendra and the
// binutils: the order the function address table and the code take from
// the command line, the checksum word that no section may cover, the
// executable's symbol table, and what the linker says about damaged
// objects (a relocation past its section's end among them), inputs that
// are no files, memories too large for their output, module limits,
// description values that no module file reader takes, and pages of the
// description at another page or bank than a memory's addresses.

#include "module_pages.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vornale::e2e {
namespace morkin_module_test {
namespace {

namespace fs = std::filesystem;

// Both paths are built during static initialization. Within one source file that runs in the order
// of definition, so this one has to stay above moduleFixtures, which appends to it.
const fs::path fixtures = checkoutPath("tests/fixtures");
const fs::path moduleFixtures = fixtures / "morkin_module";

// Last line of stderr when morkin gives up over its inputs. The rows below mostly hold the message
// alone or add this line through a helper; failures reported in the other form go through
// fatalError instead.
const std::string terminating = "Terminating due to errors\n";

// A scratch directory holding the objects of the fixtures: hdr.o (header,
// the table's end, tail), A.o, B.o and C.o (one function each, FA, FB and
// FC, with its table entry) and hypot.o (two RPN programs, HYPOT and SQ,
// with their entries), the one-page rules file and the description.
class MorkinModule : public ::testing::Test {
protected:
  // Runs before each test in a directory of its own, so a test may overwrite r.scm, m.moddesc or
  // an object without touching its neighbours. The fixture files themselves are read or copied,
  // not changed.
  void SetUp() override {
    for (const char* name : {"hdr", "A", "B", "C"})
      build("gorvel", (moduleFixtures / name).string() + ".s");
    build("quenlo", (fixtures / "morkin" / "hypot.rpn").string());
    // The copies get short fixed names, r.scm and m.moddesc, and these are the names that the
    // command lines and the expected messages below spell out.
    fs::copy_file(fixtures / "morkin" / "rules.scm", scratch_ / "r.scm");
    fs::copy_file(fixtures / "morkin" / "mod.moddesc", scratch_ / "m.moddesc");
  }

  // The assertion leaves build() alone and not its caller, so SetUp goes on with the next source
  // after a failure. GoogleTest still skips the test body, since a fatal failure in SetUp is
  // recorded for the whole test.
  void build(const std::string& program, const std::string& source) const {
    const Outcome built = scratch_.run(program, {source});
    ASSERT_EQ(built.status, 0) << built.err;
  }

  // Adds nothing to the command line: each caller names its objects, its rules file, the
  // description and the output itself, in the order that the test is about.
  Outcome morkin(const std::vector<std::string>& args) const {
    return scratch_.run("morkin", args);
  }

  // The XROM summary of the module file.
  Outcome summary(const std::string& module) const {
    // With the three extraction switches off, pendra prints its table and leaves no ROM page,
    // description or export files in the scratch directory.
    return scratch_.run("pendra",
                        {"--summary", "--no-extract-rom-pages", "--no-extract-module-descriptor",
                         "--no-extract-module-export", module});
  }

  // GoogleTest makes a new fixture object for each test, and so a new directory; no output of an
  // earlier test can make a later one pass.
  ScratchDirectory scratch_{"morkin-module-"};
};

// Expected summaries are this head, the rows and one empty line, compared as a whole text, so the
// column widths matter as well.
const std::string summaryHead = "XROM      Address   Kind        Function\n"
                                "------------------------------------------------\n";

// --- The command line's order ---------------------------------------------------------

struct OrderRow {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold only
  // letters, digits and underscores.
  const char* name;
  // Objects in the order under test; the test appends the rules, the description and the output
  // name.
  std::vector<std::string> objects;
  // The summary's rows, worked out from the fixtures: HEADER takes words 0-1,
  // each table entry two words from word 2 on, FATEND two words; then the
  // RPN section of hypot.o (0x1d words, its programs at offsets 2 and 0x13)
  // as the largest, then the code fragments of three words each (a name of
  // two words, the entry at the third) in command-line order. The page
  // starts at 0x8000.
  std::string rows;
};

// The parameter comes in through WithParamInterface because MorkinModule already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class FunctionOrder : public MorkinModule, public ::testing::WithParamInterface<OrderRow> {};

// HeaderFirst shows the sum for three functions: HEADER takes words 0-1, the table 2-7 and FATEND
// 8-9, so code starts at 0x00a. FA's name fills 0x00a and 0x00b and its entry is at 0x00c; the
// next fragments, three words each, put FB at 0x00f and FC at 0x012.
TEST_P(FunctionOrder, FollowsTheCommandLineInTheTableAndTheCode) {
  std::vector<std::string> args = GetParam().objects;
  args.insert(args.end(), {"r.scm", "m.moddesc", "-o", "t.mod"});
  // A good link is silent on both streams, so a stray warning fails the test too.
  expectOutcome(morkin(args), "", "", 0);
  expectOutcome(summary("t.mod"), summaryHead + GetParam().rows + "\n", "", 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, FunctionOrder,
                         ::testing::Values(OrderRow{"HeaderFirst",
                                                    {"hdr.o", "A.o", "B.o", "C.o"},
                                                    "09,00     800c      MCODE       FA\n"
                                                    "09,01     800f      MCODE       FB\n"
                                                    "09,02     8012      MCODE       FC\n"},
                                           OrderRow{"Reversed",
                                                    {"C.o", "B.o", "A.o", "hdr.o"},
                                                    "09,00     800c      MCODE       FC\n"
                                                    "09,01     800f      MCODE       FB\n"
                                                    "09,02     8012      MCODE       FA\n"},
                                           OrderRow{"RpnObjectFirst",
                                                    {"hypot.o", "hdr.o", "A.o"},
                                                    "09,00     800c      RPN         \"HYPOT\"\n"
                                                    "09,01     801d      RPN         \"SQ\"\n"
                                                    "09,02     8029      MCODE       FA\n"},
                                           OrderRow{"RpnObjectLast",
                                                    {"hdr.o", "A.o", "hypot.o"},
                                                    "09,00     8029      MCODE       FA\n"
                                                    "09,01     800c      RPN         \"HYPOT\"\n"
                                                    "09,02     801d      RPN         \"SQ\"\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The checksum word ----------------------------------------------------------------

struct ChecksumRow {
  const char* name;
  // The whole command line, rules file included, since the rows differ in the rules as well as in
  // the order of the objects.
  std::vector<std::string> args;
  // The free counts can be checked by hand. In DEMO 0x13 words are placed and one holds the
  // checksum, which leaves 0x1000 - 0x14 = 0xfec. In REST the header, table, table end and tail
  // take 2 + 6 + 2 + 11 = 0x15 words of 0x100, which leaves 0xeb.
  std::string err;
};

class ChecksumWord : public MorkinModule, public ::testing::WithParamInterface<ChecksumRow> {};

TEST_P(ChecksumWord, IsNoPlaceForASection) {
  // Both rules files are copied for either row. This has to come before the snapshot, or the
  // copies would count as files that the link made.
  fs::copy_file(moduleFixtures / "checksum-in-tail.scm", scratch_ / "in-tail.scm");
  fs::copy_file(moduleFixtures / "small.scm", scratch_ / "small.scm");
  const Files before = scratch_.snapshot();
  expectOutcome(morkin(GetParam().args), "", GetParam().err, 1);
  // Names and contents must both be as before: the failed link may leave no output, no partial
  // file and no changed input.
  EXPECT_EQ(scratch_.snapshot(), before);
}

// The fixed tail (0xff4-0xffe) over the checksum word 0xff5 is reported and
// is left unplaced; the word is no free room: HEADER, the three table
// entries and FATEND take 0x000-0x009, the code 0x00a-0x012. In the small
// memory the third code fragment finds two free words, the checksum word
// not among them.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChecksumWord,
    ::testing::Values(
        ChecksumRow{"UnderAFixedSection",
                    {"hdr.o", "A.o", "B.o", "C.o", "in-tail.scm", "m.moddesc"},
                    "section 'TAIL' at ff4-ffe would cover the checksum word ff5 of memory "
                    "'DEMO'\n" +
                        fatalError("Failed to place 1 section fragment(s):\n"
                                   "TAIL     size 000b\n"
                                   "(total size: 000b)\n\n"
                                   "Current allocation:\n\n"
                                   "Memory DEMO 0000-0fff (0fec free, largest block 0fe2 starting "
                                   "at 0013)\n"
                                   "Unallocated ranges:\n"
                                   "    0013-0ff4\n"
                                   "    0ff6-0fff\n\n")},
        ChecksumRow{"AtTheEndOfAFullMemory",
                    {"A.o", "B.o", "C.o", "hdr.o", "small.scm", "m.moddesc"},
                    fatalError("Failed to place 1 section fragment(s):\n"
                               "Code     size 0003\n"
                               "(total size: 0003)\n\n"
                               "Current allocation:\n\n"
                               "Memory REST 0100-01ff (00eb free)\n"
                               "Unallocated ranges:\n"
                               "    0115-01ff\n\n"
                               "Memory SMALL 0000-0008 (0002 free)\n"
                               "Unallocated ranges:\n"
                               "    0006-0007\n\n")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The executable -------------------------------------------------------------------

// The lines of the text that hold a symbol table entry of readelf: its number
// and a colon after blanks.
std::size_t readelfEntries(const std::string& listing) {
  // An entry line has nothing but digits between its first nonblank character and its first colon,
  // as in "     1: 1000000c". The heading "Num:" fails because N is no digit, and the title line
  // of the table fails in the same way.
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < listing.size()) {
    // When the last line has no newline, find gives npos and the minimum turns that into the end
    // of the text.
    const std::size_t end = std::min(listing.find('\n', start), listing.size());
    const std::string line = listing.substr(start, end - start);
    const std::size_t digits = line.find_first_not_of(' ');
    const std::size_t colon = line.find(':');
    // The search for the first non-digit starts at the first nonblank character and must stop
    // exactly at the colon. The test colon > digits rules out a line that begins with the colon
    // and so has no number.
    if (digits != std::string::npos && colon != std::string::npos && colon > digits &&
        line.find_first_not_of("0123456789", digits) == colon)
      ++count;
    // Steps over the newline; after an unterminated last line this passes the size of the text and
    // ends the loop.
    start = end + 1;
  }
  return count;
}

// Links the objects of the RpnObjectLast row, so the symbol addresses end in the offsets known
// from there: 00c for HYPOT and 01d for SQ. The output name t.mod also gives the executable t.elf,
// which the binutils read here.
TEST_F(MorkinModule, TheExecutablesSymbolTableReadsCleanlyWithItsLocalsFirst) {
  if (!fs::exists("/usr/bin/readelf") || !fs::exists("/usr/bin/nm"))
    GTEST_SKIP() << "binutils are not installed";
  // hypot.o's HYPOT and SQ are local, the table entries and FA global.
  ASSERT_EQ(morkin({"hdr.o", "A.o", "hypot.o", "r.scm", "m.moddesc", "-o", "t.mod"}).status, 0);
  const Outcome all = scratch_.runTool("/usr/bin/readelf", {"-a", "-W", "t.elf"});
  // readelf puts its complaints about a malformed file on stderr, so an empty stderr is the real
  // check of this run over all tables.
  EXPECT_EQ(all.err, "");
  EXPECT_EQ(all.status, 0);
  const Outcome symbols = scratch_.runTool("/usr/bin/readelf", {"-s", "-W", "t.elf"});
  // ELF reserves entry 0 of a symbol table as an undefined symbol of zeros.
  EXPECT_NE(symbols.out.find("     0: 00000000     0 NOTYPE  LOCAL  DEFAULT  UND \n"),
            std::string::npos)
      << symbols.out;
  // Entries 1 and 2 are the locals; sh_info names entry 3. Each program
  // reaches to the end of hypot.o's 0x1d words, from its offset 2 or 0x13.
  EXPECT_NE(symbols.out.find("     1: 1000000c    27 FUNC    LOCAL  DEFAULT  ABS HYPOT\n"),
            std::string::npos);
  // The sizes follow from the section's 0x1d = 29 words: 29 - 2 = 27 for HYPOT and 29 - 0x13 = 10
  // for SQ. The sizes are therefore in words, and HYPOT's range covers SQ.
  EXPECT_NE(symbols.out.find("     2: 1000001d    10 FUNC    LOCAL  DEFAULT  ABS SQ\n"),
            std::string::npos);
  const Outcome sections = scratch_.runTool("/usr/bin/readelf", {"-S", "-W", "t.elf"});
  EXPECT_NE(sections.out.find(" SYMTAB          00000000 "), std::string::npos);
  // The columns are entry size, link, info and alignment. An entry takes hexadecimal 10, that is
  // 16 bytes, the string table is section 1, and info 3 is one more than the index of the last
  // local symbol, as ELF demands. A global symbol placed among the locals would break that rule.
  EXPECT_NE(sections.out.find(" 10      1   3  1\n"), std::string::npos) << sections.out;
  const Outcome nm = scratch_.runTool("/usr/bin/nm", {"t.elf"});
  EXPECT_EQ(nm.err, "");
  // nm prints a line for each symbol but leaves out the null entry that readelf lists, hence the 1
  // taken off. The comparison finds symbols that one of the tools sees and the other does not.
  EXPECT_EQ(static_cast<std::size_t>(std::count(nm.out.begin(), nm.out.end(), '\n')),
            readelfEntries(symbols.out) - 1);
}

// The texts of the pattern's first group in every line that matches it.
std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
  // Results keep the order of the text, so a caller can compare them with a list of offsets in
  // unit order. The pattern needs a group in parentheses: without one, group 1 is unmatched and
  // gives empty strings.
  std::vector<std::string> found;
  // The iterator keeps a pointer to the regex, so it needs a named object that outlives the loop
  // and not a temporary.
  const std::regex line(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator();
       ++it)
    found.push_back((*it)[1].str());
  return found;
}

// Linking joins the abbreviation tables of the objects, so the offset that each unit holds must
// move by the tables before it. If they all stayed at 0, units would share the first table and
// only a check of the offsets would tell.
TEST_F(MorkinModule, EveryLinkedUnitFindsItsAbbreviationTable) {
  if (!fs::exists("/usr/bin/readelf") || !fs::exists("/usr/bin/llvm-dwarfdump-14"))
    GTEST_SKIP() << "readelf or llvm-dwarfdump-14 is not installed";
  // Assembles three of the fixture's objects again with debugging information, over the ones that
  // SetUp left. build() takes no options, so the tool is run directly.
  for (const char* name : {"hdr", "A", "B"}) {
    const Outcome built = scratch_.run("gorvel", {"-g", (moduleFixtures / name).string() + ".s"});
    ASSERT_EQ(built.status, 0) << built.err;
  }
  ASSERT_EQ(morkin({"-g", "hdr.o", "A.o", "B.o", "r.scm", "m.moddesc", "-o", "d.mod"}).status, 0);
  // Each object's table is 14 bytes: the abbreviation's code, tag and
  // children flag, four attributes of two bytes, the two closing zeros and
  // the table's closing zero. The units' offsets are byte offsets.
  const std::vector<std::string> offsets{"0", "0xe", "0x1c"};
  const Outcome info = scratch_.runTool("/usr/bin/readelf", {"--debug-dump=info", "d.elf"});
  EXPECT_EQ(info.err, "");
  // This is the offset as each unit's header states it; the abbreviation dump below gives the
  // places where the tables really start. Both have to equal the same list.
  EXPECT_EQ(matches(info.out, "Abbrev Offset: (\\S+)"), offsets);
  const Outcome abbrev = scratch_.runTool("/usr/bin/readelf", {"--debug-dump=abbrev", "d.elf"});
  EXPECT_EQ(matches(abbrev.out, "Number TAG \\((\\S+)\\)"), offsets);
  // llvm-dwarfdump notes that it has no target for the Nut, and says nothing
  // else.
  const Outcome dump = scratch_.runTool("/usr/bin/llvm-dwarfdump-14", {"--debug-info", "d.elf"});
  EXPECT_EQ(dump.err, "d.elf: No available targets are compatible with triple "
                      "\"unknown-unknown-unknown\"\n");
  EXPECT_EQ(dump.out.find("can't be parsed"), std::string::npos) << dump.out;
  // The group spans the whole pattern here because just the number of matches counts: one unit for
  // each of hdr.o, A.o and B.o.
  EXPECT_EQ(matches(dump.out, "(DW_TAG_compile_unit)").size(), 3u) << dump.out;
  // The verifier follows the references between the debugging sections itself. Unlike the dump
  // before it, this run is expected to leave stderr empty.
  const Outcome verify = scratch_.runTool("/usr/bin/llvm-dwarfdump-14", {"--verify", "d.elf"});
  EXPECT_EQ(verify.err, "");
  EXPECT_NE(verify.out.find("No errors."), std::string::npos) << verify.out;
}

// --- Damaged objects and inputs that are no files -------------------------------------

// A field of a section header of A.o changed: the section, the field (0 the
// name, 1 the type, 4 the offset, 5 the size, 8 the alignment) and the value
// that is added to it or that replaces it. A.o holds FAT (2), Code (3) and
// the relocations of FAT (6), as readelf lists them; its fields are big-endian.
struct Damage {
  // Index in the section header table, where ELF makes entry 0 the null section.
  int section;
  // Counts 32-bit words from the start of the section header, so a field begins at byte 4 * field.
  int field;
  // True adds to the old value, which suits file offsets that the test does not know; false
  // overwrites it.
  bool added;
  std::uint32_t value;
};

// Works on a copy of the object's bytes and changes a single header field, so the rest of the file
// stays well formed and the linker has one fault to report. Positions go through at(), so an
// object that is too short throws instead of being read past its end.
std::string damaged(std::string bytes, const Damage& damage) {
  const auto word = [&bytes](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
      value = (value << 8) | static_cast<unsigned char>(bytes.at(at + k));
    return value;
  };
  // In a 32-bit ELF file the word at byte 32 holds the offset of the section header table, and a
  // section header is 40 bytes long. For section 2 and field 5, the size of FAT, the position is
  // the table's start + 80 + 20.
  const std::size_t at = word(32) + 40 * damage.section + 4 * damage.field;
  const std::uint32_t value = damage.added ? word(at) + damage.value : damage.value;
  // Stores the most significant byte first, the reverse of how word() reads: the shifts are 24,
  // 16, 8 and 0.
  for (std::size_t k = 0; k < 4; ++k)
    bytes.at(at + k) = static_cast<char>(value >> (8 * (3 - k)));
  return bytes;
}

struct DamageRow {
  const char* name;
  Damage damage;
  // Holds the message without its closing line, which the test appends.
  std::string err;
};

class DamagedObject : public MorkinModule, public ::testing::WithParamInterface<DamageRow> {};

TEST_P(DamagedObject, IsAnInputErrorNamingTheFileTheSectionAndTheFault) {
  // The damaged copy takes A.o's place on the command line under a name of its own, so a message
  // naming X.o proves that the linker found the right file among four objects.
  scratch_.write("X.o", damaged(scratch_.read("A.o"), GetParam().damage));
  expectOutcome(morkin({"hdr.o", "X.o", "B.o", "C.o", "r.scm", "m.moddesc", "-o", "x.mod"}), "",
                GetParam().err + terminating, 1);
  // A fault in an input must stop the link before the module is written.
  EXPECT_FALSE(scratch_.exists("x.mod"));
}

// Moved by 11 bytes, the relocation is read from the last byte of its addend
// and the first eleven of the symbol table, the null entry's zeros: offset
// 0, symbol 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedObject,
    ::testing::Values(
        DamageRow{"SymbolInASectionOfUnknownType",
                  {3, 1, false, 0x80000001},
                  "X.o: malformed object: symbol \"FA\" is defined in section \"Code\" (3) of a "
                  "type the linker does not know\n"},
        DamageRow{"TableOfAnOddByteSize",
                  {2, 5, false, 5},
                  "X.o: section 'FAT' is 5 bytes long, which is no whole number of 2-byte units\n"},
        DamageRow{"RelocationsMoved",
                  {6, 4, true, 11},
                  "X.o: malformed object: the relocation at offset 0x0 of section \"FAT\" (2) "
                  "refers to a local symbol in no section\n"},
        DamageRow{"AlignmentNotAPowerOfTwo",
                  {3, 8, false, 3},
                  "X.o: malformed object: section \"Code\" (3) has an alignment of 3, which is "
                  "not a power of two\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// count.o of the examples holds one relocation, a four-byte address at
// offset 8 of its .debug_info (section 3, 0x35 bytes); the offset is the
// big-endian word at bytes 0x393 to 0x396 of the file, and the number of the
// section that its table (.relocations, 8 of 10 sections) rewrites the word
// at 0x190 to 0x193. A row sets one byte.
struct RelocationOffsetRow {
  // Says where the relocated field lies against the section's size of 0x35 bytes, or where the
  // relocation table is aimed.
  const char* name;
  // Picks the byte within a big-endian word: 0x396 is the lowest byte of the relocation's offset,
  // while 0x394 is its second highest, so 0x40 there turns offset 8 into 0x400008.
  std::size_t at;
  // For the address of four bytes the last offset that fits is 0x31, since 0x31 + 4 = 0x35; 0x32
  // already ends one byte past the section.
  char byte;
  // Empty for a link that must succeed; the test chooses its checks by this.
  std::string err;
};

class RelocationOffset : public ::testing::TestWithParam<RelocationOffsetRow> {
protected:
  void SetUp() override {
    // Two steps up from tests/fixtures lead to the root of the checkout, where the examples are.
    const fs::path examples = fixtures.parent_path().parent_path() / "examples" / "tavrel";
    // count.o is copied as it is and not built here, because the rows give byte positions that
    // hold for exactly this file.
    for (const char* name : {"demo.s", "demo.scm", "demo.moddesc", "count.o"})
      fs::copy_file(examples / name, scratch_ / name);
    // Only demo.s has to be assembled; the tests then link its object with the changed copy of
    // count.o.
    ASSERT_EQ(scratch_.run("gorvel", {"-g", "demo.s"}).status, 0);
  }

  ScratchDirectory scratch_{"morkin-relocation-"};
};

TEST_P(RelocationOffset, IsLinkedWithinTheSectionAndRefusedPastItsEnd) {
  const RelocationOffsetRow& row = GetParam();
  std::string bytes = scratch_.read("count.o");
  // at() throws when the position lies outside the file, so a count.o that became shorter fails
  // here and is not silently left unchanged.
  bytes.at(row.at) = row.byte;
  scratch_.write("bad.o", bytes);
  // Taken after bad.o is written, so the later comparison covers just what the linker does.
  const Files before = scratch_.snapshot();
  const Outcome linked =
      scratch_.run("morkin", {"-g", "demo.o", "bad.o", "demo.scm", "demo.moddesc"});
  // A link that succeeds writes its outputs, so the comparison with the snapshot holds for refused
  // rows alone and this branch returns before it.
  if (row.err.empty()) {
    EXPECT_EQ(linked.status, 0) << linked.err;
    return;
  }
  expectOutcome(linked, "", row.err + terminating, 1);
  EXPECT_EQ(scratch_.snapshot(), before);
}

// The offset is passed as text in the form that the linker prints, with 0x and without leading
// zeros. The section, the four bytes and the size are the same in all rows that use this.
std::string relocationPast(const std::string& offset) {
  return "bad.o: malformed object: the relocation at offset " + offset +
         " of section \".debug_info\" (3) rewrites 4 bytes, which pass the section's size of "
         "0x35 bytes\n";
}

// The first two rows stand on either side of the limit. The last two change the table's target:
// count.o has sections 0 to 9, so 0x0a names a section that is not there and 0x09 names the symbol
// table, which exists but cannot be relocated.
INSTANTIATE_TEST_SUITE_P(
    Rows, RelocationOffset,
    ::testing::Values(
        RelocationOffsetRow{"EndingAtTheEnd", 0x396, 0x31, ""},
        RelocationOffsetRow{"EndingJustPastTheEnd", 0x396, 0x32, relocationPast("0x32")},
        RelocationOffsetRow{"StartingAtTheEnd", 0x396, 0x35, relocationPast("0x35")},
        RelocationOffsetRow{"StartingPastTheEnd", 0x396, 0x3c, relocationPast("0x3c")},
        RelocationOffsetRow{"FarPastTheEnd", 0x394, 0x40, relocationPast("0x400008")},
        RelocationOffsetRow{"TableAimedPastTheLastSection", 0x193, 0x0a,
                            "bad.o: malformed object: the relocation table \".relocations\" (8) "
                            "is aimed at section 10, which the object does not have\n"},
        RelocationOffsetRow{"TableAimedAtTheSymbolTable", 0x193, 0x09,
                            "bad.o: malformed object: the relocation table \".relocations\" (8) "
                            "is aimed at section \".symtab\" (9), which holds no code or data\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening a named pipe for reading blocks until a writer comes, and none does here. A linker that
// opened its inputs before looking at their type would hang on F.o and not fail.
TEST_F(MorkinModule, AnInputThatIsNoRegularFileIsRefusedBeforeAnyIsRead) {
  ASSERT_EQ(::mkfifo((scratch_ / "F.o").c_str(), 0600), 0);
  // A directory under the name of a description covers the other kind of input; it can be opened,
  // but not read as a file.
  fs::create_directory(scratch_ / "D.moddesc");
  expectOutcome(morkin({"hdr.o", "F.o", "A.o", "r.scm", "m.moddesc", "-o", "f.mod"}), "",
                "F.o: not a regular file\n" + terminating, 1);
  // The pipe is still in the directory but is not named now, so the message has to be about the
  // description.
  expectOutcome(morkin({"hdr.o", "A.o", "r.scm", "D.moddesc", "-o", "f.mod"}), "",
                "D.moddesc: not a regular file\n" + terminating, 1);
}

struct RangeRow {
  const char* name;
  // Goes into the rules text as it stands, as a dotted pair of the first and the last address.
  std::string range;
  std::string err;
};

class OversizedPage : public MorkinModule, public ::testing::WithParamInterface<RangeRow> {};

// Refused before the image is made, which would take gigabytes.
TEST_P(OversizedPage, IsRefusedBeforeItsImageIsBuilt) {
  // HEADER at 0, the tail at 0xFF4 and the checksum at 0xFFF all fit in one page of 0x1000 words,
  // so the size of the memory is the one thing wrong with these rules.
  scratch_.write("big.scm", "(define memories '((memory DEMO (address " + GetParam().range +
                                ") (section (HEADER FAT FATEND #x0) Code (TAIL #xFF4)) "
                                "(checksum #xFFF hp41) (fill 0))))\n");
  expectOutcome(morkin({"hdr.o", "A.o", "big.scm", "m.moddesc", "-o", "b.mod"}), "",
                GetParam().err + terminating, 1);
}

// Both ends of a range belong to it, so #x0 to #x1000 is 0x1001 words, one more than a page holds.
// The first row asks for 0x10000000 words, the second for 2 to the power of 48, a count that
// 32-bit arithmetic would cut off.
INSTANTIATE_TEST_SUITE_P(
    Rows, OversizedPage,
    ::testing::Values(RangeRow{"TwoHundredMillionWords", "(#x0 . #xFFFFFFF)",
                               "memory 'DEMO' at 0-fffffff is larger than the 0x1000 units of a "
                               "module file page\n"},
                      RangeRow{"AllOfFortyEightBits", "(#x0 . #xFFFFFFFFFFFF)",
                               "memory 'DEMO' at 0-ffffffffffff is larger than the 0x1000 units "
                               "of a module file page\n"},
                      RangeRow{"OneWordTooMany", "(#x0 . #x1000)",
                               "memory 'DEMO' at 0-1000 is larger than the 0x1000 units of a "
                               "module file page\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Module limits --------------------------------------------------------------------

// A frame like hdr.s with the XROM number and function count given.
std::string frameSource(int xrom, int functions) {
  // The count goes into the header as a plain number, so it must agree with the table entries that
  // functionsSource makes. The tail is eleven words long, which fills 0xff4 to 0xffe under the
  // fixture's rules and ends right before the checksum word.
  return fmt::format("        .section HEADER\n        .con {}, {}\n"
                     "        .section FATEND\n        .con 0, 0\n"
                     "        .section TAIL\n        .con 0, 0, 0, 0, 0, 0, 0, 1, 13, 5, 4\n",
                     xrom, functions);
}

// `count` functions F0, F1, ... of one word each under their names, with
// their table entries.
std::string functionsSource(int count) {
  // The source switches between FAT and Code for each function, and the assembler gathers the
  // pieces of either section. The numbers in the names keep the labels distinct; a count of 0
  // gives an empty text.
  std::string source;
  for (int k = 0; k < count; ++k)
    source += fmt::format("        .section FAT\n        .fat F{0}\n"
                          "        .section Code\n        .name \"F{0}\"\nF{0}:     rtn\n",
                          k);
  return source;
}

struct LimitRow {
  const char* name;
  // The first word of the header; 1 and 31 are the ends of the range that passes without a
  // warning.
  int xrom;
  // Used twice, as the count in the header and as the number of functions generated, so the two
  // agree in each row.
  int functions;
  std::string err;
};

class ModuleLimits : public MorkinModule, public ::testing::WithParamInterface<LimitRow> {};

TEST_P(ModuleLimits, LinkWithAWarningNamingThePageTheNumberAndTheLimit) {
  scratch_.write("frame.s", frameSource(GetParam().xrom, GetParam().functions));
  scratch_.write("functions.s", functionsSource(GetParam().functions));
  build("gorvel", "frame.s");
  build("gorvel", "functions.s");
  expectOutcome(morkin({"frame.o", "functions.o", "r.scm", "m.moddesc", "-o", "l.mod"}), "",
                GetParam().err, 0);
  EXPECT_TRUE(scratch_.exists("l.mod"));
}

// WithinBoth sits on both upper limits at once, 31 and 64, and must be silent. Numbers 0 and 40
// lie on either side of the range 1-31, and 66 functions pass the limit of 64 with a valid XROM
// number.
INSTANTIATE_TEST_SUITE_P(
    Rows, ModuleLimits,
    ::testing::Values(
        LimitRow{"WithinBoth", 31, 64, ""},
        LimitRow{"XromNumberForty", 40, 3,
                 "warning: page 'DEMO' has XROM number 40, outside 1-31\n"},
        LimitRow{"XromNumberZero", 0, 3, "warning: page 'DEMO' has XROM number 0, outside 1-31\n"},
        LimitRow{"SixtySixFunctions", 9, 66,
                 "warning: page 'DEMO' has 66 functions, more than the 64 that XROM numbers "
                 "reach\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MorkinModule, AFillValueWiderThanAWordIsAnErrorOfTheRulesFile) {
  // Apart from the fill value the rules are good. 0xFFFF is 65535, while ten bits hold at most
  // 0x3FF = 1023, so the value cannot stand in a word of the page.
  scratch_.write("fill.scm", "(define memories '((memory DEMO (address (#x0 . #xFFF)) "
                             "(section (HEADER FAT FATEND #x0) Code (TAIL #xFF4)) "
                             "(checksum #xFFF hp41) (fill #xFFFF))))\n");
  expectOutcome(morkin({"hdr.o", "A.o", "fill.scm", "m.moddesc", "-o", "f.mod"}), "",
                fatalError("fill.scm: the fill value 65535 of memory 'DEMO' does not fit a unit "
                           "of 10 bits"),
                1);
}

// --- Values of the description --------------------------------------------------------

struct DescriptionValueRow {
  // Many rows are filled in by position and the later ones by designators, which must follow the
  // order of declaration. A new field therefore belongs at the end with a default value, or
  // existing rows change their meaning or stop compiling.
  const char* name;
  // The attribute of m.moddesc that the row changes, and its new value.
  std::string attribute;
  // Put between the quotes of the attribute unescaped. It is also the text searched for in the
  // module when kept is set, and the new name of the memory when the attribute is Name.
  std::string value;
  // Either "morkin" or "pendra"; it selects the arguments and the name of the module file as well
  // as the tool.
  std::string program;
  // The whole of stderr, closing line included, since the two tools end their reports differently.
  std::string err;
  int status;
  // Names of the files that the run adds; rows that fail leave it empty, which demands that
  // nothing new was written.
  std::set<std::string> written;
  // Whether the module written holds the value as it stands.
  bool kept = false;
  // Bytes that the module written holds at an offset.
  std::size_t bytesAt = 0;
  // An empty text switches the check off. A single zero byte must therefore be given as
  // std::string(1, '\0'), because the literal "\0" would convert to an empty string and check
  // nothing.
  std::string bytes = {};
  // The attributes of a second page after the fixture's, none when empty.
  std::string secondPage = {};
  // The rules file in place of the fixture's, none when empty.
  std::string rules = {};
};

// GoogleTest finds this by the type of its argument and prints the row's name in failure messages;
// without it the struct would be shown as a dump of its bytes.
void PrintTo(const DescriptionValueRow& row, std::ostream* os) { *os << row.name; }

class DescriptionValue : public MorkinModule,
                         public ::testing::WithParamInterface<DescriptionValueRow> {};

// m.moddesc with the row's value in place of the fixture's; an attribute
// that the fixture leaves out is added to the header.
std::string changedDescription(const std::string& description, const std::string& attribute,
                               const std::string& value) {
  std::string changed = description;
  // The blank in front and the =" behind keep the search to the whole name: MemoryModules does not
  // match inside XMemoryModules, nor Page at the start of PageGroup. The first match wins, so a
  // page attribute is changed in the first page.
  const std::size_t found = changed.find(" " + attribute + "=\"");
  if (found == std::string::npos) {
    // Looking for <ModFile first skips the XML declaration, which has a > of its own. The new
    // attribute goes right before the > that closes the header tag.
    changed.insert(changed.find('>', changed.find("<ModFile ")),
                   " " + attribute + "=\"" + value + "\"");
    return changed;
  }
  // The 3 covers the blank, the equals sign and the opening quote. For Page the value starts at
  // found + 7.
  const std::size_t at = found + attribute.size() + 3;
  // Replaces up to the closing quote, so the old and the new value may differ in length.
  changed.replace(at, changed.find('"', at) - at, value);
  return changed;
}

// Prepares the inputs, takes a snapshot, runs the row's tool and compares the messages, the new
// files and, where asked, the module's bytes. The order matters: anything written after the
// snapshot would be taken for output of the tool.
TEST_P(DescriptionValue, IsRefusedOnReadingUnlessTheModuleReadersTakeIt) {
  const DescriptionValueRow& row = GetParam();
  std::string description =
      changedDescription(scratch_.read("m.moddesc"), row.attribute, row.value);
  // Inserted before the closing tag, so the fixture's page stays page 1 and this one becomes page
  // 2 in the messages.
  if (!row.secondPage.empty())
    description.insert(description.find("</ModFile>"), "  <Page " + row.secondPage + "/>\n");
  scratch_.write("m.moddesc", description);
  // A page's Name names the memory that fills it.
  if (row.attribute == "Name") {
    std::string rules = scratch_.read("r.scm");
    // The 8 steps over "(memory " and the 4 spans "DEMO". Without the new name in the rules, the
    // link would fail for want of a matching memory and not for the length of the name.
    rules.replace(rules.find("(memory DEMO") + 8, 4, row.value);
    scratch_.write("r.scm", rules);
  }
  // Comes after the renaming, so rules given by the row replace the whole file and have to carry
  // the right memory names themselves.
  if (!row.rules.empty())
    scratch_.write("r.scm", row.rules);
  // Written for both tools to keep one path through the test; only the pendra command line names
  // it, and it keeps this file name even when the row changes the page's Name.
  scratch_.write("DEMO.rom", romBytes(plainPage()));
  // Hides the fixture's function of the same name for the rest of the body, which is why the tool
  // is run through scratch_.run.
  const bool morkin = row.program == "morkin";
  // The linker's -l asks for the list file, so a good link adds t.lst to t.mod and t.elf. pendra
  // is given no output name and writes m.mod.
  const std::vector<std::string> args =
      morkin ? std::vector<std::string>{"-l",    "hdr.o",     "A.o", "B.o",  "C.o",
                                        "r.scm", "m.moddesc", "-o",  "t.mod"}
             : std::vector<std::string>{"--no-summary", "m.moddesc", "DEMO.rom"};
  const Files before = scratch_.snapshot();
  expectOutcome(scratch_.run(row.program, args), "", row.err, row.status);
  std::set<std::string> written;
  // Compares names alone: a file that was there before and was overwritten does not appear in the
  // set.
  for (const auto& [name, bytes] : scratch_.snapshot())
    if (!before.contains(name))
      written.insert(name);
  EXPECT_EQ(written, row.written);
  if (row.kept) {
    // The value may be anywhere in the file; this shows that it was stored whole and not cut at
    // its limit.
    EXPECT_NE(scratch_.read(morkin ? "t.mod" : "m.mod").find(row.value), std::string::npos);
  }
  if (!row.bytes.empty()) {
    // substr throws when the offset lies past the end of the file, so a module that is too short
    // fails as well.
    EXPECT_EQ(scratch_.read(morkin ? "t.mod" : "m.mod").substr(row.bytesAt, row.bytes.size()),
              row.bytes);
  }
}

// Shared by the messages of both tools, which accept the same values for Page.
const std::string pageTakes = "not 0 to 15, Any, Lower, Upper, Even, Odd or 111";

// For morkin, whose report ends in the closing line; the pendra row wraps the same sentence in
// fatalError.
std::string refusedPage(const std::string& value) {
  return "m.moddesc: page 1 (DEMO): Page is \"" + value + "\", " + pageTakes + "\n" + terminating;
}

// What a link with -l and -o t.mod adds to the directory. The rows that only warn expect the same
// set, as a warning does not hold back the output.
const std::set<std::string> linked = {"t.elf", "t.lst", "t.mod"};

// A module file's title holds 50 bytes, a page's name 20 and its identity 9.
const std::string title50(50, 'T');
// One byte over the limit, next to title50, which is just at it; the pair shows that the limit
// itself is still allowed.
const std::string title51(51, 'T');
// Exactly 20 bytes, and name21 has one more. Both serve as the page's Name and as the memory's
// name in the rules, so they have to be plain words that the rules can read.
const std::string name20 = "DEMOPAGEWITHTWENTYCH";
const std::string name21 = "DEMOPAGEWITHTWENTYONE";

std::string tooLong(const std::string& owner, const std::string& attribute,
                    const std::string& value, const std::string& takes) {
  // The owner is empty for a header attribute or a prefix such as "page 1 (DEMO): " with its
  // blank. No newline is added, so that morkin rows can append the closing line and pendra rows
  // can pass the text to fatalError.
  return "m.moddesc: " + owner + attribute + " is \"" + value + "\", not a text of " + takes +
         " bytes";
}

// The header's flags and custom block in a module file.
constexpr std::size_t originalAt = 694;
// Directly after the byte for Original; the two flags are separate bytes, and a row checks one of
// them at a time.
constexpr std::size_t appAutoUpdateAt = 695;
// The block takes 32 bytes from here, 697 to 728.
constexpr std::size_t customAt = 697;
// 32 digits that differ and 32 zeros make up the 64 that the attribute needs. The pairs 00 to FF
// differ from each other, so swapped bytes or digits would show.
const std::string customDigits = "00112233445566778899AABBCCDDEEFF" + std::string(32, '0');
// The length 16 is needed because the first byte is zero; without it the constructor would stop
// there and give an empty string. The zeros that follow match the second half of customDigits.
const std::string customBytes =
    std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16) +
    std::string(16, '\0');

std::string refusedValue(const std::string& attribute, const std::string& value,
                         const std::string& takes) {
  // Ends without a newline like tooLong, for the same two uses. It names no page, as the
  // attributes checked with it belong to the header.
  return "m.moddesc: " + attribute + " is \"" + value + "\", not " + takes;
}

// A second page DEMO2 at `page` in `bank` of `bankGroup`.
std::string secondPage(const std::string& page, int bank, int bankGroup) {
  // The name DEMO2 is fixed since the expected messages and page8Rules use it. The attributes lack
  // the surrounding tag, which the test adds.
  return fmt::format("Name=\"DEMO2\" Identity=\"\" Page=\"{}\" PageGroup=\"0\" Bank=\"{}\" "
                     "BankGroup=\"{}\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"",
                     page, bank, bankGroup);
}

// The fixture's DEMO is at page 8 in bank 1.
const std::string sharedPage8 = "m.moddesc: pages 1 (DEMO) and 2 (DEMO2) are both at page 8";
// Applies when the first page is moved to page 9 without a bank group. The rows around page 8 use
// the other text and show that banks 0 and 1 of a group count as the same place.
const std::string sharedPage9 = "m.moddesc: pages 1 (DEMO) and 2 (DEMO2) are both at page 9";

// The fixture's page DEMO linked for page 8 (at 0x8000) with the rules'
// `attributes`, and after it the memory DEMO2 of the words of page 8 with
// the attributes `demo2` when given.
std::string page8Rules(const std::string& attributes,
                       const std::optional<std::string>& demo2 = std::nullopt) {
  // The attributes follow the address directly, so a text that is not empty has to begin with a
  // blank.
  std::string rules = "(define memories\n"
                      "  '((memory DEMO (address (#x8000 . #x8FFF))" +
                      attributes +
                      "\n"
                      "     (section (HEADER FAT FATEND #x8000) Code RPN (TAIL #x8FF4))\n"
                      "     (checksum #x8FFF hp41) (fill 0))";
  // No value and an empty text are different: without a value there is no memory DEMO2, while ""
  // adds one that has no attributes and so is bound to its addresses.
  if (demo2)
    rules += "\n    (memory DEMO2 (address (#x8000 . #x8FFF))" + *demo2 + " (fill 0))";
  // Closes the quoted list and the define, which stay open until here so that the second memory
  // can still be added.
  return rules + "))\n";
}

// Begins with a blank, so it can follow the address or another attribute, as in " (bank 2)" +
// independent. Rows come in pairs with and without it: the same placement is refused for a memory
// bound to its addresses and accepted silently for an independent one.
const std::string independent = " (position independent)";

// A memory without (position independent) runs at its addresses' page and
// bank only; a page of the description elsewhere fails the link, one that
// the module's reader places warns.
std::string placedElsewhere(const std::string& memory, const std::string& linkedFor,
                            const std::string& page, const std::string& placedAt) {
  // The range 8000-8fff is fixed because page8Rules gives it to both memories. A bank is named in
  // linkedFor only when the rules state one, as in "page 8 bank 2".
  return "memory '" + memory + "' at 8000-8fff is linked for " + linkedFor +
         ", but m.moddesc puts " + page + " at " + placedAt;
}

std::string refusedPlace(const std::string& memory, const std::string& linkedFor,
                         const std::string& page, const std::string& placedAt) {
  // placedAt may carry a reason after the place, as in the row for bank 16, so the closing line is
  // added after all of it.
  return placedElsewhere(memory, linkedFor, page, placedAt) + "\n" + terminating;
}

std::string warnedPlace(const std::string& word) {
  // Used for the placement words Any and Odd and the value 111, which name no single page. The
  // reader may still choose page 8, so the link succeeds and the text ends with the condition for
  // that, without the closing line of a failure.
  return "warning: " + placedElsewhere("DEMO", "page 8", "page 1 (DEMO)", "page " + word) +
         ": the module works only when loaded at page 8\n";
}

// The page is the fixture's DEMO; the calculator's pages are 0 to 15.
INSTANTIATE_TEST_SUITE_P(
    Rows, DescriptionValue,
    ::testing::Values(
        DescriptionValueRow{"LastPage", "Page", "15", "morkin", "", 0, linked},
        DescriptionValueRow{"PageSixteen", "Page", "16", "morkin", refusedPage("16"), 1, {}},
        DescriptionValueRow{"PageOfAByte", "Page", "255", "morkin", refusedPage("255"), 1, {}},
        DescriptionValueRow{"PageAboveAByte", "Page", "256", "morkin", refusedPage("256"), 1, {}},
        DescriptionValueRow{"PageNoNumber", "Page", "Q", "morkin", refusedPage("Q"), 1, {}},
        DescriptionValueRow{"FormatMOD3",
                            "FileFormat",
                            "MOD3",
                            "morkin",
                            "m.moddesc: FileFormat is \"MOD3\", not MOD1 or MOD2\n" + terminating,
                            1,
                            {}},
        DescriptionValueRow{"TitleAtItsLimit", "Title", title50, "morkin", "", 0, linked, true},
        DescriptionValueRow{"TitleOverItsLimit",
                            "Title",
                            title51,
                            "morkin",
                            tooLong("", "Title", title51, "at most 50") + "\n" + terminating,
                            1,
                            {}},
        DescriptionValueRow{"IdentityAtItsLimit", "Identity", "NIBB-1A-L", "morkin", "", 0, linked,
                            true},
        DescriptionValueRow{
            "IdentityOverItsLimit",
            "Identity",
            "NIBB-1A-LONGER-IDENT",
            "morkin",
            tooLong("page 1 (DEMO): ", "Identity", "NIBB-1A-LONGER-IDENT", "at most 9") + "\n" +
                terminating,
            1,
            {}},
        DescriptionValueRow{"NameAtItsLimit", "Name", name20, "morkin", "", 0, linked, true},
        DescriptionValueRow{"NameOverItsLimit",
                            "Name",
                            name21,
                            "morkin",
                            tooLong("page 1 (" + name21 + "): ", "Name", name21, "1 to 20") + "\n" +
                                terminating,
                            1,
                            {}},
        DescriptionValueRow{"PendraLastPage", "Page", "15", "pendra", "", 0, {"m.mod"}},
        DescriptionValueRow{
            "PendraTitleAtItsLimit", "Title", title50, "pendra", "", 0, {"m.mod"}, true},
        DescriptionValueRow{"PendraTitleOverItsLimit",
                            "Title",
                            title51,
                            "pendra",
                            fatalError(tooLong("", "Title", title51, "at most 50")),
                            1,
                            {}},
        DescriptionValueRow{
            "PendraNameAtItsLimit", "Name", name20, "pendra", "", 0, {"m.mod"}, true},
        DescriptionValueRow{
            "PendraNameOverItsLimit",
            "Name",
            name21,
            "pendra",
            fatalError(tooLong("page 1 (" + name21 + "): ", "Name", name21, "1 to 20")),
            1,
            {}},
        DescriptionValueRow{"OriginalCleared", "Original", "0", "morkin", "", 0, linked, false,
                            originalAt, std::string(1, '\0')},
        DescriptionValueRow{"OriginalSet", "Original", "1", "morkin", "", 0, linked, false,
                            originalAt, "\x01"},
        DescriptionValueRow{"OriginalTwo",
                            "Original",
                            "2",
                            "morkin",
                            refusedValue("Original", "2", "0 or 1") + "\n" + terminating,
                            1,
                            {}},
        DescriptionValueRow{"AppAutoUpdateCleared", "AppAutoUpdate", "0", "morkin", "", 0, linked,
                            false, appAutoUpdateAt, std::string(1, '\0')},
        DescriptionValueRow{"AppAutoUpdateTrue",
                            "AppAutoUpdate",
                            "true",
                            "morkin",
                            refusedValue("AppAutoUpdate", "true", "0 or 1") + "\n" + terminating,
                            1,
                            {}},
        DescriptionValueRow{"CustomSet", "Custom", customDigits, "morkin", "", 0, linked, false,
                            customAt, customBytes},
        DescriptionValueRow{"CustomShort",
                            "Custom",
                            "0011",
                            "morkin",
                            refusedValue("Custom", "0011", "64 hexadecimal digits") + "\n" +
                                terminating,
                            1,
                            {}},
        DescriptionValueRow{"TitleTwice",
                            "TitleBytes",
                            "446D",
                            "morkin",
                            "m.moddesc: Title and TitleBytes are both given\n" + terminating,
                            1,
                            {}},
        DescriptionValueRow{"PendraOriginalCleared",
                            "Original",
                            "0",
                            "pendra",
                            "",
                            0,
                            {"m.mod"},
                            false,
                            originalAt,
                            std::string(1, '\0')},
        DescriptionValueRow{"PendraAppAutoUpdateCleared",
                            "AppAutoUpdate",
                            "0",
                            "pendra",
                            "",
                            0,
                            {"m.mod"},
                            false,
                            appAutoUpdateAt,
                            std::string(1, '\0')},
        DescriptionValueRow{"PendraCustomSet",
                            "Custom",
                            customDigits,
                            "pendra",
                            "",
                            0,
                            {"m.mod"},
                            false,
                            customAt,
                            customBytes},
        DescriptionValueRow{
            "PendraCustomNotHexadecimal",
            "Custom",
            std::string(64, 'G'),
            "pendra",
            fatalError(refusedValue("Custom", std::string(64, 'G'), "64 hexadecimal digits")),
            1,
            {}},
        DescriptionValueRow{"PendraPageSixteen",
                            "Page",
                            "16",
                            "pendra",
                            fatalError("m.moddesc: page 1 (DEMO): Page is \"16\", " + pageTakes),
                            1,
                            {}},
        DescriptionValueRow{"BankOneTwice",
                            "BankGroup",
                            "1",
                            "morkin",
                            sharedPage8 + "\n" + terminating,
                            1,
                            {},
                            false,
                            0,
                            {},
                            secondPage("8", 1, 1)},
        DescriptionValueRow{"BanksZeroAndOne",
                            "BankGroup",
                            "1",
                            "morkin",
                            sharedPage8 + "\n" + terminating,
                            1,
                            {},
                            false,
                            0,
                            {},
                            secondPage("8", 0, 1)},
        DescriptionValueRow{"TwoUnbankedPagesAtPage9",
                            "Page",
                            "9",
                            "morkin",
                            sharedPage9 + "\n" + terminating,
                            1,
                            {},
                            false,
                            0,
                            {},
                            secondPage("9", 1, 0)},
        DescriptionValueRow{"PendraBankOneTwice",
                            "BankGroup",
                            "1",
                            "pendra",
                            fatalError(sharedPage8),
                            1,
                            {},
                            false,
                            0,
                            {},
                            secondPage("8", 1, 1)},
        DescriptionValueRow{"PendraBanksZeroAndOne",
                            "BankGroup",
                            "1",
                            "pendra",
                            fatalError(sharedPage8),
                            1,
                            {},
                            false,
                            0,
                            {},
                            secondPage("8", 0, 1)},
        DescriptionValueRow{"PendraTwoUnbankedPagesAtPage9",
                            "Page",
                            "9",
                            "pendra",
                            fatalError(sharedPage9),
                            1,
                            {},
                            false,
                            0,
                            {},
                            secondPage("9", 1, 0)},
        DescriptionValueRow{.name = "AbsoluteAtItsPage",
                            .attribute = "Page",
                            .value = "8",
                            .program = "morkin",
                            .err = "",
                            .status = 0,
                            .written = linked,
                            .rules = page8Rules("")},
        DescriptionValueRow{.name = "AbsoluteAtAnotherPage",
                            .attribute = "Page",
                            .value = "9",
                            .program = "morkin",
                            .err = refusedPlace("DEMO", "page 8", "page 1 (DEMO)", "page 9"),
                            .status = 1,
                            .rules = page8Rules("")},
        DescriptionValueRow{.name = "IndependentAtAnotherPage",
                            .attribute = "Page",
                            .value = "9",
                            .program = "morkin",
                            .err = "",
                            .status = 0,
                            .written = linked,
                            .rules = page8Rules(independent)},
        // A bank past 15 is one that the executable's addresses cannot carry.
        DescriptionValueRow{.name = "AbsoluteInBank16",
                            .attribute = "BankGroup",
                            .value = "1",
                            .program = "morkin",
                            .err = refusedPlace("DEMO2", "page 8", "page 2 (DEMO2)",
                                                "page 8 bank 16: the executable's addresses "
                                                "hold banks 0 to 15"),
                            .status = 1,
                            .secondPage = secondPage("8", 16, 1),
                            .rules = page8Rules("", "")},
        DescriptionValueRow{.name = "IndependentInBank16",
                            .attribute = "BankGroup",
                            .value = "1",
                            .program = "morkin",
                            .err = "",
                            .status = 0,
                            .written = linked,
                            .secondPage = secondPage("8", 16, 1),
                            .rules = page8Rules("", independent)},
        DescriptionValueRow{.name = "AbsoluteInTheRulesBank",
                            .attribute = "BankGroup",
                            .value = "1",
                            .program = "morkin",
                            .err = "",
                            .status = 0,
                            .written = linked,
                            .secondPage = secondPage("8", 3, 1),
                            .rules = page8Rules("", " (bank 3)")},
        DescriptionValueRow{
            .name = "AbsoluteInAnotherBankThanTheRules",
            .attribute = "BankGroup",
            .value = "1",
            .program = "morkin",
            .err = refusedPlace("DEMO2", "page 8 bank 2", "page 2 (DEMO2)", "page 8 bank 3"),
            .status = 1,
            .secondPage = secondPage("8", 3, 1),
            .rules = page8Rules("", " (bank 2)")},
        DescriptionValueRow{.name = "IndependentInAnotherBankThanTheRules",
                            .attribute = "BankGroup",
                            .value = "1",
                            .program = "morkin",
                            .err = "",
                            .status = 0,
                            .written = linked,
                            .secondPage = secondPage("8", 3, 1),
                            .rules = page8Rules("", " (bank 2)" + independent)},
        // A page without banks is its one bank, bank 1.
        DescriptionValueRow{.name = "AbsoluteInBankOneOfAPageWithoutBanks",
                            .attribute = "Page",
                            .value = "8",
                            .program = "morkin",
                            .err = "",
                            .status = 0,
                            .written = linked,
                            .rules = page8Rules(" (bank 1)")},
        DescriptionValueRow{.name = "AbsoluteInABankOfAPageWithoutBanks",
                            .attribute = "Page",
                            .value = "8",
                            .program = "morkin",
                            .err = refusedPlace("DEMO", "page 8 bank 2", "page 1 (DEMO)",
                                                "page 8, which has no banks"),
                            .status = 1,
                            .rules = page8Rules(" (bank 2)")},
        DescriptionValueRow{.name = "IndependentInABankOfAPageWithoutBanks",
                            .attribute = "Page",
                            .value = "8",
                            .program = "morkin",
                            .err = "",
                            .status = 0,
                            .written = linked,
                            .rules = page8Rules(" (bank 2)" + independent)},
        // The module's reader places a page of a placement word.
        DescriptionValueRow{.name = "AbsoluteAtAny",
                            .attribute = "Page",
                            .value = "Any",
                            .program = "morkin",
                            .err = warnedPlace("Any"),
                            .status = 0,
                            .written = linked,
                            .rules = page8Rules("")},
        DescriptionValueRow{.name = "AbsoluteAtOdd",
                            .attribute = "Page",
                            .value = "Odd",
                            .program = "morkin",
                            .err = warnedPlace("Odd"),
                            .status = 0,
                            .written = linked,
                            .rules = page8Rules("")},
        DescriptionValueRow{.name = "AbsoluteInARun",
                            .attribute = "Page",
                            .value = "111",
                            .program = "morkin",
                            .err = warnedPlace("111"),
                            .status = 0,
                            .written = linked,
                            .rules = page8Rules("")},
        DescriptionValueRow{.name = "IndependentAtAny",
                            .attribute = "Page",
                            .value = "Any",
                            .program = "morkin",
                            .err = "",
                            .status = 0,
                            .written = linked,
                            .rules = page8Rules(independent)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace morkin_module_test
} // namespace vornale::e2e
