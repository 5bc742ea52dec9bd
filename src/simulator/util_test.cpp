/*
 * Checks the digit arithmetic, the BCD and hexadecimal conversions, the masks and the application
 * directory against worked values. The arithmetic tests are tables of operands with the expected
 * digits and carry, plus one randomised comparison that recomputes the decimal sum digit by digit.
 * The directory tests share a fixture that points the process-wide HOME at a temporary directory,
 * because appdir takes its location from there, and puts the old value back afterwards.
 */
#include "simulator/util.hpp"

#include "common/io_failure.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vornale::simulator {
namespace {

TEST(UnpackNibs, ListsTheRangeMostSignificantFirst) {
  EXPECT_EQ(unpackNibs(0x123456789ABCDE, {0, 13}),
            (std::vector<Word>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA, 0xB, 0xC, 0xD, 0xE}));
  EXPECT_EQ(unpackNibs(0x1234, {1, 2}), (std::vector<Word>{2, 3}));
  EXPECT_EQ(unpackNibs(0x1234, {3, 1}), std::vector<Word>{});
  // Nibble 16 lies beyond the word and reads as 0; without that bound the shift would be by 64
  // bits, which is undefined for a 64-bit word.
  EXPECT_EQ(unpackNibs(0xFFFF'FFFF'FFFF'FFFF, {15, 16}), (std::vector<Word>{0, 0xF}));
}

// One bcdadd or bcdsub case: `value` is packed from nibble 0 even when the range starts higher,
// and `carry` stands for the borrow in the subtraction table.
struct RangeCase {
  DigitRange range;
  Word x;
  Word y;
  Word value;
  bool carry;
};

TEST(Bcdadd, AddsDecimalDigitsOfTheRangePackedFromNibbleZero) {
  // The 0xF rows hold a non-decimal digit, so decimalSum declines them and the digit-serial loop
  // answers: 15 + 15 = 30 leaves (30 - 10) & 0xF = 4 and a carry, giving 0x14. The range {1, 2}
  // also takes that loop, since the packed path needs lo = 0.
  const RangeCase cases[] = {
      {{0, 4}, 0x12345, 0x11111, 0x23456, false},
      {{0, 4}, 0x99999, 1, 0, true},
      {{0, 4}, 0xF, 0xF, 0x14, false},
      {{0, 1}, 0x1F, 0x0F, 0x24, false},
      {{1, 2}, 0x450, 0x130, 0x58, false},
      {{3, 1}, 0x99, 0x99, 0, false},
  };
  for (const RangeCase& c : cases)
    EXPECT_EQ(bcdadd(c.range, c.x, c.y), std::pair(c.value, c.carry))
        << std::hex << c.x << " + " << c.y;
  // The full sum is 111111111011110, fifteen digits: the low fourteen stay in the register and the
  // leading 1 becomes the carry.
  EXPECT_EQ(bcdadd56(0x12345678901234, 0x98765432109876), std::pair(Word{0x11111111011110}, true));
}

// Decimal operands take a word-parallel path; it must agree with adding
// digit by digit, for every length of range from nibble zero and operands
// with bits outside the range.
TEST(Bcdadd, DecimalOperandsGiveTheDigitByDigitSum) {
  // A fixed seed makes the operands the same on each run with the same C library, so a failure can
  // be reproduced.
  std::srand(41);
  const auto randomDecimal = [] {
    Word v = 0;
    // Fills all sixteen nibbles, so digits above `hi` are present and must not leak into the sum
    // or the carry.
    for (int k = 0; k < 16; ++k)
      v |= static_cast<Word>(std::rand() % 10) << (4 * k);
    return v;
  };
  for (int hi = 0; hi <= 13; ++hi) {
    for (int round = 0; round < 2000; ++round) {
      // Round 0 uses all nines, where each digit carries into the next, the longest carry chain a
      // range can have.
      const Word x = round == 0 ? 0x9999999999999999 : randomDecimal();
      const Word y = round == 0 ? 0x9999999999999999 : randomDecimal();
      Word expected = 0;
      Word carry = 0;
      for (int k = 0; k <= hi; ++k) {
        // Adds the digits with plain shifts instead of calling nibble or adder, so the expected
        // value does not depend on the code under test.
        Word digit = ((x >> (4 * k)) & 0xF) + ((y >> (4 * k)) & 0xF) + carry;
        carry = digit >= 10 ? 1 : 0;
        expected |= (carry != 0 ? digit - 10 : digit) << (4 * k);
      }
      ASSERT_EQ(bcdadd({0, hi}, x, y), std::pair(expected, carry != 0))
          << std::hex << x << " + " << y << " over digits 0-" << std::dec << hi;
    }
  }
}

TEST(Bcdsub, SubtractsWithBorrowAndTensComplement) {
  // In the first row the digits from the right are 4, 2, 0, then 2 - 4 gives 8 with a borrow and 1
  // - 5 - 1 gives 5 with a borrow: 0x58024, the ten's complement of the negative difference.
  const RangeCase cases[] = {
      {{0, 4}, 0x12345, 0x54321, 0x58024, true},
      {{0, 4}, 0x10, 1, 9, false},
      {{0, 4}, 5, 5, 0, false},
      {{0, 4}, 0, 1, 0x99999, true},
  };
  for (const RangeCase& c : cases)
    EXPECT_EQ(bcdsub(c.range, c.x, c.y), std::pair(c.value, c.carry))
        << std::hex << c.x << " - " << c.y;
  EXPECT_EQ(bcdsub56(0, 1), std::pair(Word{0x99999999999999}, true));
}

struct DigitCase {
  Word base;
  Word p;
  Word q;
  bool carryIn;
  Word digit;
  bool carryOut;
};

TEST(DigitSerial, OneDigitInEitherBaseWrapsNonDecimalDigitsWithinTheNibble) {
  const DigitCase sums[] = {
      {10, 9, 1, false, 0, true},   {16, 9, 1, false, 10, false}, {10, 15, 15, false, 4, true},
      {10, 11, 15, false, 0, true}, {10, 10, 0, false, 0, true},  {10, 4, 4, true, 9, false},
      {16, 15, 0, true, 0, true},
  };
  for (const DigitCase& c : sums) {
    const DigitPair pair{c.p, c.q};
    EXPECT_EQ(adder(c.base, {&pair, 1}, c.carryIn), (DigitSerial{c.digit, c.carryOut, 16}))
        << c.p << " + " << c.q << " base " << c.base;
  }
  // A borrow is also reported when the difference is not negative but reaches the base: 10 - 0 in
  // base 10 gives (10 + 10) & 0xF = 4 with a borrow. 0 - 15 gives -5, which is 11 within the
  // nibble.
  const DigitCase differences[] = {
      {10, 0, 1, false, 9, true},  {16, 0, 1, false, 15, true},  {10, 10, 0, false, 4, true},
      {10, 15, 0, false, 9, true}, {10, 0, 15, false, 11, true}, {10, 15, 6, false, 9, false},
      {10, 3, 3, false, 0, false}, {10, 3, 3, true, 9, true},
  };
  for (const DigitCase& c : differences) {
    const DigitPair pair{c.p, c.q};
    EXPECT_EQ(subtractor(c.base, {&pair, 1}, c.carryIn), (DigitSerial{c.digit, c.carryOut, 16}))
        << c.p << " - " << c.q << " base " << c.base;
  }
}

TEST(DigitSerial, TheLastPairIsTheLeastSignificantAndTheWeightCountsThePairs) {
  // From the right, 9 + 1 gives 0 and a carry, 9 + 0 + 1 does the same, and 1 + 0 + 1 gives 2.
  // Three pairs leave a weight of 16^3 = 0x1000.
  const std::vector<DigitPair> pairs = {{1, 0}, {9, 0}, {9, 1}};
  EXPECT_EQ(adder(10, pairs, false), (DigitSerial{0x200, false, 0x1000}));
  // With no pairs the incoming carry passes straight through and the weight stays 1.
  EXPECT_EQ(adder(10, {}, true), (DigitSerial{0, true, 1}));
  EXPECT_EQ(subtractor(16, {}, false), (DigitSerial{0, false, 1}));
  const std::vector<DigitPair> equal = {{7, 7}, {2, 2}};
  EXPECT_EQ(subtractor(10, equal, false), (DigitSerial{0, false, 0x100}));
}

TEST(BcdToBinary, ReadsEveryNibbleAtFaceValueAndFlagsNonDecimalOnes) {
  EXPECT_EQ(bcdToWord56st(0x1000000000000A), std::pair(Word{10000000000010}, true));
  EXPECT_EQ(bcdToWord56(0x12345678901234), Word{12345678901234});
  // The nibble A counts as ten units: 12340 + 10 = 12350.
  EXPECT_EQ(bcdToBinaryHappy({0, 4}, 0x1234A), std::pair(Word{12350}, true));
  EXPECT_EQ(bcdToBinaryHappy({2, 3}, 0x4321), std::pair(Word{43}, false));
  EXPECT_EQ(bcdToBinary({0, 4}, 0x1234A), std::nullopt);
  EXPECT_EQ(bcdToBinary({0, 4}, 0x12345), Word{12345});
  EXPECT_TRUE(bcdvalid({0, 4}, 0x12345));
  EXPECT_FALSE(bcdvalid({0, 4}, 0x1234A));
  // The A sits in nibble 4, outside the range, so it does not spoil the check.
  EXPECT_TRUE(bcdvalid({0, 3}, 0xA1234));
  EXPECT_EQ(bcdToBinaryHappy({4, 0}, 0xFFFF), std::pair(Word{0}, false));
}

TEST(ToBCD, PacksDecimalDigitsAndDropsThoseBeyondTheSixteenth) {
  EXPECT_EQ(toBCD(0), Word{0});
  EXPECT_EQ(toBCD(12345), Word{0x12345});
  // The number has twenty digits; the leading 1234 would need shifts of 64 and more and is
  // dropped.
  EXPECT_EQ(toBCD(12345678901234567890u), Word{0x5678901234567890});
}

TEST(Unhex, ReadsEitherCaseAndWrapsModulo2To64) {
  EXPECT_EQ(unhex("1A"), Word{26});
  EXPECT_EQ(unhex("ff"), Word{255});
  EXPECT_EQ(unhex(""), Word{0});
  EXPECT_EQ(unhex(std::string(17, 'F')), Word{0xFFFF'FFFF'FFFF'FFFF});
  // The leading 1 has weight 16^16 = 2^64 and vanishes, leaving the final 1.
  EXPECT_EQ(unhex("10000000000000001"), Word{1});
}

TEST(Unhex, FailsOnACharacterThatIsNoHexadecimalDigit) {
  EXPECT_EQ(unhex("12g4"), std::unexpected(std::string("not a hexadecimal digit: 'g'")));
  EXPECT_EQ(unhex(" 1"), std::unexpected(std::string("not a hexadecimal digit: ' '")));
}

TEST(Masks, KeepTheLow56And52Bits) {
  EXPECT_EQ(mask56(0x123456789ABCDEF0), Word{0x3456789ABCDEF0});
  EXPECT_EQ(mask52(0x123456789ABCDEF0), Word{0x456789ABCDEF0});
}

TEST(Hex14, PadsToFourteenLowerCaseDigits) {
  EXPECT_EQ(hex14(0x1234ABCD), "0000001234abcd");
  EXPECT_EQ(hex14(0), "00000000000000");
  EXPECT_EQ(hex14(0x123456789ABCDEF0), "123456789abcdef0");
}

// Runs with HOME set to a fresh directory (or unset), restoring it after.
class WithHome : public ::testing::Test {
protected:
  // The old HOME is copied before setenv replaces it, because the pointer from getenv may not
  // survive the change.
  void SetUp() override {
    if (const char* home = std::getenv("HOME"))
      saved_ = home;
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable array, and
    // home_ is taken from it afterwards.
    char pattern[] = "/tmp/vornale-appdir-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    ::setenv("HOME", pattern, 1);
  }
  void TearDown() override {
    if (saved_)
      ::setenv("HOME", saved_->c_str(), 1);
    else
      ::unsetenv("HOME");
    std::filesystem::remove_all(home_);
  }
  const common::ToolArch& debugger() const {
    return translator::target::nut::toolsNut().debuggerTool;
  }
  std::filesystem::path home_;

private:
  // Empty when HOME was unset, which TearDown must restore by unsetting it, not by setting an
  // empty string.
  std::optional<std::string> saved_;
};

TEST_F(WithHome, AppdirCreatesTheDotDirectoryAndSucceedsAgain) {
  const auto first = appdir(debugger());
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, home_ / ".tavrel");
  EXPECT_TRUE(std::filesystem::is_directory(home_ / ".tavrel"));
  // Creating a directory that already exists is no error, so a repeated call returns the same
  // path.
  EXPECT_EQ(appdir(debugger()), first);
}

TEST_F(WithHome, AppdirCreatesAMissingHomeToo) {
  ::setenv("HOME", (home_ / "a" / "b").c_str(), 1);
  ASSERT_TRUE(appdir(debugger()).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "a" / "b" / ".tavrel"));
}

TEST_F(WithHome, AppdirFailsWithoutAHomeDirectory) {
  ::unsetenv("HOME");
  EXPECT_EQ(appdir(debugger()), std::unexpected(std::string("cannot find the home directory")));
}

TEST_F(WithHome, AppdirPassesOnTheSystemErrorWhenItCannotCreateTheDirectory) {
  // The temporary stream closes at the end of this statement, so a regular file already holds the
  // name when appdir runs. The failure arrives as an exception, not in the returned std::expected.
  std::ofstream(home_ / ".tavrel") << "a file in the way";
  EXPECT_THROW(appdir(debugger()), common::IOFailure);
}

} // namespace
} // namespace vornale::simulator
