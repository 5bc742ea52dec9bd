/*
 * Checks the operations on low-level block nodes: which labels an exit node leads to, how its
 * fall-through label is replaced, how debug contexts are read and replaced, and how the graph
 * layer's label and branch nodes are made. The node types are filled with plain numbers,
 * characters and strings, so fields compare directly with literals. everyExit() and everyNode()
 * build the sample nodes, and the tables of expectations address them by position, so the order of
 * those lists matters. The last test ties nodes to graphs by comparing the graph layer's walk with
 * a separate search.
 */
#include "translator/compiler/lowil/node.hpp"

#include "common/show.hpp"
#include "file/dwarf/cfi_test_types.hpp"
#include "translator/compiler/debug_context.hpp"
#include "translator/compiler/graph.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::lowil::node_test {
namespace {

using type_test::expectInternalError;

// A context that tells nodes apart by a mark; built with no arguments it
// is the unknown context, mark 0.
struct Ctx {
  int mark = 0;
  friend bool operator==(const Ctx&, const Ctx&) = default;
};

struct Types {
  using DebugContext = Ctx;
  using RegClassKey = int;
  using Instruction = std::string;
  using CallOperand = int;
  using Condition = char;
  using LibRoutine = std::string;
  using Register = int;
  using FunctionDecl = std::string;
};

using N = Node<Types>;
using Last = LastNode<Types>;
using First = FirstNode<Types>;
using Middle = MiddleNode<Types>;
using Labels = std::vector<compiler::Label>;
using Traits = NodeTraits<N>;

compiler::Label L(std::int64_t n) { return compiler::Label{n}; }

// The numbers all differ, so a result that picks the wrong label cannot compare equal by chance.
const compiler::Label T = L(1), F = L(2), G = L(3), A = L(4), D = L(5), K = L(6), X = L(7);

// The expression is ignored: no test here looks at the instruction it would give.
InstrAt<Types> at() {
  return [](const expr::Expr&) { return std::string("b"); };
}
InstrFor<Types> calling() {
  return [](const int& op) { return "call " + std::to_string(op); };
}
AssemblySliceResources<int> slice() { return {{{"=r", 1}}, {}, {2}}; }
// Built from the inside out: break label X, explicit default D, then the values 1 and 2, both
// leading to A. The shared target lets the successor test show that duplicates are kept, as in {D,
// A, A}, and that X is no successor once a default is given.
XSwitchData<compiler::Label> twoCases() {
  return addCaseLabel(A, 2, addCaseLabel(A, 1, addDefaultLabel(D, newSwitchData(X))));
}
CallInfo<std::string> info() {
  return {type_test::intType, std::string("f"), common::StorageSize{4}};
}

// One node of every exit alternative, in declaration order.
std::vector<Last> everyExit() {
  // Other tests pick nodes by index (3 is CondJump, 5 Call, 9 FunctionExit), so inserting an
  // alternative shifts the expected rows and the index lists below.
  return {
      Jump<Types>{{}, T},
      Jump0<Types>{{}, T},
      JumpOut<Types>{{}, X},
      CondJump<Types>{{}, 'z', T, F},
      CondJumpInstr<Types>{{}, at(), T, F},
      Call<Types>{{}, calling(), 9, info(), K},
      JumpFun<Types>{{}, calling(), 9, std::nullopt},
      LibCall<Types>{{}, "mul", std::nullopt, K},
      LibJump<Types>{{}, "exit"},
      FunctionExit<Types>{{}, "rtn"},
      Switch<Types>{{}, std::nullopt, twoCases()},
      ExternalJump<Types>{{}, "gto x", slice()},
      ExternalCondJump<Types>{{}, 'c', "jc x", slice(), K},
      ExternalCondJumpInstr<Types>{{}, at(), expr::Value{7}, slice(), K},
      ExternalCall<Types>{{}, "xq x", slice(), K},
  };
}

TEST(LowNode, ExitNodesListTheirSuccessorsJumpsAndFallThrough) {
  // The jumps are the successors without the fall-through label. CondJump to T and F has
  // successors {T, F}, jumps {T} and fall-through F; a Call returning to K has successor K but no
  // jump.
  struct Row {
    Labels successors;
    Labels jumps;
    std::optional<compiler::Label> fallThrough;
  };
  // In the order of everyExit().
  const std::vector<Row> rows = {
      {{T}, {T}, std::nullopt},
      {{T}, {T}, std::nullopt},
      {{}, {}, std::nullopt},
      {{T, F}, {T}, F},
      {{T, F}, {T}, F},
      {{K}, {}, K},
      {{}, {}, std::nullopt},
      {{K}, {}, K},
      {{}, {}, std::nullopt},
      {{}, {}, std::nullopt},
      {{D, A, A}, {D, A, A}, std::nullopt},
      {{}, {}, std::nullopt},
      {{K}, {}, K},
      {{K}, {}, K},
      {{K}, {}, K},
  };
  const auto nodes = everyExit();
  // A mismatch must end the test here, since the loop uses one index for both lists and would read
  // past the end of the shorter one.
  ASSERT_EQ(nodes.size(), rows.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(successors<Types>(nodes[i]), rows[i].successors);
    // The graph layer asks through the traits, so they must give the same list as the free
    // function.
    EXPECT_EQ(Traits::successors(nodes[i]), rows[i].successors);
    EXPECT_EQ(jumpSuccessors<Types>(nodes[i]), rows[i].jumps);
    EXPECT_EQ(fallThroughExit<Types>(nodes[i]), rows[i].fallThrough);
  }
}

TEST(LowNode, SetFallThroughReplacesOnlyTheContinuation) {
  // The mark 3 differs from the default 0, so a context lost while the node is rebuilt would show.
  const Last cond = setFallThrough<Types>(CondJump<Types>{{3}, 'z', T, F}, G);
  const auto& c = std::get<CondJump<Types>>(cond);
  EXPECT_EQ(c.dctx.mark, 3);
  EXPECT_EQ(c.condition, 'z');
  EXPECT_EQ(c.taken, T);
  EXPECT_EQ(c.notTaken, G);
  EXPECT_EQ(successors<Types>(cond), (Labels{T, G}));

  // A call may have no return label. It then has no successors, and setting D turns it into a node
  // with exactly one.
  const Last call = Call<Types>{{}, calling(), 9, std::nullopt, std::nullopt};
  EXPECT_EQ(successors<Types>(call), Labels{});
  EXPECT_EQ(fallThroughExit<Types>(call), std::nullopt);
  const Last withReturn = setFallThrough<Types>(call, D);
  EXPECT_EQ(std::get<Call<Types>>(withReturn).returnLabel, D);
  EXPECT_EQ(std::get<Call<Types>>(withReturn).operand, 9);
  EXPECT_EQ(successors<Types>(withReturn), Labels{D});
  // A call's return label can also be taken away again, while the conditional jumps refuse an
  // empty label, as the next test shows.
  EXPECT_EQ(std::get<Call<Types>>(setFallThrough<Types>(withReturn, std::nullopt)).returnLabel,
            std::nullopt);

  // Indices into everyExit(); every continuation alternative takes G.
  for (const std::size_t i : {3, 4, 5, 7, 12, 13, 14}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fallThroughExit<Types>(setFallThrough<Types>(everyExit()[i], G)), G);
  }
  // Index 7 is LibCall, the other alternative that accepts an empty label.
  EXPECT_EQ(
      std::get<LibCall<Types>>(setFallThrough<Types>(everyExit()[7], std::nullopt)).returnLabel,
      std::nullopt);
}

