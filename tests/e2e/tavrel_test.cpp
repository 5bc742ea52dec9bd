// tavrel from its command line: the start of a session, the saved state,
// the modules of the command line, the machine interface over pipes and
// through a real MI client, the calculator front end in a browser, the
// console in a terminal, and the demo.

#include "module_pages.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace vornale::e2e {
namespace tavrel_test {
namespace {

const std::vector<std::string> batch{"--batch", "--nx", "--disable-web-server"};
const std::string greeting = "Vornale debugger for Hewlett-Packard Nut\n";

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The end of the session saves the calculator's state, a fresh one here,
// in the tool's directory.
TEST(TavrelStart, ABatchSessionGreetsAndSavesTheStateAtItsEnd) {
  const TavrelHome home;
  const Outcome outcome = home.run(tavrelRun({"--batch", "--disable-web-server"}));
  EXPECT_EQ(outcome.out.substr(0, greeting.size()), greeting);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(std::filesystem::is_directory(home.home() / ".tavrel"));
  EXPECT_NE(home.home().read(".tavrel/hp41.state").find("<hp41 version=\"1\""), std::string::npos);
}

TEST(TavrelStart, TheWebServerTellsItsPort) {
  const TavrelHome home;
  const std::uint16_t port = freeLoopbackPort();
  const Outcome outcome = home.run(tavrelRun({"--batch", "--nx", "-p", std::to_string(port)}));
  EXPECT_NE(outcome.out.find("listening for user interface connections on port " +
                             std::to_string(port) + "\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST(TavrelStart, APortInUseIsToldAndTheSessionGoesOnWithoutTheServer) {
  const TavrelHome home;
  const HeldPort held;
  const std::string port = std::to_string(held.port());
  const Outcome outcome = home.run(tavrelRun({"--nx", "-p", port}, "quit\n"));
  EXPECT_EQ(outcome.out.find("listening for user interface"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find(':', 8) + 1),
            "tavrel: cannot listen on port " + port + ":");
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_EQ(outcome.status, 0);
}

TEST(TavrelStart, WithoutAHomeDirectoryItEndsWithOneLine) {
  const TavrelHome home;
  TavrelRun run = tavrelRun(batch);
  run.environment = {{"HOME", std::nullopt}};
  const Outcome outcome = home.run(run);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "tavrel: cannot find the home directory\n");
  EXPECT_EQ(outcome.status, 1);
}

// A batch session whose program or module file cannot be opened or loaded
// fails before it serves anything; a session that reads its input goes on.
TEST(TavrelStart, ABatchSessionEndsAsAFailureWhenAnInputCannotBeLoaded) {
  const TavrelHome home;
  const ScratchDirectory& dir = home.home();
  std::ifstream source(std::string(VORNALE_SOURCE_DIR) + "/examples/tavrel/demo.s");
  linkDemoLayoutProgram(dir, "demo",
                        {std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()});
  dir.write("bad.elf", "garbage\n");
  dir.write("truncated.elf", dir.read("demo.elf").substr(0, 64));
  dir.write("bad.mod", "garbage\n");
  // A MOD2 module keeps 16 bits a word; the calculator's ROM words are 10.
  Words wide = plainPage();
  wide[3] = 0x400;
  dir.write("wide.mod", builtModule(descriptionText({.format = "MOD2",
                                                     .title = "W",
                                                     .pages = {{.name = "W", .page = "Any"}}}),
                                    {wide}));
  const std::string missing = ": openFile: does not exist (No such file or directory)";
  // The program is read by its full path, a module file as it is named.
  const std::string unread = "tavrel: " + (dir / "bad.elf").string() + ": not enough bytes";
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string firstErrorLine;
  };
  const Row rows[] = {
      {{"--batch", "missing.elf"}, 1, "tavrel: missing.elf" + missing},
      {{"--batch", "--load-module", "missing.mod"}, 1, "tavrel: missing.mod" + missing},
      {{"--batch", "--load-module", "missing.mod", "missing.elf"},
       1,
       "tavrel: missing.elf" + missing},
      {{"missing.elf"}, 0, ""},
      {{"--batch", "-e", "break LOOP", "-e", "run", "bad.elf"}, 1, unread},
      {{"--batch", "-e", "break LOOP", "-e", "run", "truncated.elf"},
       1,
       "tavrel: " + (dir / "truncated.elf").string() + ": not enough bytes"},
      {{"--batch", "--load-module", "bad.mod", "demo.elf"}, 1, "tavrel: bad.mod: not enough bytes"},
      {{"--batch", "--load-module", "bad.mod", "bad.elf"}, 1, unread},
      {{"--batch", "--load-module", "wide.mod", "demo.elf"},
       1,
       "tavrel: wide.mod: page 1 (W): word 3 (0x400) is wider than 10 bits"},
      {{"bad.elf"}, 0, ""},
      {{"--load-module", "bad.mod", "demo.elf"}, 0, ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    // A state file of its own: a session that ends keeps its modules there.
    std::vector<std::string> args{"--nx", "-p", std::to_string(freeLoopbackPort()), "--save-state",
                                  "row" + std::to_string(i) + ".state"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(commandLine("tavrel", args));
    const Outcome outcome = home.run(tavrelRun(args, "quit\n"));
    SCOPED_TRACE(outcome.out);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), row.firstErrorLine);
    if (row.status != 0) {
      EXPECT_EQ(outcome.out, "");
    }
  }
}

// A file that is no saved state, or holds a value that no calculator has,
// ends the start with the file, the line and the fault, and how to start
// without it; the file stays as it was.
TEST(TavrelSavedState, AFileThatIsNoSavedStateEndsTheStartAndStaysAsItWas) {
  const std::string head = "<?xml version=\"1.0\"?>\n<hp41 version=\"1\" statusHigh=\"0\">\n"
                           "<instance name=\"hp41\">\n<ram>\n";
  const std::string tail = "</ram>\n<plugins/>\n</instance>\n</hp41>\n";
  const std::pair<std::string, std::string> rows[] = {
      {head + "<register address=\"0c0\" value=\"123456789abcdef0123\"/>\n" + tail,
       "line 5: register value \"123456789abcdef0123\" is wider than a register (56 bits, 14 "
       "hexadecimal digits)"},
      {head + "<register address=\"10c0\" value=\"1\"/>\n" + tail,
       "line 5: register address \"10c0\" is past the last register, fff"},
      {"<?xml version=\"1.0\"?>\n<hp41 version=\"2\" statusHigh=\"0\">\n</hp41>\n",
       "line 2: version \"2\" is not a version this tavrel reads (1)"},
      {"garbage\n", "line 1: Start tag expected, '<' not found"},
  };
  for (const auto& [contents, fault] : rows) {
    SCOPED_TRACE(contents);
    const TavrelHome home;
    home.home().write(".tavrel/hp41.state", contents);
    const Outcome outcome = home.run(tavrelRun(batch));
    const std::string file = (home.home() / ".tavrel/hp41.state").string();
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "tavrel: " + file +
                               ": cannot read saved state: Saved state exists but cannot be "
                               "parsed: " +
                               fault +
                               "\ntavrel: to start without it, move the file away or name "
                               "another one with --save-state FILE\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(home.home().read(".tavrel/hp41.state"), contents);
    EXPECT_FALSE(home.home().exists(".tavrel/hp41.state.unreadable"));
  }
}

TEST(TavrelSavedState, AMissingFileIsNoMessage) {
  const TavrelHome home;
  const Outcome outcome = home.run(tavrelRun(batch));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

// Two modules that fit and a file that is none between them: the two are
// attached, and the bad one's message is console output (a batch session
// would end at the bad one).
TEST(TavrelModules, TheGoodOnesAreAttachedAndTheBadOneIsTold) {
  const TavrelHome home;
  const ScratchDirectory dir("tavrel-modules");
  linkDemoLayoutProgram(dir, "first",
                        "        .section FAT\n        .con 0\n"
                        "        .section code\nmain:   rtn\n");
  dir.write("bad.mod", "garbage");
  const std::string examples = std::string(VORNALE_SOURCE_DIR) + "/examples/pendra/";
  const Outcome built = dir.run("pendra", {examples + "demo.moddesc", examples + "DEMO.rom"});
  ASSERT_EQ(built.status, 0) << built.err;
  const Outcome outcome = home.run(tavrelRun(
      {"--nx", "--disable-web-server", "--load-module", (dir / "first.mod").string(),
       "--load-module", (dir / "bad.mod").string(), "--load-module", (dir / "demo.mod").string()},
      "module list\nquit\n"));
  EXPECT_NE(outcome.out.find((dir / "bad.mod").string() + ": not enough bytes\n"),
            std::string::npos)
      << outcome.out;
  // In the ROM's order: page 0 first.
  EXPECT_NE(outcome.out.find("inserted modules  pages\n"
                             "Debugger demo     0\n"
                             "Demo module       8\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.status, 0);
}

const std::vector<std::string> mi{"-i", "mi", "--disable-web-server", "--silent"};

// Standard input stays open until tavrel has ended, as a client's pipe
// does. The exit record is not compared: it is not always written before
// the program ends.
Outcome miSession(const std::string& lines) {
  const TavrelHome home;
  TavrelRun run = tavrelRun(mi, lines);
  run.holdInput = true;
  run.linePerPrompt = true;
  return home.run(run);
}

TEST(TavrelMachineInterface, ThePromptComesFirstAndTheExitEndsWithZero) {
  const Outcome outcome = miSession("7-gdb-exit\n");
  EXPECT_EQ(outcome.out.substr(0, 7), "(gdb) \n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST(TavrelMachineInterface, ALineThatCannotBeDecodedIsAnsweredWithAnError) {
  const Outcome outcome = miSession("-foo\n7-gdb-exit\n");
  const std::string answered =
      "(gdb) \n"
      "^error,msg=\"unexpected \\\"foo\\\", expecting \\\"MI command\\\"\"\n"
      "(gdb) \n";
  EXPECT_EQ(outcome.out.substr(0, answered.size()), answered);
  EXPECT_EQ(outcome.status, 0);
}

// A token of any length is answered as sent or refused; none wraps onto
// another number, and none ends the session. Every record that carries a
// token carries one the client sent.
TEST(TavrelMachineInterface, ATokenIsAnsweredAsSentOrRefused) {
  const std::string refused = ", expecting a token number up to 9223372036854775807";
  struct Row {
    std::string token;
    // The first line after the start-up prompt.
    std::string answer;
  };
  const Row rows[] = {
      {"9223372036854775807", "9223372036854775807^done,tool-name="},
      {"9223372036854775808", "^error,msg=\"unexpected token 9223372036854775808" + refused + "\""},
      {"18446744073709551615",
       "^error,msg=\"unexpected token 18446744073709551615" + refused + "\""},
      {std::string(100, '9'),
       "^error,msg=\"unexpected token " + std::string(100, '9') + refused + "\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.token.substr(0, 24));
    const Outcome outcome = miSession(row.token + "-gdb-version\n2-gdb-exit\n");
    std::istringstream lines(outcome.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "(gdb) ");
    std::getline(lines, line);
    EXPECT_TRUE(line.starts_with(row.answer)) << outcome.out;
    bool exited = false;
    while (std::getline(lines, line)) {
      const std::string digits = line.substr(0, line.find_first_not_of("0123456789"));
      EXPECT_TRUE(digits.empty() || digits == row.token || digits == "2") << line;
      exited = exited || line == "2^exit";
    }
    EXPECT_TRUE(exited) << outcome.out;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
}

// The demo of `make demo-tavrel`, from the files of examples/tavrel.
const std::string demoFiles = std::string(VORNALE_SOURCE_DIR) + "/examples/tavrel/";

std::string demoFile(const std::string& name) {
  std::ifstream in(demoFiles + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// count.o is kept with the examples, as a C compiler would have written it;
// it must stay what the object writer makes of the declaration.
TEST(TavrelDemo, TheDeclarationOfCountIsTheObjectWritersOwn) {
  const std::string fresh = demoDeclarationObject();
  if (demoFile("count.o") != fresh) {
    const std::string path = ::testing::TempDir() + "count.o";
    std::ofstream(path, std::ios::binary) << fresh;
    ADD_FAILURE() << "examples/tavrel/count.o differs from the object writer's, written to "
                  << path;
  }
}

// The demo's command line on the demo's program: the stop at LOOP with its
// source line, the registers, the one frame, the value of count (the fresh
// calculator's RAM holds 0) and the step to the next line.
TEST(TavrelDemo, TheCommandLineShowsTheStopTheRegistersTheFrameTheValueAndTheStep) {
  const ScratchDirectory dir("tavrel-demo");
  for (const char* name : {"demo.s", "demo.scm", "demo.moddesc", "count.o"})
    dir.write(name, demoFile(name));
  const Outcome assembled = dir.run("gorvel", {"-g", "demo.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const Outcome linked = dir.run("morkin", {"-g", "demo.o", "count.o", "demo.scm", "demo.moddesc"});
  ASSERT_EQ(linked.status, 0) << linked.err;

  const TavrelHome home;
  const Outcome outcome = home.run(tavrelRun(
      with(batch, {"-e", "break LOOP", "-e", "run", "-e", "info registers", "-e", "bt", "-e",
                   "print count", "-e", "next", "-e", "quit", (dir / "demo.elf").string()})));
  const std::string source = demoFile("demo.s");
  const auto lineOf = [&source](const std::string& start) {
    const std::size_t at = source.find("\n" + start);
    EXPECT_NE(at, std::string::npos) << start;
    return std::to_string(std::count(source.begin(), source.begin() + at + 1, '\n') + 1);
  };
  // The function table's four words come first: main is word 4, and the
  // five words that clear count put LOOP at word 9. LOOP is a function
  // symbol of its own (local), which names the stop.
  const std::string where = " in LOOP() at demo.s:";
  for (const std::string& shown : std::vector<std::string>{
           "program hit breakpoint 1\n", "-> " + lineOf("LOOP:") + " LOOP:   gosub   bump\n",
           "0x0009" + where + lineOf("LOOP:") + "\n", "\npc                   0009 \n",
           "bt\n#0 0x0009" + where + lineOf("LOOP:") + "\nprint count\n",
           "print count\n(unsigned char) $1 = 0\nnext\n",
           "-> " + lineOf("        goto    LOOP") + "         goto    LOOP\n"})
    EXPECT_NE(outcome.out.find(shown), std::string::npos) << shown << "\n" << outcome.out;
  EXPECT_EQ(outcome.status, 0);
}

// Input piped in whole, which ends before the kernel has answered: the
// answers of every line still come, and a quit among them ends the session
// with its exit record and status 0; without one the end of input ends it
// with status 1.
TEST(TavrelMachineInterface, PipedInputIsAnsweredBeforeItsEndEndsTheSession) {
  const std::string version =
      "^done,tool-name=\"Vornale debugger for Hewlett-Packard Nut\",version=\"5.16\"\n";
  const TavrelHome home;
  // Every form of quit, each run repeatedly: the end of input right after
  // it once won over a console line's quit.
  struct Row {
    std::string quit;
    std::string record;
  };
  const Row rows[] = {{"7-gdb-exit", "7^exit"},
                      {"-gdb-exit", "^exit"},
                      {"7-interpreter-exec console quit", "7^exit"}};
  for (const Row& row : rows)
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(row.quit + ", round " + std::to_string(round));
      const Outcome exited = home.run(tavrelRun(mi, "-gdb-version\n" + row.quit + "\n"));
      EXPECT_EQ(exited.out, "(gdb) \n" + version + "(gdb) \n" + row.record + "\n");
      EXPECT_EQ(exited.err, "");
      EXPECT_EQ(exited.status, 0);
    }
  const Outcome ended = home.run(tavrelRun(mi, "-gdb-version\n"));
  EXPECT_EQ(ended.out, "(gdb) \n" + version + "(gdb) \n");
  EXPECT_EQ(ended.err, "end of input\n");
  EXPECT_EQ(ended.status, 1);
}

} // namespace
} // namespace tavrel_test
} // namespace vornale::e2e
