/*
 * Compares whole layouts with exact strings, and the column widths of pContext with exact numbers.
 * Several cases come in pairs, one at the last width that holds a group and one a column narrower,
 * so that a shift by one in the measuring shows up.
 */
#include "common/pretty.hpp"

#include "common/util.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vornale::common::pretty {
namespace {

// The breaks belong to no group of their own, so a group around the result keeps all of them flat
// or breaks them all.
Doc words(std::initializer_list<const char*> ws) {
  Doc d;
  bool first = true;
  for (const char* w : ws) {
    d = first ? text(w) : d + line() + text(w);
    first = false;
  }
  return d;
}

TEST(Pretty, GroupStaysOnOneLineWhenItFits) {
  EXPECT_EQ(renderPretty(1.0, 11, group(words({"one", "two", "six"}))), "one two six");
  EXPECT_EQ(renderPretty(1.0, 10, group(words({"one", "two", "six"}))), "one\ntwo\nsix");
}

TEST(Pretty, GroupCountsTheRestOfTheLineUpToTheNextBreak) {
  // "ab cd" takes 5 columns and "efg" 3 more, so 8 hold the line and 7 do not; "x" stands behind
  // the hard break and is not counted.
  const Doc d = group(words({"ab", "cd"})) + text("efg") + hardline() + text("x");
  EXPECT_EQ(renderPretty(1.0, 8, d), "ab cdefg\nx");
  EXPECT_EQ(renderPretty(1.0, 7, d), "ab\ncdefg\nx");
}

TEST(Pretty, HardLineIsNeverFlattened) {
  // The 79 columns would easily hold this, so only the hard break can split the group.
  EXPECT_EQ(showPretty(group(text("a") + hardline() + text("b"))), "a\nb");
}

TEST(Pretty, NestIndentsLineBreaksOnly) {
  const Doc d = text("head") + nest(4, hardline() + text("body") + hardline() + text("tail"));
  EXPECT_EQ(showPretty(d), "head\n    body\n    tail");
}

TEST(Pretty, AlignIndentsToTheStartColumn) {
  // "key = " ends at column 6, hence six blanks before "b".
  const Doc d = text("key = ") + align(text("a") + hardline() + text("b"));
  EXPECT_EQ(showPretty(d), "key = a\n      b");
}

TEST(Pretty, FillPadsAndNeverCuts) {
  EXPECT_EQ(showPretty(fill(5, text("ab")) + text("|")), "ab   |");
  EXPECT_EQ(showPretty(fill(2, text("abcd")) + text("|")), "abcd|");
  EXPECT_EQ(showPretty(fill(3, text("Σμ")) + text("|")), "Σμ |");
}

TEST(Pretty, WidthsCountCharactersNotBytes) {
  EXPECT_EQ(textWidth("ΣΣΣ"), 3);
  EXPECT_EQ(renderPretty(1.0, 5, group(text("ΣΣ") + line() + text("ΣΣ"))), "ΣΣ ΣΣ");
}

TEST(Pretty, RibbonLimitsTextPerLine) {
  const Doc d = nest(4, text("x") + hardline() + group(words({"aa", "bb"})));
  EXPECT_EQ(renderPretty(1.0, 10, d), "x\n    aa bb");
  // The ribbon is 0.4 × 10 = 4 characters past the indentation, one too few for "aa bb", though
  // the page still has 6 columns.
  EXPECT_EQ(renderPretty(0.4, 10, d), "x\n    aa\n    bb");
}

TEST(Pretty, LongFixedLinesComeOutAsWritten) {
  // Longer than the 79 columns: a text is never split, only breaks end a line.
  const std::string longLine(120, 'x');
  EXPECT_EQ(showPretty(text(longLine) + hardline()), longLine + "\n");
}

TEST(Pretty, ShowPrettyAppendsNothing) {
  EXPECT_EQ(showPretty(text("end")), "end");
  EXPECT_EQ(showPretty(empty()), "");
  std::ostringstream out;
  showPrettyIO(out, text("a") + hardline() + text("b"));
  EXPECT_EQ(out.str(), "a\nb");
}

TEST(Pretty, SoftBreaksAndJoins) {
  EXPECT_EQ(showPretty(text("a") + softbreak() + text("b")), "ab");
  // "ab" fills both columns, so the blank of the soft line no longer fits and it breaks.
  EXPECT_EQ(renderPretty(1.0, 2, text("ab") + softline() + text("c")), "ab\nc");
  EXPECT_EQ(showPretty(hsep({text("a"), text("b")})), "a b");
  EXPECT_EQ(showPretty(vcat({text("a"), text("b")})), "a\nb");
  EXPECT_EQ(showPretty(group(vcat({text("a"), text("b")}))), "ab");
}

AddressPrinter hex4() {
  return [](std::uint64_t a) { return hex(4, a); };
}

TEST(PContext, NameColumnIsOneWiderThanTheLongestNameAndAtLeastEight) {
  EXPECT_EQ(pContext({}, hex4()).ppSectionWidth, 8);
  EXPECT_EQ(pContext({"abcd", std::string(17, 'n')}, hex4()).ppSectionWidth, 18);
  EXPECT_EQ(pContext({"abcdefg"}, hex4()).ppSectionWidth, 8);
  // Eight characters and one more make 9, the first length to pass the minimum of 8.
  EXPECT_EQ(pContext({"abcdefgh"}, hex4()).ppSectionWidth, 9);
  EXPECT_EQ(pContext({}, hex4()).ppIndent, 4);
}

TEST(PContext, RangeColumnHoldsTwoAddressesAndADash) {
  EXPECT_EQ(pContext({}, hex4()).ppAddressRangeWidth, 9);
  EXPECT_EQ(pContext({}, [](std::uint64_t a) { return hex(6, a); }).ppAddressRangeWidth, 13);
  // With addresses printed as nothing, only the "-" is left.
  EXPECT_EQ(pContext({}, [](std::uint64_t) { return std::string(); }).ppAddressRangeWidth, 1);
  EXPECT_EQ(pContext({}, hex4()).ppadr(0x1f), "001f");
}

} // namespace
} // namespace vornale::common::pretty
