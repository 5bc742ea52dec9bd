/*
 * Checks the argument list built for the preprocessor and the command-line entries that fill its
 * settings. Most tests change a copy of the defaults and compare the complete list for a fixed
 * configuration, so order and omissions count as much as content. The last test parses real
 * arguments through a small grammar instead.
 */
#include "common/options/clang.hpp"

#include "common/cli/run.hpp"

#include <gtest/gtest.h>

namespace vornale::common::options {
namespace clang_test {
namespace {

using translator::clang::Arch;
using Args = std::vector<std::string>;

enum class TestCore : std::uint8_t { Plain };
using TestOptions = Options<TestCore>;

const TestOptions defaults = defaultOptions(TestCore::Plain);

// Only the tool, its name and the architecture vary. The program path /opt/t/bin/tool gives the
// install root /opt/t, under which the expected directories lie.
Configuration<TestCore> configurationFor(Tool tool, Arch arch, const char* name) {
  return configurationAt<TestCore>({},
                                   newToolArch({arch, "Nut", "Hewlett-Packard Nut"}, tool, name),
                                   {}, "/opt/t/bin/tool", "/work");
}

const auto assembler = configurationFor(Tool::Assembler, Arch::ArchNut, "gorvel");
const auto rpnCompiler = configurationFor(Tool::Quenloiler, Arch::ArchNut, "quenlo");

// These open the list whatever the options say, in this order.
const Args fixed = {"-ffreestanding", "-Qunused-arguments", "-nostdinc", "-nostdinc++",
                    "-nobuiltininc"};

// Takes the first list by value, so the shared constant stays as it is.
Args plus(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PreprocessorArguments, NutAssemblerWithOutputFile) {
  TestOptions o = defaults;
  o._optOutputFile = "x.o";
  // Comparing the result with a plain list also demands that it holds no error.
  EXPECT_EQ(preprocessorOptions(o, assembler), plus(fixed, {"-isystem/opt/t/include", "-MTx.o"}));
}

TEST(PreprocessorArguments, RpnCompilerSearchesTheModuleExports) {
  // The architecture is the assembler's; the different tool turns include into module-export.
  EXPECT_EQ(preprocessorOptions(defaults, rpnCompiler),
            plus(fixed, {"-isystem/opt/t/module-export"}));
  EXPECT_EQ(includeDirectories(defaults, rpnCompiler).second, Args{"/opt/t/module-export"});
}

TEST(PreprocessorArguments, EveryPieceInItsPlace) {
  TestOptions o = defaults;
  o._optInclude = {"inc"};
  o._optIncludeSystem = {"/sys1"};
  o._optIncludeSystemAfter = {"/sys2"};
  o._optDefine = {"A=1"};
  o._optUndefine = {"B"};
  o._optClangWarnings = {"all", "extra"};
  o._optClangDependency = {"D", "Tfoo.o"};
  o._optOutputFile = "x.o";
  o._optPascalStrings = true;
  o._optPrintMacroDefinitions = true;
  o._optCharIsSigned = false;
  // The built-in include directory sits between the two groups of system directories. Both -MT
  // arguments stay: foo.o from the dependency controls, then x.o from the output file.
  EXPECT_EQ(preprocessorOptions(o, assembler),
            plus(fixed, {"-Iinc", "-isystem/sys1", "-isystem/opt/t/include", "-isystem/sys2",
                         "-DA=1", "-UB", "-Wall", "-Wextra", "-MD", "-MTfoo.o", "-MTx.o",
                         "-fpascal-strings", "-dD", "-fno-signed-char"}));
  o._optClangOptions = {"-v"};
  // Raw arguments come after everything else.
  EXPECT_EQ(clangOptions(o, assembler)->back(), "-v");
}

TEST(PreprocessorArguments, DependencyControlsThatNeedAJoinedArgument) {
  TestOptions o = defaults;
  o._optClangDependency = {"Fdeps.d", "D", "M"};
  EXPECT_EQ(preprocessorOptions(o, assembler),
            plus(fixed, {"-isystem/opt/t/include", "-MFdeps.d", "-MD", "-MM"}));
  o._optClangDependency = {"D", "T", "Q"};
  // T stands before Q, so it is the one reported, and the error replaces the whole list.
  EXPECT_EQ(preprocessorOptions(o, assembler),
            std::unexpected(std::string("missing argument after -MT")));
  o._optClangDependency = {"F"};
  // clangOptions passes the error on and appends nothing.
  EXPECT_EQ(clangOptions(o, assembler), std::unexpected(std::string("missing argument after -MF")));
}

TEST(PreprocessorArguments, SystemDirectoriesOfOtherArchitectures) {
  const auto m68k = configurationFor(Tool::Assembler, Arch::ArchM68K, "as");
  TestOptions o = defaults;
  o._optTarget = Target::TargetTOS;
  // For this architecture the NDK directory comes first, then the target's SDK, then the general
  // include directory.
  EXPECT_EQ(
      includeDirectories(o, m68k).second,
      (Args{"/opt/t/contrib/Amiga-NDK/Include_H", "/opt/t/contrib/TOS/include", "/opt/t/include"}));
  o._optNoAmigaNDK = true;
  EXPECT_EQ(includeDirectories(o, m68k).second,
            (Args{"/opt/t/contrib/TOS/include", "/opt/t/include"}));
  // _optNoAmigaNDK is still true here: it drops only the default NDK, and an explicit root is
  // looked at before it.
  o._optAmigaNDKroot = "/ndk";
  EXPECT_EQ(includeDirectories(o, m68k).second.front(), "/ndk/Include_H");
  const auto mos = configurationFor(Tool::Assembler, Arch::Arch6502, "as");
  TestOptions mega = defaults;
  mega._optTarget = Target::TargetMega65;
  EXPECT_EQ(includeDirectories(mega, mos).second,
            (Args{"/opt/t/contrib/MEGA65-SDK/include", "/opt/t/include"}));
}

TEST(PreprocessorArguments, DependencyOnlyRequests) {
  TestOptions o = defaults;
  o._optClangDependency = {"D"};
  EXPECT_FALSE(dependencyPreprocessOutput(o));
  // clangInheritOptions works on a copy, so o keeps its settings for the next checks.
  EXPECT_FALSE(clangInheritOptions(o)._optPreprocessOnly);
  // The empty string stands for a plain -M, and one such control anywhere in the list is enough.
  o._optClangDependency = {"D", ""};
  EXPECT_TRUE(dependencyPreprocessOutput(o));
  EXPECT_TRUE(clangInheritOptions(o)._optPreprocessOnly);
}

// The entries' updates are applied to the defaults, so parsing yields a finished record.
cli::Parser<TestOptions> grammar() {
  return cli::withHelp(
      optionsParser(std::vector{clangWarnings<TestCore>(), clangMDependency<TestCore>(),
                                clangDependencies<TestCore>()},
                    defaults));
}

TEST(PreprocessorEntries, WarningsAndDependencies) {
  // -W and -M are each given once joined to their argument and once apart from it.
  const TestOptions o = std::get<TestOptions>(
      cli::parse(grammar(), {"-Wall", "-W", "extra", "-MD", "-M", "", "--dependencies"}));
  EXPECT_EQ(o._optClangWarnings, (Args{"all", "extra"}));
  // One empty string comes from -M with an empty argument, the other from --dependencies.
  EXPECT_EQ(o._optClangDependency, (Args{"D", "", ""}));
  EXPECT_TRUE(dependencyPreprocessOutput(o));
  // An empty argument is refused for -W, though -M accepts it above.
  EXPECT_EQ(std::get<cli::UsageError>(cli::parse(grammar(), {"-W", ""})).message,
            "option -W: unexpected end of input\nexpecting character\n");
}

} // namespace
} // namespace clang_test
} // namespace vornale::common::options
