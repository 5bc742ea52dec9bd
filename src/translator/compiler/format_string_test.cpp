/*
 * Checks the classification of printf and scanf format strings and the choice of the variants a
 * program keeps. Tables of hand-picked formats come first, covering whole conversions, cut-off
 * ones and views that end before their buffer does. Generated strings are then classified a second
 * time through regular expressions, and generated sets of uses are filtered a second time by a
 * plain search, and both readings must agree. The generators start from fixed seeds and share no
 * state between tests.
 */
#include "translator/compiler/format_string.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::compiler {
namespace {

using F = Formatter;
// The result for a format without '%' and for a kind that is neither "printf" nor "scanf".
constexpr std::optional<Formatter> absent = std::nullopt;

// A result as text, which names the variant in a failure message.
std::string shown(std::optional<Formatter> result) { return common::show(result); }

// The format is a view, so a case must be built from text that outlives it, as the string literals
// in the tables do.
struct ClassifyCase {
  std::string_view format;
  std::optional<Formatter> expected;
};

// In "%5.*f" the 5 is a width and the '.' without a digit ends the conversion, so "*f" is text and
// the width alone gives PrintMedium. In "%llld" the length takes "ll" and the third 'l' is the
// conversion character. "%f %lld" and "%lld %f" give the same result because the greatest level
// counts, not the last.
TEST(ClassifyPrint, GivesTheGreatestLevelOfTheConversions) {
  const ClassifyCase cases[] = {
      {"", absent},
      {"abc", absent},
      {"%d", F::PrintReduced},
      {"%s%c", F::PrintReduced},
      {"%u %x %p", F::PrintReduced},
      {"100%%", F::PrintReduced},
      {"x.5l %d", F::PrintReduced},
      // Length modifiers other than "ll" raise nothing; one length is taken.
      {"%ld", F::PrintReduced},
      {"%hd", F::PrintReduced},
      {"%hhd", F::PrintReduced},
      {"%jd", F::PrintReduced},
      {"%zd", F::PrintReduced},
      {"%td", F::PrintReduced},
      {"%Ld", F::PrintReduced},
      {"%hhhd", F::PrintReduced},
      // A '.' without a digit is the conversion.
      {"%.f", F::PrintReduced},
      {"%.", F::PrintReduced},
      // '*' is the conversion character, what follows it text.
      {"%*d", F::PrintReduced},
      {"%.*f", F::PrintReduced},
      {"%-*d", F::PrintMedium},
      {"%5.*f", F::PrintMedium},
      {"%5d", F::PrintMedium},
      {"%-d", F::PrintMedium},
      {"%+d", F::PrintMedium},
      {"% d", F::PrintMedium},
      {"%#x", F::PrintMedium},
      {"%05d", F::PrintMedium},
      {"%010d", F::PrintMedium},
      {"%0005d", F::PrintMedium},
      {"%.3d", F::PrintMedium},
      {"%5%", F::PrintMedium},
      {"%5.", F::PrintMedium},
      {"%d %5d", F::PrintMedium},
      {"%lld", F::PrintNoFloat},
      {"%llu", F::PrintNoFloat},
      {"%-10lld", F::PrintNoFloat},
      {"%llld", F::PrintNoFloat},
      {"%5d %lld", F::PrintNoFloat},
      {"%f", F::PrintFloat},
      {"%F", F::PrintFloat},
      {"%e", F::PrintFloat},
      {"%E", F::PrintFloat},
      {"%g", F::PrintFloat},
      {"%G", F::PrintFloat},
      {"%a", F::PrintFloat},
      {"%A", F::PrintFloat},
      {"%lf", F::PrintFloat},
      {"%Lf", F::PrintFloat},
      {"%llf", F::PrintFloat},
      {"%10.4f", F::PrintFloat},
      {"%.0f", F::PrintFloat},
      {"%f %lld", F::PrintFloat},
      {"%lld %f", F::PrintFloat},
      {"%f%d", F::PrintFloat},
      // Bytes of UTF-8 text are ordinary characters, also as a conversion.
      {"\xC3\xA9 %d", F::PrintReduced},
      {"%\xC3\xA9", F::PrintReduced},
      {"%5\xE2\x82\xAC", F::PrintMedium},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(classifyPrint(c.format)), shown(c.expected))
        << common::show(std::string(c.format));
}

// One letter decides between "%l", which stays at PrintReduced, and "%ll", which gives
// PrintNoFloat. In "%lld%5" the cut-off second conversion reaches only PrintMedium, so the level
// of the first one stands.
TEST(ClassifyPrint, CountsAConversionCutOffByTheEndByWhatWasParsed) {
  const ClassifyCase cases[] = {
      {"%", F::PrintReduced},   {"%-", F::PrintMedium},     {"%5", F::PrintMedium},
      {"%.5", F::PrintMedium},  {"%l", F::PrintReduced},    {"%hh", F::PrintReduced},
      {"%ll", F::PrintNoFloat}, {"%-5ll", F::PrintNoFloat}, {"%*3", F::PrintReduced},
      {"%d%", F::PrintReduced}, {"%f%", F::PrintFloat},     {"%lld%5", F::PrintNoFloat},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(classifyPrint(c.format)), shown(c.expected))
        << common::show(std::string(c.format));
}

// In "%[^]%f]" the set ends at the first ']', right after the '^', so "%f" is a conversion of its
// own and gives ReadFloat. In "%[%f]" the same two characters lie inside the set and count for
// nothing.
TEST(ClassifyRead, GivesTheGreatestLevelOfTheConversions) {
  const ClassifyCase cases[] = {
      {"", absent},
      {"abc", absent},
      {"%d", F::ReadMedium},
      {"%s%c", F::ReadMedium},
      {"%*d", F::ReadMedium},
      {"%10s", F::ReadMedium},
      {"%hhu", F::ReadMedium},
      {"%zd", F::ReadMedium},
      {"%Ld", F::ReadMedium},
      {"%%", F::ReadMedium},
      {"%[abc]", F::ReadMedium},
      // A scan set is never searched for '%'.
      {"%[%f]", F::ReadMedium},
      {"%[abc", F::ReadMedium},
      // A '*' after the width, or a second '*', is the conversion.
      {"%5*f", F::ReadMedium},
      {"%**f", F::ReadMedium},
      // A ']' right after the '[' or "[^" ends the set.
      {"%[]f", F::ReadMedium},
      {"%[^]f", F::ReadMedium},
      {"%[]%f", F::ReadFloat},
      {"%[^]%f]", F::ReadFloat},
      {"%lld", F::ReadNoFloat},
      {"%*5lld", F::ReadNoFloat},
      {"%d %lld", F::ReadNoFloat},
      {"%llx", F::ReadNoFloat},
      {"%llld", F::ReadNoFloat},
      {"%f", F::ReadFloat},
      {"%lf", F::ReadFloat},
      {"%Lf", F::ReadFloat},
      {"%a", F::ReadFloat},
      {"%e", F::ReadFloat},
      {"%g", F::ReadFloat},
      {"%A", F::ReadFloat},
      {"%E", F::ReadFloat},
      {"%F", F::ReadFloat},
      {"%G", F::ReadFloat},
      {"%llf", F::ReadFloat},
      {"%d %f", F::ReadFloat},
      {"%f %lld", F::ReadFloat},
      {"%[a-z]%f", F::ReadFloat},
      {"\xC3\xA9%\xC3\xA9", F::ReadMedium},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(classifyRead(c.format)), shown(c.expected))
        << common::show(std::string(c.format));
}

// scanf has no flags, so the '-' of "%-" is already the conversion character and that conversion
// is complete.
TEST(ClassifyRead, CountsAConversionCutOffByTheEndByWhatWasParsed) {
  const ClassifyCase cases[] = {
      {"%", F::ReadMedium},   {"%*", F::ReadMedium},   {"%12", F::ReadMedium},
      {"%*3", F::ReadMedium}, {"%5", F::ReadMedium},   {"%-", F::ReadMedium},
      {"%l", F::ReadMedium},  {"%hh", F::ReadMedium},  {"%ll", F::ReadNoFloat},
      {"%d%", F::ReadMedium}, {"%f%ll", F::ReadFloat},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(classifyRead(c.format)), shown(c.expected))
        << common::show(std::string(c.format));
}

// The format ends where the view ends, also when the characters after it in
// memory would complete the conversion differently.
TEST(FormatString, ReadsNothingBeyondTheEndOfTheFormat) {
  // Each length cuts the buffer where the next character would change the answer. With "%lld" and
  // length 2 the view is "%l", which gives PrintReduced, while one more 'l' would give
  // PrintNoFloat. With "%[abc]%f" and length 5 the set is still open at the end of the view.
  const struct {
    std::string_view kind;
    std::string buffer;
    std::size_t length;
    Formatter expected;
  } cases[] = {
      {"printf", "%5.3f", 3, F::PrintMedium},  {"printf", "%.5f", 3, F::PrintMedium},
      {"printf", "%lld", 2, F::PrintReduced},  {"printf", "%-f", 2, F::PrintMedium},
      {"scanf", "%[abc]%f", 5, F::ReadMedium}, {"scanf", "%llf", 3, F::ReadNoFloat},
      {"scanf", "%*f", 2, F::ReadMedium},
  };
  for (const auto& c : cases) {
    // Taking the substring of a view copies nothing and puts no terminator at the cut, so the
    // buffer's remaining characters stay in memory directly behind it.
    const std::string_view format = std::string_view(c.buffer).substr(0, c.length);
    EXPECT_EQ(shown(classifyFormatter(c.kind, format)), shown(c.expected))
        << c.kind << " " << format;
  }
}

// "%5.2f" shows the two grammars apart: printf reads a width, a precision and 'f' and gives
// PrintFloat, while scanf has no precision, takes the '.' as the conversion character and gives
// ReadMedium. "abc" holds no conversion, so it falls back to the lowest variant of its family.
TEST(ClassifyFormatter, ChoosesTheFamilyByTheExactKind) {
  const struct {
    std::string_view kind;
    std::string_view format;
    std::optional<Formatter> expected;
  } cases[] = {
      {"scanf", "abc", F::ReadMedium},
      {"printf", "abc", F::PrintReduced},
      {"printf", "%5.2f", F::PrintFloat},
      {"scanf", "%5.2f", F::ReadMedium},
      {"printf", "", F::PrintReduced},
      {"scanf", "", F::ReadMedium},
      {"printf", "%lld", F::PrintNoFloat},
      {"scanf", "%[%f]", F::ReadMedium},
      {"fprintf", "%d", absent},
      {"Printf", "%d", absent},
      {"", "%d", absent},
      {"printf ", "%d", absent},
      {"scan", "%d", absent},
      {"SCANF", "%d", absent},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(classifyFormatter(c.kind, c.format)), shown(c.expected))
        << c.kind << " " << c.format;
}

// Ordered as declared.
enum class Use : std::uint8_t { alpha, beta, gamma, delta };

// The order of the result is part of the check. In the second case the printf maximum is
// PrintFloat, so alpha with PrintMedium is dropped, gamma comes before beta, and delta follows as
// the one scanf use.
TEST(FinalizeFormatters, KeepsTheUsesOfEachFamilysGreatestVariant) {
  using Uses = std::set<std::pair<Use, Formatter>>;
  using Kept = std::vector<std::pair<Use, Formatter>>;
  const struct {
    Uses uses;
    Kept expected;
  } cases[] = {
      {{}, {}},
      {{{Use::alpha, F::PrintMedium},
        {Use::beta, F::PrintFloat},
        {Use::gamma, F::PrintFloat},
        {Use::delta, F::ReadMedium}},
       {{Use::gamma, F::PrintFloat}, {Use::beta, F::PrintFloat}, {Use::delta, F::ReadMedium}}},
      {{{Use::alpha, F::PrintReduced}, {Use::alpha, F::PrintNoFloat}},
       {{Use::alpha, F::PrintNoFloat}}},
      {{{Use::alpha, F::ReadNoFloat}, {Use::beta, F::ReadMedium}}, {{Use::alpha, F::ReadNoFloat}}},
      // The printf family comes first, whatever its uses.
      {{{Use::alpha, F::ReadFloat}, {Use::beta, F::PrintReduced}},
       {{Use::beta, F::PrintReduced}, {Use::alpha, F::ReadFloat}}},
      {{{Use::alpha, F::ReadMedium}, {Use::beta, F::ReadMedium}, {Use::gamma, F::ReadMedium}},
       {{Use::gamma, F::ReadMedium}, {Use::beta, F::ReadMedium}, {Use::alpha, F::ReadMedium}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(finalizeFormatters(c.uses), c.expected);
}

TEST(FinalizeFormatters, CarriesEntriesOfAnyOrderedType) {
  // Strings compare by character, so "main.c:9" is the greater entry and comes out first;
  // "main.c:5" goes because PrintMedium is below PrintFloat.
  const std::set<std::pair<std::string, Formatter>> uses = {
      {"main.c:3", F::PrintFloat}, {"main.c:9", F::PrintFloat}, {"main.c:5", F::PrintMedium}};
  const std::vector<std::pair<std::string, Formatter>> expected = {{"main.c:9", F::PrintFloat},
                                                                   {"main.c:3", F::PrintFloat}};
  EXPECT_EQ(finalizeFormatters(uses), expected);
}

// An independent reading of the two grammars for the generated strings
// below: each conversion matched by a regular expression, left to right,
// whose last group is unmatched when the string ends inside a conversion.
const std::regex printConversion(R"(%([-+0# ]*)([0-9]*)(\.[0-9]+)?(hh|ll|[lLhjzt])?([\s\S])?)");
// The groups are the '*', the width, the length and the conversion character. The scan set is
// tried before the single character, so a '[' never reaches the fourth group, and its closing
// bracket is optional to allow a set cut off by the end. [\s\S] stands where a plain dot would not
// match a line break.
const std::regex readConversion(R"(%(\*)?([0-9]*)(hh|ll|[hljztL])?(?:\[[^\]]*\]?|([\s\S]))?)");

// The test for a match must come first: an unmatched group gives an empty string, on which front()
// is undefined. The groups passed here hold one character when matched, so the front is the whole
// group.
bool oneOf(const std::ssub_match& group, std::string_view characters) {
  return group.matched && characters.find(group.str().front()) != std::string_view::npos;
}

// The order of the branches carries the priority: "%llf" has the length "ll" and a float letter,
// and must give PrintFloat.
std::optional<Formatter> expectedPrint(const std::string& format) {
  std::optional<Formatter> result;
  // Each search resumes behind the previous match, so the second '%' of "%%" is used up as a
  // conversion character and starts nothing new.
  for (std::sregex_iterator m(format.begin(), format.end(), printConversion), end; m != end; ++m) {
    Formatter level = F::PrintReduced;
    if (oneOf((*m)[5], "fFeEgGaA"))
      level = F::PrintFloat;
    else if ((*m)[4] == "ll")
      level = F::PrintNoFloat;
    else if ((*m)[1].length() > 0 || (*m)[2].length() > 0 || (*m)[3].matched)
      level = F::PrintMedium;
    // An empty optional is less than any value, so the first conversion sets the result, and a
    // string without conversions leaves it absent.
    result = std::max(result, std::optional(level));
  }
  return result;
}

// Suppression and width raise nothing here, so the first two groups are not consulted. For a scan
// set the fourth group is unmatched and the length decides: "%ll[a]" gives ReadNoFloat.
std::optional<Formatter> expectedRead(const std::string& format) {
  std::optional<Formatter> result;
  for (std::sregex_iterator m(format.begin(), format.end(), readConversion), end; m != end; ++m) {
    Formatter level = F::ReadMedium;
    if (oneOf((*m)[4], "aAfFeEgG"))
      level = F::ReadFloat;
    else if ((*m)[3] == "ll")
      level = F::ReadNoFloat;
    result = std::max(result, std::optional(level));
  }
  return result;
}

// Short strings over the characters that the grammars give a meaning,
// '%' the most frequent among them.
std::vector<std::string> generatedFormats() {
  // Six of the 36 characters are '%', so about one drawn character in six is a '%'.
  constexpr std::string_view alphabet = "%%%%%%-+0# 19.*hlLjztfeEgGaAFdsx[]^\n";
  // A fixed seed repeats the same strings on every run with one standard library; another library
  // may map the random numbers differently.
  std::mt19937 random(270);
  // Both bounds are inclusive, so lengths run from 0 to 10.
  std::uniform_int_distribution<std::size_t> length(0, 10);
  // The upper bound is inclusive as well; without the -1 the index could fall one past the
  // alphabet.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::vector<std::string> formats;
  for (int i = 0; i < 20000; ++i) {
    std::string format(length(random), ' ');
    for (char& c : format)
      c = alphabet[pick(random)];
    formats.push_back(std::move(format));
  }
  return formats;
}

// Both grammars read every string, also where they part: "%-ll" gives PrintNoFloat for printf, but
// for scanf the '-' ends the conversion and "ll" is text, which gives ReadMedium.
TEST(FormatString, AgreesWithARegularExpressionReadingOnGeneratedStrings) {
  for (const std::string& format : generatedFormats()) {
    ASSERT_EQ(shown(classifyPrint(format)), shown(expectedPrint(format))) << common::show(format);
    ASSERT_EQ(shown(classifyRead(format)), shown(expectedRead(format))) << common::show(format);
  }
}

TEST(FinalizeFormatters, KeepsExactlyTheGreatestVariantsUsesOnGeneratedSets) {
  std::mt19937 random(270);
  std::uniform_int_distribution<int> size(0, 8);
  // With only six entries for up to eight draws, one entry often turns up with several variants.
  // Equal pairs merge in the set, which may then be smaller than the number drawn.
  std::uniform_int_distribution<int> entry(0, 5);
  // The numbers 0 to 6 cover the four printf and three scanf variants used in the tables above.
  std::uniform_int_distribution<int> variant(0, 6);
  for (int round = 0; round < 2000; ++round) {
    std::set<std::pair<int, Formatter>> uses;
    for (int n = size(random); n > 0; --n)
      uses.insert({entry(random), common::toEnum<Formatter>(variant(random))});
    const auto kept = finalizeFormatters(uses);

    // The printf family's part first, then the scanf family's.
    const auto scanfPart = std::ranges::find_if_not(
        kept, [](const std::pair<int, Formatter>& use) { return printFormatter(use.second); });
    // Without this check a printf pair behind the first scanf pair would land in the wrong part.
    ASSERT_TRUE(std::all_of(scanfPart, kept.end(), [](const std::pair<int, Formatter>& use) {
      return !printFormatter(use.second);
    }));
    for (const bool printFamily : {true, false}) {
      // The parentheses matter: with braces, std::vector would deduce a vector of two iterators
      // instead of copying the range.
      const std::vector<std::pair<int, Formatter>> part =
          printFamily ? std::vector(kept.begin(), scanfPart) : std::vector(scanfPart, kept.end());
      std::optional<Formatter> greatest;
      for (const auto& use : uses)
        if (printFormatter(use.second) == printFamily)
          greatest = std::max(greatest, std::optional(use.second));
      std::vector<std::pair<int, Formatter>> expected;
      // When the family has no use, `greatest` is absent and equals no variant, so `expected`
      // stays empty.
      for (const auto& use : uses)
        if (use.second == greatest)
          expected.push_back(use);
      // The set yields its pairs in ascending order. All pairs left share one variant, so sorting
      // them downwards orders them by descending entry, as finalizeFormatters promises.
      std::ranges::sort(expected, std::ranges::greater());
      ASSERT_EQ(part, expected) << common::show(std::vector(uses.begin(), uses.end()));
    }
  }
}

} // namespace
} // namespace vornale::translator::compiler
