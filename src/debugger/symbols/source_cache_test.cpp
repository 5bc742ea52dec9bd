/*
 * Checks how upgradeLocation turns a location's window into numbered lines and what it leaves in
 * the returned cache. Each test writes its files into a temporary directory of its own, wraps a
 * path and a window in a Location, and compares the resulting text or the cache entries. Most
 * calls start from the empty newSourceCache, so they read from disk; the test of repeated calls
 * instead passes each returned cache on to the next call. Failures are checked through the
 * captured diagnostics as well as the unchanged results.
 */
#include "debugger/symbols/source_cache.hpp"

#include "common/diagnostic_sink_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vornale::debugger::info {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class SourceCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/vornale-source-cache-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string path = (root_ / name).string();
    // The temporary stream is destroyed at the end of this statement, so the bytes are on file
    // before the path is returned. Opening also truncates, which lets a test replace a file by
    // writing the same name twice.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // "line 1\n" to "line N\n".
  std::string numbered(int count) const {
    std::string text;
    for (int i = 1; i <= count; ++i)
      text += "line " + std::to_string(i) + "\n";
    return write("numbered" + std::to_string(count) + ".s", text);
  }

  static Location at(const std::string& file, std::int64_t start, std::int64_t end,
                     std::int64_t caret) {
    Location location = basicLocation(FullAddress{});
    location.locSourceDesc = SourceContextRange{file, start, end, caret};
    // A marker text: it survives when upgradeLocation returns the location untouched, and
    // disappears when a window replaces it, even an empty one.
    location.locSource = {"before"};
    return location;
  }

  // Every call starts from the empty cache, so the file is read anew and no earlier case can
  // influence the result.
  static Lines shown(const std::string& file, std::int64_t start, std::int64_t end,
                     std::int64_t caret) {
    return upgradeLocation(newSourceCache, at(file, start, end, caret)).second.locSource;
  }

  fs::path root_;
};

TEST_F(SourceCacheTest, ALocationWithoutAWindowComesBackUnchanged) {
  Location location = basicLocation(FullAddress{});
  location.locSource = {"kept"};
  const auto [cache, upgraded] = upgradeLocation(newSourceCache, location);
  EXPECT_TRUE(cache._cache.empty());
  EXPECT_EQ(upgraded.locSource, Lines{"kept"});
  EXPECT_EQ(upgraded.locSourceDesc, std::nullopt);
}

