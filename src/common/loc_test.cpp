/*
 * Checks how positions are printed, ordered, shared, shown as records, read back and traversed.
 * The tests build positions with the helper at, and feed the output of show and showPrec into
 * readPos and readPosList, so that writer and reader are held to one text form. Further tables
 * give the reader hand-written spellings that it must accept or refuse. The sharing tests compare
 * buffer addresses and drop the original owner, because equal content alone would not show that a
 * copy shares its text.
 */
#include "common/loc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace vornale::common {
namespace {

Pos<> at(std::string file, std::int64_t line, std::int64_t col) {
  return {std::move(file), line, col};
}

TEST(Loc, RendersPositionsForMessages) {
  struct Case {
    Pos<> pos;
    std::string full;
    std::string diag;
  };
  const Case cases[] = {
      {unknownLoc, "internal:0:0", "internal:0: "},
      {at("a.s", 12, 7), "a.s:12:7", "a.s:12: "},
      {at("", 3, 1), ":3:1", ":3: "},
      {at("x", -1, 0), "x:-1:0", "x:-1: "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(showPosition(c.pos), c.full);
    EXPECT_EQ(showDiagPosition(c.pos), c.diag);
  }
}

TEST(Loc, OrdersByFileThenLineThenColumn) {
  EXPECT_LT(at("a.s", 2, 5), at("a.s", 10, 1));
  EXPECT_GT(at("b.s", 1, 1), at("a.s", 99, 1));
  EXPECT_LT(at("a.s", 50, 1), at("a.s.inc", 1, 1));
  EXPECT_LT(at("a.s", 3, 1), at("a.s", 3, 2));
  EXPECT_LT(at("a", 1, 1), at("\xc3\xa9", 1, 1)); // file names compare as unsigned bytes
  EXPECT_EQ(at("a.s", 3, 2), at("a.s", 3, 2));
  EXPECT_EQ(std::min(at("b", 1, 1), at("a", 9, 9)), at("a", 9, 9));
}

TEST(Loc, SourcePositionsCompareTextsOnlyAtEqualPositions) {
  const SourcePos a{at("f", 1, 1), "abc"};
  const SourcePos b{at("f", 1, 1), "abd"};
  EXPECT_NE(a, b);
  EXPECT_LT(a, b);
  EXPECT_EQ(a, (SourcePos{at("f", 1, 1), "abc"}));
  EXPECT_LT((SourcePos{at("f", 1, 1), "zzz"}), (SourcePos{at("f", 2, 1), "aaa"}));
  EXPECT_LT((SourcePos{at("f", 1, 1), "ab"}), a);
  // Byte 0x80 is 128 unsigned and so greater than c, which is 99; compared as signed char it would
  // be negative and the order would turn round.
  EXPECT_LT(a, (SourcePos{at("f", 1, 1), "ab\x80"}));
}

TEST(Loc, CopiesOfASourcePositionShareTheLineText) {
  const SourcePos line{at("f", 1, 1), std::string(1000, 'x')};
  const std::vector<SourcePos> copies(3, line);
  for (const SourcePos& copy : copies) {
    EXPECT_EQ(copy, line);
    EXPECT_EQ(copy.sourceText.view().data(), line.sourceText.view().data());
  }
  EXPECT_TRUE(SourcePos{}.sourceText.empty());
  EXPECT_EQ(SourcePos{}, (SourcePos{Pos<>{}, ""}));
}

TEST(Loc, ALineOfASharedTextKeepsTheTextAlive) {
  auto text = std::make_shared<const Bytes>("first\nsecond\n");
  // The text has 13 bytes. The second line starts at offset 6, and offset 13 is the end, which
  // substr accepts and answers with an empty view.
  const SharedBytes second(text, std::string_view(*text).substr(6, 6));
  const SharedBytes none(text, std::string_view(*text).substr(13));
  // Drops the test's own reference, so the bytes read below live on through the ownership that
  // second shares.
  text.reset();
  EXPECT_EQ(second.view(), "second");
  EXPECT_EQ(second, SharedBytes("second"));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none, SharedBytes());
}

TEST(Loc, TextFormsAreRecords) {
  EXPECT_EQ(show(unknownLoc), R"(Pos {posFile = "internal", posLine = 0, posCol = 0})");
  EXPECT_EQ(showPrec(11, unknownLoc), R"((Pos {posFile = "internal", posLine = 0, posCol = 0}))");
  EXPECT_EQ(show(at("x", -1, -2)), R"(Pos {posFile = "x", posLine = -1, posCol = -2})");
  EXPECT_EQ(show(at("a\"b\\c", 1, 1)), R"(Pos {posFile = "a\"b\\c", posLine = 1, posCol = 1})");
  EXPECT_EQ(
      show(std::vector<Pos<>>{at("a", 1, 2), at("b", 3, 4)}),
      R"([Pos {posFile = "a", posLine = 1, posCol = 2},Pos {posFile = "b", posLine = 3, posCol = 4}])");
  const SourcePos s{at("m.s", 4, 1), "\tnop \xe9\x01"
                                     "2"};
  EXPECT_EQ(show(s),
            R"(SourcePos {sourcePosition = Pos {posFile = "m.s", posLine = 4, posCol = 1}, )"
            R"(sourceText = "\tnop \233\SOH2"})");
  EXPECT_EQ(showPrec(11, s).front(), '(');
}