TEST(LowNode, SetFallThroughRefusesNodesWithoutOne) {
  const std::string unmatched = "internal error: Translator/Compiler/LowIL/Node: Non-exhaustive "
                                "patterns in function setFallThrough";
  struct Row {
    std::size_t index;
    std::optional<compiler::Label> label;
    std::string text;
  };
  // Two kinds of refusal are told apart. Exits such as Jump or Switch fail under their own name,
  // whatever the label, which is why index 0 appears with and without one. FunctionExit (9)
  // matches no case at all, and 3, 4, 12, 13 and 14 have a fall-through but match no case when the
  // new label is empty. Indices 5 and 7 are absent because they take both.
  const std::vector<Row> rows = {
      {0, G, "internal error: setFallThrough Jump"},
      {1, G, "internal error: setFallThrough Jump0"},
      {2, G, "internal error: setFallThrough JumpOut"},
      {6, G, "internal error: setFallThrough JumpFun"},
      {8, G, "internal error: setFallThrough LibJump"},
      {10, G, "internal error: setFallThrough Switch"},
      {11, G, "internal error: setFallThrough ExternalJump"},
      {0, std::nullopt, "internal error: setFallThrough Jump"},
      {9, G, unmatched},
      {9, std::nullopt, unmatched},
      {3, std::nullopt, unmatched},
      {4, std::nullopt, unmatched},
      {12, std::nullopt, unmatched},
      {13, std::nullopt, unmatched},
      {14, std::nullopt, unmatched},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    expectInternalError([&] { setFallThrough<Types>(everyExit()[row.index], row.label); },
                        row.text);
  }
}

