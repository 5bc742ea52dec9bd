// Breakpoints in a module of machine code and RPN (tests/fixtures/read_words,
// assembled by gorvel, compiled by quenlo and linked by morkin onto page 8),
// run without the operating system on the `break *1` path: a breakpoint
// never changes a word the program reads, and a breakpoint on the RPN
// program's steps, which the processor never executes, is refused.

#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace module_breakpoints_test {
namespace {

// The module linked in a scratch directory, with the sources copied there so
// that the program names them as they are given here.
class ModuleBreakpoints : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    for (const char* name : {"rdw.s", "twice.rpn", "page.scm", "page.moddesc"})
      std::filesystem::copy_file(fixturePath(std::string("read_words/") + name), home_ / name);
    const Outcome assembled = home_.run("gorvel", {"-g", "rdw.s"});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    const Outcome compiled = home_.run("quenlo", {"twice.rpn"});
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    const Outcome linked = home_.run(
        "morkin", {"-g", "-o", "rdw.elf", "rdw.o", "twice.o", "page.scm", "page.moddesc"});
    ASSERT_EQ(linked.status, 0) << linked.err;
  }

  std::string program() const { return (home_ / "rdw.elf").string(); }

  // The answers of each command of a batch session, the closing quit's
  // echo ending the last.
  std::vector<std::string> answers(const std::vector<std::string>& commands) const {
    const Outcome session = batchSession(home_, program(), commands);
    EXPECT_EQ(session.status, 0) << session.err;
    std::vector<std::string> echoed = commands;
    echoed.push_back("quit");
    return answersByCommand(session.out, echoed);
  }

  const ScratchDirectory home_{"module-breakpoints-"};
};

// RDW starts at 0x800b, its rtn (DONE) is at 0x801c, TABLE at 0x801d.
TEST_F(ModuleBreakpoints, ABreakpointNeverChangesAWordTheProgramReads) {
  struct Row {
    const char* extra;
  };
  const Row rows[] = {{""}, {"break *0x801d"}, {"break RDW"}};
  for (const Row& row : rows) {
    std::vector<std::string> commands = {"break *1", "run", "print $pc = RDW"};
    if (*row.extra != '\0')
      commands.emplace_back(row.extra);
    for (const char* command : {"break DONE", "continue", "print/x $a.x", "print/x $b.x"})
      commands.emplace_back(command);
    const std::vector<std::string> got = answers(commands);
    ASSERT_EQ(got.size(), commands.size() + 1) << row.extra;
    const std::size_t last = commands.size() - 1;
    EXPECT_TRUE(got[last - 2].ends_with(" at rdw.s:35\n")) << row.extra << ": " << got[last - 2];
    // The word at RDW is sethex, the one at TABLE the constant.
    EXPECT_EQ(got[last - 1], "(register unsigned long long) $2 = 0x260\n") << row.extra;
    EXPECT_EQ(got[last], "(register unsigned long long) $3 = 0x123\n") << row.extra;
  }
}

// TWICE's label step starts at 0x8020, its RTN (line 4) is at 0x802b.
std::string refusal(const std::string& address) {
  return address +
         " holds steps of an RPN program, which the operating system reads and the processor "
         "never executes: a breakpoint there is never reached; break at the machine code that the "
         "program calls instead";
}

// Pending breakpoints allowed, the refusal stays: no program loaded later
// makes the steps reachable.
TEST_F(ModuleBreakpoints, ABreakpointOnTheStepsOfAnRpnProgramIsRefusedAtTheConsole) {
  struct Row {
    std::vector<std::string> commands;
    std::string answer;
  };
  const Row rows[] = {
      {{"break twice.rpn:4"}, refusal("0x802b") + "\n"},
      {{"break TWICE"}, refusal("0x8020") + "\n"},
      {{"break *0x802b"}, refusal("0x802b") + "\n"},
      {{"set breakpoint pending on", "break twice.rpn:4"}, refusal("0x802b") + "\n"},
      // TWICE's entry in the function table is at 0x8004 and 0x8005.
      {{"break *0x8004"},
       "0x8004 is the first word of an RPN program's entry in the function address table, which "
       "the operating system reads and the processor never executes: a breakpoint there is "
       "never reached; break at the machine code that the program calls instead\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> commands = row.commands;
    commands.emplace_back("info breakpoints");
    const std::vector<std::string> got = answers(commands);
    ASSERT_EQ(got.size(), commands.size() + 1) << commands[0];
    const std::size_t last = commands.size() - 1;
    EXPECT_EQ(got[last - 1], row.answer) << commands[0];
    EXPECT_EQ(got[last], "no breakpoints\n") << commands[0];
  }
  // The machine code of the same page takes one.
  const std::vector<std::string> got = answers({"break DONE", "info breakpoints"});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "breakpoint 1\n");
  EXPECT_NE(got[1].find("0x801c"), std::string::npos) << got[1];
}

