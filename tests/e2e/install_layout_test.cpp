// The layout `make install` makes: quenlo in PREFIX/bin reads the export
// files of PREFIX/module-export, and a failed `.import` names the
// directories it searched, in the order it searched them. `make
// install-strip` installs the programs without their symbol tables, beside
// the four empty directories; the packages that `make demo` installs are
// those of the build alone.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

namespace fs = std::filesystem;

// An install prefix of its own: quenlo in bin/ (a hard link to the built one,
// a copy where the file system has none) and an export file of the module
// M, whose function HELLO is XROM 9,1, in module-export/.
class InstalledQuenlo : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(prefix_ / "bin");
    const fs::path built = fs::path(programDirectory()) / "quenlo";
    std::error_code error;
    fs::create_hard_link(built, prefix_ / "bin" / "quenlo", error);
    if (error)
      fs::copy_file(built, prefix_ / "bin" / "quenlo");
    prefix_.write("module-export/m.modexport", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<XROM Title=\"M\">\n"
                                               "  <Key Label=\"HELLO\" Kind=\"MCODE\"/>\n"
                                               "  <Entry i=\"9\" j=\"1\"/>\n"
                                               "</XROM>\n");
  }

  Outcome quenlo(const std::vector<std::string>& args) const {
    return runAt((prefix_ / "bin" / "quenlo").string(), "quenlo", args, {}, cwd_.path().string());
  }

  ScratchDirectory prefix_{"vornale-prefix-"};
  ScratchDirectory cwd_{"vornale-import-"};
};

TEST_F(InstalledQuenlo, ImportReadsTheExportFileOfThePrefix) {
  cwd_.write("by_name.rpn", ".import m\nLBL \"A\"\nHELLO\nEND\n");
  cwd_.write("by_number.rpn", "LBL \"A\"\nXROM 09,01\nEND\n");
  expectOutcome(quenlo({"--raw-output", "by_name.rpn"}), "", "", 0);
  expectOutcome(quenlo({"--raw-output", "by_number.rpn"}), "", "", 0);
  EXPECT_FALSE(cwd_.read("by_name.raw").empty());
  EXPECT_EQ(cwd_.read("by_name.raw"), cwd_.read("by_number.raw"));
}

TEST_F(InstalledQuenlo, MissingExportFileNamesTheDirectoriesInSearchOrder) {
  cwd_.write("p.rpn", ".import none\nLBL \"A\"\nEND\n");
  const std::string moduleExport = (prefix_ / "module-export").string();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"p.rpn"}, "\".\", \"" + moduleExport + "\""},
      {{"-I", "inc", "-I", "/opt/m", "p.rpn"},
       "\"inc\", \"/opt/m\", \".\", \"" + moduleExport + "\""},
  };
  for (const auto& [args, searched] : cases)
    expectOutcome(quenlo(args), "",
                  "p.rpn:1:9: unable to read XROM export file description file \"none.modexport\" "
                  "(searched " +
                      searched + ")\nTerminating due to errors\n",
                  1);
  EXPECT_FALSE(cwd_.exists("p.o"));
}

// A make of the test runs on its own, not as a part of the make that may
// have started the tests.
const EnvironmentChanges ownMake{
    {"MAKEFLAGS", std::nullopt}, {"MFLAGS", std::nullopt}, {"MAKELEVEL", std::nullopt}};

const std::vector<std::string> programs = {"gorvel", "quenlo", "morkin",
                                           "tavrel", "pendra", "loxwen"};

bool hasSymbolTable(const ScratchDirectory& dir, const fs::path& program) {
  const Outcome sections = dir.runTool("/usr/bin/readelf", {"-S", "-W", program.string()});
  EXPECT_EQ(sections.status, 0) << sections.err;
  return sections.out.find(" .symtab ") != std::string::npos;
}

