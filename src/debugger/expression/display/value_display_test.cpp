/*
 * Checks how single values become text: integers in each display format, enumerations, registers,
 * floating values, addresses and the strings behind character pointers. Most tests build a value
 * by hand, pass it through shown, which calls showValue and takes the text of the resulting
 * scalar, and compare the whole string. An evaluator is passed in where memory has to be read;
 * without one, pointers show their address only. The last tests go through
 * evaluateShownExpression, so that evaluation and display are checked together.
 */
#include "debugger/expression/display/value_display.hpp"

#include "debugger/expression/display/value_display_test_support.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/register_view.hpp"
#include "debugger/nut/simulator.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "file/dwarf/die.hpp"
#include "object/nut/instruction.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace value_display_test {
namespace {

namespace c = translator::compiler;
using common::options::Interpreter;
using kernel::interaction::Format;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;
using translator::target::nut::Reg;
using Integral = IntegralValue<Reg, DQT>;

const DQT int16T = test::signedOf(16, IntegerKind::IntegerShort);
const DQT uint8T = test::unsignedOf(8, IntegerKind::IntegerUChar);
const DQT int64T = test::signedOf(64, IntegerKind::IntegerLongLong);
const DQT uint64T = test::unsignedOf(64, IntegerKind::IntegerULongLong);
const DQT uint16T = test::unsignedOf(16, IntegerKind::IntegerUShort);
const DQT uint32T = test::unsignedOf(32, IntegerKind::IntegerUInt);
const DQT int8T = test::signedOf(8, IntegerKind::IntegerSChar);
const DQT charT = test::signedOf(8, IntegerKind::IntegerChar_S);
const DQT boolT = test::made(c::Bool{});
const DQT floatT = test::floatOf(32, FloatKind::FloatingPointFloat);
const DQT doubleT = test::floatOf(64, FloatKind::FloatingPointDouble);

// The bank lies above 16 address bits when the address is taken as a plain number, so this one is
// 0x21234.
const FullAddress bankedCode{Address{0x1234}, MemoryKind::Code, Bank{2}};
const FullAddress ramAt140 = target::nut::testing::dataAt(0x140);

// A value that is no scalar fails the test and gives an empty text, so the comparison that follows
// still runs instead of following a null pointer.
std::string textOf(const NutShownValue& shown, Interpreter interpreter = Interpreter::Console) {
  const auto* scalar = std::get_if<NutShownScalar>(&shown);
  EXPECT_TRUE(scalar);
  return scalar ? scalar->shownText(interpreter) : "";
}

// The display is made without a program here, so the tests through this helper cover what can be
// shown from the type and the value alone.
std::string shown(const NutValue& value, std::optional<Format> format = std::nullopt,
                  const std::optional<EvaluatorModule>& evaluator = std::nullopt) {
  return textOf(showValue(test::nutDisplayConfig(), evaluator, test::nutDisplay(format), value));
}

// The units of a little-endian string of elements of that many units each,
// one unit a byte of the element's code.
std::vector<std::uint64_t> elementUnits(const std::vector<std::uint64_t>& codes,
                                        std::size_t unitsEach) {
  // Low byte first: the code 0x2028 with four units each becomes 0x28, 0x20, 0, 0. Past the eighth
  // unit zeros are written, because shifting a 64-bit number by 64 or more is undefined.
  std::vector<std::uint64_t> units;
  for (const std::uint64_t code : codes)
    for (std::size_t i = 0; i < unitsEach; ++i)
      units.push_back(i < 8 ? (code >> (8 * i)) & 0xFF : 0);
  return units;
}

// --- Integers ----------------------------------------------------------------------------

TEST(ValueDisplay, IntegersAreMaskedSignedAndFormatted) {
  struct Case {
    DQT type;
    std::int64_t n;
    std::optional<Format> format;
    std::string expected;
  };
  // The bit pattern with only the top bit set. Its magnitude does not fit in a signed 64-bit
  // number, so code that negates before printing would overflow on it.
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::min();
  // The value is cut to the width of its type before it is formatted: -5 in 16 bits is 65536 - 5 =
  // 65531, or 0xfffb, and 0x100000005 in 32 bits is 5. The signed format reads the cut bits as
  // two's complement whatever the type says, so 200 in 8 bits is 200 - 256 = -56. As a char, 1000
  // is 0x3e8 with the low byte 0xe8: 232 for an unsigned type, -24 for a signed one, and octal 350
  // for both. Zero padding fills the type's width, so 0x1f in 16 bits has four digits.
  const Case cases[] = {
      {int16T, -5, std::nullopt, "-5"},
      {int16T, -5, Format::FormatHexadecimal, "0xfffb"},
      {int16T, -5, Format::FormatZeroHexadecimal, "0xfffb"},
      {int16T, -5, Format::FormatUnsigned, "65531"},
      {int16T, -5, Format::FormatSigned, "-5"},
      {int16T, -5, Format::FormatBinary, "1111111111111011"},
      {int16T, -5, Format::FormatOctal, "0177773"},
      {uint8T, 200, Format::FormatSigned, "-56"},
      {uint8T, 127, Format::FormatSigned, "127"},
      {uint16T, 0x8000, Format::FormatSigned, "-32768"},
      {uint32T, 0xffffffff, Format::FormatSigned, "-1"},
      {uint32T, 0x7fffffff, Format::FormatSigned, "2147483647"},
      {int8T, -1, Format::FormatSigned, "-1"},
      // /c cuts the value to a char of its type's signedness.
      {int16T, -5, Format::FormatChar, "-5 '\\373'"},
      {int16T, 1000, Format::FormatChar, "-24 '\\350'"},
      {uint32T, 1000, Format::FormatChar, "232 '\\350'"},
      {uint8T, 200, Format::FormatChar, "200 '\\310'"},
      {uint64T, -1, Format::FormatChar, "255 '\\377'"},
      {boolT, 1, Format::FormatChar, "1 '\\001'"},
      {int64T, 0, Format::FormatChar, "0 '\\000'"},
      {int16T, 127, Format::FormatChar, "127 '\\177'"},
      {uint8T, 255, std::nullopt, "255"},
      {int8T, -1, std::nullopt, "-1"},
      {int8T, -1, Format::FormatHexadecimal, "0xff"},
      {int64T, most, std::nullopt, "-9223372036854775808"},
      {int64T, most, Format::FormatSigned, "-9223372036854775808"},
      {uint64T, most, Format::FormatSigned, "-9223372036854775808"},
      {uint64T, -1, Format::FormatSigned, "-1"},
      {uint64T, -1, std::nullopt, "18446744073709551615"},
      {uint16T, 0x1f, Format::FormatZeroHexadecimal, "0x001f"},
      {uint16T, 0x1f, Format::FormatHexadecimal, "0x1f"},
      {uint16T, 0, Format::FormatOctal, "0"},
      {uint32T, 0x100000005, std::nullopt, "5"},
      {boolT, 1, std::nullopt, "1"},
      {charT, 65, std::nullopt, "65"},
      {charT, 65, Format::FormatChar, "65 'A'"},
  };
  for (const Case& each : cases)
    EXPECT_EQ(shown(Integral{std::nullopt, each.type, each.n}, each.format), each.expected)
        << common::show(each.type) << " " << each.n;
}

TEST(ValueDisplay, EnumerationsShowTheirFirstMatchingConstant) {
  const auto program = test::displayProgram();
  const DQT enumT = test::displayType(program, test::dEnumNode);
  struct Case {
    std::int64_t n;
    std::optional<Format> format;
    std::string expected;
  };
  // A matching constant wins over the format asked for. Without one the number shows, read by the
  // enumeration's 32-bit unsigned type, so -1 becomes 4294967295.
  const Case cases[] = {
      {1, std::nullopt, "B"}, {1, Format::FormatHexadecimal, "B"}, {0, Format::FormatUnsigned, "A"},
      {2, std::nullopt, "2"}, {-1, std::nullopt, "4294967295"},
  };
  for (const Case& each : cases)
    EXPECT_EQ(shown(Integral{std::nullopt, enumT, each.n}, each.format), each.expected) << each.n;
}

TEST(ValueDisplay, TheRegisterFormatUsesTheRegistersOwnPrinter) {
  // The register is stored in the value beside its type, and that is what selects the printer; the
  // last check keeps the type but drops the register and falls back to hexadecimal.
  const Integral carry{Reg::CY, target::nut::registerTypeNut(Reg::CY), 1};
  EXPECT_EQ(shown(carry, Format::FormatNaturalReg), "yes");
  EXPECT_EQ(shown(carry, Format::FormatHexadecimal), "0x1");
  // A value that came from no register has no printer.
  EXPECT_EQ(shown(Integral{std::nullopt, carry.type, 1}, Format::FormatNaturalReg), "0x1");
}

// --- Floating values ---------------------------------------------------------------------

TEST(ValueDisplay, FloatingValuesShowTheirShortestDecimalText) {
  struct Case {
    NutValue value;
    std::string expected;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  // Plain decimal notation covers magnitudes from 0.1 up to but not including 10 million; outside
  // it one digit stands before the point and an exponent follows. So 9999999 stays plain while
  // 1.0e7 does not, and 0.05 becomes 5.0e-2. Zero is plain and keeps its sign. The digits are the
  // fewest that identify the value in its own precision: the float 0.1 shows as 0.1, although
  // widening it to double would bring up further digits.
  const Case cases[] = {
      {FloatValue<DQT>{floatT, 1.0e7F}, "1.0e7"},
      {FloatValue<DQT>{floatT, 9999999.0F}, "9999999.0"},
      {FloatValue<DQT>{floatT, 0.1F}, "0.1"},
      {FloatValue<DQT>{floatT, 1234567.0F}, "1234567.0"},
      {FloatValue<DQT>{floatT, 10.0F}, "10.0"},
      {FloatValue<DQT>{floatT, 0.5F}, "0.5"},
      {FloatValue<DQT>{floatT, 1.0F}, "1.0"},
      {FloatValue<DQT>{floatT, -2.5F}, "-2.5"},
      {FloatValue<DQT>{floatT, 3.4028235e38F}, "3.4028235e38"},
      {FloatValue<DQT>{floatT, -0.0F}, "-0.0"},
      {FloatValue<DQT>{floatT, 0.0F}, "0.0"},
      {FloatValue<DQT>{floatT, std::nanf("")}, "NaN"},
      {FloatValue<DQT>{floatT, infinity}, "Infinity"},
      {FloatValue<DQT>{floatT, -infinity}, "-Infinity"},
      {DoubleValue<DQT>{doubleT, 0.05}, "5.0e-2"},
      {DoubleValue<DQT>{doubleT, 0.1}, "0.1"},
      {DoubleValue<DQT>{doubleT, 1e7}, "1.0e7"},
      {DoubleValue<DQT>{doubleT, 0.01}, "1.0e-2"},
      {DoubleValue<DQT>{doubleT, 12345678.0}, "1.2345678e7"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(shown(each.value), each.expected);
    // An integer format has no effect on a floating value; the text stays the same.
    EXPECT_EQ(shown(each.value, Format::FormatHexadecimal), each.expected);
  }
}

// --- Addresses ---------------------------------------------------------------------------

TEST(ValueDisplay, AddressesShowInTheTargetsNotationOrAsNumbers) {
  const NutValue address = AddressValue<DQT>{voidPointer<DQT>(), bankedCode};
  const auto display = [&](std::optional<Format> format) {
    return showValue(test::nutDisplayConfig(), std::nullopt, test::nutDisplay(format), address);
  };
  // No format, hexadecimal and the address format give the same text. It depends on the
  // interpreter instead: the console gets bank and address apart, the machine interface gets one
  // number.
  for (const auto format : {std::optional<Format>{}, std::optional(Format::FormatHexadecimal),
                            std::optional(Format::FormatAddress)}) {
    EXPECT_EQ(textOf(display(format), Interpreter::Console), "2:0x1234");
    EXPECT_EQ(textOf(display(format), Interpreter::MI), "0x21234");
  }
  // As a number: the plain number, bank 2 above the 16 address bits, in the
  // 32 bits of a Nut pointer, with the type void *.
  const NutShownValue asNumber = display(Format::FormatUnsigned);
  // 2 * 65536 + 0x1234 is 131072 + 4660 = 135732, which is 411064 in octal.
  EXPECT_EQ(textOf(asNumber), "135732");
  EXPECT_EQ(textOf(display(Format::FormatSigned)), "135732");
  EXPECT_EQ(textOf(display(Format::FormatOctal)), "0411064");
  EXPECT_EQ(common::show(shownType(asNumber)), "void*");
  // The shown value changes its kind along with the text: it is now an integer, with no register,
  // that keeps the pointer type.
  EXPECT_EQ(std::get<NutShownScalar>(asNumber).shownValue,
            NutValue(Integral{std::nullopt, voidPointer<DQT>(), 0x21234}));
}

// --- Strings of character pointers -----------------------------------------------------

TEST(ValueDisplay, CharacterPointersAreFollowedByTheirString) {
  const DQT charPointer = test::pointerTo(charT);
  // The terminator is part of the memory given; without it the string would show as cut short.
  const EvaluatorModule module = test::nutEvaluator(test::coreWithRam(0x140, {'h', 'i', 0}));
  const NutValue address = AddressValue<DQT>{charPointer, ramAt140};
  // The format applies to the address alone, and the string follows unchanged: 0x140 is 0500 in
  // octal.
  EXPECT_EQ(shown(address, std::nullopt, module), "0x0140 \"hi\"");
  EXPECT_EQ(shown(address, Format::FormatOctal, module), "0500 \"hi\"");
  // An integer whose type is a character pointer is followed as well, and its number shows in
  // decimal, 320 for 0x140.
  EXPECT_EQ(shown(Integral{std::nullopt, charPointer, 0x140}, std::nullopt, module), "320 \"hi\"");
  // Qualifiers and typedefs of the element do not matter; pointers to int
  // and to void never read.
  const DQT constChar = test::made(c::Signed{common::BitSize{8}, IntegerKind::IntegerChar_S, {}},
                                   {common::options::Qualifier::Const});
  EXPECT_EQ(shown(AddressValue<DQT>{test::pointerTo(constChar), ramAt140}, std::nullopt, module),
            "0x0140 \"hi\"");
  // The typedef leads to unsigned char, which counts as a character type just as plain char does.
  EXPECT_EQ(shown(AddressValue<DQT>{test::pointerTo(test::alias("text", uint8T)), ramAt140},
                  std::nullopt, module),
            "0x0140 \"hi\"");
  EXPECT_EQ(shown(AddressValue<DQT>{test::pointerTo(int16T), ramAt140}, std::nullopt, module),
            "0x0140");
  EXPECT_EQ(shown(AddressValue<DQT>{voidPointer<DQT>(), ramAt140}, std::nullopt, module), "0x0140");
}

TEST(ValueDisplay, WithoutAReaderOrAReadTheAddressStandsAlone) {
  const NutValue address = AddressValue<DQT>{test::pointerTo(charT), ramAt140};
  // Three ways to end up without a string: no evaluator, an evaluator without a core, and below
  // them a reader that exists but refuses each read.
  EXPECT_EQ(shown(address), "0x0140");
  EXPECT_EQ(shown(address, std::nullopt, test::nutEvaluator(std::nullopt)), "0x0140");
  EvaluatorModule failing = test::nutEvaluator(std::nullopt);
  // Getting the reader succeeds and only its calls fail. The read of the whole block is refused
  // first, then the read of the first single unit, and with nothing collected the string is left
  // out rather than shown empty.
  failing.eReadMemory = common::Lazy<std::expected<ReadMemory, std::string>>(
      []() -> std::expected<ReadMemory, std::string> {
        return ReadMemory([](const FullAddress&, std::int64_t) {
          return std::expected<std::vector<std::uint64_t>, std::string>(
              std::unexpected("no memory"));
        });
      });
  EXPECT_EQ(shown(address, std::nullopt, failing), "0x0140");
  // The integer form of the pointer falls back in the same way, to its bare number.
  EXPECT_EQ(shown(Integral{std::nullopt, test::pointerTo(charT), 0x140}, std::nullopt, failing),
            "320");
}

TEST(ValueDisplay, StringsAreEscapedToReadBackAsTheSameCodes) {
  struct Case {
    std::vector<std::uint64_t> bytes;
    std::string expected;
  };
  const Case cases[] = {
      {{0}, R"("")"},
      {{65, 9, 66, 0}, R"("A\tB")"},
      {{1, '2', 0}, R"("\0012")"},
      {{1, '7', 0}, R"("\0017")"},
      {{1, '8', 0}, R"("\0018")"},
      {{1, 'x', 0}, R"("\001x")"},
      // A data register holds 56 bits; its byte is the low 8, and one whose
      // low 8 bits are 0 ends the string.
      {{2, 0xDEADBEEF123456, 0xFF41, 0xDEADBEEF123400, 'x', 0}, R"("\002VA")"},
      {{31, '0', 0}, R"("\0370")"},
      {{0x7F, 0x80, 0xA0, 0xAD, '"', '\\', 0}, "\"\\177\\200\u00a0\\255\\\"\\\\\""},
      {{10, 27, 7, 0}, R"("\n\e\a")"},
      {{0xE9, 0}, "\"\u00e9\""},
      {{'a', 0, 'b', 0}, R"("a")"},
  };
  for (const Case& each : cases) {
    // A fresh core for each case, so no case sees units that an earlier one left behind.
    const EvaluatorModule module = test::nutEvaluator(test::coreWithRam(0x140, each.bytes));
    EXPECT_EQ(shown(AddressValue<DQT>{test::pointerTo(charT), ramAt140}, std::nullopt, module),
              "0x0140 " + each.expected)
        << each.expected;
  }
}

TEST(ValueDisplay, WideCharactersTakeTheirTypesSize) {
  // The character test goes by the type's name, so the name wchar_t is what makes these integers
  // characters; the width is free and sets how many units one element takes.
  const DQT wchar32 = test::unsignedOf(32, IntegerKind::IntegerULong, "wchar_t");
  const DQT wchar64 = test::unsignedOf(64, IntegerKind::IntegerULongLong, "wchar_t");
  struct Case {
    DQT element;
    std::vector<std::uint64_t> codes;
    std::string expected;
  };
  // A code above 0x10FFFF is no character and shows its own bits: up to 32 bits in the eight
  // digits of \U, beyond that in \x. The last code has its top bit set and is negative as a signed
  // number, yet it shows as the unsigned pattern 0x8000000000000041.
  const Case cases[] = {
      {wchar32, {0x2028, 0xE000, 0xE0080, 0}, R"("\u2028\ue000\U000e0080")"},
      // U+FFFF is no character, U+10000 a printable letter, U+F0000 for
      // private use.
      {wchar32, {65535, 65536, 0xF0000, 0x41, 0}, "\"\\uffff\U00010000\\U000f0000A\""},
      {wchar32, {0x110000, 0xFFFFFFFF, 0}, R"("\U00110000\Uffffffff")"},
      // Beyond the 8 digits of \U: C's hexadecimal escape.
      {wchar64, {0x100000000, 0x8000000000000041, 0}, R"("\x100000000\x8000000000000041")"},
  };
  for (const Case& each : cases) {
    // The size is asked from the display's own type lookup, so the units laid out here match the
    // steps in which the string is cut.
    const std::size_t size =
        test::nutDisplay().vdvalueAssembleModule->typeLookup.get().sizeOf(each.element);
    const EvaluatorModule module = test::readingUnits(elementUnits(each.codes, size));
    EXPECT_EQ(
        shown(AddressValue<DQT>{test::pointerTo(each.element), ramAt140}, std::nullopt, module),
        "0x0140 " + each.expected)
        << each.expected;
  }
  // The elements combine in the evaluator's byte order.
  EXPECT_EQ(shown(AddressValue<DQT>{test::pointerTo(wchar32), ramAt140}, std::nullopt,
                  test::readingUnits({0x41, 0, 0, 0, 0, 0, 0, 0}, nullptr, Endian::BigEndian)),
            "0x0140 \"\\U41000000\"");
  // A name other than char or wchar_t makes no character type; a typedef
  // counts by the type it names.
  const DQT char16 = test::unsignedOf(16, IntegerKind::IntegerUShort, "char16_t");
  // The name is compared word by word and whole, so char16_t does not match char although it
  // begins with it.
  EXPECT_EQ(shown(AddressValue<DQT>{test::pointerTo(char16), ramAt140}, std::nullopt,
                  test::readingUnits({0x41, 0, 0, 0})),
            "0x0140");
  // The typedef's name is wchar_t, but the test looks through it and finds an unsigned short,
  // which is no character type.
  const DQT wcharOfShort = test::alias("wchar_t", uint16T);
  EXPECT_EQ(shown(AddressValue<DQT>{test::pointerTo(wcharOfShort), ramAt140}, std::nullopt,
                  test::readingUnits({0x41, 0, 0, 0})),
            "0x0140");
}

TEST(ValueDisplay, AStringWithoutTerminatorIsCutAfter39Characters) {
  const DQT wchar32 = test::unsignedOf(32, IntegerKind::IntegerULong, "wchar_t");
  const std::string cut = "\"" + std::string(39, 'a') + "\"<..>";
  // As many units as one read asks for, with no zero among them, so the end of the string stays
  // unknown and the marker follows the closing quote.
  const EvaluatorModule narrow = test::readingUnits(std::vector<std::uint64_t>(1600, 'a'));
  EXPECT_EQ(shown(AddressValue<DQT>{test::pointerTo(charT), ramAt140}, std::nullopt, narrow),
            "0x0140 " + cut);
  // 400 elements of 4 units fill the same 1600 units. The cut still falls after 39 elements, so it
  // counts characters and not units.
  const EvaluatorModule wide =
      test::readingUnits(elementUnits(std::vector<std::uint64_t>(400, 'a'), 4));
  EXPECT_EQ(shown(AddressValue<DQT>{test::pointerTo(wchar32), ramAt140}, std::nullopt, wide),
            "0x0140 " + cut);
  // A terminator anywhere in the read shows the whole string.
  std::vector<std::uint64_t> long_(1599, 'b');
  // The terminator is the last of the 1600 units, which makes this the longest string that one
  // read can show whole.
  long_.push_back(0);
  EXPECT_EQ(shown(AddressValue<DQT>{test::pointerTo(charT), ramAt140}, std::nullopt,
                  test::readingUnits(long_)),
            "0x0140 \"" + std::string(1599, 'b') + "\"");
}

TEST(ValueDisplay, TheStringReadIsOneReadOf1600Units) {
  // Filled through a reference held by the reader, so it has to outlive the module.
  std::vector<std::int64_t> counts;
  EvaluatorModule module = test::nutEvaluator(std::nullopt);
  module.eReadMemory = common::Lazy<std::expected<ReadMemory, std::string>>(
      [&counts]() -> std::expected<ReadMemory, std::string> {
        // The reader answers with a single zero although 1600 units were asked for. That already
        // ends the string, so a shorter answer is accepted.
        return ReadMemory([&counts](const FullAddress&, std::int64_t count) {
          counts.push_back(count);
          return std::expected<std::vector<std::uint64_t>, std::string>(
              std::vector<std::uint64_t>{0});
        });
      });
  shown(AddressValue<DQT>{test::pointerTo(charT), ramAt140}, std::nullopt, module);
  // The list has one entry, which shows both the size of the read and that no unit-by-unit reading
  // follows one that succeeded.
  EXPECT_EQ(counts, std::vector<std::int64_t>{1600});
}

// Memory that ends within the 1600 units refuses the one read; the string
// then shows what memory holds of it, up to the first unit refused: a
// string ended there, or cut short without its terminator. Memory that
// holds not even the first unit shows no string.
TEST(ValueDisplay, AStringAtTheEndOfMemoryShowsTheUnitsMemoryHolds) {
  // Memory of the units given, from 0x140 on; every address past them
  // refused.
  const auto memoryEndingAfter = [](std::vector<std::uint64_t> units) {
    EvaluatorModule module = test::nutEvaluator(std::nullopt);
    module.eReadMemory = common::Lazy<std::expected<ReadMemory, std::string>>(
        [units]() -> std::expected<ReadMemory, std::string> {
          return ReadMemory([units](const FullAddress& at, std::int64_t count)
                                -> std::expected<std::vector<std::uint64_t>, std::string> {
            // The position within the units given; addresses start at 0x140, as ramAt140 does.
            const std::uint64_t first = at._address._unAddress - 0x140;
            // The request is refused as a whole when its end lies past the units. With 4 units the
            // read of 1600 fails, then single reads succeed at positions 0 to 3 and fail at 4.
            if (first + static_cast<std::uint64_t>(count) > units.size())
              return std::unexpected("cannot access memory");
            return std::vector<std::uint64_t>(units.begin() + static_cast<std::ptrdiff_t>(first),
                                              units.begin() +
                                                  static_cast<std::ptrdiff_t>(first + count));
          });
        });
    return module;
  };
  const auto at140 = [&](std::vector<std::uint64_t> units) {
    return shown(AddressValue<DQT>{test::pointerTo(charT), ramAt140}, std::nullopt,
                 memoryEndingAfter(std::move(units)));
  };
  // The units collected one by one go through the same search for a terminator, so the 'x' after
  // the zero is left out.
  EXPECT_EQ(at140({'h', 'i', 0, 'x'}), "0x0140 \"hi\"");
  // Three characters are fewer than the limit of 39, and the marker is still added because no
  // terminator was found.
  EXPECT_EQ(at140({'V', 'V', 'V'}), "0x0140 \"VVV\"<..>");
  // All 100 units can be read, but the limit for an unterminated string applies here too.
  EXPECT_EQ(at140(std::vector<std::uint64_t>(100, 'V')),
            "0x0140 \"" + std::string(39, 'V') + "\"<..>");
  // The first single read is refused as well, which leaves the address without quotes.
  EXPECT_EQ(at140({}), "0x0140");
}

// --- Records, labels and literals ------------------------------------------------------

TEST(ValueDisplay, ARecordWithoutDebuggingInformationIsNotAvailable) {
  // The display has no program to take a member layout from, so the walk has nothing to name or
  // cut the units by.
  const NutValue record = RecordValue<DQT>{test::made(c::Struct{c::Tag{c::TagIdent{1}, "s"}}), {1}};
  const NutShownValue display =
      showValue(test::nutDisplayConfig(), std::nullopt, test::nutDisplay(), record);
  EXPECT_EQ(textOf(display, Interpreter::Console), "N/A");
  EXPECT_EQ(textOf(display, Interpreter::MI), "N/A");
  // The N/A scalar does not keep the record's type; it is shown as void.
  EXPECT_EQ(common::show(shownType(display)), "void");
}

TEST(ValueDisplay, IndexLabelsPutTheIndexInBrackets) {
  EXPECT_EQ(indexLabel(-3, "x"), "[-3]x");
  EXPECT_EQ(indexLabel(0, "x"), "[0]x");
  // 2 to the power of 70 is beyond 64 bits, so the index has to stay an arbitrary-size integer up
  // to its text.
  EXPECT_EQ(indexLabel(common::Integer(1) << 70, ""), "[1180591620717411303424]");
}

TEST(ValueDisplay, OnlyLiteralsAreConstantExpressions) {
  // Parses with the target's register names, so that $a is accepted as an expression and the test
  // decides on its kind and not on a syntax error.
  const auto parsed = [](std::string_view text) {
    auto result = parseExpression(nutRegisterDescription(), test::nutParserConfig(), text);
    EXPECT_TRUE(result) << text;
    return *result;
  };
  for (const std::string_view literal : {"1", "'a'", "1.5", "1.5f"})
    EXPECT_TRUE(constantExpr(*parsed(literal))) << literal;
  // A sign or a cast makes an operator around the literal, so -1 and (int)1 do not count, even
  // though their values are fixed.
  for (const std::string_view other : {"(int)1", "-1", "sizeof(int)", "$a", "x", "1+2"})
    EXPECT_FALSE(constantExpr(*parsed(other))) << other;
  // An address literal counts too; it is built directly here instead of being parsed from text.
  EXPECT_TRUE(constantExpr(*makeExpression<Reg>(TermLitAddress{bankedCode})));
}

// --- Evaluation for display --------------------------------------------------------------

std::expected<DisplayedValue, std::string>
evaluatedOn(std::optional<target::Core> core, std::string_view text, const ExpressionTree& tree) {
  // The text is parsed, but the typed tree is passed in ready-made, so each test has to supply a
  // text and a tree that agree.
  auto parsed = parseExpression(nutRegisterDescription(), test::nutParserConfig(), text);
  EXPECT_TRUE(parsed) << text;
  return evaluateShownExpression(
      file::dwarf::registerOfOrdinal<Reg>,
      [](const Reg& reg) { return std::string(translator::target::nut::regText(reg)); },
      test::nutDisplay(), test::nutDisplayConfig(), Endian::LittleEndian,
      frame::ViewFunction(target::nut::targetViewNut), std::move(core),
      newEvalContext<Reg>([](const auto&) { return true; }, nullptr, std::nullopt), **parsed, tree);
}

TEST(EvaluateShownExpression, AFailedEvaluationGivesTheEvaluatorsTextAlone) {
  namespace il = translator::compiler::il;
  // The variable's entry is empty, so it has neither a name nor a location, and the evaluator has
  // to give up before it would need the absent core.
  const kernel::FoundObject g{file::dwarf::emptyCompileUnit<file::dwarf::RefDIE>(),
                              {1, file::dwarf::emptyVariable<file::dwarf::RefDIE>()}};
  const ExpressionTree variable =
      il::pattern::RefVar<ExpressionAttribute>(int16T, il::RefIdent{1}, g, {});
  const auto result = evaluatedOn(std::nullopt, "&g", variable);
  // The error may be read only when there is no result, hence the assertion that stops the test.
  ASSERT_FALSE(result);
  // The text is compared whole, so a prefix or the expression's own text added on the way would
  // fail the check.
  EXPECT_EQ(result.error(), "variable has no valid location: with no name?");
}

TEST(EvaluateShownExpression, ACharacterPointerShowsTheStringReadThroughTheEvaluator) {
  const DQT charPointer = test::pointerTo(charT);
  // Loads the constant address 0x140 with a character pointer type, so memory is needed for the
  // string alone and not for the value.
  const ExpressionTree literal =
      translator::compiler::il::pattern::LoadAddress<ExpressionAttribute>(charPointer, ramAt140);
  const auto result = evaluatedOn(test::coreWithRam(0x140, {'h', 'i', 0}), "0x140", literal);
  ASSERT_TRUE(result) << result.error();
  // The result keeps value and display apart: the value is the bare address, and the string exists
  // only in the shown part.
  EXPECT_EQ(result->value, NutValue(AddressValue<DQT>{charPointer, ramAt140}));
  EXPECT_EQ(textOf(result->shown), "0x0140 \"hi\"");
  // The same value shown without the evaluator has no string.
  EXPECT_EQ(shown(result->value), "0x0140");
}

} // namespace
} // namespace value_display_test
} // namespace vornale::debugger::expression
