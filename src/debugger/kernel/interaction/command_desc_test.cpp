#include "debugger/kernel/interaction/command_desc.hpp"

#include "debugger/expression/expression_test_builders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace vornale::debugger::kernel::interaction {
namespace {

std::expected<Command, std::string> parse(const CommandDesc& desc, std::string_view argument) {
  return desc.cdParser(nullptr, common::Language::C, std::nullopt, argument);
}

TEST(NoArgs, BlankArgumentGivesTheCommand) {
  const CommandDesc desc = noArgs(Quit{3});
  EXPECT_FALSE(desc.cdFormatter);
  EXPECT_FALSE(desc.cdCompleter);
  for (std::string_view argument : {"", "   ", "\t\n\v\f\r", "\u00a0\u2003\u00a0\u2003"}) {
    const auto result = parse(desc, argument);
    ASSERT_TRUE(result) << argument;
    EXPECT_EQ(std::get<Quit>(result->command).status, 3);
  }
}

TEST(NoArgs, ExtraCharactersAreRefusedWithTheTextAsReceived) {
  const CommandDesc desc = noArgs(Version{});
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
  const DisplayFormatter formatter = [](const CharMapping&) {
    return WordFormatter{Format::FormatHexadecimal, formatHexadecimal};
  };
  const auto result = desc.cdParser(nullptr, common::Language::RPN, formatter, " ");
  ASSERT_TRUE(result);
  EXPECT_TRUE(std::holds_alternative<Registers>(result->command));
}

TEST(CommandHelp, GivesTheOneLineHelp) {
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
} // namespace vornale::debugger::kernel::interaction
