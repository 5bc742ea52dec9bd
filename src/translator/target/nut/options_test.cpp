/*
 * Checks the Nut default options, the command line entries that change them and the identities of
 * the Nut tools.
 */
#include "translator/target/nut/options.hpp"

#include "common/cli/run.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut {
namespace {

// Parses the arguments against one entry and runs the resulting update on fresh defaults, so a
// changed value can come only from that entry.
NutOptions applied(const NutOptionEntry& entry, const std::vector<std::string>& args) {
  return std::get<common::cli::Update<NutOptions>>(common::cli::parse(entry, args))(
      defaultOptionsNut());
}

TEST(NutOptions, DefaultsSelectTheNutCore) {
  EXPECT_EQ(defaultOptionsNut(), common::options::defaultOptions(CPU::Nut));
  EXPECT_FALSE(defaultOptionsNut()._optCoreSpecified);
}

// Parsing no arguments still gives an update, which leaves the switch off.
TEST(NutOptions, JdaSwitch) {
  EXPECT_TRUE(applied(optionJDA(), {"--jda"})._optJDA);
  EXPECT_FALSE(applied(optionJDA(), {})._optJDA);
}

// Naming a core marks it as specified even when it is the default one, as with NUT. The core entry
// has to stay first in commonOptions for these calls.
TEST(NutOptions, CoreChoice) {
  const NutOptions vuze = applied(commonOptions().at(0), {"--core", "vuze"});
  EXPECT_EQ(vuze._optCore, CPU::VUZE);
  EXPECT_TRUE(vuze._optCoreSpecified);
  const NutOptions nut = applied(commonOptions().at(0), {"--core", "NUT"});
  EXPECT_EQ(nut._optCore, CPU::Nut);
  EXPECT_TRUE(nut._optCoreSpecified);
}

TEST(NutTools, IdentitiesOfTheFamily) {
  EXPECT_EQ(toolsNut().assemblerTool.toolName, "gorvel");
  EXPECT_EQ(toolsNut().compilerTool.tool, common::Tool::Quenloiler);
  EXPECT_EQ(toolsNut().linkerTool.toolName, "morkin");
  EXPECT_EQ(toolsNut().debuggerTool.toolName, "tavrel");
  EXPECT_EQ(toolsNut().toolProduct, "nut");
  EXPECT_EQ(common::toolNameLong(pendraTool()), "Vornale module tool for Hewlett-Packard Nut");
  EXPECT_EQ(common::toolNameLong(loxwenTool()), "Vornale loxwen tool for Hewlett-Packard Nut");
}

} // namespace
} // namespace vornale::translator::target::nut
