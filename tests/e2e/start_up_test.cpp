// The six programs start, answer --version and --help, reject bad command
// lines with the parser's texts, and end with the right status.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vornale::e2e {
namespace {

// Compared byte for byte, line wrapping included, both after parser errors and inside the help
// text. The wrapping depends on the length of the program's name, so the text fits runs started as
// gorvel and no other name.
const std::string gorvelUsage =
    "Usage: gorvel [--version] [-o|--output-file OUTPUT-FILE] [-l]\n"
    "              [--list-file LIST-FILE] [-I DIRECTORY] [-D IDENTIFIER]\n"
    "              [-U IDENTIFIER] [-g|--debug] [--rtattr NAME=VALUE]\n"
    "              [--weak-symbols] [--jda] [--core CORE] FILE\n"
    "  use 'gorvel --help' for detailed help\n";

// The message comes without a newline of its own: the two added here end its line and leave one
// empty line before the usage. Messages that already end in a newline must be joined by hand, or a
// second empty line appears.
std::string usageError(const std::string& message, const std::string& usage = gorvelUsage) {
  return message + "\n\n" + usage;
}

// The text belongs on standard output, with nothing on standard error and status 0.
TEST(Version, EveryProgramNamesItselfAndTheVersion) {
  const std::pair<const char*, const char*> programs[] = {
      {"gorvel", "Vornale assembler for Hewlett-Packard Nut version 5.16\n"},
      {"quenlo", "Vornale RPN compiler for Hewlett-Packard Nut version 5.16\n"},
      {"morkin", "Vornale linker for Hewlett-Packard Nut version 5.16\n"},
      {"tavrel", "Vornale debugger for Hewlett-Packard Nut version 5.16\n"},
      {"pendra", "Vornale module tool for Hewlett-Packard Nut version 5.16\n"},
      {"loxwen", "Vornale loxwen tool for Hewlett-Packard Nut version 5.16\n"},
  };
  for (const auto& [program, text] : programs) {
    // Adds the program's name to a failure inside the loop, where the line number is the same for
    // all six.
    SCOPED_TRACE(program);
    expectOutcome(run(program, {"--version"}), text, "", 0);
  }
}

// The command line is read from left to right. Reaching --version ends the parse with success, so
// the unknown option and the surplus file after it go unreported. In the other order the unknown
// option is met first and the run fails.
TEST(Version, LaterArgumentsDoNotMatterButEarlierErrorsDo) {
  expectOutcome(run("gorvel", {"--version", "--frobnicate", "a.s", "b.s"}),
                "Vornale assembler for Hewlett-Packard Nut version 5.16\n", "", 0);
  expectOutcome(run("gorvel", {"--frobnicate", "--version"}), "",
                usageError("Invalid option `--frobnicate'"), 1);
}

// The cases pin which complaint wins and how it quotes the word. An unknown option beats the
// missing FILE; a second -o or --jda is refused instead of replacing the first; a lone "-" counts
// as an argument, as does "-b.s" after "--". For "-l-" the whole word is quoted, and the bad word
// behind it is not mentioned.
TEST(UsageErrors, TextsOfTheParser) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"gorvel", {}, "Missing: FILE"},
      {"gorvel", {"--frobnicate"}, "Invalid option `--frobnicate'"},
      {"gorvel", {"--frobnicate", "a.s"}, "Invalid option `--frobnicate'"},
      {"gorvel", {"-o", "x.o", "-o", "y.o", "a.s"}, "Invalid option `-o'"},
      {"gorvel", {"a.s", "b.s"}, "Invalid argument `b.s'"},
      {"gorvel", {"a.s", "-"}, "Invalid argument `-'"},
      {"gorvel", {"a.s", "--", "-b.s"}, "Invalid argument `-b.s'"},
      {"gorvel", {"a.s", "-o"}, "The option `-o` expects an argument."},
      {"gorvel", {"--jda", "--jda", "a.s"}, "Invalid option `--jda'"},
      {"gorvel", {"-l-", "-x.s"}, "Invalid option `-l-'"},
      {"gorvel", {"-l--", "a.s"}, "Invalid option `-l--'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The usage is left at its default, which is gorvel's. A case for another program would have
    // to bring its own usage text.
    expectOutcome(run(c.program, c.args), "", usageError(c.message), 1);
  }
}

