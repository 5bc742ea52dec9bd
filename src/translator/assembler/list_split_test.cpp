/*
 * Checks both splitters by handing them remaining source lines and an item's positions, then
 * comparing the lines before the item, the line at it and what is left. The plain-list cases run
 * from a table of expected results, and a line table is held against the list of the same
 * positions, which serves as its reference. The cache cases feed one split's remainder into the
 * next call, because what a later split yields depends on the file met earlier. Remainders are
 * compared as read back through remaingSource, not by their fields.
 */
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

// Both ends are included, so 4 to 5 gives two lines; a `from` above `to` gives an empty list.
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

// One split and its expected parts. `item` is a position stack, innermost first, and `after` is
// the remainder as remaingSource lists it.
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

// The unit's line table splits, and takes lines back, as the list of its
// positions does, from its first line and from one further on.
TEST(SourcePosSplitter, SplitsALineTableAsTheListOfItsPositions) {
  // The texts of `pos`'s positions.
  const auto table = LineTable::make(
      "a", std::make_shared<const common::Bytes>(":1\n:2\n:3\n:4\n:5\n"));
  // The comparison below means something only if the table's positions equal those of `pos`, text
  // included, so a mismatch ends the test here.
  ASSERT_EQ(table->position(0), pos("a", 1));
  const Splitter<SourceLines>& splitter = sourcePosSplitter();
  // The items cover a line in the middle, a stack made from the table itself, a macro expansion,
  // another file, a line past the end and the first line.
  const std::vector<PositionStack> items = {
      {pos("a", 3)}, PositionStack(table, 2), {pos("m", 2), pos("a", 4)},
      {pos("b", 1)}, {pos("a", 9)},           {pos("a", 1)}};
  for (const PosOrdering order : {strictlyBefore, beforeOrAt})
    for (const std::size_t from : {0, 1})
      for (std::size_t i = 0; i < items.size(); ++i) {
        SourceLines fromTable = tableSourceLines(table);
        SourceLines fromList = sourceLines(linesOf("a", 1, 5));
        fromTable.next = fromList.next = from;
        const Split<SourceLines> expected = splitter.sourceBeforeCmp(order, fromList, items[i]);
        const Split<SourceLines> split = splitter.sourceBeforeCmp(order, fromTable, items[i]);
        const std::string name = std::to_string(from) + "/" + std::to_string(i);
        EXPECT_EQ(split.before, expected.before) << name;
        EXPECT_EQ(split.at, expected.at) << name;
        EXPECT_EQ(splitter.remaingSource(split.after), splitter.remaingSource(expected.after))
            << name;
        for (const common::SourcePos& back :
             {split.at.value_or(pos("a", 5)), pos("z", 9),
              split.before.empty() ? pos("a", 1) : split.before.back()})
          EXPECT_EQ(splitter.remaingSource(splitter.consAt(back, split.after)),
                    splitter.remaingSource(splitter.consAt(back, expected.after)))
              << name;
      }
}

TEST(SourcePosSplitter, RefusesAnItemWithoutPositions) {
  const Splitter<SourceLines>& splitter = sourcePosSplitter();
  // The empty remainder is tried too: the refusal must not depend on there being lines left to
  // compare.
  for (const SourceLines& lines : {sourceLines(linesOf("a", 1, 2)), SourceLines{}})
    EXPECT_THROW(splitter.sourceBeforeCmp(strictlyBefore, lines, {}), std::exception);
}

TEST(CacheSplitter, ListsTheFirstFileItMeetsAndNoOther) {
  const Splitter<SourceCache>& splitter = cacheSplitter();
  EXPECT_TRUE(splitter.remaingSource(splitter.emptySource).empty());
  // With no files held, asking for a position gives an empty split instead of a failure.
  const Split<SourceCache> none =
      splitter.sourceBeforeCmp(strictlyBefore, splitter.emptySource, {pos("a", 1)});
  EXPECT_TRUE(none.before.empty());
  EXPECT_FALSE(none.at);
  EXPECT_TRUE(splitter.remaingSource(none.after).empty());
}

TEST(CacheSplitter, ServesTheLinesOfTheFirstFileAskedForAndThenNothing) {
  // mkdtemp writes the chosen name into its argument, so this has to be a writable array, not a
  // pointer to a literal.
  char pattern[] = "/tmp/cache-splitter-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string a = dir + "/a.s";
  const std::string b = dir + "/b.s";
  // The stream is a temporary, closed and flushed at the end of the statement, so the text is on
  // disk before the cache is read.
  std::ofstream(a) << "one\ntwo\nthree\n";
  std::ofstream(b) << "other\n";
  const Splitter<SourceCache>& splitter = cacheSplitter();
  const auto line = [](const std::string& file, std::int64_t n, std::string text) {
    return common::SourcePos{{file, n, 1}, std::move(text)};
  };
  // The item's position carries an empty text, yet the expected lines have the file's text: the
  // split returns the cache's lines, not the item's.
  Split<SourceCache> first =
      splitter.sourceBeforeCmp(strictlyBefore, readFileCache({a, b}), {line(a, 2, "")});
  EXPECT_EQ(first.before, std::vector<common::SourcePos>{line(a, 1, "one")});
  EXPECT_EQ(first.at, line(a, 2, "two"));
  Split<SourceCache> rest =
      splitter.sourceBeforeCmp(strictlyBefore, std::move(first.after), {line(a, 9, "")});
  EXPECT_EQ(rest.before, std::vector<common::SourcePos>{line(a, 3, "three")});
  // The cache was built with b as well, but a was met first, so b's line is neither before nor at
  // the item and does not remain.
  Split<SourceCache> other =
      splitter.sourceBeforeCmp(strictlyBefore, std::move(rest.after), {line(b, 1, "")});
  EXPECT_TRUE(other.before.empty());
  EXPECT_FALSE(other.at);
  EXPECT_TRUE(splitter.remaingSource(other.after).empty());
  std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vornale::translator::assembler
