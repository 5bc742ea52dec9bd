// The branch-coverage plug-in on the real kernel with the simulator driver
// and tests/fixtures/branch_coverage/loop.s, which gorvel assembles and
// morkin links with debug information: activation and its refusals, the
// hits of a running program, the report through the console command and
// deactivation.

#include "command_executor_session.hpp"
#include "run_program.hpp"

#include "common/overloaded.hpp"
#include "debugger/console/commands.hpp"
#include "debugger/console/match.hpp"
#include "debugger/console/response.hpp"
#include "debugger/expression/evaluation/services.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/mi/notification.hpp"
#include "debugger/plugins/branch_coverage/branch_coverage.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/terminal/added_commands.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace vornale::e2e {
namespace branch_coverage_test {
namespace {

namespace console = debugger::kernel::interaction::interpreter::console;
namespace mi = debugger::kernel::interaction::interpreter::mi;
namespace interaction = debugger::kernel::interaction;
namespace kernel = debugger::kernel;
namespace target = debugger::target;
namespace lua = debugger::lua;
using namespace std::chrono_literals;
using debugger::FullAddress;
using interaction::Command;
using interaction::Response;
using kernel::BPNo;
using Strings = std::vector<std::string>;

// Compared with the owner recorded in each breakpoint's callback, which is how the plug-in's
// breakpoints are told from those a test sets itself.
const char* const pluginName = "branch-coverage";
// Serves both as the line typed at the console and as the full name under which the plug-in adds
// its command, so commandAdded() can compare the two directly.
const char* const showResult = "plug-in branch-coverage show-result";

// Reads the whole file unformatted, so blanks and line ends survive. That matters because the
// expected reports name source lines by number. A file that does not open gives an empty string.
std::string fixture() {
  std::ifstream file(fixturePath("branch_coverage/loop.s"));
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The callback of the first breakpoint in the table.
std::shared_ptr<const lua::BreakpointCallBack> firstCallBack(target::Rendezvous& rendezvous) {
  // The table is read in one transaction into a local copy, so it cannot change between the test
  // for empty and the access to its first entry.
  const auto table = debugger::atomically(
      [&](debugger::Transaction& tx) { return rendezvous.currentBreakpoints.read(tx); });
  // The shared pointer keeps the callback alive after its breakpoint has left the table. An empty
  // table gives null.
  return table.empty() ? nullptr : table.begin()->second.bpCallBack;
}

// Drives the plug-in through console lines. type() looks a line up, runs it in the kernel and then
// collects the notifications it caused; added_ and notifications_ carry their effect to the next
// lookup and to report(). A test that changes adjustDriver_ must do so before startWith(), which
// starts the kernel.
class BranchCoverage : public CommandExecutor {
protected:
  // Starts the debugger with the plug-in dormant, the program given loaded
  // (none: no program) and, when asked, one thread on the core.
  void startWith(std::optional<std::string> source, bool thread = true) {
    // The program is linked before the kernel starts, and with debug information, which the
    // plug-in needs to find branches. Without a source, executable_ is left as it was.
    if (source) {
      linkOnePageProgram(dir_, *source, DebugInformation::With);
      executable_ = (dir_ / "prog.elf").string();
    }
    // The expression services and the plug-in list are filled in before start(), so that the
    // plug-in is known, though not active, from the beginning.
    services_.load.expressions = debugger::expression::nutExpressionServices();
    plugins_ = {debugger::plugin::branch_coverage::branchCoveragePlugin()};
    start(true, false);
    // Built from the running kernel's configuration, hence after start(). The last argument hands
    // the tree back unchanged: commands that plug-ins add are not put in here but on each lookup
    // in consoleLine().
    tree_ = std::make_unique<console::ConsoleCommandTree>(
        console::consoleCommands(debugger::expression::nutRegisterDescription(), kernel_->config,
                                 true, [](console::ConsoleCommandTree tree) { return tree; }));
    if (thread)
      addProgram({onCore()});
    // What start-up posted is taken and dropped, so that notifications_ and added_ begin with what
    // the test itself causes.
    target::test_support::takeNotifications(kernel_->driver);
  }

  // The console line as the front end reads it: the kernel's command, or
  // the lookup's failure.
  std::expected<Command, std::string> consoleLine(const std::string& line) {
    // The tree is extended afresh for each line because added_ changes with activation and
    // deactivation. Once the report command has left added_, typing it fails in the lookup.
    const console::ConsoleCommandTree tree =
        interaction::terminal::extendCommandTree(kernel_->config, *tree_, added_).tree;
    auto match = console::matchCommand(nullptr, common::Language::Assembly, line, false, tree);
    if (!match)
      return std::unexpected(match.error());
    // A match can succeed and still carry no command; that too counts as a failed lookup, so the
    // dereference below is always valid.
    if (!match->matchedCommand)
      return std::unexpected("no command: " + line);
    return *match->matchedCommand;
  }

  // The answers of a console line; the lookup's failure as "Refused text".
  Strings type(const std::string& line) {
    auto command = consoleLine(line);
    // The prefix keeps a line that failed in the lookup apart from one the kernel turned down,
    // whose answer begins with "Error ". A refused line never reaches the kernel, and no
    // notifications are collected for it.
    if (!command)
      return {"Refused " + command.error()};
    const Strings answers = run(std::move(*command));
    // Collected only after the command has answered, so that commandAdded() and the next lookup
    // already see the commands it added or removed. The texts returned here are dropped, but
    // notifications_ still holds them.
    collectNotifications();
    return answers;
  }

  // Reads the notifications: the added commands they announce are kept,
  // the console texts they carry returned.
  Strings collectNotifications() {
    // Holds the texts of this call only, whereas notifications_ grows until report() clears it.
    Strings texts;
    for (const auto& [token, posted] : target::test_support::takeNotifications(kernel_->driver)) {
      notifications_.push_back(posted);
      // A new command is put in front of those already known. A reconfiguration replaces the whole
      // list, which is how a deactivated plug-in's command disappears. Notifications of other
      // kinds are kept in notifications_ but have no further effect.
      std::visit(
          common::overloaded{
              [&](const interaction::NotifyNewCommand& added) {
                added_.insert(added_.begin(), added.command);
              },
              [&](const interaction::NotifyReconfigureCommands& all) { added_ = all.commands; },
              [&](const interaction::StreamOutputOnlyText& text) { texts.push_back(text.text); },
              [](const auto&) {}},
          posted.notification);
    }
    return texts;
  }

  // The report's lines, each with its line end.
  Strings report() {
    // Lines are gathered from notifications_, not from the command's answer, which is just "Done":
    // the report travels as console text beside it.
    EXPECT_EQ(type(showResult), Strings{"Done"});
    Strings lines;
    for (const interaction::Notification& posted : notifications_)
      if (const auto* text = std::get_if<interaction::StreamOutputOnlyText>(&posted.notification))
        lines.push_back(text->text);
    // Without this a second report in the same test would return the first one's lines as well.
    notifications_.clear();
    return lines;
  }

  // Returns a copy of the table as it is now, so a loop over it stays valid while callbacks delete
  // breakpoints.
  interaction::BreakpointTable breakpoints() {
    return target::getCurrentBreakpoints(kernel_->driver);
  }

  // The breakpoints the plug-in owns, in number order, by address.
  std::vector<std::uint64_t> pluginBreakpoints() {
    // The remainder by 0x1000 leaves the word within the page, so a breakpoint at word 5 gives 5
    // wherever the linker put the page. The callback pointer is tested before its owner, since a
    // breakpoint set by breakAt() need not have a callback.
    std::vector<std::uint64_t> addresses;
    for (const auto& [id, breakpoint] : breakpoints())
      if (breakpoint.bpCallBack &&
          breakpoint.bpCallBack->owner == lua::CallBackOwner{lua::PluginOwner{pluginName}})
        addresses.push_back(breakpoint.bpAddress->_address._unAddress % 0x1000);
    return addresses;
  }

  // Reflects the notifications collected so far. type() brings them up to date after each command
  // that it runs.
  bool commandAdded() {
    for (const interaction::AddedCommand& command : added_)
      if (command.name == showResult)
        return true;
    return false;
  }

  // Puts both lists into one string for comparison, names parted by commas: one dormant plug-in
  // gives "active [] dormant [branch-coverage]".
  std::string pluginList() {
    const auto listed = answerAs<interaction::RespPlugins>(interaction::PluginList{});
    const auto names = [](const std::vector<std::string>& all) {
      std::string text;
      for (const std::string& name : all)
        text += (text.empty() ? "" : ",") + name;
      return "[" + text + "]";
    };
    return "active " + names(listed.active) + " dormant " + names(listed.dormant);
  }

  // Waits for an answer that passes the test; false when none came in
  // time.
  bool awaitAnswer(const std::function<bool(const Response&)>& test,
                   std::chrono::seconds time = 30s) {
    const std::vector<Response> answers =
        answersUntil(test, std::chrono::duration_cast<std::chrono::milliseconds>(time));
    // The last answer is tested once more because the wait may also end by running out of time,
    // with unrelated answers or none at all collected.
    return !answers.empty() && test(answers.back());
  }

  static bool accepting(const Response& answer) {
    // The marker also comes with its flag off, so its presence alone is not enough.
    const auto* marker = std::get_if<interaction::AcceptingCommands>(&answer.response);
    return marker && marker->accepting;
  }

  static bool stopReport(const Response& answer) {
    // The stop is not a response of its own: it arrives as a notification wrapped in one, so two
    // layers have to be opened.
    const auto* wrapped = std::get_if<interaction::WrappedNotification>(&answer.response);
    return wrapped &&
           std::holds_alternative<interaction::AsyncStopped>(wrapped->notification.notification);
  }

  // Waits until the program's thread has stopped.
  void awaitStopped() {
    // Polls the thread map itself, so that a test goes on only when the kernel's own record says
    // the thread has stopped. The steady clock keeps the deadline unaffected by changes of the
    // system time.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto threads = debugger::atomically([&](debugger::Transaction& tx) {
        return kernel_->driver.rendezvous->threadMap.read(tx);
      });
      // Exactly one thread is expected. Its run state is optional and is tested before it is read;
      // a thread without one counts as not yet stopped.
      if (threads.size() == 1 && threads.begin()->second.threadRunState &&
          *threads.begin()->second.threadRunState ==
              target::RunState(target::RunStateKind::Stopped))
        return;
      std::this_thread::sleep_for(2ms);
    }
    // Records the failure without ending the test, so the caller carries on after the ten seconds.
    ADD_FAILURE() << "the program did not stop";
  }

