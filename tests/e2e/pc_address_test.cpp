// The pc as an address, on the demo of examples/tavrel (bump at 0x000c,
// called from LOOP, which goes on at 0x000b): a breakpoint set by `$pc`
// keeps the address that `$pc` gave at its set, in the frame selected then,
// when the program is loaded again, and the new run stops there; with no
// program running (before `run`, after `kill`) every reader of the pc is
// refused as `print $pc` is, and no breakpoint is left pending by one. In
// the machine interface, at the console and by a script.

#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace pc_address_test {
namespace {

using namespace std::chrono_literals;

const std::string noCore = "no core, expression cannot be evaluated now";

std::string demoSource() {
  std::ifstream in(checkoutPath("examples/tavrel/demo.s"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PcAddress : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP();
    program_ = linkDemoLayoutProgram(dir_, "demo", demoSource());
  }

  // A batch session of the console lines.
  std::vector<std::string> console(const std::vector<std::string>& lines) const {
    return batchAnswers(dir_, program_, lines);
  }

  // An MI session's output, its lines written as they come: one with
  // `awaited` once the output shows it, every other at once.
  std::string mi(const std::vector<InputLine>& lines) const {
    const Outcome outcome =
        runPaced({dir_, {"-i", "mi", "--nx", "--disable-web-server", "--silent", program_}, lines});
    EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    return outcome.out;
  }

  ScratchDirectory dir_{"pc-address-"};
  std::string program_;
};

// Stopped at bump, frame 0 or (after `up`, with `--frame 1`) frame 1
// selected: `$pc` is 0x000c or 0x000b. The breakpoint set there is listed
// at that address, enabled, after the program is loaded again, no message
// disables it, and the new run stops at it.
TEST_F(PcAddress, ABreakpointAtThePcKeepsItsAddressAcrossALoadAndTheNewRunStopsThere) {
  struct Frame {
    int number;
    std::string address;
    // Where the stop at the address is.
    std::string place;
  };
  for (const Frame& frame :
       {Frame{0, "0x000c", "bump() at demo.s:32"}, Frame{1, "0x000b", "LOOP() at demo.s:29"}}) {
    SCOPED_TRACE("frame " + std::to_string(frame.number));
    const bool up = frame.number == 1;
    {
      SCOPED_TRACE("MI");
      const std::string out =
          mi({{"1-break-insert bump"},
              {"2-exec-run"},
              {up ? "3-break-insert --thread 1 --frame 1 $pc" : "3-break-insert $pc", "*stopped"},
              {"4-break-delete 1"},
              {"5-file-exec-and-symbols " + program_},
              {"6-break-list"},
              {"7-exec-run"},
              {.line = "8-gdb-exit", .awaited = "*stopped", .awaitedTimes = 2}});
      const std::string record =
          "bkpt={number=\"2\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\","
          "addr=\"" +
          frame.address + "\",";
      EXPECT_TRUE(miAnswerOf(out, 3).starts_with("^done," + record)) << out;
      EXPECT_NE(miAnswerOf(out, 6).find("body=[" + record), std::string::npos) << out;
      EXPECT_EQ(out.find("disabling"), std::string::npos) << out;
      EXPECT_NE(out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"2\",frame={level=\"0\","
                         "addr=\"" +
                         frame.address + "\""),
                std::string::npos)
          << out;
    }
    const std::string listed =
        "Num      Type            Disp  Enb  Lua/plug-in   Address     What\n"
        "2        breakpoint      keep  y    no            " +
        frame.address + "      $pc\n";
    const std::string hit = "program hit breakpoint 2";
    const std::string stop = frame.address + " in " + frame.place + "\n";
    {
      SCOPED_TRACE("console");
      std::vector<std::string> lines{"break bump", "run"};
      if (up)
        lines.push_back("up");
      lines.insert(lines.end(),
                   {"break $pc", "delete 1", "file " + program_, "info breakpoints", "run"});
      const std::vector<std::string> answers = console(lines);
      ASSERT_EQ(answers.size(), lines.size());
      const std::size_t at = up ? 3 : 2;
      EXPECT_EQ(answers[at], "breakpoint 2\n");
      EXPECT_EQ(answers[at + 2], "");
      EXPECT_EQ(answers[at + 3], listed);
      EXPECT_NE(answers[at + 4].find(hit), std::string::npos) << answers[at + 4];
      EXPECT_TRUE(answers[at + 4].ends_with(stop)) << answers[at + 4];
    }
    {
      SCOPED_TRACE("Lua");
      dir_.write("keep.lua", "local db = require \"db\"\n" +
                                 std::string(up ? "db:consoleCommand(\"up\")\n" : "") +
                                 "print(\"LUA \" .. db.miCommand(\"-break-insert $pc\").class)\n"
                                 "db:consoleCommand(\"delete 1\")\n"
                                 "db:consoleCommand(\"file " +
                                 program_ +
                                 "\")\n"
                                 "print(db:consoleCommand(\"info breakpoints\"))\n");
      const std::vector<std::string> lines{"break bump", "run", "source keep.lua", "run"};
      const std::vector<std::string> answers = console(lines);
      ASSERT_EQ(answers.size(), lines.size());
      EXPECT_EQ(answers[2], "LUA done\n" + listed);
      EXPECT_NE(answers[3].find(hit), std::string::npos) << answers[3];
      EXPECT_TRUE(answers[3].ends_with(stop)) << answers[3];
    }
  }
}

// The readers of the pc, each refused with no program running, before
// `run` and after `kill`, as `print $pc` is; none leaves a breakpoint
// pending: the next one set takes the next number. A range of constants
// is disassembled as ever.
TEST_F(PcAddress, ThePcsReadersAreRefusedWithNoProgramRunning) {
  const std::string refused = "^error,msg=\"" + noCore + "\"\n";
  const std::string logged = "&\"" + noCore + "\\n\"\n" + refused;
  const std::vector<std::pair<std::string, std::string>> miReaders = {
      {"-data-evaluate-expression $pc", refused},
      {"-data-disassemble -s $pc -e $pc+1 -- 0", refused},
      {"-interpreter-exec console \"print $pc\"", logged},
      {"-interpreter-exec console \"disassemble $pc,+1\"", logged},
      {"-interpreter-exec console \"break $pc\"", logged},
      {"-break-insert $pc", refused},
      {"-break-insert -f $pc", refused},
  };
  const auto numbered = [](int base, const std::string& line) {
    return std::to_string(base) + line;
  };
  std::vector<InputLine> lines;
  for (std::size_t i = 0; i < miReaders.size(); ++i)
    lines.push_back({numbered(10 + static_cast<int>(i), miReaders[i].first)});
  lines.push_back({"30-data-disassemble -s 0xc -e 0xd -- 0"});
  lines.push_back({"31-break-insert bump"});
  lines.push_back({"32-exec-run"});
  lines.push_back({"33-interpreter-exec console kill", "*stopped"});
  for (std::size_t i = 0; i < miReaders.size(); ++i)
    lines.push_back({numbered(20 + static_cast<int>(i), miReaders[i].first)});
  lines.push_back({"34-break-insert LOOP"});
  lines.push_back({"35-gdb-exit"});
  const std::string out = mi(lines);
  for (std::size_t i = 0; i < miReaders.size(); ++i)
    for (const int base : {10, 20}) {
      SCOPED_TRACE(numbered(base, miReaders[i].first));
      EXPECT_EQ(miAnswerOf(out, base + static_cast<int>(i)), miReaders[i].second) << out;
    }
  EXPECT_EQ(miAnswerOf(out, 30), "^done,asm_insns=[{address=\"0x000c\",func-name=\"bump\","
                                 "offset=\"0\",inst=\"ldi     192\"}]\n")
      << out;
  EXPECT_TRUE(miAnswerOf(out, 31).starts_with("^done,bkpt={number=\"1\",")) << out;
  EXPECT_TRUE(miAnswerOf(out, 34).starts_with("^done,bkpt={number=\"2\",")) << out;

  const std::vector<std::string> consoleReaders = {"print $pc", "disassemble $pc,+1", "break $pc",
                                                   "clear $pc"};
  std::vector<std::string> commands = consoleReaders;
  commands.insert(commands.end(), {"disassemble 0x000c,+1", "break bump", "run", "kill"});
  commands.insert(commands.end(), consoleReaders.begin(), consoleReaders.end());
  commands.push_back("break LOOP");
  const std::vector<std::string> answers = console(commands);
  ASSERT_EQ(answers.size(), commands.size());
  for (std::size_t i = 0; i < consoleReaders.size(); ++i) {
    EXPECT_EQ(answers[i], noCore + "\n") << consoleReaders[i];
    EXPECT_EQ(answers[i + consoleReaders.size() + 4], noCore + "\n") << consoleReaders[i];
  }
  EXPECT_EQ(answers[consoleReaders.size()], "0x000c bump         ldi     192\n");
  EXPECT_EQ(answers[consoleReaders.size() + 1], "breakpoint 1\n");
  EXPECT_EQ(answers[commands.size() - 1], "breakpoint 2\n");

  dir_.write("readers.lua",
             "local db = require \"db\"\n"
             "local function report(name, read)\n"
             "  local ok, answer = pcall(read)\n"
             "  print(\"LUA \" .. name .. \": \" .. (ok and (\"answered \" .. tostring(answer)) or "
             "tostring(answer)))\n"
             "end\n"
             "local function mi(line)\n"
             "  return function()\n"
             "    local answer = db.miCommand(line)\n"
             "    if answer.class == \"error\" then error(answer.value.msg, 0) end\n"
             "    return answer.class\n"
             "  end\n"
             "end\n"
             "report(\"evaluate\", function() return db:evaluateExpression(\"$pc\").value end)\n"
             "report(\"print\", function() return db:consoleCommand(\"print $pc\") end)\n"
             "report(\"disassemble\", function()\n"
             "  return db:consoleCommand(\"disassemble $pc,+1\")\n"
             "end)\n"
             "report(\"data-disassemble\", mi(\"-data-disassemble -s $pc -e $pc+1 -- 0\"))\n"
             "report(\"break\", function() return db:consoleCommand(\"break $pc\") end)\n"
             "report(\"break-insert\", mi(\"-break-insert $pc\"))\n"
             "report(\"break-insert -f\", mi(\"-break-insert -f $pc\"))\n");
  const std::string called = "Error during function call: " + noCore + "\n";
  const std::string scriptRefusals =
      "LUA evaluate: " + called + "LUA print: " + called + "LUA disassemble: " + called +
      "LUA data-disassemble: " + noCore + "\nLUA break: " + called + "LUA break-insert: " + noCore +
      "\nLUA break-insert -f: " + noCore + "\n";
  const std::vector<std::string> scripted = console(
      {"source readers.lua", "break bump", "run", "kill", "source readers.lua", "break LOOP"});
  ASSERT_EQ(scripted.size(), 6u);
  EXPECT_EQ(scripted[0], scriptRefusals);
  EXPECT_EQ(scripted[1], "breakpoint 1\n");
  EXPECT_EQ(scripted[4], scriptRefusals);
  EXPECT_EQ(scripted[5], "breakpoint 2\n");
}

} // namespace
} // namespace pc_address_test
} // namespace vornale::e2e
