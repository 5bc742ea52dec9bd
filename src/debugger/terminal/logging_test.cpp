/*
 * Runs the logging functions against a terminal fixture whose screen and files are read back
 * afterwards. A test opens a log with `enableLogging`, writes through `putLoggedLn` or
 * `logCommandLine`, ends the log, and only then compares the file. The functions under test and
 * the assertions share the fixture's state cell. Commands meant for the kernel are collected in a
 * vector, so a test can play the kernel by calling the response function of a collected command.
 */
#include "debugger/terminal/logging.hpp"

#include "common/io_failure.hpp"
#include "common/show.hpp"
#include "debugger/terminal/output.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

namespace vornale::debugger::kernel::interaction::terminal {
namespace {

using testing::fileText;

struct Logging : testing::Terminal {
  std::vector<TokenCommand> submitted;
  // The cell is consulted when a message is printed, so the message goes to whatever log is open
  // at that moment. The test of the second start depends on this.
  MessagePrinter print = [this](const std::string& text) { putLoggedLn(cell, screen, text); };
  CommandSubmitter submit = [this](TokenCommand command) {
    submitted.push_back(std::move(command));
  };

  // The one command submitted: logging off, under no token, wrapped so
  // that its answer goes to the front end alone.
  WrapCommand expectLoggingOffSubmitted() {
    EXPECT_EQ(submitted.size(), 1U);
    // `EXPECT_EQ` records a failure but goes on, so the size is tested again before the indexing.
    // The `ASSERT` forms cannot be used here, because they need a function that returns void.
    if (submitted.size() != 1U)
      return {};
    EXPECT_EQ(submitted[0].first, noToken);
    const auto* wrap = std::get_if<WrapCommand>(&submitted[0].second.command);
    EXPECT_NE(wrap, nullptr);
    if (wrap == nullptr || !wrap->command)
      return {};
    const auto* set = std::get_if<Set>(&wrap->command->command);
    const auto* logging = set ? std::get_if<kernel::Logging>(&set->parameter) : nullptr;
    EXPECT_TRUE(logging != nullptr && !logging->value);
    // The response function must be set, since a caller may invoke it on the returned copy to give
    // the kernel's answer.
    EXPECT_TRUE(wrap->responses);
    return *wrap;
  }

