/*
 * Pins the two ready-made decoding styles to their flags.
 */
#include "debugger/target/description.hpp"

#include <gtest/gtest.h>

namespace vornale::debugger::target {
namespace {

TEST(DecodeStyle, ReadyMadeStylesDifferOnlyInExposingSoftBreakpoints) {
  EXPECT_EQ(defaultDecodeStyle, (DecodeStyle{false, false, false}));
  // Changing one flag on a copy shows that the remaining flags agree, since the defaulted equality
  // compares them all.
  DecodeStyle exposed = defaultDecodeStyle;
  exposed.exposeSoftBreakpoint = true;
  EXPECT_EQ(decodeSoftBreakpoint, exposed);
  EXPECT_NE(decodeSoftBreakpoint, defaultDecodeStyle);
}

} // namespace
} // namespace vornale::debugger::target
