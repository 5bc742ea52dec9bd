// The layout `make install` makes: quenlo in PREFIX/bin reads the export
// files of PREFIX/module-export, and a failed `.import` names the
// directories it searched, in the order it searched them.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
} // namespace vornale::e2e
