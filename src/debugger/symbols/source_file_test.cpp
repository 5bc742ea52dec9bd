/*
 * Covers entering source files into a table by searching for them on disk, finding records by
 * recorded, full or partial name, searching a table again along a new path, and joining tables.
 * The fixture's tests work on a temporary directory tree and build tables by nesting its add
 * helper, which returns a new table and leaves the one passed in as it was. The later tests write
 * tables by hand with tableOf, so the names in them need no files on disk.
 */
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
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array; afterwards it
    // holds the name of the new directory.
    char pattern[] = "/tmp/vornale-source-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // The tests compare with paths built from root_, so a link on the way to it, such as a linked
    // /tmp, is resolved here; otherwise one file could appear under two unequal names.
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "src");
    for (const char* file : {"src/a.c", "src/b.c"})
      std::ofstream(root_ / file) << "int x;\n";
    // No file is listed for this directory. The working and home directories do not exist, so a
    // relative name can only be found through "$cdir".
    env_.cdir = {{root_.string(), {}}};
    env_.cwd = "/nonexistent-cwd";
    env_.homePath = "/nonexistent-home";
  }
  void TearDown() override { fs::remove_all(root_); }

  SourceFiles add(const SourceFiles& files, const std::string& name, bool macro = false,
                  const std::string& language = "", const std::string& directory = "") const {
    return addSourceFile(kernel::SearchPath{{"$cdir"}}, env_, macro, language, files, name,
                         directory);
  }

  fs::path root_;
  kernel::EnvironmentDirectories env_;
};

TEST_F(AddSourceFileTest, EntersAFoundFileWithItsRootedName) {
  const SourceFiles files = add(newSourceFiles, "src/b.c");
  const std::string rooted = (root_ / "src/b.c").string();
  ASSERT_EQ(files._fileInfo.size(), 1u);
  EXPECT_EQ(files._fileInfo.at("src/b.c"), (SourceFileInfo{"src/b.c", rooted, false, ""}));
  EXPECT_EQ(fullFilename(files._fileInfo.at("src/b.c")), rooted);
}

TEST_F(AddSourceFileTest, AKnownNameIsNeitherSearchedAgainNorChanged) {
  // src/c.c does not exist yet, so its record has no rooted name. After the swap on disk a second
  // search would lose b.c and find c.c. Equality with the first table shows that neither happens,
  // and that a new macro flag and language are ignored for a known name.
  const SourceFiles first = add(add(newSourceFiles, "src/b.c"), "src/c.c");
  fs::remove(root_ / "src/b.c");
  std::ofstream(root_ / "src/c.c") << "int c;\n";
  EXPECT_EQ(add(first, "src/b.c", true, "C"), first);
  EXPECT_EQ(add(first, "src/c.c"), first);
}

TEST_F(AddSourceFileTest, TwoNamesOfOneFileKeepTwoRecordsAndTheRootedNameFindsBoth) {
  const SourceFiles files = add(add(newSourceFiles, "src/a.c"), "./src/a.c");
  const std::string rooted = (root_ / "src/a.c").string();
  ASSERT_EQ(files._fileInfo.size(), 2u);
  EXPECT_EQ(files._fileInfo.at("src/a.c")._rootedFilename, rooted);
  EXPECT_EQ(files._fileInfo.at("./src/a.c")._rootedFilename, rooted);
  const std::vector<SourceFileInfo> found = findSourceFiles(files, rooted);
  ASSERT_EQ(found.size(), 2u);
  // Records come in the order of their names, not of entry: "./src/a.c" was added last, but '.'
  // sorts before 's'.
  EXPECT_EQ(found[0]._sourceFilename, "./src/a.c");
  EXPECT_EQ(found[1]._sourceFilename, "src/a.c");
}

