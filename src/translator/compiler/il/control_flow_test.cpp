/*
 * Checks the operations on single statements and single blocks: successors, context, tree mapping
 * and text. Most tests walk a table of cases that pairs a statement with its exact expected
 * result. Numbered leaves and marked contexts tell the statements apart, so a comparison shows
 * which part was kept and which was changed. A phi is the special case in several tests, because
 * it carries neither a context nor a tree.
 */
#include "translator/compiler/il/control_flow.hpp"

#include "common/show.hpp"
#include "file/dwarf/cfi_test_types.hpp"
#include "translator/compiler/debug_context.hpp"
#include "translator/compiler/il/control_flow_test_support.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::control_flow_test {
namespace {

TEST(StatementSuccessors, FollowTheLastStatementInItsOrder) {
  struct Case {
    std::string name;
    Last node;
    std::vector<BlockLabel> expected;
  };
  // A switch lists one label ahead of its cases: the default if there is one, else the break
  // label. Without a default, break label 9 and the cases 3 to 1, -1 to 2 and 7 to 1 give 9, then
  // 2, 1, 1 by ascending case value. With default 8, the break label 9 is missing altogether.
  // Labels named twice are kept twice.
  const std::vector<Case> cases = {
      {"jump", Jump<Ctx>{at, L(3)}, {L(3)}},
      {"conditional jump", CondJump<Ctx, T>{at, true, leaf(0), L(4), L(5)}, {L(4), L(5)}},
      {"conditional jump to one label",
       CondJump<Ctx, T>{at, false, leaf(0), L(4), L(4)},
       {L(4), L(4)}},
      {"switch without default",
       Switch<Ctx, T>{at, leaf(0), switchData(std::nullopt, 9, {{3, 1}, {-1, 2}, {7, 1}})},
       {L(9), L(2), L(1), L(1)}},
      {"switch with default",
       Switch<Ctx, T>{at, leaf(0), switchData(8, 9, {{3, 1}})},
       {L(8), L(1)}},
      {"exit", Exit<Ctx>{at}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NodeTraits<N>::successors(c.node), c.expected) << c.name;
}

TEST(MadeStatements, CarryTheUnknownContext) {
  using Compiled = Node<DebugContext<int, int, file::dwarf::cfi_testing::TestReg,
                                     file::dwarf::XDwarfExpr<std::uint64_t>>,
                        VarIdent, T>;
  // labelNode and branchNode are given a label only, so the context has to come from the statement
  // type. The full DebugContext is used here instead of Ctx, and its unknown value prints as
  // internal:0:0.
  const auto label = NodeTraits<Compiled>::labelNode(L(7));
  const auto jump = NodeTraits<Compiled>::branchNode(L(7));
  EXPECT_EQ(NodeTraits<Compiled>::entryLabel(label), L(7));
  EXPECT_EQ(NodeTraits<Compiled>::successors(jump), std::vector{L(7)});
  EXPECT_EQ(text(label), "label L7 (internal:0:0)\n");
  EXPECT_EQ(text(jump), "jump L7 (internal:0:0)\n");
  const std::string unknown =
      common::show(unknownDebugContext<int, int, file::dwarf::cfi_testing::TestReg,
                                       file::dwarf::XDwarfExpr<std::uint64_t>>);
  EXPECT_EQ(common::show(dctxNode(label)), unknown);
  EXPECT_EQ(common::show(dctxNode(jump)), unknown);
}

// One statement of every alternative, each with its own mark.
std::vector<N> everyStatement() {
  // The order matters to the test below: the statement at index i has mark i + 1, and the phi
  // stands last.
  return {Enter<Ctx, VarIdent>{marked(1), {}},
          Exit<Ctx>{marked(2)},
          QuitExpr<Ctx, T>{marked(3), leaf(1)},
          Label<Ctx>{marked(4), L(1)},
          Jump<Ctx>{marked(5), L(2)},
          CondJump<Ctx, T>{marked(6), true, leaf(1), L(1), L(2)},
          Return<Ctx, T>{marked(7), leaf(1)},
          Switch<Ctx, T>{marked(8), leaf(1), switchData(std::nullopt, 1, {})},
          phi};
}

TEST(StatementContext, IsTheFirstFieldAndAPhiHasNone) {
  const auto statements = everyStatement();
  // The bound stops one short of the end, since asking the phi for its context is an error.
  for (std::size_t i = 0; i + 1 < statements.size(); ++i) {
    EXPECT_EQ(dctxNode(statements[i]), marked(static_cast<int>(i) + 1)) << i;
    EXPECT_FALSE(phiNode(statements[i])) << i;
  }
  EXPECT_TRUE(phiNode(statements.back()));
  EXPECT_TRUE(phiNode(Middle(phi)));
  EXPECT_FALSE(phiNode(Middle(Return<Ctx, T>{at, leaf(1)})));
  EXPECT_EQ(dctxNode(Last(Exit<Ctx>{marked(9)})), marked(9));
  // A phi has no context to return, so dctxNode ends in an internal error with this message,
  // whether the phi is held in an N or in a Middle.
  const std::string failure = "internal error: Translator/Compiler/IL/ControlFlow: "
                              "Non-exhaustive patterns in function dctxNode";
  type_test::expectInternalError([&] { dctxNode(statements.back()); }, failure);
  type_test::expectInternalError([] { dctxNode(Middle(phi)); }, failure);
}

TEST(BlockTreeMap, MapsTheTreesAndKeepsEverythingElse) {
  // Wrapping the tree shows how often f was applied: leaf(1) must become add(leaf(1), leaf(0)),
  // and a second application would nest another add around it.
  const auto f = [](const T& t) { return add(t, leaf(0)); };
  const std::vector<Middle> middles = {Enter<Ctx, VarIdent>{at, {{VarIdent{1}, VarIdent{2}}}},
                                       QuitExpr<Ctx, T>{at, leaf(1)},
                                       Return<Ctx, T>{marked(2), leaf(2)}, phi};
  // The Enter pairs and the phi must come through untouched, and the Return must keep mark 2,
  // which differs from the mark 0 of the other contexts.
  const std::vector<Middle> mappedMiddles = {middles[0], QuitExpr<Ctx, T>{at, f(leaf(1))},
                                             Return<Ctx, T>{marked(2), f(leaf(2))}, phi};
  struct Case {
    std::string name;
    Last last;
    Last expected;
  };
  const auto data = switchData(4, 5, {{1, 6}});
  const std::vector<Case> cases = {
      {"conditional jump", CondJump<Ctx, T>{at, false, leaf(3), L(2), L(3)},
       CondJump<Ctx, T>{at, false, f(leaf(3)), L(2), L(3)}},
      {"switch", Switch<Ctx, T>{at, leaf(3), data}, Switch<Ctx, T>{at, f(leaf(3)), data}},
      {"jump", Jump<Ctx>{at, L(2)}, Jump<Ctx>{at, L(2)}},
      {"exit", Exit<Ctx>{at}, Exit<Ctx>{at}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mapBlockNodeTree(f, block(1, middles, c.last)), block(1, mappedMiddles, c.expected))
        << c.name;
}

TEST(StatementText, PrintsEachAlternative) {
  // Children are indented by three spaces under their parent. The text has no final newline here,
  // so the cases below add it.
  const std::string tree12 = "+- add int\n   +- loadConst int '1'\n   +- loadConst int '2'";
  struct Case {
    std::string name;
    N node;
    std::string expected;
  };
  // The texts must match to the space: quitExpr, return and switch have two blanks before the
  // position, the others one. A switch prints its tree but none of its labels. A phi shows no
  // position and, unlike the other statements, ends without a newline.
  const std::vector<Case> cases = {
      {"enter without pairs", Enter<Ctx, VarIdent>{at, {}}, "enter (f:1:2) []\n"},
      {"enter with pairs",
       Enter<Ctx, VarIdent>{at, {{VarIdent{1}, VarIdent{2}}, {VarIdent{3}, VarIdent{4}}}},
       "enter (f:1:2) [(v1,v2),(v3,v4)]\n"},
      {"exit", Exit<Ctx>{at}, "exit (f:1:2)\n"},
      {"quitExpr", QuitExpr<Ctx, T>{at, leaf(1)}, "quitExpr  (f:1:2)\n+- loadConst int '1'\n"},
      {"quitExpr of a tree with children", QuitExpr<Ctx, T>{at, add(leaf(1), leaf(2))},
       "quitExpr  (f:1:2)\n" + tree12 + "\n"},
      {"label", Label<Ctx>{at, L(7)}, "label L7 (f:1:2)\n"},
      {"jump", Jump<Ctx>{{{"g.c", 30, 4}, 0}, L(3)}, "jump L3 (g.c:30:4)\n"},
      {"jumpTrue", CondJump<Ctx, T>{at, true, add(leaf(1), leaf(2)), L(4), L(5)},
       "jumpTrue (f:1:2) L4 (fall-through: L5)\n" + tree12 + "\n"},
      {"jumpFalse", CondJump<Ctx, T>{at, false, leaf(0), L(4), L(4)},
       "jumpFalse (f:1:2) L4 (fall-through: L4)\n+- loadConst int '0'\n"},
      {"return", Return<Ctx, T>{at, leaf(3)}, "return  (f:1:2)\n+- loadConst int '3'\n"},
      {"switch", Switch<Ctx, T>{at, leaf(4), switchData(1, 2, {{5, 3}})},
       "switch  (f:1:2)\n+- loadConst int '4'\n"},
      {"phi without entries", Phi{VarIdentSSA{3}, {}}, "phi varIdentSSA #3 <- fromList []"},
      {"phi", phi, "phi varIdentSSA #3 <- fromList [(L1,varIdentSSA #4),(L2,varIdentSSA #5)]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(c.node), c.expected) << c.name;
}

TEST(StatementText, ASelectionOfNoTreePrintsTheEmptyTree) {
  // The selection decides which tree is printed in place of the statement's own: none gives the
  // empty-tree line, and leaf 9 is printed whatever the statement holds. An exit has no tree, so
  // both selections leave its text alone.
  const auto nothing = [](const T&) { return std::optional<T>(); };
  const auto other = [](const T&) { return std::optional<T>(leaf(9)); };
  struct Case {
    N node;
    std::string withoutTree;
    std::string withOther;
  };
  const std::vector<Case> cases = {
      {QuitExpr<Ctx, T>{at, leaf(1)}, "quitExpr  (f:1:2)\n<<empty tree>>\n",
       "quitExpr  (f:1:2)\n+- loadConst int '9'\n"},
      {Return<Ctx, T>{at, leaf(1)}, "return  (f:1:2)\n<<empty tree>>\n",
       "return  (f:1:2)\n+- loadConst int '9'\n"},
      {CondJump<Ctx, T>{at, true, leaf(1), L(1), L(2)},
       "jumpTrue (f:1:2) L1 (fall-through: L2)\n<<empty tree>>\n",
       "jumpTrue (f:1:2) L1 (fall-through: L2)\n+- loadConst int '9'\n"},
      {Switch<Ctx, T>{at, leaf(1), switchData(std::nullopt, 1, {})},
       "switch  (f:1:2)\n<<empty tree>>\n", "switch  (f:1:2)\n+- loadConst int '9'\n"},
      {Exit<Ctx>{at}, "exit (f:1:2)\n", "exit (f:1:2)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xshowTree(position, registerText, displayText, nameOf, nothing, c.node),
              c.withoutTree);
    EXPECT_EQ(xshowTree(position, registerText, displayText, nameOf, other, c.node), c.withOther);
  }
}

} // namespace
} // namespace vornale::translator::compiler::il::control_flow_test
