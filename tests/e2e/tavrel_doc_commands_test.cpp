// docs/tavrel.md lists every console command: the command names that
// tavrel's own `complete` gives, word by word down to whole commands, each
// stand at the start of a command written in backticks there.

#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::e2e {
namespace {

// Each text between backticks, with a word of alternatives ("on|off")
// written out once for each.
std::set<std::string> documentedCommands(const std::string& text) {
  std::set<std::string> spans;
  for (std::size_t open = text.find('`'); open != std::string::npos;) {
    const std::size_t close = text.find('`', open + 1);
    if (close == std::string::npos)
      break;
    const std::string span = text.substr(open + 1, close - open - 1);
    const std::size_t bar = span.find('|');
    if (bar == std::string::npos) {
      spans.insert(span);
    } else {
      const std::size_t wordStart = span.rfind(' ', bar) + 1;
      const std::size_t wordEnd = std::min(span.find(' ', bar), span.size());
      std::stringstream alternatives(span.substr(wordStart, wordEnd - wordStart));
      for (std::string word; std::getline(alternatives, word, '|');)
        spans.insert(span.substr(0, wordStart) + word + span.substr(wordEnd));
    }
    open = text.find('`', close + 1);
  }
  return spans;
}

bool documented(const std::set<std::string>& spans, const std::string& command) {
  return std::any_of(spans.begin(), spans.end(), [&](const std::string& span) {
    return span.starts_with(command) &&
           (span.size() == command.size() ||
            std::string_view(" [/").find(span[command.size()]) != std::string_view::npos);
  });
}

// A word of a command's name, not a file name that a command completes.
bool isCommandName(const std::string& word) {
  return !word.empty() && word.front() >= 'a' && word.front() <= 'z' &&
         std::all_of(word.begin(), word.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
         });
}

TEST(TavrelDocumentation, EveryConsoleCommandIsListed) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  std::ifstream in(checkoutPath("docs/tavrel.md"), std::ios::binary);
  const std::set<std::string> spans =
      documentedCommands({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  ASSERT_FALSE(spans.empty());

  const ScratchDirectory home("tavrel-doc-commands-");
  // The beginnings to complete, one level of words at a time.
  std::vector<std::string> level = {""};
  std::vector<std::string> commands;
  for (int depth = 0; !level.empty() && depth < 8; ++depth) {
    std::vector<std::string> lines;
    for (const std::string& beginning : level)
      lines.push_back("complete " + beginning + (beginning.empty() ? "" : " "));
    const Outcome session = batchSession(home, "", lines);
    ASSERT_EQ(session.status, 0) << session.err;
    std::vector<std::string> echoed = lines;
    echoed.push_back("quit");
    const std::vector<std::string> answers = answersByCommand(session.out, echoed);
    std::vector<std::string> next;
    for (std::size_t i = 0; i < level.size(); ++i) {
      std::stringstream found(answers[i]);
      std::vector<std::string> deeper;
      for (std::string name; std::getline(found, name);) {
        while (name.ends_with(' '))
          name.pop_back();
        if (name != level[i] && isCommandName(name.substr(name.rfind(' ') + 1)))
          deeper.push_back(name);
      }
      if (deeper.empty() && !level[i].empty())
        commands.push_back(level[i]);
      next.insert(next.end(), deeper.begin(), deeper.end());
    }
    level = next;
  }
  ASSERT_GT(commands.size(), 50u);
  for (const std::string& command : commands) {
    // The settings are listed with `set`: each of them has its `show`.
    const bool shown =
        command.starts_with("show ") && documented(spans, "set " + command.substr(5));
    EXPECT_TRUE(documented(spans, command) || shown) << command;
  }
}

} // namespace
} // namespace vornale::e2e
