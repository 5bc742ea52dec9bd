#include "translator/source_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vornale::translator {
namespace {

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

TEST(SourceFiles, CachesReadableFilesUnderTheirNamesAsGiven) {
  const auto dir = std::filesystem::temp_directory_path() / "vornale-source-files-test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "a.s").string();
  std::ofstream(path, std::ios::binary) << "one\ntwo";
  const std::string missing = (dir / "missing.s").string();
  SourceCache cache = readFileCache({missing, path, dir.string()});
  ASSERT_EQ(cache.fileCache.size(), 1u);
  EXPECT_FALSE(cache.activeSource);
  EXPECT_TRUE(readFileCache({}).fileCache.empty());

  EXPECT_TRUE(remaingSource(consAt({}, cache)).empty());
  EXPECT_FALSE(activateSource("./" + path, cache).activeSource);

  cache = activateSource(path, std::move(cache));
  EXPECT_TRUE(cache.fileCache.empty());
  EXPECT_EQ(remaingSource(cache),
            (std::vector<common::SourcePos>{{{path, 1, 1}, "one"}, {{path, 2, 1}, "two"}}));
  cache = consAt({{path, 0, 1}, "zero"}, std::move(cache));
  EXPECT_EQ(remaingSource(cache).front().sourceText, "zero");
  std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vornale::translator