// `-f` (which IDE clients always send) allows a pending breakpoint where the
// location does not resolve; the steps are refused all the same.
TEST_F(ModuleBreakpoints, ABreakpointOnTheStepsOfAnRpnProgramIsRefusedThroughTheMi) {
  for (const char* insert : {"-break-insert twice.rpn:4", "-break-insert -f twice.rpn:4"}) {
    const Outcome session = miSession(home_, program(), {{insert}, {"-break-list"}, {"-gdb-exit"}});
    ASSERT_EQ(session.status, 0) << session.err;
    const std::vector<std::string> records = answersByPrompt(session.out);
    ASSERT_GE(records.size(), 2u) << session.out;
    EXPECT_EQ(records[0], "^error,msg=\"" + refusal("0x802b") + "\"\n") << insert;
    EXPECT_NE(records[1].find("nr_rows=\"0\""), std::string::npos) << insert << records[1];
    EXPECT_NE(records[1].find("body=[]"), std::string::npos) << insert << records[1];
  }
}

// Breakpoints set before the program is loaded, pending on its RPN label or
// at an address: the load resolves them, and those on the steps are
// disabled with the refusal's reason and stay unplanted; the one on machine
// code is planted.
TEST_F(ModuleBreakpoints, ABreakpointThatALoadResolvesOnTheStepsOfAnRpnProgramIsDisabled) {
  const Outcome session = miSession(home_, "",
                                    {{"-break-insert -f TWICE"},
                                     {"-break-insert *0x802b"},
                                     {"-break-insert *0x801c"},
                                     {"-file-exec-and-symbols " + program()},
                                     {"-break-list"},
                                     {"-gdb-exit"}});
  ASSERT_EQ(session.status, 0) << session.err;
  const std::vector<std::string> records = answersByPrompt(session.out);
  ASSERT_GE(records.size(), 5u) << session.out;
  EXPECT_NE(records[0].find("addr=\"<PENDING>\""), std::string::npos) << records[0];
  const auto disabling = [](const char* number, const std::string& address) {
    return std::string("~\"disabling breakpoint ") + number + ": " + refusal(address) + "\\n\"\n";
  };
  // The messages are notifications: they may come before or after the
  // load's answer, once each.
  EXPECT_TRUE(records[3].ends_with("^done\n")) << records[3];
  for (const std::string& message : {disabling("1", "0x8020"), disabling("2", "0x802b")}) {
    const std::size_t at = session.out.find(message);
    EXPECT_NE(at, std::string::npos) << session.out;
    EXPECT_EQ(session.out.find(message, at + 1), std::string::npos) << session.out;
  }
  const std::string& list = records[4];
  EXPECT_NE(list.find("nr_rows=\"3\""), std::string::npos) << list;
  for (const char* unplanted : {"TWICE", "*0x802b"})
    EXPECT_NE(list.find(std::string("enabled=\"n\",addr=\"<PENDING>\",times=\"0\","
                                    "original-location=\"") +
                        unplanted + "\""),
              std::string::npos)
        << unplanted << ": " << list;
  EXPECT_NE(
      list.find("{number=\"3\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\",addr=\"0x801c\""),
      std::string::npos)
      << list;
}

TEST_F(ModuleBreakpoints, ABreakpointOnTheStepsOfAnRpnProgramIsRefusedFromLua) {
  home_.write("insert.lua", "local db = require \"db\"\n"
                            "print(pcall(function () return db:breakInsert(\"TWICE\") end))\n");
  const std::vector<std::string> got = answers({"source insert.lua", "info breakpoints"});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "false\tError during function call: " + refusal("0x8020") + "\n");
  EXPECT_EQ(got[1], "no breakpoints\n");
}

} // namespace
} // namespace module_breakpoints_test
} // namespace vornale::e2e
