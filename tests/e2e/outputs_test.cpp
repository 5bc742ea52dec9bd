// The outputs of every program are committed together: a failed run leaves
// each file that was there with its bytes and permission bits and removes
// no file it did not write; an output path may name a regular file (kept
// permission bits), nothing yet, a link (its target is written), a
// character device or a FIFO (written through), never a directory.

#include "module_pages.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace outputs_test {
namespace {

namespace fs = std::filesystem;

// Runs the command-line programs in scratch directories and judges them by their exit status,
// their messages and what is left on disk. The failed runs take a snapshot of the directory once a
// row has set it up, run the program, and want an equal snapshot afterwards. The output targets
// give gorvel's -o one kind of path after another, and let the row check what became of it. The
// remaining tests cover a FIFO with a reader, permission bits kept by successful runs, names of
// 255 bytes, and loxwen's report and stale page sources. Inputs come from the small sources and
// builders defined first, which the rows share.
constexpr fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
// 0640, beside 0600 for the owner alone. Neither is the 0644 that a new file gets under the common
// umask 022, so a file created afresh instead of keeping its bits shows up in a comparison.
constexpr fs::perms groupReads = ownerOnly | fs::perms::group_read;

const std::string validSource = "\tnop\n\trtn\n";
// The unknown instruction stands on the second line, which is where the 2 in the message below
// comes from. That message also repeats the source line with its tab and ends with an empty line.
const std::string badSource = "\tnop\n\tfoo\n";
const std::string unknownFoo = "prog.s:2: unknown instruction: foo\n\tfoo\n\n";
const std::string terminating = "Terminating due to errors\n";
// A public symbol whose value the object file cannot hold.
const std::string unrepresentableSource =
    "\t.section code0\n\t.public pubsum\n\t.extern ext1\npubsum\t.equ\text1 + 1\n\tgoto ext1\n";
// The .equ is the fourth line of the source above, after .section, .public and .extern, hence
// prog.s:4.
const std::string unrepresentableSum =
    "prog.s:4: expression cannot be represented in object file format: ext1+1\n"
    "pubsum\t.equ\text1 + 1\n\n";

// A regular file's bytes and permission bits, or the kind of anything
// else.
struct Entry {
  // For a symlink this holds the path it points to, so a link turned to another target compares
  // unequal. For a directory, FIFO or device it stays empty.
  std::string bytes;
  fs::perms perms = fs::perms::none;
  fs::file_type type = fs::file_type::regular;
  // Compares bytes, permission bits and type together. Map equality uses it for the values and
  // compares the names as well, so one comparison of two snapshots finds a changed, added or
  // removed file.
  bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. It gives the size in
// place of the bytes, which may be a binary object, and shows the permissions in octal; the stream
// is set back to decimal before the size is written.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{type " << static_cast<int>(e.type) << ", perms " << std::oct << static_cast<int>(e.perms)
      << std::dec << ", " << e.bytes.size() << " bytes}";
}

// Every entry below the directory, links not followed.
std::map<std::string, Entry> entries(const ScratchDirectory& dir) {
  // Sorted by name, so two snapshots compare equal whatever order the directory iterator gives the
  // entries in.
  std::map<std::string, Entry> out;
  for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
    // Names are relative to the scratch directory, with subdirectories kept, as in real/prog.o.
    // The same string serves as the argument of dir.read below.
    const std::string name = item.path().lexically_relative(dir.path()).string();
    // The status of the entry itself. Following links would report a link to a file as a regular
    // file and a dangling one as not found.
    const fs::file_status status = fs::symlink_status(item.path());
    Entry entry{{}, status.permissions(), status.type()};
    // Reading is kept to regular files: opening a FIFO to read would block until some process
    // opened it to write.
    if (status.type() == fs::file_type::regular)
      entry.bytes = dir.read(name);
    if (status.type() == fs::file_type::symlink)
      entry.bytes = fs::read_symlink(item.path()).string();
    out[name] = entry;
  }
  return out;
}

