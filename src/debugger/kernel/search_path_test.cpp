/*
 * Checks the search path from its text form to the lookup of a file on disk. The first tests work
 * on texts alone, while the `LocateFile` fixture builds a small directory tree for each of its
 * tests and removes it afterwards. Its table writes paths with "@" for the tree's root, which is
 * known only at run time, and the loop at the end expands them before each search.
 */
#include "debugger/kernel/search_path.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

namespace fs = std::filesystem;

TEST(NormalizeSearchPath, AddsTheMacrosAndKeepsFirstOccurrences) {
  struct Row {
    std::vector<std::string> given;
    std::vector<std::string> normalized;
  };
  // Directories are compared as texts, so "/src" and "/src/" both stay, and "$cdir/sub" does not
  // count as the macro "$cdir". In the second row "$cwd" keeps its given place, and only the
  // missing "$cdir" is appended.
  const std::vector<Row> rows = {
      {{}, {"$cdir", "$cwd"}},
      {{"/src", "$cwd", "/src"}, {"/src", "$cwd", "$cdir"}},
      {{"$cwd", "$cdir"}, {"$cwd", "$cdir"}},
      {{"/src", "/src/"}, {"/src", "/src/", "$cdir", "$cwd"}},
      {{"$cdir/sub"}, {"$cdir/sub", "$cdir", "$cwd"}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(normalizeSearchPath(SearchPath{row.given}).directories, row.normalized);
}

TEST(SearchPathText, JoinsTheDirectoriesWithColons) {
  EXPECT_EQ(common::show(basicSearchPath), "$cdir:$cwd");
  EXPECT_EQ(common::show(emptySearchPath), "");
  // The second element is the empty path, which adds no text, so the separating comma stands
  // directly before the closing bracket.
  EXPECT_EQ(common::show(std::vector{SearchPath{{"/a", "/b"}}, emptySearchPath}), "[/a:/b,]");
}

TEST(CanonicalizeAbsolute, ResolvesHomeAndWorkingDirectory) {
  const EnvironmentDirectories env{{}, "/work/dir", "/home/me"};
  // The "~" becomes "/home/me" and ".." takes "src" away again, which leaves "/home/me/x.c"; the
  // working directory plays no part.
  EXPECT_EQ(canonicalizeAbsolute(env, "~/src/../x.c"), "/home/me/x.c");
  EXPECT_EQ(canonicalizeAbsolute(env, "src/./x.c"), "/work/dir/src/x.c");
  EXPECT_EQ(canonicalizeAbsolute(env, "/abs/x.c"), "/abs/x.c");
}

// A directory tree in a fresh temporary directory, removed again:
//   a/            b/x.c          b/sub/x.c     cwd/x.c
//   dir/x.c/      (a directory named like the file)
//   home/h/x.c    $cdir/sub/x.c  $cdir/x.c
class LocateFile : public ::testing::Test {
protected:
  void SetUp() override {
    // `mkdtemp` writes the generated name over the six X characters, so this must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/vornale-search-path-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    for (const char* dir : {"a", "dir/x.c"})
      fs::create_directories(root_ / dir);
    for (const char* file :
         {"b/x.c", "b/sub/x.c", "cwd/x.c", "home/h/x.c", "$cdir/sub/x.c", "$cdir/x.c"}) {
      // An output stream creates a file but not its directories, so the parent has to exist first.
      // The content is of no account, since the search looks only for the entry.
      fs::create_directories((root_ / file).parent_path());
      std::ofstream(root_ / file) << "int x;\n";
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  // The text with every "@" replaced by the tree's root.
  std::string at(const std::string& text) const {
    // The inserted root is not scanned again, and a text without "@" comes back unchanged, which
    // keeps the bare "$cdir" and "~" of the rows intact.
    std::string out;
    for (char c : text)
      out += c == '@' ? root_.string() : std::string(1, c);
    return out;
  }

  fs::path root_;
};

TEST_F(LocateFile, FindsTheFirstMatchAlongThePath) {
  // A compilation directory with the names of the units compiled there.
  using Unit = std::pair<std::string, std::set<std::string>>;
  struct Row {
    std::string what;
    std::vector<Unit> cdir;
    std::string cwd;
    std::vector<std::string> path;
    std::string file;
    std::optional<std::string> found;
  };
  // The directory "a" lacks x.c, so a row that names it first shows the search moving on: in the
  // first row a/x.c is tried and missed before b/x.c is found. Where both "b" and "b/sub" hold the
  // file, the unit names decide: with y.c compiled in "b" and x.c in "b/sub", the latter wins
  // although "b" sorts first.
  const std::vector<Row> rows = {
      {"compilation directories first, ascending",
       {{"@/b", {"x.c"}}, {"@/a", {"x.c"}}},
       "@/cwd",
       {"$cdir", "$cwd"},
       "x.c",
       "@/b/x.c"},
      {"then the working directory",
       {{"@/a", {"x.c"}}},
       "@/cwd",
       {"$cdir", "$cwd"},
       "x.c",
       "@/cwd/x.c"},
      {"the directory of the unit of that name first",
       {{"@/b", {"y.c"}}, {"@/b/sub", {"x.c"}}},
       "@/cwd",
       {"$cdir", "$cwd"},
       "x.c",
       "@/b/sub/x.c"},
      {"each unit its own directory",
       {{"@/b", {"x.c"}}, {"@/b/sub", {"y.c"}}},
       "@/cwd",
       {"$cdir", "$cwd"},
       "x.c",
       "@/b/x.c"},
      {"another unit's directory where the own one lacks the file",
       {{"@/a", {"x.c"}}, {"@/b", {"y.c"}}},
       "@/cwd",
       {"$cdir", "$cwd"},
       "x.c",
       "@/b/x.c"},
      {"a directory named like the file", {}, "@", {"@/dir"}, "x.c", std::nullopt},
      {"passed over for the next entry", {}, "@/cwd", {"@/dir", "$cwd"}, "x.c", "@/cwd/x.c"},
      {"an absolute name at the first entry", {}, "@/cwd", {"@/a"}, "@/b/x.c", "@/b/x.c"},
      {"an absolute name that is missing", {}, "@", {"@/a"}, "@/a/x.c", std::nullopt},
      {"an absolute name without directories", {}, "@", {"$cdir"}, "@/b/x.c", std::nullopt},
      {"a home entry", {}, "@", {"~/h"}, "x.c", "@/home/h/x.c"},
      {"the home directory itself", {}, "@", {"~"}, "h/x.c", "@/home/h/x.c"},
      {"a relative entry", {}, "@", {"b"}, "x.c", "@/b/x.c"},
      {"dots removed", {}, "@/cwd", {"../a/../b/."}, "./x.c", "@/b/x.c"},
      {"an entry ending in a slash", {}, "@", {"@/b/"}, "x.c", "@/b/x.c"},
      {"the empty name names the entry", {}, "@", {"@/a", "@/b/x.c"}, "", "@/b/x.c"},
      {"$cdir/sub is an ordinary directory",
       {{"@/b", {"x.c"}}},
       "@",
       {"$cdir/sub"},
       "x.c",
       "@/$cdir/sub/x.c"},
      {"a file missing everywhere",
       {{"@/a", {"x.c"}}, {"@/b", {"x.c"}}},
       "@/cwd",
       {"$cdir", "$cwd"},
       "y.c",
       std::nullopt},
      {"the empty path", {{"@/b", {"x.c"}}}, "@/cwd", {}, "x.c", std::nullopt},
      {"a compilation directory named $cdir",
       {{"$cdir", {"x.c"}}},
       "@",
       {"$cdir"},
       "x.c",
       "@/$cdir/x.c"},
      {"a working directory named $cwd", {}, "$cwd", {"$cwd"}, "x.c", std::nullopt},
  };
  for (const auto& row : rows) {
    EnvironmentDirectories env{{}, at(row.cwd), at("@/home")};
    // The map sorts the directories, so the order in which a row lists them has no effect; the
    // first row gives "b" before "a" on purpose.
    for (const auto& [dir, units] : row.cdir)
      env.cdir[at(dir)] = units;
    SearchPath path;
    for (const auto& dir : row.path)
      path.directories.push_back(at(dir));
    // Stays empty for a row that expects no match, so that finding a file there fails the
    // comparison too.
    std::optional<std::string> expected;
    if (row.found)
      expected = at(*row.found);
    EXPECT_EQ(locateFile(env, path, at(row.file)), expected) << row.what;
  }
}

} // namespace
} // namespace vornale::debugger::kernel