  void start(const std::string& file, bool commands) {
    // The null lister is an empty function, so no session file can cause a refusal in these tests.
    enableLogging(cell, print, submit,
                  NotifyStartLogging{file, commands, logFileOpener(file, false)}, nullptr);
  }
};

TEST_F(Logging, FailedStartIsToldAndSetsLoggingOffAgain) {
  start("/no/such/dir/tavrel.log", true);
  EXPECT_EQ(screenText(), "failed to start logging: /no/such/dir/tavrel.log: openFile: does not "
                          "exist (No such file or directory)\n");
  EXPECT_EQ(state()._logHandle, nullptr);
  EXPECT_FALSE(state()._logCommands);
  expectLoggingOffSubmitted();
}

// A write to the log that fails ends logging; until the kernel, told so,
// answers, its answers that show logging on are shown off, and other
// answers as they are.
TEST_F(Logging, AFailedWriteShowsLoggingOffUntilTheKernelHasTakenIt) {
  // `/dev/full` opens normally and fails when written to. The start therefore succeeds, and its
  // own message does not touch the new file, so logging is not given up until the next text.
  start("/dev/full", true);
  EXPECT_FALSE(state()._logGivenUp);
  putLoggedLn(cell, screen, "next");
  EXPECT_EQ(state()._logHandle, nullptr);
  EXPECT_TRUE(state()._logGivenUp);
  // The captured command is kept because its response function is called below, in place of the
  // kernel.
  const WrapCommand off = expectLoggingOffSubmitted();
  const Response shownOn = RespShowParameter{kernel::Logging{true}};
  const Response sentenceOn = RespShowParameter{ShowLogging{true, false, true, "/dev/full"}};
  // The on/off value that the answer shows as it stands.
  const auto shown = [&](const Response& answer) -> std::optional<bool> {
    const Response now = loggingAsItStands(cell, answer);
    const auto* parameter = std::get_if<RespShowParameter>(&now.response);
    if (parameter == nullptr || !parameter->parameter)
      return std::nullopt;
    if (const auto* logging = std::get_if<kernel::Logging>(&*parameter->parameter))
      return logging->value;
    if (const auto* sentence = std::get_if<ShowLogging>(&*parameter->parameter))
      return sentence->logging;
    if (const auto* commands = std::get_if<LoggingCommands>(&*parameter->parameter))
      return commands->value;
    return std::nullopt;
  };
  // An empty optional does not equal `false`, so an answer of the wrong kind fails here instead of
  // passing as off.
  EXPECT_EQ(shown(shownOn), false);
  EXPECT_EQ(shown(sentenceOn), false);
  // The setting for command lines is a different parameter: it still shows true although logging
  // itself has been given up.
  EXPECT_EQ(shown(RespShowParameter{LoggingCommands{true}}), true);
  EXPECT_TRUE(std::holds_alternative<RespDone>(loggingAsItStands(cell, RespDone{}).response));
  // This is the kernel's answer to the logging-off command. It clears `_logGivenUp`, after which
  // the same two answers pass through unchanged.
  off.responses({noToken, RespDone{}});
  EXPECT_FALSE(state()._logGivenUp);
  EXPECT_EQ(shown(shownOn), true);
  EXPECT_EQ(shown(sentenceOn), true);
}

TEST_F(Logging, StartTellsTheTerminalAndTheNewFileBeginsWithTheNextText) {
  const std::string file = path("run.log");
  start(file, false);
  putLoggedLn(cell, screen, "next");
  std::string message = "start logging to ";
  common::showStringLiteral(message, file);
  EXPECT_EQ(screenText(), message + "\nnext\n");
  // This copy of the state still holds the log when the file is read below, so the text in the
  // file cannot depend on the last owner letting go.
  const CmdState now = state();
  ASSERT_NE(now._logHandle, nullptr);
  EXPECT_EQ(now._logHandle->path(), file);
  EXPECT_FALSE(now._logCommands);
  stopLogging(cell);
  EXPECT_EQ(fileText(file), "next\n");
  EXPECT_TRUE(submitted.empty());
}

TEST_F(Logging, NameIsShownAsAQuotedLiteral) {
  // With the fixture's directory as the working directory, the log can have a short relative name,
  // and the expected message needs no path.
  std::filesystem::current_path(directory);
  start("a\"b.log", true);
  EXPECT_EQ(screenText(), "start logging to \"a\\\"b.log\"\n");
  EXPECT_TRUE(state()._logCommands);
}

TEST_F(Logging, SecondStartWritesItsMessageToTheOldFileThenClosesIt) {
  const std::string first = path("x.log");
  const std::string second = path("y.log");
  start(first, true);
  // Holding the old log allows a write to it after its replacement. The exception then shows that
  // it was closed, not merely dropped from the state.
  const std::shared_ptr<TerminalLog> old = state()._logHandle;
  start(second, true);
  putLoggedLn(cell, screen, "after");
  std::string message = "start logging to ";
  common::showStringLiteral(message, second);
  // The first file holds only the message about the second start. The message about its own start
  // was printed while no log was open, and "after" came once the second file had taken over.
  EXPECT_EQ(fileText(first), message + "\n");
  EXPECT_THROW(old->write("x\n"), common::IOFailure);
  stopLogging(cell);
  EXPECT_EQ(fileText(second), "after\n");
}

TEST_F(Logging, StartUpFormDefaultsToTheToolsLogFileAppendedOrOverwritten) {
  std::filesystem::current_path(directory);
  const common::ToolArch tavrel =
      common::newToolArch({translator::clang::Arch::ArchNut, "Nut", "Hewlett-Packard Nut"},
                          common::Tool::Debugger, "tavrel");
  {
    // The inner scope closes the stream, so "old" is in the file before the log opens it.
    std::ofstream existing("tavrel.log");
    existing << "old\n";
  }
  const NotifyStartLogging appended = startUpLogging(std::nullopt, false, tavrel);
  EXPECT_EQ(appended.logFile, "tavrel.log");
  EXPECT_TRUE(appended.loggingCommands);
  enableLogging(cell, print, submit, appended, nullptr);
  EXPECT_TRUE(state()._logCommands);
  putLoggedLn(cell, screen, "more");
  stopLogging(cell);
  EXPECT_EQ(fileText(directory / "tavrel.log"), "old\nmore\n");

  // The same file now holds "old" and "more"; overwriting must remove both, leaving "fresh" alone.
  enableLogging(cell, print, submit, startUpLogging(std::nullopt, true, tavrel), nullptr);
  putLoggedLn(cell, screen, "fresh");
  stopLogging(cell);
  EXPECT_EQ(fileText(directory / "tavrel.log"), "fresh\n");
  EXPECT_EQ(startUpLogging(std::string("other.log"), false, tavrel).logFile, "other.log");
}

TEST_F(Logging, TranscriptIsThePromptThenTheLine) {
  const auto log = logTo("run.log", true);
  logCommandLine(cell, "(gdb) ", "info");
  // An empty command line still leaves its prompt and a line end in the transcript.
  logCommandLine(cell, "(gdb) ", "");
  log->close();
  EXPECT_EQ(fileText(path("run.log")), "(gdb) info\n(gdb) \n");
  EXPECT_EQ(screenText(), "");
}

TEST_F(Logging, TranscriptWritesNothingWithoutCommandLoggingOrALog) {
  // This first call meets no log at all; the second, below, meets an open log whose command flag
  // is off.
  logCommandLine(cell, "(gdb) ", "info");
  const auto log = logTo("run.log", false);
  const CmdState before = state();
  logCommandLine(cell, "(gdb) ", "info");
  // The handle is unchanged, so a skipped line is not treated as a failed write, which would have
  // ended logging.
  EXPECT_EQ(state()._logHandle, before._logHandle);
  log->close();
  EXPECT_EQ(fileText(path("run.log")), "");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal
