/*
 * Checks the splitting of text into lines, the two ways of reading it piece by piece, and the life
 * of a SourceCache from opening files to activating one. splitLines is first tested against
 * written-out results and then serves as the yardstick for ChunkedLineReader. The cache test works
 * on a real file in the temporary directory.
 */
#include "translator/source_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace vornale::translator {
namespace {

// A carriage return stays in its line, and "\n" gives one empty line where "" gives none.
TEST(SourceFiles, SplitsAtLineFeedsOnly) {
  const struct {
    common::Bytes contents;
    std::vector<common::Bytes> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a\r", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(splitLines(c.contents), c.lines) << c.contents;
}

// The lines of a text read a piece at a time are those of the whole text,
// however it is cut at line feeds; empty pieces are passed over.
TEST(SourceFiles, ReadsTheSameLinesFromPiecesAsFromTheWholeText) {
  const std::vector<common::Bytes> cuts[] = {
      {},
      {""},
      {"a\n"},
      {"a\n", "b"},
      {"a\n\n", "b\n"},
      {"a\n", "", "b\n\n", "\n", "c\nd"},
      {"\nx\r\n", "", "\ntail"},
  };
  for (const std::vector<common::Bytes>& chunks : cuts) {
    common::Bytes whole;
    for (const common::Bytes& chunk : chunks)
      whole += chunk;
    std::size_t at = 0;
    ChunkedLineReader reader([&]() -> std::optional<common::Bytes> {
      // The reader takes this as the end of the text and drops the callback.
      if (at == chunks.size())
        return std::nullopt;
      return chunks[at++];
    });
    std::vector<common::Bytes> lines;
    // Each line is copied, because the view lasts only until the next call.
    while (const std::optional<std::string_view> line = reader.next())
      lines.emplace_back(*line);
    EXPECT_EQ(lines, splitLines(whole)) << whole;
    // A reader that has reached the end stays there.
    EXPECT_EQ(reader.next(), std::nullopt);

    // The same text as a single piece must give the same lines, also when that piece is empty.
    ChunkedLineReader once(wholeText(whole));
    std::vector<common::Bytes> wholeLines;
    while (const std::optional<std::string_view> line = once.next())
      wholeLines.emplace_back(*line);
    EXPECT_EQ(wholeLines, splitLines(whole)) << whole;
  }
}

TEST(SourceFiles, CachesReadableFilesUnderTheirNamesAsGiven) {
  const auto dir = std::filesystem::temp_directory_path() / "vornale-source-files-test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "a.s").string();
  // The temporary stream is closed at the end of the statement, so the text is on file before the
  // cache reads it.
  std::ofstream(path, std::ios::binary) << "one\ntwo";
  const std::string missing = (dir / "missing.s").string();
  // Only path is kept: missing cannot be opened and the directory is skipped.
  SourceCache cache = readFileCache({missing, path, dir.string()});
  ASSERT_EQ(cache.fileCache.size(), 1u);
  EXPECT_FALSE(cache.activeSource);
  EXPECT_TRUE(readFileCache({}).fileCache.empty());

  EXPECT_TRUE(remaingSource(consAt({}, cache)).empty());
  // Names are compared as text, so the added "./" is enough to miss the entry.
  EXPECT_FALSE(activateSource("./" + path, cache).activeSource);

  cache = activateSource(path, std::move(cache));
  EXPECT_TRUE(cache.fileCache.empty());
  EXPECT_EQ(remaingSource(cache),
            (std::vector<common::SourcePos>{{{path, 1, 1}, "one"}, {{path, 2, 1}, "two"}}));
  // consAt takes the line as it is, number 0 included, and renumbers nothing.
  cache = consAt({{path, 0, 1}, "zero"}, std::move(cache));
  EXPECT_EQ(remaingSource(cache).front().sourceText, "zero");
  std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vornale::translator
