#include "debugger/terminal/submission.hpp"

#include "debugger/console/commands.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/console/settings_commands.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::submission_test {
namespace {

namespace console = interpreter::console;
using interaction::testing::describe;

struct Submission : testing::Terminal {
  CommandChannel channel;
};

TEST_F(Submission, ASourceIsCountedAndMarkedForItsEndReport) {
  submitCommand(cell, channel, noToken, Source{false, "a.lua", {"x", "y"}});
  submitCommand(cell, channel, noToken, Source{true, "b.lua", {}});
  EXPECT_EQ(state()._scriptsStarted, 2);
  for (const std::string path : {"a.lua", "b.lua"}) {
    const auto [token, command] = channel.read();
    const auto* source = std::get_if<Source>(&command.command);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->fromTerminal);
    EXPECT_EQ(source->path, path);
    EXPECT_EQ(source->arguments,
              (path == "a.lua" ? std::vector<std::string>{"x", "y"} : std::vector<std::string>{}));
  }
}

TEST_F(Submission, OtherCommandsTakeNoLockAndPassUnchanged) {
  Token token;
  token.tokenNumber = 7;
  lockedUpdate(cell, [&](const CmdState& s) {
    submitCommand(cell, channel, noToken, Quit{3});
    submitCommand(cell, channel, token, Echo{"e"});
    return s;
  });
  const auto [quitToken, quit] = channel.read();
  EXPECT_EQ(quitToken, noToken);
  EXPECT_EQ(describe(quit), describe(Quit{3}));
  const auto [echoToken, echo] = channel.read();
  EXPECT_EQ(echoToken, token);
  EXPECT_EQ(describe(echo), describe(Echo{"e"}));
  EXPECT_EQ(state()._scriptsStarted, 0);
}

TEST_F(Submission, ASourceFromInsideAnUpdateIsAnInternalErrorNotAHang) {
  EXPECT_THROW(lockedUpdate(cell,
                            [&](const CmdState& s) {
                              submitCommand(cell, channel, noToken, Source{false, "a.lua", {}});
                              return s;
                            }),
               std::exception);
  EXPECT_EQ(state()._scriptsStarted, 0);
}

// A descriptor whose argument completer offers fixed candidates.
console::CommandDescPtr offering(std::vector<Completion> candidates) {
  CommandDesc desc = noArgs(NullCommand{});
  desc.cdCompleter = [candidates](const std::string& leftReversed, const std::string&) {
    return std::pair{leftReversed, candidates};
  };
  return console::sharedDesc(std::move(desc));
}

LookupContext contextOf(console::ConsoleCommandTree tree) {
  return {nullptr, common::Language::Assembly,
          std::make_shared<const console::ConsoleCommandTree>(std::move(tree))};
}

TEST(ConsoleCompleter, TurnsCandidatesIntoWholeLines) {
  const auto context = contextOf(console::consoleCommands(
      expression::nutRegisterDescription(), console::testing::nutConfig(), false,
      [](console::ConsoleCommandTree tree) {
        tree = console::addCommand("zz one", offering({{"", "alpha", false}, {"", "beta", false}}),
                                   std::move(tree));
        return tree;
      }));
  const Completer complete = consoleCompleter(context);
  // No candidate.
  EXPECT_EQ(complete("qqqq"), std::vector<std::string>{});
  // One finished word: its rest, then a blank.
  EXPECT_EQ(complete("zz on"), std::vector<std::string>{"zz one "});
  // Candidates of an argument: the text up to its last blank, then each.
  EXPECT_EQ(complete("zz one al"), (std::vector<std::string>{"zz one alpha", "zz one beta"}));
}

TEST_F(Submission, SendCompleterWritesOneSetCompleterWithoutToken) {
  sendCompleter(channel, contextOf(console::consoleCommands(expression::nutRegisterDescription(),
                                                            console::testing::nutConfig(), false,
                                                            [](auto tree) { return tree; })));
  const auto [token, command] = channel.read();
  EXPECT_EQ(token, noToken);
  const auto* set = std::get_if<SetCompleter>(&command.command);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->completer("brea"), std::vector<std::string>{"break "});
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::submission_test