TEST(InstallStrip, InstallsTheProgramsWithoutSymbolsBesideTheEmptyDirectories) {
  const ScratchDirectory prefix("vornale-install-strip-");
  const Outcome make = runAt("/usr/bin/make", "make",
                             {"-s", "-C", VORNALE_SOURCE_DIR, "install-strip",
                              "BUILD=" + programDirectory(), "PREFIX=" + prefix.path().string()},
                             ownMake);
  ASSERT_EQ(make.status, 0) << make.out << make.err;
  std::uintmax_t built = 0;
  std::uintmax_t installed = 0;
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const fs::path copy = prefix / "bin" / program;
    ASSERT_TRUE(fs::is_regular_file(copy));
    EXPECT_TRUE(hasSymbolTable(prefix, fs::path(programDirectory()) / program));
    EXPECT_FALSE(hasSymbolTable(prefix, copy));
    built += fs::file_size(fs::path(programDirectory()) / program);
    installed += fs::file_size(copy);
    const Outcome version = runAt(copy.string(), program, {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_TRUE(version.out.starts_with("Vornale ")) << version.out;
  }
  EXPECT_LT(installed, built);
  // tavrel keeps the functions it exports for the code loaded into it.
  const Outcome exported =
      prefix.runTool("/usr/bin/nm", {"-D", "--defined-only", (prefix / "bin" / "tavrel").string()});
  EXPECT_NE(exported.out.find(" T _hs_byte_memory_read8\n"), std::string::npos);
  for (const char* directory : {"include", "module-export", "lib", "linker-rules"}) {
    SCOPED_TRACE(directory);
    EXPECT_TRUE(fs::is_directory(prefix / directory));
    EXPECT_TRUE(fs::is_empty(prefix / directory));
  }
}

// A bin directory of stand-ins that scripts/install-deps consults: dpkg-query
// finds no package installed, and id says the user is not root.
class NothingInstalled : public ::testing::Test {
protected:
  void SetUp() override {
    for (const auto& [name, body] :
         {std::pair<std::string, std::string>{"dpkg-query", "exit 1"}, {"id", "echo 1000"}}) {
      bin_.write(name, "#!/bin/sh\n" + body + "\n");
      fs::permissions(bin_ / name, fs::perms::owner_all);
    }
  }

  // The packages that the script asks to install, run with `args`.
  std::set<std::string> asked(const std::vector<std::string>& args) const {
    std::vector<std::string> command{std::string(VORNALE_SOURCE_DIR) + "/scripts/install-deps"};
    command.insert(command.end(), args.begin(), args.end());
    const Outcome outcome =
        runAt("/bin/bash", "bash", command, {{"PATH", bin_.path().string() + ":/usr/bin:/bin"}});
    EXPECT_EQ(outcome.status, 1);
    const std::string prefix = "Missing packages; run:\n  sudo apt-get install -y ";
    EXPECT_TRUE(outcome.err.starts_with(prefix)) << outcome.err;
    std::istringstream names(outcome.err.substr(std::min(prefix.size(), outcome.err.size())));
    std::set<std::string> out;
    for (std::string name; names >> name;)
      out.insert(name);
    return out;
  }

  ScratchDirectory bin_{"vornale-deps-"};
};

TEST_F(NothingInstalled, TheBuildAloneAsksForNoTestPackage) {
  const std::set<std::string> build = asked({"--build"});
  const std::set<std::string> all = asked({});
  for (const char* package :
       {"cmake", "ninja-build", "libclang-14-dev", "guile-3.0-dev", "binutils"}) {
    EXPECT_TRUE(build.contains(package)) << package;
    EXPECT_TRUE(all.contains(package)) << package;
  }
  for (const char* package : {"chromium", "chromium-driver", "python3-selenium", "nodejs"}) {
    EXPECT_FALSE(build.contains(package)) << package;
    EXPECT_TRUE(all.contains(package)) << package;
  }
  // npm is asked for only where the command is missing, never for the build.
  EXPECT_FALSE(build.contains("npm"));
  EXPECT_TRUE(std::ranges::includes(all, build));
}

// `make demo` installs the packages with --build; `make test` all of them.
TEST(MakeTargets, DemoInstallsTheBuildsPackagesAndTestEveryPackage) {
  const auto shown = [](const std::string& target) {
    const Outcome outcome = runAt("/usr/bin/make", "make",
                                  {"-n", "-C", VORNALE_SOURCE_DIR, "--no-print-directory", target,
                                   "BUILD=" + programDirectory()},
                                  ownMake);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::istringstream lines(outcome.out);
    std::string line;
    std::getline(lines, line);
    return line;
  };
  EXPECT_EQ(shown("demo"), "bash scripts/install-deps --build");
  EXPECT_EQ(shown("test"), "bash scripts/install-deps");
}

} // namespace
} // namespace vornale::e2e
