// The kernel's frame moves and selection, disassembly, source directories,
// character sets and completion, on the real kernel with the simulator
// driver; the threads' frames are kept as the unwinder would keep them.

#include "command_executor_session.hpp"

#include "debugger/expression/encoding.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/auto_wrapper.hpp"
#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/parameter.hpp"
#include "debugger/kernel/search_path.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vornale::e2e {
namespace frame_selection_commands_test {
namespace {

namespace interaction = debugger::kernel::interaction;
namespace kernel = debugger::kernel;
namespace disassembler = debugger::kernel::disassembler;
using debugger::FrameId;
using debugger::expression::encodingUTF32;
using debugger::expression::encodingUTF8;
using debugger::expression::test::parsedText;
using interaction::Command;
using interaction::FrameSelectionSpec;
using interaction::Response;
using interaction::Silent;
using Strings = std::vector<std::string>;
using Charset = kernel::AutoWrapper<debugger::expression::Encoding>;

// Fixture that turns the kernel's answers and state into plain strings and lists, so that a test
// compares one value per step. Most helpers send a command and reduce its answer; selected()
// instead reads the thread map in a transaction, which lets a test check a move whose answer is
// only "Done".
class KernelViews : public CommandExecutor {
protected:
  // Numbers are unbanked code addresses.
  KernelViews() {
    // The cast to unsigned wraps a negative number: -1 would become the highest 64-bit address.
    // The nullopt is what leaves the address without a bank.
    addressConversion_.numberToCodeAddress = [](std::int64_t number) {
      return debugger::FullAddress{debugger::Address{static_cast<std::uint64_t>(number)},
                                   debugger::MemoryKind::Code, std::nullopt};
    };
  }

  // The selected frame of thread 1.
  std::int64_t selected() {
    // The lambda returns the map by value, so the entries read below stay valid once the
    // transaction has ended.
    const auto threads = debugger::atomically(
        [&](debugger::Transaction& tx) { return kernel_->driver.rendezvous->threadMap.read(tx); });
    // begin() is dereferenced without a check, so a thread must exist before this is called. Every
    // test that calls it adds a program first.
    const auto& context = threads.begin()->second._frameContext;
    // -1 means that the thread keeps no frames at all, which differs from frame 0 being selected.
    return context ? context->_activeFrame.value() : -1;
  }

  // The answer as "AtFrame n at address", "InfoFrame verbose n", "Done" or
  // the fixture's other texts.
  std::string frameAnswer(Command command) {
    const Response answer = answerOf(std::move(command));
    if (const auto* at = std::get_if<interaction::RespAtFrame>(&answer.response))
      return "AtFrame " + std::to_string(at->frameId.value()) + " at " +
             std::to_string(at->location.locAdr._address._unAddress);
    // The verbose flag is kept in the text because it is what tells the two descriptions apart:
    // the tests expect it from StackInfoFrame and not from a SelectFrame with an empty
    // specification.
    if (const auto* info = std::get_if<interaction::RespInfoFrame>(&answer.response))
      return std::string("InfoFrame ") + (info->verbose.verbose ? "verbose " : "") +
             std::to_string(info->frameId.value()) + " at " +
             std::to_string(info->frame.frameLocation.locAdr._address._unAddress);
    if (std::holds_alternative<interaction::RespDone>(answer.response))
      return "Done";
    if (const auto* error = std::get_if<interaction::ErrorMessage>(&answer.response))
      return "Error " + error->message;
    // An answer of another kind still becomes text, so a failed comparison prints the index of
    // what came.
    return "answer " + std::to_string(answer.index());
  }

  Strings directories() {
    const auto shown =
        answerAs<interaction::RespShowParameter>(interaction::Show{kernel::Directories{}});
    // An absent parameter gives an empty list, which no test expects, so it shows up as a failed
    // comparison and not as a read through an empty value.
    if (!shown.parameter)
      return {};
    // std::get throws if the kernel answers with a parameter of another kind, which fails the
    // test.
    return std::get<kernel::Directories>(*shown.parameter).value.directories;
  }

