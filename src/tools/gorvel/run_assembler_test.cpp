#include "tools/gorvel/run_assembler.hpp"

#include "translator/target/nut/options.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace vornale::tools::gorvel {
namespace {

TEST(AssemblerOutputs, AreNamedAfterTheSourceInTheCurrentDirectory) {
  struct Case {
    std::string source;
    std::string object;
  };
  const std::vector<Case> cases = {{"src/prog.s", "prog.o"},
                                   {"prog", "prog.o"},
                                   {"a.b/prog", "prog.o"},
                                   {"dir/x.y.s", "x.y.o"},
                                   {".hidden", ".o"}};
  for (const Case& c : cases)
    EXPECT_EQ(defaultOutputName(c.source, "o"), c.object) << c.source;
}

TEST(AssemblerOutputs, TakeExplicitNamesAndRemoveTheListFileOnlyWhenOneIsRequested) {
  translator::target::nut::NutOptions options = translator::target::nut::defaultOptionsNut();
  OutputNames plain = outputNames(options, "src/prog.s");
  EXPECT_EQ(plain.objectFile, "prog.o");
  EXPECT_EQ(plain.outputFiles, std::vector<std::string>{"prog.o"});

  options._optOutputFile = "out/x.o";
  options._optListFile = common::options::WithBaseName{};
  OutputNames listed = outputNames(options, "src/prog.s");
  EXPECT_EQ(listed.objectFile, "out/x.o");
  EXPECT_EQ(listed.listFile, "prog.lst");
  EXPECT_EQ(listed.outputFiles, (std::vector<std::string>{"out/x.o", "prog.lst"}));

  options._optListFile = common::options::WithThisName{"l/p.txt"};
  EXPECT_EQ(outputNames(options, "prog.s").listFile, "l/p.txt");
}

TEST(AssemblerListHeader, DatesInTheEnglishMonthAndTheTwentyFourHourClock) {
  EXPECT_TRUE(std::regex_match(
      listDateTime(),
      std::regex(R"(\d\d/(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)/\d{4}  [0-2]\d:[0-5]\d:[0-6]\d)")));
}

} // namespace
} // namespace vornale::tools::gorvel