// A working directory whose path is longer than PATH_MAX: made and removed
// one level at a time below a scratch directory, since no path to its
// inner levels may be named whole.
class DeepDirectory {
public:
  // The starting directory is saved before the first change, because the working directory belongs
  // to the whole process and the destructor has to restore it. The scratch directory, declared
  // first, exists by the time the body enters it.
  DeepDirectory() : outside_(std::filesystem::current_path()) {
    std::filesystem::current_path(top_.path());
    // Each level adds 201 characters, the name and a slash. With a PATH_MAX of 4096 the limit is
    // 8192: 40 levels make 8040 and the loop goes on, 41 make 8241 and it ends. The path is then
    // about twice as long as the limit, whatever the scratch directory's own length.
    while (levels_ * (level.size() + 1) <= 2 * PATH_MAX) {
      // Creating and entering by the relative name keeps the path handed to the system at 200
      // characters. If either call fails the loop stops early without throwing, and the test's own
      // check of the depth notices a path that is too short.
      if (mkdir(level.c_str(), 0700) != 0 || chdir(level.c_str()) != 0)
        break;
      // Counted after the directory has been entered, so the destructor climbs exactly as many
      // levels as were descended.
      ++levels_;
    }
  }
  // Undoes the levels from the innermost outwards, since rmdir removes empty directories only:
  // step up to the parent, then remove the child just left. A failure ends the climb, as further
  // steps would start from the wrong place.
  ~DeepDirectory() {
    for (; levels_ > 0; --levels_)
      if (chdir("..") != 0 || rmdir(level.c_str()) != 0)
        break;
    // Must happen in the body: the members are destroyed after it, so the process has left the
    // scratch directory by the time top_ goes away.
    std::filesystem::current_path(outside_);
  }
  // A copy would climb and remove the same levels a second time.
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;

private:
  // With 200 characters the name stays under the common limit of 255 for a single path component,
  // while few levels are needed to pass PATH_MAX.
  inline static const std::string level = std::string(200, 'd');
  const ScratchDirectory top_{"vornale-deep-"};
  std::filesystem::path outside_;
  // Number of levels entered and not yet removed; zero once the climb has finished.
  std::size_t levels_ = 0;
};

// The directory object has to outlive the run, as its destructor moves the process back out and
// removes the levels.
TEST(Version, WorksInADirectoryDeeperThanPathMax) {
  const DeepDirectory deep;
  char small[PATH_MAX];
  // Checks the precondition before the program is run: getcwd returns null when the path does not
  // fit the buffer. If it does fit, the test stops here instead of passing for the wrong reason,
  // and the destructor still cleans up.
  ASSERT_EQ(getcwd(small, sizeof small), nullptr) << "the directory is not deep enough";
  expectOutcome(run("gorvel", {"--version"}),
                "Vornale assembler for Hewlett-Packard Nut version 5.16\n", "", 0);
}

// The value is rejected while the command line is parsed, so the message names the option and is
// followed by the usage.
TEST(UsageErrors, ReaderMessageOfTheDebuggerPort) {
  const Outcome outcome = run("tavrel", {"--port", "abc"});
  EXPECT_EQ(outcome.out, "");
  // Compares what stands before the usage, including the empty line. Were "Usage:" absent, find
  // would give npos and substr the whole text.
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find("Usage:")),
            "option --port: cannot parse value `abc'\n\n");
  EXPECT_EQ(outcome.status, 1);
}

// An empty name would save the calculator's state nowhere.
TEST(UsageErrors, AnEmptySaveStateFileIsRefused) {
  // Two spellings of the same empty value: a separate empty word, and nothing after the equals
  // sign. The first element spells out its type so that the list's element type can be deduced;
  // the second takes it over.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--save-state", ""}, {"--save-state="}}) {
    // The options under test go between valid ones, so the empty file name is the one thing wrong
    // with the line.
    std::vector<std::string> line{"--batch", "--nx", "--disable-web-server"};
    line.insert(line.end(), args.begin(), args.end());
    // Had the line been accepted, this command would run. The empty standard output expected below
    // shows that the refusal comes first.
    line.insert(line.end(), {"-e", "print 1"});
    const Outcome outcome = run("tavrel", line, {{"HOME", "/nonexistent"}});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find("Usage:")),
              "option --save-state: the file name is empty\n\n");
    // The cut above would also accept a message with no usage behind it, so the debugger's usage
    // is looked for separately.
    EXPECT_NE(outcome.err.find("Usage: tavrel [--version]"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 1);
  }
}