  // Starts the program and interrupts it soon after: the calculator, which
  // runs from address 0, is then still on its way through the empty pages
  // below the program's.
  void runAndInterrupt() {
    // The steps must keep this order: the interrupt is sent only after the kernel has answered
    // that the program runs, and the helper returns only once commands are accepted again and the
    // thread is stopped.
    send(interaction::Run{"", {}, false});
    ASSERT_TRUE(awaitAnswer([](const Response& answer) {
      return std::holds_alternative<interaction::RespRunning>(answer.response);
    }));
    std::this_thread::sleep_for(100ms);
    send(interaction::Interrupt{true});
    ASSERT_TRUE(awaitAnswer(accepting));
    awaitStopped();
  }

  // Continues until the program stops at a breakpoint.
  void continueToStop() {
    send(interaction::Continue{true});
    // The stop report is required. As an assertion in a helper it leaves only this function, not
    // the test that called it.
    ASSERT_TRUE(awaitAnswer(stopReport)) << "no stop";
    // The result is ignored on purpose of the flow: the marker is given two seconds, but its
    // absence is no failure, and awaitStopped() decides.
    awaitAnswer(accepting, 2s);
    awaitStopped();
  }

  void breakAt(const char* symbol) {
    // answerAs names the response expected, so the breakpoint is set by the time this returns.
    // Breakpoints are numbered in the order of setting, which matters to tests that check numbers.
    answerAs<interaction::RespBreakpoint>(
        interaction::Break{{},
                           std::make_shared<const debugger::LocationDesc>(debugger::LocationDesc{
                               debugger::SymbolLocation{common::intern(symbol)}}),
                           {}});
  }

