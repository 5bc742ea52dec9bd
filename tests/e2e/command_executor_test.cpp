// The command executor in the real kernel on the simulated HP-41: how a
// command finds its thread, core and frame or says why not, how run
// control selects its threads, settings changes and the fixed answers.

#include "command_executor_session.hpp"

#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/parameter.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "file/elf/execution_read.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace {

namespace kernel = debugger::kernel;
using namespace debugger::kernel::interaction;
using debugger::atomically;
using debugger::CoreId;
using debugger::FrameId;
using debugger::InferiorId;
using debugger::ThreadGroupId;
using debugger::ThreadId;
using debugger::Transaction;

// Only the contexts and the frame are filled in; the rest of the token keeps its defaults. An
// empty context list with a frame, as in `tokenWith({}, FrameId{5})`, names a frame but no thread,
// so the frame is looked up in the current thread.
Token tokenWith(std::vector<kernel::ThreadContext> contexts,
                std::optional<FrameId> frame = std::nullopt) {
  Token token;
  token.tokenThreadContext = std::move(contexts);
  token.tokenFrame = frame;
  return token;
}

// Expected in two situations: a command that needs a core frame on a thread with no core, and a
// thread whose core number is missing from the core table. The leading "Error " belongs to the
// text form in which the fixture gives answers, not to the kernel's message.
const std::string notBound = "Error thread not bound to a core";
// A command whose context names a thread that the program does not have is
// refused before it runs, whatever it is, with GDB's words.
const std::string unknownThread = "Error Invalid thread id: 9";

// The cases below fill this aggregate by position, so the order of the members is part of their
// meaning. The two flags have the same type: if they changed places, the tables would still
// compile but set up other situations.
struct ResolutionCase {
  std::string situation;
  // With false the target's configuration asks for a loaded program. No case sets `executable_`,
  // so that demand is never met there, even though the case adds a thread and makes it current.
  bool allowRunWithoutDebugee;
  std::vector<ThreadSpec> program; // empty: none
  // Whether the first thread added becomes the current one; without effect when `program` is
  // empty, since no thread is added then.
  bool current;
  // An empty token names neither thread nor frame, which leaves the command with the current
  // thread and its selected frame.
  Token token;
  Command command;
  std::string answer;
};

// The parameter comes in through `WithParamInterface` because the fixture already derives from
// `::testing::Test`; `TestWithParam` would bring in a second `Test` base.
class Resolution : public CommandExecutor, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(Resolution, AnswersWhatTheCommandWorksOnOrWhyNot) {
  const ResolutionCase& c = GetParam();
  // The kernel must run before threads are added, because `addProgram` works on the running
  // kernel's state.
  start(c.allowRunWithoutDebugee);
  // An empty list skips the call altogether, so the session has no process group either. That
  // separates "program not running" from "no current thread", where a program exists but none of
  // its threads is selected.
  if (!c.program.empty())
    addProgram(c.program, c.current);
  // The comparison with a vector of one text also fails when a command answers twice or not at
  // all. The situation is printed because the name of the case is only a number.
  EXPECT_EQ(run(c.command, c.token), std::vector<std::string>{c.answer}) << c.situation;
}