// These messages span two lines and bring their own final newline. One more newline makes the
// single empty line before the usage, which is why usageError, adding two, is not used here.
TEST(UsageErrors, MultiLineReaderMessageThenOneEmptyLine) {
  // The message depends on where reading stops: at the first character for "z80", after a partial
  // match for "newt", behind a complete name for "nutx", and at once for the empty word. That
  // "nutx" fails at its 'x' also shows the lower-case name being accepted.
  const std::pair<const char*, const char*> cores[] = {
      {"z80", "option --core: unexpected 'z'\nexpecting \"Nut\" or \"VUZE\"\n"},
      {"newt", "option --core: unexpected \"ne\" or 'n'\nexpecting \"Nut\" or \"VUZE\"\n"},
      {"nutx", "option --core: unexpected 'x'\nexpecting end of input\n"},
      {"", "option --core: unexpected end of input\nexpecting \"Nut\" or \"VUZE\"\n"},
  };
  for (const auto& [core, message] : cores) {
    SCOPED_TRACE(core);
    expectOutcome(run("gorvel", {"--core", core, "a.s"}), "",
                  std::string(message) + "\n" + gorvelUsage, 1);
  }
}

// The refusal lists the two formats that are accepted. "MOD3" shares its beginning with them and
// is quoted as a whole, while "intel-hex" is refused at its first letter.
TEST(UsageErrors, LinkerNamesItsOutputFormats) {
  const std::pair<const char*, const char*> formats[] = {
      {"MOD3", "option --output-format: unexpected \"MOD3\"\nexpecting \"MOD1\" or \"MOD2\"\n"},
      {"intel-hex", "option --output-format: unexpected 'i'\nexpecting \"MOD1\" or \"MOD2\"\n"},
  };
  for (const auto& [format, message] : formats) {
    SCOPED_TRACE(format);
    const Outcome outcome = run("morkin", {"--output-format", format, "a.o"});
    EXPECT_EQ(outcome.out, "");
    // The message ends in its own newline, so one more covers the empty line. The usage after it
    // is cut off here; the linker's help test compares that text in full.
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find("Usage:")), std::string(message) + "\n");
    EXPECT_EQ(outcome.status, 1);
  }
}

// A valid option alone is not enough, because at least one file is required. Just the first line
// is compared, as the usage that follows is covered by the tool's help test.
TEST(UsageErrors, ModuleToolNeedsAFile) {
  const Outcome outcome = run("pendra", {"--summary"});
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), "Missing: FILE...");
  EXPECT_EQ(outcome.status, 1);
}

// The assembler's run starts after a successful parse: a source that does not
// exist is its first finding.
std::string missingSource(const std::string& file) {
  // Repeats the name as given on the command line, so a test also sees which word the parser took
  // for the file.
  return fatalError("file does not exist: " + file);
}

// A failed parse and a failed run both end with status 1; the text is what tells them apart. The
// files must not exist in the directory of the run.
TEST(Actions, TheAssemblerRunsAfterASuccessfulParse) {
  // The lines are accepted for different reasons: options may follow the file, "--" lets a file
  // name begin with a dash, the core's name may be in lower case, and a long option may take its
  // value after an equals sign.
  const std::pair<std::vector<std::string>, std::string> runs[] = {
      {{"a.s", "-o", "x.o"}, "a.s"},
      {{"--", "-x.s"}, "-x.s"},
      {{"--core", "nut", "--jda", "a.s"}, "a.s"},
      {{"--core=VUZE", "a.s"}, "a.s"},
  };
  for (const auto& [args, file] : runs) {
    SCOPED_TRACE(file);
    expectOutcome(run("gorvel", args), "", missingSource(file), 1);
  }
}

