/*
 * Checks the derived shift, both address conversions, the padding and the reading of a placed
 * address. The scale tests call programMemoryScale directly, except the one for unsupported sizes,
 * which goes through a whole configuration. Helpers build a location at a given offset and ask a
 * scale for its padding.
 */
#include "translator/assembler/pm_scaling.hpp"

#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::assembler {
namespace {

using namespace testing;

// The section and fragment numbers are arbitrary, since padding depends on the offset alone.
expr::Expr relocAt(std::uint64_t offset) {
  return expr::Reloc{expr::SectionID{1}, expr::FragmentID{2}, offset};
}

std::optional<std::uint64_t> padding(const ProgramMemoryScale& scale, std::uint64_t offset) {
  return supported(scale.alignScaledLocation)(relocAt(offset));
}

TEST(ProgramMemoryScale, TakesTheFirstShiftThatMatches) {
  // Each row is opcode size, data size and expected shift. The shift drops low bits, so 17 and 8
  // match at k = 1 although 17 is no multiple of 8.
  const std::array<std::int64_t, 3> cases[] = {{10, 10, 0}, {16, 16, 0}, {16, 8, 1}, {32, 8, 2},
                                               {16, 4, 2},  {32, 16, 1}, {17, 8, 1}};
  for (const auto& [o, d, k] : cases)
    EXPECT_EQ(programMemoryScale({o}, {d}).pmShift, k) << o << "/" << d;
}

TEST(ProgramMemoryScale, UnscaledConversionsChangeNothingAndNeedNoPadding) {
  const ProgramMemoryScale scale = programMemoryScale({10}, {10});
  EXPECT_EQ(supported(scale.pmToIntPM)(0x1234), 0x1234u);
  EXPECT_EQ(supported(scale.pmToExtPM)(UINT64_MAX), UINT64_MAX);
  EXPECT_EQ(padding(scale, 5), std::nullopt);
  // A plain number is accepted here because the unscaled function never looks at its argument.
  EXPECT_EQ(supported(scale.alignScaledLocation)(expr::Value{3}), std::nullopt);
}

TEST(ProgramMemoryScale, ScaledConversionsShiftAndPadToTheNextWord) {
  const ProgramMemoryScale half = programMemoryScale({16}, {8});
  EXPECT_EQ(supported(half.pmToIntPM)(0x80), 0x100u);
  // The right shift rounds down: 0x101 lies inside the word at 0x80.
  EXPECT_EQ(supported(half.pmToExtPM)(0x101), 0x80u);
  EXPECT_EQ(padding(half, 5), 1u);
  EXPECT_EQ(padding(half, 6), std::nullopt);
  const ProgramMemoryScale quarter = programMemoryScale({32}, {8});
  EXPECT_EQ(padding(quarter, 5), 3u);
  EXPECT_EQ(padding(quarter, 8), std::nullopt);
  // The left shift wraps at 64 bits: the top bit is lost and 1 << 2 remains.
  EXPECT_EQ(supported(quarter.pmToIntPM)((std::uint64_t{1} << 62) + 1), 4u);
}

TEST(ProgramMemoryScale, PaddingOfAnythingButALocationIsAnInternalError) {
  const ProgramMemoryScale half = programMemoryScale({16}, {8});
  EXPECT_EQ(failureOf([&] {
              supported(half.alignScaledLocation)(expr::Value{3});
            }).rfind("internal error: alignScaled", 0),
            0u);
}

TEST(ProgramMemoryScale, UnrelatedSizesFailInEveryScaleFieldAndNowhereElse) {
  const std::string failure = "internal error: unsupported opcodeSize/dataSize configuration";
  // Shifting 24 gives 12 and 6, and 64 gives 32 and 16, so neither reaches 8; in the last pair the
  // data size is the larger.
  for (const auto& [o, d] : {std::pair{24, 8}, std::pair{64, 8}, std::pair{8, 16}}) {
    const AsConfig<Reg> config = configFor({.opcode = o, .data = d});
    EXPECT_EQ(failureOf([&] { supported(config.pmShift); }), failure);
    EXPECT_EQ(failureOf([&] { supported(config.pmToIntPM); }), failure);
    EXPECT_EQ(failureOf([&] { supported(config.pmToExtPM); }), failure);
    EXPECT_EQ(failureOf([&] { supported(config.alignScaledLocation); }), failure);
    // The rest of the configuration stays usable.
    EXPECT_EQ(config.hexAddressFormat.hexWidth, 4);
  }
}

TEST(PackAddress, GivesTheAddressWordWithoutItsPrefix) {
  const AddressPrefix banked{std::nullopt, 3, "rom"};
  EXPECT_EQ(packAddress(PlacedAddress{banked, 0x1234}), 0x1234u);
  EXPECT_EQ(failureOf([] { packAddress(Unplaced{}); }).rfind("internal error: packAddress", 0), 0u);
}

} // namespace
} // namespace vornale::translator::assembler