  std::vector<Charset> charsets() {
    const auto shown = answerAs<interaction::RespCharsets>(interaction::ShowCharset{});
    // The order is host, target, target wide; the expected lists in the character set test rely on
    // it.
    return {std::get<kernel::HostCharset>(shown.host).value,
            std::get<kernel::TargetCharset>(shown.target).value,
            std::get<kernel::TargetWideCharset>(shown.targetWide).value};
  }

  static interaction::DataDisassemble disassemble(const char* start, const char* end) {
    // Both ends are given as expression text and not as numbers. The mode's two flags come back in
    // the answer, where the tests read them as disModeSource (true) and disModeRawOpcodes (false).
    return interaction::DataDisassemble{
        std::make_shared<const disassembler::DisassembleRange>(
            disassembler::DisassembleRange{parsedText(start), parsedText(end)}),
        std::make_shared<const disassembler::DisassembleMode>(
            disassembler::DisassembleMode{true, false})};
  }
};

std::string charsetText(const Charset& charset) {
  return std::visit(
      [](const auto& wrapped) {
        using Kind = std::decay_t<decltype(wrapped)>;
        // Both alternatives keep the encoding in wrapperValue, so only the prefix depends on the
        // type. Without it, an automatic UTF-32 and an explicit one would read the same.
        return std::string(std::is_same_v<Kind, kernel::Auto<debugger::expression::Encoding>>
                               ? "Auto "
                               : "Explicit ") +
               wrapped.wrapperValue.encodingName;
      },
      static_cast<const std::variant<kernel::Auto<debugger::expression::Encoding>,
                                     kernel::Explicit<debugger::expression::Encoding>>&>(charset));
}

Strings charsetTexts(const std::vector<Charset>& charsets) {
  Strings texts;
  for (const Charset& charset : charsets)
    texts.push_back(charsetText(charset));
  return texts;
}

// Frames 0 to 2 at 0x100 to 0x102 (256 to 258), frame 1 selected.
TEST_F(KernelViews, FrameMovesStopAtTheEndsAndSilentMovesAnswerDone) {
  start(true, false);
  addProgram({onCore(threeFrames())});
  // Five up from frame 1 would be frame 6; the move stops at 2, the last one, and is answered as a
  // move, not as an error.
  EXPECT_EQ(frameAnswer(interaction::FrameMove{Silent{false}, 5}), "AtFrame 2 at 258");
  EXPECT_EQ(selected(), 2);
  // From frame 2, five down would be -3; the move stops at 0.
  EXPECT_EQ(frameAnswer(interaction::FrameMove{Silent{false}, -5}), "AtFrame 0 at 256");
  EXPECT_EQ(selected(), 0);
  // The silent answer does not tell where the move went, so the selection read next is the only
  // proof that it went from 0 to 1.
  EXPECT_EQ(frameAnswer(interaction::FrameMove{Silent{true}, 1}), "Done");
  EXPECT_EQ(selected(), 1);
}

// A frame or a function that is not there is refused and the selection
// stays.
TEST_F(KernelViews, SelectingByNumberOrFunctionOrDescribingTheSelection) {
  start(true, false);
  addProgram({onCore(threeFrames())});
  EXPECT_EQ(frameAnswer(interaction::SelectFrame{Silent{false}, FrameSelectionSpec{9, {}}}),
            "Error no such frame: 9");
  // Frame 1 exists, so this refusal comes from the function name alone: a valid number does not
  // make up for an unknown function.
  EXPECT_EQ(frameAnswer(interaction::SelectFrame{Silent{false}, FrameSelectionSpec{1, "nosuch"}}),
            "Error function not found among frames: nosuch");
  // Read after both refusals, and still the frame that threeFrames() selected.
  EXPECT_EQ(selected(), 1);
  EXPECT_EQ(frameAnswer(interaction::SelectFrame{Silent{false}, FrameSelectionSpec{0, {}}}),
            "AtFrame 0 at 256");
  // An empty specification selects nothing and describes the current frame. Silent does not
  // suppress that description, though it reduces the selection of frame 2 below to "Done".
  EXPECT_EQ(frameAnswer(interaction::SelectFrame{Silent{true}, FrameSelectionSpec{}}),
            "InfoFrame 0 at 256");
  EXPECT_EQ(selected(), 0);
  EXPECT_EQ(frameAnswer(interaction::SelectFrame{Silent{true}, FrameSelectionSpec{2, {}}}), "Done");
  EXPECT_EQ(frameAnswer(interaction::StackInfoFrame{FrameSelectionSpec{}}),
            "InfoFrame verbose 2 at 258");
  EXPECT_EQ(frameAnswer(interaction::SelectFrame{Silent{false}, FrameSelectionSpec{}}),
            "InfoFrame 2 at 258");
}

// A register write, whatever the register, leaves the stopped thread's
// kept frames behind the core's state: they are dropped and the thread's
// location is taken from the program counter (0 in the fresh calculator
// until a row writes it), the frames unwound afresh (without debug
// information, that location alone). A refused write keeps them, and so
// does a write while the thread runs. Each row starts from frames 0 to 2
// at 256 to 258, frame 1 selected.
TEST_F(KernelViews, ARegisterWriteDropsTheKeptFramesOfTheStoppedThread) {
  using Run = debugger::target::RunStateKind;
  // One row: the assignment to print, the run state the thread is put in first, and what is
  // expected afterwards. A selectedAfter of -1 is selected()'s value for dropped frames.
  struct Case {
    const char* assignment;
    Run runState;
    std::int64_t selectedAfter;
    std::string frameAfter;
  };
  // The rows share one kernel, and registers keep their values from row to row. Those that expect
  // address 0 must therefore stand before the rows that write $pc. The last row expects 49, which
  // is the 0x31 it writes, and shows that a thread at a breakpoint counts as stopped.
  const Case cases[] = {
      {"$stk[0] = 5", Run::Stopped, -1, "InfoFrame verbose 0 at 0"},
      {"$a = 1", Run::Stopped, -1, "InfoFrame verbose 0 at 0"},
      {"$st = 1", Run::Stopped, 1, "InfoFrame verbose 1 at 257"},
      // The running thread's frames are kept, and not shown while it runs.
      {"$pc = 0x30", Run::Running, 1, "Error Selected thread is running."},
      {"$pc = 0x31", Run::HitBreakpoint, -1, "InfoFrame verbose 0 at 49"},
  };
  // As the unwinder keeps them: each frame with the core's view.
  const auto framesWithViews = [] {
    debugger::FrameContext frames = threeFrames();
    // The reference is needed: a copy of each entry would leave the frames in the context without
    // their view.
    for (auto& [number, frame] : frames._frames)
      frame.frameView = debugger::target::nut::targetViewNut;
    return frames;
  };
  start(true, false);
  addProgram({onCore()});
  // Each row puts the run state and the frames back, since the row before may have dropped them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    debugger::atomically([&](debugger::Transaction& tx) {
      // The id is read in the same transaction that updates the thread, so both see the same map.
      const debugger::ThreadId id = kernel_->driver.rendezvous->threadMap.read(tx).begin()->first;
      debugger::target::updateThread(tx, kernel_->driver, id, [&](kernel::Thread thread) {
        thread.threadRunState = std::make_shared<const debugger::target::RunState>(c.runState);
        thread._frameContext = framesWithViews();
        return thread;
      });
    });
    (void)answerOf(interaction::Print{{}, parsedText(c.assignment)});
    // The kernel drops the frames after it has answered the write: the
    // answer of the next command comes once it has.
    (void)answerOf(interaction::NullCommand{});
    // Read before the info command is sent, so that it shows what the write alone left behind.
    EXPECT_EQ(selected(), c.selectedAfter);
    EXPECT_EQ(frameAnswer(interaction::StackInfoFrame{FrameSelectionSpec{}}), c.frameAfter);
  }
}