TEST(Loc, ReadsTheTextFormBack) {
  // The third name holds byte 0x0e before H, which must not be read back as the single escape
  // \SOH, and byte 0xa9 (169) before the digit 9, which must not be read as \1699. Its numbers are
  // the two limits of 64 bits; the lower one is written as a subtraction because its magnitude
  // does not fit the signed type.
  const Pos<> cases[] = {
      unknownLoc,
      at("a\"b\\c", 12, 7),
      at("", -1, 0),
      at("\x01\x0e"
         "H\x7f\xc3\xa9"
         "9 tab\t",
         9223372036854775807, -9223372036854775807 - 1),
  };
  for (const auto& p : cases) {
    EXPECT_EQ(readPos(show(p)), p) << show(p);
    EXPECT_EQ(readPos(showPrec(11, p)), p) << show(p);
  }
  const std::vector<Pos<>> list{at("a", 1, 2), at("b", 3, 4)};
  EXPECT_EQ(readPosList(show(list)), list);
  EXPECT_EQ(readPosList(" [ ] "), std::vector<Pos<>>{});
}

TEST(Loc, ReadAcceptsSpacingParenthesesAndNumberBases) {
  // Hexadecimal 1F is 31 and octal 17 is 15, while 007 without a prefix stays decimal. In the
  // second name \x41 and \o101 both give A, and \& and the backslash-enclosed gap give no byte. In
  // the third, \1234 is a code point that becomes the two UTF-8 bytes d3 92; the expected string
  // needs its length of 5 because it ends in a zero byte.
  const std::pair<std::string, Pos<>> cases[] = {
      {R"(  ((Pos{posFile="a",posLine=0x1F,posCol=-0o17}))  )", at("a", 31, -15)},
      {R"(Pos { posFile = "\SOH\SO\&H\x41\o101\^A\&\   \z" , posLine = - 5 , posCol = 007 })",
       at("\x01\x0eH"
          "AA\x01z",
          -5, 7)},
      {R"(Pos {posFile = "\1234\DEL\SP\NUL", posLine = 1, posCol = 1})",
       at(std::string("\xd3\x92\x7f \0", 5), 1, 1)},
  };
  for (const auto& [text, pos] : cases)
    EXPECT_EQ(readPos(text), pos) << text;
  EXPECT_EQ(readPosList(R"([(Pos {posFile = "a", posLine = 1, posCol = 1})])"),
            std::vector<Pos<>>{at("a", 1, 1)});
}

TEST(Loc, ReadRejectsEverythingElse) {
  // Two entries sit just past a limit: 1114112 is one above the largest Unicode code point, and
  // 9223372036854775808 is one above the largest signed 64-bit value. The others break the field
  // set, the field order, the quoting, the brackets or the number syntax.
  const std::string cases[] = {
      "",
      "Pos {posFile = \"a\", posLine = 1}",
      "Pos {posLine = 1, posFile = \"a\", posCol = 1}",
      "Posx {posFile = \"a\", posLine = 1, posCol = 1}",
      "Pos {posFile = \"a\", posLine = 1, posCol = 1} x",
      "(Pos {posFile = \"a\", posLine = 1, posCol = 1}",
      "Pos {posFile = \"a, posLine = 1, posCol = 1}",
      "Pos {posFile = \"\\q\", posLine = 1, posCol = 1}",
      "Pos {posFile = \"\\1114112\", posLine = 1, posCol = 1}",
      "Pos {posFile = \"a\", posLine = 1x, posCol = 1}",
      "Pos {posFile = \"a\", posLine = 0x, posCol = 1}",
      "Pos {posFile = \"a\", posLine = 9223372036854775808, posCol = 1}",
      "Pos {posFile = \"a\", posLine = +1, posCol = 1}",
      "Pos {posFile = a, posLine = 1, posCol = 1}",
  };
  for (const auto& text : cases)
    EXPECT_EQ(readPos(text), std::nullopt) << text;
  EXPECT_EQ(readPosList("[Pos {posFile = \"a\", posLine = 1, posCol = 1},]"), std::nullopt);
  EXPECT_EQ(readPosList("Pos {posFile = \"a\", posLine = 1, posCol = 1}"), std::nullopt);
}

TEST(Loc, GenericTraversalSeesFieldsInOrder) {
  const Pos<> p = at("f", 2, 3);
  EXPECT_EQ(dataTypeName(p), "Pos");
  EXPECT_EQ(constructorName(p), "Pos");
  EXPECT_EQ(std::vector<std::string_view>(constructorFieldNames(p).begin(),
                                          constructorFieldNames(p).end()),
            (std::vector<std::string_view>{"posFile", "posLine", "posCol"}));
  std::string seen;
  forEachField(p, [&](const auto& v) { seen += show(v) + ";"; });
  EXPECT_EQ(seen, "\"f\";2;3;");
  const SourcePos s{p, "t"};
  EXPECT_EQ(dataTypeName(s), "SourcePos");
  EXPECT_EQ(constructorFieldNames(s)[1], "sourceText");
  int fields = 0;
  forEachField(s, [&](const auto&) { ++fields; });
  EXPECT_EQ(fields, 2);
}

TEST(Loc, FileComponentIsATypeParameter) {
  struct SourceFile {
    int id;
    auto operator<=>(const SourceFile&) const = default;
  };
  const Pos<SourceFile> a{{1}, 5, 1}, b{{2}, 1, 1};
  EXPECT_LT(a, b);
  EXPECT_EQ(a.posLine, 5);
}

} // namespace
} // namespace vornale::common