// Every alternative of the full node type, in declaration order.
std::vector<N> everyNode() {
  std::vector<N> nodes = {Ins<Types>{{}, "ld"}, DeadIns<Types>{{}, {1, 2}}, Label<Types>{{}, T},
                          Label0<Types>{{}, T}};
  // The exit type and the full node type are different variants, so each exit is unwrapped and
  // wrapped again. The lambda names N as its result because std::visit needs one return type for
  // all alternatives.
  for (Last& last : everyExit())
    nodes.push_back(std::visit([](auto& n) -> N { return std::move(n); }, last));
  return nodes;
}

TEST(LowNode, DebugContextIsReadAndReplacedForEveryAlternative) {
  const auto nodes = everyNode();
  // Four nodes that are not exits plus the fifteen exits.
  ASSERT_EQ(nodes.size(), 19U);
  const auto lens = dctxLens<Types>();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(i);
    // Ties the list to the declaration order: a forgotten or misplaced alternative makes position
    // and variant index disagree.
    EXPECT_EQ(nodes[i].index(), i);
    // The mark depends on the position, so node 3 must read back 43; a context left over or shared
    // between nodes would not match.
    const N set = dctxNodeSet(nodes[i], Ctx{40 + int(i)});
    // Replacing the context must not turn the node into another alternative.
    EXPECT_EQ(set.index(), i);
    EXPECT_EQ(dctxNode(set).mark, 40 + int(i));
    EXPECT_EQ(lens.get(lens.set(nodes[i], Ctx{7})).mark, 7);
  }
  // The shapes answer the same.
  EXPECT_EQ(dctxNode(dctxNodeSet(Last{everyExit()[3]}, Ctx{9})).mark, 9);
  EXPECT_EQ(dctxNode(First{Label0<Types>{{2}, T}}).mark, 2);
}

// DeadIns is also a middle node but holds no instruction to give back, so asking for one is an
// internal error.
TEST(LowNode, UnInsGivesTheInstructionOfAnInsNode) {
  EXPECT_EQ(unIns<Types>(Middle{Ins<Types>{{}, "ld"}}), "ld");
  expectInternalError(
      [] {
        unIns<Types>(Middle{DeadIns<Types>{{}, {1}}});
      },
      "internal error: Translator/Compiler/LowIL/Node: Non-exhaustive patterns in function unIns");
}

TEST(LowNode, GraphTraitsMakeAndReadNodes) {
  // The traits make the plain forms, Jump and Label, with the default context. Reading the entry
  // label must also work for Label0, which labelNode does not make.
  const Last branch = Traits::branchNode(L(8));
  ASSERT_TRUE(std::holds_alternative<Jump<Types>>(branch));
  EXPECT_EQ(dctxNode(branch), Ctx{});
  EXPECT_EQ(Traits::successors(branch), Labels{L(8)});
  const First label = Traits::labelNode(L(8));
  ASSERT_TRUE(std::holds_alternative<Label<Types>>(label));
  EXPECT_EQ(dctxNode(label), Ctx{});
  EXPECT_EQ(Traits::entryLabel(label), L(8));
  EXPECT_EQ(Traits::entryLabel(First{Label0<Types>{{}, L(9)}}), L(9));
}

TEST(LowNode, MadeNodesCarryTheUnknownDebugContext) {
  using Context = DebugContext<int, int, file::dwarf::cfi_testing::TestReg,
                               file::dwarf::XDwarfExpr<std::uint64_t>>;
  // Inherits the other plain types and hides DebugContext alone, so the traits are tried with the
  // compiler's own context type.
  struct WithContext : Types {
    using DebugContext = Context;
  };
  using Compiled = NodeTraits<Node<WithContext>>;
  // The contexts are compared by their shown text, so a difference counts here only if show prints
  // it.
  const std::string unknown =
      common::show(unknownDebugContext<int, int, file::dwarf::cfi_testing::TestReg,
                                       file::dwarf::XDwarfExpr<std::uint64_t>>);
  EXPECT_EQ(common::show(dctxNode(Compiled::labelNode(L(7)))), unknown);
  EXPECT_EQ(common::show(dctxNode(Compiled::branchNode(L(7)))), unknown);
}