  // Sets the carry flag of the core.
  void carry(bool set) {
    core_.coreStateVar->update([&](debugger::target::nut::NutState& state) { state._carry = set; });
  }

  // Every plug-in breakpoint hit once with the carry set and once without,
  // as the run control would call their callback.
  void hitEveryBranchBothWays() {
    // Both carry values are needed to cover a branch. With the carry set goc jumps and gonc falls
    // through; with it clear they swap, so after two rounds each has shown both outcomes.
    for (const bool set : {true, false}) {
      carry(set);
      // The table is read anew in each round, and the loop runs over a copy, so a callback may
      // remove its own breakpoint during the hit.
      for (const auto& [id, breakpoint] : breakpoints()) {
        if (breakpoint.bpCallBack) {
          // The callback must answer false: recording a branch never halts the program.
          EXPECT_FALSE(breakpoint.bpCallBack->shouldStop(
              core_, debugger::basicLocation(*breakpoint.bpAddress), id, [] { return false; }));
        }
      }
    }
  }

  // The commands known without any plug-in; consoleLine() extends a copy and leaves this one as it
  // is.
  std::unique_ptr<console::ConsoleCommandTree> tree_;
  std::vector<interaction::AddedCommand> added_;
  std::vector<interaction::Notification> notifications_;
};

