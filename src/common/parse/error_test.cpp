/*
 * Pins the exact wording of rendered parse errors, from the text of one item through sorted lists
 * to whole multi-line messages. The cases build on one another: errorItemText names an item,
 * errorItemTexts sorts those names and drops repeats, orList joins names, and the multi-line forms
 * set such lists behind their prefixes. The errors are built by hand, so no parser runs here.
 */
#include "common/parse/error.hpp"

#include <gtest/gtest.h>

namespace vornale::common::parse {
namespace {

TEST(ParseErrorText, ItemsHaveTheirNames) {
  // The CR LF pair has a name of its own, while the same two characters reversed are quoted raw.
  // Quote characters are not escaped inside the quotes around them.
  const std::vector<std::pair<ErrorItem, std::string>> cases = {
      {EndOfInput{}, "end of input"},
      {Label{"octal digit"}, "octal digit"},
      {tokenItem(U'0'), "'0'"},
      {tokenItem(U'"'), "'\"'"},
      {tokenItem(U'\''), "'''"},
      {tokenItem(U'\u00e9'), "'\u00e9'"},
      {tokenItem(0), "null (control character)"},
      {tokenItem(8), "backspace"},
      {tokenItem(9), "tab"},
      {tokenItem(10), "newline"},
      {tokenItem(11), "vertical tab"},
      {tokenItem(13), "carriage return"},
      {tokenItem(27), "escape (control character)"},
      {tokenItem(31), "unit separator (control character)"},
      {tokenItem(32), "space"},
      {tokenItem(127), "delete (control character)"},
      {tokenItem(160), "non-breaking space"},
      {Tokens{U"\r\n"}, "crlf newline"},
      {Tokens{U"sma"}, "\"sma\""},
      {Tokens{U"\n\r"}, "\"\n\r\""},
  };
  for (const auto& [item, text] : cases)
    EXPECT_EQ(errorItemText(item), text);
}

TEST(ParseErrorText, ListsAreSortedByTextOnceEach) {
  // The token x and the label 'x' render alike, so five items give four texts. The quote character
  // sorts before letters, which puts the quoted tokens first.
  const ItemSet items{Label{"octal digit"}, tokenItem(U'x'), tokenItem(U'B'), EndOfInput{},
                      Label{"'x'"}};
  EXPECT_EQ(errorItemTexts(items),
            (std::vector<std::string>{"'B'", "'x'", "end of input", "octal digit"}));
  EXPECT_EQ(orList({"a"}), "a");
  EXPECT_EQ(orList({"a", "b"}), "a or b");
  EXPECT_EQ(orList({"a", "b", "c"}), "a, b, or c");
  EXPECT_EQ(orList({"a", "b", "c", "d"}), "a, b, c, or d");
  EXPECT_EQ(orList({}), "");
}

TEST(ParseErrorText, MultiLineRenderingEndsEveryLine) {
  ParseError e{SourcePos{"cmdline", 1, 1},
               {tokenItem(U'3')},
               {tokenItem(U'0'), tokenItem(U'1'), tokenItem(U'2')},
               {}};
  EXPECT_EQ(errorTextMultiLine(e), "unexpected '3'\nexpecting '0', '1', or '2'\n");
  EXPECT_EQ(errorTextMultiLinePos(e), "cmdline:1:1:\nunexpected '3'\nexpecting '0', '1', or '2'\n");
  // The messages come out as first, second although they are given the other way round.
  e.custom = {"second", "first"};
  EXPECT_EQ(errorTextMultiLine(e), "unexpected '3'\nexpecting '0', '1', or '2'\nfirst\nsecond\n");
  EXPECT_EQ(errorTextMultiLine(ParseError{}), "unknown parse error\n");
  EXPECT_EQ(errorTextMultiLinePos(ParseError{SourcePos{"", 3, 7}, {}, {EndOfInput{}}, {}}),
            "3:7:\nexpecting end of input\n");
}

} // namespace
} // namespace vornale::common::parse
