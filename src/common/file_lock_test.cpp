#include "common/file_lock.hpp"

#include "common/temporary_directory_test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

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

TEST(FileLock, NobodyHoldsTheLockOfAFileInAMissingDirectory) {
  const testing::TemporaryDirectory dir("vornale-lock-");
  EXPECT_EQ(FileLock((dir / "missing" / "hp41.state").string()).state(), LockState::Unavailable);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

} // namespace
} // namespace vornale::common
