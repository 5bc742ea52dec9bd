// Numbers that the debugger's commands cannot hold, and things to remove
// that are not there, on the demo of examples/tavrel stopped at main: the
// console, the machine interface and Lua refuse each with what is wrong,
// and the session is left as it was. Each session has a home of its own.

#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::e2e {
namespace tavrel_argument_ranges_test {
namespace {

const std::string twoTo64 = "18446744073709551616";
const std::string twoTo64Plus1 = "18446744073709551617";
const std::string twoTo63 = "9223372036854775808";

std::string outOfRange(const std::string& what, const std::string& number) {
  return what + " " + number + " is out of range (0 to 9223372036854775807)";
}

class ArgumentRanges : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP();
    ASSERT_EQ(build_.run("gorvel", {"-g", checkoutPath("examples/tavrel/demo.s")}).status, 0);
    const Outcome linked =
        build_.run("morkin", {"-g", "demo.o", checkoutPath("examples/tavrel/count.o"),
                              checkoutPath("examples/tavrel/demo.scm"),
                              checkoutPath("examples/tavrel/demo.moddesc")});
    ASSERT_EQ(linked.status, 0) << linked.err;
  }

  std::string program() const { return (build_ / "demo.elf").string(); }

  // A console session stopped at main with breakpoints on main and bump
  // and a display of count, then the commands; the answers of the commands.
  Outcome stopped(const std::vector<std::string>& commands) const {
    std::vector<std::string> all = setup;
    all.insert(all.end(), commands.begin(), commands.end());
    const ScratchDirectory home("tavrel-ranges-home");
    return batchSession(home, program(), all);
  }

  // The answers of the commands after the setup; the batch's closing quit
  // ends the last one.
  std::vector<std::string> answersAfterSetup(const Outcome& session,
                                             const std::vector<std::string>& commands) const {
    std::vector<std::string> all = setup;
    all.insert(all.end(), commands.begin(), commands.end());
    all.push_back("quit");
    std::vector<std::string> answers = answersByCommand(session.out, all);
    answers.erase(answers.begin(), answers.begin() + static_cast<long>(setup.size()));
    answers.pop_back();
    return answers;
  }

  // What the session holds: its breakpoints, displays, page height, place
  // and modules.
  const std::vector<std::string> probes{"info breakpoints",
                                        "info display",
                                        "show height",
                                        "show stop-line-count-before",
                                        "show stop-line-count-after",
                                        "show stop-mixed-disassembly-line-count",
                                        "print $pc",
                                        "module list"};
  const std::vector<std::string> setup{"break main", "break bump", "display count", "run"};
  ScratchDirectory build_{"tavrel-ranges-build"};
};