TEST_F(KernelViews, FrameCommandsNeedAThreadOnACore) {
  start(true, false);
  // No program is added here, unlike in the tests above. SelectFrame appears with a frame number
  // and with an empty specification, since the latter only describes and must be refused as well.
  const std::vector<Command> commands{
      interaction::FrameMove{Silent{false}, 1},
      interaction::SelectFrame{Silent{false}, FrameSelectionSpec{1, {}}},
      interaction::SelectFrame{Silent{false}, FrameSelectionSpec{}},
      interaction::StackInfoFrame{FrameSelectionSpec{}},
      interaction::StackInfoDepth{},
      interaction::StackListFrames{},
  };
  // The loop uses EXPECT, so one wrong answer does not hide the others; the command's name tells
  // which one failed.
  for (const Command& command : commands)
    EXPECT_EQ(run(command), Strings{"Error thread not bound to a core"})
        << interaction::commandName(command.index());
}

TEST_F(KernelViews, DirectoriesMergeToTheFrontOrReset) {
  start(true, false);
  // Merging builds on the list that the calls before it left, so the expectations below depend on
  // their order.
  const auto merge = [&](Strings given) {
    EXPECT_EQ(run(interaction::EnvironmentDirectory{false, kernel::SearchPath{given}}),
              Strings{"Done"});
    return directories();
  };
  // Resetting forgets the earlier merges: the given directories are put before the two defaults.
  const auto reset = [&](Strings given) {
    EXPECT_EQ(run(interaction::EnvironmentDirectory{true, kernel::SearchPath{given}}),
              Strings{"Done"});
    return directories();
  };
  EXPECT_EQ(directories(), (Strings{"$cdir", "$cwd"}));
  EXPECT_EQ(merge({"A", "B"}), (Strings{"A", "B", "$cdir", "$cwd"}));
  // B is already in the list, so it moves to the front and is not entered twice.
  EXPECT_EQ(merge({"B"}), (Strings{"B", "A", "$cdir", "$cwd"}));
  // The default entries move in the same way: $cwd leaves the end for the front.
  EXPECT_EQ(merge({"$cwd"}), (Strings{"$cwd", "B", "A", "$cdir"}));
  EXPECT_EQ(reset({"C"}), (Strings{"C", "$cdir", "$cwd"}));
  EXPECT_EQ(reset({}), (Strings{"$cdir", "$cwd"}));
  // A name given twice in one command is entered once.
  EXPECT_EQ(merge({"A", "A"}), (Strings{"A", "$cdir", "$cwd"}));
  // Names are compared as written: "a", "a/" and "A" stay three entries.
  EXPECT_EQ(merge({"a", "a/"}), (Strings{"a", "a/", "A", "$cdir", "$cwd"}));
}