// A unit's file is searched in its own compilation directory alone, where
// "$cdir" stands: of two units util.c, each finds its own, and one compiled
// where no util.c is finds none, though another directory holds one.
TEST_F(AddSourceFileTest, AFileOfAKnownCompileDirectoryIsSearchedThereAlone) {
  for (const char* dir : {"a", "b"}) {
    fs::create_directories(root_ / dir);
    std::ofstream(root_ / dir / "util.c") << "int " << dir << ";\n";
  }
  env_.cdir = {{(root_ / "a").string(), {"util.c"}}, {(root_ / "b").string(), {"util.c"}}};
  const std::string a = (root_ / "a").string();
  const std::string b = (root_ / "b").string();
  const std::string c = (root_ / "c").string();
  SourceFiles files = newSourceFiles;
  // Directory c is not created, so its record ends without a rooted name. The files are entered as
  // b, a, c while the lookup below expects a, b, c, which shows that its result does not follow
  // the order of entry.
  for (const std::string& dir : {b, a, c})
    files = add(files, "util.c", false, "", dir);
  ASSERT_EQ(files._fileInfo.size(), 3u);
  EXPECT_EQ(files._fileInfo.at(SourceFileKey{"util.c", a}),
            (SourceFileInfo{"util.c", a + "/util.c", false, "", a}));
  EXPECT_EQ(files._fileInfo.at(SourceFileKey{"util.c", b}),
            (SourceFileInfo{"util.c", b + "/util.c", false, "", b}));
  EXPECT_EQ(files._fileInfo.at(SourceFileKey{"util.c", c}),
            (SourceFileInfo{"util.c", std::nullopt, false, "", c}));
  // The bare name equals the recorded name of the three records, so the one without a rooted name
  // is found too. The full path below matches a rooted name and picks out one.
  const std::vector<SourceFileInfo> bare = findSourceFiles(files, "util.c");
  ASSERT_EQ(bare.size(), 3u);
  EXPECT_EQ(bare[0]._compileDirectory, a);
  EXPECT_EQ(bare[1]._compileDirectory, b);
  EXPECT_EQ(bare[2]._compileDirectory, c);
  const std::vector<SourceFileInfo> full = findSourceFiles(files, b + "/util.c");
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0]._compileDirectory, b);
}

// A full path through a linked directory, or with "." and "..", names the
// unit whose file it is, as the file system resolves it; a full path of no
// unit's file names none, and a relative one keeps the rule of names.
TEST_F(AddSourceFileTest, AFullPathNamesTheUnitWhoseFileItResolvesTo) {
  for (const char* dir : {"a", "b"}) {
    fs::create_directories(root_ / dir);
    std::ofstream(root_ / dir / "util.c") << "int " << dir << ";\n";
  }
  fs::create_directory_symlink(root_ / "b", root_ / "linked");
  const std::string a = (root_ / "a").string();
  const std::string b = (root_ / "b").string();
  env_.cdir = {{a, {"util.c"}}, {b, {"util.c"}}};
  const SourceFiles files =
      add(add(newSourceFiles, "util.c", false, "", a), "util.c", false, "", b);
  // The link leads to b, so the first row resolves to b/util.c. In the fourth row ".." is taken
  // from b, the link's target, which gives root_ and then a. The last row is relative: it is
  // neither a recorded name nor the end of a rooted one, so it finds nothing.
  const struct {
    std::string name;
    std::vector<std::string> directories;
  } rows[] = {
      {(root_ / "linked" / "util.c").string(), {b}},
      {a + "/../b/util.c", {b}},
      {a + "/./util.c", {a}},
      {(root_ / "linked" / ".." / "a" / "util.c").string(), {a}},
      {(root_ / "c" / "util.c").string(), {}},
      {"linked/util.c", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> directories;
    for (const SourceFileInfo& file : findSourceFiles(files, row.name))
      directories.push_back(file._compileDirectory);
    EXPECT_EQ(directories, row.directories);
  }
}

// A table searched again along a new path finds what that path finds now:
// a file moved since the load, and keeps every record's other fields.
TEST_F(AddSourceFileTest, RelocatingFindsTheFilesAlongTheNewPath) {
  const std::string dir = root_.string();
  // root_/b.c does not exist, so the first record starts without a rooted name, while src/a.c is
  // found under the compilation directory.
  const SourceFiles before = add(add(newSourceFiles, "b.c", true, "C", dir), "src/a.c");
  EXPECT_EQ(before._fileInfo.at(SourceFileKey{"b.c", dir})._rootedFilename, std::nullopt);
  const SourceFiles after =
      relocateSourceFiles(kernel::SearchPath{{(root_ / "src").string(), "$cdir"}}, env_, before);
  EXPECT_EQ(after._fileInfo.at(SourceFileKey{"b.c", dir}),
            (SourceFileInfo{"b.c", (root_ / "src/b.c").string(), true, "C", dir}));
  // There is no src/a.c below the new first entry, so the search goes on to "$cdir" and gives the
  // same rooted name as before.
  EXPECT_EQ(after._fileInfo.at("src/a.c"), before._fileInfo.at("src/a.c"));
}

TEST_F(AddSourceFileTest, AFileFoundNowhereIsFoundOnlyByItsOwnName) {
  const SourceFiles files = add(newSourceFiles, "src/missing.c", true, "C");
  EXPECT_EQ(files._fileInfo.at("src/missing.c"),
            (SourceFileInfo{"src/missing.c", std::nullopt, true, "C"}));
  // Without a rooted name, the recorded name stands in as the full one. Partial names are matched
  // against rooted names, so "missing.c" finds nothing here.
  EXPECT_EQ(fullFilename(files._fileInfo.at("src/missing.c")), "src/missing.c");
  EXPECT_EQ(findSourceFiles(files, "src/missing.c").size(), 1u);
  EXPECT_TRUE(findSourceFiles(files, "missing.c").empty());
}

// A table of recorded names with their rooted names, as addSourceFile would
// have built it.
SourceFiles tableOf(const std::vector<std::pair<std::string, std::optional<std::string>>>& files) {
  SourceFiles table;
  for (const auto& [recorded, rooted] : files) {
    table._fileInfo.emplace(recorded, SourceFileInfo{recorded, rooted, false, ""});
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
  // A partial name has to match the last component whole: "c" does not find b.c. The directories
  // before it are compared as text, so "y/b.c" finds /w/xy/b.c. A leading slash does not rule out
  // a partial match, as "/u/p/src/b.c" shows. When two files end alike, as with "x/b.c", the one
  // that sorts first is taken, here a/x/b.c, though it was entered second.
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
    const std::vector<SourceFileInfo> found = findSourceFiles(row.table, row.name);
    EXPECT_EQ(found.size(), row.found ? 1u : 0u) << row.name;
    EXPECT_EQ(found.empty() ? std::nullopt : std::optional(found.front()._sourceFilename),
              row.found)
        << row.name;
  }
}

// Every record of the rooted name that a partial name ends with: one file
// that two names record.
TEST(FindSourceFiles, APartialNameFindsEveryRecordOfItsFile) {
  const SourceFiles table =
      tableOf({{"src/b.c", "/z/src/b.c"}, {"../src/b.c", "/z/src/b.c"}, {"b.c", "/y/b.c"}});
  // An exact recorded name wins over the partial rule, so "../src/b.c" is left out although it has
  // the same rooted name.
  const std::vector<SourceFileInfo> found = findSourceFiles(table, "src/b.c");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]._sourceFilename, "src/b.c");
  const std::vector<SourceFileInfo> partial = findSourceFiles(table, "z/src/b.c");
  ASSERT_EQ(partial.size(), 2u);
  EXPECT_EQ(partial[0]._sourceFilename, "../src/b.c");
  EXPECT_EQ(partial[1]._sourceFilename, "src/b.c");
}

