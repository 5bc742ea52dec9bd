// tavrel from its command line: the start of a session, the saved state,
// the modules of the command line, the machine interface over pipes and
// through a real MI client, the calculator front end in a browser, the
// console in a terminal, and the demo.

#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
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

TEST(TavrelStart, ABatchSessionGreetsAndEndsWithoutWritingTheState) {
  const TavrelHome home;
  const Outcome outcome = home.run(tavrelRun({"--batch", "--disable-web-server"}));
  EXPECT_EQ(outcome.out.substr(0, greeting.size()), greeting);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(std::filesystem::is_directory(home.home() / ".tavrel"));
  EXPECT_FALSE(home.home().exists(".tavrel/hp41.state"));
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

TEST(TavrelSavedState, AFileThatIsNoSavedStateEndsTheStartAndStaysAsItWas) {
  const TavrelHome home;
  home.home().write(".tavrel/hp41.state", "garbage\n");
  const Outcome outcome = home.run(tavrelRun(batch));
  const std::string file = (home.home() / ".tavrel/hp41.state").string();
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "tavrel: " + file +
                ": cannot read saved state: Saved state exists but cannot be parsed\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(home.home().read(".tavrel/hp41.state"), "garbage\n");
  EXPECT_FALSE(home.home().exists(".tavrel/hp41.state.unreadable"));
}

TEST(TavrelSavedState, AMissingFileIsNoMessage) {
  const TavrelHome home;
  const Outcome outcome = home.run(tavrelRun(batch));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

// Two modules that fit and a file that is none between them: the two are
// attached, and the bad one's message is console output.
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
  const Outcome outcome =
      home.run(tavrelRun(with(batch, {"--load-module", (dir / "first.mod").string(),
                                      "--load-module", (dir / "bad.mod").string(), "--load-module",
                                      (dir / "demo.mod").string(), "-e", "module list"})));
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

// Input piped in whole, which ends before the kernel has answered: the
// answers of every line still come, and a quit among them ends the session
// with its exit record and status 0; without one the end of input ends it
// with status 1.
TEST(TavrelMachineInterface, PipedInputIsAnsweredBeforeItsEndEndsTheSession) {
  const std::string version =
      "^done,tool-name=\"Vornale debugger for Hewlett-Packard Nut\",version=\"5.16\"\n";
  const TavrelHome home;
  const Outcome exited = home.run(tavrelRun(mi, "-gdb-version\n7-gdb-exit\n"));
  EXPECT_EQ(exited.out, "(gdb) \n" + version + "(gdb) \n7^exit\n");
  EXPECT_EQ(exited.err, "");
  EXPECT_EQ(exited.status, 0);
  const Outcome ended = home.run(tavrelRun(mi, "-gdb-version\n"));
  EXPECT_EQ(ended.out, "(gdb) \n" + version + "(gdb) \n");
  EXPECT_EQ(ended.err, "end of input\n");
  EXPECT_EQ(ended.status, 1);
}

} // namespace
} // namespace tavrel_test
} // namespace vornale::e2e
