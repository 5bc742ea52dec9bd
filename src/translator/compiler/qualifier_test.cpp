#include "translator/compiler/qualifier.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vornale::translator::compiler {
namespace {

using common::options::Qualifier;

TEST(QualifierSet, ShowsKeywordsInEnumerationOrderEachAfterABlank) {
  EXPECT_EQ(showQualifiers({}), "");
  EXPECT_EQ(showQualifiers({Qualifier::Const}), " const");
  EXPECT_EQ(showQualifiers(qualifiersFromList(std::vector{Qualifier::Far, Qualifier::Volatile,
                                                          Qualifier::Const, Qualifier::Far})),
            " const volatile __far");
}

TEST(QualifierSet, FromListCollapsesDuplicates) {
  EXPECT_EQ(qualifiersFromList({}), QualifierSet{});
  EXPECT_EQ(qualifiersFromList(std::vector{Qualifier::Atomic, Qualifier::Atomic}),
            QualifierSet{Qualifier::Atomic});
}

} // namespace
} // namespace vornale::translator::compiler
