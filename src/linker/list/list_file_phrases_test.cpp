/*
 * Pins down the widths, padding and fixed phrases from which the list file's tables are built.
 * Names are measured in printed characters rather than bytes, so an accented letter is one column
 * and a control byte takes the four columns of its escape. Documents are rendered with showPretty
 * and compared as text, while widths are compared as plain numbers.
 */
#include "linker/list/list_file_phrases.hpp"

#include "linker/placement/placement_test_records.hpp"
#include "translator/list/header.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace list_file_phrases_test {
namespace {

using namespace testing;
using common::pretty::showPretty;

TEST(DecimalWidth, CountsTheDigitsAndTheSign) {
  // INT64_MIN has 19 digits and a sign, hence 20; its magnitude does not fit in int64_t, so a
  // width taken by negating the number first would overflow here.
  const std::vector<std::pair<std::int64_t, int>> cases{
      {0, 1}, {-7, 2}, {123456, 6}, {INT64_MIN, 20}, {INT64_MAX, 19}};
  for (const auto& [n, width] : cases)
    EXPECT_EQ(decimalWidth(n), width) << n;
}

TEST(ColumnWidth, TakesTheWidestAndNeverLessThanThree) {
  // The wider of 1 and 2 is 2, still under the floor, so the result is 3.
  EXPECT_EQ(columnWidth(1, {2}), 3);
  EXPECT_EQ(columnWidth(5, {9, 2}), 9);
  EXPECT_EQ(columnWidth(5, {}), 5);
  EXPECT_EQ(columnWidth(-4, {}), 3);
}

TEST(MaxWidthPlusOne, IsOneMoreThanTheWidestSigned) {
  EXPECT_EQ(maxWidthPlusOne(4, {}), 5);
  EXPECT_EQ(maxWidthPlusOne(3, {9, 2}), 10);
  // An unsigned comparison would take -1 for the widest; compared as signed, 7 stays the widest
  // and gives 8.
  EXPECT_EQ(maxWidthPlusOne(7, {-1}), 8);
}

TEST(DashRule, IsEmptyForNoDashes) {
  EXPECT_EQ(showPretty(dashRule(0)), "");
  // A negative count gives the empty rule too, so a caller need not clamp a computed width.
  EXPECT_EQ(showPretty(dashRule(-3)), "");
  EXPECT_EQ(showPretty(dashRule(3)), "---");
  EXPECT_EQ(dashes(5), "-----");
}

TEST(RightJustify6, PadsShortTextsAndKeepsWideOnes) {
  EXPECT_EQ(showPretty(rightJustify6("12.5%")), " 12.5%");
  EXPECT_EQ(showPretty(rightJustify6("100.0%")), "100.0%");
  // Seven characters exceed the column, and the text is kept whole rather than cut: the row shifts
  // by one but loses no digit.
  EXPECT_EQ(showPretty(rightJustify6("1000.0%")), "1000.0%");
  EXPECT_EQ(showPretty(rightJustify6(zeroPercent)), "  0.0%");
  EXPECT_EQ(showPretty(rightJustify6("")), "      ");
}

TEST(KeyWidths, CountsCharactersInKeyOrderBeforeTheTail) {
  EXPECT_EQ(keyWidths(SectionsByName{}, {4, 2}), (std::vector<int>{4, 2}));
  // The bytes c3 a9 are one character, so the second name is 3 wide. Sorted by name the widths are
  // 4, 3, 5, and the tail 9 follows.
  const SectionsByName names{{".text", {}}, {".d\xc3\xa9", {}}, {".bss", {}}};
  EXPECT_EQ(keyWidths(names, {9}), (std::vector<int>{4, 3, 5, 9}));
}

TEST(ObjectNameWidth, CountsControlBytesAsTheirEscapes) {
  // Five plain characters and one four-column escape make 9.
  EXPECT_EQ(objectNameWidth(".te\nxt"), 9);
  EXPECT_EQ(objectNameWidth(".te\x7f"), 7);
  // The path has nine bytes, one of them a tab: 8 + 4 = 12.
  EXPECT_EQ(objectPathWidth({"dir/a\tb.o", std::nullopt, {0}, std::nullopt}), 12);
  EXPECT_EQ(keyWidths(SectionsByName{{"\x1b", {}}}, {}), (std::vector<int>{4}));
}

TEST(FirstMemberNameWidth, CountsTheFirstSectionNameInCharacters) {
  const Section first = fragment(".caf\xc3\xa9", 0, 1);
  const Section bad = fragment(".a\xff\xfe\n", 0, 2);
  const std::vector<std::pair<int, Section>> group{{0, first}, {1, bad}};
  // Only the first pair counts; the wider name behind it is ignored.
  EXPECT_EQ(firstMemberNameWidth(group), 5);
  // Each invalid byte reads as one U+FFFD, a line feed as its escape.
  const std::vector<std::pair<int, Section>> invalid{{1, bad}};
  // Two plain characters, two replaced bytes and a four-column escape: 2 + 2 + 4 = 8.
  EXPECT_EQ(firstMemberNameWidth(invalid), 8);
}

TEST(MemoryNameWidth, TakesTheFirstMemoryOfEachGroup) {
  using Group = std::vector<PlacedPair<NoReloc>>;
  EXPECT_EQ(memoryNameWidth(std::vector<Group>{}, 4), 5);
  const Mem ram = memoryOf("ram");
  const Mem banked = memoryOf("bank\xc3\xa9s");
  const Mem longest = memoryOf("not-first-of-group");
  const Section s = fragment(".text", 0, 1);
  // The 18-character name stands second in its group and is not measured. The widest name that
  // counts has six characters, so the column is 7.
  const std::vector<Group> groups{{{ram, s}}, {{banked, s}, {longest, s}}};
  EXPECT_EQ(memoryNameWidth(groups, 4), 7);
  EXPECT_EQ(memoryNameWidth(groups, 9), 10);
}

TEST(LineSeparatedDocs, PutsOneLineBreakBetweenNeighbours) {
  using common::pretty::text;
  EXPECT_EQ(showPretty(lineSeparatedDocs(text("a"), {})), "a");
  // An empty document still counts as a neighbour, so the text ends in a line break.
  EXPECT_EQ(showPretty(lineSeparatedDocs(text("a"), {text("b"), emptyDocument()})), "a\nb\n");
  // Never laid out flat, even inside a group that would fit.
  EXPECT_EQ(showPretty(common::pretty::nest(2, lineSeparatedDocs(text("a"), {text("b")}))),
            "a\n  b");
}

TEST(Phrases, KeepTheirBlanks) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {inSectionText, " in section "},
      {scatterLineOpening, "  (scatter to "},
      {scatterNoteOpening, " (scatter to "},
      {attributeChoicesPrefix, "          # picked based on "},
      {objectSectionPrefix, "          >  "},
      {initializerIndexPhrase, " initializer for section index "},
      {valueSeparator, " = "},
  };
  for (const auto& [phrase, expected] : cases)
    EXPECT_EQ(phrase, expected);
  for (std::string_view head : {nameHead, sizeHead, usedHead})
    EXPECT_EQ(common::pretty::textWidth(head), 4) << head;
  EXPECT_EQ(rangeHead, "Range");
}

