// A session's very first lines read as its later ones do, whatever the
// program's load at start has got to by then: casts to C's types through
// the console of a batch session, the machine interface and a Lua script's
// console lines, in a display and in a breakpoint condition, with the
// demo's program (examples/tavrel), without a program, with a program of
// machine code only, with a module file alone and with an RPN program; a
// label named as a type; and the language of a variable object of the
// first lines without a program. Each session is
// started several times.

#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace first_lines_test {
namespace {

using Strings = std::vector<std::string>;

constexpr int repeats = 4;

// Each cast with the value it gives and its type as print shows it; none
// reads memory, which no core serves before the program runs.
struct Cast {
  std::string expression;
  std::string type;
  std::string value;
};
const std::vector<Cast> casts = {
    {"(unsigned char)300", "unsigned char", "44"},
    {"5+(int)5", "int", "10"},
    {"(unsigned int*)0x10", "unsigned int*", "0x0010"},
    {"(size_t)7", "size_t", "7"},
    {"(size_t)-1", "size_t", "4294967295"},
    {"sizeof(size_t)", "size_t", "4"},
    {"(ptrdiff_t)-3", "ptrdiff_t", "-3"},
    {"sizeof(ptrdiff_t)", "size_t", "4"},
};

// An RPN program whose global label is named as the target's size_t, and
// the rules and description that link it on page 0: the function table's
// entry first (two words), the program's COPY header (two words), then the
// label's step from word 4 on.
const std::string rpnProgram = "LBL \"size_t\"\nX^2\nEND\n";
const std::string rpnRules = "(define memories\n"
                             "  '((memory ONE (address (#x0 . #xFFF)) (section (FAT #x0) RPN)"
                             " (fill 0))))\n";
const std::string rpnDescription =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ModFile FileFormat=\"MOD1\" Title=\"Sizes\" Version=\"1A\" PartNumber=\"\" "
    "Author=\"Vornale\" Copyright=\"\" License=\"\" Comments=\"\" Category=\"2\" Hardware=\"0\" "
    "MemoryModules=\"0\" XMemoryModules=\"0\">\n"
    "  <Page Name=\"ONE\" Identity=\"SIZES-1A\" Page=\"0\" PageGroup=\"0\" Bank=\"1\" "
    "BankGroup=\"0\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"/>\n"
    "</ModFile>\n";

std::string demoFile(const std::string& name) {
  std::ifstream in(checkoutPath("examples/tavrel/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo built as `make demo-tavrel` builds it, its machine code linked
// alone as a second program, and the sessions' arguments for each of the
// four starts.
class FirstLines : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    const ScratchDirectory& dir = home_.home();
    for (const char* name : {"demo.s", "demo.scm", "demo.moddesc", "count.o"})
      dir.write(name, demoFile(name));
    ASSERT_EQ(dir.run("gorvel", {"-g", "demo.s"}).status, 0);
    ASSERT_EQ(dir.run("morkin", {"-g", "demo.o", "count.o", "demo.scm", "demo.moddesc"}).status, 0);
    ASSERT_EQ(
        dir.run("morkin", {"-g", "-o", "code.elf", "demo.o", "demo.scm", "demo.moddesc"}).status,
        0);
    dir.write("sizes.rpn", rpnProgram);
    dir.write("page.scm", rpnRules);
    dir.write("page.moddesc", rpnDescription);
    ASSERT_EQ(dir.run("quenlo", {"sizes.rpn"}).status, 0);
    ASSERT_EQ(
        dir.run("morkin", {"-g", "-o", "sizes.elf", "sizes.o", "page.scm", "page.moddesc"}).status,
        0);
  }

  struct Start {
    std::string name;
    Strings args;
  };
  std::vector<Start> starts() const {
    const ScratchDirectory& dir = home_.home();
    return {
        {"the demo's program", {(dir / "demo.elf").string()}},
        {"no program", {}},
        {"machine code only", {(dir / "code.elf").string()}},
        {"a module file alone", {"--load-module", (dir / "demo.mod").string()}},
    };
  }

  // The starts of the casts: the four, and an RPN program.
  std::vector<Start> castStarts() const {
    std::vector<Start> all = starts();
    all.push_back({"an RPN program", {(home_.home() / "sizes.elf").string()}});
    return all;
  }

  TavrelHome home_;
};

TEST_F(FirstLines, CastsInBatchConsoleLines) {
  Strings commands;
  for (const Cast& cast : casts)
    commands.push_back("print " + cast.expression);
  commands.push_back("quit");
  for (const Start& start : castStarts())
    for (int run = 0; run < repeats; ++run) {
      SCOPED_TRACE(start.name + ", run " + std::to_string(run));
      Strings args = {"--batch", "--nx", "--disable-web-server"};
      args.insert(args.end(), start.args.begin(), start.args.end());
      for (const std::string& command : commands) {
        args.push_back("-e");
        args.push_back(command);
      }
      const Outcome outcome = home_.run(tavrelRun(args));
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      const Strings answers = answersByCommand(outcome.out, commands);
      ASSERT_EQ(answers.size(), commands.size());
      for (std::size_t i = 0; i < casts.size(); ++i)
        EXPECT_EQ(answers[i], "(" + casts[i].type + ") $" + std::to_string(i + 1) + " = " +
                                  casts[i].value + "\n")
            << commands[i];
    }
}

// A display and a breakpoint condition made by the first lines keep their
// casts, as the breakpoint table shows (the condition as it was written).
TEST_F(FirstLines, CastsInADisplayAndABreakpointCondition) {
  const Strings commands = {"display (unsigned char)300", "break *9 if (unsigned char)300 == 44",
                            "info breakpoints", "quit"};
  for (const Start& start : starts())
    for (int run = 0; run < repeats; ++run) {
      SCOPED_TRACE(start.name + ", run " + std::to_string(run));
      Strings args = {"--batch", "--nx", "--disable-web-server"};
      args.insert(args.end(), start.args.begin(), start.args.end());
      for (const std::string& command : commands)
        args.insert(args.end(), {"-e", command});
      const Outcome outcome = home_.run(tavrelRun(args));
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      const Strings answers = answersByCommand(outcome.out, commands);
      ASSERT_EQ(answers.size(), commands.size());
      EXPECT_EQ(answers[0], "1: (unsigned char) 300 = 44\n");
      EXPECT_EQ(answers[1], "breakpoint 1\n");
      EXPECT_NE(answers[2].find("\n         stop only if (unsigned char)300 == 44"),
                std::string::npos)
          << answers[2];
    }
}

TEST_F(FirstLines, CastsInMachineInterfaceLines) {
  std::string input;
  for (std::size_t i = 0; i < casts.size(); ++i)
    input += std::to_string(i + 1) + "-data-evaluate-expression \"" + casts[i].expression + "\"\n";
  input += "-gdb-exit\n";
  for (const Start& start : castStarts())
    for (int run = 0; run < repeats; ++run) {
      SCOPED_TRACE(start.name + ", run " + std::to_string(run));
      Strings args = {"-i", "mi", "--disable-web-server", "--silent"};
      args.insert(args.end(), start.args.begin(), start.args.end());
      TavrelRun session = tavrelRun(args, input);
      session.holdInput = true;
      const Outcome outcome = home_.run(session);
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      for (std::size_t i = 0; i < casts.size(); ++i)
        EXPECT_NE(outcome.out.find("\n" + std::to_string(i + 1) + "^done,value=\"" +
                                   casts[i].value + "\"\n"),
                  std::string::npos)
            << casts[i].expression << " in\n"
            << outcome.out;
    }
}

TEST_F(FirstLines, CastsInLuaConsoleLines) {
  const ScratchDirectory& dir = home_.home();
  std::string script = "local db = require \"db\"\n"
                       "local out = io.open('" +
                       (dir / "answers.txt").string() + "', 'w')\n";
  std::string expected;
  for (std::size_t i = 0; i < casts.size(); ++i) {
    script += "out:write(db:consoleCommand('print " + casts[i].expression + "'), '\\n')\n";
    expected += "(" + casts[i].type + ") $" + std::to_string(i + 1) + " = " + casts[i].value + "\n";
  }
  dir.write("casts.lua", script + "out:close()\n");
  for (const Start& start : castStarts())
    for (int run = 0; run < repeats; ++run) {
      SCOPED_TRACE(start.name + ", run " + std::to_string(run));
      std::filesystem::remove(dir / "answers.txt");
      Strings args = {"--batch", "--nx", "--disable-web-server"};
      args.insert(args.end(), start.args.begin(), start.args.end());
      args.insert(args.end(), {"-e", "source casts.lua"});
      const Outcome outcome = home_.run(tavrelRun(args));
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(dir.read("answers.txt"), expected) << outcome.out;
    }
}

// A label named as a type stays a label where no type is asked, and the
// type's name reads as the type where C takes one.
TEST_F(FirstLines, ALabelNamedAsATypeIsALabelWhereNoTypeIsAsked) {
  const Strings commands = {"print size_t",         "print size_t - 1",    "print (size_t)-1",
                            "print sizeof(size_t)", "print sizeof size_t", "quit"};
  Strings args = {"--batch", "--nx", "--disable-web-server", (home_.home() / "sizes.elf").string()};
  for (const std::string& command : commands)
    args.insert(args.end(), {"-e", command});
  const Outcome outcome = home_.run(tavrelRun(args));
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const Strings answers = answersByCommand(outcome.out, commands);
  ASSERT_EQ(answers.size(), commands.size());
  EXPECT_EQ(answers[0], "(void*) $1 = 0x0004\n");
  EXPECT_EQ(answers[1], "(void*) $2 = 0x0003\n");
  EXPECT_EQ(answers[2], "(size_t) $3 = 4294967295\n");
  EXPECT_EQ(answers[3], "(size_t) $4 = 4\n");
  EXPECT_EQ(answers[4], "(size_t) $5 = 4\n");
}

// Without a program (the calculator's own operating system runs) a variable
// object made by the lines sent with the first, in one go, is in C, the
// language that `show language` names.
TEST_F(FirstLines, WithoutAProgramAVariableObjectIsInTheLanguageShown) {
  for (const Start& start : starts()) {
    if (start.name != "no program" && start.name != "a module file alone")
      continue;
    for (int run = 0; run < 2 * repeats; ++run) {
      SCOPED_TRACE(start.name + ", run " + std::to_string(run));
      Strings args = {"-i", "mi", "--disable-web-server", "--silent"};
      args.insert(args.end(), start.args.begin(), start.args.end());
      TavrelRun session = tavrelRun(args, "1-exec-run\n2-var-create - * 5\n"
                                          "3-var-info-expression var1\n"
                                          "4-interpreter-exec console \"show language\"\n"
                                          "-gdb-exit\n");
      session.holdInput = true;
      const Outcome outcome = home_.run(session);
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_NE(outcome.out.find("\n3^done,lang=\"C\",exp=\"5\"\n"), std::string::npos)
          << outcome.out;
      EXPECT_NE(outcome.out.find("(currently C)"), std::string::npos) << outcome.out;
    }
  }
}

} // namespace
} // namespace first_lines_test
} // namespace vornale::e2e
