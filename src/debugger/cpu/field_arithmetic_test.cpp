#include "debugger/cpu/field_arithmetic.hpp"

#include "debugger/cpu/cpu_test_support.hpp"
#include "simulator/util.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using testing::newState;

// The digit-serial adder over the field's digits, lowest first, as the
// processor once ran every field operation: the reference.
FieldResult digitSerial(const FieldData& f, Word x, Word y, bool carryIn, bool hex, bool add) {
  std::array<simulator::DigitPair, 17> pairs;
  std::size_t count = 0;
  for (int k = f.hi; k >= f.lo; --k)
    pairs[count++] = {simulator::nibble(x, k), simulator::nibble(y, k)};
  const auto operation = add ? simulator::adder : simulator::subtractor;
  const simulator::DigitSerial out =
      operation(hex ? 16 : 10, std::span(pairs).first(count), carryIn);
  return {f.mask(f.offsetL(out.value)), out.carry};
}

// Every field the processor can select, the pointers the debugger may
// store beyond 13 included.
std::vector<FieldData> everyField() {
  std::vector<FieldData> fields;
  const std::int64_t pointers[] = {-3, -2, -1, 0, 1, 2, 5, 12, 13, 14, 15, 16, 17, 40};
  NutState s = newState();
  for (const std::int64_t p : pointers)
    for (const std::int64_t q : pointers)
      for (int f = 0; f < static_cast<int>(Field::Field_NIL); ++f) {
        s._p = p;
        s._q = q;
        fields.push_back(fieldData(s, static_cast<Field>(f)));
      }
  return fields;
}

// A word of random digits: decimal ones only, or any, with digits 14 and
// 15 clear (as the registers hold them) or not.
Word randomWord(std::mt19937_64& random) {
  const Word any = random();
  switch (random() % 4) {
  case 0: return any & 0x00FF'FFFF'FFFF'FFFF;
  case 1: return any;
  default: {
    Word decimal = 0;
    for (int k = 0; k < 14; ++k)
      decimal |= (random() % 10) << (4 * k);
    return decimal;
  }
  }
}

TEST(FieldArithmetic, AgreesWithTheDigitSerialAdderOnEveryField) {
  std::mt19937_64 random(160);
  const std::vector<FieldData> fields = everyField();
  for (int round = 0; round < 200; ++round)
    for (const FieldData& f : fields) {
      const Word x = randomWord(random);
      const Word y = randomWord(random);
      const bool carry = (random() & 1) != 0;
      for (const bool hex : {false, true}) {
        ASSERT_EQ(addField(f, x, y, carry, hex), digitSerial(f, x, y, carry, hex, true))
            << std::hex << x << " + " << y << " lo " << int{f.lo} << " hi " << int{f.hi} << " hex "
            << hex << " carry " << carry;
        ASSERT_EQ(subtractField(f, x, y, carry, hex), digitSerial(f, x, y, carry, hex, false))
            << std::hex << x << " - " << y << " lo " << int{f.lo} << " hi " << int{f.hi} << " hex "
            << hex << " borrow " << carry;
      }
    }
}

TEST(FieldArithmetic, DecimalDigitsCarryAndBorrowAtTen) {
  NutState s = newState();
  const FieldData x = fieldData(s, Field::Field_X);
  struct Case {
    Word a;
    Word b;
    bool add;
    FieldResult result;
  };
  const Case cases[] = {
      {0x999, 0x001, true, {0x000, true}},
      {0x095, 0x005, true, {0x100, false}},
      {0x000, 0x001, false, {0x999, true}},
      {0x100, 0x001, false, {0x099, false}},
      // Digits above 9: 15 + 15 is 30, which gives 4 and a carry, and
      // 15 + 15 + 1 gives 5; a 12 less 0 is at or above ten, so it borrows
      // and leaves 6.
      {0xFFF, 0xFFF, true, {0x554, true}},
      {0x00C, 0x000, false, {0x996, true}},
  };
  for (const Case& c : cases) {
    const FieldResult r =
        c.add ? addField(x, c.a, c.b, false, false) : subtractField(x, c.a, c.b, false, false);
    EXPECT_EQ(r, c.result) << std::hex << c.a << (c.add ? " + " : " - ") << c.b;
  }
}

} // namespace
} // namespace vornale::debugger::target::nut
