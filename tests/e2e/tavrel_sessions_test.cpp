// Sessions on tavrel itself, started from its command line, through the
// real front end, kernel and simulator: settings, value history and the
// display list at the console, and the machine interface's own answers.

#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace tavrel_sessions_test {
namespace {

const std::string greeting = "Vornale debugger for Hewlett-Packard Nut\n";

// The echo of each command, and of the closing "quit", taken out of a batch
// session's output: the rest is what the commands answered, in order.
std::string withoutEchoes(const std::string& out, std::vector<std::string> commands) {
  commands.push_back("quit");
  std::string rest;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? out.size() : end + 1;
    const auto echo = std::find(commands.begin(), commands.end(), line);
    if (echo != commands.end())
      commands.erase(echo);
    else
      rest += line + "\n";
  }
  return rest;
}

struct BatchOutcome {
  // What the commands answered after the greeting, echoes left out.
  std::string answers;
  std::string err;
  int status;
};

// A batch session without an initialisation file or web server, with the
// commands given.
BatchOutcome batchSession(const std::vector<std::string>& commands,
                          const std::optional<std::string>& program = std::nullopt) {
  std::vector<std::string> args{"--batch", "--nx", "--disable-web-server"};
  if (program)
    args.push_back(*program);
  for (const std::string& command : commands) {
    args.push_back("-e");
    args.push_back(command);
  }
  const TavrelHome home;
  const Outcome outcome = home.run(tavrelRun(args));
  EXPECT_EQ(outcome.out.substr(0, greeting.size()), greeting);
  return {
      withoutEchoes(outcome.out.substr(std::min(greeting.size(), outcome.out.size())), commands),
      outcome.err, outcome.status};
}

// An MI session over pipes, without the greeting, that ends with
// "-gdb-exit"; its standard input stays open until it has ended. The exit
// record that should close the output is taken off: it is not always
// written before the program ends.
Outcome miSession(const std::string& lines,
                  const std::optional<std::string>& program = std::nullopt) {
  const TavrelHome home;
  std::vector<std::string> args{"-i", "mi", "--disable-web-server", "--silent"};
  if (program)
    args.push_back(*program);
  TavrelRun run = tavrelRun(args, lines + "-gdb-exit\n");
  run.holdInput = true;
  run.linePerPrompt = true;
  Outcome outcome = home.run(run);
  const std::string exitRecord = "^exit\n";
  if (outcome.out.ends_with(exitRecord))
    outcome.out.resize(outcome.out.size() - exitRecord.size());
  EXPECT_EQ(outcome.status, 0);
  return outcome;
}

