#include "debugger/symbols/source_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vornale::debugger::info {
namespace {

namespace fs = std::filesystem;

// A tree with ROOT/src/a.c and ROOT/src/b.c; the compilation directory is
// ROOT and the search path "$cdir".
class AddSourceFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vornale-source-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "src");
    for (const char* file : {"src/a.c", "src/b.c"})
      std::ofstream(root_ / file) << "int x;\n";
    env_.cdir = {{root_.string(), {}}};
    env_.cwd = "/nonexistent-cwd";
    env_.homePath = "/nonexistent-home";
  }
  void TearDown() override { fs::remove_all(root_); }

  SourceFiles add(const SourceFiles& files, const std::string& name, bool macro = false,
                  const std::string& language = "") const {
    return addSourceFile(kernel::SearchPath{{"$cdir"}}, env_, macro, language, files, name);
  }

  fs::path root_;
  kernel::EnvironmentDirectories env_;
};

TEST_F(AddSourceFileTest, EntersAFoundFileWithItsRootedName) {
  const SourceFiles files = add(newSourceFiles, "src/b.c");
  const std::string rooted = (root_ / "src/b.c").string();
  ASSERT_EQ(files._fileInfo.size(), 1u);
  EXPECT_EQ(files._fileInfo.at("src/b.c"), (SourceFileInfo{"src/b.c", rooted, false, ""}));
  EXPECT_EQ(files._rootedMap, (std::map<std::string, std::string>{{rooted, "src/b.c"}}));
  EXPECT_EQ(fullFilename(files._fileInfo.at("src/b.c")), rooted);
}

TEST_F(AddSourceFileTest, AKnownNameIsNeitherSearchedAgainNorChanged) {
  const SourceFiles first = add(add(newSourceFiles, "src/b.c"), "src/c.c");
  fs::remove(root_ / "src/b.c");
  std::ofstream(root_ / "src/c.c") << "int c;\n";
  EXPECT_EQ(add(first, "src/b.c", true, "C"), first);
  EXPECT_EQ(add(first, "src/c.c"), first);
}

TEST_F(AddSourceFileTest, TwoNamesOfOneFileKeepTwoRecordsAndTheRootedNameLeadsToTheLater) {
  const SourceFiles files = add(add(newSourceFiles, "src/a.c"), "./src/a.c");
  const std::string rooted = (root_ / "src/a.c").string();
  ASSERT_EQ(files._fileInfo.size(), 2u);
  EXPECT_EQ(files._fileInfo.at("src/a.c")._rootedFilename, rooted);
  EXPECT_EQ(files._fileInfo.at("./src/a.c")._rootedFilename, rooted);
  EXPECT_EQ(files._rootedMap, (std::map<std::string, std::string>{{rooted, "./src/a.c"}}));
  EXPECT_EQ(findSourceFile(files, rooted)->_sourceFilename, "./src/a.c");
}

TEST_F(AddSourceFileTest, AFileFoundNowhereIsFoundOnlyByItsOwnName) {
  const SourceFiles files = add(newSourceFiles, "src/missing.c", true, "C");
  EXPECT_EQ(files._fileInfo.at("src/missing.c"),
            (SourceFileInfo{"src/missing.c", std::nullopt, true, "C"}));
  EXPECT_TRUE(files._rootedMap.empty());
  EXPECT_EQ(fullFilename(files._fileInfo.at("src/missing.c")), "src/missing.c");
  EXPECT_TRUE(findSourceFile(files, "src/missing.c"));
  EXPECT_FALSE(findSourceFile(files, "missing.c"));
}

// A table of recorded names with their rooted names, as addSourceFile would
// have built it.
SourceFiles tableOf(const std::vector<std::pair<std::string, std::optional<std::string>>>& files) {
  SourceFiles table;
  for (const auto& [recorded, rooted] : files) {
    table._fileInfo.emplace(recorded, SourceFileInfo{recorded, rooted, false, ""});
    if (rooted)
      table._rootedMap.emplace(*rooted, recorded);
  }
  return table;
}

