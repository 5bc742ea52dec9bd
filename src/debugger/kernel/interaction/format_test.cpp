/*
 * Checks the display formats from the modifier letter to the finished text. Most tests run a table
 * of words and expected texts through one function, and many get their formatter from a helper
 * that takes the same path as a typed letter. The later tests pass such a formatter on to the
 * functions that adapt it to a width, an unsigned type or a register, and check both its format
 * tag and its text, since those functions choose by the tag.
 */
#include "debugger/kernel/interaction/format.hpp"

#include "common/exception.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction {
namespace {

// Leaves characters as they are, so the expected texts depend on the byte alone.
const CharMapping identity = [](char32_t c) { return c; };

// Resolves a letter and applies the mapping in one step. It throws on a refused letter because the
// fatal assertions of GoogleTest can only be used in functions returning void; the exception fails
// the calling test and carries the error text.
WordFormatter letter(Interpreter interpreter, const std::string& modifier,
                     const CharMapping& cconv = identity) {
  const auto display = formatf(interpreter, modifier);
  if (!display)
    throw std::runtime_error("no formatter for " + modifier + ": " + display.error());
  return (*display)(cconv);
}

TEST(Formatf, EachLetterGivesItsFormatAndRenderer) {
  struct Row {
    Interpreter interpreter;
    std::string modifier;
    Format format;
    std::uint64_t word;
    std::string text;
  };
  using enum Format;
  const auto console = Interpreter::Console;
  const auto mi = Interpreter::MI;
  // Zero is listed for several bases because the prefixes differ there: "0x0" in hexadecimal, a
  // single "0" in octal. The last two rows share letter, word and text and differ only in the
  // format tag, which depends on the interpreter.
  const std::vector<Row> rows = {
      {console, "x", FormatHexadecimal, 255, "0xff"},
      {console, "x", FormatHexadecimal, 0, "0x0"},
      {mi, "x", FormatHexadecimal, 255, "0xff"},
      {console, "u", FormatUnsigned, UINT64_MAX, "18446744073709551615"},
      {console, "t", FormatBinary, 5, "101"},
      {console, "t", FormatBinary, 0, "0"},
      {console, "r", FormatRaw, 255, "0xff"},
      {console, "o", FormatOctal, 8, "010"},
      {console, "o", FormatOctal, 1, "01"},
      {console, "o", FormatOctal, 0, "0"},
      {console, "d", FormatSigned, 1000, "1000"},
      {console, "d", FormatSigned, UINT64_MAX, "-1"},
      {console, "d", FormatSigned, 0x8000000000000000, "-9223372036854775808"},
      {console, "c", FormatChar, 65, "65 'A'"},
      {console, "a", FormatAddress, 4096, "1000"},
      {console, "a", FormatAddress, 0, "0"},
      {console, "N", FormatNaturalReg, 255, "0xff"},
      {mi, "N", FormatZeroHexadecimal, 255, "0xff"},
  };
  for (const auto& row : rows) {
    const WordFormatter formatter = letter(row.interpreter, row.modifier);
    // The tag is checked besides the text, since hexadecimal, raw and register formats all print
    // 255 as 0xff.
    EXPECT_EQ(formatter.format, row.format) << row.modifier;
    EXPECT_EQ(formatter.render(row.word), row.text) << row.modifier << " " << row.word;
  }
}

TEST(Formatf, RefusesAnyOtherTextNamingItExactly) {
  // Covers a letter followed by more text, unknown letters, the wrong case, the empty text and a
  // leading blank, which is not trimmed.
  for (const std::string modifier : {"xx", "x4", "y", "X", "n", "", " x"}) {
    const auto display = formatf(Interpreter::Console, modifier);
    ASSERT_FALSE(display) << modifier;
    EXPECT_EQ(display.error(), "unrecognized modifier: " + modifier);
  }
  EXPECT_EQ(formatf(Interpreter::MI, "xx").error(), "unrecognized modifier: xx");
}

TEST(Formatf, OnlyTheCharacterFormatUsesTheMapping) {
  const CharMapping aToB = [](char32_t c) { return c == U'A' ? U'B' : c; };
  // The number stays 65 while the literal shows the mapped character, so the mapping affects only
  // the quoted part.
  EXPECT_EQ(letter(Interpreter::Console, "c", aToB).render(65), "65 'B'");
  EXPECT_EQ(letter(Interpreter::Console, "x", aToB).render(65), "0x41");
}

// As C and GDB show a char: the value cut to a signed char, then its
// literal with C's escapes, and three octal digits for any other byte.
TEST(FormatChar, CutsToACharAndEscapesLikeC) {
  struct Row {
    std::uint64_t word;
    std::string text;
  };
  // Words above 255 keep only their low byte: 1000 is 0x3e8, cut to 0xe8, which is -24 as a signed
  // char and 350 in octal. The double quote needs no escape inside a character literal, and 0 has
  // no short form, so it shows as '\000'.
  const std::vector<Row> rows = {
      {65, "65 'A'"},           {39, "39 '\\''"},
      {92, "92 '\\\\'"},        {34, "34 '\"'"},
      {32, "32 ' '"},           {126, "126 '~'"},
      {127, "127 '\\177'"},     {10, "10 '\\n'"},
      {7, "7 '\\a'"},           {13, "13 '\\r'"},
      {0, "0 '\\000'"},         {14, "14 '\\016'"},
      {27, "27 '\\033'"},       {200, "-56 '\\310'"},
      {255, "-1 '\\377'"},      {1000, "-24 '\\350'"},
      {0x141, "65 'A'"},        {static_cast<std::uint64_t>(-56), "-56 '\\310'"},
      {0x10FFFF, "-1 '\\377'"}, {UINT64_MAX, "-1 '\\377'"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(formatChar(identity, row.word), row.text) << row.word;
}

// A value of an unsigned type shows its byte as an unsigned char; the
// other formats stay as they are.
TEST(UnsignedValueFormatter, CutsTheCharFormatToAnUnsignedChar) {
  // Builds the plain formatter first and then adapts it, so each expectation covers the two
  // functions together.
  const auto render = [](Format format, std::uint64_t word) {
    return unsignedValueFormatter(identity, getFormatter(format, identity, Interpreter::Console))
        .render(word);
  };
  EXPECT_EQ(render(Format::FormatChar, 200), "200 '\\310'");
  EXPECT_EQ(render(Format::FormatChar, UINT64_MAX), "255 '\\377'");
  EXPECT_EQ(render(Format::FormatChar, 0x141), "65 'A'");
  // An unsigned value does not change the signed format: with all bits set it still reads as -1.
  EXPECT_EQ(render(Format::FormatSigned, UINT64_MAX), "-1");
  EXPECT_EQ(render(Format::FormatHexadecimal, 200), "0xc8");
}

TEST(PaddedFormatter, PadsOnlyZeroHexadecimalToTheDigitsOfItsWidth) {
  struct Row {
    std::int64_t width;
    std::uint64_t word;
    std::string text;
  };
  // The width gives the least number of digits: 16 bits need 4, 10 bits round up to 3, and 56 bits
  // need 14. A word with more digits than that, such as 0x12345 at 16 bits, is shown whole, and
  // widths of 0 or less add no zeros.
  const std::vector<Row> rows = {
      {16, 255, "0x00ff"},      {16, 0x2a, "0x002a"}, {16, 0, "0x0000"},
      {16, 0x12345, "0x12345"}, {10, 5, "0x005"},     {1, 0, "0x0"},
      {0, 255, "0xff"},         {-4, 255, "0xff"},    {56, 1, "0x00000000000001"},
  };
  // This renderer returns a text that no row expects, so the rows pass only if padding replaces
  // the renderer instead of wrapping it.
  const WordFormatter zeroHex = {Format::FormatZeroHexadecimal,
                                 [](std::uint64_t) { return std::string("unused"); }};
  for (const auto& row : rows) {
    const WordFormatter padded = paddedFormatter(row.width, zeroHex);
    EXPECT_EQ(padded.format, Format::FormatZeroHexadecimal);
    EXPECT_EQ(padded.render(row.word), row.text) << row.width << " " << row.word;
  }
  // The same width leaves plain hexadecimal without zeros, as only the zero-hexadecimal tag asks
  // for them.
  const WordFormatter hex = paddedFormatter(16, letter(Interpreter::Console, "x"));
  EXPECT_EQ(hex.format, Format::FormatHexadecimal);
  EXPECT_EQ(hex.render(255), "0xff");
}

// As GDB shows /d of a register or a memory word: its bits read as a two's
// complement number of its own width, not of 64 bits.
TEST(FormatterAtWidth, ReadsSignedDecimalAtItsWidth) {
  struct Row {
    std::int64_t width;
    std::uint64_t word;
    std::string text;
  };
  // The top bit of the width carries the sign: at 56 bits 0x80000000000000 is -2^55, and one less
  // is the largest positive value. At 1 bit the only values are 0 and -1. The widths 64, 65, 0 and
  // -3 read the whole word.
  const std::vector<Row> rows = {
      {56, 0x80000000000000, "-36028797018963968"},
      {56, 0xffffffffffffff, "-1"},
      {56, 0x7fffffffffffff, "36028797018963967"},
      {56, 10, "10"},
      {8, 0xc8, "-56"},
      {8, 0x7f, "127"},
      {16, 0xc8, "200"},
      {12, 0xfff, "-1"},
      {1, 1, "-1"},
      {1, 0, "0"},
      {8, 0x1ff, "-1"}, // bits past the width are no part of the value
      {64, UINT64_MAX, "-1"},
      {64, 0x8000000000000000, "-9223372036854775808"},
      {65, UINT64_MAX, "-1"},
      {0, UINT64_MAX, "-1"},
      {-3, 5, "5"},
  };
  for (const auto& row : rows) {
    const WordFormatter signedAtWidth = formatterAtWidth(row.width, letter(Interpreter::MI, "d"));
    EXPECT_EQ(signedAtWidth.format, Format::FormatSigned);
    EXPECT_EQ(signedAtWidth.render(row.word), row.text) << row.width << " " << row.word;
    // Runs the same rows through the bare function, so that it and the formatter built on it
    // cannot drift apart.
    EXPECT_EQ(formatDecimalAtWidth(row.width, row.word), row.text) << row.width << " " << row.word;
  }
  // Zero-hexadecimal also takes the width into account, while plain hexadecimal below ignores it.
  EXPECT_EQ(formatterAtWidth(16, letter(Interpreter::MI, "N")).render(255), "0x00ff");
  EXPECT_EQ(formatterAtWidth(8, letter(Interpreter::MI, "x")).render(0xc8), "0xc8");
}

TEST(GetFormatter, TheRegisterFormatIsZeroHexadecimalUnderMI) {
  const WordFormatter mi = getFormatter(Format::FormatNaturalReg, identity, Interpreter::MI);
  EXPECT_EQ(mi.format, Format::FormatZeroHexadecimal);
  // Padding applies because the tag was changed to zero-hexadecimal; with the register tag the
  // text would stay 0xff.
  EXPECT_EQ(paddedFormatter(16, mi).render(255), "0x00ff");
  EXPECT_EQ(getFormatter(Format::FormatNaturalReg, identity, Interpreter::Console).format,
            Format::FormatNaturalReg);
  // The natural format is refused when the formatter is requested, before any word is rendered.
  EXPECT_THROW(getFormatter(Format::FormatNatural, identity, Interpreter::Console),
               common::MyException);
}

// A register description as the register access gives it: its own printer
// when its values have a text of their own.
struct FlagRegister {
  // The first function turns a word into text, the second turns text back into a word;
  // naturalRegister uses only the first. Empty means that the register has no text form of its
  // own.
  std::optional<std::pair<std::function<std::string(std::uint64_t)>,
                          std::function<std::uint64_t(std::string)>>>
      regPrettyPrint;
};

TEST(NaturalRegister, GivesTheRegisterFormatTheRegistersOwnPrinter) {
  // The second function is a filler that is not called here.
  const FlagRegister flag{std::pair{[](std::uint64_t w) { return std::string(w ? "yes" : "no"); },
                                    [](std::string) { return std::uint64_t{0}; }}};
  const FlagRegister plain{};
  const WordFormatter reg = letter(Interpreter::Console, "N");
  EXPECT_EQ(naturalRegister(flag, reg).render(1), "yes");
  EXPECT_EQ(naturalRegister(flag, reg).format, Format::FormatNaturalReg);
  // Without a printer the formatter comes back unchanged and renders hexadecimal.
  EXPECT_EQ(naturalRegister(plain, reg).render(1), "0x1");
  // A format the user asked for explicitly wins over the register's printer.
  EXPECT_EQ(naturalRegister(flag, letter(Interpreter::Console, "x")).render(1), "0x1");
}

TEST(FormatPredicates, ForcedAddressAndSignedFollowTheFormat) {
  struct Row {
    std::string modifier;
    bool forcedAddress;
    bool isSigned;
  };
  // Only "d" sets both flags. The letters that show hexadecimal digits, "x", "a", "r" and "N", set
  // neither.
  const std::vector<Row> rows = {
      {"x", false, false}, {"a", false, false}, {"r", false, false},
      {"N", false, false}, {"d", true, true},   {"u", true, false},
      {"t", true, false},  {"o", true, false},  {"c", true, false},
  };
  for (const auto& row : rows) {
    const WordFormatter formatter = letter(Interpreter::Console, row.modifier);
    EXPECT_EQ(forcedAddressFormatter(formatter), row.forcedAddress) << row.modifier;
    EXPECT_EQ(signedFormatter(formatter), row.isSigned) << row.modifier;
  }
  const WordFormatter miRegister = letter(Interpreter::MI, "N");
  EXPECT_FALSE(forcedAddressFormatter(miRegister));
  // Built by hand, since getFormatter refuses the natural format; the predicate looks only at the
  // tag, so the renderer does not matter.
  EXPECT_FALSE(forcedAddressFormatter({Format::FormatNatural, formatHexadecimal}));
}

TEST(MiFormatShow, NamesTheSixFormatsOfVarSetFormat) {
  using enum Format;
  const std::vector<std::pair<Format, std::string>> rows = {
      {FormatBinary, "binary"},
      {FormatSigned, "decimal"},
      {FormatHexadecimal, "hexadecimal"},
      {FormatZeroHexadecimal, "zero-hexadecimal"},
      {FormatOctal, "octal"},
      {FormatNatural, "natural"}};
  for (const auto& [format, word] : rows)
    EXPECT_EQ(miFormatShow(format), word);
  // These are the five formats left after the six above, so the two loops together cover the whole
  // enumeration.
  for (Format other : {FormatAddress, FormatUnsigned, FormatChar, FormatNaturalReg, FormatRaw}) {
    try {
      miFormatShow(other);
      // Reached only if the call returned normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no internal error";
    } catch (const common::MyException& e) {
      const auto* internal = std::get_if<common::InternalError>(&e.alternative());
      // Must be fatal, as the next line dereferences the pointer, which is null when the exception
      // holds another alternative.
      ASSERT_NE(internal, nullptr);
      EXPECT_EQ(internal->message, "unknown to MI var-set-format");
    }
  }
}

} // namespace
} // namespace vornale::debugger::kernel::interaction
