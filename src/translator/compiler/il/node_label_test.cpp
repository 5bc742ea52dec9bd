/*
 * Checks that node labels count from 0 to 82 in declaration order, and that stepping, ranges and
 * printing follow those positions. Expected failures go through expectFailure, which compares the
 * whole message. The numbers depend on the declaration, so inserting a label shifts the later
 * ones.
 */
#include "translator/compiler/il/node_label.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::il {
namespace {

using common::ProgramError;

void expectFailure(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    // Reached only when the call returned; without it a missing failure would pass unnoticed.
    ADD_FAILURE() << "no failure, expected " << text;
  } catch (const ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

TEST(NodeLabelOrder, PositionsFollowTheDeclaration) {
  struct Case {
    NodeLabel label;
    std::int64_t position;
    std::string text;
  };
  const std::vector<Case> cases = {
      {NodeLabel::Add, 0, "Add"},
      {NodeLabel::Cast, 19, "Cast"},
      {NodeLabel::LNot, 53, "LNot"},
      {NodeLabel::AddAsg, 56, "AddAsg"},
      {NodeLabel::ImplicitValueInitExpr, 52, "ImplicitValueInitExpr"},
      {NodeLabel::LazyTree, 82, "LazyTree"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::fromEnum(c.label), c.position) << c.text;
    EXPECT_EQ(common::toEnum<NodeLabel>(c.position), c.label) << c.text;
    // Precedence 11 is where a constructor with arguments gets parentheses; a bare label stays as
    // it is.
    EXPECT_EQ(common::showPrec(11, c.label), c.text);
  }
  EXPECT_LT(NodeLabel::LOr, NodeLabel::AddAsg);
  EXPECT_LT(NodeLabel::VAArg, NodeLabel::StackCleanupSoft);
}

TEST(NodeLabelEnumeration, StepsToNeighbours) {
  EXPECT_EQ(common::succ(NodeLabel::Xor), NodeLabel::AddPtr);
  EXPECT_EQ(common::pred(NodeLabel::AddAsg), NodeLabel::LOr);
}

TEST(NodeLabelEnumeration, FailsOutsideTheLabels) {
  expectFailure([] { common::toEnum<NodeLabel>(83); },
                "toEnum{NodeLabel}: tag (83) is outside of enumeration's range (0,82)");
  expectFailure([] { common::toEnum<NodeLabel>(-1); },
                "toEnum{NodeLabel}: tag (-1) is outside of enumeration's range (0,82)");
  expectFailure([] { common::succ(NodeLabel::LazyTree); },
                "succ{NodeLabel}: tried to take `succ' of last tag in enumeration");
  expectFailure([] { common::pred(NodeLabel::Add); },
                "pred{NodeLabel}: tried to take `pred' of first tag in enumeration");
  expectFailure([] { common::enumFromThenTo(NodeLabel::Cmp, NodeLabel::Cmp, NodeLabel::Add); },
                "enumFromThenTo{NodeLabel}: the step is zero");
}

TEST(NodeLabelRanges, CountInPositions) {
  using enum NodeLabel;
  EXPECT_EQ(common::enumFrom(DummyNode),
            (std::vector{DummyNode, LoadAddress, LoadRegister, LoadCFA, LoadRecord, LazyTree}));
  // Cmp stands at 4, so the range runs 0, 4 and on to 80, which is LoadCFA; 84 would pass the last
  // label at 82. That makes 21 labels.
  const auto up = common::enumFromThen(Add, Cmp);
  ASSERT_EQ(up.size(), 21u);
  EXPECT_EQ(up[1], Cmp);
  EXPECT_EQ(up.back(), LoadCFA);
  // Shr comes before Store, so the step is negative and the range runs towards the first label
  // instead of the last.
  const auto down = common::enumFromThen(Store, Shr);
  ASSERT_EQ(down.size(), 13u);
  EXPECT_EQ(down[1], Shr);
  EXPECT_EQ(down.back(), Add);
  EXPECT_TRUE(common::enumFromTo(Sub, Add).empty());
  EXPECT_EQ(common::enumFromTo(Add, Add), std::vector{Add});
  // The limit need not be hit: the range ends at Mul, position 8, because the next step would pass
  // Shl.
  EXPECT_EQ(common::enumFromThenTo(Add, Cmp, Shl), (std::vector{Add, Cmp, Mul}));
}

TEST(NodeLabelText, ListsNamesWithoutBlanks) {
  EXPECT_EQ(common::show(std::vector{NodeLabel::Add, NodeLabel::Sub}), "[Add,Sub]");
  EXPECT_EQ(common::show(std::vector<NodeLabel>{}), "[]");
}

} // namespace
} // namespace vornale::translator::compiler::il