// Each command that takes a number, with 2^64 + 1 (which the low 64 bits
// would read as 1) and with the first number past what it holds.
TEST_F(ArgumentRanges, ANumberPastItsArgumentIsRefusedAtTheConsoleAndNothingChanges) {
  struct Row {
    std::string command;
    std::string refusal;
  };
  const std::string bp = "breakpoint number";
  const Row rows[] = {
      {"delete " + twoTo64Plus1, outOfRange(bp, twoTo64Plus1)},
      {"delete " + twoTo63, outOfRange(bp, twoTo63)},
      {"ignore 2 18446744073709551621", outOfRange("number", "18446744073709551621")},
      {"ignore 2 " + twoTo63, outOfRange("number", twoTo63)},
      {"condition " + twoTo64Plus1 + " count == 1", outOfRange(bp, twoTo64Plus1)},
      {"condition " + twoTo63, outOfRange(bp, twoTo63)},
      {"disable " + twoTo64Plus1, outOfRange(bp, twoTo64Plus1)},
      {"disable " + twoTo63, outOfRange(bp, twoTo63)},
      {"enable " + twoTo64Plus1, outOfRange(bp, twoTo64Plus1)},
      {"undisplay " + twoTo64Plus1, outOfRange("number", twoTo64Plus1)},
      {"undisplay " + twoTo63, outOfRange("number", twoTo63)},
      {"frame " + twoTo64, outOfRange("number", twoTo64)},
      {"frame " + twoTo63, outOfRange("number", twoTo63)},
      {"stepi " + twoTo64Plus1, outOfRange("number", twoTo64Plus1)},
      {"stepi " + twoTo63, outOfRange("number", twoTo63)},
      {"set height " + twoTo64Plus1, outOfRange("number", twoTo64Plus1)},
      {"set height " + twoTo63, outOfRange("number", twoTo63)},
      {"set stop-line-count-before " + twoTo64Plus1, outOfRange("number", twoTo64Plus1)},
      {"set stop-line-count-after " + twoTo64Plus1, outOfRange("number", twoTo64Plus1)},
      {"set stop-mixed-disassembly-line-count " + twoTo63, outOfRange("number", twoTo63)},
      {"frame 1x", "invalid number \"1x\""},
      {"delete 1x", "invalid number \"1x\""},
      {"disable 2 0x2", "invalid number \"0x2\""},
      {"undisplay 1x", "invalid number \"1x\""},
      {"break demo.s:32x", "invalid number \"32x\""},
      {"thread 0x1", "invalid number \"0x1\""},
      {"thread " + twoTo64, outOfRange("thread number", twoTo64)},
      {"lua remove instance 0x1", "invalid number \"0x1\""},
      {"module remove " + twoTo64, "page " + twoTo64 + " is not a page (0 to 15)"},
      {"break demo.s:18446744073709551648", outOfRange("line number", "18446744073709551648")},
      {"tbreak demo.s:" + twoTo63, outOfRange("line number", twoTo63)},
      {"clear demo.s:" + twoTo64Plus1, outOfRange("line number", twoTo64Plus1)},
  };
  const Outcome plain = stopped(probes);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<std::string> held = answersAfterSetup(plain, probes);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    std::vector<std::string> commands{row.command};
    commands.insert(commands.end(), probes.begin(), probes.end());
    const Outcome session = stopped(commands);
    EXPECT_EQ(session.err, plain.err + row.refusal + "\n");
    std::vector<std::string> answers = answersAfterSetup(session, commands);
    ASSERT_EQ(answers.size(), commands.size()) << session.out;
    EXPECT_EQ(answers[0], "");
    answers.erase(answers.begin());
    EXPECT_EQ(answers, held);
  }
}