TEST_F(BranchCoverage, IsDormantFromStartUp) {
  startWith(std::nullopt);
  EXPECT_EQ(pluginList(), "active [] dormant [branch-coverage]");
}

TEST_F(BranchCoverage, RefusesASessionWithoutDebugInformation) {
  startWith(std::nullopt);
  EXPECT_EQ(type("plug-in activate branch-coverage"),
            Strings{"Error no suitable debug info available"});
  EXPECT_TRUE(breakpoints().empty());
  EXPECT_FALSE(commandAdded());
}

TEST_F(BranchCoverage, RefusesADriverThatCannotTellBranchesFirst) {
  // Done before startWith(). The session has no program either, yet the answer concerns the
  // driver, so this check comes before the one for debug information.
  adjustDriver_ = [](target::Driver& driver) { driver.branchWillTake.reset(); };
  startWith(std::nullopt);
  EXPECT_EQ(type("plug-in activate branch-coverage"),
            Strings{"Error internal error: target need branchWillTake defined"});
}

TEST_F(BranchCoverage, RefusesAContextWithoutCore) {
  // No thread is added by startWith(), because the next line adds one that has no core. The
  // program and its debug information are present, which leaves the missing core as the reason for
  // the refusal.
  startWith(fixture(), false);
  addProgram({ThreadSpec{std::nullopt, std::nullopt}});
  EXPECT_EQ(type("plug-in activate branch-coverage"),
            Strings{"Error cannot obtain the core context"});
  EXPECT_TRUE(breakpoints().empty());
}

TEST_F(BranchCoverage, RefusesAProgramWithoutConditionalBranches) {
  // This program is linked with debug information too, so the refusal is about its instructions.
  startWith(std::string(plainProgram));
  EXPECT_EQ(type("plug-in activate branch-coverage"),
            Strings{"Error cannot find any branch instructions to instrument"});
  EXPECT_TRUE(breakpoints().empty());
  EXPECT_FALSE(commandAdded());
}

// The branches are at words 3 (goc), 5 (gonc) and 7 (rtnc) of the page;
// the line information lists them from the last. The code's sequence ends
// at the rtnc, its last instruction, which is instrumented like the others.
TEST_F(BranchCoverage, PutsAPluginBreakpointOnEveryConditionalBranch) {
  startWith(fixture());
  EXPECT_EQ(type("plug-in activate branch-coverage"), Strings{"Done"});
  // Breakpoint numbers rise while addresses fall, because the branches are taken from the last:
  // word 7 comes first, then 5, then 3.
  EXPECT_EQ(pluginBreakpoints(), (std::vector<std::uint64_t>{7, 5, 3}));
  EXPECT_TRUE(commandAdded());
  EXPECT_EQ(pluginList(), "active [branch-coverage] dormant []");
  EXPECT_EQ(type("plug-in activate branch-coverage"),
            Strings{R"(Error plug-in "branch-coverage" is already active)"});
  // The refused second activation must not place a second set of breakpoints.
  EXPECT_EQ(pluginBreakpoints().size(), 3u);
  EXPECT_EQ(report(),
            (Strings{"prog.s:8: not executed at all\n", "prog.s:10: not executed at all\n",
                     "prog.s:12: not executed at all\n"}));
}

// The driver's fetch, its answer changed by `change` (given the word of
// the page); the callback of the activation's breakpoints and the address
// of the latest fetch are kept.
class FailingFetch : public BranchCoverage {
protected:
  using Fetched =
      std::expected<std::pair<FullAddress, std::optional<target::Instruction>>, std::string>;

  void changeFetch(std::function<Fetched(std::uint64_t, Fetched)> change) {
    adjustDriver_ = [this, change = std::move(change)](target::Driver& driver) {
      // The driver's own fetch is captured by value before the member is replaced; calling the
      // member from inside the wrapper would call the wrapper again.
      driver.fetchInstruction = [this, change, fetch = driver.fetchInstruction,
                                 rendezvous = driver.rendezvous](const target::Core& core,
                                                                 const FullAddress& address) {
        // Taken during the fetch because a failed activation leaves the table empty, and the
        // callback could not be found there afterwards.
        callBack_ = firstCallBack(*rendezvous);
        // Stored before `change` runs, since that may throw and the address is needed after the
        // failure.
        failedAt_ = address;
        return change(address._address._unAddress % 0x1000, fetch(core, address));
      };
    };
    // Comes last, as the driver is adjusted during start-up. A test that calls changeFetch()
    // therefore does not call startWith() itself.
    startWith(fixture());
  }