// Covers both HOME missing from the environment and HOME set to an empty text.
TEST(Actions, UnsetHomeDoesNotFailTheRun) {
  // The include directory begins with a tilde, which refers to the home directory. The run still
  // gets as far as looking for its source, and that is the single error reported.
  expectOutcome(run("gorvel", {"-I", "~/inc", "a.s"}, {{"HOME", std::nullopt}}), "",
                missingSource("a.s"), 1);
  // The linker's files are optional to the parser, so an empty command line is accepted. The
  // complaints therefore come from the link itself and have no usage text behind them.
  expectOutcome(run("morkin", {}, {{"HOME", ""}}), "",
                "the linker requires some object files to work with (use --help for help)\n"
                "Terminating due to errors\n" +
                    fatalError("no .moddesc file given"),
                1);
}

// The usage line shows the name the program was started by, while the hint below it keeps the
// tool's own name.
TEST(StartedName, UsageShowsTheNameTheDescriptionTheTool) {
  const ScratchDirectory dir("vornale-e2e-");
  const std::filesystem::path link = dir / "asm";
  // The link lies in the scratch directory, so no file is left in the program's own directory.
  std::filesystem::create_symlink(programDirectory() + "/gorvel", link);
  const Outcome outcome = runAt(link.string(), link.string(), {});
  // Written out instead of reusing gorvelUsage, because the wrapping moves with the name. Behind
  // "Usage: asm " the lines are indented by 11 columns, and the third one ends at column 78 with
  // [--weak-symbols]. With gorvel's indent of 14 it would end at 81, so there that option starts
  // the next line.
  EXPECT_EQ(outcome.err,
            "Missing: FILE\n"
            "\n"
            "Usage: asm [--version] [-o|--output-file OUTPUT-FILE] [-l]\n"
            "           [--list-file LIST-FILE] [-I DIRECTORY] [-D IDENTIFIER]\n"
            "           [-U IDENTIFIER] [-g|--debug] [--rtattr NAME=VALUE] [--weak-symbols]\n"
            "           [--jda] [--core CORE] FILE\n"
            "  use 'gorvel --help' for detailed help\n");
  EXPECT_EQ(outcome.status, 1);
}

// ---- Help of every program: the entries in grammar order --------------------

TEST(Help, Assembler) {
  // Both spellings must give the same text. Unlike a usage error, help goes to standard output
  // with status 0. It opens with the line that --version prints, then repeats the usage shown
  // after errors, so a changed option has to be updated in gorvelUsage and in the list here.
  for (const char* request : {"--help", "-h"})
    expectOutcome(
        run("gorvel", {request}),
        "Vornale assembler for Hewlett-Packard Nut version 5.16\n"
        "\n" +
            gorvelUsage +
            "\n"
            "Available options:\n"
            "  --version                Display version number\n"
            "  -o,--output-file OUTPUT-FILE\n"
            "                           Name of output file\n"
            "  -l                       Generate a list file, named like the input file with\n"
            "                           extension '.lst', in the current directory\n"
            "  --list-file LIST-FILE    Generate list file, using given name\n"
            "  -I DIRECTORY             Include directory\n"
            "  -D IDENTIFIER            Predefine a macro\n"
            "  -U IDENTIFIER            #undef a predefined macro\n"
            "  -g,--debug               Produce debugging information\n"
            "  --rtattr NAME=VALUE      Define a runtime attribute (identifier or quoted\n"
            "                           string value accepted)\n"
            "  --weak-symbols           Make all public symbols entries weak\n"
            "  --jda                    Use the JDA mnemonic set\n"
            "  --core CORE              Core, one of 'Nut' or 'VUZE' (defaults to 'Nut')\n"
            "  -h,--help                Show this help text\n",
        "", 0);
}

