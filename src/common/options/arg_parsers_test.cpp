/*
 * Tests how option keywords become argument readers: the order in which alternatives are tried,
 * the matching without regard to case, and the exact error text of a rejection. Most tests wrap a
 * parser with optionArgParse and call the resulting reader on whole arguments. Two small enums
 * with their own display names supply the cases that DataModel does not, namely equal names and
 * names of one character.
 */
#include "common/options/arg_parsers.hpp"

#include "common/options/internal.hpp"

#include <gtest/gtest.h>

namespace vornale::common::options {
namespace {

enum class Twin : std::uint8_t { First, Second };
enum class Level : std::uint8_t { Zero, One, Two };

} // namespace
} // namespace vornale::common::options

// A specialization has to be declared in a namespace that encloses the primary template, so the
// options namespace is closed here and reopened below. It must also come before the first use of
// the enum's names.
template <> struct vornale::common::EnumInfo<vornale::common::options::Twin> {
  static constexpr std::string_view typeName = "Twin";
  // Both values share one name on purpose, to show which of them wins.
  static constexpr std::array<std::string_view, 2> names = {"x", "x"};
};
template <> struct vornale::common::EnumInfo<vornale::common::options::Level> {
  static constexpr std::string_view typeName = "Level";
  static constexpr std::array<std::string_view, 3> names = {"0", "1", "2"};
};

namespace vornale::common::options {
namespace {

using enum DataModel;

// Far stands before FarOnly, so trying the values in this order would let "far" match first and
// leave "-only" unread.
const std::vector<DataModel> dataModels = {DataModelNear,   DataModelFar,  DataModelFarOnly,
                                           DataModelHuge,   DataModelTiny, DataModelSmall,
                                           DataModelMedium, DataModelLarge};

// The error lists the names sorted alphabetically, not in the order of dataModels or in the order
// they are tried.
const std::string expectingDataModels = "expecting \"far\", \"far-only\", \"huge\", \"large\", "
                                        "\"medium\", \"near\", \"small\", or \"tiny\"\n";

// An argument accepted by mistake gives the text "accepted", which then shows up in the failed
// comparison.
template <typename T> std::string rejection(const cli::Reader<T>& reader, const std::string& arg) {
  const auto result = reader(arg);
  return result ? "accepted" : result.error();
}

TEST(AltsParser, TriesLongerNamesBeforeTheirPrefixes) {
  EXPECT_EQ(
      orderAlternatives({"near", "far", "far-only", "huge", "tiny", "small", "medium", "large"}),
      (std::vector<std::size_t>{0, 2, 1, 3, 4, 5, 6, 7}));
  EXPECT_EQ(orderAlternatives({"far", "far-only"}), (std::vector<std::size_t>{1, 0}));
  // "a" is a prefix of "ab" and "abc", so those two are ordered first, which gives 2, 1; then "a"
  // and "b" follow as 0, 3.
  EXPECT_EQ(orderAlternatives({"a", "ab", "abc", "b"}), (std::vector<std::size_t>{2, 1, 0, 3}));
  // Equal texts count as extending each other, so the later index moves ahead.
  EXPECT_EQ(orderAlternatives({"x", "x"}), (std::vector<std::size_t>{1, 0}));
  EXPECT_TRUE(orderAlternatives({}).empty());
}

TEST(AltsParser, SelectsANameInAnyLetterCase) {
  const auto reader = optionArgParse(altsParser(dataModels));
  const std::vector<std::pair<std::string, DataModel>> cases = {
      {"small", DataModelSmall},      {"SMALL", DataModelSmall},
      {"Small", DataModelSmall},      {"far-only", DataModelFarOnly},
      {"FAR-ONLY", DataModelFarOnly}, {"Far-Only", DataModelFarOnly},
      {"far", DataModelFar},          {"FAR", DataModelFar},
      {"near", DataModelNear},        {"large", DataModelLarge},
  };
  for (const auto& [arg, model] : cases)
    EXPECT_EQ(reader(arg), model) << arg;
}

// A failed name reports the text up to its first mismatch: "sma" runs out inside "small", while
// other names already fail at 's', hence both in one message. Errors further into the argument
// win: in "far-" the name "far" matches, so only the end of input is expected after it.
TEST(AltsParser, RejectsWithTheMergedErrorOfEveryName) {
  const auto reader = optionArgParse(altsParser(dataModels));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"big", "unexpected 'b'\n" + expectingDataModels},
      {"", "unexpected end of input\n" + expectingDataModels},
      {"sma", "unexpected \"sma\" or 's'\n" + expectingDataModels},
      {" small", "unexpected space\n" + expectingDataModels},
      {"smallest", "unexpected 'e'\nexpecting end of input\n"},
      {"far-", "unexpected '-'\nexpecting end of input\n"},
      {"small ", "unexpected space\nexpecting end of input\n"},
  };
  for (const auto& [arg, text] : cases)
    EXPECT_EQ(rejection(reader, arg), text) << arg;
}

TEST(AltsParser, ListsExpectedNamesWithASerialComma) {
  const auto reader = optionArgParse(altsParser(std::vector{Level::Zero, Level::One, Level::Two}));
  EXPECT_EQ(rejection(reader, "3"), "unexpected '3'\nexpecting '0', '1', or '2'\n");
  EXPECT_EQ(reader("2"), Level::Two);
}

// Index 1 is tried first and matches, so First cannot be selected by name.
TEST(AltsParser, PrefersTheLaterOfTwoEqualNames) {
  EXPECT_EQ(optionArgParse(altsParser(std::vector{Twin::First, Twin::Second}))("X"), Twin::Second);
}

// A choice among no parsers fails with neither an unexpected nor an expected item, so the message
// is the same for any argument.
TEST(AltsParser, WithoutValuesRejectsEverything) {
  const auto reader = optionArgParse(altsParser(std::vector<DataModel>{}));
  EXPECT_EQ(rejection(reader, ""), "unknown parse error\n");
  EXPECT_EQ(rejection(reader, "near"), "unknown parse error\n");
}

TEST(OptionArgParse, RequiresTheWholeArgument) {
  const auto keyword = optionArgParse(parse::chunkIgnoreCase("near"));
  // The reader yields the argument's own spelling, not that of the keyword.
  EXPECT_EQ(keyword("NeAr"), "NeAr");
  EXPECT_EQ(rejection(keyword, "nearest"), "unexpected 'e'\nexpecting end of input\n");
  // The reported text stops at the first wrong letter: 'x' differs from 'a', so "us" is left out.
  EXPECT_EQ(rejection(keyword, "nexus"), "unexpected \"nex\"\nexpecting \"near\"\n");
  EXPECT_EQ(rejection(keyword, "ne"), "unexpected \"ne\"\nexpecting \"near\"\n");
}

TEST(OptionArgParse, AcceptsAnEmptyArgumentWhenTheParserDoes) {
  const auto nothing = optionArgParse(parse::chunkIgnoreCase(""));
  EXPECT_EQ(nothing(""), "");
  // The end-of-input check turns this down, not the keyword.
  EXPECT_EQ(rejection(nothing, "x"), "unexpected 'x'\nexpecting end of input\n");
}

// The letter ü lies outside ASCII, so folding only A to Z would reject this argument.
TEST(OptionArgParse, ComparesUpperCaseFormsOfUnicodeLetters) {
  EXPECT_EQ(optionArgParse(parse::chunkIgnoreCase("grün"))("GRÜN"), "GRÜN");
}

} // namespace
} // namespace vornale::common::options