// The bits are set after the write, replacing whatever the umask gave the new file, so the row
// starts from exactly the permissions it names.
void writeWithPerms(const ScratchDirectory& dir, const std::string& name, const std::string& bytes,
                    fs::perms perms) {
  dir.write(name, bytes);
  fs::permissions(dir / name, perms);
}

// The pages go with the names in order: A gets the fat page, B the plain one.
std::string twoPageModule() {
  return builtModule(description("MOD1", {"A", "B"}), {fatPage(), plainPage()});
}

// A one-page link: the page ONE of page.moddesc under page.scm, its header
// words first; nofill.scm asks for a checksum without a fill, which
// placement refuses.
const std::string pageRules =
    "(define memories\n  '((memory ONE (address (#x0 . #xFFF)) (section (HEADER1 #x0) Code1) "
    "(fill 0))))\n";
// Differs from the rules above in one place: the checksum clause stands where the fill was. The
// same object therefore links under one file and fails placement under the other.
const std::string noFillRules =
    "(define memories\n  '((memory ONE (address (#x0 . #xFFF)) (section (HEADER1 #x0) Code1) "
    "(checksum #xFFF hp41))))\n";
// Fills the two header words, then switches to Code1, so code appended to this string starts at
// offset 0 of that section. That is the offset 0000 in the undefined-symbol messages below.
const std::string pageHeader = "\t.section HEADER1\n\t.con 7\n\t.con 0\n\t.section Code1\n";
const std::string noFill = "you must specify a 'fill' in order to 'checksum' memory: 'ONE'\n";

// The rules, the description and page.s (its code calling `code`), with
// the object and listing that gorvel makes of it; page.s and page.moddesc
// both give page.lst, so the link's list file would replace the listing.
void assembledPage(const ScratchDirectory& dir, const std::string& code) {
  // Both rule files are written whichever one the row links with, so a row chooses success or a
  // placement error by its arguments alone.
  dir.write("page.scm", pageRules);
  dir.write("nofill.scm", noFillRules);
  dir.write("page.moddesc",
            descriptionText(
                {.title = "Page", .pages = {{.name = "ONE", .identity = "ONE-1A", .page = "0"}}}));
  dir.write("page.s", pageHeader + code);
  // With -l the run leaves page.lst beside page.o. Callers take their snapshot after this, so a
  // link that replaced the listing would be noticed.
  const Outcome assembled = dir.run("gorvel", {"-l", "page.s"});
  // Throws instead of using an expectation, so a test whose input could not be made stops here and
  // does not go on to judge the linker without an object.
  if (assembled.status != 0)
    throw std::runtime_error("gorvel failed: " + assembled.err);
}

// An assembled page and the module file and executable of an earlier link.
void earlierLink(const ScratchDirectory& dir, const std::string& code) {
  // The page is assembled first, then the two link outputs are planted with different text and
  // different permission bits, so a swap between them would show too.
  assembledPage(dir, code);
  writeWithPerms(dir, "page.mod", "earlier module", groupReads);
  writeWithPerms(dir, "page.elf", "earlier executable", ownerOnly);
}

// NOPE is declared external, so assembling succeeds and the failure is left to the linker, where
// no object given defines it.
const std::string callsNope = "\t.extern NOPE\nSTART:\tgosub NOPE\n";
// Refers to its own label alone, so no symbol is left undefined and a failure of these rows comes
// from placement, arguments or output paths.
const std::string loops = "START:\tgonc START\n";

// ---------------------------------------------------------------------------
// Failed runs

struct FailedRun {
  // Becomes the suffix of the test's name, so it must be unique among the rows and made of
  // letters, digits and underscores, or GoogleTest rejects the suite.
  std::string name;
  // Writes the inputs and the files that are there before the run.
  std::function<void(const ScratchDirectory&)> setUp;
  std::string program;
  std::vector<std::string> args;
  // The whole of standard error, compared exactly, so a second message or a different order of
  // messages fails the row.
  std::string err;
};

// Shows a row as the command it runs. Without it GoogleTest would print the struct as raw bytes.
void PrintTo(const FailedRun& c, std::ostream* os) {
  *os << c.name << ": " << commandLine(c.program, c.args);
}