TEST(FindSourceFiles, FindsNothingInTheEmptyTable) {
  for (const char* name : {"", "/", "a.c", "/a.c"})
    EXPECT_TRUE(findSourceFiles(newSourceFiles, name).empty()) << name;
}

TEST(UnionSourceFiles, OfATableWithItselfIsThatTable) {
  const SourceFiles table = tableOf({{"a.c", "/r/a.c"}, {"b.c", std::nullopt}});
  EXPECT_EQ(unionSourceFiles(table, table), table);
}

TEST(UnionSourceFiles, TheFirstTableWinsInEachMap) {
  SourceFiles a = tableOf({{"a.c", "/r/a.c"}});
  // b.c has the same rooted name as the first table's a.c, yet it is kept, since records are told
  // apart by key. a.c, b.c and c.c make the three.
  SourceFiles b = tableOf({{"a.c", "/s/a.c"}, {"b.c", "/r/a.c"}, {"c.c", std::nullopt}});
  const SourceFiles joined = unionSourceFiles(a, b);
  EXPECT_EQ(joined._fileInfo.at("a.c")._rootedFilename, "/r/a.c");
  EXPECT_EQ(joined._fileInfo.size(), 3u);
}

TEST(SourceFileText, ShowsTheRecordsWithTheirFields) {
  EXPECT_EQ(common::show(SourceFileInfo{"a.c", "/r/a.c", false, ""}),
            "SourceFileInfo {_sourceFilename = \"a.c\", _rootedFilename = Just \"/r/a.c\", "
            "_macroInfo = False, _sourceLanguage = \"\"}");
  // At application precedence the record is printed as an argument, so its text is wrapped in
  // parentheses.
  EXPECT_EQ(common::showPrec(common::appPrec, FunctionInfo{"f", std::pair{3, std::string("a.c")}}),
            "(FunctionInfo {fiName = \"f\", fiSourceLine = Just (3,\"a.c\")})");
}

TEST(SymbolToFunctionInfo, NamesTheFunctionByTheSymbolsText) {
  EXPECT_EQ(symbolToFunctionInfo(common::Symbol("main")), (FunctionInfo{"main", std::nullopt}));
}

} // namespace
} // namespace vornale::debugger::info
