#include "tools/pendra/driver.hpp"

#include <gtest/gtest.h>

namespace vornale::tools::pendra {
namespace {

using common::options::ModuleOutput;
using common::options::ModuleOutputSelection;

TEST(OutputWanted, SelectionsWinOverDeselections) {
  using enum ModuleOutput;
  const struct {
    std::vector<ModuleOutputSelection> choices;
    std::vector<ModuleOutput> wanted;
  } cases[] = {
      {{}, {ModuleDescriptor, ModuleExport, ModulePages, ModuleSummary}},
      {{{false, ModulePages}}, {ModuleDescriptor, ModuleExport, ModuleSummary}},
      {{{true, ModulePages}, {false, ModuleExport}}, {ModulePages}},
      {{{true, ModuleSummary}}, {ModuleSummary}},
      {{{false, ModuleSummary}, {false, ModuleDescriptor}}, {ModuleExport, ModulePages}},
  };
  for (const auto& c : cases) {
    std::vector<ModuleOutput> wanted;
    for (const ModuleOutput output : {ModuleDescriptor, ModuleExport, ModulePages, ModuleSummary})
      if (outputWanted(c.choices, output))
        wanted.push_back(output);
    EXPECT_EQ(wanted, c.wanted);
  }
}

TEST(OutputNames, InTheCurrentDirectoryUnlessTheExportOptionNamesAPath) {
  const ExtractSettings plain;
  EXPECT_EQ(descriptionPath(plain, "dir/ABC.MOD"), "ABC.moddesc");
  EXPECT_EQ(exportPath(plain, "dir/sub/Game.MOD2"), "Game.modexport");
  ExtractSettings named;
  named.exportsFile = "out/base.txt";
  EXPECT_EQ(descriptionPath(named, "dir/ABC.MOD"), "out/base.moddesc");
  EXPECT_EQ(exportPath(named, "dir/ABC.MOD"), "out/base.modexport");
  EXPECT_EQ(assembledModulePath("work/sub/X.MODDESC"), "X.mod");
  EXPECT_EQ(assembledModulePath("x.moddesc"), "x.mod");
}

} // namespace
} // namespace vornale::tools::pendra