// The command picks the lookup under test, so one state can give different answers: for a thread
// without a core, `Print` answers with "core -" while `Registers` refuses. Locations are decimal:
// 66 is the stop address 0x0042, used while no frames are kept; 257 is 0x101, the selected frame 1
// of `threeFrames`; 258 is 0x102, frame 2 chosen by the token. A token frame thus wins over the
// selected one, and one outside the kept frames, 5 or -1, is an error rather than a fallback.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resolution,
    ::testing::Values(
        ResolutionCase{"nothing loaded, a program needed: thread",
                       false,
                       {onCore()},
                       true,
                       {},
                       Step{1},
                       "Error no executable loaded (try 'exec-file <filename>')"},
        ResolutionCase{"nothing loaded, a program needed: frame",
                       false,
                       {onCore()},
                       true,
                       {},
                       Print{},
                       "Text thread - core - loc -"},
        ResolutionCase{"no thread, no program",
                       true,
                       {},
                       false,
                       {},
                       Step{1},
                       "Error program not running, maybe you want to use the 'run' command to "
                       "start it?"},
        ResolutionCase{"a program, no current thread",
                       true,
                       {onCore()},
                       false,
                       {},
                       Step{1},
                       "Error no thread specified and no current thread"},
        ResolutionCase{"no current thread: frame",
                       true,
                       {onCore()},
                       false,
                       {},
                       Print{},
                       "Text thread - core - loc -"},
        ResolutionCase{"token thread 9 unknown: thread",
                       true,
                       {onCore()},
                       true,
                       tokenWith({kernel::ThreadIdContext{ThreadId{9}}}),
                       Step{1},
                       unknownThread},
        ResolutionCase{"token thread 9 unknown: core frame",
                       true,
                       {onCore()},
                       true,
                       tokenWith({kernel::ThreadIdContext{ThreadId{9}}}),
                       Registers{},
                       unknownThread},
        ResolutionCase{"thread without a core: frame",
                       true,
                       {ThreadSpec{}},
                       true,
                       {},
                       Print{},
                       "Text thread 1 core - loc -"},
        ResolutionCase{"thread without a core: core frame",
                       true,
                       {ThreadSpec{}},
                       true,
                       {},
                       Registers{},
                       notBound},
        ResolutionCase{"core missing from the table",
                       true,
                       {ThreadSpec{CoreId{7}, {}}},
                       true,
                       {},
                       Print{},
                       notBound},
        ResolutionCase{"token frame 5 of frames 0-2",
                       true,
                       {onCore(threeFrames())},
                       true,
                       tokenWith({}, FrameId{5}),
                       Print{},
                       "Error no such frame: 5"},
        ResolutionCase{"token frame -1",
                       true,
                       {onCore(threeFrames())},
                       true,
                       tokenWith({}, FrameId{-1}),
                       Registers{},
                       "Error no such frame: -1"},
        // Frame 0 of a stop is there before anything keeps the stop's frames.
        ResolutionCase{"token frame 0, no frames kept yet",
                       true,
                       {onCore()},
                       true,
                       tokenWith({}, FrameId{0}),
                       Print{},
                       "Text thread 1 core 0 context frame loc 66 driver view xcore 0"},
        ResolutionCase{"token frame 1, no frames kept yet",
                       true,
                       {onCore()},
                       true,
                       tokenWith({}, FrameId{1}),
                       Print{},
                       "Error no such frame: 1"},
        ResolutionCase{"token frame 2 of frames 0-2",
                       true,
                       {onCore(threeFrames())},
                       true,
                       tokenWith({}, FrameId{2}),
                       Registers{},
                       "Text thread 1 core 0 context frame loc 258 frame view xcore 0"},
        ResolutionCase{"the context's selected frame",
                       true,
                       {onCore(threeFrames())},
                       true,
                       {},
                       Print{},
                       "Text thread 1 core 0 context frame loc 257 frame view xcore 0"},
        ResolutionCase{"no frames kept yet",
                       true,
                       {onCore()},
                       true,
                       {},
                       Registers{},
                       "Text thread 1 core 0 context frame loc 66 driver view xcore 0"},
        ResolutionCase{"group entry before a thread entry",
                       true,
                       {onCore(), onCore()},
                       true,
                       tokenWith({kernel::ThreadGroupContext{ThreadGroupId{1}},
                                  kernel::ThreadIdContext{ThreadId{2}}}),
                       Step{1},
                       "Text thread 2"},
        ResolutionCase{"group and inferior entries only",
                       true,
                       {onCore(), onCore()},
                       true,
                       tokenWith({kernel::ThreadGroupContext{ThreadGroupId{1}},
                                  kernel::InferiorContext{InferiorId{1}}}),
                       Step{1},
                       "Text thread 1"}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and wants them
      // unique, which the situation texts with their spaces and colons are not. A case inserted in
      // the middle renumbers those after it.
      return "Case" + std::to_string(info.index);
    });

