/*
 * Checks how fieldData turns the pointers and a field into a mask, a shift and a span of digits,
 * and how rl and rl8 reach the registers in the state. The expected masks are written out as
 * literals, so they do not depend on the code that computes them. Pointers outside the register's
 * digits 0 to 13 are included, since they must give defined results too.
 */
#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using F = Field;

// Sixteen digits of F, two more than Field_W covers, so that the bits from 56 up can be seen to
// go.
constexpr Word all = ~Word{0};

// One row holds the pointers and the field, then the expected result: p = 2 and q = 5 make
// Field_PQ digits 2 to 5, with mask 0xFFFF00 and shift 8. With q below p the field runs up to
// digit 13.
struct FieldCase {
  std::int64_t p;
  std::int64_t q;
  // Chooses the pointer that the PT fields use: with p = 4 and q = 9, true gives digit 4 and false
  // digit 9.
  bool pActive;
  Field field;
  Word mask;
  // In bits, four for each digit of lo; lo is held within 0 to 16, so the shift reaches 64 at
  // most.
  unsigned shift;
  int lo;
  // Stays -1 when the high digit is below 0 and nothing is selected; a high digit beyond 16 is
  // given as 16.
  int hi;
};

TEST(FieldData, DigitRangesMasksAndShifts) {
  // Field_PT2 adds 1 to the pointer, which would overflow here if the pointer were not first
  // limited to 16.
  constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
  const std::vector<FieldCase> cases = {
      {4, 9, true, F::Field_PT, 0xF0000, 16, 4, 4},
      {4, 9, false, F::Field_PT, 0xF000000000, 36, 9, 9},
      {0, 0, true, F::Field_X, 0xFFF, 0, 0, 2},
      {0, 0, true, F::Field_WPT, 0xF, 0, 0, 0},
      {3, 0, true, F::Field_WPT, 0xFFFF, 0, 0, 3},
      {0, 0, true, F::Field_W, 0x00FF'FFFF'FFFF'FFFF, 0, 0, 13},
      {2, 5, false, F::Field_PQ, 0xFFFF00, 8, 2, 5},
      {5, 5, true, F::Field_PQ, 0xF00000, 20, 5, 5},
      {6, 2, true, F::Field_PQ, 0x00FF'FFFF'FF00'0000, 24, 6, 13},
      {0, 0, true, F::Field_XS, 0xF00, 8, 2, 2},
      {0, 0, true, F::Field_M, 0x000F'FFFF'FFFF'F000, 12, 3, 12},
      {0, 0, true, F::Field_S, 0x00F0'0000'0000'0000, 52, 13, 13},
      {13, 0, true, F::Field_PT2, 0x0FF0'0000'0000'0000, 52, 13, 14},
      {0, 0, true, F::Field_ADR, 0xFFFF000, 12, 3, 6},
      {0, 0, true, F::Field_KY, 0xFF000, 12, 3, 4},
      {0, 0, true, F::Field_ST, 0xFF, 0, 0, 1},
      // Pointers beyond digit 13 select digits outside the register.
      {15, 0, true, F::Field_PT, 0xF000'0000'0000'0000, 60, 15, 15},
      {14, 0, true, F::Field_WPT, 0x0FFF'FFFF'FFFF'FFFF, 0, 0, 14},
      {16, 0, true, F::Field_PT, 0, 64, 16, 16},
      {big, 0, true, F::Field_PT2, 0, 64, 16, 16},
      {big, 0, true, F::Field_WPT, all, 0, 0, 16},
      // Digits below 0 select nothing.
      {-1, 0, true, F::Field_PT, 0, 0, 0, -1},
      {-3, 0, true, F::Field_WPT, 0, 0, 0, -1},
      {-1, 0, true, F::Field_PT2, 0xF, 0, 0, 0},
      {-2, 3, true, F::Field_PQ, 0xFFFF, 0, 0, 3},
      {-2, -5, true, F::Field_PQ, 0x00FF'FFFF'FFFF'FFFF, 0, 0, 13},
      {5, -1, true, F::Field_PQ, 0x00FF'FFFF'FFF0'0000, 20, 5, 13},
  };
  for (const FieldCase& c : cases) {
    NutState s = testing::newState();
    s._p = c.p;
    s._q = c.q;
    s._p_active = c.pActive;
    const FieldData f = fieldData(s, c.field);
    SCOPED_TRACE(std::string(common::enumName(c.field)) + " p=" + std::to_string(c.p) +
                 " q=" + std::to_string(c.q));
    EXPECT_EQ(f.maskValue, c.mask);
    EXPECT_EQ(f.shift, c.shift);
    EXPECT_EQ(f.fieldSpan().lo, c.lo);
    EXPECT_EQ(f.fieldSpan().hi, c.hi);
  }
}

TEST(FieldData, UnmaskClearsTheFieldAndTheBitsAbove56) {
  NutState s = testing::newState();
  EXPECT_EQ(fieldData(s, F::Field_W).unmask(all), 0u);
  // Field_PT2 now covers digits 13 and 14. Digit 15 lies outside the field, yet it is missing from
  // the result as well.
  s._p = 13;
  EXPECT_EQ(fieldData(s, F::Field_PT2).unmask(all), 0x000F'FFFF'FFFF'FFFFu);
  EXPECT_EQ(fieldData(s, F::Field_X).unmask(0x0012'3456'789A'BCDE), 0x0012'3456'789A'B000u);
}

TEST(FieldData, OffsetsAlignTheFieldAtDigitZeroAndBack) {
  NutState s = testing::newState();
  const FieldData sign = fieldData(s, F::Field_S);
  EXPECT_EQ(sign.offsetR(sign.mask(0x0090'0000'0000'0001)), 9u);
  EXPECT_EQ(sign.offsetL(9), 0x0090'0000'0000'0000u);
  // The shift is now 64, which C++ leaves undefined for a 64-bit word, so both offsets have to
  // give 0 without relying on it.
  s._p = 16;
  const FieldData outside = fieldData(s, F::Field_PT);
  EXPECT_EQ(outside.offsetL(all), 0u);
  EXPECT_EQ(outside.offsetR(all), 0u);
}

TEST(FieldData, NilSelectsNoDigits) {
  EXPECT_THROW(fieldData(testing::newState(), F::Field_NIL), common::MyException);
}

TEST(RegisterSelectors, ReachTheStateFieldsAndRefuseOthers) {
  NutState s = testing::newState();
  rl(Reg::Reg_C, s) = 0x55;
  rl(Reg::Reg_N, s) = 0x66;
  rl8(Reg::Reg_ST, s) = 0x12;
  rl8(Reg::Reg_T, s) = 0x34;
  EXPECT_EQ(s._c, 0x55u);
  EXPECT_EQ(s._n, 0x66u);
  EXPECT_EQ(s._stl, 0x12);
  EXPECT_EQ(s._t, 0x34);
  // The const view selects the overloads for reading.
  const NutState& view = s;
  EXPECT_EQ(rl(Reg::Reg_C, view), 0x55u);
  EXPECT_EQ(rl8(Reg::Reg_T, view), 0x34);
  rl(Reg::Reg_C, s) = fieldData(s, F::Field_W).unmask(rl(Reg::Reg_C, s));
  EXPECT_EQ(s._c, 0u);
  for (Reg r : {Reg::Reg_G, Reg::Reg_ST, Reg::PC})
    EXPECT_THROW(rl(r, s), common::MyException) << common::enumName(r);
  // rl8 knows G, ST and T alone; every other selector ends in notARegister, which throws.
  for (Reg r : {Reg::Reg_A, Reg::Reg_STH})
    EXPECT_THROW(rl8(r, s), common::MyException) << common::enumName(r);
}

} // namespace
} // namespace vornale::debugger::target::nut
