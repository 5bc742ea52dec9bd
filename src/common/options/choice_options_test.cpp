/*
 * Tests the core and model options from three sides: the record they produce, the usage error they
 * report and their help text. run() parses and returns either the updated defaults or the error
 * message; options() and error() each unwrap one of the two and make the other show up as a failed
 * check. Help text mostly goes through listing(), which undoes the line wrapping so that
 * expectations don't depend on the layout.
 */
#include "common/options/choice_options.hpp"

#include "common/cli/run.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vornale::common::options {
namespace choice_options_test {
namespace {

enum class TestCore : std::uint8_t { Nut, VUZE };
enum class Letter : std::uint8_t { X, Y, Z };

} // namespace
} // namespace choice_options_test
} // namespace vornale::common::options

// A specialisation must stand in a namespace that encloses its primary template, so the test
// namespaces close above and reopen below. It must also come before the first use that would
// instantiate the template for this enum. The names stand in the order of the enumerators.
template <>
struct vornale::common::EnumInfo<vornale::common::options::choice_options_test::TestCore> {
  static constexpr std::string_view typeName = "TestCore";
  static constexpr std::array<std::string_view, 2> names = {"Nut", "VUZE"};
};
template <>
struct vornale::common::EnumInfo<vornale::common::options::choice_options_test::Letter> {
  static constexpr std::string_view typeName = "Letter";
  static constexpr std::array<std::string_view, 3> names = {"X", "Y", "Z"};
};