// A frame or a function that is not there, and a move past the end of the
// stack from that end, are refused with what is wrong; the selection
// stays. Stopped at main the stack has the one frame.
TEST_F(ArgumentRanges, AFrameThatIsNotThereIsRefusedAndTheSelectionStays) {
  const std::string path = checkoutPath("examples/tavrel/demo.s");
  const std::string atMain = "0x0004 in main() at " + path + ":24\n";
  struct Row {
    std::string command;
    std::string refusal;
  };
  const Row rows[] = {
      {"frame 7", "no such frame: 7"},
      {"frame 1", "no such frame: 1"},
      {"frame nosuch", "function not found among frames: nosuch"},
      {"select-frame 7", "no such frame: 7"},
      {"up 5", "initial frame selected; you cannot go up"},
      {"up", "initial frame selected; you cannot go up"},
      {"down 5", "bottom (innermost) frame selected; you cannot go down"},
      {"down", "bottom (innermost) frame selected; you cannot go down"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const std::vector<std::string> commands{row.command, "up 0", "print $pc"};
    const Outcome session = stopped(commands);
    const std::vector<std::string> answers = answersAfterSetup(session, commands);
    ASSERT_EQ(answers.size(), commands.size()) << session.out;
    EXPECT_EQ(answers[0], row.refusal + "\n");
    EXPECT_TRUE(answers[1].ends_with(atMain)) << answers[1];
    EXPECT_EQ(answers[2], "(void*) $1 = 0x0004\n");
  }
}

// A count of 0 runs no step: each stepping command shows the frame as a
// move of no frames does, and the program stays where it stopped.
TEST_F(ArgumentRanges, ACountOfZeroRunsNoStepAndShowsTheFrame) {
  const std::string path = checkoutPath("examples/tavrel/demo.s");
  const std::vector<std::string> commands{"stepi 0", "nexti 0", "step 0",   "next 0",
                                          "si 0",    "up 0",    "print $pc"};
  const Outcome session = stopped(commands);
  ASSERT_EQ(session.status, 0) << session.err;
  const std::vector<std::string> answers = answersAfterSetup(session, commands);
  ASSERT_EQ(answers.size(), commands.size()) << session.out;
  for (std::size_t k = 0; k + 2 < commands.size(); ++k)
    EXPECT_EQ(answers[k], answers[commands.size() - 2]) << commands[k];
  EXPECT_TRUE(answers[0].ends_with("0x0004 in main() at " + path + ":24\n")) << answers[0];
  EXPECT_EQ(answers.back(), "(void*) $1 = 0x0004\n");
}

// Breakpoint, display, frame, line and thread numbers are decimal, a
// leading 0 included, as GDB reads them: 08 is breakpoint 8 and 010
// breakpoint 10; demo.s:032 is line 32, where bump is (word 0x000c);
// thread 01 is the one thread.
TEST_F(ArgumentRanges, NumbersThatNameThingsAreDecimal) {
  std::vector<std::string> commands;
  for (int k = 3; k <= 10; ++k)
    commands.push_back("break LOOP");
  const std::vector<std::string> numbered{"delete 08",        "disable 010",  "break demo.s:032",
                                          "undisplay 01",     "info display", "frame 00",
                                          "info breakpoints", "thread 01"};
  commands.insert(commands.end(), numbered.begin(), numbered.end());
  const Outcome session = stopped(commands);
  ASSERT_EQ(session.status, 0) << session.err;
  EXPECT_EQ(session.err, stopped({}).err);
  const std::vector<std::string> answers = answersAfterSetup(session, commands);
  ASSERT_EQ(answers.size(), commands.size()) << session.out;
  const std::size_t first = commands.size() - numbered.size();
  EXPECT_EQ(answers[first], "");
  EXPECT_EQ(answers[first + 1], "");
  EXPECT_EQ(answers[first + 2], "breakpoint 11\n");
  EXPECT_EQ(answers[first + 3], "");
  EXPECT_EQ(answers[first + 4], "no auto-display expressions\n");
  EXPECT_TRUE(answers[first + 5].ends_with("0x0004 in main() at " +
                                           checkoutPath("examples/tavrel/demo.s") + ":24\n"))
      << answers[first + 5];
  const std::string& table = answers[first + 6];
  const auto rowOf = [&](const std::string& number) {
    const std::size_t at = table.find("\n" + number + " ");
    return at == std::string::npos ? std::string()
                                   : table.substr(at + 1, table.find('\n', at + 1) - at - 1);
  };
  EXPECT_EQ(rowOf("8"), "") << table;
  EXPECT_NE(rowOf("7").find("keep  y"), std::string::npos) << table;
  EXPECT_NE(rowOf("9").find("keep  y"), std::string::npos) << table;
  EXPECT_NE(rowOf("10").find("keep  n"), std::string::npos) << table;
  EXPECT_NE(rowOf("11").find("0x000c      demo.s:32"), std::string::npos) << table;
  EXPECT_TRUE(answers[first + 7].starts_with("switching to thread 1\n")) << answers[first + 7];
}

// The same refusals through the machine interface, as error records, and
// the breakpoint table unchanged.
TEST_F(ArgumentRanges, ANumberPastItsArgumentIsAnErrorRecordOfTheMachineInterface) {
  struct Row {
    std::string command;
    std::string refusal;
  };
  const std::string bp = "breakpoint number";
  const Row rows[] = {
      {"-break-delete " + twoTo64Plus1, outOfRange(bp, twoTo64Plus1)},
      {"-break-delete " + twoTo63, outOfRange(bp, twoTo63)},
      {"-break-after 2 18446744073709551621", outOfRange("number", "18446744073709551621")},
      {"-break-after 2 " + twoTo63, outOfRange("number", twoTo63)},
      {"-break-condition " + twoTo64Plus1 + " 1", outOfRange(bp, twoTo64Plus1)},
      {"-break-condition " + twoTo63 + " 1", outOfRange(bp, twoTo63)},
      {"-data-list-register-values x " + twoTo64, outOfRange("register number", twoTo64)},
      {"-data-list-register-values x " + twoTo63, outOfRange("register number", twoTo63)},
      {"-data-list-register-values x 0x1", "invalid number \\\"0x1\\\""},
      {"-thread-select 0x1", "invalid number \\\"0x1\\\""},
      {"-stack-list-frames 0 0x1", "invalid number \\\"0x1\\\""},
      {"-break-insert demo.s:18446744073709551648",
       outOfRange("line number", "18446744073709551648")},
      {"-break-insert demo.s:" + twoTo63, outOfRange("line number", twoTo63)},
      {"-gdb-set stop-line-count-before " + twoTo64Plus1,
       "expecting argument to \\\"stop-line-count-before\\\", " +
           outOfRange("number", twoTo64Plus1)},
      {"-gdb-set stop-mixed-disassembly-line-count " + twoTo63,
       "expecting argument to \\\"stop-mixed-disassembly-line-count\\\", " +
           outOfRange("number", twoTo63)},
      {"-break-delete 1x", "invalid number \\\"1x\\\""},
  };
  const auto session = [&](const std::string& command) {
    std::vector<InputLine> lines{{"-break-insert main"}, {"-break-insert bump"}};
    lines.push_back({"-exec-run"});
    lines.push_back({command, "*stopped"});
    lines.push_back({"-break-list"});
    lines.push_back({"-gdb-exit"});
    const ScratchDirectory home("tavrel-ranges-home");
    const Outcome outcome = miSession(home, program(), lines);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome;
  };
  const Outcome plain = session("-break-list");
  const std::vector<std::string> plainRecords = answersByPrompt(plain.out);
  ASSERT_GE(plainRecords.size(), 5u) << plain.out;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const std::vector<std::string> records = answersByPrompt(session(row.command).out);
    ASSERT_GE(records.size(), 5u);
    EXPECT_NE(records[3].find("^error,msg=\"" + row.refusal + "\"\n"), std::string::npos)
        << records[3];
    EXPECT_EQ(records[4], plainRecords[4]);
  }
}

