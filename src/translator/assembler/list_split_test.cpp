#include "translator/assembler/list_split.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <string>
#include <vector>

namespace vornale::translator::assembler {
namespace {

common::SourcePos pos(std::string file, std::int64_t line) {
  return {{std::move(file), line, 1}, file + ":" + std::to_string(line)};
}

std::vector<common::SourcePos> linesOf(std::string file, std::int64_t from, std::int64_t to) {
  std::vector<common::SourcePos> out;
  for (std::int64_t i = from; i <= to; ++i)
    out.push_back(pos(file, i));
  return out;
}

std::vector<common::SourcePos> concat(std::vector<common::SourcePos> a,
                                      const std::vector<common::SourcePos>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct SplitCase {
  std::string name;
  std::vector<common::SourcePos> remaining;
  PosOrdering order;
  std::vector<common::SourcePos> item;
  std::vector<common::SourcePos> before;
  std::optional<common::SourcePos> at;
  std::vector<common::SourcePos> after;
};

TEST(SourcePosSplitter, SplitsTheRemainingLinesAtAnItem) {
  const std::vector<SplitCase> cases = {
      {"strictly before", linesOf("a", 1, 5), strictlyBefore, {pos("a", 3)}, linesOf("a", 1, 2),
       pos("a", 3), linesOf("a", 4, 5)},
      {"before or at", linesOf("a", 1, 5), beforeOrAt, {pos("a", 3)}, linesOf("a", 1, 3),
       pos("a", 4), linesOf("a", 5, 5)},
      {"another file first", linesOf("b", 1, 2), strictlyBefore, {pos("a", 3)}, {}, std::nullopt,
       linesOf("b", 1, 2)},
      {"another file's line of the same number", linesOf("b", 3, 4), strictlyBefore,
       {pos("a", 3)}, linesOf("b", 3, 3), std::nullopt, linesOf("b", 4, 4)},
      {"macro expansion", linesOf("a", 1, 9), strictlyBefore, {pos("m", 2), pos("a", 7)},
       linesOf("a", 1, 7), std::nullopt, linesOf("a", 8, 9)},
      {"nothing left", {}, strictlyBefore, {pos("a", 3)}, {}, std::nullopt, {}},
      {"all lines before", linesOf("a", 1, 2), strictlyBefore, {pos("a", 3)}, linesOf("a", 1, 2),
       std::nullopt, {}},
  };
  const Splitter<SourceLines>& splitter = sourcePosSplitter();
  for (const SplitCase& c : cases) {
    const Split<SourceLines> split =
        splitter.sourceBeforeCmp(c.order, sourceLines(c.remaining), c.item);
    EXPECT_EQ(split.before, c.before) << c.name;
    EXPECT_EQ(split.at, c.at) << c.name;
    EXPECT_EQ(splitter.remaingSource(split.after), c.after) << c.name;
  }
}

TEST(SourcePosSplitter, PutsLinesBackInFront) {
  const Splitter<SourceLines>& splitter = sourcePosSplitter();
  Split<SourceLines> split =
      splitter.sourceBeforeCmp(strictlyBefore, sourceLines(linesOf("a", 1, 3)), {pos("a", 2)});
  const SourceLines back = splitter.consAt(*split.at, split.after);
  EXPECT_EQ(splitter.remaingSource(back), linesOf("a", 2, 3));
  const SourceLines other = splitter.consAt(pos("z", 9), split.after);
  EXPECT_EQ(splitter.remaingSource(other), concat({pos("z", 9)}, linesOf("a", 3, 3)));
  EXPECT_EQ(splitter.remaingSource(splitter.consAt(pos("z", 9), splitter.emptySource)),
            std::vector<common::SourcePos>{pos("z", 9)});
}

TEST(SourcePosSplitter, RefusesAnItemWithoutPositions) {
  const Splitter<SourceLines>& splitter = sourcePosSplitter();
  for (const SourceLines& lines : {sourceLines(linesOf("a", 1, 2)), SourceLines{}})
    EXPECT_THROW(splitter.sourceBeforeCmp(strictlyBefore, lines, {}), std::exception);
}

TEST(CacheSplitter, ListsTheFirstFileItMeetsAndNoOther) {
  const Splitter<SourceCache>& splitter = cacheSplitter();
  EXPECT_TRUE(splitter.remaingSource(splitter.emptySource).empty());
  const Split<SourceCache> none =
      splitter.sourceBeforeCmp(strictlyBefore, splitter.emptySource, {pos("a", 1)});
  EXPECT_TRUE(none.before.empty());
  EXPECT_FALSE(none.at);
  EXPECT_TRUE(splitter.remaingSource(none.after).empty());
}

TEST(CacheSplitter, ServesTheLinesOfTheFirstFileAskedForAndThenNothing) {
  char pattern[] = "/tmp/cache-splitter-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string a = dir + "/a.s";
  const std::string b = dir + "/b.s";
  std::ofstream(a) << "one\ntwo\nthree\n";
  std::ofstream(b) << "other\n";
  const Splitter<SourceCache>& splitter = cacheSplitter();
  const auto line = [](const std::string& file, std::int64_t n, std::string text) {
    return common::SourcePos{{file, n, 1}, std::move(text)};
  };
  Split<SourceCache> first =
      splitter.sourceBeforeCmp(strictlyBefore, readFileCache({a, b}), {line(a, 2, "")});
  EXPECT_EQ(first.before, std::vector<common::SourcePos>{line(a, 1, "one")});
  EXPECT_EQ(first.at, line(a, 2, "two"));
  Split<SourceCache> rest =
      splitter.sourceBeforeCmp(strictlyBefore, std::move(first.after), {line(a, 9, "")});
  EXPECT_EQ(rest.before, std::vector<common::SourcePos>{line(a, 3, "three")});
  Split<SourceCache> other =
      splitter.sourceBeforeCmp(strictlyBefore, std::move(rest.after), {line(b, 1, "")});
  EXPECT_TRUE(other.before.empty());
  EXPECT_FALSE(other.at);
  EXPECT_TRUE(splitter.remaingSource(other.after).empty());
  std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vornale::translator::assembler