TEST(PutXRefSectionHeader, WritesTheCrossReferenceTitleBox) {
  std::ostringstream out;
  putXRefSectionHeader(out);
  // Comparing with the bytes of textHeader keeps the title written to a stream equal to the one
  // joined into the list file's text.
  EXPECT_EQ(out.str(), list::textHeader(list::XRefSectionHeader{}).bytes());
  EXPECT_NE(out.str().find("# Cross reference #"), std::string::npos);
}

TEST(ObjectUnitColumn, FitsTheWidestUnitAndTheHead) {
  struct Case {
    std::vector<std::int64_t> units;
    int digits;
    int column;
  };
  // Digits are at least 3 and include the sign, so -1000 needs 5. The column is one wider than the
  // larger of the digits and the four-letter head: 3 or 4 digits give 5, and 5 digits give 6.
  const std::vector<Case> cases{
      {{}, 3, 5},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 5},
      {{0, 12345, 7}, 5, 6},
      {{-1, 3}, 3, 5},
      {{-1000}, 5, 6},
      {{1234}, 4, 5},
  };
  for (const Case& c : cases) {
    const int digits = objectUnitDigitsWidth(c.units);
    EXPECT_EQ(digits, c.digits) << ::testing::PrintToString(c.units);
    EXPECT_EQ(objectUnitColumnWidth(digits), c.column) << ::testing::PrintToString(c.units);
  }
}

} // namespace
} // namespace list_file_phrases_test
} // namespace vornale::translator::linker
