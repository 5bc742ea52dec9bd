/*
 * Exercises the descriptors that turn argument text into commands, together with the help text and
 * the repeat rule of a command. The descriptor tests build a descriptor, run its stored parser
 * through one helper and compare either the resulting command or the exact error text. For added
 * commands the callback and the completer give fixed, recognisable answers, so a test can tell
 * that the descriptor carries the very ones it was given.
 */
#include "debugger/kernel/interaction/command_desc.hpp"

#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/target/description.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace vornale::debugger::kernel::interaction {
namespace command_desc_test {
namespace {

// Runs the stored parser with null debug information, C as the language and no formatter, so that
// the outcome depends on the argument text alone.
std::expected<Command, std::string> parse(const CommandDesc& desc, std::string_view argument) {
  return desc.cdParser(nullptr, common::Language::C, std::nullopt, argument);
}

TEST(NoArgs, BlankArgumentGivesTheCommand) {
  const CommandDesc desc = noArgs(Quit{3});
  EXPECT_FALSE(desc.cdFormatter);
  EXPECT_FALSE(desc.cdCompleter);
  // White space means more than the ASCII blanks: the no-break space U+00A0 and the em space
  // U+2003 must be accepted too.
  for (std::string_view argument : {"", "   ", "\t\n\v\f\r", "\u00a0\u2003\u00a0\u2003"}) {
    const auto result = parse(desc, argument);
    ASSERT_TRUE(result) << argument;
    EXPECT_EQ(std::get<Quit>(result->command).status, 3);
  }
}

TEST(NoArgs, ExtraCharactersAreRefusedWithTheTextAsReceived) {
  const CommandDesc desc = noArgs(Version{});
  // The argument is quoted untrimmed, so for " x" the message has two blanks after the colon, one
  // from the fixed text and one from the argument. The line separator U+2028 does not count as
  // white space and is refused even when it stands alone.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" x", "unexpected extra characters after command:  x"},
      {"x", "unexpected extra characters after command: x"},
      {"\u2003 x y ", "unexpected extra characters after command: \u2003 x y "},
      {"\u2028", "unexpected extra characters after command: \u2028"},
  };
  for (const auto& [argument, error] : cases) {
    const auto result = parse(desc, argument);
    ASSERT_FALSE(result) << argument;
    EXPECT_EQ(result.error(), error);
  }
}

TEST(NoArgs, IgnoresDebugInfoLanguageAndFormatter) {
  const CommandDesc desc = noArgs(Registers{});
  // A formatter is passed although the descriptor declares no modifier, and the language differs
  // from the helper's; neither may change the result.
  const DisplayFormatter formatter = [](const CharMapping&) {
    return WordFormatter{Format::FormatHexadecimal, formatHexadecimal};
  };
  const auto result = desc.cdParser(nullptr, common::Language::RPN, formatter, " ");
  ASSERT_TRUE(result);
  EXPECT_TRUE(std::holds_alternative<Registers>(result->command));
}

// ---- Descriptors of added commands ------------------------------------------

const target::DebuggerConfig& config() {
  // Static, so that the reference handed to a descriptor stays valid for as long as the descriptor
  // uses it.
  static const target::DebuggerConfig config{};
  return config;
}

// A callback that answers with an error naming its arguments' count.
CallBack countingCallBack() {
  return [](const std::shared_ptr<const lua::KeptLuaState>&, const EnvironmentDirectories&,
            const std::vector<lua::CommandArgument>& arguments,
            const std::function<bool()>&) -> CallBackResult {
    // The count travels in the error text, which a test reads with error() without having to build
    // a successful result.
    return std::unexpected(std::to_string(arguments.size()) + " arguments");
  };
}

CompletionFunction offeringCompleter() {
  return [](const std::string&, const std::string&) {
    return std::pair<std::string, std::vector<Completion>>{"", {{"x.lua", "x.lua", true}}};
  };
}

// The command described, or the error text.
std::string described(const CommandDesc& desc, std::string_view argument) {
  const auto result = parse(desc, argument);
  return result ? testing::describe(*result) : "error: " + result.error();
}

TEST(CommandArgument, WithoutKindTakesNoArgument) {
  // A completer is passed in, yet the descriptor must come out without one because there is no
  // argument to complete.
  const CommandDesc desc =
      commandArgument(config(), std::nullopt, countingCallBack(), offeringCompleter());
  EXPECT_FALSE(desc.cdFormatter);
  EXPECT_FALSE(desc.cdCompleter);
  EXPECT_EQ(described(desc, " "), "DoCallBack []");
  EXPECT_EQ(described(desc, " x"), "error: unexpected extra characters after command:  x");
  const auto command = parse(desc, "");
  ASSERT_TRUE(command);
  const auto& callBack = std::get<DoCallBack>(command->command);
  // The callback ignores the null state and the empty environment, so it can be called directly;
  // its answer shows that the stored callback is the one passed in.
  EXPECT_EQ(callBack.callBack(nullptr, {}, {}, {}).error(), "0 arguments");
}

TEST(CommandArgument, RawPassesTheTextWithoutBlanksAtItsEnds) {
  const CommandDesc desc =
      commandArgument(config(), ArgKind::ArgKindRaw, countingCallBack(), offeringCompleter());
  EXPECT_FALSE(desc.cdFormatter);
  EXPECT_FALSE(desc.cdCompleter);
  // Inner blanks stay, and a blank argument still gives one empty string rather than no argument.
  // A lone quote is ordinary text here. U+2028 is not stripped and appears as its three UTF-8
  // bytes in decimal, 226, 128 and 168.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  a b  ", "DoCallBack [\"a b\"]"},
      {"", "DoCallBack [\"\"]"},
      {" \t ", "DoCallBack [\"\"]"},
      {"\u00a0\"x \u2003", "DoCallBack [\"\\\"x\"]"},
      {"\u2028x\u2028", "DoCallBack [\"\\226\\128\\168x\\226\\128\\168\"]"},
  };
  for (const auto& [argument, command] : cases)
    EXPECT_EQ(described(desc, argument), command) << argument;
}

