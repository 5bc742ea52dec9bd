/*
 * Checks the sorting of file arguments, the wording for unexpected ones, and how the options of a
 * run are settled. The option tests follow the order of a run: the TOS adjustment, then the
 * target's hook on its result, then the hosted setting read with a default. They start from the
 * Nut target's default options and change only the fields under test.
 */
#include "linker/inputs/input_classification.hpp"

#include "object/nut/options.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace input_classification_test {
namespace {

using common::options::OutputFormat;
using target::nut::NutOptions;
using Attributes = std::vector<std::pair<std::string, std::string>>;

TEST(InputClassification, SortsByLowerCaseExtensionOfTheLastComponentKeepingOrderAndRepeats) {
  // Upper-case extensions match, and the repeated "main.O" stays twice because order and repeats
  // are kept. The bare name ".o" counts as an object, since its extension runs from the last dot
  // even when nothing precedes it. In "dir.o/notes" the dot belongs to the directory, so the file
  // has no extension.
  const ClassifiedInputs inputs =
      classifyInputs({"main.O", "libc.A", "nut.Scm", "prog.o.bak", "archive.ar", "README",
                      "dir.o/notes", "lib/x.a", "main.O", ".o", "m.moddesc"});
  EXPECT_EQ(inputs.objects, (std::vector<std::string>{"main.O", "main.O", ".o"}));
  EXPECT_EQ(inputs.archives, (std::vector<std::string>{"libc.A", "lib/x.a"}));
  EXPECT_EQ(inputs.rulesFiles, (std::vector<std::string>{"nut.Scm"}));
  EXPECT_EQ(inputs.unexpected, (std::vector<std::string>{"prog.o.bak", "archive.ar", "README",
                                                         "dir.o/notes", "m.moddesc"}));
}

TEST(InputClassification, NamesUnexpectedFilesJoinedWithCommasAndAnd) {
  EXPECT_EQ(unexpectedInputFiles({"x.c"}), "unexpected input files: x.c");
  EXPECT_EQ(unexpectedInputFiles({"a.c", "b.c"}), "unexpected input files: a.c and b.c");
  EXPECT_EQ(unexpectedInputFiles({"a.c", "b.c", "c.c"}),
            "unexpected input files: a.c, b.c and c.c");
}

// The first three fields go into the options and the last two are expected back. An empty
// adjustedHosted means the setting must stay unset, so that the target's default can still decide
// later.
struct TosCase {
  std::optional<OutputFormat> format;
  std::optional<bool> hosted;
  Attributes attributes;
  std::optional<bool> adjustedHosted;
  Attributes adjustedAttributes;
};

class TosAdjustment : public ::testing::TestWithParam<TosCase> {};

TEST_P(TosAdjustment, MakesATosProgramHostedWithTheTosStartupUnlessGiven) {
  const TosCase& c = GetParam();
  NutOptions options = target::nut::defaultOptionsNut();
  options._optOutputFormat = c.format;
  options._optHosted = c.hosted;
  options._optRTAttr = c.attributes;
  const NutOptions adjusted = tosAdjustment(options);
  EXPECT_EQ(adjusted._optHosted, c.adjustedHosted);
  EXPECT_EQ(adjusted._optRTAttr, c.adjustedAttributes);
}

// The hosted setting and the start-up attribute are filled in separately: a given false is kept
// while "cstartup" is still added, and a given "cstartup" is kept while hosted becomes true. The
// added attribute goes in front, so "printf" moves to second place. Other formats, or none, change
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TosAdjustment,
    ::testing::Values(TosCase{OutputFormat::TOS, std::nullopt, {}, true, {{"cstartup", "tos"}}},
                      TosCase{OutputFormat::TOS,
                              std::nullopt,
                              {{"printf", "float"}},
                              true,
                              {{"cstartup", "tos"}, {"printf", "float"}}},
                      TosCase{OutputFormat::TOS,
                              std::nullopt,
                              {{"cstartup", "normal"}},
                              true,
                              {{"cstartup", "normal"}}},
                      TosCase{OutputFormat::TOS, false, {}, false, {{"cstartup", "tos"}}},
                      // Only the exact name counts.
                      TosCase{OutputFormat::TOS,
                              true,
                              {{"CSTARTUP", "x"}},
                              true,
                              {{"cstartup", "tos"}, {"CSTARTUP", "x"}}},
                      TosCase{OutputFormat::Hunk, std::nullopt, {}, std::nullopt, {}},
                      TosCase{
                          std::nullopt, std::nullopt, {{"a", "b"}}, std::nullopt, {{"a", "b"}}}));

TEST(AdjustedOptions, AppliesTheTargetHookAfterTheTosAdjustment) {
  NutOptions options = target::nut::defaultOptionsNut();
  options._optOutputFormat = OutputFormat::TOS;
  std::optional<bool> hostedSeenByHook;
  // The type is spelled out because adjustedOptions deduces its template argument from a
  // std::function, which a bare lambda would not match.
  const std::function<NutOptions(NutOptions)> hook = [&](NutOptions o) {
    hostedSeenByHook = o._optHosted;
    o._optNoTreeShake = true;
    return o;
  };
  const NutOptions adjusted = adjustedOptions(hook, options);
  // The default options leave hosted unset, so the hook can see true only if the TOS adjustment
  // ran before it.
  EXPECT_EQ(hostedSeenByHook, true);
  EXPECT_TRUE(adjusted._optNoTreeShake);
}

TEST(HostedSetting, TakesTheOptionWhenGivenElseTheDefault) {
  NutOptions options = target::nut::defaultOptionsNut();
  EXPECT_FALSE(hostedSetting(options, false));
  EXPECT_TRUE(hostedSetting(options, true));
  // A given false must win over a default of true: what counts is whether the option is set, not
  // its value.
  options._optHosted = false;
  EXPECT_FALSE(hostedSetting(options, true));
}

} // namespace
} // namespace input_classification_test
} // namespace vornale::translator::linker