// A module, a page or a Lua instance that is not there is named; nothing
// is removed.
TEST_F(ArgumentRanges, RemovingWhatIsNotThereIsRefused) {
  struct Row {
    std::string command;
    std::string refusal;
  };
  const Row rows[] = {
      {"module remove 5", "no module in page 5"},
      {"module remove 16", "page 16 is not a page (0 to 15)"},
      {"lua remove instance 5", "no Lua instance 5"},
  };
  const Outcome plain = stopped({"module list"});
  const std::vector<std::string> listed = answersAfterSetup(plain, {"module list"});
  ASSERT_EQ(listed.size(), 1u) << plain.out;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const Outcome session = stopped({row.command, "module list"});
    EXPECT_EQ(session.err, plain.err);
    const std::vector<std::string> answers =
        answersAfterSetup(session, {row.command, "module list"});
    ASSERT_EQ(answers.size(), 2u) << session.out;
    EXPECT_EQ(answers[0], row.refusal + "\n");
    EXPECT_EQ(answers[1], listed[0]);
  }
}

// Lua's moduleDetach takes the page as the script wrote it: a page the ROM
// lacks, an empty one, a float past 64 bits (not read modulo 2^64) and one
// without an integer value each raise, and the program's module stays
// listed.
TEST_F(ArgumentRanges, LuaModuleDetachRaisesForWhatIsNoModulesPage) {
  struct Row {
    std::string page;
    std::string raised;
  };
  const Row rows[] = {
      {"16", "page 16 is not a page (0 to 15)"},
      {"-1", "page -1 is not a page (0 to 15)"},
      {"5", "no module in page 5"},
      {"99", "page 99 is not a page (0 to 15)"},
      {"2^64", "page 18446744073709551616 is not a page (0 to 15)"},
      {"-2^64", "page -18446744073709551616 is not a page (0 to 15)"},
      {"2^63", "page 9223372036854775808 is not a page (0 to 15)"},
      {"1.5", "integer expected"},
  };
  const Outcome plain = stopped({"module list"});
  const std::vector<std::string> listed = answersAfterSetup(plain, {"module list"});
  ASSERT_EQ(listed.size(), 1u) << plain.out;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    const ScratchDirectory home("tavrel-ranges-home");
    home.write("detach.lua", "local ok, e = pcall(function() return require 'db':moduleDetach(" +
                                 row.page + ") end)\nprint(ok, e)\n");
    std::vector<std::string> all = setup;
    all.push_back("source detach.lua");
    all.push_back("module list");
    const Outcome session = batchSession(home, program(), all);
    std::vector<std::string> echoed = all;
    echoed.push_back("quit");
    const std::vector<std::string> answers = answersByCommand(session.out, echoed);
    ASSERT_EQ(answers.size(), echoed.size()) << session.out;
    const std::string& printed = answers[setup.size()];
    EXPECT_EQ(printed.rfind("false\t", 0), 0u) << printed;
    EXPECT_NE(printed.find(row.raised), std::string::npos) << printed;
    EXPECT_EQ(answers[setup.size() + 1], listed[0]);
  }
}

