// The stack listings run by the session's own executor on the simulated
// HP-41, with a thread whose three frames are known: the frame ranges, the
// answers without debug information, and the frames of a backtrace.

#include "command_executor_session.hpp"

#include "debugger/kernel/interaction/response.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace stack_listing_test {
namespace {

using namespace debugger::kernel::interaction;
using debugger::FrameId;

// Joins the levels in the map's own order and ignores what is listed under them: an empty map
// gives "[]", levels 0, 1 and 2 give "[0,1,2]". A template, since the answers keep different lists
// per frame.
template <typename Map> std::string levels(const Map& frames) {
  std::string text;
  for (const auto& [level, listed] : frames)
    text += (text.empty() ? "" : ",") + std::to_string(level.value());
  return "[" + text + "]";
}

// "Error text", "Variables kind n", "Values kind n" (n entries), "Frames
// [levels] kind" with every frame's list empty, "Stack [levels] [levels]"
// (the listed frames, then those with variables), or the answer's number.
std::string describe(const Response& answer) {
  if (const auto* error = std::get_if<ErrorMessage>(&answer.response))
    return "Error " + error->message;
  if (const auto* listed = std::get_if<RespVariables>(&answer.response))
    return "Variables " + std::string(variablesKindText(listed->kind)) + " " +
           std::to_string(listed->variables.size());
  if (const auto* listed = std::get_if<RespVariableValues>(&answer.response))
    return "Values " + std::string(variablesKindText(listed->kind)) + " " +
           std::to_string(listed->variables.size());
  // Generic, because the two frame answers below hold different element types. It is true for an
  // answer without frames too, so the levels in the text have to be compared as well.
  const auto allEmpty = [](const auto& frames) {
    for (const auto& [level, listed] : frames)
      if (!listed.empty())
        return false;
    return true;
  };
  if (const auto* frames = std::get_if<RespFrameVariables>(&answer.response))
    return "Frames " + levels(frames->frames) + " " + std::string(variablesKindText(frames->kind)) +
           (allEmpty(frames->frames) ? "" : " with entries");
  if (const auto* frames = std::get_if<RespFrameVariableValues>(&answer.response))
    return "Frames " + levels(frames->frames) + " " + std::string(variablesKindText(frames->kind)) +
           (allEmpty(frames->frames) ? "" : " with entries");
  if (const auto* stack = std::get_if<RespStackFrames>(&answer.response)) {
    // The two bracketed lists come from different members of the answer, so a backtrace that lists
    // frames but carries no variables shows as "Stack [0,1,2] []".
    std::string text = "Stack " + levels(stack->frameContext._frames) + " [";
    bool first = true;
    for (const auto& [level, variables] : stack->frames) {
      text += (first ? "" : ",") + std::to_string(level.value()) +
              (std::get<1>(variables).empty() ? "" : " with entries");
      first = false;
    }
    return text + "]";
  }
  // An unexpected kind of answer still becomes a text, so the comparison fails with the variant's
  // index in its message.
  return "answer " + std::to_string(answer.index());
}

// The thread has its three frames, but no program is loaded for debug information; the refusals
// and the empty lists expected below rest on that.
class StackListings : public CommandExecutor {
protected:
  void SetUp() override {
    start(true, false);
    addProgram({onCore(threeFrames())});
  }

  std::string ask(Command command) { return describe(answerOf(std::move(command))); }

  // Passing std::nullopt as the range asks for all frames.
  std::string arguments(PrintValues values, std::optional<FrameRange> range, bool skip = false) {
    return ask(StackListArguments{values, SkipUnavailable{skip}, range});
  }
};

// Without debug information the answer depends on the values asked for: names alone are refused
// with an error, while a request with values succeeds with zero entries. Skipping unavailable
// variables changes neither result.
TEST_F(StackListings, LocalsAndVariablesWithoutDebugInfo) {
  const auto variables = [&](bool withArguments, PrintValues values, bool skip = false) {
    return ask(StackListVariables{IncludeArguments{withArguments}, values, SkipUnavailable{skip}});
  };
  EXPECT_EQ(variables(false, PrintValues::NoValues), "Error cannot show locals without debug info");
  EXPECT_EQ(variables(true, PrintValues::NoValues),
            "Error cannot show variables without debug info");
  EXPECT_EQ(variables(true, PrintValues::NoValues, true),
            "Error cannot show variables without debug info");
  EXPECT_EQ(variables(false, PrintValues::AllValues), "Values locals 0");
  EXPECT_EQ(variables(true, PrintValues::SimpleValues), "Values variables 0");
  EXPECT_EQ(variables(true, PrintValues::AllValues, true), "Values variables 0");
}

// The levels are 0 to 2. An end past the last frame is cut, so (1,100) lists 1 and 2. A start past
// it is an error, and that wins over a reversed range: (5,2) reports missing frames, while (2,1),
// whose start exists, is a bad range. A negative start is bad too.
TEST_F(StackListings, ArgumentsOfEveryFrameOfTheRange) {
  EXPECT_EQ(arguments(PrintValues::AllValues, FrameRange{0, 0}), "Frames [0] stack-args");
  EXPECT_EQ(arguments(PrintValues::AllValues, FrameRange{1, 100}), "Frames [1,2] stack-args");
  EXPECT_EQ(arguments(PrintValues::SimpleValues, std::nullopt), "Frames [0,1,2] stack-args");
  EXPECT_EQ(arguments(PrintValues::AllValues, FrameRange{5, 2}),
            "Error not enough frames in stack");
  EXPECT_EQ(arguments(PrintValues::AllValues, FrameRange{2, 1}), "Error bad frame range: (2,1)");
  EXPECT_EQ(arguments(PrintValues::NoValues, FrameRange{-1, 3}), "Error bad frame range: (-1,3)");
  // One refusal however many frames there are.
  EXPECT_EQ(arguments(PrintValues::NoValues, std::nullopt),
            "Error cannot show stack-args without debug info");
}

// A backtrace that is not full lists its frames but has no variable map entries. A full one has an
// entry per listed frame, empty here for lack of debug information. Range (3,4) starts one past
// the last level, 2, and is refused.
TEST_F(StackListings, TheMachineInterfacesFramesCarryNoVariables) {
  EXPECT_EQ(ask(StackListFrames{Full{false}, std::nullopt}), "Stack [0,1,2] []");
  EXPECT_EQ(ask(StackListFrames{Full{false}, FrameRange{1, 1}}), "Stack [1] []");
  EXPECT_EQ(ask(StackListFrames{Full{true}, FrameRange{0, 0}}), "Stack [0] [0]");
  EXPECT_EQ(ask(StackListFrames{Full{true}, std::nullopt}), "Stack [0,1,2] [0,1,2]");
  EXPECT_EQ(ask(StackListFrames{Full{true}, FrameRange{3, 4}}), "Error not enough frames in stack");
}

// Uses the session without adding a program, so no thread has frames to list.
class StackListingsWithoutProgram : public CommandExecutor {};

// The missing core is reported for all three commands with the same text, ahead of any complaint
// about frames or debug information.
TEST_F(StackListingsWithoutProgram, ListingsNeedAThreadOnACore) {
  start(true, false);
  const std::vector<Command> commands{
      StackListVariables{IncludeArguments{true}, PrintValues::AllValues, {}},
      StackListArguments{PrintValues::AllValues, {}, std::nullopt},
      StackListFrames{Full{true}, std::nullopt},
  };
  for (const Command& command : commands)
    EXPECT_EQ(describe(answerOf(command)), "Error thread not bound to a core");
}

} // namespace
} // namespace stack_listing_test
} // namespace vornale::e2e