// The descriptions start after 27 columns, two of them indent. An option of up to 24 characters
// with its value shares the line with its description; "--xeq-from-rom LABEL-LIST" has 25, so its
// description begins on the next line.
TEST(Help, RpnCompiler) {
  expectOutcome(run("quenlo", {"--help"}),
                "Vornale RPN compiler for Hewlett-Packard Nut version 5.16\n"
                "\n"
                "Usage: quenlo [--version] [-o|--output-file OUTPUT-FILE] [-l]\n"
                "              [--list-file LIST-FILE] [-I DIRECTORY] [--xeq-from-rom LABEL-LIST]\n"
                "              [--rpn-output] [--raw-output] [--no-fat] [--prefix-labels PREFIX]\n"
                "              FILE\n"
                "  use 'quenlo --help' for detailed help\n"
                "\n"
                "Available options:\n"
                "  --version                Display version number\n"
                "  -o,--output-file OUTPUT-FILE\n"
                "                           Name of output file\n"
                "  -l                       Generate a list file, named like the input file with\n"
                "                           extension '.lst', in the current directory\n"
                "  --list-file LIST-FILE    Generate list file, using given name\n"
                "  -I DIRECTORY             Include directory\n"
                "  --xeq-from-rom LABEL-LIST\n"
                "                           Specify XEQ global labels to keep as is (not change\n"
                "                           to XROM calls, space separated list)\n"
                "  --rpn-output             Expecting a .raw file, generate RPN source output\n"
                "  --raw-output             generate .raw output\n"
                "  --no-fat                 Omit auto generation of function address table entry\n"
                "                           (fat)\n"
                "  --prefix-labels PREFIX   Prefix created assembler labels\n"
                "  -h,--help                Show this help text\n",
                "", 0);
}

// The linker's entries of the link, which the module tool offers too.
const std::string linkEntries =
    "  --memories-expression EXPRESSION\n"
    "                           Expression that extracts the list of memory\n"
    "                           descriptions from the .scm file, defaults to\n"
    "                           'memories'; the .scm file may use Scheme's pure\n"
    "                           procedures (numbers, lists, strings, characters,\n"
    "                           symbols, vectors, define, lambda, let, map, ...) but\n"
    "                           no files, programs, mutation or exit, and runs within\n"
    "                           3 seconds and 32 MiB\n"
    "  --program-root SYMBOL    Program root point, defaults to\n"
    "                           '__program_root_section'\n"
    "  --root-symbol SYMBOL     Add a root symbol\n"
    "  --program-start SYMBOL   Program start symbol, defaults to '__program_start'\n"
    "  --copy-initialize SECTION\n"
    "                           Override default and initialize this section by\n"
    "                           copying\n"
    "  --no-copy-initialize SECTION\n"
    "                           Override default and do not initialize this section\n"
    "                           by copying\n"
    "  --no-automatic-placement-rules\n"
    "                           Do not add rules to a .scm linker rules file\n"
    "  --raw-multiple-memories  Allow multiple memories for raw style output format\n"
    "  --no-merge-raw-memories  Never attempt to merge raw memories\n"
    "  --force-output           Ignore (some) errors and attempt to generate output\n"
    "  --no-auto-libraries      Do not automatically add runtime libraries\n"
    "  --cstartup VALUE         Define the C startup to be used, synonym to '--rtattr\n"
    "                           cstartup=VALUE'\n"
    "  --no-tree-shaking        Do not perform tree shaking and keep unused section\n"
    "                           fragment in output\n"
    "  --output-format FORMAT   Format, one of 'MOD1' or 'MOD2', defaults to 'MOD1'\n"
    "                           (in addition to the ELF/DWARF output)\n";