// Filled by position as well. `all` goes into `Continue`, and `contexts` into the token sent with
// it.
struct SelectionCase {
  std::string situation;
  // True makes the selection ignore the contexts: the first case names group 4, which does not
  // exist, and still gets all four threads.
  bool all;
  // The first entry decides here: group 1 followed by thread 3 selects threads 1 and 2. This
  // differs from the lookup of a single thread for `Step`, which passes over a group entry and
  // takes the thread entry behind it.
  std::vector<kernel::ThreadContext> contexts;
  std::string answer;
};

class Selection : public CommandExecutor, public ::testing::WithParamInterface<SelectionCase> {};

// Threads 1 and 2 in group 1 (inferior 1), thread 3 in group 2 (inferior
// 2), thread 4 in group 3 (inferior 3), which gets group 2 as a sub-group.
TEST_P(Selection, SelectsInAscendingThreadOrder) {
  const SelectionCase& c = GetParam();
  start();
  // Each call makes one group, and thread numbers run on across the calls, so the order of the
  // three calls fixes the numbers that the cases expect. The later calls pass false, which leaves
  // thread 1 current.
  addProgram({onCore(), onCore()});
  addProgram({onCore()}, false);
  addProgram({onCore()}, false);
  // The group must exist by now, since `at` throws for an unknown key. Group 2 stays a group of
  // its own besides being a sub-group: inferior 2 still selects thread 3 alone, while group 3
  // selects its own thread 4 and thread 3 from the sub-group, answered as [3,4] and not parent
  // first.
  atomically([&](Transaction& tx) {
    kernel_->driver.rendezvous->threadGroups.modify(tx, [](kernel::ThreadGroups groups) {
      groups.at(ThreadGroupId{3}).threadGroupThreadGroups.push_back(ThreadGroupId{2});
      return groups;
    });
  });
  EXPECT_EQ(run(Continue{c.all}, tokenWith(c.contexts)), std::vector<std::string>{c.answer})
      << c.situation;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Selection,
    ::testing::Values(
        SelectionCase{"all, whatever the context",
                      true,
                      {kernel::ThreadGroupContext{ThreadGroupId{4}}},
                      "Text [1,2,3,4]"},
        SelectionCase{"empty context", false, {}, "Text [1,2,3,4]"},
        SelectionCase{"thread 2", false, {kernel::ThreadIdContext{ThreadId{2}}}, "Text [2]"},
        SelectionCase{"thread 9", false, {kernel::ThreadIdContext{ThreadId{9}}}, unknownThread},
        SelectionCase{"group 4",
                      false,
                      {kernel::ThreadGroupContext{ThreadGroupId{4}}},
                      "Error no such thread group: 4"},
        SelectionCase{"inferior 2", false, {kernel::InferiorContext{InferiorId{2}}}, "Text [3]"},
        SelectionCase{"inferior 9",
                      false,
                      {kernel::InferiorContext{InferiorId{9}}},
                      "Error no such inferior: i9"},
        SelectionCase{"group with a sub-group",
                      false,
                      {kernel::ThreadGroupContext{ThreadGroupId{3}}},
                      "Text [3,4]"},
        SelectionCase{
            "group entry, then thread entry",
            false,
            {kernel::ThreadGroupContext{ThreadGroupId{1}}, kernel::ThreadIdContext{ThreadId{3}}},
            "Text [1,2]"}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) {
      return "Case" + std::to_string(info.index);
    });

