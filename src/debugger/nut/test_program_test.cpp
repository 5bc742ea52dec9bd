/*
 * Assembles short Nut sources in memory and checks both outcomes: code words in ROM with pc at the
 * first, or an error text. The refusal tests call assembledCode directly, as programState passes
 * its errors on unchanged.
 */
#include "debugger/nut/test_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::debugger::target::nut {
namespace {

using testing::assembledCode;
using ::testing::HasSubstr;
using testing::programStart;
using testing::programState;

TEST(TestProgram, PlacesTheCodeWordsAtTheStartOfPage8) {
  const auto state = programState("        .section code\n"
                                  "        nop\n"
                                  "        rtn\n"
                                  "        .con 0x3ff\n");
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_EQ(state->_pc, programStart);
  // The page index is the address's top four bits: 0x8000 >> 12 is 8.
  const simulator::RomImage& page = state->_mem._rompages[8]->romPage;
  EXPECT_EQ(page[0], 0x000);
  EXPECT_EQ(page[1], 0x3E0);
  EXPECT_EQ(page[2], 0x3FF);
  // Three words were assembled, so the fourth shows what the page holds past the program's end.
  EXPECT_EQ(page[3], 0x000);
  EXPECT_EQ(state->_mem._rompages[7]->romPage[0], 0x000);
}

TEST(TestProgram, RefusesCodeThatNeedsRelocating) {
  const auto words = assembledCode("        .extern elsewhere\n"
                                   "        .section code\n"
                                   "        gosub elsewhere\n");
  ASSERT_FALSE(words.has_value());
  // This text also shows that the source assembled without errors, since those are reported before
  // relocations are looked at.
  EXPECT_THAT(words.error(), HasSubstr("needs relocating"));
}

TEST(TestProgram, RefusesASourceWithErrors) {
  const auto words = assembledCode("        .section code\n        frobnicate\n");
  ASSERT_FALSE(words.has_value());
  EXPECT_THAT(words.error(), HasSubstr("assembly errors"));
}

} // namespace
} // namespace vornale::debugger::target::nut
