// Console lines carried out against the real kernel with the simulator
// driver: an MI command run from the console is answered in MI form, and a
// "commands" block reaches the breakpoint that the front end knows of.

#include "command_executor_session.hpp"

#include "debugger/expression/evaluation/services.hpp"
#include "debugger/mi/line.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/terminal/command_line_test_support.hpp"
#include "debugger/terminal/console_answers.hpp"
#include "debugger/terminal/line_interpreter.hpp"
#include "debugger/terminal/line_source_test_support.hpp"
#include "debugger/terminal/lookups.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/terminal/messages.hpp"
#include "debugger/terminal/mi_answers.hpp"
#include "debugger/terminal/state.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vornale::e2e {
namespace console_line_test {
namespace {

namespace interaction = debugger::kernel::interaction;
namespace terminal = debugger::kernel::interaction::terminal;

// Fixture that puts a console line interpreter on top of the kernel that `start` brings up. What
// needs `kernel_` sits in optionals, because it can be built only in `SetUp`; a test then works
// through `enter` and checks the kernel's side with `attachedCommands`.
class ConsoleLines : public CommandExecutor {
protected:
  void SetUp() override {
    linkOnePageProgram(dir_, loopProgram, DebugInformation::With);
    executable_ = (dir_ / "prog.elf").string();
    services_.load.expressions = debugger::expression::nutExpressionServices();
    start(true, false);
    // Has to follow `start`, since it dereferences `kernel_`. The order of the three emplacements
    // matters too: `lines_` dereferences both `answers_` and `miAnswers_`, and dereferencing an
    // empty optional is undefined.
    answers_.emplace(terminal::ConsoleAnswerSetup{cell_,
                                                  *kernel_->commandChannel,
                                                  debugger::target::nut::testing::registerText,
                                                  {&options_, kernel_->config},
                                                  {}});
    miAnswers_.emplace(
        terminal::MIAnswerSetup{cell_, consoleLock_, interaction::Interpreter::Console,
                                debugger::target::nut::testing::registerText, kernel_->config,
                                terminal::miRecordText(kernel_->config)});
    // The last callback reads the kernel's breakpoints each time it is called, not once here, so a
    // breakpoint inserted after `SetUp` is known to a later `commands` line.
    lines_.emplace(terminal::LineInterpreter{
        interaction::Interpreter::Console,
        cell_,
        *kernel_->commandChannel,
        std::make_shared<const interaction::interpreter::mi::MIDecoder>(kernel_->config),
        debugger::target::nut::testing::registerText,
        {nullptr, nullptr, terminal::responseCallbackMI(*miAnswers_, *answers_),
         [](const interaction::TokenNotification&) {}},
        stdout,
        {},
        {},
        [this] { return debugger::kernel::breakpoints(kernel_->driver).second; }});
  }

  // Carries out `line` as the console read loop does, the lines of a block
  // taken from `input`, and waits for the kernel: the error text, or what
  // the wait printed.
  std::string enter(const std::string& line, const std::string& input = "") {
    // Declared before `source`, which reads from its descriptor, and so destroyed after it. With
    // the default empty input there are no block lines to read.
    const terminal::testing::PipedInput piped(input);
    terminal::FdLineSource source(piped.fd(), stdout);
    // Incremented first, so the first line of a test gets token 101 and the second 102. The same
    // token goes to the interpreter and to the wait, which ties the wait to this line.
    const interaction::Token token = interaction::numToken(++consoleToken_);
    ::testing::internal::CaptureStdout();
    const auto outcome = terminal::executeMatch(
        *lines_, context_, token, terminal::lookupCommandLine(cell_, context_, line), line, source);
    // Only an accepted line is waited for; a refused one goes straight to its error text.
    if (outcome)
      terminal::awaitAccepting(*answers_, gate_, *kernel_->responseChannel, token);
    // Fetched on both paths: GoogleTest allows one stdout capture at a time, so one left open
    // would abort the next `enter`. For a refused line the printed text is dropped.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    return outcome ? printed : "error: " + outcome.error();
  }

  // Counts the commands in breakpoint 1's list, from a table read in one transaction. The result
  // is 0 both when the breakpoint is missing and when its list is empty.
  std::size_t attachedCommands() {
    const auto table = debugger::atomically([&](debugger::Transaction& tx) {
      return kernel_->driver.rendezvous->currentBreakpoints.read(tx);
    });
    const auto found = table.find(debugger::kernel::BPNo{1});
    return found == table.end() ? 0 : found->second.bpCommands.size();
  }

  // Declared ahead of the optionals built from it, so it is destroyed after them.
  terminal::StateCell cell_{
      terminal::newCmdState(std::make_shared<const terminal::ConsoleCommandTree>(), {})};
  std::mutex consoleLock_;
  terminal::MainThreadGate gate_;
  terminal::LookupContext context_{nullptr, common::Language::Assembly,
                                   terminal::testing::consoleTree()};
  std::optional<terminal::ConsoleAnswerSetup> answers_;
  std::optional<terminal::MIAnswerSetup> miAnswers_;
  std::optional<terminal::LineInterpreter> lines_;
  std::int64_t consoleToken_ = 100;
};

TEST_F(ConsoleLines, AnMICommandFromTheConsoleIsAnsweredInMIForm) {
  // The 5 belongs to the MI command inside the quotes and is what the answer carries, not the
  // console's own token 101.
  const std::string printed = enter("interpreter-exec mi \"5-break-insert LOOP\"");
  EXPECT_TRUE(printed.starts_with("5^done,bkpt={number=\"1\"")) << printed;
  EXPECT_EQ(printed.find("(gdb)"), std::string::npos) << printed;
}

TEST_F(ConsoleLines, ACommandsBlockReachesAKnownBreakpoint) {
  // No breakpoint exists yet, so the line is refused although a complete block is waiting in the
  // input.
  EXPECT_EQ(enter("commands 1", "info all-registers\nend\n"), "error: undefined breakpoint: 1");
  enter("interpreter-exec mi \"-break-insert LOOP\"");
  const std::string block = enter("commands 1", "info all-registers\n\nend\n");
  // One prompt for each line read: the command, the blank line and `end` give three. The
  // insertion's result is not checked above, but had it failed, this would be the
  // undefined-breakpoint error.
  EXPECT_EQ(block, "enter commands on separate lines, end with 'end' on the last line (no "
                   "quotes)\n> > > ");
  // The blank line adds nothing.
  EXPECT_EQ(attachedCommands(), 1u);
}

} // namespace
} // namespace console_line_test
} // namespace vornale::e2e
