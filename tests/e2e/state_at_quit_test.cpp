// The calculator's state outlives the session: quitting with the
// calculator on writes the state file as a power-off does, and the next
// session with that file reads the registers back.

#include "counting_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace state_at_quit_test {
namespace {

using Strings = std::vector<std::string>;

// The first session stops the counting program at LOOP, where the count
// is 0, sets it to 77 and quits there; the second stops at word 1, before
// main clears the count, and prints it from the state file of the same
// home directory.
TEST(StateAtQuit, ARegisterChangedBeforeQuitIsReadBackByTheNextSession) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("state-at-quit-");
  const std::string program = buildCountingProgram(home);

  const Strings first{"break LOOP", "run", "print count", "print count = 77", "quit"};
  const Outcome changed = batchSession(home, program, first);
  const Strings answers = answersByCommand(changed.out, first);
  ASSERT_EQ(answers.size(), first.size());
  EXPECT_EQ(answers[2], "(unsigned char) $1 = 0\n") << changed.out;
  EXPECT_EQ(answers[3], "(unsigned char) $2 = 77\n") << changed.out;
  EXPECT_EQ(changed.status, 0) << changed.err;
  EXPECT_TRUE(home.exists(".tavrel/hp41.state"));

  const Strings second{"break *1", "run", "print count"};
  const Outcome restored = batchSession(home, program, second);
  // The end of the commands ends the session with the echo of a quit.
  EXPECT_EQ(answersByCommand(restored.out, {"break *1", "run", "print count", "quit"})[2],
            "(unsigned char) $1 = 77\n")
      << restored.out;
  EXPECT_EQ(restored.err, "");
  EXPECT_EQ(restored.status, 0);
}

// The machine interface's exit ends the process as soon as it is answered:
// the state is written before that.
TEST(StateAtQuit, TheMachineInterfacesExitKeepsTheStateToo) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("state-at-quit-mi-");
  const std::string program = buildCountingProgram(home);
  const Outcome changed = miSession(home, program,
                                    {{"-break-insert LOOP"},
                                     {"-exec-run"},
                                     {"-data-evaluate-expression \"count = 33\"", "*stopped"},
                                     {"-gdb-exit"}});
  EXPECT_NE(changed.out.find("^done,value=\"33\"\n"), std::string::npos) << changed.out;
  EXPECT_EQ(changed.status, 0) << changed.err;

  const Strings second{"break *1", "run", "print count", "quit"};
  const Outcome restored = batchSession(home, program, {"break *1", "run", "print count"});
  EXPECT_EQ(answersByCommand(restored.out, second)[2], "(unsigned char) $1 = 33\n") << restored.out;
}

// An MI client that goes while the program runs ends its input: the
// session ends as documented for that end ("end of input", status 1), and
// the state is kept as at every other end, with the count register that
// the program wrote (its count in the low digits, not the fill value of a
// register never written).
TEST(StateAtQuit, TheEndOfAnMIClientsInputWhileTheProgramRunsKeepsTheState) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("state-at-quit-mi-input-");
  const std::string program = buildCountingProgram(home);
  const Outcome outcome =
      runPaced({home,
                {"-i", "mi", "--nx", "--disable-web-server", "--silent", program},
                {{"-exec-run"}, {"-data-evaluate-expression count", "*running"}}});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("end of input"), std::string::npos) << outcome.err;
  ASSERT_TRUE(home.exists(".tavrel/hp41.state"));
  const std::string state = home.read(".tavrel/hp41.state");
  EXPECT_TRUE(std::regex_search(
      state, std::regex("<register address=\"0c0\" value=\"00000000000[0-9a-f]{3}\"/>")))
      << state;
}

// The file that --save-state names holds count 5; the session reads it,
// sets the count to 9 and ends at the end of its commands, which writes
// the register back as fourteen hexadecimal digits.
TEST(StateAtQuit, TheEndOfTheCommandsReplacesTheNamedStateFile) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("state-at-quit-named-");
  const std::string program = buildCountingProgram(home);
  home.write("calc.state", "<hp41 version=\"1\"><instance name=\"hp41\"><ram>"
                           "<register address=\"0c0\" value=\"00000000000005\"/></ram>"
                           "<plugins/></instance></hp41>\n");
  const Strings commands{"break *1", "run", "print count", "print count = 9"};
  std::vector<std::string> args{"--batch",      "--nx",       "--disable-web-server",
                                "--save-state", "calc.state", program};
  for (const std::string& command : commands)
    args.insert(args.end(), {"-e", command});
  const Outcome outcome = runPaced({home, args});
  Strings ending = commands;
  ending.push_back("quit");
  const Strings answers = answersByCommand(outcome.out, ending);
  ASSERT_EQ(answers.size(), ending.size());
  EXPECT_EQ(answers[2], "(unsigned char) $1 = 5\n") << outcome.out;
  EXPECT_EQ(answers[3], "(unsigned char) $2 = 9\n") << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(home.read("calc.state").find("address=\"0c0\" value=\"00000000000009\""),
            std::string::npos)
      << home.read("calc.state");
  EXPECT_FALSE(home.exists(".tavrel/hp41.state"));
}

} // namespace
} // namespace state_at_quit_test
} // namespace vornale::e2e
