#include "common/file_lock.hpp"

#include "common/temporary_directory_test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::common {
namespace {

// One lock at a time: a second is told the file is in use until the first
// goes, and the lock file stays beside the file all along.
TEST(FileLock, OneLockAtATimeAndTheLockFileStays) {
  const testing::TemporaryDirectory dir("vornale-lock-");
  const std::string file = (dir / "hp41.state").string();
  std::optional<FileLock> first(std::in_place, file);
  EXPECT_EQ(first->state(), LockState::Held);
  EXPECT_EQ(FileLock(file).state(), LockState::InUse);
  EXPECT_TRUE(std::filesystem::is_regular_file(file + ".lock"));
  EXPECT_FALSE(std::filesystem::exists(file));
  first.reset();
  EXPECT_EQ(FileLock(file).state(), LockState::Held);
  EXPECT_TRUE(std::filesystem::is_regular_file(file + ".lock"));
}

// Every name of one file finds its one lock, beside the file itself: a
// symbolic link to the file (which need not exist yet), a link to its
// directory, a chain of links, a name with "." and ".." in it.
TEST(FileLock, EveryNameOfOneFileFindsItsLock) {
  struct Case {
    std::string name;
    // The links made before the lock is taken: (link, target).
    std::vector<std::pair<std::string, std::string>> links;
  };
  const std::vector<Case> cases = {
      {"link.state", {{"link.state", "real/hp41.state"}}},
      {"dir/hp41.state", {{"dir", "real"}}},
      {"first.state", {{"first.state", "second.state"}, {"second.state", "real/hp41.state"}}},
      {"real/./../real/hp41.state", {}},
      {"rel/hp41.state", {{"rel", "dir"}, {"dir", "real"}}},
  };
  for (const Case& c : cases) {
    const testing::TemporaryDirectory dir("vornale-lock-");
    std::filesystem::create_directory(dir / "real");
    for (const auto& [link, target] : c.links)
      std::filesystem::create_symlink(target, dir / link);
    const std::string real = (dir / "real" / "hp41.state").string();
    std::optional<FileLock> first(std::in_place, real);
    EXPECT_EQ(first->state(), LockState::Held) << c.name;
    EXPECT_EQ(FileLock((dir / c.name).string()).state(), LockState::InUse) << c.name;
    first.reset();
    EXPECT_EQ(FileLock((dir / c.name).string()).state(), LockState::Held) << c.name;
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      if (entry.path().extension() == ".lock")
        entries.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
    EXPECT_EQ(entries, std::vector<std::string>{"real/hp41.state.lock"}) << c.name;
  }
}

TEST(FileLock, NobodyHoldsTheLockOfAFileInAMissingDirectory) {
  const testing::TemporaryDirectory dir("vornale-lock-");
  EXPECT_EQ(FileLock((dir / "missing" / "hp41.state").string()).state(), LockState::Unavailable);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

} // namespace
} // namespace vornale::common
