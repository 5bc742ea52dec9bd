#include "tools/pendra/options.hpp"

#include "common/cli/run.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

namespace vornale::tools::pendra {
namespace {

using common::options::ModuleOutput;
using common::options::ModuleOutputSelection;

common::cli::ParseResult<std::vector<common::cli::Update<NutOptions>>>
parse(const std::vector<std::string>& args) {
  return common::cli::parse(
      common::cli::sequence(pendraOptions(translator::target::nut::pendraTool())), args);
}

NutOptions parsed(const std::vector<std::string>& args) {
  NutOptions o = translator::target::nut::defaultOptionsNut();
  const auto result = parse(args);
  if (const auto* error = std::get_if<common::cli::UsageError>(&result)) {
    ADD_FAILURE() << error->message;
    return o;
  }
  const auto& updates = std::get<std::vector<common::cli::Update<NutOptions>>>(result);
  for (auto u = updates.rbegin(); u != updates.rend(); ++u)
    o = (*u)(std::move(o));
  return o;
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

} // namespace
} // namespace vornale::tools::pendra