class FailedRuns : public ::testing::TestWithParam<FailedRun> {
protected:
  // GoogleTest builds a new fixture object for each row, so no row sees the files of another.
  const ScratchDirectory dir_{"vornale-outputs-"};
};

TEST_P(FailedRuns, KeepEveryFileWithItsBytesAndPermissions) {
  const FailedRun& c = GetParam();
  c.setUp(dir_);
  // Taken after the set-up and before the run, so files made by set-up, such as an assembled
  // object and its listing, count as files to be kept.
  const auto before = entries(dir_);
  const Outcome outcome = dir_.run(c.program, c.args);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(outcome.status, 1);
  // Equality works both ways: a lost or altered file fails it, and so does an extra one, such as a
  // temporary file or a half-made output.
  EXPECT_EQ(entries(dir_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FailedRuns,
    ::testing::Values(
        FailedRun{"PendraWithAPageFileInTheWay",
                  [](const ScratchDirectory& dir) {
                    dir.write("two.mod", twoPageModule());
                    for (const char* name : {"two.moddesc", "two.modexport", "A.rom"})
                      writeWithPerms(dir, name, std::string("earlier ") + name, groupReads);
                    // The failure comes from the second page's file. The three names before it
                    // hold text of their own, so writing one of them before B.rom is found
                    // unusable would change the snapshot.
                    fs::create_directory(dir / "B.rom");
                  },
                  "pendra",
                  {"--no-summary", "two.mod"},
                  "B.rom: openFile: inappropriate type (Is a directory)\n" + terminating},
        FailedRun{"PendraBuildingOverADirectory",
                  [](const ScratchDirectory& dir) {
                    // One page is described and one .rom is given, so the counts agree and the run
                    // gets as far as the directory that stands at x.mod.
                    dir.write("x.moddesc", description("MOD1", {"A"}));
                    dir.write("a.rom", romBytes(plainPage()));
                    fs::create_directory(dir / "x.mod");
                  },
                  "pendra",
                  {"x.moddesc", "a.rom"},
                  "x.mod: openFile: inappropriate type (Is a directory)\n" + terminating},
        FailedRun{"PendraBesideAnEditedDescription",
                  [](const ScratchDirectory& dir) {
                    // The module is built from this text, while the file on disk gets an extra
                    // comment at its end. Extraction would thus replace a file that differs from
                    // what it writes, and the run is refused.
                    const std::string text = description("MOD1", {"A"});
                    dir.write("one.mod", builtModule(text, {fatPage()}));
                    writeWithPerms(dir, "one.moddesc", text + "<!-- mine -->\n", groupReads);
                  },
                  "pendra",
                  {"--no-summary", "one.mod"},
                  fatalError("output file `one.moddesc' would overwrite a different file of "
                             "that name: give other names with -e NAME, or remove it")},
        FailedRun{"PendraBuildingWithAPageMissingKeepsTheEarlierModule",
                  [](const ScratchDirectory& dir) {
                    // Two pages described against one .rom given: the 2 and the 1 in the message.
                    dir.write("x.moddesc", description("MOD1", {"A", "B"}));
                    dir.write("a.rom", romBytes(plainPage()));
                    writeWithPerms(dir, "x.mod", "earlier module", groupReads);
                  },
                  "pendra",
                  {"x.moddesc", "a.rom"},
                  fatalError("module wants 2, but you specified 1 .rom files")},
        FailedRun{"MorkinWithAnUndefinedSymbolKeepsTheAssemblersListing",
                  [](const ScratchDirectory& dir) { assembledPage(dir, callsNope); },
                  "morkin",
                  {"-l", "page.o", "page.scm", "page.moddesc"},
                  "undefined symbol 'NOPE' referenced from section 'Code1' at offset 0000 in "
                  "page.o\n" +
                      terminating},
        FailedRun{"MorkinWithAnUndefinedSymbolKeepsTheEarlierOutputs",
                  [](const ScratchDirectory& dir) { earlierLink(dir, callsNope); },
                  "morkin",
                  {"-l", "page.o", "page.scm", "page.moddesc"},
                  "undefined symbol 'NOPE' referenced from section 'Code1' at offset 0000 in "
                  "page.o\n" +
                      terminating},
        FailedRun{"MorkinWithAPlacementErrorKeepsTheEarlierOutputs",
                  [](const ScratchDirectory& dir) { earlierLink(dir, loops); },
                  "morkin",
                  {"-l", "page.o", "nofill.scm", "page.moddesc"},
                  noFill + terminating},
        FailedRun{"MorkinWithoutObjectsKeepsTheEarlierOutputs",
                  [](const ScratchDirectory& dir) { earlierLink(dir, loops); },
                  "morkin",
                  {"-l", "page.scm", "page.moddesc"},
                  "the linker requires some object files to work with (use --help for help)\n" +
                      terminating},
        // Forced past the placement error, the outputs are written, and a
        // writer that fails then leaves every one of them as it was.
        FailedRun{"MorkinForcedWithTheExecutableInTheWayKeepsTheEarlierOutputs",
                  [](const ScratchDirectory& dir) {
                    // page.elf is a directory here, so the earlier files to be kept are page.mod
                    // and the assembler's page.lst. The placement message still comes first in the
                    // output, followed by the failure to open.
                    assembledPage(dir, loops);
                    writeWithPerms(dir, "page.mod", "earlier module", groupReads);
                    fs::create_directory(dir / "page.elf");
                  },
                  "morkin",
                  {"--force-output", "-l", "page.o", "nofill.scm", "page.moddesc"},
                  noFill + "page.elf: openFile: inappropriate type (Is a directory)\n" +
                      terminating},
        FailedRun{"QuenloWithSourceErrorsKeepsTheEarlierOutputs",
                  [](const ScratchDirectory& dir) {
                    dir.write("bad.rpn", "LBL \"BAD\"\nXROM \"NOPE\"\nEND\n");
                    writeWithPerms(dir, "bad.o", "earlier object", groupReads);
                    writeWithPerms(dir, "bad.lst", "earlier listing", ownerOnly);
                  },
                  "quenlo",
                  {"-l", "bad.rpn"},
                  "bad.rpn:2:6: unknown XROM label: NOPE\n" + terminating},
        FailedRun{"QuenloWithTheObjectInTheWay",
                  [](const ScratchDirectory& dir) {
                    // The program is valid, so the failure is due to the directory at good.o. The
                    // listing, which could have been written, must stay as it was.
                    dir.write("good.rpn", "LBL \"GOOD\"\n1\nEND\n");
                    writeWithPerms(dir, "good.lst", "earlier listing", ownerOnly);
                    fs::create_directory(dir / "good.o");
                  },
                  "quenlo",
                  {"-l", "good.rpn"},
                  "good.o: openFile: inappropriate type (Is a directory)\n" + terminating},
        FailedRun{"LoxwenWithTheSignatureInTheWay",
                  [](const ScratchDirectory& dir) {
                    dir.write("two.mod", twoPageModule());
                    // romimgB.asm is stale on the board of six pages but
                    // stays when the run fails.
                    for (const char* name : {"mapping.asm", "romimg0.asm", "romimgB.asm"})
                      writeWithPerms(dir, name, std::string("earlier ") + name, groupReads);
                    fs::create_directory(dir / "sgnature.asm");
                  },
                  "loxwen",
                  {"two.mod"},
                  "sgnature.asm: openFile: inappropriate type (Is a directory)\n" + terminating},
        FailedRun{"GorvelOnAMissingSourceKeepsTheNamedOutput",
                  [](const ScratchDirectory& dir) {
                    // The file named by -o exists while the source does not. Opening the output
                    // for truncation before reading the source would empty it.
                    writeWithPerms(dir, "notes.txt", "precious\n", ownerOnly);
                  },
                  "gorvel",
                  {"-o", "notes.txt", "missing.s"},
                  fatalError("file does not exist: missing.s")},
        FailedRun{"GorvelWithErrorsKeepsTheEarlierOutputs",
                  [](const ScratchDirectory& dir) {
                    dir.write("prog.s", badSource);
                    writeWithPerms(dir, "prog.o", "earlier object", groupReads);
                    writeWithPerms(dir, "prog.lst", "earlier listing", ownerOnly);
                  },
                  "gorvel",
                  {"-l", "prog.s"},
                  unknownFoo + terminating},
        FailedRun{"GorvelWithTheObjectInTheWayKeepsTheListing",
                  [](const ScratchDirectory& dir) {
                    // A source without errors, so the object's path is the one thing that can
                    // fail, and the earlier listing shows whether anything was written before
                    // that.
                    dir.write("prog.s", validSource);
                    writeWithPerms(dir, "prog.lst", "earlier listing", ownerOnly);
                    fs::create_directory(dir / "prog.o");
                  },
                  "gorvel",
                  {"-l", "prog.s"},
                  "prog.o: openFile: inappropriate type (Is a directory)\n" + terminating},
        // The object is built while the listing is written: a symbol it
        // cannot hold still fails the run before either file is written.
        FailedRun{"GorvelWithASymbolTheObjectCannotHoldKeepsTheListing",
                  [](const ScratchDirectory& dir) {
                    dir.write("prog.s", unrepresentableSource);
                    writeWithPerms(dir, "prog.lst", "earlier listing", ownerOnly);
                  },
                  "gorvel",
                  {"-l", "prog.s"},
                  unrepresentableSum + terminating},
        // The listing's failure comes first, as when the listing is written
        // before the object is built.
        FailedRun{"GorvelWithTheListingInTheWayReportsItBeforeTheObjectsErrors",
                  [](const ScratchDirectory& dir) {
                    // The same source as in the row above, which by itself yields the message
                    // about pubsum. Here the expected output names prog.lst alone, which pins the
                    // order of the two failures.
                    dir.write("prog.s", unrepresentableSource);
                    writeWithPerms(dir, "prog.o", "earlier object", groupReads);
                    fs::create_directory(dir / "prog.lst");
                  },
                  "gorvel",
                  {"-l", "prog.s"},
                  "prog.lst: openFile: inappropriate type (Is a directory)\n" + terminating}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// What an output path may name

struct TargetKind {
  std::string name;
  // Makes the target in the directory and gives the path for -o.
  std::function<std::string(const ScratchDirectory&)> make;
  // The exact standard error, empty for a target that is accepted.
  std::string err;
  int status;
  // Checks what is left afterwards.
  std::function<void(const ScratchDirectory&)> check;
};

void PrintTo(const TargetKind& c, std::ostream* os) { *os << c.name; }

// Looks for the four bytes that begin an ELF file. The literal is in two pieces because E is a
// hexadecimal digit: written as one, the escape would take it in as part of the number. A shorter
// string, such as the old content of three bytes, gives false.
bool isObject(const std::string& bytes) {
  return bytes.starts_with("\x7f"
                           "ELF");
}

class OutputTargets : public ::testing::TestWithParam<TargetKind> {
protected:
  const ScratchDirectory dir_{"vornale-targets-"};
};

TEST_P(OutputTargets, AreReplacedCreatedFollowedWrittenThroughOrRefused) {
  const TargetKind& c = GetParam();
  // Written before the target is made, so prog.s is counted in the numbers of entries that the
  // rows check.
  dir_.write("prog.s", validSource);
  const std::string target = c.make(dir_);
  const Outcome outcome = dir_.run("gorvel", {"-o", target, "prog.s"});
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(outcome.status, c.status);
  c.check(dir_);
  // The input must survive the run whatever the output path names.
  EXPECT_EQ(dir_.read("prog.s"), validSource);
}

INSTANTIATE_TEST_SUITE_P(
    Gorvel, OutputTargets,
    ::testing::Values(
        TargetKind{"RegularFileKeepsItsPermissions",
                   [](const ScratchDirectory& dir) {
                     // The old content is no ELF file, so the check below cannot pass on a file
                     // left untouched.
                     writeWithPerms(dir, "out.o", "old", groupReads);
                     return std::string("out.o");
                   },
                   "", 0,
                   [](const ScratchDirectory& dir) {
                     EXPECT_TRUE(isObject(dir.read("out.o")));
                     EXPECT_EQ(fs::symlink_status(dir / "out.o").permissions(), groupReads);
                   }},
        TargetKind{"MissingFileIsCreated",
                   [](const ScratchDirectory&) { return std::string("new.o"); }, "", 0,
                   [](const ScratchDirectory& dir) { EXPECT_TRUE(isObject(dir.read("new.o"))); }},
        TargetKind{"DirectoryIsRefused",
                   [](const ScratchDirectory& dir) {
                     fs::create_directory(dir / "out.o");
                     return std::string("out.o");
                   },
                   "out.o: openFile: inappropriate type (Is a directory)\n" + terminating, 1,
                   [](const ScratchDirectory& dir) {
                     EXPECT_TRUE(fs::is_empty(dir / "out.o"));
                     // The two are prog.s and the directory out.o, so a refused run has left no
                     // temporary file beside them.
                     EXPECT_EQ(entries(dir).size(), 2u);
                   }},
        TargetKind{"FIFOWithoutReaderIsRefused",
                   [](const ScratchDirectory& dir) {
                     // Opening a FIFO to write normally blocks until a reader comes. The row wants
                     // a refusal, so a program that simply waited would hang here.
                     EXPECT_EQ(::mkfifo((dir / "pipe.o").c_str(), 0600), 0);
                     return std::string("pipe.o");
                   },
                   fatalError("pipe.o: no process reads this FIFO"), 1,
                   [](const ScratchDirectory& dir) {
                     EXPECT_EQ(fs::symlink_status(dir / "pipe.o").type(), fs::file_type::fifo);
                     // prog.s and the FIFO itself.
                     EXPECT_EQ(entries(dir).size(), 2u);
                   }},
        TargetKind{"SymlinkWritesItsTargetAndStays",
                   [](const ScratchDirectory& dir) {
                     writeWithPerms(dir, "real/prog.o", "old", ownerOnly);
                     // A relative link target is resolved from the directory of the link, here the
                     // scratch directory, and not from that of the process that made it.
                     fs::create_symlink("real/prog.o", dir / "link.o");
                     return std::string("link.o");
                   },
                   "", 0,
                   [](const ScratchDirectory& dir) {
                     EXPECT_EQ(fs::read_symlink(dir / "link.o"), "real/prog.o");
                     EXPECT_TRUE(isObject(dir.read("real/prog.o")));
                     // Checked on the target and not on the link: the old bits belong to the file
                     // that is rewritten.
                     EXPECT_EQ(fs::symlink_status(dir / "real/prog.o").permissions(), ownerOnly);
                     // prog.s, link.o, the directory real and real/prog.o. A fifth would be a
                     // leftover, beside the link or beside its target.
                     EXPECT_EQ(entries(dir).size(), 4u);
                   }},
        TargetKind{"DanglingSymlinkCreatesItsTarget",
                   [](const ScratchDirectory& dir) {
                     // made.o does not exist yet. The link must remain a link, and the file has to
                     // appear under the name it points to.
                     fs::create_symlink("made.o", dir / "link.o");
                     return std::string("link.o");
                   },
                   "", 0,
                   [](const ScratchDirectory& dir) {
                     EXPECT_TRUE(fs::is_symlink(dir / "link.o"));
                     EXPECT_TRUE(isObject(dir.read("made.o")));
                   }},
        TargetKind{"DeviceIsWrittenThrough",
                   [](const ScratchDirectory&) { return std::string("/dev/null"); }, "", 0,
                   [](const ScratchDirectory& dir) {
                     // A program that put a new file in place of its output by a rename would,
                     // where permitted, turn the device into a regular file.
                     EXPECT_EQ(fs::symlink_status("/dev/null").type(), fs::file_type::character);
                     // Just prog.s: nothing was made in the directory for an output that lies
                     // outside it.
                     EXPECT_EQ(entries(dir).size(), 1u);
                   }}),
    [](const auto& info) { return info.param.name; });

TEST(OutputTargetFIFO, WithAReaderIsWrittenThrough) {
  const ScratchDirectory dir("vornale-fifo-");
  dir.write("prog.s", validSource);
  ASSERT_EQ(::mkfifo((dir / "pipe.o").c_str(), 0600), 0);
  // O_NONBLOCK lets this open return at once though there is no writer yet. A blocking one would
  // wait for a writer that is started only afterwards, by the next step.
  const int reader = ::open((dir / "pipe.o").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The reader is open but idle during the run, so the object has to fit in the pipe's buffer.
  // Once the program has ended, the bytes stay there for as long as this reader is open.
  expectOutcome(dir.run("gorvel", {"-o", "pipe.o", "prog.s"}), "", "", 0);
  std::string received;
  char buffer[4096];
  // The writer has exited by now, so read gives 0 after the last byte and the loop ends without
  // waiting.
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  EXPECT_TRUE(isObject(received));
  EXPECT_EQ(fs::symlink_status(dir / "pipe.o").type(), fs::file_type::fifo);
}

// ---------------------------------------------------------------------------
// Successful runs replace files with their permission bits

TEST(ReplacedOutputs, KeepTheirPermissionBitsInEveryProgram) {
  const ScratchDirectory dir("vornale-perms-");
  dir.write("prog.s", validSource);
  dir.write("good.rpn", "LBL \"GOOD\"\n1\nEND\n");
  dir.write("x.moddesc", description("MOD1", {"A"}));
  dir.write("a.rom", romBytes(plainPage()));
  // pendra replaces only a file that holds what it writes: the module an
  // earlier run built.
  const std::string module = builtModule(description("MOD1", {"A"}), {plainPage()});
  // The order matters: loxwen reads the x.mod that pendra has written in the run before it.
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> outputs;
    std::string earlier;
  } runs[] = {
      {"gorvel", {"-l", "prog.s"}, {"prog.o", "prog.lst"}, "earlier"},
      {"quenlo", {"-l", "good.rpn"}, {"good.o", "good.lst"}, "earlier"},
      {"pendra", {"x.moddesc", "a.rom"}, {"x.mod"}, module},
      {"loxwen", {"x.mod"}, {"mapping.asm", "sgnature.asm"}, "earlier"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(commandLine(run.program, run.args));
    // Plants the earlier outputs just before their own run, with bits that a newly created file
    // would not ordinarily have.
    for (const std::string& output : run.outputs)
      writeWithPerms(dir, output, run.earlier, groupReads);
    EXPECT_EQ(dir.run(run.program, run.args).status, 0);
    for (const std::string& output : run.outputs) {
      // For pendra the earlier bytes equal the new ones, so sameness is what can be checked. For
      // the others the content must have changed, which proves that the file was written and did
      // not just keep its bits by being left alone.
      if (run.earlier == module)
        EXPECT_EQ(dir.read(output), module) << output;
      else
        EXPECT_NE(dir.read(output), run.earlier) << output;
      EXPECT_EQ(fs::symlink_status(dir / output).permissions(), groupReads) << output;
    }
  }
}

// Each output goes through a temporary file beside it, whose name must fit
// in a directory entry too: an output name of the longest length, 255
// bytes, is written like any other, and nothing else is left.
TEST(LongestOutputNames, AreWrittenByEveryProgram) {
  const ScratchDirectory dir("vornale-longest-");
  dir.write("prog.s", validSource);
  dir.write("good.rpn", "LBL \"GOOD\"\n1\nEND\n");
  dir.write("one.mod", builtModule(description("MOD1", {"A"}), {plainPage()}));
  dir.write("two.mod", twoPageModule());
  assembledPage(dir, loops);
  // Pads with the letter n up to the given total, extension included: 255 bytes with .o are 253
  // letters and 2 more. The total must not be smaller than the extension, or the subtraction wraps
  // around.
  const auto named = [](std::size_t bytes, const std::string& extension) {
    return std::string(bytes - extension.size(), 'n') + extension;
  };
  // The longer extension decides: 245 and the 10 bytes of .modexport make 255, while .moddesc
  // comes to 253.
  const std::string exportBase(245, 'e');
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> outputs;
  } runs[] = {
      {"gorvel", {"-o", named(255, ".o"), "prog.s"}, {named(255, ".o")}},
      {"quenlo", {"-o", named(255, ".o"), "good.rpn"}, {named(255, ".o")}},
      {"morkin",
       {"-o", named(255, ".mod"), "page.o", "page.scm", "page.moddesc"},
       {named(255, ".mod"), named(255, ".elf")}},
      {"pendra",
       {"--no-summary", "--no-extract-rom-pages", "-e", exportBase, "one.mod"},
       {exportBase + ".moddesc", exportBase + ".modexport"}},
      {"loxwen",
       {"--signature-file", named(255, ".asm"), "two.mod"},
       {"mapping.asm", named(255, ".asm")}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(commandLine(run.program, run.args) + ": a 255-byte output name");
    // Taken anew before each run, since the directory holds what earlier runs have left, such as
    // loxwen's inputs and the assembled page.
    auto expected = entries(dir);
    const Outcome outcome = dir.run(run.program, run.args);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    auto left = entries(dir);
    // Each named output must exist and is then struck from both snapshots, so what remains to
    // compare is the rest of the directory. Erasing a name that was not there before does nothing.
    for (const std::string& output : run.outputs) {
      EXPECT_TRUE(left.contains(output)) << output;
      expected.erase(output);
      left.erase(output);
    }
    // loxwen writes a page source beside the mapping.
    std::erase_if(left, [](const auto& entry) { return entry.first.starts_with("romimg"); });
    std::erase_if(expected, [](const auto& entry) { return entry.first.starts_with("romimg"); });
    // A temporary file that was not renamed or removed would be an extra name on the left.
    EXPECT_EQ(left, expected);
    // gorvel and quenlo write the same 255-byte name. Left in place, the file of the first would
    // satisfy the existence check of the second even if that wrote nothing.
    for (const std::string& output : run.outputs)
      fs::remove(dir / output);
  }
}

// The report goes out before the sources are committed: a report that
// cannot be written fails the run with every file as it was.
TEST(LoxwenOutputs, AReportThatCannotBeWrittenKeepsTheEarlierSources) {
  const ScratchDirectory dir("vornale-report-");
  dir.write("two.mod", twoPageModule());
  // Text that no run of loxwen would produce, so a source committed before the report failed would
  // differ from the snapshot.
  for (const char* name : {"mapping.asm", "romimg0.asm", "sgnature.asm"})
    writeWithPerms(dir, name, std::string("earlier ") + name, groupReads);
  const auto before = entries(dir);
  // The shell is there for the redirection. The argument after the script becomes $0, so the
  // program's path needs no quoting inside the script, and exec puts the program in the shell's
  // place, making the status its own. Writes to /dev/full fail with the no-space error that the
  // message reports.
  const Outcome outcome = dir.runTool(
      "/bin/sh", {"-c", "exec \"$0\" two.mod > /dev/full", programDirectory() + "/loxwen"});
  EXPECT_EQ(outcome.err,
            "<stdout>: hPutStr: resource exhausted (No space left on device)\n" + terminating);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(entries(dir), before);
}

TEST(LoxwenOutputs, StalePageSourcesGoOnlyWithASuccessfulCommit) {
  const ScratchDirectory dir("vornale-stale-");
  dir.write("two.mod", twoPageModule());
  dir.write("romimgB.asm", "stale");
  // The link points at the stale file, which the run removes, so it is left dangling. The check at
  // the end looks at the link itself and holds without its target.
  fs::create_symlink("romimgB.asm", dir / "romimgA.asm");
  // Stops the test on a failed run, since stale sources are to be removed by a successful one and
  // the checks below would say nothing.
  ASSERT_EQ(dir.run("loxwen", {"two.mod"}).status, 0);
  EXPECT_FALSE(dir.exists("romimgB.asm"));
  // A link is no page source the tool wrote: it stays.
  EXPECT_TRUE(fs::is_symlink(dir / "romimgA.asm"));
}

} // namespace
} // namespace outputs_test
} // namespace vornale::e2e
