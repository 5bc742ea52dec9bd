/*
 * Checks the selectors against each kind of entry and the order in which the entry map keeps its
 * keys. Failures are tested through the text of the internal error.
 */
#include "translator/target/nut/rpn/xrom.hpp"

#include "translator/target/nut/rpn/test_steps.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn {
namespace {

using testing::internalErrorOf;

TEST(XROMEntryKinds, SelectorsTakeTheNumbersOfTheirKinds) {
  EXPECT_EQ(ij(PrimaryXROM{8, 3}), (std::pair<std::uint8_t, std::uint8_t>{8, 3}));
  EXPECT_EQ(ij(SecondaryXROM{8, 2, 1, 130, 3}), (std::pair<std::uint8_t, std::uint8_t>{8, 2}));
  EXPECT_EQ(secondaryIdx(SecondaryXROM{8, 2, 1, 130, 3}), 130);
  EXPECT_EQ(internalErrorOf([] { ij(XROMLocalEntry{}); }),
            "ij: a local XROM entry has no XROM numbers");
  // A primary entry has i and j but no idx, so only this selector refuses it.
  EXPECT_EQ(internalErrorOf([] {
              secondaryIdx(PrimaryXROM{1, 2});
            }),
            "secondaryIdx: not a secondary XROM entry");
}

TEST(XROMEntryKinds, KeysOrderByNameCodePointsThenLanguage) {
  // Listed out of order, so that the map has to do the sorting.
  const XROMEntries entries = {
      {{"AB", Language::MCODE}, {0, PrimaryXROM{}}}, {{"Σ", Language::RPN}, {0, PrimaryXROM{}}},
      {{"A", Language::MCODE}, {0, PrimaryXROM{}}},  {{"AB", Language::RPN}, {0, PrimaryXROM{}}},
      {{"~", Language::RPN}, {0, PrimaryXROM{}}},
  };
  std::vector<XROMKey> keys;
  for (const auto& [key, value] : entries)
    keys.push_back(key);
  // A prefix sorts before the longer name, and names compare before languages. The first bytes are
  // 41 for A, 7E for ~ and CE for Σ.
  EXPECT_EQ(keys, (std::vector<XROMKey>{{"A", Language::MCODE},
                                        {"AB", Language::RPN},
                                        {"AB", Language::MCODE},
                                        {"~", Language::RPN},
                                        {"Σ", Language::RPN}}));
}

} // namespace
} // namespace vornale::translator::target::nut::rpn
