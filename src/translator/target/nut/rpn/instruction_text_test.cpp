/*
 * Checks how operands and byte texts are written for the RPN source, and that quoted texts lead
 * back to the same bytes. A text is either quoted, with calculator characters and backslash
 * escapes, or listed byte by byte as soon as one byte cannot be quoted. Alpha texts and label
 * names share these rules but part ways at a leading 0x7F, which is an append marker for the first
 * and an ordinary character for the second. The round trip undoes the quoting with the decoding
 * functions of the program itself.
 */
#include "common/utf8.hpp"
#include "object/symbol.hpp"
#include "translator/target/nut/char.hpp"
#include "translator/target/nut/rpn/instruction.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn {
namespace {

using namespace testing;

// Names cover 102 to 127; numbers on either side stay decimal. The top bit is not masked off, so
// 200 is written as 200 and not as 72.
TEST(Operand, NamesRegistersAndWritesTwoDigitsBelowTen) {
  const std::pair<int, std::string> cases[] = {
      {0, "00"},  {9, "09"},  {10, "10"},   {101, "101"}, {102, "A"},
      {111, "J"}, {112, "T"}, {115, "X"},   {117, "M"},   {122, "|-"},
      {123, "a"}, {127, "e"}, {128, "128"}, {200, "200"}, {255, "255"}};
  for (const auto& [n, text] : cases)
    EXPECT_EQ(operand(static_cast<std::uint8_t>(n)), text) << n;
}

TEST(OperandText, ByConstructor) {
  EXPECT_EQ(common::show(num(5)), "05");
  EXPECT_EQ(common::show(ind(5)), "IND 05");
  EXPECT_EQ(common::show(ind(115)), "IND X");
  // Of the three values only the label is written.
  EXPECT_EQ(common::show(disp(5, 3, 0x1234)), "05");
  EXPECT_EQ(common::show(alpha("AB")), "\"AB\"");
  EXPECT_EQ(common::show(xrom(9, 5)), "9,5");
  // A known name takes the place of the numbers 9,5.
  const RpnOperand named = OpXROM{{9, 5}, std::pair{std::string("SIN2"), Language::MCODE}, {}};
  EXPECT_EQ(common::show(named), "SIN2");
  // The precedence is ignored, so IND 05 gets no parentheses even at 11.
  EXPECT_EQ(common::showPrec(11, ind(5)), "IND 05");
  EXPECT_EQ(common::show(std::vector<RpnOperand>{num(1), ind(115), alpha("A")}),
            "[01,IND X,\"A\"]");
}

TEST(OperandText, HasNoneForALocalXromFunction) {
  EXPECT_TRUE(internalErrorOf([] {
                common::show(RpnOperand{OpXROMLocal{"F", std::nullopt}});
              }).starts_with("show RpnOperand"));
}

// 0x7F is a calculator character and still counts here: nonAscii knows just the range 0x20 to 0x7A
// and the escapes. The exception for calculator characters is made later, when a whole text is
// tested for quoting.
TEST(NonAscii, IsTrueForBytesAQuotedTextCannotHold) {
  for (const int code : {0x00, 0x06, 0x0E, 0x1A, 0x1C, 0x1F, 0x7B, 0x7F, 0x80, 0xFF})
    EXPECT_TRUE(nonAscii(static_cast<std::uint8_t>(code))) << code;
  for (const int code : {0x07, 0x0A, 0x0D, 0x1B, 0x20, 0x22, 0x5C, 0x41, 0x7A})
    EXPECT_FALSE(nonAscii(static_cast<std::uint8_t>(code))) << code;
}

// The double quote is absent because the quoting code escapes it separately; the backslash is
// present although it is also printable.
TEST(CtrlMap, HoldsTheNineEscapes) {
  EXPECT_EQ(ctrlMap(), (std::map<char32_t, char32_t>{{7, U'a'},
                                                     {8, U'b'},
                                                     {9, U't'},
                                                     {10, U'n'},
                                                     {11, U'v'},
                                                     {12, U'f'},
                                                     {13, U'r'},
                                                     {27, U'e'},
                                                     {92, U'\\'}}));
}

// One unquotable byte turns the whole text into a list: 0x41 0x7B becomes [65,123]. Just the first
// 0x7F is taken as the append marker, so in 7F 7F 0C the second one appears as ├. If the rest
// cannot be quoted, the list keeps the marker as 127.
TEST(AlphaText, QuotesPlainTextsAndListsTheOthers) {
  const std::pair<Bytes, std::string> cases[] = {
      {"AB", "\"AB\""},
      {bytes({0x41, 0x0A}), "\"A\\n\""},
      {bytes({0x41, 0x22}), "\"A\\\"\""},
      {bytes({0x41, 0x5C}), "\"A\\\\\""},
      {bytes({0x1B}), "\"\\e\""},
      // The calculator's own characters as themselves, μ (0x0C) and ⊀
      // (0x0D) too, although their codes are also form feed and return.
      {bytes({0x07, 0x09, 0x0D}), "\"\\a\\t\u2280\""},
      {bytes({0x0C, 0x41}), "\"\u03BCA\""},
      {bytes({0x1D, 0x7E, 0x41, 0x7F}), "\"\u2260\u03A3A\u251C\""},
      {bytes({0x41, 0x7B}), "[65,123]"},
      {bytes({0x41, 0x01}), "[65,1]"},
      {bytes({0x00}), "[0]"},
      {"", "\"\""},
      {bytes({0x7F, 0x41, 0x42}), ">\"AB\""},
      {bytes({0x7F}), ">\"\""},
      {bytes({0x7F, 0x01}), "[127,1]"},
      {bytes({0x7F, 0x00}), "[127,0]"},
      {bytes({0x7F, 0x7F, 0x0C}), ">\"\u251C\u03BC\""},
  };
  for (const auto& [text, shown] : cases)
    EXPECT_EQ(alphaText(text), shown) << hex(text);
}

// A label may start with ├ (0x7F): its text has no append form.
TEST(LabelText, QuotesWithTheCalculatorsCharactersOrListsTheBytes) {
  const std::pair<Bytes, std::string> cases[] = {
      {"AB", "\"AB\""},
      {bytes({0x7F, 0x41}), "\"\u251CA\""},
      {bytes({0x7F}), "\"\u251C\""},
      {bytes({0x0C, 0x0D, 0x1D, 0x7E}), "\"\u03BC\u2280\u2260\u03A3\""},
      {bytes({0x41, 0x0A}), "\"A\\n\""},
      {bytes({0x7F, 0x01}), "[127,1]"},
      {bytes({0x41, 0x7B}), "[65,123]"},
      {"", "\"\""},
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(labelText(name), shown) << hex(name);
    // An alpha operand is shown through labelText, so a leading 0x7F stays inside the quotes here
    // too.
    EXPECT_EQ(common::show(alpha(name)), shown) << hex(name);
  }
}

TEST(AlphaText, EscapesAnAppendTextLikeAnyOther) {
  EXPECT_EQ(alphaText(bytes({0x7F, 0x41, 0x0A})), ">\"A\\n\"");
  EXPECT_EQ(alphaText(bytes({0x7F, 0x22, 0x5C})), ">\"\\\"\\\\\"");
}

// The text between the quotes, decoded as the RPN source reader decodes
// quoted texts: the escapes, then each character its calculator code; the
// append marker first for a ">" in front.
Bytes readBack(std::string_view quotedText) {
  // The first quote is at 0, or at 1 behind a ">". For >"AB" of size 5 the inner length is 5 - 1 -
  // 2 = 2. A byte list has no quotes, so callers must pass texts that alphaText quotes.
  const std::size_t open = quotedText.find('"');
  const std::string_view inner = quotedText.substr(open + 1, quotedText.size() - open - 2);
  const auto decoded = walkQuotes(false, U'"', inner);
  // A decoding error is returned as text, so the comparison fails and shows the reason.
  if (!decoded)
    return "error: " + decoded.error();
  Bytes codes = quotedText.starts_with('>') ? Bytes(1, '\x7F') : Bytes();
  for (const char32_t c : common::decodeUtf8(*decoded))
    codes += static_cast<char>(unicodeToChar41(c));
  return codes;
}

// The backslash followed by n is the telling case: unless the backslash is doubled, the pair would
// read back as a line feed.
TEST(AlphaText, ReadsBackAsTheSameBytes) {
  const Bytes texts[] = {bytes({'A', 0x0A, 'B'}),
                         bytes({'"', 'x', '"'}),
                         bytes({'\\', 'n'}),
                         bytes({0x1B, 'A'}),
                         bytes({0x07, 0x08, 0x09, 0x0B, 0x0C, 0x0D}),
                         bytes({'a', '\\', '\\'}),
                         bytes({0x7F, 0x1D, 0x7E, 'x'})};
  for (const Bytes& t : texts) {
    EXPECT_EQ(readBack(alphaText(t)), t) << alphaText(t);
    // Every text is tried again behind an append marker. The last one already starts with 0x7F, so
    // this also covers a marker followed by a real ├.
    EXPECT_EQ(readBack(alphaText(Bytes(1, '\x7F') + t)), Bytes(1, '\x7F') + t)
        << alphaText(Bytes(1, '\x7F') + t);
  }
}

} // namespace
} // namespace vornale::translator::target::nut::rpn
