/*
 * Checks the two predicates on an address space conversion against a complete truth table of
 * promotion, equal size and equal bits.
 */
#include "translator/compiler/address_space.hpp"

#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vornale::translator::compiler {
namespace address_space_test {

TEST(AddressSpaceConversion, UnrelatedAndSameBitsAndSizeOverEveryFlagCombination) {
  struct Case {
    bool promotes;
    bool sameSize;
    bool sameBits;
    bool unrelated;
    bool sameBitsAndSize;
  };
  // The rows count upwards in binary, so all eight combinations occur once. The first row alone is
  // unrelated, while rows four and eight keep size and bits whether or not a promotion exists.
  const Case cases[] = {
      {false, false, false, true, false}, {false, false, true, false, false},
      {false, true, false, false, false}, {false, true, true, false, true},
      {true, false, false, false, false}, {true, false, true, false, false},
      {true, true, false, false, false},  {true, true, true, false, true},
  };
  for (const auto& c : cases) {
    // The predicates look at whether a promotion is present, so one pointer type serves for all
    // promoting rows.
    const AddressSpaceConversionDesc desc{
        c.promotes ? std::optional<QualType>(type_test::pointerTo(type_test::intType))
                   : std::nullopt,
        c.sameSize, c.sameBits};
    EXPECT_EQ(unrelatedAddressSpace(desc), c.unrelated) << c.promotes << c.sameSize << c.sameBits;
    EXPECT_EQ(sameBitsAndSize(desc), c.sameBitsAndSize) << c.promotes << c.sameSize << c.sameBits;
  }
}

} // namespace address_space_test
} // namespace vornale::translator::compiler