TEST(TavrelSettings, TheInitialSettingsAreShownInTheirSentences) {
  const BatchOutcome outcome = batchSession({"show directories", "show prompt"});
  EXPECT_EQ(outcome.answers,
            "source directories searched: $cdir:$cwd\nthe prompt is \"(tavrel) \"\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST(TavrelSettings, PrintWithoutExpressionShowsTheLastHistoryValueUnderItsNumber) {
  const BatchOutcome outcome = batchSession({"print 5", "print 6", "print"});
  EXPECT_EQ(outcome.answers, "(int) $1 = 5\n(int) $2 = 6\n(int) $2 = 6\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST(TavrelSettings, ADisplayShowsItsValueAndTheOneEntryTable) {
  const BatchOutcome outcome = batchSession({"display 1+1", "info display"});
  EXPECT_EQ(outcome.answers, "1: 1+1 = 2\nNumber  Enb Expression\n    1:   y  1+1\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST(TavrelSettings, TheCharacterSetIsNamedAsTheDebuggerKnowsIt) {
  const BatchOutcome outcome =
      batchSession({"set charset Utf-32", "show charset", "set charset UTF8"});
  EXPECT_EQ(outcome.answers, "host character set is UTF-32\n"
                             "target character set is UTF-32\n"
                             "target wide character set is UTF-32\n");
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1),
            "unknown character encoding: UTF8\n");
  EXPECT_EQ(outcome.status, 0);
}

// The demo's program (examples/tavrel/demo.s), built in a directory of its
// own: four words of function table, then main at word 4 and LOOP at 5.
class ExampleProgram : public ::testing::Test {
protected:
  void SetUp() override {
    std::ifstream in(std::string(VORNALE_SOURCE_DIR) + "/examples/tavrel/demo.s");
    std::stringstream text;
    text << in.rdbuf();
    source_ = text.str();
    program_ = linkDemoLayoutProgram(dir_, "demo", source_);
  }

  // The number of the source line that starts with `start`.
  int lineOf(const std::string& start) const {
    int number = 1;
    for (std::size_t at = 0; at < source_.size(); at = source_.find('\n', at) + 1, ++number)
      if (source_.compare(at, start.size(), start) == 0)
        return number;
    ADD_FAILURE() << "no line starts with " << start;
    return 0;
  }

  ScratchDirectory dir_{"tavrel-program"};
  std::string source_;
  std::string program_;
};

TEST_F(ExampleProgram, ItsSourceFileIsListedUntilTheProgramIsDropped) {
  EXPECT_EQ(batchSession({"info sources"}, program_).answers,
            "source files referred to in debugging information:\ndemo.s  (" +
                (dir_ / "demo.s").string() + ")\n");
  const BatchOutcome dropped = batchSession({"file", "info sources"}, program_);
  EXPECT_EQ(dropped.answers.find("demo.s"), std::string::npos) << dropped.answers;
  EXPECT_EQ(dropped.status, 0);
}

TEST_F(ExampleProgram, ABreakpointOnALabelIsTheTablesOneRow) {
  const BatchOutcome outcome = batchSession({"break LOOP", "info breakpoints"}, program_);
  EXPECT_EQ(outcome.answers,
            "breakpoint 1\n"
            "Num      Type            Disp  Enb  Lua/plug-in   Address     What\n"
            "1        breakpoint      keep  y    no            0x0005      LOOP\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(ExampleProgram, MachineInterfaceBreakpointsOnAFunctionAndATemporaryLine) {
  const std::string full = (dir_ / "demo.s").string();
  const std::string onMain =
      "^done,bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\","
      "addr=\"0x0004\",func=\"main\",file=\"demo.s\",fullname=\"" +
      full + "\",line=\"" + std::to_string(lineOf("main:")) +
      "\",times=\"0\",original-location=\"main\"}\n";
  EXPECT_NE(miSession("-break-insert main\n", program_).out.find(onMain), std::string::npos);
  const std::string line = std::to_string(lineOf("        goto    LOOP"));
  const Outcome temporary = miSession("-break-insert -t demo.s:" + line + "\n", program_);
  EXPECT_NE(temporary.out.find(",disp=\"del\","), std::string::npos) << temporary.out;
  EXPECT_NE(miSession("-break-insert -x main\n", program_)
                .out.find("^error,msg=\"unexpected 'x', expecting 'a', 'c', 'd', 'f', 'h', 'i', "
                          "'p' or 't'\"\n"),
            std::string::npos);
}

// The started calculator sleeps until it is woken: an interrupt stops it,
// and the variable objects are made on that stop.
TEST_F(ExampleProgram, VariableObjectsOfAnExpressionOnTheStoppedProgram) {
  const Outcome outcome = miSession("-exec-run\n-exec-interrupt\n-var-create - * 1+1\n"
                                    "-var-evaluate-expression var1\n-var-show-attributes var1\n"
                                    "-var-delete nosuch\n-gdb-version\n",
                                    program_);
  for (const char* answer :
       {"^done,name=\"var1\",numchild=\"0\",value=\"2\",type=\"int\",has_more=\"0\"\n",
        "^done,value=\"2\"\n", "^done,attr=\"noneditable\"\n", "^done,ndeleted=\"0\"\n",
        "^done,tool-name=\"Vornale debugger for Hewlett-Packard Nut\""})
    EXPECT_NE(outcome.out.find(answer), std::string::npos) << answer << " in\n" << outcome.out;
}

const std::string prompt = "(gdb) \n";

TEST(TavrelMachineInterface, AnUnknownCommandIsAnsweredUnderItsToken) {
  const std::string refusal =
      "^error,msg=\"unexpected \\\"foo\\\", expecting \\\"MI command\\\"\"\n";
  EXPECT_EQ(miSession("-foo\n").out, prompt + refusal + prompt);
  EXPECT_EQ(miSession("5-foo\n").out, prompt + "5" + refusal + prompt);
}

TEST(TavrelMachineInterface, SettingsAreSetAndShown) {
  const Outcome outcome = miSession("-gdb-set height 20\n-gdb-show height\n");
  EXPECT_EQ(outcome.out, prompt + "^done\n" + prompt + "^done,value=\"20\"\n" + prompt);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(miSession("-gdb-show foo\n").out,
            prompt + "^error,msg=\"not showable parameter: foo\\n\"\n" + prompt);
}

TEST(TavrelMachineInterface, TheFeatureListsAndTheEmptyBreakpointTable) {
  const std::pair<std::string, std::string> answers[] = {
      {"-list-features",
       "^done,features=[\"thread-info\",\"frozen-varobjs\",\"pending-breakpoints\"]"},
      {"-list-target-features", "^done,target-features=[\"async\"]"},
      {"-gdb-version",
       "^done,tool-name=\"Vornale debugger for Hewlett-Packard Nut\",version=\"5.16\""},
  };
  for (const auto& [command, answer] : answers) {
    SCOPED_TRACE(command);
    const Outcome outcome = miSession(command + "\n");
    EXPECT_EQ(outcome.out, prompt + answer + "\n" + prompt);
    EXPECT_EQ(outcome.status, 0);
  }
  const Outcome table = miSession("-break-list\n");
  EXPECT_NE(table.out.find("^done,BreakpointTable={nr_rows=\"0\","), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find(",body=[]}\n"), std::string::npos) << table.out;
}

} // namespace
} // namespace tavrel_sessions_test
} // namespace vornale::e2e
