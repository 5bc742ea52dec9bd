/*
 * Checks the generic enumeration helpers of `common` on `Arch`: conversion to and from numbers,
 * neighbours, ranges and names. The expectations fix the numbering at 0 to 15, so adding, removing
 * or moving an enumerator in the declaration breaks them.
 */
#include "common/clang/arch.hpp"

#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::clang {
namespace arch_test {
namespace {

using enum Arch;

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// `StrEq` compares the whole message, so a changed quote or bracket in the text fails the test.
auto failsWith(const char* message) { return ThrowsMessage<common::ProgramError>(StrEq(message)); }

TEST(Arch, NumbersFollowDeclarationOrder) {
  EXPECT_EQ(common::ordinal(ArchNut), 3);
  EXPECT_EQ(common::toEnum<Arch>(15), Arch45gs02);
  // The round trip shows that number and enumerator map back to each other over the full list.
  for (Arch a : common::allValues<Arch>())
    EXPECT_EQ(common::toEnum<Arch>(common::ordinal(a)), a);
  EXPECT_EQ(common::allValues<Arch>().size(), 16u);
  EXPECT_GT(Arch45gs02, ArchZ80);
}

TEST(Arch, CheckedOperationsFailWithFixedTexts) {
  EXPECT_THAT([] { common::toEnum<Arch>(16); },
              failsWith("toEnum{Arch}: tag (16) is outside of enumeration's range (0,15)"));
  EXPECT_THAT([] { common::toEnum<Arch>(-1); },
              failsWith("toEnum{Arch}: tag (-1) is outside of enumeration's range (0,15)"));
  EXPECT_THAT([] { common::succ(Arch45gs02); },
              failsWith("succ{Arch}: tried to take `succ' of last tag in enumeration"));
  EXPECT_THAT([] { common::pred(ArchNone); },
              failsWith("pred{Arch}: tried to take `pred' of first tag in enumeration"));
  EXPECT_EQ(common::succ(Arch6809), Arch45gs02);
}

TEST(Arch, Ranges) {
  EXPECT_EQ(common::enumFrom(ArchZ80), (std::vector{ArchZ80, Arch6809, Arch45gs02}));
  // The first two arguments set the step: 0 and 3 give 0, 3, 6, 9, 12, 15, which ends exactly on
  // the last tag.
  EXPECT_EQ(common::enumFromThen(ArchNone, ArchNut),
            (std::vector{ArchNone, ArchNut, ArchMSP430, ArchXtensa, Arch65816, Arch45gs02}));
  // A start numbered above the end gives an empty range, not an error.
  EXPECT_TRUE(common::enumFromTo(ArchPRU, ArchARM).empty());
  // The limit need not be hit: the step from 6 would reach 9, past `ArchPRU`.
  EXPECT_EQ(common::enumFromThenTo(ArchNone, ArchNut, ArchPRU),
            (std::vector{ArchNone, ArchNut, ArchMSP430}));
}

TEST(Arch, ShowsItsName) {
  EXPECT_EQ(common::show(ArchNut), "ArchNut");
  EXPECT_EQ(common::show(Arch45gs02), "Arch45gs02");
  EXPECT_EQ(common::show(ArchNone), "ArchNone");
}

} // namespace
} // namespace arch_test
} // namespace vornale::translator::clang