// Random graphs of low-level blocks: the graph layer's depth-first walk
// over them reaches exactly the blocks that a plain search over the
// successors written into the nodes reaches.
TEST(LowNode, GraphWalksFollowTheNodesSuccessors) {
  // A fixed seed, so a failing round comes back when the test is run again.
  std::mt19937_64 random(203);
  for (int round = 0; round < 200; ++round) {
    const int size = std::uniform_int_distribution<int>(1, 12)(random);
    // Picks among the labels 0 to size - 1, so every edge stays inside the graph and a label's
    // number can index the vectors below.
    const auto pick = [&] { return L(std::uniform_int_distribution<int>(0, size - 1)(random)); };
    BlockMap<N> graph;
    std::vector<Labels> edges(size);
    for (int b = 0; b < size; ++b) {
      // The 15 is the length of everyExit(); with a longer list the later alternatives would never
      // be drawn.
      Last last = everyExit()[random() % 15];
      // Retarget the node at random blocks of this graph.
      std::visit(
          [&](auto& n) {
            using S = std::remove_cvref_t<decltype(n)>;
            // Testing for fields by name retargets all alternatives that share a field without
            // listing them.
            if constexpr (requires { n.target; })
              n.target = pick();
            if constexpr (requires { n.taken; }) {
              n.taken = pick();
              n.notTaken = pick();
            }
            // About half of the calls get no return label and so end their path, which leaves some
            // blocks unreachable.
            if constexpr (requires { n.returnLabel; })
              n.returnLabel = random() % 2 ? std::optional(pick()) : std::nullopt;
            if constexpr (requires { n.continuation; })
              n.continuation = pick();
            if constexpr (std::is_same_v<S, Switch<Types>>)
              n.switchData =
                  addCaseLabel(pick(), 3, addDefaultLabel(pick(), newSwitchData(pick())));
          },
          last);
      // What control can reach, read off the fields plainly.
      std::visit(
          [&](const auto& n) {
            using S = std::remove_cvref_t<decltype(n)>;
            // These two are named instead of tested for a field: JumpOut holds a label too, yet
            // lists no successors in the table above.
            if constexpr (std::is_same_v<S, Jump<Types>> || std::is_same_v<S, Jump0<Types>>)
              edges[b].push_back(n.target);
            if constexpr (requires { n.taken; }) {
              edges[b].push_back(n.taken);
              edges[b].push_back(n.notTaken);
            }
            if constexpr (requires { n.returnLabel; })
              if (n.returnLabel)
                edges[b].push_back(*n.returnLabel);
            if constexpr (requires { n.continuation; })
              edges[b].push_back(n.continuation);
            // The retargeting above set both an explicit default and the case 3, so neither lookup
            // can fail. The break label is left out because the explicit default takes its place.
            if constexpr (std::is_same_v<S, Switch<Types>>) {
              edges[b].push_back(*n.switchData._explicitDefaultLabel);
              edges[b].push_back(n.switchData._cases.at(3));
            }
          },
          last);
      // The node is moved into the block, so its edges must have been read before this point. The
      // map key and the block's entry label are the same number.
      graph.emplace(L(b), Block<N>{Traits::labelNode(L(b)), {}, std::move(last)});
    }
    // Blocks are marked when pushed, not when popped, so a block with several incoming edges or an
    // edge to itself is pushed once and the search ends.
    std::vector<bool> seen(size, false);
    std::vector<int> stack = {0};
    seen[0] = true;
    while (!stack.empty()) {
      const int b = stack.back();
      stack.pop_back();
      for (const compiler::Label l : edges[b])
        if (!seen[l.number]) {
          seen[l.number] = true;
          stack.push_back(static_cast<int>(l.number));
        }
    }
    // All the labels given are block 0, the block the plain search starts from.
    const GenCFG<N> cfg{L(0), L(0), {}, L(0), graph};
    std::vector<bool> walked(size, false);
    for (const auto& block : postorderDfs(cfg))
      walked[Traits::entryLabel(block.get().first).number] = true;
    // Compares which blocks were reached, not the order of the walk.
    EXPECT_EQ(walked, seen);
  }
}

} // namespace
} // namespace vornale::translator::compiler::lowil::node_test