TEST(FindSourceFile, FindsTheRecordANameStandsFor) {
  const SourceFiles one = tableOf({{"src/b.c", "/home/u/p/src/b.c"}});
  const SourceFiles infix = tableOf({{"xy/b.c", "/w/xy/b.c"}});
  const SourceFiles two = tableOf({{"b/x/b.c", "/b/x/b.c"}, {"a/x/b.c", "/a/x/b.c"}});
  const SourceFiles absolute = tableOf({{"/gone/b.c", std::nullopt}});
  struct Row {
    const SourceFiles& table;
    std::string name;
    std::optional<std::string> found; // the recorded name
  };
  const std::vector<Row> rows = {
      {one, "/home/u/p/src/b.c", "src/b.c"},
      {one, "src/b.c", "src/b.c"},
      {one, "p/src/b.c", "src/b.c"},
      {one, "b.c", "src/b.c"},
      {one, "/u/p/src/b.c", "src/b.c"},
      {one, "c", std::nullopt},
      {one, "ab.c", std::nullopt},
      {one, "/x/src/b.c", std::nullopt},
      {infix, "y/b.c", "xy/b.c"},
      {two, "x/b.c", "a/x/b.c"},
      {absolute, "/gone/b.c", "/gone/b.c"},
  };
  for (const Row& row : rows) {
    const auto found = findSourceFile(row.table, row.name);
    EXPECT_EQ(found ? std::optional(found->_sourceFilename) : std::nullopt, row.found) << row.name;
  }
}

TEST(FindSourceFile, SkipsARootedEntryWithoutARecord) {
  SourceFiles table = tableOf({{"src/b.c", "/z/src/b.c"}});
  table._rootedMap.emplace("/a/src/b.c", "gone.c");
  // The absolute name's own entry has no record, and no other rooted name
  // ends with it.
  EXPECT_EQ(findSourceFile(table, "/a/src/b.c"), std::nullopt);
  // Of the rooted names that end with b.c, the one without a record is
  // passed over.
  const auto found = findSourceFile(table, "b.c");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->_sourceFilename, "src/b.c");
}

TEST(FindSourceFile, FindsNothingInTheEmptyTable) {
  for (const char* name : {"", "/", "a.c", "/a.c"})
    EXPECT_FALSE(findSourceFile(newSourceFiles, name)) << name;
}

TEST(UnionSourceFiles, OfATableWithItselfIsThatTable) {
  const SourceFiles table = tableOf({{"a.c", "/r/a.c"}, {"b.c", std::nullopt}});
  EXPECT_EQ(unionSourceFiles(table, table), table);
}

TEST(UnionSourceFiles, TheFirstTableWinsInEachMap) {
  SourceFiles a = tableOf({{"a.c", "/r/a.c"}});
  SourceFiles b = tableOf({{"a.c", "/s/a.c"}, {"b.c", "/r/a.c"}, {"c.c", std::nullopt}});
  const SourceFiles joined = unionSourceFiles(a, b);
  EXPECT_EQ(joined._fileInfo.at("a.c")._rootedFilename, "/r/a.c");
  EXPECT_EQ(joined._fileInfo.size(), 3u);
  EXPECT_EQ(joined._rootedMap,
            (std::map<std::string, std::string>{{"/r/a.c", "a.c"}, {"/s/a.c", "a.c"}}));
}

TEST(SourceFileText, ShowsTheRecordsWithTheirFields) {
  EXPECT_EQ(common::show(SourceFileInfo{"a.c", "/r/a.c", false, ""}),
            "SourceFileInfo {_sourceFilename = \"a.c\", _rootedFilename = Just \"/r/a.c\", "
            "_macroInfo = False, _sourceLanguage = \"\"}");
  EXPECT_EQ(common::showPrec(common::appPrec, FunctionInfo{"f", std::pair{3, std::string("a.c")}}),
            "(FunctionInfo {fiName = \"f\", fiSourceLine = Just (3,\"a.c\")})");
}

TEST(SymbolToFunctionInfo, NamesTheFunctionByTheSymbolsText) {
  EXPECT_EQ(symbolToFunctionInfo(common::Symbol("main")), (FunctionInfo{"main", std::nullopt}));
}

} // namespace
} // namespace vornale::debugger::info