// print/c shows the value cut to a char, as C and GDB do, and print/d the
// signed value of the bits at the value's width; a register field that is
// not there is refused, and the register keeps what it held.
TEST_F(ArgumentRanges, CharAndDecimalFormatsAndRegisterFieldsAtAStop) {
  struct Row {
    std::string command;
    std::string answer;
  };
  const std::string fields = "(fields: pt x wpt w pq xs m s)";
  // From power-on the registers are clear, and main is reached through the
  // NOPs of the function table.
  const Row rows[] = {
      {"print/c 200", "(int) $1 = -56 '\\310'"},
      {"print/c 127", "(int) $2 = 127 '\\177'"},
      {"print/c 0", "(int) $3 = 0 '\\000'"},
      {"print/c 1000", "(int) $4 = -24 '\\350'"},
      {"print/c -56", "(int) $5 = -56 '\\310'"},
      {"print/c 65", "(int) $6 = 65 'A'"},
      // A value of an unsigned type is cut to an unsigned char.
      {"print/c (unsigned char)200", "(unsigned char) $7 = 200 '\\310'"},
      {"print/c 0xffffffffffffffff", "(unsigned long long) $8 = 255 '\\377'"},
      {"print/d 0xffffffff", "(unsigned int) $9 = -1"},
      {"print/d (unsigned char)200", "(unsigned char) $10 = -56"},
      {"print/d 0xffffffffffffffff", "(unsigned long long) $11 = -1"},
      {"print $a.ms = -1", "no field ms of $a " + fields},
      {"print $a.p = -1", "no field p of $a " + fields},
      {"print $a.foo", "no field foo of $a " + fields},
      {"print $g.x = 0x1234", "no field x of $g (it has no fields)"},
      {"print $pc.x", "no field x of $pc (it has no fields)"},
      {"print/x $a", "(register unsigned long long) $12 = 0x0"},
      {"print/x $g", "(register unsigned long long) $13 = 0x0"},
      {"print/x $a.X = 0x123", "(register unsigned long long) $14 = 0x123"},
      {"print/x $a", "(register unsigned long long) $15 = 0x123"},
  };
  std::vector<std::string> commands;
  for (const Row& row : rows)
    commands.push_back(row.command);
  const Outcome session = stopped(commands);
  ASSERT_EQ(session.status, 0) << session.err;
  const std::vector<std::string> answers = answersAfterSetup(session, commands);
  ASSERT_EQ(answers.size(), commands.size()) << session.out;
  for (std::size_t k = 0; k < commands.size(); ++k)
    EXPECT_EQ(answers[k], rows[k].answer + "\n") << commands[k];
}

} // namespace
} // namespace tavrel_argument_ranges_test
} // namespace vornale::e2e
