/*
 * Checks the rules-file lookup on real files, the module-format test over the listed enum values,
 * and the binding of a hook's first argument. The lookup tests share a fixture that moves the
 * process into a scratch directory, so a relative name such as `r.scm` resolves there and not
 * where the tests were started.
 */
#include "linker/driver/link_steps.hpp"

#include "common/enum.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vornale::translator::linker {
namespace link_steps_test {
namespace {

namespace fs = std::filesystem;
using common::options::OutputFormat;

// A current directory and an install root's linker-rules directory, both
// fresh; the test runs inside the current directory.
class RulesLookup : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run at the same time apart.
    base_ = fs::temp_directory_path() /
            ("vornale-rules-lookup-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier process with the same id would otherwise bring its files into
    // the lookup.
    fs::remove_all(base_);
    fs::create_directories(base_ / "cwd");
    fs::create_directories(rules());
    previous_ = fs::current_path();
    fs::current_path(base_ / "cwd");
  }
  void TearDown() override {
    // The process steps out before its current directory is deleted.
    fs::current_path(previous_);
    fs::remove_all(base_);
  }
  std::string rules() const { return (base_ / "root" / "linker-rules").string(); }
  static void touch(const fs::path& path) {
    // A bare name such as `r.scm` has an empty parent path, which cannot be created, so "." stands
    // in for it.
    fs::create_directories(path.parent_path().empty() ? "." : path.parent_path());
    std::ofstream(path) << "x";
  }

  fs::path base_;
  fs::path previous_;
};

TEST_F(RulesLookup, TakesTheNameWhenSomethingOtherThanADirectoryIsThere) {
  touch("r.scm");
  // With the file in both places, only the order of the lookup decides the result.
  touch(fs::path(rules()) / "r.scm");
  EXPECT_EQ(resolveRulesFileIn(rules(), "r.scm"), "r.scm");
}

TEST_F(RulesLookup, FallsBackToTheLinkerRulesDirectory) {
  touch(fs::path(rules()) / "r.scm");
  EXPECT_EQ(resolveRulesFileIn(rules(), "r.scm"), rules() + "/r.scm");
}

TEST_F(RulesLookup, PassesOverADirectoryOfTheNameInTheCurrentDirectory) {
  fs::create_directory("r.scm");
  touch(fs::path(rules()) / "r.scm");
  EXPECT_EQ(resolveRulesFileIn(rules(), "r.scm"), rules() + "/r.scm");
}

TEST_F(RulesLookup, KeepsTheDirectoriesOfARelativeNameBelowTheLinkerRulesDirectory) {
  touch(fs::path(rules()) / "boards" / "nut.scm");
  EXPECT_EQ(resolveRulesFileIn(rules(), "boards/nut.scm"), rules() + "/boards/nut.scm");
}

TEST_F(RulesLookup, GivesTheNameAsWrittenWhenItExistsNowhere) {
  // `d.scm` exists below the rules directory, but as a directory, so it counts as absent there
  // too.
  fs::create_directory(fs::path(rules()) / "d.scm");
  EXPECT_EQ(resolveRulesFileIn(rules(), "r.scm"), "r.scm");
  EXPECT_EQ(resolveRulesFileIn(rules(), "d.scm"), "d.scm");
  const std::string absolute = (base_ / "nowhere.scm").string();
  EXPECT_EQ(resolveRulesFileIn(rules(), absolute), absolute);
}

TEST(ModuleFormat, IsTrueForTheModuleFormatsOnly) {
  EXPECT_FALSE(isModuleFormat(std::nullopt));
  for (const OutputFormat format : common::allValues<OutputFormat>())
    EXPECT_EQ(isModuleFormat(format),
              format == OutputFormat::Mod1File || format == OutputFormat::Mod2File)
        << static_cast<int>(format);
}

TEST(BindFirstArgument, BindsThePathAndPassesTheRest) {
  const std::function<std::string(std::optional<std::string>, int, const std::string&)> hook =
      [](std::optional<std::string> path, int n, const std::string& s) {
        return path.value_or("-") + std::to_string(n) + s;
      };
  EXPECT_EQ(bindFirstArgument(hook, std::optional<std::string>("r.scm"))(1, "x"), "r.scm1x");
  // The second parameter takes no part in template deduction, so a plain `nullopt` converts to the
  // hook's optional path.
  EXPECT_EQ(bindFirstArgument(hook, std::nullopt)(2, "y"), "-2y");
}

} // namespace
} // namespace link_steps_test
} // namespace vornale::translator::linker