TEST_F(SourceCacheTest, NumbersTheLinesOfTheWindowClippedToTheFile) {
  const std::string eleven = numbered(11);
  const std::string hundred = numbered(110);
  const struct {
    std::string file;
    std::int64_t start, end, caret;
    Lines expected;
  } cases[] = {
      {eleven, 8, 12, 10, {"    8 line 8", "    9 line 9", "-> 10 line 10", "   11 line 11"}},
      {eleven,
       1,
       9,
       2,
       {"   1 line 1", "-> 2 line 2", "   3 line 3", "   4 line 4", "   5 line 5", "   6 line 6",
        "   7 line 7", "   8 line 8", "   9 line 9"}},
      {hundred,
       95,
       105,
       95,
       {"->  95 line 95", "    96 line 96", "    97 line 97", "    98 line 98", "    99 line 99",
        "   100 line 100", "   101 line 101", "   102 line 102", "   103 line 103",
        "   104 line 104", "   105 line 105"}},
      {eleven, 0, 2, 1, {"-> 1 line 1", "   2 line 2"}},
      {eleven, -4, 1, 9, {"   1 line 1"}},
      {eleven, 48, 52, 50, {}},
      {eleven, 5, 4, 5, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(c.file, c.start, c.end, c.caret), c.expected) << c.start << ".." << c.end;
}

// The file is read and entered before the window is clipped, so 48 to 52 of ten lines shows
// nothing but still leaves all ten lines in the cache.
TEST_F(SourceCacheTest, CachesTheFileEvenWhenTheWindowLiesPastItsEnd) {
  const std::string ten = numbered(10);
  const auto [cache, upgraded] = upgradeLocation(newSourceCache, at(ten, 48, 52, 50));
  EXPECT_TRUE(upgraded.locSource.empty());
  ASSERT_TRUE(cache._cache.contains(ten));
  EXPECT_EQ(cache._cache.at(ten)->size(), 10u);
}

TEST_F(SourceCacheTest, SplitsAtLineFeedsOnly) {
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a\r", "b\r"}},
      {"a\nlast", {"a", "last"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"caf\xc3\xa9\n", {"caf\xc3\xa9"}},
  };
  // All cases reuse the path split.s, which works only because each starts from the empty cache;
  // passing the previous one on would serve the first case's lines. The empty file must still get
  // an entry, one with no lines.
  for (const auto& c : cases) {
    const std::string path = write("split.s", c.bytes);
    const SourceCache cache = upgradeLocation(newSourceCache, at(path, 1, 5, 0)).first;
    ASSERT_TRUE(cache._cache.contains(path)) << c.bytes;
    EXPECT_EQ(*cache._cache.at(path), c.lines) << c.bytes;
  }
  EXPECT_EQ(shown(write("crlf.s", "x\r\n"), 1, 1, 1), Lines{"-> 1 x\r"});
}

TEST_F(SourceCacheTest, ALaterCallServesTheLinesFirstRead) {
  const std::string path = write("a.s", "old\n");
  const auto [first, location] = upgradeLocation(newSourceCache, at(path, 1, 1, 1));
  // The file now differs from the cached lines, so "old" in the next result can only come from the
  // cache.
  write("a.s", "new\n");
  const auto [second, again] = upgradeLocation(first, at(path, 1, 1, 1));
  EXPECT_EQ(again.locSource, Lines{"-> 1 old"});
  EXPECT_EQ(second._cache.size(), 1u);
  // The cache given is left as it was.
  EXPECT_TRUE(newSourceCache._cache.empty());
  // Another way of writing the path is another entry, read again.
  const std::string dotted = (root_ / "." / "a.s").string();
  const auto [third, other] = upgradeLocation(second, at(dotted, 1, 1, 1));
  EXPECT_EQ(other.locSource, Lines{"-> 1 new"});
  EXPECT_EQ(third._cache.size(), 2u);
}

TEST_F(SourceCacheTest, AFileThatCannotBeReadReportsItsFailureEachTimeAndIsNotCached) {
  const std::string missing = (root_ / "missing.s").string();
  // In UTF-8 the byte E9 opens a three-byte sequence, and the line feed after it cannot continue
  // one, so the file is ill-formed.
  const std::string invalid = write("latin1.s", "caf\xe9\n");
  const std::string fifo = (root_ / "fifo.s").string();
  // Nothing ever opens this FIFO for writing, so a reader that opened it in blocking mode would
  // hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // One byte over the bound, as a sparse file.
  const std::string huge = write("huge.s", "");
  fs::resize_file(huge, 16 * 1024 * 1024 + 1);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {missing, missing + ": openFile: does not exist (No such file or directory)"},
      {invalid,
       invalid + ": hGetContents: failed (Invalid or incomplete multibyte or wide character)"},
      {fifo, fifo + ": openFile: not a regular file"},
      {root_.string(), root_.string() + ": openFile: not a regular file"},
      {huge, huge + ": hGetContents: failed (File too large)"},
  };
  for (const auto& c : cases)
    for (int call = 0; call < 2; ++call) {
      // A new capture for each call, so the single expected message has to come from that call and
      // the second call must report again.
      const common::testing::CapturedDiagnostics diagnostics;
      const auto [cache, location] = upgradeLocation(newSourceCache, at(c.path, 1, 3, 1));
      EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{c.message});
      EXPECT_TRUE(cache._cache.empty());
      EXPECT_EQ(location.locSource, Lines{"before"});
    }
}

} // namespace
} // namespace vornale::debugger::info
