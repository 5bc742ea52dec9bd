// The front end's start-up and its console session driven through pipes:
// the host program runs `commandHandler` on the real kernel, with standard
// input from a file and HOME in the scratch directory.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

const std::string banner = "Vornale debugger for Hewlett-Packard Nut\n";

// The host with `args`, its standard input the text `input`, in the
// scratch directory, with HOME there too unless `home` names another.
Outcome session(const ScratchDirectory& dir, const std::vector<std::string>& args,
                const std::string& input, const std::string& home = "") {
  dir.write("input", input);
  std::vector<std::string> shellArgs{"-c", "exec \"$0\" \"$@\" < input",
                                     programDirectory() + "/console_host"};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  return runAt("/bin/sh", "sh", shellArgs, {{"HOME", home.empty() ? dir.path().string() : home}},
               dir.path().string());
}

// Each start-up line is echoed, and its answers come before the next one.
TEST(ConsoleSession, EchoesTheStartUpLinesAndRunsThemInOrder) {
  const ScratchDirectory dir("console_execute");
  expectOutcome(session(dir, {"-e", "echo A\\n", "-e", "echo B\\n"}, ""),
                banner + "echo A\\n\nA\necho B\\n\nB\n", "", 0);
}

TEST(ConsoleSession, BatchModeEchoesAndRunsQuitAfterTheStartUpLines) {
  const ScratchDirectory dir("console_batch");
  expectOutcome(session(dir, {"--batch", "-e", "echo A\\n"}, "echo never\\n\n"),
                banner + "echo A\\n\nA\nquit\n", "", 0);
}

TEST(ConsoleSession, TypedLinesAreNotEchoedAndTheEndOfInputQuits) {
  const ScratchDirectory dir("console_typed");
  expectOutcome(session(dir, {}, "echo typed\\n\n"), banner + "typed\n", "", 0);
  expectOutcome(session(dir, {}, ""), banner, "", 0);
}

TEST(ConsoleSession, AnUndefinedCommandIsReportedAndTheSessionGoesOn) {
  const ScratchDirectory dir("console_undefined");
  expectOutcome(session(dir, {}, "foo\n\n   \necho after\\n\n"), banner + "after\n",
                "undefined command: foo\n", 0);
}

TEST(ConsoleSession, SilentLeavesTheBannerOut) {
  const ScratchDirectory dir("console_silent");
  expectOutcome(session(dir, {"--silent"}, "echo x\\n\n"), "x\n", "", 0);
}

TEST(ConsoleSession, LoggingFromTheStartWritesTheTranscriptInTheWorkingDirectory) {
  const ScratchDirectory dir("console_logging");
  expectOutcome(session(dir, {"--logging-enable"}, "  echo hi\\n\n"),
                banner + "start logging to \"tavrel.log\"\nhi\n", "", 0);
  // The messages before the start are not in the file; each line read is,
  // as typed behind its prompt, with its answers.
  EXPECT_EQ(dir.read("tavrel.log"), "(tavrel)   echo hi\\n\nhi\n(tavrel) quit\n");
  // Without overwriting, a second session appends.
  session(dir, {"--logging-enable"}, "echo again\\n\n");
  EXPECT_EQ(
      dir.read("tavrel.log"),
      "(tavrel)   echo hi\\n\nhi\n(tavrel) quit\n(tavrel) echo again\\n\nagain\n(tavrel) quit\n");
}

TEST(ConsoleSession, LoggingToANamedFileOverwritesWhenAsked) {
  const ScratchDirectory dir("console_log_file");
  dir.write("session.txt", "old\n");
  expectOutcome(session(dir, {"--logging-to-file", "session.txt", "--logging-overwrite"}, ""),
                banner + "start logging to \"session.txt\"\n", "", 0);
  EXPECT_EQ(dir.read("session.txt"), "(tavrel) quit\n");
}

TEST(FrontEndStartUp, CreatesAMissingDataDirectoryAndLeavesAnExistingOneAlone) {
  const ScratchDirectory dir("front_end_data");
  expectOutcome(session(dir, {"--silent"}, ""), "", "", 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir / ".tavrel"));
  dir.write(".tavrel/keep", "kept");
  expectOutcome(session(dir, {"--silent"}, ""), "", "", 0);
  EXPECT_EQ(dir.read(".tavrel/keep"), "kept");
}

TEST(FrontEndStartUp, AnUncreatableDataDirectoryEndsTheProgramWithOneLine) {
  const ScratchDirectory dir("front_end_no_home");
  // Only the last directory is created, never its parents.
  const Outcome outcome = session(dir, {"--silent"}, "", (dir / "missing" / "home").string());
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, (dir / "missing" / "home" / ".tavrel").string() +
                             ": createDirectory: does not exist (No such file or directory)\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(FrontEndStartUp, MachineInterfaceSessionStartsWithTheNameRecordAndThePrompt) {
  const ScratchDirectory dir("front_end_mi");
  const Outcome normal = session(dir, {"--interpreter", "MI"}, "");
  EXPECT_TRUE(normal.out.starts_with("~\"Vornale debugger for Hewlett-Packard Nut\\n\"\n(gdb) \n"))
      << normal.out;
  const Outcome silent = session(dir, {"--interpreter", "MI", "--silent"}, "");
  EXPECT_TRUE(silent.out.starts_with("(gdb) \n")) << silent.out;
}

} // namespace
} // namespace vornale::e2e
