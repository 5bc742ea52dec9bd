// The calculator's state outlives the session: quitting with the
// calculator on writes the state file as a power-off does, and the next
// session with that file reads the registers back.

#include "counting_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

// A state file that cannot be written is told before the session starts; a
// batch session ends there with status 1, before anything runs, and
// nothing is written.
TEST(StateAtQuit, AStateFileThatCannotBeWrittenEndsABatchSessionAtTheStart) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  struct Row {
    std::string file;
    std::string reason;
    // Permissions do not hold for the superuser.
    bool needsUnprivileged = false;
  };
  const Row rows[] = {
      {"nodir/x.state", "No such file or directory"},
      {"statedir", "Is a directory"},
      {"locked/x.state", "Permission denied", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    if (row.needsUnprivileged && ::geteuid() == 0)
      continue;
    const ScratchDirectory home("state-unwritable-");
    const std::string program = buildCountingProgram(home);
    std::filesystem::create_directory(home / "statedir");
    std::filesystem::create_directory(home / "locked");
    ASSERT_EQ(::chmod((home / "locked").c_str(), 0555), 0);
    const Outcome outcome = runPaced({home,
                                      {"--batch", "--nx", "--disable-web-server", "--save-state",
                                       row.file, "-e", "print 1", program}});
    ::chmod((home / "locked").c_str(), 0755);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "tavrel: cannot save the state to " + row.file + ": " + row.reason + "\n");
    EXPECT_FALSE(home.exists("nodir"));
    EXPECT_TRUE(std::filesystem::is_empty(home / "statedir"));
    EXPECT_TRUE(std::filesystem::is_empty(home / "locked"));
  }
}

// Whether the text is the line once or more: the calculator may also try
// to save as it powers off at the end, and says so each time.
bool onlyCopiesOf(const std::string& text, const std::string& line) {
  if (text.empty() || text.size() % line.size() != 0)
    return false;
  for (std::size_t at = 0; at < text.size(); at += line.size())
    if (text.compare(at, line.size(), line) != 0)
      return false;
  return true;
}

// Any other session is told at the start and goes on; the save at its end
// fails again and ends it with status 1, whatever the quit asked. So does
// a batch session whose state directory goes while it runs.
TEST(StateAtQuit, ASaveThatFailsAtTheEndEndsTheSessionWithStatusOne) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("state-lost-");
  const std::string program = buildCountingProgram(home);
  const std::string lost = "cannot save the state to nodir/x.state: No such file or directory\n";
  const Outcome told =
      runPaced({home,
                {"--nx", "--disable-web-server", "--save-state", "nodir/x.state", program},
                {{"print 1"}, {"quit", "$1 = 1"}}});
  EXPECT_NE(told.out.find("(int) $1 = 1\n"), std::string::npos) << told.out;
  ASSERT_TRUE(told.err.starts_with("tavrel: " + lost)) << told.err;
  EXPECT_TRUE(onlyCopiesOf(told.err.substr(lost.size() + 8), lost)) << told.err;
  EXPECT_EQ(told.status, 1);

  std::filesystem::create_directory(home / "gone");
  home.write("remove.lua", "assert(os.remove('gone'))\n");
  const Outcome removed =
      runPaced({home,
                {"--batch", "--nx", "--disable-web-server", "--save-state", "gone/x.state", "-e",
                 "source remove.lua", "-e", "print 2", program}});
  EXPECT_NE(removed.out.find("(int) $1 = 2\n"), std::string::npos) << removed.out;
  EXPECT_TRUE(onlyCopiesOf(removed.err,
                           "cannot save the state to gone/x.state: No such file or directory\n"))
      << removed.err;
  EXPECT_EQ(removed.status, 1);
}

// SIGTERM and SIGHUP end the session as a quit does, whether the program
// runs or is stopped: the state file is written, and the next session reads
// back the register set at the stop (0x0c1, which the program leaves
// alone) and the count the program wrote (1 at the second stop in inc).
TEST(StateAtQuit, TerminationSignalsKeepTheStateWhetherTheProgramRunsOrNot) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  struct Row {
    int signal;
    bool running;
  };
  const Row rows[] = {{SIGTERM, true}, {SIGTERM, false}, {SIGHUP, true}, {SIGHUP, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.signal == SIGTERM ? "TERM" : "HUP") +
                 (row.running ? " running" : " stopped"));
    const ScratchDirectory home("state-at-signal-");
    const std::string program = buildCountingProgram(home);
    std::vector<InputLine> input{{"break inc"},
                                 {"run", "breakpoint 1\n"},
                                 {"continue", "program hit breakpoint 1"},
                                 {"print *(unsigned char*)0x0c1 = 9", "program hit breakpoint 1"}};
    std::string last = "(unsigned char) $1 = 9\n";
    if (row.running) {
      // Each line once the one before has answered.
      input.push_back({"ignore 1 1000000", last});
      input.push_back({"continue", "will ignore next 1000000 crossings of breakpoint 1\n"});
      last = "running\n";
    }
    input.push_back({"", last, std::chrono::milliseconds(0), false, row.signal});
    const Outcome ended = runPaced({home,
                                    {"--nx", "--disable-web-server", program},
                                    std::move(input),
                                    std::chrono::seconds(30),
                                    true});
    EXPECT_EQ(ended.status, 0) << ended.err << ended.out;
    EXPECT_EQ(ended.err, "");
    ASSERT_TRUE(home.exists(".tavrel/hp41.state")) << ended.out;
    const std::string state = home.read(".tavrel/hp41.state");
    EXPECT_TRUE(std::regex_search(
        state, std::regex("<register address=\"0c0\" value=\"00000000000[0-9a-f]{3}\"/>")))
        << state;

    const Strings second{"break *1", "run", "print *(unsigned char*)0x0c1", "print count"};
    const Outcome restored = batchSession(home, program, second);
    Strings echoed = second;
    echoed.push_back("quit");
    const Strings answers = answersByCommand(restored.out, echoed);
    ASSERT_EQ(answers.size(), echoed.size());
    EXPECT_EQ(answers[2], "(unsigned char) $1 = 9\n") << restored.out;
    if (!row.running) {
      EXPECT_EQ(answers[3], "(unsigned char) $2 = 1\n") << restored.out;
    }
  }
}

} // namespace
} // namespace state_at_quit_test
} // namespace vornale::e2e
