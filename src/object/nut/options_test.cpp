/*
 * Checks the Nut option entries by parsing argument lists and looking at the resulting options
 * record or error text. Accepted arguments go through applied, which starts from the defaults;
 * rejected ones call the parser directly to reach the usage error. The last test checks the names
 * that the tool descriptions carry.
 */
#include "object/nut/options.hpp"

#include "common/cli/run.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut {
namespace {

// A successful parse yields a function from options to options, which is run here on the defaults.
// If the parse gives a usage error instead, std::get throws and the test fails, so this helper
// suits only arguments that should be accepted.
NutOptions applied(const NutOptionEntry& entry, const std::vector<std::string>& args) {
  return std::get<common::cli::Update<NutOptions>>(common::cli::parse(entry, args))(
      defaultOptionsNut());
}

TEST(NutOptions, DefaultsSelectTheNutCore) {
  EXPECT_EQ(defaultOptionsNut(), common::options::defaultOptions(CPU::Nut));
  EXPECT_FALSE(defaultOptionsNut()._optCoreSpecified);
}

TEST(NutOptions, JdaSwitch) {
  EXPECT_TRUE(applied(optionJDA(), {"--jda"})._optJDA);
  EXPECT_FALSE(applied(optionJDA(), {})._optJDA);
}

TEST(NutOptions, CoreChoiceTakesEitherCoreNameInAnyCase) {
  const std::vector<std::pair<std::string, CPU>> cases = {{"nut", CPU::Nut},
                                                          {"NUT", CPU::Nut},
                                                          {"Nut", CPU::Nut},
                                                          {"VUZE", CPU::VUZE},
                                                          {"vuze", CPU::VUZE}};
  for (const auto& [arg, core] : cases) {
    const NutOptions o = applied(commonOptions().at(0), {"--core", arg});
    EXPECT_EQ(o._optCore, core) << arg;
    EXPECT_TRUE(o._optCoreSpecified) << arg;
  }
}

TEST(NutOptions, ExplicitDefaultCoreStillCountsAsGiven) {
  NutOptions expected = defaultOptionsNut();
  // Naming the default core leaves the core itself unchanged, so this flag is the only difference
  // between giving "--core Nut" and giving nothing.
  expected._optCoreSpecified = true;
  EXPECT_EQ(applied(commonOptions().at(0), {"--core", "Nut"}), expected);
  EXPECT_EQ(applied(commonOptions().at(0), {}), defaultOptionsNut());
}

TEST(NutOptions, CoreChoiceRejectsAnythingButACoreName) {
  // The error depends on how far the match got: "nutx" fails on what follows a complete name,
  // "newt" within the name. A trailing blank is not trimmed, so "VUZE " is rejected too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "option --core: unexpected end of input\nexpecting \"Nut\" or \"VUZE\"\n"},
      {"nutx", "option --core: unexpected 'x'\nexpecting end of input\n"},
      {"newt", "option --core: unexpected \"ne\" or 'n'\nexpecting \"Nut\" or \"VUZE\"\n"},
      {"VUZE ", "option --core: unexpected space\nexpecting end of input\n"},
  };
  for (const auto& [arg, text] : cases) {
    const auto result = common::cli::parse(commonOptions().at(0), {"--core", arg});
    const auto* error = std::get_if<common::cli::UsageError>(&result);
    // get_if gives null when the argument was accepted, so the test must stop before reading the
    // message.
    ASSERT_NE(error, nullptr) << arg;
    EXPECT_EQ(error->message, text) << arg;
  }
}

TEST(NutOptions, CoreHelpNamesBothCoresAndTheDefault) {
  const std::string help = common::cli::helpText(commonOptions().at(0), {}, "gorvel");
  // The run of blanks is part of the match, so a change to the help column's alignment fails here
  // as well.
  EXPECT_NE(help.find("--core CORE              Core, one of 'Nut' or 'VUZE' (defaults to 'Nut')"),
            std::string::npos)
      << help;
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