// Only one program is added here, so inferior 2, which the cases above can select, is missing. The
// last command shows that the two refusals leave the selection intact: an empty context still
// gives both threads.
TEST_F(CommandExecutor, SelectionOfThreadNineAmongTwoAndOfAMissingInferior) {
  start();
  addProgram({onCore(), onCore()});
  EXPECT_EQ(run(Continue{false}, tokenWith({kernel::ThreadIdContext{ThreadId{9}}})),
            std::vector<std::string>{unknownThread});
  EXPECT_EQ(run(Continue{false}, tokenWith({kernel::InferiorContext{InferiorId{2}}})),
            std::vector<std::string>{"Error no such inferior: i2"});
  EXPECT_EQ(run(Continue{false}), std::vector<std::string>{"Text [1,2]"});
}

TEST_F(CommandExecutor, SetAnswersAndTheNextCommandSeesTheNewState) {
  start();
  EXPECT_EQ(run(Set{kernel::PageHeight{24}}), std::vector<std::string>{"Done"});
  // The 0 only says which setting is asked for; the answer is the stored 24.
  EXPECT_EQ(run(Show{kernel::PageHeight{0}}), std::vector<std::string>{"Text 24"});
  EXPECT_EQ(run(Set{kernel::Interpreter{Interpreter::MI}}),
            std::vector<std::string>{"Error interpreter not allowed to change"});
  // The setting still reads console after the refused change, although both the refused command
  // and this one carry MI.
  EXPECT_EQ(run(Show{kernel::Interpreter{Interpreter::MI}}),
            std::vector<std::string>{"Text console"});
}

TEST_F(CommandExecutor, TheSessionsOwnExecutorChangesSettingsAndShowsThem) {
  // The second argument leaves the probes out of the dispatch table, so the answer comes as "Show
  // 24" from the session's own handler and not as the probe's "Text 24".
  start(true, false);
  EXPECT_EQ(run(Set{kernel::PageHeight{24}}), std::vector<std::string>{"Done"});
  EXPECT_EQ(run(Show{kernel::PageHeight{0}}), std::vector<std::string>{"Show 24"});
}

TEST_F(CommandExecutor, FeaturesAreTheSameWithOrWithoutAProgram) {
  start();
  // One answer carries the whole list, joined with commas, so the order of the features is checked
  // too.
  const std::vector<std::string> features{
      "Features thread-info,frozen-varobjs,pending-breakpoints"};
  const std::vector<std::string> targetFeatures{"TargetFeatures async"};
  EXPECT_EQ(run(ListFeatures{}), features);
  EXPECT_EQ(run(ListTargetFeatures{}), targetFeatures);
  addProgram({onCore()});
  EXPECT_EQ(run(ListFeatures{}), features);
  EXPECT_EQ(run(ListTargetFeatures{}), targetFeatures);
}

TEST_F(CommandExecutor, AWrappedCommandsAnswerIsWrappedAndItsMarkerIsNot) {
  start();
  // The inner command is held through a shared pointer, as a command cannot contain another one by
  // value. The two callbacks do nothing, because the test reads the wrapped answers from the
  // kernel's channel. `run` insists on the plain marker after the answer, so a wrapped marker
  // would fail the test.
  const auto wrapped = [](Command inner) {
    return WrapCommand{Interpreter::MI, [](const TokenResponse&) {},
                       [](const TokenNotification&) {},
                       std::make_shared<const Command>(std::move(inner))};
  };
  EXPECT_EQ(run(wrapped(Set{kernel::PageHeight{3}})), std::vector<std::string>{"Wrapped Done"});
  EXPECT_EQ(run(wrapped(Echo{"x"})), std::vector<std::string>{"Wrapped Text x"});
}

