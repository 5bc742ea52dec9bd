#include "tools/pendra/options.hpp"

#include "common/cli/run.hpp"
#include "common/options.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

namespace vornale::tools::pendra {
namespace {

using common::options::ModuleOutput;
using common::options::ModuleOutputSelection;

const NutOptions& defaults = translator::target::nut::defaultOptionsNut();

common::cli::ParseResult<NutOptions> parse(const std::vector<std::string>& args) {
  return common::cli::parse(
      common::optionsParser(pendraOptions(translator::target::nut::pendraTool()), defaults), args);
}

NutOptions parsed(const std::vector<std::string>& args) {
  const auto result = parse(args);
  if (const auto* error = std::get_if<common::cli::UsageError>(&result))
    ADD_FAILURE() << error->message;
  return std::holds_alternative<NutOptions>(result) ? std::get<NutOptions>(result) : defaults;
}

TEST(ModuleToolOptions, NoOptions) {
  const NutOptions o = parsed({});
  EXPECT_FALSE(o._optVerifyChecksums);
  EXPECT_FALSE(o._optNoSecondaries);
  EXPECT_TRUE(o._optModuleExtract.empty());
}

TEST(ModuleToolOptions, SelectionsFromTheSwitches) {
  const NutOptions o = parsed({"--extract-rom-pages", "--no-summary"});
  EXPECT_EQ(o._optModuleExtract,
            (std::vector<ModuleOutputSelection>{{false, ModuleOutput::ModuleSummary},
                                                {true, ModuleOutput::ModulePages}}));
}

TEST(ModuleToolOptions, EachOutputOnceEitherWay) {
  EXPECT_EQ(std::get<common::cli::UsageError>(
                parse({"--extract-module-export", "--extract-module-export"}))
                .message,
            "Invalid option `--extract-module-export'");
  EXPECT_EQ(std::get<common::cli::UsageError>(parse({"--summary", "--no-summary"})).message,
            "Invalid option `--no-summary'");
}

TEST(ModuleToolOptions, ShortVerifySwitchAndBorrowedLinkerFormat) {
  EXPECT_TRUE(parsed({"-c"})._optVerifyChecksums);
  EXPECT_TRUE(parsed({"--no-secondaries"})._optNoSecondaries);
  EXPECT_EQ(parsed({"--output-format", "MOD2"})._optOutputFormat,
            common::options::OutputFormat::Mod2File);
  EXPECT_EQ(std::get<common::cli::UsageError>(parse({"--extra-output-formats", "MOD2"})).message,
            "Invalid option `--extra-output-formats'");
}

// pendra writes no list file: the linker's list file options are none of
// its own, so neither is accepted nor listed.
TEST(ModuleToolOptions, TakesNoListFileOption) {
  EXPECT_EQ(std::get<common::cli::UsageError>(parse({"-l"})).message, "Invalid option `-l'");
  EXPECT_EQ(std::get<common::cli::UsageError>(parse({"--list-file", "x.lst"})).message,
            "Invalid option `--list-file'");
  EXPECT_EQ(parsed({"--memories-expression", "m"})._optMemoriesExpression, "m");
}

} // namespace
} // namespace vornale::tools::pendra
