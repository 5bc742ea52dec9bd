/*
 * Pins down how the generic enumeration helpers of `common` behave on `Endian`: numbering, bounds
 * checks, ranges and shown names. Failures are compared by their message text, which `failureOf`
 * extracts.
 */
#include "translator/clang/endian.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vornale::translator::clang {
namespace {

using enum Endian;

// Catches `ProgramError` alone; another kind of exception leaves the helper and fails the test. A
// call that returns normally yields "no failure", so a missing error shows up as a text mismatch.
std::string failureOf(auto&& f) {
  try {
    f();
  } catch (const common::ProgramError& e) {
    return e.what();
  }
  return "no failure";
}

TEST(Endian, NumbersFollowDeclarationOrder) {
  EXPECT_EQ(common::ordinal(BigEndian), 2);
  EXPECT_EQ(common::toEnum<Endian>(3), PDPEndian);
  EXPECT_EQ(common::succ(UnknownEndian), LittleEndian);
  EXPECT_EQ(std::max(LittleEndian, BigEndian), BigEndian);
}

TEST(Endian, CheckedOperationsFailWithFixedTexts) {
  EXPECT_EQ(failureOf([] { common::toEnum<Endian>(4); }),
            "toEnum{Endian}: tag (4) is outside of enumeration's range (0,3)");
  EXPECT_EQ(failureOf([] { common::succ(PDPEndian); }),
            "succ{Endian}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(failureOf([] { common::pred(UnknownEndian); }),
            "pred{Endian}: tried to take `pred' of first tag in enumeration");
}

TEST(Endian, Ranges) {
  EXPECT_EQ(common::enumFrom(PDPEndian), std::vector{PDPEndian});
  // The second value sets the step: from 3 to 2 is -1, so the range runs down to 0.
  EXPECT_EQ(common::enumFromThen(PDPEndian, BigEndian),
            (std::vector{PDPEndian, BigEndian, LittleEndian, UnknownEndian}));
}

TEST(Endian, ShowsItsName) {
  EXPECT_EQ(common::show(UnknownEndian), "UnknownEndian");
  EXPECT_EQ(common::show(LittleEndian), "LittleEndian");
  EXPECT_EQ(common::show(BigEndian), "BigEndian");
  EXPECT_EQ(common::show(PDPEndian), "PDPEndian");
}

} // namespace
} // namespace vornale::translator::clang