TEST_F(CommandExecutor, CommandsThatNeverReachTheKernelAreInternalErrorsAndTheSessionGoesOn) {
  start();
  // This is a complete wrapped command that becomes the inner command of another one in the last
  // case below.
  const auto nested = std::make_shared<const Command>(
      WrapCommand{Interpreter::MI, {}, {}, std::make_shared<const Command>(Echo{"x"})});
  const std::vector<std::pair<Command, std::string>> cases{
      {EndMarker{},
       "Error internal error: handleCommand: EndMarker closes a queued block and never reaches "
       "the kernel"},
      {InterpreterExec{Interpreter::Console, "echo"},
       "Error internal error: handleCommand: InterpreterExec is run by its interpreter and never "
       "reaches the kernel"},
      // Through the outer command's answer callback, as its answers go.
      {WrapCommand{Interpreter::Console, {}, {}, nested},
       "Wrapped Error internal error: handleCommand: a WrapCommand inside a WrapCommand"},
  };
  // All cases share one session, so each also shows that the error before it did not end the
  // kernel's loop. `run` needs the marker after every answer, errors included.
  for (const auto& [command, answer] : cases)
    EXPECT_EQ(run(command), std::vector<std::string>{answer});
  EXPECT_EQ(run(Set{kernel::PageHeight{5}}), std::vector<std::string>{"Done"});
}

// A program whose .debug_info cannot be read is loaded at the session's
// start; the user sees the load's warning as console output, and the
// program's symbols serve.
TEST_F(CommandExecutor, AStartProgramWithAnUnreadableSectionLoadsWithAWarning) {
  // The program is linked intact first and damaged afterwards, so that the unit length is the only
  // thing wrong with it.
  linkOnePageProgram(dir_,
                     "        .section HEADER1\n        .con 7\n        .con 0\n"
                     "        .section Code1\nSTART:  rtn\n",
                     DebugInformation::With);
  // The intact file is read only to learn where `.debug_info` lies and how long it is.
  const auto program = file::elf::readProgram(
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut()),
      (dir_ / "prog.elf").string());
  // It must be an assertion that ends the test: the lines below dereference the result.
  ASSERT_TRUE(program) << program.error();
  // `info` refers into `program`, which keeps the contents as first read; its offset and size stay
  // usable after the file is rewritten.
  const auto& info = program->debugSections.at(".debug_info").front();
  // Four bytes replace four, so no offset in the file moves. The new length stays below
  // 0xfffffff0, where DWARF's reserved values begin, and so still reads as an ordinary 32-bit
  // length.
  std::string bytes = dir_.read("prog.elf");
  // The unit_length, big-endian, made 0x7fffffff: 0x7fffffff - 8 bytes
  // follow the version-5 header, of which the section holds its size - 12.
  bytes.replace(info.sh_offset, 4, std::string("\x7f\xff\xff\xff", 4));
  dir_.write("prog.elf", bytes);
  // Must be set before `start`, because the session loads this program before its first command.
  executable_ = (dir_ / "prog.elf").string();
  start();
  // Waiting for this answer also makes sure that the load is over, so its warning has been posted
  // by the time the notifications are taken.
  EXPECT_EQ(run(Set{kernel::PageHeight{5}}), std::vector<std::string>{"Done"});

  const auto notifications = atomically([&](Transaction& tx) {
    return debugger::target::test_support::takeAll<Notification>(tx, *kernel_->notificationChannel,
                                                                 NotifyStopLogging{});
  });
  std::vector<std::string> console;
  // Other kinds of notification are passed over; only console output is compared, and it must be
  // the warning alone.
  for (const auto& [token, notification] : notifications)
    if (const auto* output = std::get_if<StreamOutput>(&notification.notification))
      console.push_back(output->text);
  // The header takes 12 bytes, 4 of them the length field itself, which does not count itself;
  // hence the 8. For a section of 100 bytes the unit would need 2147483639 bytes after its header
  // and finds 88, which leaves 2147483551 past the end.
  const std::uint64_t past = 0x7fffffff - 8 - (info.sh_data.size() - 12);
  // The warning names the resolved path, so the expected text goes through `canonical`; a scratch
  // directory reached through a symbolic link would not match otherwise.
  EXPECT_EQ(console,
            std::vector<std::string>{"warning: cannot read debug info for " +
                                     std::filesystem::canonical(*executable_).string() +
                                     ": in .debug_info: the unit at offset 0 of .debug_info runs " +
                                     std::to_string(past) + " bytes past the end of the section"});
}

} // namespace
} // namespace vornale::e2e