namespace vornale::common::options {
namespace choice_options_test {
namespace {

using TestOptions = Options<TestCore>;
using enum CodeModel;
using enum DataModel;

const TestOptions defaults = defaultOptions(TestCore::Nut);

const auto nutCore = coreOption(TestCore::Nut, {TestCore::Nut, TestCore::VUZE});

// The options the entry makes of the defaults, or the usage error's text.
std::variant<TestOptions, std::string> run(const cli::Entry<TestOptions>& entry,
                                           const std::vector<std::string>& args) {
  auto result = cli::parse(entry, args);
  if (auto* error = std::get_if<cli::UsageError>(&result))
    return error->message;
  return std::get<cli::Update<TestOptions>>(result)(defaults);
}

// On a usage error this records the failure and returns the defaults, so the calling test can go
// on to its own comparisons.
TestOptions options(const cli::Entry<TestOptions>& entry, const std::vector<std::string>& args) {
  auto result = run(entry, args);
  if (auto* error = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << *error;
    return defaults;
  }
  return std::get<TestOptions>(result);
}

// An accepted command line comes back as the text "accepted", which differs from the messages
// expected below, so the comparison fails readably.
std::string error(const cli::Entry<TestOptions>& entry, const std::vector<std::string>& args) {
  auto result = run(entry, args);
  return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "accepted";
}

// The usage column and the help paragraph of the one entry of a grammar,
// with the paragraph's lines joined again.
std::pair<std::string, std::string> listing(const cli::Entry<TestOptions>& entry) {
  const std::string help = cli::helpText(entry, {}, "tool");
  // The heading and its newline are 19 characters long, so the stream starts at the first option's
  // line.
  std::istringstream lines(help.substr(help.find("Available options:\n") + 19));
  std::string line;
  std::getline(lines, line);
  // The search from index 2 skips the indent. The next double space ends the usage column, since
  // single spaces occur within it: in "  --core CORE" followed by blanks, the usage is the 11
  // characters from index 2. The first non-blank after that is where the help text starts.
  const std::size_t column = line.find_first_not_of(' ', line.find("  ", 2));
  std::string usage = line.substr(2, line.find("  ", 2) - 2);
  std::string paragraph = line.substr(column);
  // Continuation lines are blank up to the help column; the first line that isn't ends the
  // paragraph.
  while (std::getline(lines, line) && line.starts_with(std::string(column, ' ')))
    paragraph += " " + line.substr(column);
  return {usage, paragraph};
}

TEST(CoreOption, SelectsANamedCoreInAnyCase) {
  const std::vector<std::pair<std::string, TestCore>> cases = {
      {"nut", TestCore::Nut},   {"NUT", TestCore::Nut},   {"Nut", TestCore::Nut},
      {"VUZE", TestCore::VUZE}, {"vuze", TestCore::VUZE},
  };
  for (const auto& [arg, core] : cases) {
    const TestOptions o = options(nutCore, {"--core", arg});
    EXPECT_EQ(o._optCore, core) << arg;
    EXPECT_TRUE(o._optCoreSpecified) << arg;
  }
}

TEST(CoreOption, ExplicitDefaultCoreStillCountsAsGiven) {
  TestOptions expected = defaults;
  // The chosen core equals the default, so this flag is the only trace of the option. Comparing
  // whole records shows that nothing else changed.
  expected._optCoreSpecified = true;
  EXPECT_EQ(options(nutCore, {"--core", "Nut"}), expected);
}

TEST(CoreOption, AbsentLeavesTheDefaults) { EXPECT_EQ(options(nutCore, {}), defaults); }

TEST(CoreOption, RejectsAnythingButACoreName) {
  EXPECT_EQ(error(nutCore, {"--core", ""}),
            "option --core: unexpected end of input\nexpecting \"Nut\" or \"VUZE\"\n");
  // "nut" matches in full and leaves the x, so the error asks for the end of the input and no
  // longer for a name.
  EXPECT_EQ(error(nutCore, {"--core", "nutx"}),
            "option --core: unexpected 'x'\nexpecting end of input\n");
  // The first letter already rules out VUZE, while Nut fails only at the second, hence both 'n'
  // and "ne" in the message.
  EXPECT_EQ(error(nutCore, {"--core", "newt"}),
            "option --core: unexpected \"ne\" or 'n'\nexpecting \"Nut\" or \"VUZE\"\n");
}

TEST(CoreOption, HelpNamesTheCoresAndTheDefault) {
  EXPECT_EQ(listing(nutCore),
            (std::pair<std::string, std::string>{
                "--core CORE", "Core, one of 'Nut' or 'VUZE' (defaults to 'Nut')"}));
  // A Letter makes this an entry of Options<Letter>, which listing() doesn't accept, so the raw
  // help is searched. It takes three names to see both the comma and the final "or".
  const auto letters = coreOption(Letter::X, {Letter::X, Letter::Y, Letter::Z});
  const std::string help = cli::helpText(letters, {}, "tool");
  EXPECT_NE(help.find("Core, one of 'X', 'Y' or 'Z' (defaults to 'X')"), std::string::npos) << help;
}

TEST(ModelOption, StoresTheNamedModel) {
  const auto data = dataModelOption<TestCore>(
      DataModelNear, {DataModelNear, DataModelFar, DataModelFarOnly, DataModelSmall});
  // "far" is a prefix of "far-only" and is listed before it. Were it tried first, "-only" would be
  // left over and the argument rejected, so the longer name has to be tried first.
  EXPECT_EQ(options(data, {"--data-model", "FAR-ONLY"})._optDataModel, DataModelFarOnly);
  EXPECT_EQ(options(data, {"--data-model", "Far-Only"})._optDataModel, DataModelFarOnly);
  // The shorter name is still reached once the longer one has failed to match.
  EXPECT_EQ(options(data, {"--data-model", "FAR"})._optDataModel, DataModelFar);
  EXPECT_EQ(options(data, {}), defaults);
  const auto code = codeModelOption<TestCore>(CodeModelNear, {CodeModelNear, CodeModelBanked});
  TestOptions banked = defaults;
  banked._optCodeModel = CodeModelBanked;
  EXPECT_EQ(options(code, {"--code-model", "banked"}), banked);
}

TEST(ModelOption, RejectsAnythingButAWholeName) {
  const auto code = codeModelOption<TestCore>(CodeModelNear, {CodeModelNear, CodeModelFar});
  EXPECT_EQ(error(code, {"--code-model", "nearx"}),
            "option --code-model: unexpected 'x'\nexpecting end of input\n");
  // The error names far before near, although they were given as near, far; only the help keeps
  // the given order.
  EXPECT_EQ(error(code, {"--code-model", ""}),
            "option --code-model: unexpected end of input\nexpecting \"far\" or \"near\"\n");
}

TEST(ModelOption, HelpListsTheNamesInTheGivenOrder) {
  EXPECT_EQ(listing(codeModelOption<TestCore>(CodeModelNear, {CodeModelNear, CodeModelFar})),
            (std::pair<std::string, std::string>{
                "--code-model NAME", "Code model, one of 'near' or 'far' (defaults to 'near')"}));
  const auto data = dataModelOption<TestCore>(DataModelFar, {DataModelFar, DataModelFarOnly});
  EXPECT_EQ(listing(data).second, "Data model, one of 'far' or 'far-only' (defaults to 'far')");
  EXPECT_EQ(options(data, {"--data-model", "far-only"})._optDataModel, DataModelFarOnly);
}

TEST(ModelOption, DisclaimerFollowsTheQuotedDefault) {
  // The default is used for the help text alone, so it can be a model that isn't among the
  // choices, as small is here.
  EXPECT_EQ(listing(dataModelOptionWithDisclaimer<TestCore>(", if supported", DataModelSmall,
                                                            {DataModelTiny}))
                .second,
            "Data model, one of 'tiny' (defaults to 'small', if supported)");
  // The disclaimer is appended without a separator, so it brings its own punctuation, here a
  // semicolon and above a comma.
  EXPECT_EQ(listing(codeModelOptionWithDisclaimer<TestCore>(
                        "; experimental", CodeModelLarge,
                        {CodeModelLarge, CodeModelSmall, CodeModelPlain}))
                .second,
            "Code model, one of 'large', 'small' or 'plain' (defaults to 'large'; experimental)");
}

TEST(ModelOption, CapitalisesOnlyALowerCaseFirstLetter) {
  EXPECT_EQ(capitalised("code"), "Code");
  EXPECT_EQ(capitalised("Data"), "Data");
  // ü takes two bytes in UTF-8, so this fails if only the first byte is looked at.
  EXPECT_EQ(capitalised("über"), "Über");
  // A digit isn't a lower-case letter, so the text comes back as it was.
  EXPECT_EQ(capitalised("8bit"), "8bit");
  EXPECT_EQ(capitalised(""), "");
}

} // namespace
} // namespace choice_options_test
} // namespace vornale::common::options
