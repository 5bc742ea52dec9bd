// Sessions on tavrel itself, started from its command line, through the
// real front end, kernel and simulator: settings, value history and the
// display list at the console, and the machine interface's own answers.

#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
BatchOutcome batchSession(const std::vector<std::string>& commands) {
  std::vector<std::string> args{"--batch", "--nx", "--disable-web-server"};
  for (const std::string& command : commands) {
    args.push_back("-e");
    args.push_back(command);
  }
  const TavrelHome home;
  const Outcome outcome = home.run(tavrelRun(args));
  EXPECT_EQ(outcome.out.substr(0, greeting.size()), greeting);
  return {withoutEchoes(outcome.out.substr(std::min(greeting.size(), outcome.out.size())), commands),
          outcome.err, outcome.status};
}

// An MI session over pipes, without the greeting, that ends with
// "-gdb-exit"; its standard input stays open until it has ended. The exit
// record that should close the output is taken off: it is not always
// written before the program ends.
Outcome miSession(const std::string& lines) {
  const TavrelHome home;
  TavrelRun run = tavrelRun({"-i", "mi", "--disable-web-server", "--silent"}, lines + "-gdb-exit\n");
  run.holdInput = true;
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
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1), "unknown character encoding: UTF8\n");
  EXPECT_EQ(outcome.status, 0);
}

const std::string prompt = "(gdb) \n";

TEST(TavrelMachineInterface, AnUnknownCommandIsAnsweredUnderItsToken) {
  const std::string refusal = "^error,msg=\"unexpected \\\"foo\\\", expecting \\\"MI command\\\"\"\n";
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
      {"-list-features", "^done,features=[\"thread-info\",\"frozen-varobjs\",\"pending-breakpoints\"]"},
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
  EXPECT_NE(table.out.find("^done,BreakpointTable={nr_rows=\"0\","), std::string::npos) << table.out;
  EXPECT_NE(table.out.find(",body=[]}\n"), std::string::npos) << table.out;
}

} // namespace
} // namespace tavrel_sessions_test
} // namespace vornale::e2e
