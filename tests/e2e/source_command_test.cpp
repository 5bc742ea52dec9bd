// tavrel's `source` holds the console until the script's own chunk ends,
// whatever stops come meanwhile: here the stop of a run that a key press
// wakes from the calculator's sleep, which no command started.

#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace source_command_test {
namespace {

std::string demoFile(const std::string& name) {
  std::ifstream in(checkoutPath("examples/tavrel/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo's function table, then a program that turns the display on and
// sleeps; a key wakes the calculator at 0x0000, where breakpoint 1 stops it
// once the crossing at power-on has been ignored. k.lua runs the program,
// presses a key while it sleeps and ends two seconds later, long after that
// stop; w.lua waits a second.
class SleepingProgram : public ::testing::Test {
protected:
  void SetUp() override {
    const ScratchDirectory& dir = home_.home();
    const std::string demo = demoFile("demo.s");
    const std::string code = "        .section code\n";
    ASSERT_NE(demo.find(code), std::string::npos);
    const std::string source = demo.substr(0, demo.find(code) + code.size()) +
                               "main:   distog\n"
                               "        powoff\n"
                               "        nop\n"
                               "        goto    main\n";
    program_ = linkDemoLayoutProgram(dir, "sleeper", source);
    dir.write("k.lua", "local db = require \"db\"\n"
                       "db:consoleCommand(\"run\")\n"
                       "os.execute(\"sleep 1\")\n"
                       "db:keyPress(0xc3, 100)\n"
                       "print(\"pressed\")\n"
                       "os.execute(\"sleep 2\")\n"
                       "print(\"script end\")\n");
    dir.write("w.lua", "os.execute(\"sleep 1\")\nprint(\"wait done\")\n");
  }

  Outcome run(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), {"--nx", "--disable-web-server"});
    args.push_back(program_);
    return home_.run(tavrelRun(std::move(args), input));
  }

  TavrelHome home_;
  std::string program_;
};

const std::string setUp = "break *0x0\nignore 1 1\n";
const std::string stop = "0x0000 at sleeper.s:";

// Expects the texts in `out` in this order.
void expectInOrder(const std::string& out, const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& text : texts) {
    const std::size_t found = out.find(text, at);
    ASSERT_NE(found, std::string::npos) << "\"" << text << "\" in order in\n" << out;
    at = found + text.size();
  }
}

TEST_F(SleepingProgram, SourceReturnsWhenItsScriptEndsThoughAWokenRunStops) {
  const Outcome outcome = run({}, setUp + "source k.lua\nprint 12345\nsource w.lua\nprint 999\n");
  expectInOrder(outcome.out,
                {"pressed\n", "script end\n", "$1 = 12345\n", "wait done\n", "$2 = 999\n"});
  expectInOrder(outcome.out, {"program hit breakpoint 1\n", stop, "script end\n"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// The same hold through a console line nested in `interpreter-exec`, a
// start-up line, and a batch session, which ends only after its last
// script has.
TEST_F(SleepingProgram, EveryWayOfSourcingHoldsUntilTheScriptEnds) {
  struct Row {
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> inOrder;
  };
  const std::vector<Row> rows{
      {{},
       setUp + "interpreter-exec console source k.lua\nprint 12345\n",
       {stop, "script end\n", "$1 = 12345\n"}},
      {{"-e", "break *0x0", "-e", "ignore 1 1", "-e", "source k.lua"},
       "print 12345\n",
       {stop, "script end\n", "$1 = 12345\n"}},
      {{"--batch", "-e", "break *0x0", "-e", "ignore 1 1", "-e", "source k.lua"},
       "",
       {stop, "script end\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input + (row.args.empty() ? "" : row.args.back()));
    const Outcome outcome = run(row.args, row.input);
    expectInOrder(outcome.out, row.inOrder);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// A script's own `source` line returns, with its answer, once the script
// it started has ended, through the console line and the machine
// interface's console command alike.
TEST_F(SleepingProgram, AScriptsSourceReturnsWhenTheOtherScriptEnds) {
  home_.home().write("n.lua", "local db = require \"db\"\n"
                              "print(\"console\", db:consoleCommand(\"source w.lua\"))\n"
                              "print(\"mi\", db.miCommand('-interpreter-exec console "
                              "\"source w.lua\"').class)\n");
  const Outcome outcome = run({}, "source n.lua\nprint 5\n");
  expectInOrder(outcome.out,
                {"wait done\n", "console\t\n", "wait done\n", "mi\tdone\n", "$1 = 5\n"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// The machine interface answers a sourcing console line under its token
// when the script has ended, as a client that waits for the token needs,
// and its batch session ends after that, without reading standard input.
TEST_F(SleepingProgram, TheMachineInterfaceAnswersASourcingLineWhenTheScriptEnds) {
  const Outcome outcome =
      run({"-i", "mi", "--batch", "-e", "-break-insert *0x0", "-e", "-break-after 1 1", "-e",
           "5-interpreter-exec console \"source k.lua\""});
  expectInOrder(outcome.out,
                {"*stopped,reason=\"breakpoint-hit\"", "~\"script end\\n\"\n", "5^done\n"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// Every stop gives a script that subscribed one stopped record, whatever
// started the run: the stop at power-on of the script's run, then the stop
// that a key's wake-up reaches after its continue, once the program sleeps.
TEST_F(SleepingProgram, AScriptIsToldOfAStopThatAKeyPressReaches) {
  home_.home().write("keystop.lua", awaitNotification +
                                        "db:consoleCommand(\"run\")\n"
                                        "print('boot', await('stopped').value.reason)\n"
                                        "db:consoleCommand(\"continue\")\n"
                                        "await('running')\n"
                                        // As k.lua: time to reach its sleep.
                                        "os.execute(\"sleep 1\")\n"
                                        "db:keyPress(0xc3, 100)\n"
                                        "print('key', await('stopped').value.reason)\n");
  const Outcome outcome = run({"--batch", "-e", "break *0x0", "-e", "source keystop.lua"});
  expectInOrder(outcome.out, {"boot\tbreakpoint-hit\n", "key\tbreakpoint-hit\n"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// The end of MI input while a sourced script runs: the script ends, its
// output and its line's answer are written, then the session ends for the
// end of input, every time.
TEST_F(SleepingProgram, TheEndOfMIInputWaitsForTheSourcedScript) {
  home_.home().write("inner.lua", "print('inner start')\n"
                                  "os.execute('sleep 1')\n"
                                  "local db = require \"db\"\n"
                                  "db:consoleCommand('source last.lua')\n"
                                  "print('inner end')\n");
  home_.home().write("last.lua", "print('last')\n");
  for (int repetition = 0; repetition < 20; ++repetition) {
    SCOPED_TRACE(repetition);
    const Outcome outcome =
        run({"-i", "mi", "--silent"}, "1-interpreter-exec console \"source inner.lua\"\n");
    expectInOrder(outcome.out,
                  {"~\"inner start\\n\"\n", "~\"last\\n\"\n", "~\"inner end\\n\"\n", "1^done\n"});
    EXPECT_NE(outcome.err.find("end of input"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 1) << outcome.err;
  }
}

// In an MI session every way a script writes to its standard output goes
// out as console-stream records: every line of the output is a record or
// the prompt.
TEST_F(SleepingProgram, AScriptsOutputInAnMISessionIsConsoleStreamRecords) {
  home_.home().write("out.lua", "print('hello from lua', 7)\n"
                                "io.write('written', '\\n')\n"
                                "io.stdout:write('to stdout\\n')\n"
                                "io.output():write('to the output\\n')\n");
  const Outcome outcome =
      run({"-i", "mi", "--silent"}, "3-interpreter-exec console \"source out.lua\"\n4-gdb-exit\n");
  expectInOrder(outcome.out,
                {"~\"hello from lua\\t7\\n\"\n", "~\"written\"\n~\"\\n\"\n", "~\"to stdout\\n\"\n",
                 "~\"to the output\\n\"\n", "3^done\n", "4^exit\n"});
  std::size_t start = 0;
  for (std::size_t end = outcome.out.find('\n'); end != std::string::npos;
       start = end + 1, end = outcome.out.find('\n', start)) {
    const std::string line = outcome.out.substr(start, end - start);
    const bool record = line == "(gdb) " || line.starts_with("~\"") || line.starts_with("=") ||
                        line.starts_with("*") || line.find('^') != std::string::npos;
    EXPECT_TRUE(record) << "not a record: " << line << "\n" << outcome.out;
  }
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// A command that a script adds is there for the line after the one that
// sourced the script, however the line names it, also when the client
// writes its lines in one go: the line runs once the script has ended.
TEST_F(SleepingProgram, TheLineAfterASourcingLineRunsTheCommandsItsScriptAdded) {
  home_.home().write("cmd.lua",
                     "local db = require \"db\"\n"
                     "db:addCommand('hello', function () print('hi') end)\n"
                     "db:addCommand('greet', 'raw', function (_, who) print('hi ' .. who) end)\n");
  struct Row {
    std::string line;
    std::string answer;
  };
  const std::vector<Row> rows{
      {"6-interpreter-exec console \"hello\"", "~\"hi\\n\"\n6^done\n"},
      {"6-interpreter-exec console \"greet you\"", "~\"hi you\\n\"\n6^done\n"},
      {"6-interpreter-exec console \"interpreter-exec console hello\"", "~\"hi\\n\"\n6^done\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const Outcome outcome =
        run({"-i", "mi", "--silent"},
            "5-interpreter-exec console \"source cmd.lua\"\n" + row.line + "\n7-gdb-exit\n");
    const std::vector<std::string> answers = answersByPrompt(outcome.out);
    ASSERT_EQ(answers.size(), 3U) << outcome.out;
    EXPECT_EQ(answers[0], "5^done\n") << outcome.out;
    EXPECT_EQ(answers[1], row.answer) << outcome.out;
    EXPECT_EQ(answers[2], "7^exit\n") << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

} // namespace
} // namespace source_command_test
} // namespace vornale::e2e