// The shared link entries stand between the linker's own options and the last two, so a change to
// one of them shows in this test and in the module tool's. In the usage [FILE...] is in brackets:
// the parser accepts a line without files.
TEST(Help, Linker) {
  expectOutcome(run("morkin", {"--help"}),
                "Vornale linker for Hewlett-Packard Nut version 5.16\n"
                "\n"
                "Usage: morkin [--version] [-o|--output-file OUTPUT-FILE] [-g|--debug]\n"
                "              [--semi-hosted] [--no-data-init-table-section]\n"
                "              [--override IDENTIFIER] [--cross-reference | --no-cross-reference]\n"
                "              [--rtattr NAME=VALUE] [--verbose] [-l] [--list-file LIST-FILE]\n"
                "              [--memories-expression EXPRESSION] [--program-root SYMBOL]\n"
                "              [--root-symbol SYMBOL] [--program-start SYMBOL]\n"
                "              [--copy-initialize SECTION] [--no-copy-initialize SECTION]\n"
                "              [--no-automatic-placement-rules] [--raw-multiple-memories]\n"
                "              [--no-merge-raw-memories] [--force-output] [--no-auto-libraries]\n"
                "              [--cstartup VALUE] [--no-tree-shaking] [--output-format FORMAT]\n"
                "              [--extra-output-formats FORMAT] [FILE...]\n"
                "  use 'morkin --help' for detailed help\n"
                "\n"
                "Available options:\n"
                "  --version                Display version number\n"
                "  -o,--output-file OUTPUT-FILE\n"
                "                           Name of output file\n"
                "  -g,--debug               Produce debugging information\n"
                "  --semi-hosted            Enable debug stubs for semi-hosting\n"
                "  --no-data-init-table-section\n"
                "                           Do not generate any data_init_table section (mainly\n"
                "                           useful for assembly projects)\n"
                "  --override IDENTIFIER    Override symbol in archive library (treat it as weak)\n"
                "  --cross-reference        Include cross reference and map information in the\n"
                "                           list file (this is the default)\n"
                "  --no-cross-reference     Do not include cross reference and map information in\n"
                "                           the list file\n"
                "  --rtattr NAME=VALUE      Specify runtime attribute to select specific\n"
                "                           alternative from library (e.g. printf=float,\n"
                "                           scanf=nofloat)\n"
                "  --verbose                Generate more detailed output\n"
                "  -l                       Generate a list file, named like the module file with\n"
                "                           extension '.lst'\n"
                "  --list-file LIST-FILE    Generate list file, using given name\n" +
                    linkEntries +
                    "  --extra-output-formats FORMAT\n"
                    "                           Format, only accepted argument is 'MOD2'\n"
                    "  -h,--help                Show this help text\n",
                "", 0);
}

// The default of --save-state is printed with the home directory filled in, so HOME is fixed for
// the run; otherwise the expected text would differ from one account to another. The tilde in the
// entry for --nh is plain text and stays as it is.
TEST(Help, Debugger) {
  expectOutcome(run("tavrel", {"--help"}, {{"HOME", "/home/ann"}}),
                "Vornale debugger for Hewlett-Packard Nut version 5.16\n"
                "\n"
                "Usage: tavrel [--version] [-i|--interpreter INTERPRETER] [--nh] [--nx]\n"
                "              [-e|--eval-command COMMAND] [-t|--tty TTY] [--batch]\n"
                "              [--logging-enable] [--logging-to-file PATH] [--logging-overwrite]\n"
                "              [--silent] [-p|--port PORT-NUMBER] [--disable-web-server]\n"
                "              [--load-module FILE] [--save-state FILE] [--extended-ram] [FILE]\n"
                "  use 'tavrel --help' for detailed help\n"
                "\n"
                "Available options:\n"
                "  --version                Display version number\n"
                "  -i,--interpreter INTERPRETER\n"
                "                           Select command interpreter, one of 'Console', 'MI' or\n"
                "                           'MI2' (defaults to 'Console')\n"
                "  --nh                     Do not read '~/.tavrel'\n"
                "  --nx                     Do not read any '.tavrel' file in any directory\n"
                "  -e,--eval-command COMMAND\n"
                "                           Execute a single command (can be specified many\n"
                "                           times)\n"
                "  -t,--tty TTY             Use TTY for input/output by the program being\n"
                "                           debugged\n"
                "  --batch                  Exit after processing options\n"
                "  --logging-enable         Enable logging from start\n"
                "  --logging-to-file PATH   Enable logging from start to specified file\n"
                "  --logging-overwrite      Enable logging from start and overwrite the file\n"
                "  --silent                 Generate less messages\n"
                "  -p,--port PORT-NUMBER    Port number, defaults to '8080'\n"
                "  --disable-web-server     Do not start any web server\n"
                "  --load-module FILE       Load module file (.mod extension)\n"
                "  --save-state FILE        Where to save calculator state (defaults to\n"
                "                           '/home/ann/.tavrel/hp41.state')\n"
                "  --extended-ram           Provide RAM in the 400-FFF range (VUZE style RAM\n"
                "                           memory)\n"
                "  -h,--help                Show this help text\n",
                "", 0);
}

