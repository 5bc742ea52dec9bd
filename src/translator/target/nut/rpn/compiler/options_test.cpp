/*
 * Parses argument lists with the entries of optionsRPN and compares fields of the resulting
 * NutOptions. Each test goes through parsed, which can start from options other than the defaults,
 * so that a field that was written can be told from one left alone.
 */
#include "translator/target/nut/rpn/compiler/options.hpp"

#include "common/cli/run.hpp"
#include "common/options.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn::compiler {
namespace {

NutOptions parsed(const std::vector<std::string>& args, NutOptions start = defaultOptionsNut()) {
  const auto result = common::cli::parse(common::optionsParser(optionsRPN(), start), args);
  // A usage error is recorded as a test failure without leaving the function; `start` is then
  // returned.
  if (const auto* error = std::get_if<common::cli::UsageError>(&result))
    ADD_FAILURE() << error->message;
  return std::holds_alternative<NutOptions>(result) ? std::get<NutOptions>(result) : start;
}

TEST(RpnCompilerOptions, DefaultsWithoutOptions) {
  const NutOptions o = parsed({});
  EXPECT_TRUE(o._optXEQROM.empty());
  EXPECT_FALSE(o._optRPNOutput);
  EXPECT_FALSE(o._optRawOutput);
  EXPECT_TRUE(o._optFAT);
  EXPECT_EQ(o._optPrefix, "");
}

TEST(RpnCompilerOptions, XeqLabelsAreAppendedFromTheLastOccurrence) {
  NutOptions start = defaultOptionsNut();
  start._optXEQROM = {"X"};
  // The starting label stays first, the later occurrence precedes the earlier one, and "B C" stays
  // one string, not split at the space.
  EXPECT_EQ(parsed({"--xeq-from-rom", "A", "--xeq-from-rom", "B C"}, start)._optXEQROM,
            (std::vector<std::string>{"X", "B C", "A"}));
}

TEST(RpnCompilerOptions, SwitchesAlwaysWriteTheirField) {
  NutOptions start = defaultOptionsNut();
  start._optRPNOutput = true;
  start._optFAT = false;
  // With no switch given, _optRPNOutput goes from true to false and the reversed _optFAT from
  // false to true.
  const NutOptions absent = parsed({}, start);
  EXPECT_FALSE(absent._optRPNOutput);
  EXPECT_TRUE(absent._optFAT);
  const NutOptions given = parsed({"--rpn-output", "--raw-output", "--no-fat"});
  EXPECT_TRUE(given._optRPNOutput);
  EXPECT_TRUE(given._optRawOutput);
  EXPECT_FALSE(given._optFAT);
}

TEST(RpnCompilerOptions, PrefixLabels) {
  EXPECT_EQ(parsed({"--prefix-labels", "p_"})._optPrefix, "p_");
}

} // namespace
} // namespace vornale::translator::target::nut::rpn::compiler
