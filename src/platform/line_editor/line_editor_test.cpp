/*
 * Tests file-name completion against a small directory on disk, the session's history and its
 * one-at-a-time rule, and writes made while no prompt is shown. The completion tests share a
 * fixture that reverses the left text before the call, so expected kept parts are reversed too. No
 * test reads a line at a prompt, so none needs a terminal.
 */
#include "platform/line_editor/line_editor.hpp"

#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace vornale::platform::line_editor {
namespace {

namespace fs = std::filesystem;

} // namespace

// GoogleTest finds this by argument-dependent lookup, so it must stand in `Candidate`'s own
// namespace, not in the unnamed one.
void PrintTo(const Candidate& c, std::ostream* os) {
  *os << '{' << c.replacement << ", " << c.display << ", " << c.isFinished << '}';
}

namespace {

// A directory with the files alpha.lua and beta and the directory alps.
class FileNameCompletion : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("line_editor_test_" + std::to_string(getpid()));
    fs::create_directories(dir / "alps");
    std::ofstream(dir / "alpha.lua") << "";
    std::ofstream(dir / "beta") << "";
  }
  void TearDown() override { fs::remove_all(dir); }

  std::pair<std::string, std::vector<Candidate>> complete(const std::string& left) {
    return completeFileName(common::reverseCharacters(left), "ignored");
  }

  fs::path dir;
};

TEST_F(FileNameCompletion, OffersTheNamesThatBeginWithTheLastWord) {
  const std::string d = dir.string();
  const auto [kept, candidates] = complete("source " + d + "/al");
  EXPECT_EQ(kept, common::reverseCharacters("source "));
  // Names are sorted before a directory gets its "/": "alpha.lua" precedes "alps" because 'h'
  // sorts before 's'.
  EXPECT_EQ(candidates, (std::vector<Candidate>{{d + "/alpha.lua", "alpha.lua", true},
                                                {d + "/alps/", "alps/", false}}));
}

TEST_F(FileNameCompletion, TakesTheWordAfterTheLastBlankOrTab) {
  const std::string d = dir.string();
  const auto [kept, candidates] = complete("set logging file\t" + d + "/b");
  EXPECT_EQ(kept, common::reverseCharacters("set logging file\t"));
  EXPECT_EQ(candidates, (std::vector<Candidate>{{d + "/beta", "beta", true}}));
  // With no blank or tab in the text, the whole of it is the word.
  EXPECT_EQ(complete(d + "/alpha.lua").second,
            (std::vector<Candidate>{{d + "/alpha.lua", "alpha.lua", true}}));
}

TEST_F(FileNameCompletion, OffersNothingForANameThatNothingBeginsWith) {
  const auto [kept, candidates] = complete("source " + dir.string() + "/zeta");
  EXPECT_EQ(kept, common::reverseCharacters("source "));
  EXPECT_TRUE(candidates.empty());
}

TEST_F(FileNameCompletion, ThreadsCompletingAtOnceEachGetTheirOwnNames) {
  const std::string d = dir.string();
  const std::vector<std::string> words = {d + "/al", d + "/b", d + "/alps", d + "/x"};
  std::vector<std::vector<Candidate>> alone;
  for (const std::string& word : words)
    alone.push_back(complete(word).second);
  // Ints, not bools: `std::vector<bool>` packs its elements into shared bits, so threads writing
  // different elements would race.
  std::vector<int> same(words.size(), 1);
  {
    // The threads join as this block ends, before `same` is read.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < words.size(); ++i)
      threads.emplace_back([&, i] {
        for (int round = 0; round < 200; ++round)
          if (complete(words[i]).second != alone[i])
            same[i] = false;
      });
  }
  for (std::size_t i = 0; i < words.size(); ++i)
    EXPECT_TRUE(same[i]) << words[i];
}

TEST(LineEditorSession, HistoryIsReadBackAsSet) {
  Session session({{}, (fs::temp_directory_path() / "no_such_dir_xyz" / "h").string(), true});
  session.setHistory({"break 3", "run"});
  EXPECT_EQ(session.history(), (std::vector<std::string>{"break 3", "run"}));
  session.setHistory({});
  EXPECT_TRUE(session.history().empty());
}

TEST(LineEditorSession, OnlyOneAtATime) {
  const Session session({{}, "", true});
  // The second constructor throws before it registers its completion, and no destructor runs for
  // it, so the first session stays registered.
  EXPECT_THROW(Session({{}, "", true}), std::logic_error);
}

TEST(WriteAbovePrompt, WithoutAPromptWritesTheTextAsItIs) {
  std::FILE* file = std::tmpfile();
  // A handle other than standard output or standard error is written directly, without the lock or
  // a redraw request.
  ASSERT_TRUE(writeAbovePrompt(file, "no line end"));
  ASSERT_TRUE(writeAbovePrompt(file, " then one\n"));
  std::rewind(file);
  char buffer[64] = {};
  const std::size_t count = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, count), "no line end then one\n");
}

} // namespace
} // namespace vornale::platform::line_editor