TEST_F(KernelViews, DisassemblyFallsBackToTheLowestCore) {
  start(true, false);
  // The program's thread is given no core, so disassembly cannot take one from the thread.
  addProgram({{std::nullopt, std::nullopt}}, false);
  interaction::Token unknown;
  unknown.tokenThreadContext = {kernel::ThreadIdContext{debugger::ThreadId{7}}};
  interaction::Token coreless;
  coreless.tokenThreadContext = {kernel::ThreadIdContext{debugger::ThreadId{1}}};
  // A token without a thread and one naming the coreless thread 1 must both get an answer.
  for (const interaction::Token& token : {interaction::Token{}, coreless}) {
    const Response answer = answerOf(disassemble("0x100", "0x103"), token);
    const auto* lines = std::get_if<interaction::RespDisassembler>(&answer.response);
    // ASSERT and not EXPECT, because the lines after it read through the pointer.
    ASSERT_NE(lines, nullptr) << answer.index();
    // The end is left out.
    EXPECT_EQ(lines->lines.size(), 3u);
    EXPECT_TRUE(lines->mode->disModeSource);
  }
  // A thread that the program does not have is refused, as every command
  // refuses it.
  const Response refused = answerOf(disassemble("0x100", "0x103"), unknown);
  const auto* error = std::get_if<interaction::ErrorMessage>(&refused.response);
  ASSERT_NE(error, nullptr) << refused.index();
  EXPECT_EQ(error->message, "Invalid thread id: 7");
}

