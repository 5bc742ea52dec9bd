/*
 * Checks how outputNames derives a run's output paths from the options and the source path.
 */
#include "tools/gorvel/run_assembler.hpp"

#include "object/nut/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::tools::gorvel {
namespace {

TEST(AssemblerOutputs, TakeExplicitNamesAndRemoveTheListFileOnlyWhenOneIsRequested) {
  translator::target::nut::NutOptions options = translator::target::nut::defaultOptionsNut();
  // With neither option set, the source's directory is dropped, and the list file stays out of
  // outputFiles.
  OutputNames plain = outputNames(options, "src/prog.s");
  EXPECT_EQ(plain.objectFile, "prog.o");
  EXPECT_EQ(plain.outputFiles, std::vector<std::string>{"prog.o"});

  options._optOutputFile = "out/x.o";
  // Requests a listing without naming it: the name then comes from the source, not from out/x.o.
  options._optListFile = common::options::WithBaseName{};
  OutputNames listed = outputNames(options, "src/prog.s");
  EXPECT_EQ(listed.objectFile, "out/x.o");
  EXPECT_EQ(listed.listFile, "prog.lst");
  EXPECT_EQ(listed.outputFiles, (std::vector<std::string>{"out/x.o", "prog.lst"}));

  // An explicit list name is kept whole, directory and extension included.
  options._optListFile = common::options::WithThisName{"l/p.txt"};
  EXPECT_EQ(outputNames(options, "prog.s").listFile, "l/p.txt");
}

} // namespace
} // namespace vornale::tools::gorvel