  // A hit through the kept callback answers at once, without a stop.
  void expectHitsGiveUp() {
    ASSERT_TRUE(callBack_);
    // The hit runs on a thread of its own, so that a callback still waiting for the outcome of the
    // failed activation shows up as a timeout.
    auto answer = std::async(std::launch::async, [&] {
      return callBack_->shouldStop(core_, debugger::basicLocation(failedAt_), BPNo{2},
                                   [] { return false; });
    });
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(answer.get());
  }

  std::shared_ptr<const lua::BreakpointCallBack> callBack_;
  FullAddress failedAt_;
};

TEST_F(FailingFetch, AnUndecodableBranchLeavesNoBreakpointBehind) {
  changeFetch([](std::uint64_t word, Fetched fetched) {
    // The fetch still succeeds but yields no instruction, which differs from the failing fetch in
    // the next test. Word 5 is the middle branch, with a good one on either side.
    if (word == 5)
      fetched->second.reset();
    return fetched;
  });
  EXPECT_EQ(type("plug-in activate branch-coverage"), Strings{"Error illegal instruction"});
  // Activation is all or nothing: the branches at 7 and 3 decode well, yet they keep no
  // breakpoint.
  EXPECT_TRUE(breakpoints().empty());
  EXPECT_FALSE(commandAdded());
  expectHitsGiveUp();
  EXPECT_EQ(pluginList(), "active [] dormant [branch-coverage]");
}

TEST_F(FailingFetch, OfTwoFailingBranchesTheEarlierInTheListIsAnswered) {
  changeFetch([](std::uint64_t word, Fetched fetched) -> Fetched {
    if (word == 5)
      return std::unexpected(std::string("no word at 5"));
    if (word == 3)
      return std::unexpected(std::string("no word at 3"));
    return fetched;
  });
  // The list runs 7, 5, 3, so word 5 comes before word 3 although its address is higher.
  EXPECT_EQ(type("plug-in activate branch-coverage"), Strings{"Error no word at 5"});
  EXPECT_TRUE(breakpoints().empty());
  EXPECT_FALSE(commandAdded());
}

TEST_F(FailingFetch, AFailureRaisedDuringInstrumentationLeavesNoBreakpointBehind) {
  changeFetch([](std::uint64_t word, Fetched fetched) {
    // An exception, unlike an error value, leaves the fetch without any result; it must still end
    // as an answer and undo the breakpoints.
    if (word == 5)
      throw std::runtime_error("the core went away");
    return fetched;
  });
  const Strings answer = type("plug-in activate branch-coverage");
  // Fatal, because front() below needs an element.
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_NE(answer.front().find("the core went away"), std::string::npos) << answer.front();
  EXPECT_TRUE(breakpoints().empty());
  expectHitsGiveUp();
}

TEST_F(BranchCoverage, ARunningProgramRecordsItsBranchesWithoutStopping) {
  startWith(fixture(), false);
  // Activation needs a thread with a core, so the program must be running and interrupted first.
  // startWith() is told to add no thread because the run creates it.
  runAndInterrupt();
  ASSERT_EQ(type("plug-in activate branch-coverage"), Strings{"Done"});
  breakAt("LOOP");
  // LOOP once after the goc, then again after the gonc.
  continueToStop();
  continueToStop();
  // Each line names the outcome still missing. The goc only fell through, so it was never taken;
  // the gonc only jumped back to LOOP, so its fall through is open; the rtnc was not reached.
  const Strings expected{"prog.s:8: conditional not taken\n",
                         "prog.s:10: fall through not covered\n",
                         "prog.s:12: not executed at all\n"};
  EXPECT_EQ(report(), expected);
  // Asking twice gives the same lines, so reporting does not reset what was recorded.
  EXPECT_EQ(report(), expected);
  // A branch with one outcome seen keeps its breakpoint, as the other can still come.
  EXPECT_EQ(pluginBreakpoints().size(), 3u);
}

TEST_F(BranchCoverage, ACoveredBranchLosesItsBreakpointAndLeavesTheReport) {
  startWith(fixture());
  ASSERT_EQ(type("plug-in activate branch-coverage"), Strings{"Done"});
  hitEveryBranchBothWays();
  EXPECT_TRUE(pluginBreakpoints().empty());
  EXPECT_EQ(report(), Strings{});
}