TEST_F(KernelViews, DisassemblyRefusalsAndAnEmptyRange) {
  start(false, false);
  EXPECT_EQ(run(disassemble("0x100", "0x102")),
            Strings{"Error no executable loaded (try 'exec-file <filename>')"});
  // The first kernel is released before start() is called a second time in this test.
  kernel_.reset();

  start(true, false);
  // The end is exclusive, so equal ends are a valid range with no lines and not an error. The mode
  // is still reported.
  const auto empty = answerAs<interaction::RespDisassembler>(disassemble("0x102", "0x102"));
  EXPECT_TRUE(empty.lines.empty());
  ASSERT_TRUE(empty.mode);
  EXPECT_TRUE(empty.mode->disModeSource);
  EXPECT_FALSE(empty.mode->disModeRawOpcodes);
  // Emptying the cores takes away the fallback too. It comes last because nothing here puts them
  // back, and the disassembly before it needs them.
  debugger::atomically([&](debugger::Transaction& tx) {
    kernel_->driver.rendezvous->cores.write(tx, debugger::target::Cores{});
  });
  EXPECT_EQ(run(disassemble("0x100", "0x102")), Strings{"Error no suitable core"});
}

TEST_F(KernelViews, PrettyPrintingIsAccepted) {
  start(true, false);
  EXPECT_EQ(run(interaction::EnablePrettyPrinting{}), Strings{"Done"});
}

TEST_F(KernelViews, CharacterSetsAreSetAndShownTogether) {
  start(true, false);
  EXPECT_EQ(charsetTexts(charsets()), (Strings{"Auto UTF-8", "Auto UTF-8", "Auto UTF-32"}));
  // One command sets all three, the wide set included.
  EXPECT_EQ(
      run(interaction::SetCharset{kernel::Explicit<debugger::expression::Encoding>{encodingUTF32}}),
      Strings{"Done"});
  EXPECT_EQ(charsetTexts(charsets()),
            (Strings{"Explicit UTF-32", "Explicit UTF-32", "Explicit UTF-32"}));
  // Going back to Auto with UTF-8 does not make the wide set UTF-8: it returns to its own default,
  // UTF-32.
  EXPECT_EQ(
      run(interaction::SetCharset{kernel::Auto<debugger::expression::Encoding>{encodingUTF8}}),
      Strings{"Done"});
  EXPECT_EQ(charsetTexts(charsets()), (Strings{"Auto UTF-8", "Auto UTF-8", "Auto UTF-32"}));
}

TEST_F(KernelViews, CompletionUsesTheLastCompleterAndInstallingAnswersNothing) {
  start(true, false);
  // Before a completer is installed, completion answers with an empty list and not with an error.
  EXPECT_TRUE(answerAs<interaction::RespComplete>(interaction::Complete{"inf"}).candidates.empty());
  send(interaction::SetCompleter{[](const std::string&) { return Strings{"first"}; }});
  send(interaction::SetCompleter{[](const std::string& text) {
    return Strings{text + "o", text + "erior"};
  }});
  // Neither installation is awaited, so this command's answer marks the point by which both have
  // been taken.
  const interaction::Token next = send(interaction::NullCommand{});
  const auto answers = awaitNumberedAnswers(2);
  // Both answers carry the last command's number. An answer to an installation would have come
  // first, under another number.
  EXPECT_EQ(answers, (std::vector<std::pair<std::int64_t, std::string>>{
                         {*next.tokenNumber, "Done"}, {*next.tokenNumber, "Accepting"}}));
  // The second completer appends to the text: "inf" gives "info" and "inferior". "first" would
  // mean that the replaced one was still in use.
  EXPECT_EQ(answerAs<interaction::RespComplete>(interaction::Complete{"inf"}).candidates,
            (Strings{"info", "inferior"}));
}

} // namespace
} // namespace frame_selection_commands_test
} // namespace vornale::e2e
