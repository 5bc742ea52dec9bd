#include "translator/compiler/label.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler {
namespace {

TEST(LabelText, IsLFollowedByTheDecimalNumberAtEveryPrecedence) {
  struct Case {
    std::int64_t number;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, "L0"},
      {7, "L7"},
      {1000, "L1000"},
      {std::numeric_limits<std::int64_t>::max(), "L9223372036854775807"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::show(Label{c.number}), c.expected);
    EXPECT_EQ(common::showPrec(11, Label{c.number}), c.expected);
  }
}

TEST(LabelText, ListsAndOptionalsShowTheBareLabel) {
  EXPECT_EQ(common::show(std::vector<Label>{{1}, {2}}), "[L1,L2]");
  EXPECT_EQ(common::show(std::optional<Label>(Label{3})), "Just L3");
}

TEST(LabelIdentity, LabelsAreEqualExactlyWhenTheirNumbersAre) {
  EXPECT_EQ(Label{4}, Label{4});
  EXPECT_NE(Label{4}, Label{5});
  EXPECT_LT(Label{4}, Label{5});
}

} // namespace
} // namespace vornale::translator::compiler