TEST(CommandArgument, FilenameReadsOnePathAndCompletesFileNames) {
  const CommandDesc desc =
      commandArgument(config(), ArgKind::ArgKindFilename, countingCallBack(), offeringCompleter());
  EXPECT_FALSE(desc.cdFormatter);
  ASSERT_TRUE(desc.cdCompleter);
  EXPECT_EQ((*desc.cdCompleter)("", "").second.at(0).replacement, "x.lua");
  // The tilde reaches the callback unexpanded, while the quotes that protect a blank in a name are
  // removed.
  EXPECT_EQ(described(desc, "~/x.lua"), "DoCallBack [\"~/x.lua\"]");
  EXPECT_EQ(described(desc, " \"my x.lua\" "), "DoCallBack [\"my x.lua\"]");
  // The expected errors come from running the same path parser directly, so this loop checks that
  // the text is passed on unchanged. The literal comparison after it pins the wording of one case.
  const auto path = parseFilepath([](std::string path) { return path; });
  for (std::string_view argument : {"\"unclosed", "", "a b"}) {
    const auto expected = parseArgument(config(), nullptr, common::Language::C, path, argument);
    ASSERT_FALSE(expected) << argument;
    EXPECT_EQ(described(desc, argument), "error: " + expected.error()) << argument;
  }
  EXPECT_EQ(described(desc, "\"unclosed"),
            "error: unexpected end of input, expecting '\"' or '\\'");
}

TEST(CommandArgument, FilenameGivesThePathAsUtf8Bytes) {
  const CommandDesc desc =
      commandArgument(config(), ArgKind::ArgKindFilename, countingCallBack(), offeringCompleter());
  // Four Cyrillic letters take two bytes each and ".lua" takes four, which gives the 12 bytes
  // expected below.
  const std::string path = "\u0444\u0430\u0439\u043B.lua";
  const auto command = parse(desc, path);
  ASSERT_TRUE(command);
  const auto& callBack = std::get<DoCallBack>(command->command);
  ASSERT_EQ(callBack.arguments.size(), 1U);
  EXPECT_EQ(std::get<lua::ArgString>(callBack.arguments[0]).bytes, path);
  EXPECT_EQ(std::get<lua::ArgString>(callBack.arguments[0]).bytes.size(), 12U);
  EXPECT_EQ(callBack.callBack(nullptr, {}, callBack.arguments, {}).error(), "1 arguments");
}

TEST(CommandHelp, GivesTheOneLineHelp) {
  // The two Step entries differ only in their count and must share one text. Run is qualified
  // because inside a test body the bare name finds the member of testing::Test.
  const std::pair<Command, std::string_view> cases[] = {
      {Version{}, "show debugger version"},
      {Quit{1}, "exit the debugger"},
      {Interrupt{true}, "interrupt execution of the debugged program"},
      {Step{1}, "step until the next source line is reached"},
      {Step{7}, "step until the next source line is reached"},
      {StepInstruction{2}, "step exactly one machine instruction"},
      {Continue{false}, "continue execution of debugged program"},
      {interaction::Run{"a.out", {"x"}, false}, "start debugged program"},
      {Registers{}, "list of registers and their contents"},
      {Print{{}, expression::test::num(1)}, "print value of given expression"},
      {Abort{}, ""},
  };
  for (const auto& [command, help] : cases)
    EXPECT_EQ(commandHelp(command), help) << commandName(command.index());
}

TEST(PreventCommandRepeat, HoldsForTheCommandsAnEmptyLineMustNotRepeat) {
  // Display falls on both sides: with an expression it must not be repeated, with a null
  // expression it may be.
  const std::pair<Command, bool> cases[] = {
      {interaction::Run{}, true},
      {Abort{}, true},
      {DisplayExpressionDelete{{1}}, true},
      {ExecFile{true, "a.elf"}, true},
      {Display{{}, expression::test::num(1)}, true},
      {Display{{}, nullptr}, false},
      {Step{1}, false},
      {Continue{}, false},
  };
  for (const auto& [command, prevented] : cases)
    EXPECT_EQ(preventCommandRepeat(command), prevented) << commandName(command.index());
}

} // namespace
} // namespace command_desc_test
} // namespace vornale::debugger::kernel::interaction
