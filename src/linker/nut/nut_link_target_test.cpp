/*
 * Pins the two target rules of a Nut link by value, asking the table rules under two data models
 * to show that the model changes nothing.
 */
#include "linker/nut/nut_link_target.hpp"

#include "translator/target/nut/relocation.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace nut_link_target_test {
namespace {

TEST(NutOptionsAdjust, TurnsTreeShakingOffAndKeepsTheRest) {
  target::nut::NutOptions options = target::nut::defaultOptionsNut();
  options._optNoSecondaries = true;
  const target::nut::NutOptions adjusted = nutOptionsAdjust(options);
  EXPECT_TRUE(adjusted._optNoTreeShake);
  // Setting the one forced flag on the input by hand lets whole-record equality prove that nothing
  // else moved, `_optNoSecondaries` included.
  options._optNoTreeShake = true;
  EXPECT_EQ(adjusted, options);
  EXPECT_EQ(nutOptionsAdjust(adjusted), adjusted);
}

TEST(NutInitializeSections, EntriesAreTwoZeroWordsAndTheLengthWord) {
  const target::nut::NutOptions options = target::nut::defaultOptionsNut();
  const InitializeSections rules = nutInitializeSections(options, target::nut::configNut(options));
  EXPECT_EQ(rules.tableAlignment, 1u);
  for (const DataModel model : {DataModel{}, DataModel::DataModelFar}) {
    // The length 0x123 comes out high byte first, as 01 23, after four zero address bytes; the
    // explicit 6 is needed because the literal holds NUL bytes.
    EXPECT_EQ(rules.initializerEntry(model, 0x123), common::Bytes("\x00\x00\x00\x00\x01\x23", 6));
    EXPECT_EQ(rules.initializerEntrySize(model), 6u);
    EXPECT_EQ(rules.initializerRelocation(model).relID, target::nut::relCON().relID);
  }
  EXPECT_FALSE(rules.alwaysCopyInitializeSection(".data"));
}

} // namespace
} // namespace nut_link_target_test
} // namespace vornale::translator::linker
