/*
 * Checks which paths a configuration derives from the executable's path, and the text helpers that
 * split and join paths. The RunConfiguration cases pass a fixed executable and working directory,
 * so exact paths can be compared. The last case reads the real process, so it asserts only that
 * values are present and that the program name holds no slash.
 */
#include "common/configuration.hpp"

#include <gtest/gtest.h>

namespace vornale::common {
namespace {

using translator::clang::Arch;

enum class TestCore : std::uint8_t { Plain };

const ArchTriple nut{Arch::ArchNut, "Nut", "Hewlett-Packard Nut"};

Configuration<TestCore> configurationFor(Tool tool, std::string_view executable) {
  return configurationAt<TestCore>({}, newToolArch(nut, tool, "tool"), {"a.s"}, executable,
                                   "/work");
}

TEST(RunConfiguration, InstallRootIsAboveTheExecutablesDirectory) {
  // Both the file name and its directory are dropped: /opt/t/bin/gorvel gives /opt/t.
  const auto c = configurationFor(Tool::Assembler, "/opt/t/bin/gorvel");
  EXPECT_EQ(c.installRoot, "/opt/t");
  EXPECT_EQ(systemInclude(c), "/opt/t/include");
  EXPECT_EQ(systemLibrary(c), "/opt/t/lib");
  EXPECT_EQ(systemLinkerRules(c), "/opt/t/linker-rules");
  EXPECT_EQ(c.argv, std::vector<std::string>{"a.s"});
  EXPECT_EQ(c.compileDir, "/work");
  EXPECT_FALSE(c.internalUse);
  EXPECT_TRUE(c.traceOptions.empty());
}

TEST(RunConfiguration, RpnCompilerIncludesTheModuleExports) {
  EXPECT_EQ(systemInclude(configurationFor(Tool::Quenloiler, "/opt/t/bin/quenlo")),
            "/opt/t/module-export");
}

TEST(RunConfiguration, RootDirectoryInstallsHaveNoDoubledSlash) {
  // The install root is "/" itself here, so plainly appending "/lib" would give "//lib".
  const auto c = configurationFor(Tool::Linker, "/bin/morkin");
  EXPECT_EQ(c.installRoot, "/");
  EXPECT_EQ(systemLibrary(c), "/lib");
  EXPECT_EQ(installRootOf("/gorvel"), "/");
}

TEST(RunConfiguration, AbsoluteIncludeDirectoryStandsAlone) {
  auto c = configurationFor(Tool::Assembler, "/opt/t/bin/gorvel");
  // An absolute directory replaces the install root instead of being joined below it.
  c.includeDir = "/usr/share/nut";
  EXPECT_EQ(systemInclude(c), "/usr/share/nut");
}

TEST(RunConfiguration, UpdateHookKeepsTheConfiguration) {
  const auto c = configurationFor(Tool::Assembler, "/opt/t/bin/gorvel");
  EXPECT_EQ(c.updateConfiguration(options::defaultOptions(TestCore::Plain), c).installRoot,
            "/opt/t");
}

TEST(PathText, DirectoryPart) {
  EXPECT_EQ(takeDirectory("/opt/t/bin/gorvel"), "/opt/t/bin");
  // Only the slashes next to the removed name go; the doubled one further up stays.
  EXPECT_EQ(takeDirectory("/opt//bin//gorvel"), "/opt//bin");
  // When nothing but slashes remains, the result is the root, not an empty string.
  EXPECT_EQ(takeDirectory("//gorvel"), "/");
  EXPECT_EQ(takeDirectory("gorvel"), ".");
}

TEST(PathText, Joining) {
  EXPECT_EQ(joinPath("a", "/b"), "/b");
  EXPECT_EQ(joinPath("", "b"), "b");
  EXPECT_EQ(joinPath("a", ""), "a");
  EXPECT_EQ(joinPath("a/", "b"), "a/b");
  EXPECT_EQ(joinPath("a", "b"), "a/b");
}

TEST(ProcessSurroundings, ReadsTheRunningTest) {
  const auto c = newConfiguration<TestCore>({}, newToolArch(nut, Tool::Assembler, "gorvel"));
  EXPECT_FALSE(c.installRoot.empty());
  EXPECT_FALSE(c.compileDir.empty());
  EXPECT_FALSE(programFileName().empty());
  EXPECT_EQ(programFileName().find('/'), std::string::npos);
}

} // namespace
} // namespace vornale::common
