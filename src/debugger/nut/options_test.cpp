/*
 * Runs the simulator's option table through the command-line parser and checks the record, error
 * or help text that results. The cases share a fixed starting record, so the expected state file
 * does not depend on the user's home directory. Most go through a helper that turns a usage error
 * into a test failure; the missing-argument case calls the parser itself, because there the error
 * is the expected result.
 */
#include "debugger/nut/options.hpp"

#include "common/cli/run.hpp"
#include "common/options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::debugger::target::nut {
namespace {

NutOptions startingRecord() {
  NutOptions o = translator::target::nut::defaultOptionsNut();
  o._optStorageFile = "/home/ann/.tavrel/hp41.state";
  return o;
}

// After a usage error the test is already marked failed, and start is returned so that the
// caller's comparisons can still run.
NutOptions parsed(const std::vector<std::string>& args, NutOptions start = startingRecord()) {
  const auto result =
      common::cli::parse(common::optionsParser(optionsNut(startingRecord()), start), args);
  if (const auto* error = std::get_if<common::cli::UsageError>(&result))
    ADD_FAILURE() << error->message;
  return std::holds_alternative<NutOptions>(result) ? std::get<NutOptions>(result) : start;
}

TEST(SimulatorOptions, ModulesAreAppendedFromTheLastOne) {
  EXPECT_EQ(parsed({"--load-module", "a.mod", "--load-module", "b.mod"})._optModules,
            (std::vector<std::string>{"b.mod", "a.mod"}));
  NutOptions start = startingRecord();
  start._optModules = {"first.mod"};
  EXPECT_EQ(parsed({"--load-module", "a.mod", "--load-module", "b.mod"}, start)._optModules,
            (std::vector<std::string>{"first.mod", "b.mod", "a.mod"}));
  EXPECT_EQ(parsed({}, start)._optModules, std::vector<std::string>{"first.mod"});
}

TEST(SimulatorOptions, PathsAreKeptAsTyped) {
  EXPECT_EQ(parsed({"--load-module", " my  dir/x.rom "})._optModules,
            std::vector<std::string>{" my  dir/x.rom "});
  EXPECT_EQ(parsed({"--save-state", "no such dir/state file"})._optStorageFile,
            "no such dir/state file");
}

TEST(SimulatorOptions, PathOptionAsTheLastWordExpectsAnArgument) {
  for (const std::string option : {"load-module", "save-state"}) {
    const auto result = common::cli::parse(
        common::optionsParser(optionsNut(startingRecord()), startingRecord()), {"--" + option});
    const auto* error = std::get_if<common::cli::UsageError>(&result);
    // Must stop the test here, since the next line dereferences the pointer.
    ASSERT_NE(error, nullptr) << option;
    EXPECT_EQ(error->message, "The option `--" + option + "` expects an argument.");
  }
}

TEST(SimulatorOptions, SaveStateReplacesTheDefaultFile) {
  EXPECT_EQ(parsed({})._optStorageFile, "/home/ann/.tavrel/hp41.state");
  EXPECT_EQ(parsed({"--save-state", "my state"})._optStorageFile, "my state");
  const std::string help = common::cli::helpText(
      common::cli::withHelp(common::cli::sequence(optionsNut(startingRecord()))), {}, "tavrel");
  // The expected text includes the help's line break and indentation, so a change to the column
  // layout fails here too.
  EXPECT_THAT(help, ::testing::HasSubstr("(defaults to\n                           "
                                         "'/home/ann/.tavrel/hp41.state')"));
}

TEST(SimulatorOptions, ExtendedRamAlwaysWritesTheSwitch) {
  NutOptions start = startingRecord();
  // Starting from true matters: from false, the first check would pass even if an absent switch
  // left the field alone.
  start._optVuzeRam = true;
  EXPECT_FALSE(parsed({}, start)._optVuzeRam);
  EXPECT_TRUE(parsed({"--extended-ram"})._optVuzeRam);
}

} // namespace
} // namespace vornale::debugger::target::nut
