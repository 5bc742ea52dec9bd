// The frame, stack-depth, source-file and register-list commands in the
// real kernel on the simulated HP-41: threads stopped at a location without
// debug information, and threads whose kept frames are 0 to 4.

#include "command_executor_session.hpp"

#include "debugger/expression/data.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/nut/step_functions.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "object/nut/instruction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace frame_commands_test {
namespace {

namespace kernel = debugger::kernel;
namespace nut = debugger::target::nut;
using namespace debugger::kernel::interaction;
using debugger::FrameId;
using debugger::ThreadId;
using translator::target::nut::Reg;

// Sends stack, source-file and register-list commands to the kernel and compares the answers as
// text, mostly as a list of exactly one, so an extra answer fails too. The frame tests put a
// thread on a core with either no given frames or five made-up ones. The register tests work out
// the expected numbers from the core's own register view, plain registers first and array elements
// after them. Listing changed registers updates the values that the next such listing compares
// with, so the order of those calls matters.
std::vector<std::string> one(std::string answer) { return {std::move(answer)}; }

// Frames 0 to 4, frame 0 selected.
debugger::FrameContext fiveFrames() {
  // Each frame gets its own location, 0x200 plus its number, so frame 3 is at 0x203; the remaining
  // fields are left empty.
  debugger::FrameContext context{FrameId{0}, {}};
  for (std::int64_t n = 0; n < 5; ++n)
    context._frames.emplace(FrameId{n},
                            debugger::Frame{debugger::target::test_support::at(0x200 + n), nullptr,
                                            std::nullopt, std::nullopt, std::nullopt});
  return context;
}

// Names the thread a command is meant for, so a test can address one other than the default.
Token onThread(std::int64_t thread) {
  Token token;
  token.tokenThreadContext = {kernel::ThreadIdContext{ThreadId{thread}}};
  return token;
}

const DisplayFormatter hexadecimal = [](const CharMapping&) {
  return WordFormatter{Format::FormatHexadecimal, formatHexadecimal};
};

class FrameCommands : public CommandExecutor {};

TEST_F(FrameCommands, AThreadStoppedWithoutDebugInformationHasOneFrame) {
  start();
  // Asked before a program is added, and again at the end with a thread present: the answer is the
  // same.
  EXPECT_EQ(run(FileListExecSourceFile{}), one("Error no current source file"));
  addProgram({onCore()});
  EXPECT_EQ(run(StackInfoDepth{}), one("Depth 1"));
  EXPECT_EQ(run(StackListFrames{Full{}, FrameRange{0, 0}}), one("Text frames 0"));
  // The thread has frame 0 only, so a range starting at 5 is refused.
  EXPECT_EQ(run(StackListFrames{Full{}, FrameRange{5, 7}}),
            one("Error not enough frames in stack"));
  EXPECT_EQ(run(FileListExecSourceFiles{}), one("SourceFiles none"));
  EXPECT_EQ(run(FileListExecSourceFile{}), one("Error no current source file"));
}

TEST_F(FrameCommands, RangesOfKeptFrames) {
  start();
  addProgram({onCore(fiveFrames())});
  // An upper bound past the last frame is cut, so (2,100) gives 2,3,4. A start beyond the last
  // frame is reported before reversed bounds are: (5,2) lacks frames, while (3,1) is a bad range.
  const std::vector<std::pair<FrameRange, std::string>> cases = {
      {{2, 100}, "Text frames 2,3,4"},
      {{0, 2000000000}, "Text frames 0,1,2,3,4"},
      {{5, 7}, "Error not enough frames in stack"},
      {{5, 2}, "Error not enough frames in stack"},
      {{3, 1}, "Error bad frame range: (3,1)"},
      {{-1, 3}, "Error bad frame range: (-1,3)"},
  };
  for (const auto& [range, answer] : cases)
    EXPECT_EQ(run(StackListFrames{Full{}, range}), one(answer))
        << range.first << "," << range.second;
}

TEST_F(FrameCommands, DepthCountsEveryFrameUpToTheMaximumAsked) {
  start();
  addProgram({onCore(fiveFrames())});
  EXPECT_EQ(run(StackInfoDepth{}), one("Depth 5"));
  EXPECT_EQ(run(StackInfoDepth{2}), one("Depth 2"));
  EXPECT_EQ(run(StackInfoDepth{9}), one("Depth 5"));
  // A maximum of 0 means no limit, unlike 2, which cuts the depth to 2.
  EXPECT_EQ(run(StackInfoDepth{0}), one("Depth 5"));
}

TEST_F(FrameCommands, AThreadWithoutALocationIsRefusedBeforeAnyUnwinding) {
  start();
  addProgram({onCore()});
  // Clears only the thread's location; the thread stays on its core, so the error comes from the
  // missing location.
  debugger::atomically([&](debugger::Transaction& tx) {
    debugger::target::updateThread(tx, kernel_->driver, ThreadId{1}, [](kernel::Thread thread) {
      thread.threadLocation = nullptr;
      return thread;
    });
  });
  EXPECT_EQ(run(StackInfoDepth{}), one("Error no current location for thread"));
  EXPECT_EQ(run(StackInfoFrame{}), one("Error no current location for thread"));
}

TEST_F(FrameCommands, FrameInformationOfTheSelectedFrame) {
  start();
  debugger::FrameContext frames = fiveFrames();
  // Frame 3 is selected so that answers using the selection differ from those using frame 0.
  frames._activeFrame = FrameId{3};
  addProgram({onCore(frames)});
  EXPECT_EQ(run(StackInfoFrame{}), one("InfoFrame verbose 3"));
  EXPECT_EQ(run(SelectFrame{Silent{}, {}}), one("InfoFrame 3"));
  // A level in the command takes precedence over the selected frame.
  EXPECT_EQ(run(StackInfoFrame{{1, std::nullopt}}), one("InfoFrame verbose 1"));
  EXPECT_EQ(run(StackInfoFrame{{7, std::nullopt}}), one("Error no such frame: 7"));
  EXPECT_EQ(run(StackInfoFrame{{std::nullopt, "f"}}),
            one("Error function not found among frames: f"));
}

class RegisterLists : public CommandExecutor {
protected:
  void SetUp() override {
    start();
    // Thread 1 is on the core; the second has none, for the refusal test.
    addProgram({onCore(), ThreadSpec{std::nullopt, std::nullopt}});
  }
  debugger::frame::TargetView view() const { return nut::targetViewNut(core_); }
  // A register's position in this list is its number in the commands.
  std::vector<std::string> plainNames() const {
    std::vector<std::string> names;
    const auto plain = view().registerValues();
    for (const auto& [reg, value] : *plain)
      names.emplace_back(translator::target::nut::regText(reg.treg));
    return names;
  }
  // Counts up to the wanted register, so the third one has number 2. If it is absent the test
  // fails and -1 comes back.
  std::int64_t numberOf(Reg wanted) const {
    std::int64_t number = 0;
    const auto plain = view().registerValues();
    for (const auto& [reg, value] : *plain) {
      if (reg.treg == wanted)
        return number;
      ++number;
    }
    ADD_FAILURE() << "no such register";
    return -1;
  }
  std::string joined(const std::vector<std::string>& texts) const {
    std::string text;
    for (const std::string& item : texts)
      text += (text.empty() ? "" : ",") + item;
    return text;
  }
};

// Every number that has a value has its name: the plain registers, then
// each array element with its suffix.
TEST_F(RegisterLists, EveryValueNumberHasItsNameAndANumberBeyondIsRefused) {
  std::vector<std::string> names = plainNames();
  // The tests index names[2], so at least three plain registers are needed.
  ASSERT_GE(names.size(), 3u);
  const std::vector<std::string> plain = names;
  const auto arrays = view().registerArrays();
  for (const auto& array : *arrays)
    for (const auto& [index, value] : array._valueArray)
      names.push_back(std::string(translator::target::nut::regText(array._arrayRegister.treg)) +
                      array._suffixPrinter(index));
  // Without array elements the numbering past the plain registers would go untested.
  ASSERT_GT(names.size(), plain.size());
  EXPECT_EQ(run(ListRegisterNames{}), one("Names " + joined(names)));
  const auto last = static_cast<std::int64_t>(names.size() - 1);
  // Names come back in the order asked, repeats included.
  EXPECT_EQ(run(ListRegisterNames{{2, 0, last, 2}}),
            one("Names " + joined({names[2], names[0], names.back(), names[2]})));
  // One bad number refuses the whole list, as {0, 999} shows.
  for (const Command& beyond :
       {Command{ListRegisterNames{{last + 1}}}, Command{ListRegisterNames{{0, 999}}},
        Command{ListRegisterValues{hexadecimal, {last + 1}}}})
    EXPECT_EQ(run(beyond), one("Error bad register number"));
}

TEST_F(RegisterLists, ValuesComeInAscendingNumberWithArrayElementsAfterThePlainOnes) {
  const std::vector<std::string> names = plainNames();
  // Unlike names, values are sorted and repeats dropped: 2, 0, 2 gives 0 and 2.
  EXPECT_EQ(run(ListRegisterValues{hexadecimal, {2, 0, 2}}),
            one("Values 0:" + names[0] + ",2:" + names[2]));
  std::vector<std::string> all;
  // The counter runs on into the arrays; after three plain registers the first element would be
  // number 3.
  std::int64_t number = 0;
  for (const std::string& name : names)
    all.push_back(std::to_string(number++) + ":" + name);
  const auto arrays = view().registerArrays();
  for (const auto& array : *arrays)
    for (const auto& [index, value] : array._valueArray)
      all.push_back(std::to_string(number++) + ":" +
                    std::string(translator::target::nut::regText(array._arrayRegister.treg)) +
                    array._suffixPrinter(index));
  ASSERT_GT(all.size(), names.size());
  EXPECT_EQ(run(ListRegisterValues{hexadecimal, {}}), one("Values " + joined(all)));
}

TEST_F(RegisterLists, ChangedRegistersSinceTheLastListing) {
  // With no earlier listing to compare with, every register counts as changed.
  const std::vector<std::string> first = run(ListChangedRegisters{});
  ASSERT_EQ(first.size(), 1u);
  std::vector<std::string> every;
  const std::int64_t count = static_cast<std::int64_t>(plainNames().size()) + [&] {
    std::int64_t elements = 0;
    const auto arrays = view().registerArrays();
    for (const auto& array : *arrays)
      elements += static_cast<std::int64_t>(array._valueArray.size());
    return elements;
  }();
  for (std::int64_t n = 0; n < count; ++n)
    every.push_back(std::to_string(n));
  EXPECT_EQ(first, one("Changed " + joined(every)));
  // The listing before stored the values, so nothing is left to report.
  EXPECT_EQ(run(ListChangedRegisters{}), one("Changed "));

  auto a = *view().registerValue({Reg::Reg_A, std::nullopt});
  auto& integral = std::get<debugger::expression::IntegralValue<Reg, debugger::expression::DQT>>(a);
  // Flipping bits with a nonzero mask changes the value whatever it was; 0 would become 0x123.
  integral.integer ^= 0x123;
  ASSERT_TRUE(view().setRegisterValue({Reg::Reg_A, std::nullopt}, a));
  EXPECT_EQ(run(ListChangedRegisters{}), one("Changed " + std::to_string(numberOf(Reg::Reg_A))));
  EXPECT_EQ(run(ListChangedRegisters{}), one("Changed "));
}

TEST_F(RegisterLists, AnInstructionStepChangesTheProgramCounter) {
  ASSERT_EQ(run(ListChangedRegisters{}).size(), 1u);
  // Steps the core state directly, without a kernel command, so the listing must notice the change
  // by comparing values.
  core_.coreStateVar->modify([](const debugger::target::CoreState& state) {
    return debugger::target::nut::stepNut(state).first;
  });
  const std::vector<std::string> changed = run(ListChangedRegisters{});
  ASSERT_EQ(changed.size(), 1u);
  const std::string pc = std::to_string(numberOf(Reg::PC));
  // Commas at both ends let a whole number be searched for: 1 is found in ",1,12," but not in
  // ",12,".
  const std::string numbers = "," + changed.front().substr(std::string("Changed ").size()) + ",";
  EXPECT_NE(numbers, ",,");
  EXPECT_NE(numbers.find("," + pc + ","), std::string::npos) << changed.front();
}

TEST_F(RegisterLists, AThreadWithoutACoreIsRefusedAndTheLatestValuesStay) {
  // Stores the values that the last listing is compared with.
  EXPECT_EQ(run(ListChangedRegisters{}).size(), 1u);
  for (const Command& command :
       {Command{ListRegisterNames{}}, Command{ListRegisterValues{hexadecimal, {}}},
        Command{ListChangedRegisters{}}})
    EXPECT_EQ(run(command, onThread(2)), one("Error thread not bound to a core"));
  // An empty list shows that the refused commands neither cleared nor replaced the stored values.
  EXPECT_EQ(run(ListChangedRegisters{}), one("Changed "));
}

} // namespace
} // namespace frame_commands_test
} // namespace vornale::e2e
