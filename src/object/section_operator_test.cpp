/*
 * Checks that an operator's keyword depends on its kind alone, that its section comes back
 * unchanged, and that the vector prefix is matched in full.
 */
#include "object/section_operator.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornale::translator {
namespace {

TEST(SectionOperator, NamesAreTheKeywordsWhateverTheSection) {
  EXPECT_EQ(
      sectionOperatorName(SectionOperator<std::string>{SectionOperatorKind::SectionStart, "code"}),
      ".sectionStart");
  EXPECT_EQ(sectionOperatorName(SectionOperator<std::string>{SectionOperatorKind::SectionEnd, ""}),
            ".sectionEnd");
  // An int serves as the section here, since the template asks nothing of the type but storage
  // until operators are compared.
  EXPECT_EQ(sectionOperatorName(SectionOperator<int>{SectionOperatorKind::SectionSize, 42}),
            ".sectionSize");
}

TEST(SectionOperator, CarriesItsSection) {
  const SectionOperator<std::string> op{SectionOperatorKind::SectionSize, "data"};
  EXPECT_EQ(sectionInOperator(op), "data");
}

TEST(SectionOperator, VectorSectionsStartWithTheDoubleDollarPrefix) {
  // Two dollars, fifteen letters and the underscore.
  EXPECT_EQ(vectorSectionPrefix.size(), 18u);
  EXPECT_TRUE(std::string_view("$$interruptVector_1f").starts_with(vectorSectionPrefix));
  EXPECT_FALSE(std::string_view("$interruptVector_1f").starts_with(vectorSectionPrefix));
}

} // namespace
} // namespace vornale::translator
