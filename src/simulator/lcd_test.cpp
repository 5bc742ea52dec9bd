/*
 * Tests the display operations by feeding known values through writeLCD and readLCD and comparing
 * whole registers, composed codes or the visible text with expectations written out by hand. Most
 * tests are tables of cases run in a loop, with SCOPED_TRACE naming the case that fails. The
 * displays after writes 0, 3, 4 and 5 are built once and shared as starting points; since the
 * operations return new displays, no test can disturb another through them. Where a state is to be
 * set up without writeLCD, withCode, switchedOn or a direct assignment puts it into a copy.
 */
#include "simulator/lcd.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <variant>

namespace vornale::simulator {
namespace {

LcdRegister twelve(std::uint16_t v) {
  LcdRegister r;
  r.fill(v);
  return r;
}

// Six entries `first`, then six entries `second`.
LcdRegister halves(std::uint16_t first, std::uint16_t second) {
  return {first, first, first, first, first, first, second, second, second, second, second, second};
}

LCD switchedOn(LCD lcd) {
  lcd._lcdOn = true;
  return lcd;
}

// The display with `position` holding the display code (below 0x1000).
LCD withCode(LCD lcd, std::size_t position, std::uint16_t code) {
  // Splits the code into the nibbles that lcdChars puts together again: 0xABC stores 0xC in A, 0xB
  // in B and 0xA in C.
  lcd._regs[0][position] = code & 0xF;
  lcd._regs[1][position] = (code >> 4) & 0xF;
  lcd._regs[2][position] = (code >> 8) & 0xF;
  return lcd;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

const LcdRegister zeros = twelve(0);
const LcdRegister twos = twelve(2);
const LcdRegister ascending = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Nibbles 11 down to 0 are 0, 1, ..., 11.
constexpr std::uint64_t nibblesZeroToEleven = 0x0123456789AB;
// Bytes 5 down to 0 are "ABCDEF".
constexpr std::uint64_t bytesAToF = 0x414243444546;
// 12-bit groups 3 down to 0.
constexpr std::uint64_t groups123ToABC = 0x123456789ABC;

// These displays are computed before main runs. That works because newLCD and the instruction
// tables behind writeLCD are constexpr and so ready before any such initialisation. Here A becomes
// 0 to 11, while B and C stay blank.
const LCD afterWrite0 = writeLCD(newLCD, 0, nibblesZeroToEleven);
// Byte 0x41 goes to entry 0 as 1 in A and 4 in B, and 0x46 to entry 5; entries 6 to 11 keep the
// blank code 0x020.
const LCD afterWrite3 = writeLCD(newLCD, 3, bytesAToF);
// Positions 0 to 3 get the codes 0x123, 0x456, 0x789 and 0xABC.
const LCD afterWrite4 = writeLCD(newLCD, 4, groups123ToABC);
// The same bytes entering from the other end come out mirrored: 0x46 is at entry 6 and 0x41 at
// entry 11.
const LCD afterWrite5 = writeLCD(newLCD, 5, bytesAToF);

// The expectation holds all three registers, so a case also fails when an instruction changes a
// register it should leave alone.
struct WriteCase {
  const char* what;
  LCD before;
  std::uint16_t n;
  std::uint64_t value;
  LcdRegisters regs;
  std::uint16_t annunciators;
};

TEST(LcdWrite, ShiftsCharactersIntoTheRegistersOfItsRow) {
  const WriteCase cases[] = {
      {"12 characters into A, the highest nibble at entry 0",
       newLCD,
       0,
       nibblesZeroToEleven,
       {ascending, twos, zeros},
       0},
      {"6 characters into A and B from the right",
       newLCD,
       3,
       bytesAToF,
       {LcdRegister{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}, halves(4, 2), zeros},
       0},
      {"6 characters into A and B from the left",
       newLCD,
       5,
       bytesAToF,
       {LcdRegister{0, 0, 0, 0, 0, 0, 6, 5, 4, 3, 2, 1}, halves(2, 4), zeros},
       0},
      {"4 characters into A, B and C from the right",
       newLCD,
       4,
       groups123ToABC,
       {LcdRegister{3, 6, 9, 0xC, 0, 0, 0, 0, 0, 0, 0, 0},
        LcdRegister{2, 5, 8, 0xB, 2, 2, 2, 2, 2, 2, 2, 2},
        LcdRegister{1, 4, 7, 0xA, 0, 0, 0, 0, 0, 0, 0, 0}},
       0},
      {"one nibble into A: the low nibble only, old entry 11 lost",
       afterWrite0,
       7,
       0x35,
       {LcdRegister{5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, twos, zeros},
       0},
      {"one character into A, B and C at entry 0",
       newLCD,
       14,
       0x123,
       {LcdRegister{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        LcdRegister{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
        LcdRegister{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
       0},
      {"one character into A, B and C at entry 11",
       newLCD,
       15,
       0x123,
       {LcdRegister{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
        LcdRegister{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
        LcdRegister{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
       0},
      {"the annunciator register keeps bits 0 to 11", afterWrite0, 16, 0x00FF'FFFF'FFFF'FFFF,
       afterWrite0._regs, 0x0FFF},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The shared displays are switched off, so the flag is set first: only then does the last
    // check show that a write keeps it rather than resetting it.
    const LCD after = writeLCD(switchedOn(c.before), c.n, c.value);
    EXPECT_EQ(after._regs, c.regs);
    EXPECT_EQ(after._annunciators, c.annunciators);
    EXPECT_TRUE(after._lcdOn);
  }
}

using Codes = std::array<std::uint16_t, 12>;

// Blank codes but at the given positions.
Codes blanksWith(std::initializer_list<std::pair<std::size_t, std::uint16_t>> codes) {
  Codes out;
  // 0x20 is the blank code: A = 0, B = 2, C = 0.
  out.fill(0x20);
  for (const auto& [position, code] : codes)
    out[position] = code;
  return out;
}

TEST(LcdWrite, EveryRowPlacesItsCharactersOnANewDisplay) {
  struct Case {
    std::uint16_t n;
    std::uint64_t value;
    Codes codes;
  };
  // Comparing composed codes shows which register a row wrote, as the others still contribute
  // their blank nibbles. Row 1 replaces B, so position 11 reads 0x0B0; row 2 fills C above the
  // blank B, which gives 0xB20. Row 10 puts only the 5 of 0x35 into A at entry 11, hence 0x025,
  // and row 14 takes just the low 12 bits of 0xFFF123.
  const Case cases[] = {
      {1,
       nibblesZeroToEleven,
       {0x000, 0x010, 0x020, 0x030, 0x040, 0x050, 0x060, 0x070, 0x080, 0x090, 0x0A0, 0x0B0}},
      {2,
       nibblesZeroToEleven,
       {0x020, 0x120, 0x220, 0x320, 0x420, 0x520, 0x620, 0x720, 0x820, 0x920, 0xA20, 0xB20}},
      {4, groups123ToABC, blanksWith({{0, 0x123}, {1, 0x456}, {2, 0x789}, {3, 0xABC}})},
      {6, groups123ToABC, blanksWith({{8, 0xABC}, {9, 0x789}, {10, 0x456}, {11, 0x123}})},
      {8, 0x35, blanksWith({{0, 0x050}})},
      {9, 0x35, blanksWith({{0, 0x520}})},
      {10, 0x35, blanksWith({{11, 0x025}})},
      {11, 0x35, blanksWith({{11, 0x050}})},
      {12, 0x35, blanksWith({{0, 0x035}})},
      {13, 0x35, blanksWith({{11, 0x035}})},
      {14, 0xFFF123, blanksWith({{0, 0x123}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(lcdChars(writeLCD(newLCD, c.n, c.value)), c.codes);
  }
}

// regsAfter is the state after the rotation, not the state the value was read from.
struct ReadCase {
  const char* what;
  LCD before;
  std::uint16_t n;
  std::uint64_t value;
  LcdRegisters regsAfter;
};

TEST(LcdRead, TakesCharactersOutAndRotatesTheRegistersItReads) {
  // Start from a display with written registers and a nonzero annunciator register, so that read 5
  // has something to return and something it must not rotate.
  LCD withAnnunciators = afterWrite3;
  withAnnunciators._annunciators = 0x0ABC;
  // A read of 12 characters rotates by a full turn and so leaves the registers as they were. A
  // read of 6 swaps the two halves. Read 3 takes entry 5 as its most significant character: after
  // write 3 that is 4 from B and 6 from A, so the value starts with 0x46.
  const ReadCase cases[] = {
      {"12 characters of A: the write's nibbles reversed", afterWrite0, 0, 0xBA9876543210,
       afterWrite0._regs},
      {"6 characters of A and B: the written bytes reversed",
       afterWrite3,
       3,
       0x464544434241,
       {LcdRegister{0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, halves(2, 4), zeros}},
      {"6 characters of A and B: the blanks the left write did not touch",
       afterWrite5,
       3,
       0x202020202020,
       {LcdRegister{6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0}, halves(4, 2), zeros}},
      {"4 characters of A, B and C: the groups reversed",
       afterWrite4,
       4,
       0xABC789456123,
       {LcdRegister{0, 0, 0, 0, 0, 0, 0, 0, 3, 6, 9, 0xC},
        LcdRegister{2, 2, 2, 2, 2, 2, 2, 2, 2, 5, 8, 0xB},
        LcdRegister{0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 7, 0xA}}},
      {"the annunciator register", withAnnunciators, 5, 0x0ABC, withAnnunciators._regs},
      {"the annunciator register of a new display", newLCD, 5, 0, newLCD._regs},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [value, after] = readLCD(c.before, c.n);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(after._regs, c.regsAfter);
    EXPECT_EQ(after._annunciators, c.before._annunciators);
    EXPECT_EQ(after._lcdOn, c.before._lcdOn);
  }
}

// Entry 0 moved to the end, and entry 11 to the front.
LcdRegister firstToEnd(LcdRegister r) {
  // std::rotate makes its middle argument the new first entry, so entry 1 moves to the front and
  // entry 0 to the end.
  std::rotate(r.begin(), r.begin() + 1, r.end());
  return r;
}
LcdRegister lastToFront(LcdRegister r) {
  // Here the old entry 11 is the middle argument and becomes entry 0.
  std::rotate(r.begin(), r.end() - 1, r.end());
  return r;
}

TEST(LcdRead, EveryRowReadsAndRotatesItsRegisters) {
  const LcdRegister a = ascending;
  // At each position the three registers hold different values, so reading the wrong register
  // gives a wrong number: entry 0 has 0, 11 and 4 in A, B and C, and entry 11 has 11, 0 and 15.
  const LcdRegister b = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const LcdRegister c = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const LCD before{{a, b, c}, 0, true};
  // In reads of several registers C supplies the highest digit and A the lowest: entry 0 of all
  // three gives 4, 0xB, 0, that is 0x4B0. Rows 0, 3, 4 and 5 have their cases in the test above,
  // rows 7 and 10 in the one below.
  const ReadCase cases[] = {
      {"12 characters of B", before, 1, 0x0123456789AB, {a, b, c}},
      {"12 characters of C", before, 2, 0xFEDCBA987654, {a, b, c}},
      {"entry 0 of C", before, 6, 4, {a, b, firstToEnd(c)}},
      {"entry 11 of B", before, 8, 0, {a, lastToFront(b), c}},
      {"entry 11 of C", before, 9, 15, {a, b, lastToFront(c)}},
      {"entry 0 of B", before, 11, 11, {a, firstToEnd(b), c}},
      {"entry 11 of A and B", before, 12, 0x0B, {lastToFront(a), lastToFront(b), c}},
      {"entry 0 of A and B", before, 13, 0xB0, {firstToEnd(a), firstToEnd(b), c}},
      {"entry 11 of A, B and C",
       before,
       14,
       0xF0B,
       {lastToFront(a), lastToFront(b), lastToFront(c)}},
      {"entry 0 of A, B and C", before, 15, 0x4B0, {firstToEnd(a), firstToEnd(b), firstToEnd(c)}},
  };
  for (const ReadCase& rc : cases) {
    SCOPED_TRACE(rc.what);
    const auto [value, after] = readLCD(rc.before, rc.n);
    EXPECT_EQ(value, rc.value);
    EXPECT_EQ(after._regs, rc.regsAfter);
  }
}

TEST(LcdRead, TwelveSingleReadsGoRoundTheRegisterAndRestoreIt) {
  struct Case {
    std::uint16_t n;
    std::vector<std::uint64_t> values;
  };
  // Row 10 takes entry 0 and moves it to the end, so the values come in ascending order; row 7
  // takes entry 11 and moves it to the front, so they come in descending order.
  const Case cases[] = {
      {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {7, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    LCD lcd = afterWrite0;
    std::vector<std::uint64_t> values;
    // Each read continues from the display the previous one returned. Twelve rotations by one
    // entry make a full turn, which is why the whole display must equal the starting one at the
    // end.
    for (int i = 0; i < 12; ++i) {
      auto [value, after] = readLCD(lcd, c.n);
      values.push_back(value);
      lcd = after;
    }
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(lcd, afterWrite0);
  }
}

TEST(LcdInstructions, NumberOutsideTheTablesIsAnInternalErrorNamingIt) {
  // Fails when the operation returns normally, when the exception holds another alternative or
  // when its message differs. An exception of an unrelated type isn't caught here and is reported
  // by the test framework.
  const auto expectInternalError = [](const std::function<void()>& operation,
                                      const std::string& message) {
    try {
      operation();
      ADD_FAILURE() << "no internal error";
    } catch (const common::MyException& e) {
      EXPECT_TRUE(std::holds_alternative<common::InternalError>(e.alternative()));
      EXPECT_EQ(std::get<common::InternalError>(e.alternative()).message, message);
    }
  };
  // The limits differ by one: write 16 is the annunciator load, so 17 is the first invalid write,
  // whereas reads end at 15.
  expectInternalError([] { (void)writeLCD(newLCD, 17, 0); },
                      "writeLCD: instruction number 17 is outside 0 to 16");
  expectInternalError([] { (void)readLCD(newLCD, 16); },
                      "readLCD: instruction number 16 is outside 0 to 15");
}

TEST(LcdSleep, ClearsADisplayThatIsOffAndKeepsOneThatIsOn) {
  // Both writes leave the flag off, so sleeping must discard the characters as well as the
  // annunciators.
  LCD written = writeLCD(afterWrite3, 16, 0x123);
  EXPECT_EQ(sleepLCD(written), newLCD);
  written._lcdOn = true;
  EXPECT_EQ(sleepLCD(written), written);
}

TEST(LcdEquality, DisplaysDifferingOnlyInTheFlagAreUnequal) {
  EXPECT_NE(newLCD, switchedOn(newLCD));
  EXPECT_EQ(newLCD, (LCD{clearCharacters, 0, false}));
}

TEST(LcdTextForm, ShowsFlagCodesAndAnnunciators) {
  EXPECT_EQ(
      common::show(newLCD),
      R"(lcd(off,["020","020","020","020","020","020","020","020","020","020","020","020"],0))");
  // The codes appear in lower-case hexadecimal but the annunciator register in decimal: 0x801 is
  // shown as 2049.
  const LCD lcd = switchedOn(writeLCD(withCode(newLCD, 11, 0xABC), 16, 0x801));
  EXPECT_EQ(
      common::show(lcd),
      R"(lcd(on,["020","020","020","020","020","020","020","020","020","020","020","abc"],2049))");
}

TEST(LcdChars, GivesEveryCodeWhetherOnOrOff) {
  std::array<std::uint16_t, 12> blank;
  blank.fill(0x20);
  EXPECT_EQ(lcdChars(newLCD), blank);
  // The first four are 0x101, 0x121, 0x161 and 0x201 in decimal.
  const std::array<std::uint16_t, 12> codes = {257,  289,  353,  513,  0x20, 0x20,
                                               0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
  LCD lcd = withCode(withCode(withCode(withCode(newLCD, 0, 0x101), 1, 0x121), 2, 0x161), 3, 0x201);
  EXPECT_EQ(lcdChars(lcd), codes);
  EXPECT_EQ(lcdChars(switchedOn(lcd)), codes);
}

TEST(LcdText, ShowsEachPositionsCharacterAndMark) {
  struct Case {
    const char* what;
    LCD lcd;
    std::string text;
  };
  // The expected texts follow from the code bits. Letter A written as 0x41 is character number 1
  // with bit 6 set, which adds a full stop. 0x60, 0x0A0 and 0xE0 all have number 0x20, a blank,
  // with mark 1, 2 and 3. Code 0x201 sets bit 9, which doesn't choose a table, so number 1 is
  // still an upper-case A.
  const LCD on = switchedOn(newLCD);
  const Case cases[] = {
      {"off", newLCD, ""},
      {"off after a write", afterWrite3, ""},
      {"cleared", on, blanks(12)},
      {"right write of A to F", switchedOn(afterWrite3), "A.B.C.D.E.F." + blanks(6)},
      {"left write of A to F", switchedOn(afterWrite5), blanks(6) + "F.E.D.C.B.A."},
      {"0x2C is no comma", withCode(on, 0, 0x2C), "\u00C7" + blanks(11)},
      {"full stop", withCode(on, 0, 0x60), " ." + blanks(11)},
      {"comma", withCode(on, 0, 0xE0), " ," + blanks(11)},
      {"colon", withCode(on, 11, 0x0A0), blanks(11) + " :"},
      {"second table", withCode(on, 0, 0x101), "a" + blanks(11)},
      {"second table with B = 2", withCode(on, 0, 0x121), "a" + blanks(11)},
      {"second table with a full stop", withCode(on, 0, 0x161), "a." + blanks(11)},
      {"C = 2 keeps the first table", withCode(on, 0, 0x201), "A" + blanks(11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lcdUI(c.lcd), c.text);
  }
}

// The characters by character number 0x00 to 0x3F, for code bit 8 clear
// and set.
const std::u32string firstTable =
    U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_ !\"#$%&'()*+\u00C7-\u00D1/0123456789\u00FF;<=>?";
const std::u32string secondTable =
    U"\u00D6abcde\u00DC\u00E1\u00E0\u00E2\u00E4\u00E3\u00E5\u03A9~\u00FC"
    U"\u221E\u00EB\u00ED\u00EC\u00EE\u00EF\u00F1\u00F3\u00E0\u00E2\u00E4\u00E3\u00E5\u03A9\u00E6"
    U"\u00FC"
    U"\u00E1abcdefghijklmnopqrstuvwxyz{|}~\u00D6";

TEST(LcdText, EveryCharacterNumberOfBothTables) {
  // The loop below indexes both strings up to 63, so a wrong length has to stop the test here.
  ASSERT_EQ(firstTable.size(), 64U);
  ASSERT_EQ(secondTable.size(), 64U);
  for (std::uint16_t table = 0; table < 2; ++table)
    for (std::uint16_t number = 0; number < 64; ++number) {
      // Bits 6 and 7 stay clear in these codes, 0x000 to 0x03F and 0x100 to 0x13F. No mark is
      // added, so the decoded text has one character per position and text[5] is the one under
      // test. Decoding comes first because many of these characters take more than one byte in
      // UTF-8.
      const std::uint16_t code = static_cast<std::uint16_t>(table << 8 | number);
      SCOPED_TRACE(code);
      const std::u32string text = common::decodeUtf8(lcdUI(withCode(switchedOn(newLCD), 5, code)));
      ASSERT_EQ(text.size(), 12U);
      EXPECT_EQ(text[5], (table == 0 ? firstTable : secondTable)[number]);
    }
}

TEST(LcdAnnunciators, RowKeepsEveryAnnunciatorsColumns) {
  struct Case {
    std::uint16_t annunciators;
    std::string row;
  };
  // Bit 6 lights place 5, whose label \"0\" is shown as the letter O; the five labels before it
  // take 4 + 5 + 1 + 4 + 6 = 20 columns. Bits 9 and 8 light \"G\" and \"RAD \", which together
  // read GRAD. 0xF000 has only bits above 11, which belong to no annunciator.
  const Case cases[] = {
      {0x0FFF, "BAT USER GRAD SHIFT O1234 PRGM ALPHA"},
      {0x0040, blanks(20) + "O" + blanks(15)},
      {0x0300, blanks(9) + "GRAD " + blanks(22)},
      {0x0801, "BAT " + blanks(27) + "ALPHA"},
      {0xF000, blanks(36)},
      {0, blanks(36)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.annunciators);
    LCD lcd = switchedOn(newLCD);
    // Set directly, since writeLCD would cut 0xF000 down to 0.
    lcd._annunciators = c.annunciators;
    EXPECT_EQ(annunciatorUI(lcd), c.row);
    EXPECT_EQ(annunciatorUI(lcd).size(), 36U);
  }
}

TEST(LcdAnnunciators, ListsTwelveLabelsInRowOrder) {
  LCD lcd = switchedOn(newLCD);
  // Bits 11, 6 and 0 light the places 0, 5 and 11. The list keeps the label \"0\"; only
  // annunciatorUI turns it into an O.
  lcd._annunciators = 0x0841;
  const std::vector<Annunciator> expected = {
      {"BAT ", true},    {"USER ", false}, {"G", false},     {"RAD ", false},
      {"SHIFT ", false}, {"0", true},      {"1", false},     {"2", false},
      {"3", false},      {"4 ", false},    {"PRGM ", false}, {"ALPHA", true},
  };
  EXPECT_EQ(lcdActiveAnnunciators(lcd), expected);
}

TEST(LcdAnnunciators, NothingWhileTheDisplayIsOff) {
  LCD lcd = newLCD;
  // With every annunciator bit set, the empty results can only come from the display being off.
  lcd._annunciators = 0x0FFF;
  EXPECT_EQ(annunciatorUI(lcd), "");
  EXPECT_TRUE(lcdActiveAnnunciators(lcd).empty());
}

} // namespace
} // namespace vornale::simulator