TEST_F(BranchCoverage, TheReportTakesNoArguments) {
  startWith(fixture());
  ASSERT_EQ(type("plug-in activate branch-coverage"), Strings{"Done"});
  EXPECT_EQ(type(std::string(showResult) + " x"),
            Strings{"Refused unexpected extra characters after command: x"});
  // type() returns before collecting when the lookup fails, so this call looks for any report text
  // that might have been posted all the same.
  EXPECT_EQ(collectNotifications(), Strings{});
}

TEST_F(BranchCoverage, TheReportLinesAreConsoleLinesAndMachineInterfaceStreamRecords) {
  startWith(fixture());
  ASSERT_EQ(type("plug-in activate branch-coverage"), Strings{"Done"});
  // Typed directly because report() keeps just the texts and clears notifications_, while the
  // conversions below need whole notifications.
  EXPECT_EQ(type(showResult), Strings{"Done"});
  std::vector<interaction::Notification> lines;
  for (const interaction::Notification& posted : notifications_)
    if (std::holds_alternative<interaction::StreamOutputOnlyText>(posted.notification))
      lines.push_back(posted);
  ASSERT_EQ(lines.size(), 3u);
  const auto machineInterface = mi::notificationMI(kernel_->config, lines.back());
  ASSERT_TRUE(machineInterface);
  // In the raw string the \n is a backslash and a letter, as the machine interface escapes line
  // ends. The console text below holds a real line end.
  EXPECT_EQ(mi::show(*machineInterface), R"(~"prog.s:12: not executed at all\n")");
  const interaction::TextReturn onConsole =
      console::notificationConsole(&options_, kernel_->config, lines.back());
  // The text brings its own line end, so the console must not add another.
  ASSERT_TRUE(std::holds_alternative<interaction::TextNoNewline>(onConsole));
  EXPECT_EQ(std::get<interaction::TextNoNewline>(onConsole).text,
            "prog.s:12: not executed at all\n");
}

TEST_F(BranchCoverage, DeactivationRemovesTheCommandAndThePluginsBreakpointsOnly) {
  startWith(fixture());
  // Set before activation, so it gets number 1 and the plug-in's breakpoints follow it.
  breakAt("START");
  ASSERT_EQ(type("plug-in activate branch-coverage"), Strings{"Done"});
  ASSERT_TRUE(commandAdded());
  EXPECT_EQ(type("plug-in deactivate branch-coverage"), Strings{"Done"});
  EXPECT_FALSE(commandAdded());
  EXPECT_TRUE(std::any_of(notifications_.begin(), notifications_.end(), [](const auto& posted) {
    return std::holds_alternative<interaction::NotifyReconfigureCommands>(posted.notification);
  }));
  EXPECT_TRUE(pluginBreakpoints().empty());
  EXPECT_EQ(breakpoints().size(), 1u);
  EXPECT_TRUE(breakpoints().contains(BPNo{1}));
  // rfind with position 0 tests for a prefix. The command is gone from the tree, so the line fails
  // in the lookup.
  EXPECT_EQ(type(showResult).front().rfind("Refused ", 0), 0u);
  EXPECT_EQ(type("plug-in deactivate branch-coverage"),
            Strings{R"(Error plug-in "branch-coverage" is not active)"});
  EXPECT_EQ(pluginList(), "active [] dormant [branch-coverage]");
}

TEST_F(BranchCoverage, ActivatingAgainStartsAfresh) {
  startWith(fixture());
  ASSERT_EQ(type("plug-in activate branch-coverage"), Strings{"Done"});
  carry(false);
  hitEveryBranchBothWays();
  ASSERT_EQ(type("plug-in deactivate branch-coverage"), Strings{"Done"});
  ASSERT_EQ(type("plug-in activate branch-coverage"), Strings{"Done"});
  std::vector<std::int64_t> numbers;
  for (const auto& [id, breakpoint] : breakpoints())
    numbers.push_back(std::get<BPNo>(id).number);
  // The first activation used numbers 1 to 3. They are not given out again although those
  // breakpoints are gone, so the second starts at 4.
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{4, 5, 6}));
  // All branches had been covered before the deactivation; that record does not carry over into
  // the new activation.
  EXPECT_EQ(report(),
            (Strings{"prog.s:8: not executed at all\n", "prog.s:10: not executed at all\n",
                     "prog.s:12: not executed at all\n"}));
}

} // namespace
} // namespace branch_coverage_test
} // namespace vornale::e2e