// The options of the link come last here, followed by the help entry alone, without
// --extra-output-formats. FILE... stands without brackets in the usage, in line with the "Missing:
// FILE..." that a run without files reports.
TEST(Help, ModuleTool) {
  expectOutcome(run("pendra", {"--help"}),
                "Vornale module tool for Hewlett-Packard Nut version 5.16\n"
                "\n"
                "Usage: pendra [--version] [-e|--export-files FILE] [-c|--verify-checksums]\n"
                "              [--extract-module-descriptor | --no-extract-module-descriptor]\n"
                "              [--extract-module-export | --no-extract-module-export]\n"
                "              [--extract-rom-pages | --no-extract-rom-pages]\n"
                "              [--summary | --no-summary] [--no-secondaries]\n"
                "              [--memories-expression EXPRESSION] [--program-root SYMBOL]\n"
                "              [--root-symbol SYMBOL] [--program-start SYMBOL]\n"
                "              [--copy-initialize SECTION] [--no-copy-initialize SECTION]\n"
                "              [--no-automatic-placement-rules] [--raw-multiple-memories]\n"
                "              [--no-merge-raw-memories] [--force-output] [--no-auto-libraries]\n"
                "              [--cstartup VALUE] [--no-tree-shaking] [--output-format FORMAT]\n"
                "              FILE...\n"
                "  use 'pendra --help' for detailed help\n"
                "\n"
                "Available options:\n"
                "  --version                Display version number\n"
                "  -e,--export-files FILE   Base name of export files (defaults to base name of\n"
                "                           input file)\n"
                "  -c,--verify-checksums    Verify the checksum in each ROM page\n"
                "  --extract-module-descriptor\n"
                "                           Extract module header meta data\n"
                "  --no-extract-module-descriptor\n"
                "                           Do not extract module header meta data\n"
                "  --extract-module-export  Extract a module exports file\n"
                "  --no-extract-module-export\n"
                "                           Do not extract a module exports file\n"
                "  --extract-rom-pages      Extract individual ROM pages to files\n"
                "  --no-extract-rom-pages   Do not extract individual ROM pages to files\n"
                "  --summary                Show FAT summary\n"
                "  --no-summary             Do not show FAT summary\n"
                "  --no-secondaries         Do not look for secondary FATs\n" +
                    linkEntries + "  -h,--help                Show this help text\n",
                "", 0);
}

// "--lowercase-romimg-pages" has exactly 24 characters, the longest that still leaves one space
// before the description column.
TEST(Help, RavivoTool) {
  expectOutcome(run("loxwen", {"--help"}),
                "Vornale loxwen tool for Hewlett-Packard Nut version 5.16\n"
                "\n"
                "Usage: loxwen [--version] [--module RAVIVO-MODULE] [--start-page NUMBER]\n"
                "              [--lock-pages HEX-DIGITS] [--vornale-source]\n"
                "              [-o|--output-file OUTPUT-FILE] [--signature-file NAME]\n"
                "              [--lowercase-romimg-pages] FILE...\n"
                "  use 'loxwen --help' for detailed help\n"
                "\n"
                "Available options:\n"
                "  --version                Display version number\n"
                "  --module RAVIVO-MODULE   Ravivo module, one of 'Ravivo-41', 'Ravivo-D' or\n"
                "                           'DoR-64' (defaults to 'Ravivo-41')\n"
                "  --start-page NUMBER      Page to start loading at (defaults to '8')\n"
                "  --lock-pages HEX-DIGITS  Pages that are to be left available (string of\n"
                "                           individual hex digits)\n"
                "  --vornale-source         Generate experimental single source output\n"
                "  -o,--output-file OUTPUT-FILE\n"
                "                           Name of output file (valid only for experimental\n"
                "                           single source output)\n"
                "  --signature-file NAME    Name of the signature file (defaults to\n"
                "                           'sgnature.asm')\n"
                "  --lowercase-romimg-pages Use lowercase page numbers (defaults to upper case)\n"
                "  -h,--help                Show this help text\n",
                "", 0);
}

// The counterpart for --help of the rule shown for --version: the second file is refused when it
// is reached, before the request behind it is read. The outcome is a usage error on standard
// error, with nothing on standard output.
TEST(Help, ErrorBeforeTheRequestWins) {
  expectOutcome(run("gorvel", {"a.s", "b.s", "--help"}), "", usageError("Invalid argument `b.s'"),
                1);
}

} // namespace
} // namespace vornale::e2e
