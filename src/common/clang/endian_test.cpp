/*
 * Checks the same enumeration helpers on `Endian`, whose four tags are numbered 0 to 3. The
 * numbers matter outside this program, since the C front-end library takes a byte order as such an
 * integer.
 */
#include "common/clang/endian.hpp"

#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace vornale::translator::clang {
namespace endian_test {
namespace {

using enum Endian;

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Expects a `ProgramError` whose message equals the given text in full.
auto failsWith(const char* message) { return ThrowsMessage<common::ProgramError>(StrEq(message)); }

TEST(Endian, NumbersFollowDeclarationOrder) {
  EXPECT_EQ(common::ordinal(BigEndian), 2);
  EXPECT_EQ(common::toEnum<Endian>(3), PDPEndian);
  EXPECT_EQ(common::succ(UnknownEndian), LittleEndian);
  // `std::max` works here because scoped enumerators compare by their numbers, 1 and 2.
  EXPECT_EQ(std::max(LittleEndian, BigEndian), BigEndian);
}

TEST(Endian, CheckedOperationsFailWithFixedTexts) {
  // 4 is the first number past the last tag, `PDPEndian`.
  EXPECT_THAT([] { common::toEnum<Endian>(4); },
              failsWith("toEnum{Endian}: tag (4) is outside of enumeration's range (0,3)"));
  EXPECT_THAT([] { common::succ(PDPEndian); },
              failsWith("succ{Endian}: tried to take `succ' of last tag in enumeration"));
  EXPECT_THAT([] { common::pred(UnknownEndian); },
              failsWith("pred{Endian}: tried to take `pred' of first tag in enumeration"));
}

TEST(Endian, Ranges) {
  EXPECT_EQ(common::enumFrom(PDPEndian), std::vector{PDPEndian});
  // A second value below the first makes the range descend: 3 then 2 is a step of -1, which runs
  // down to 0.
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
} // namespace endian_test
} // namespace vornale::translator::clang
