/*
 * Exercises the conversion on small hand-built graphs and compares printed graphs, trees, phis,
 * the record and the diagnostics with exact values. Most conversion tests give `convert` a list of
 * identifiers such as 10, 11, 12, so the expected numbers also fix the order in which the walk
 * draws them. The phi elimination tests skip the conversion: they build renamed graphs, and the
 * facts about them, by hand. The random test at the end checks a single property, one definition
 * for each identifier, on generated chains of blocks.
 */
#include "translator/compiler/il/single_assignment_form.hpp"

#include "translator/compiler/il/single_assignment_form_test_support.hpp"

#include "common/exception.hpp"
#include "translator/compiler/analysis/dominator.hpp"
#include "translator/compiler/analysis/var_interference.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/il/statement_interpreter_test_support.hpp"
#include "translator/compiler/il/structured_function_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::single_assignment_form_test {
namespace {

// The Enter pair draws 10 for the incoming value and 11 for the body. In v1 = v1 + 1 the read must
// still see 11, and the store then defines 12; drawing the store's identifier before renaming the
// right side would make it read itself.
TEST(SsaRenaming, AParameterGetsItsIncomingAndBodyIdentifiersFirst) {
  const auto f = functionOf(
      graphOf(
          1, {block(1, {enter({{1, 2}}), quit(assign(1, plus(read(1), constant(1)))), ret(read(1))},
                    exitNode())}),
      {var(1)});
  const auto result = convert(f, {10, 11, 12, 13});
  expectShown(f, result,
              "label L1 (internal:0:0)\n\n"
              "enter (f.c:3:4) [(i10,i11)]\n\n"
              "quitExpr  (f.c:3:4)\n+- store int\n   +- refVar int* i12\n   +- add int\n"
              "      +- deref int\n      |  +- refVar int* i11\n      +- loadConst int '1'\n\n"
              "return  (f.c:3:4)\n+- deref int\n   +- refVar int* i12\n\n"
              "exit (internal:0:0)\n\n");
  const auto& middles = result.graph.graph.at(L(1)).middles;
  ASSERT_EQ(middles.size(), 3U);
  const std::vector<std::pair<VarIdentSSA, VarIdentSSA>> pairs = {{ssa(10), ssa(11)}};
  EXPECT_EQ((std::get<Enter<Ctx, VarIdentSSA>>(middles[0]).pairs), pairs);
  const SSAT one = pattern::LoadConst<AttrSSA>(intType, expr::Value{1});
  const SSAT stored = pattern::Store<AttrSSA>(intType, refSSA(12),
                                              pattern::Add<AttrSSA>(intType, readSSA(11), one));
  EXPECT_EQ((std::get<QuitExpr<Ctx, SSAT>>(middles[1]).tree), stored);
  EXPECT_EQ((std::get<Return<Ctx, SSAT>>(middles[2]).tree), readSSA(12));
  // Each identifier maps to its variable and a version number that counts from 0 within that
  // variable. Both halves of the pair belong to variable 1, although the pair's second half names
  // variable 2.
  const VarIdentSSAMap<std::pair<VarIdent, std::int64_t>> mapping = {
      {ssa(10), {var(1), 0}}, {ssa(11), {var(1), 1}}, {ssa(12), {var(1), 2}}};
  EXPECT_EQ(result.record.mappingSSA, mapping);
  EXPECT_EQ(result.record.parameterVariables, VarIdentSSASet{ssa(10)});
  EXPECT_TRUE(result.record.reverseMapping.empty());
  // The next identifier is 13, so exactly three were drawn.
  EXPECT_EQ(result.record.idSSAs.take("none").first, 13);
  EXPECT_TRUE(result.diagnostics.empty());
}

// Jumps and expected copies use this position while ordinary statements use `at`, so a copy is
// expected to take the position of the jump it precedes.
const Ctx elsewhere{{"f.c", 7, 1}};
using Operands = std::map<std::int64_t, std::int64_t>;

// The phis of a converted block: target to (predecessor to source).
std::map<std::int64_t, Operands> phisOf(const CfgSSA& cfg, std::int64_t label) {
  // An entry appears only with its first operand, so a phi without operands doesn't show up in the
  // result.
  std::map<std::int64_t, Operands> out;
  for (const auto& m : cfg.graph.at(L(label)).middles)
    if (const auto* phi = std::get_if<Phi>(&m))
      for (const auto& [from, source] : phi->incoming)
        out[phi->defined.ssaKey][from.number] = source.ssaKey;
  return out;
}

// The block must end its middles with a Return: an empty block is not allowed, and another kind of
// statement makes std::get throw.
SSAT returnedTree(const CfgSSA& cfg, std::int64_t label) {
  return std::get<Return<Ctx, SSAT>>(cfg.graph.at(L(label)).middles.back()).tree;
}

TEST(SsaRenaming, ADiamondsJoinTakesEachBranchsVersionAndANewOneWhereThereIsNone) {
  // 1 branches to 2 (which assigns v1) and 3; both go on to 4.
  const auto f =
      functionOf(graphOf(1, {block(1, {enter({})}, branch(2, 3)),
                             block(2, {quit(assign(1, constant(5)))}, jump(4)),
                             block(3, {}, jump(4)), block(4, {ret(read(1))}, exitNode())}),
                 {});
  // The dominator tree's children of 1 are walked as 2, 3, 4. The store in 2 draws 10; the edge
  // from 3 finds no version of v1 and draws 11 just to fill the operand; the phi in 4 draws 12.
  const auto result = convert(f, {10, 11, 12});
  // Printed depth first: the fall-through branch before the jump's target.
  expectShown(
      f, result,
      "label L1 (internal:0:0)\n\n"
      "enter (f.c:3:4) []\n\n"
      "jumpTrue (internal:0:0) L2 (fall-through: L3)\n+- loadConst int '1'\n\n"
      "label L3 (internal:0:0)\n\n"
      "jump L4 (internal:0:0)\n\n"
      "label L2 (internal:0:0)\n\n"
      "quitExpr  (f.c:3:4)\n+- store int\n   +- refVar int* i10\n   +- loadConst int '5'\n\n"
      "jump L4 (internal:0:0)\n\n"
      "label L4 (internal:0:0)\n\n"
      "phi varIdentSSA #12 <- fromList [(L2,varIdentSSA #10),(L3,varIdentSSA #11)]\n"
      "return  (f.c:3:4)\n+- deref int\n   +- refVar int* i12\n\n"
      "exit (internal:0:0)\n\n");
  EXPECT_EQ(phisOf(result.graph, 4), (std::map<std::int64_t, Operands>{{12, {{2, 10}, {3, 11}}}}));
  EXPECT_EQ(returnedTree(result.graph, 4), readSSA(12));
  // The path through 3 never sets v1, yet nothing is reported: filling a phi operand is not a
  // read, and the return reads the phi's version.
  EXPECT_TRUE(result.diagnostics.empty());
}

TEST(SsaRenaming, EveryFormOfAssignmentPlacesAPhiWhereItsVersionMeetsAnother) {
  // 1 sets v2 to 5 and branches on the parameter v1 to 2, which assigns v2
  // 7, or to 3; both go on to 4, which returns v2.
  using Build = T (*)(QualType, T, T);
  // Each builder takes the type, the target and the value, so one graph serves all three forms. A
  // form not recognised as a definition would leave 4 without its phi.
  const std::vector<std::pair<std::string, Build>> forms = {
      {"store", pattern::Store<Attr>},
      {"movePart", pattern::MovePart<Attr>},
      {"moveLong", pattern::MoveLong<Attr>},
  };
  for (const auto& [name, build] : forms) {
    // The condition reads the parameter so that the interpreter can be sent down either path: 1
    // goes through block 2 and returns 7, 0 goes through block 3 and returns 5.
    const Last onParameter = CondJump<Ctx, T>{{}, true, read(1), L(2), L(3)};
    const auto f = functionOf(
        graphOf(1, {block(1, {enter({{1, 1}}), quit(assign(2, constant(5)))}, onParameter),
                    block(2, {quit(build(intType, ref(2), constant(7)))}, jump(4)),
                    block(3, {}, jump(4)), block(4, {ret(read(2))}, exitNode())}),
        {var(1)});
    // Real live sets are needed here because the phis are eliminated below. `convert` passes empty
    // ones, under which a phi is taken for dead and disappears without copies.
    const auto result =
        convertWith(f, {}, analysis::varLive({}, f), Supply({10, 11, 12, 13, 14}, 1000));
    // i10 and i11 are the parameter's, i12 the first v2, i13 the one of 2.
    EXPECT_EQ(phisOf(result.graph, 4), (std::map<std::int64_t, Operands>{{14, {{2, 13}, {3, 12}}}}))
        << name;
    EXPECT_EQ(returnedTree(result.graph, 4), readSSA(14)) << name;
    // The phi of 14 turns into the copy i14 = i13 at the end of 2 and i14 = i12 at the end of 3.
    const auto [plain, info] = result.eliminatePhis(result.graph);
    // The original graph, the one with phis and the one after elimination must all return the same
    // value, so a wrong operand or a lost copy shows up as a wrong result.
    for (const auto& [argument, expected] : std::map<std::int64_t, std::int64_t>{{1, 7}, {0, 5}}) {
      EXPECT_EQ(statement_interpreter_test::runFunction(f._funCFG, {argument}), expected) << name;
      EXPECT_EQ(statement_interpreter_test::runFunction(result.graph, {argument}), expected)
          << name;
      EXPECT_EQ(statement_interpreter_test::runFunction(plain, {argument}), expected) << name;
    }
  }
}

TEST(SsaRenaming, AStoreThroughAnArraysDecayKeepsTheDecay) {
  // *a = 3 with a (v3) an array of two integers: the store writes one
  // element, which the analyses after the conversion must still see.
  const T decayed = pattern::Decay<Attr>(pointerTo(intType), ref(3));
  auto f = functionOf(
      graphOf(1, {block(1,
                        {enter({}), quit(pattern::Store<Attr>(intType, decayed, constant(3))),
                         ret(constant(0))},
                        exitNode())}),
      {});
  // Variable 3 starts out in the table as an integer; the array type has to be set before the
  // conversion reads the table.
  f._functionVariables.at(var(3)).varType = type_test::arrayOf(ArraySizeConst{2}, intType);
  const auto result = convert(f, {10, 11});
  const SSAT expected =
      pattern::Store<AttrSSA>(intType, pattern::Decay<AttrSSA>(pointerTo(intType), refSSA(10)),
                              pattern::LoadConst<AttrSSA>(intType, expr::Value{3}));
  EXPECT_EQ((std::get<QuitExpr<Ctx, SSAT>>(result.graph.graph.at(L(1)).middles[1]).tree), expected);
}

TEST(SsaRenaming, ALoopHeadersOperandFromTheBackEdgeComesWhenTheBodyIsWalked) {
  // 1 sets v1 and enters the loop at 2; 3 increments v1 and jumps back; 4 leaves.
  const auto f =
      functionOf(graphOf(1, {block(1, {enter({}), quit(assign(1, constant(0)))}, jump(2)),
                             block(2, {}, branch(3, 4)),
                             block(3, {quit(assign(1, plus(read(1), constant(1))))}, jump(2)),
                             block(4, {ret(read(1))}, exitNode())}),
                 {});
  // The store in 1 draws 10 and the phi in 2 draws 11. Block 3 lies below 2 in the dominator tree,
  // so its operand can't be known yet when 2 is entered; it becomes 12 once the store in 3 has
  // been renamed. Block 3's version must be gone again before 4, also a child of 2, is walked.
  const auto result = convert(f, {10, 11, 12});
  expectShown(
      f, result,
      "label L1 (internal:0:0)\n\n"
      "enter (f.c:3:4) []\n\n"
      "quitExpr  (f.c:3:4)\n+- store int\n   +- refVar int* i10\n   +- loadConst int '0'\n\n"
      "jump L2 (internal:0:0)\n\n"
      "label L2 (internal:0:0)\n\n"
      "phi varIdentSSA #11 <- fromList [(L1,varIdentSSA #10),(L3,varIdentSSA #12)]\n"
      "jumpTrue (internal:0:0) L3 (fall-through: L4)\n+- loadConst int '1'\n\n"
      "label L4 (internal:0:0)\n\n"
      "return  (f.c:3:4)\n+- deref int\n   +- refVar int* i11\n\n"
      "exit (internal:0:0)\n\n"
      "label L3 (internal:0:0)\n\n"
      "quitExpr  (f.c:3:4)\n+- store int\n   +- refVar int* i12\n   +- add int\n"
      "      +- deref int\n      |  +- refVar int* i11\n      +- loadConst int '1'\n\n"
      "jump L2 (internal:0:0)\n\n");
  EXPECT_EQ(phisOf(result.graph, 2), (std::map<std::int64_t, Operands>{{11, {{1, 10}, {3, 12}}}}));
  const SSAT one = pattern::LoadConst<AttrSSA>(intType, expr::Value{1});
  EXPECT_EQ((std::get<QuitExpr<Ctx, SSAT>>(result.graph.graph.at(L(3)).middles[0]).tree),
            pattern::Store<AttrSSA>(intType, refSSA(12),
                                    pattern::Add<AttrSSA>(intType, readSSA(11), one)));
  // The exit sees the header's version, not the body's.
  EXPECT_EQ(returnedTree(result.graph, 4), readSSA(11));
}

// Both exits of block 1 lead to 2, and v1 has no version there. Each visit to the successor draws
// its own identifier, 10 and then 11, so the one made for the first visit doesn't become the
// current version. Operands are keyed by predecessor, so 11 replaces 10, and the phi itself draws
// 12 when 2 is entered.
TEST(SsaRenaming, ASuccessorNamedTwiceGetsItsOperandTwiceTheLastStaying) {
  const BlockMap<N> blocks =
      graphOf(1, {block(1, {}, branch(2, 2)), block(2, {}, exitNode())}).graph;
  const analysis::DominatorChildren children = {{L(1), {L(2)}}};
  const RenamingClasses classes;
  const VariableTable table = variables();
  const RenamingInputs<N> inputs{blocks, children, classes, table};
  // No statement of this graph assigns v1, so its phi in block 2 is placed by hand, still without
  // operands.
  WalkState<N> state{
      {}, {{L(2), {{var(1), {}}}}}, {}, {{}, {Supply({10, 11, 12}), {}, {}, {}}, {}}};
  state = renameBlocks(inputs, L(1), std::move(state));
  EXPECT_EQ(state.definitions, (PhiDefinitions{{L(2), {{ssa(12), {{L(1), ssa(11)}}}}}}));
  // The replaced identifier 10 stays in the record as version 0, though no phi names it any more.
  EXPECT_EQ(state.statements.record.mappingSSA.at(ssa(10)), (std::pair{var(1), std::int64_t{0}}));
  EXPECT_EQ(state.statements.record.mappingSSA.at(ssa(11)), (std::pair{var(1), std::int64_t{1}}));
}

// The first undefined read gives the variable a version, and later reads that see this version are
// quiet. Linker symbols and exempt variables aren't reported at all.
TEST(SsaRenaming, OnlyTheFirstUndefinedReadOfALocalsValueIsReported) {
  const Ctx second{{"f.c", 9, 2}};
  struct Case {
    std::string name;
    std::vector<Middle> entry;
    std::vector<Middle> next;
    VarIdentSet exempt;
    std::size_t diagnostics;
  };
  // In the third case taking the address in block 1 already gives v2 a version, so the plain read
  // in block 2 isn't reported. An access at an offset from the address counts as a read of the
  // variable.
  const std::vector<Case> cases = {
      {"read, then read again in a dominated block", {ret(read(2))}, {ret(read(2))}, {}, 1},
      {"read through an offset address",
       {ret(pattern::Deref<Attr>(
           intType, pattern::AddPtr<Attr>(pointerTo(intType), std::nullopt, ref(2), constant(1))))},
       {},
       {},
       1},
      {"only the address taken", {ret(ref(2))}, {ret(read(2))}, {}, 0},
      {"a variable with a linker symbol", {ret(read(6))}, {}, {}, 0},
      {"an exempt variable", {ret(read(2))}, {}, {var(2)}, 0},
      {"a read only in the next block", {}, {Return<Ctx, T>{second, read(2)}}, {}, 1},
  };
  for (const auto& c : cases) {
    // Block 1 leads only to 2 and so dominates it, which lets a version made in 1 reach the reads
    // in 2.
    std::vector<Middle> entry{enter({})};
    entry.insert(entry.end(), c.entry.begin(), c.entry.end());
    const auto f =
        functionOf(graphOf(1, {block(1, entry, jump(2)), block(2, c.next, exitNode())}), {});
    const auto result = convert(f, {10, 11, 12, 13}, c.exempt);
    EXPECT_EQ(result.diagnostics.size(), c.diagnostics) << c.name;
    for (const auto& [position, diagnostic] : result.diagnostics)
      EXPECT_EQ(diagnostic, Diagnostic{VarReadBeforeWrite{var(2)}}) << c.name;
  }
}

// Neither branch dominates the other, so the version that the read in 2 creates is gone when 3 is
// walked, and the walk reports v2 twice. The two reports merge only if their positions are equal
// as well; with `at` and `second` both remain, in walk order.
TEST(SsaDriver, EqualDiagnosticsComeOutOnceAtTheirFirstPlace) {
  const Ctx second{{"f.c", 9, 2}};
  const auto twoBranches = [](Ctx left, Ctx right) {
    return graphOf(1, {block(1, {enter({})}, branch(2, 3)),
                       block(2, {Return<Ctx, T>{left, read(2)}}, exitNode()),
                       block(3, {Return<Ctx, T>{right, read(2)}}, exitNode())});
  };
  const auto same = convert(functionOf(twoBranches(at, at), {}), {10, 11});
  EXPECT_EQ(same.diagnostics, (PositionedDiagnostics{{at._sourceLoc, VarReadBeforeWrite{var(2)}}}));
  const auto different = convert(functionOf(twoBranches(at, second), {}), {10, 11});
  EXPECT_EQ(different.diagnostics,
            (PositionedDiagnostics{{at._sourceLoc, VarReadBeforeWrite{var(2)}},
                                   {second._sourceLoc, VarReadBeforeWrite{var(2)}}}));
}

// If block 9 were walked, its store would draw 10; that 10 is still the next identifier shows that
// neither the empty Enter nor the unreachable block took one.
TEST(SsaDriver, AnEnterWithoutPairsTakesNoIdentifierAndUnreachableBlocksAreDropped) {
  const auto f = functionOf(graphOf(1, {block(1, {enter({})}, exitNode()),
                                        block(9, {quit(assign(1, constant(1)))}, exitNode())}),
                            {});
  const auto result = convert(f, {10});
  EXPECT_EQ(result.record.idSSAs.take("none").first, 10);
  EXPECT_EQ(result.graph.graph.size(), 1U);
  EXPECT_TRUE(result.graph.graph.contains(L(1)));
}

TEST(SsaDriver, ParametersEnterTheWalkWithTheirFirstVersions) {
  // 1 is renamed; 6 (a linker symbol) is exempt and a parameter; 5 is
  // exempt by the caller and no parameter.
  const RenamingClasses classes{{var(5), var(6)}, {var(1), var(6)}};
  struct Case {
    std::string name;
    std::vector<VarIdent> listed;
    std::int64_t counter;
    std::vector<std::int64_t> stack;
  };
  // For a renamed variable the counter is one past its newest version; for an exempt one it equals
  // the version in use. An exempt variable outside the parameter set stays at -1. Stacks list the
  // newest version first, so listing variable 1 twice gives 1, 0 and a counter of 2.
  const std::vector<Case> cases = {
      {"renamed", {var(1)}, 1, {0}},
      {"exempt in the parameter set", {var(6)}, 0, {0}},
      {"exempt outside it", {var(5)}, -1, {-1}},
      {"listed twice", {var(1), var(1)}, 2, {1, 0}},
  };
  for (const auto& c : cases) {
    const Versions versions = parameterVersions(classes, c.listed);
    EXPECT_EQ(versions.counters, (VarIdentMap<std::int64_t>{{c.listed[0], c.counter}})) << c.name;
    // Stops the test on a missing stack, since the next check dereferences the pointer.
    ASSERT_NE(versions.stacks.find(c.listed[0].varKey), nullptr) << c.name;
    EXPECT_EQ(versions.stacks.find(c.listed[0].varKey)->versions(), c.stack) << c.name;
  }

  // Through the driver: the Enter pairs rename from those versions, and the
  // later definitions go on from the counters.
  const auto f =
      functionOf(graphOf(1, {block(1,
                                   {enter({{1, 1}, {6, 6}}), quit(assign(1, constant(1))),
                                    quit(assign(6, constant(2))), ret(read(5))},
                                   exitNode())}),
                 {var(1), var(6), var(5)});
  // The Enter pairs draw 10 and 11 for v1, then 12 and 13 for v6. The store to v1 draws 14 as
  // version 2, the store to the exempt v6 draws nothing and keeps 13, and the read of v5 draws 15
  // with version -1.
  const auto result = convert(f, {10, 11, 12, 13, 14, 15, 16}, {var(5)});
  const VarIdentSSAMap<std::pair<VarIdent, std::int64_t>> mapping = {
      {ssa(10), {var(1), 0}}, {ssa(11), {var(1), 1}}, {ssa(12), {var(6), 0}},
      {ssa(13), {var(6), 1}}, {ssa(14), {var(1), 2}}, {ssa(15), {var(5), -1}}};
  EXPECT_EQ(result.record.mappingSSA, mapping);
  EXPECT_EQ(result.record.parameterVariables, (VarIdentSSASet{ssa(10), ssa(12)}));
  const auto& middles = result.graph.graph.at(L(1)).middles;
  ASSERT_EQ(middles.size(), 4U);
  const SSAT two = pattern::LoadConst<AttrSSA>(intType, expr::Value{2});
  EXPECT_EQ((std::get<QuitExpr<Ctx, SSAT>>(middles[2]).tree),
            pattern::Store<AttrSSA>(intType, refSSA(13), two));
  EXPECT_EQ((std::get<Return<Ctx, SSAT>>(middles[3]).tree), readSSA(15));
  EXPECT_TRUE(result.diagnostics.empty());
}

// The statement type admits phis before the conversion too, so the compiler can't rule them out;
// the walk has to refuse them, and a converted graph can't be converted again.
TEST(SsaDriver, APhiInTheGraphToRenameIsAnInternalFailure) {
  const auto f = functionOf(graphOf(1, {block(1, {enter({}), Phi{ssa(1), {}}}, exitNode())}), {});
  type_test::expectInternalError(
      [&] { convert(f, {10}); },
      "internal error: Translator/Compiler/IL/SingleAssignment: Non-exhaustive patterns in "
      "function renameInNode");
}

// --- Phi elimination -----------------------------------------------------------------

using MiddleSSA = MiddleNode<Ctx, VarIdentSSA, SSAT>;
// Type, pointer type and reference parts are the ones `refSSA` and `readSSA` use, so a copy built
// from this form can equal the tree of `copySSA`.
const CopyForm<QualType> intCopy{intType, pointerTo(intType), noRefIdent, {}};
MiddleSSA quitSSA(SSAT tree) { return QuitExpr<Ctx, SSAT>{at, std::move(tree)}; }
MiddleSSA copySSA(std::int64_t to, std::int64_t from) {
  return QuitExpr<Ctx, SSAT>{elsewhere,
                             pattern::Store<AttrSSA>(intType, refSSA(to), readSSA(from))};
}
compiler::Block<NSSA> blockSSA(std::int64_t label, std::vector<MiddleSSA> middles,
                               LastNode<Ctx, SSAT> last) {
  return {Label<Ctx>{at, L(label)}, std::move(middles), std::move(last)};
}
LastNode<Ctx, SSAT> jumpSSA(std::int64_t to) { return Jump<Ctx>{elsewhere, L(to)}; }
CfgSSA graphSSA(std::vector<compiler::Block<NSSA>> blocks) {
  // Entry, first statement and exit are block 1 in each graph built here, so graphs under
  // comparison can differ only in their blocks unless the elimination changes the rest.
  CfgSSA cfg{L(1), L(1), {}, L(1), {}};
  for (auto& b : blocks)
    cfg.graph.emplace(std::get<Label<Ctx>>(b.first).label, std::move(b));
  return cfg;
}

// All four identifiers are versions of variable 1. Liveness, exemption and copy forms are keyed by
// variable, so a phi's target has to be led back through this mapping before they can be looked
// up.
PhiEliminationFacts<QualType> factsFor(VarIdentSet exempt, analysis::LiveSets<VarIdent> live) {
  return {std::move(live),
          std::move(exempt),
          {{var(1), intCopy}},
          {{ssa(10), {var(1), 0}},
           {ssa(12), {var(1), 2}},
           {ssa(20), {var(1), 1}},
           {ssa(21), {var(1), 3}}}};
}

// A loop: 1 enters the header 2, whose phi takes 10 from 1 and 12 from 3.
CfgSSA loopSSA(std::vector<MiddleSSA> headerPhis) {
  // Blocks 1 and 3 hold a statement of their own, which shows whether a copy lands after it. An
  // empty list of phis gives the graph that remains when no copies are made.
  return graphSSA({blockSSA(1, {quitSSA(readSSA(10))}, jumpSSA(2)),
                   blockSSA(2, std::move(headerPhis), jumpSSA(3)),
                   blockSSA(3, {quitSSA(readSSA(12))}, jumpSSA(2))});
}

// Variable 1 is live at the entry of 2, so the phi of 20 becomes i20 = i10 at the end of 1 and i20
// = i12 at the end of 3.
TEST(PhiElimination, LivePhisBecomeCopiesAtThePredecessorsEnds) {
  const Phi phi{ssa(20), {{L(1), ssa(10)}, {L(3), ssa(12)}}};
  const auto [graph, info] =
      eliminatePhis<Ctx, AttrSSA>(factsFor({}, {{L(2), {var(1)}}}), loopSSA({phi}));
  EXPECT_EQ(graph, graphSSA({blockSSA(1, {quitSSA(readSSA(10)), copySSA(20, 10)}, jumpSSA(2)),
                             blockSSA(2, {}, jumpSSA(3)),
                             blockSSA(3, {quitSSA(readSSA(12)), copySSA(20, 12)}, jumpSSA(2))}));
  using Copies = VarIdentSSAMap<VarIdentSSASet>;
  // Copies are listed under the predecessor that holds them, from the phi's target to the set of
  // its sources.
  EXPECT_EQ(info.phiMap, (std::map<compiler::Label, Copies>{{L(1), {{ssa(20), {ssa(10)}}}},
                                                            {L(3), {{ssa(20), {ssa(12)}}}}}));
}

TEST(PhiElimination, DeadOrExemptPhisGoWithoutCopies) {
  const Phi phi{ssa(20), {{L(1), ssa(10)}, {L(3), ssa(12)}}};
  const CfgSSA withoutPhis = loopSSA({});
  struct Case {
    std::string name;
    CfgSSA graph;
    VarIdentSet exempt;
    analysis::LiveSets<VarIdent> live;
  };
  // The phi has to vanish in both later cases even though it leaves no copy. The exempt case keeps
  // v1 live, so exemption alone must suppress the copies.
  const std::vector<Case> cases = {
      {"no phis", withoutPhis, {}, {{L(2), {var(1)}}}},
      {"not live", loopSSA({phi}), {}, {}},
      {"exempt", loopSSA({phi}), {var(1)}, {{L(2), {var(1)}}}},
  };
  for (const auto& c : cases) {
    const auto [graph, info] = eliminatePhis<Ctx, AttrSSA>(factsFor(c.exempt, c.live), c.graph);
    EXPECT_EQ(graph, withoutPhis) << c.name;
    EXPECT_TRUE(info.phiMap.empty()) << c.name;
  }
}

// The phi of 21 stands before that of 20, so sorting the copies by identifier would give the
// opposite order and fail. Copies run one after another, so their order can matter when one writes
// what another reads.
TEST(PhiElimination, TwoPhisCopyInTheirOrderInTheBlock) {
  const Phi first{ssa(21), {{L(1), ssa(10)}}};
  const Phi second{ssa(20), {{L(1), ssa(12)}}};
  const auto [graph, info] =
      eliminatePhis<Ctx, AttrSSA>(factsFor({}, {{L(2), {var(1)}}}), loopSSA({first, second}));
  EXPECT_EQ(graph.graph.at(L(1)).middles,
            (std::vector<MiddleSSA>{quitSSA(readSSA(10)), copySSA(21, 10), copySSA(20, 12)}));
}

SSAT callOf(std::string name) {
  return pattern::Call<AttrSSA>(intType, NoHidden{}, std::nullopt,
                                pattern::RefFun<AttrSSA>(intType, Function{std::move(name)}), {});
}

// The switch uses the result of the call right before it, so copies can't simply go at the block's
// end: i20 = i10 is placed ahead of the call.
TEST(PhiElimination, AValueTableSwitchKeepsItsCallLast) {
  const Switch<Ctx, SSAT> valueSwitch{elsewhere, pattern::ValueTable<AttrSSA>(intType, readSSA(10)),
                                      newSwitchData(L(2))};
  const Phi phi{ssa(20), {{L(1), ssa(10)}}};
  // Block 2 jumps to itself, but its phi names only 1 as a predecessor, so only block 1 is due a
  // copy.
  const auto graphWith = [&](std::vector<MiddleSSA> middles) {
    return graphSSA({blockSSA(1, std::move(middles), valueSwitch), blockSSA(2, {phi}, jumpSSA(2))});
  };
  const auto facts = factsFor({}, {{L(2), {var(1)}}});
  const auto [graph, info] =
      eliminatePhis<Ctx, AttrSSA>(facts, graphWith({quitSSA(callOf("_ValueSwitch16"))}));
  EXPECT_EQ(graph.graph.at(L(1)).middles,
            (std::vector<MiddleSSA>{copySSA(20, 10), quitSSA(callOf("_ValueSwitch16"))}));
  const std::string failure =
      "internal error: sa phi elimination: a value-table switch without its _ValueSwitch call";
  // The last statement must be the expected call: both a call of another function and a block
  // without statements are refused.
  type_test::expectInternalError(
      [&] { eliminatePhis<Ctx, AttrSSA>(facts, graphWith({quitSSA(callOf("other"))})); }, failure);
  type_test::expectInternalError([&] { eliminatePhis<Ctx, AttrSSA>(facts, graphWith({})); },
                                 failure);
}

// The conversion records a copy form for each variable that has a definition site. A live phi
// without one therefore means inconsistent facts, and it must fail instead of losing the copy
// silently.
TEST(PhiElimination, ALivePhiWithoutACopyFormFails) {
  auto facts = factsFor({}, {{L(2), {var(1)}}});
  facts.copyForms.clear();
  type_test::expectInternalError(
      [&] {
        eliminatePhis<Ctx, AttrSSA>(facts, loopSSA({Phi{ssa(20), {{L(1), ssa(10)}}}}));
      },
      "internal error: sa store insert");
}

// Random chains of diamonds and loops over variables 1 to 3: after the
// conversion each identifier is defined once, by a store or a phi.
TEST(SsaRandomFunctions, EveryIdentifierIsDefinedOnce) {
  // The fixed seed makes each run generate the same functions, so the round number in a failure is
  // enough to find the graph again.
  std::mt19937 random(291);
  for (int round = 0; round < 200; ++round) {
    std::vector<StatementBlock> blocks;
    const auto assignments = [&] {
      std::vector<Middle> middles;
      // Gives zero to two statements of the form v = w + 1, with v and w drawn from 1 to 3. A
      // variable may be read before it is set, which also brings in versions that no statement
      // defines.
      for (int n = static_cast<int>(random() % 3); n > 0; --n) {
        const std::int64_t v = 1 + static_cast<std::int64_t>(random() % 3);
        middles.push_back(quit(assign(v, plus(read(1 + random() % 3), constant(1)))));
      }
      return middles;
    };
    std::vector<Middle> entry{enter({})};
    for (const auto& m : assignments())
      entry.push_back(m);
    // `next` is the label at which the following shape starts. A shape takes three labels and
    // continues at the fourth: one starting at 2 uses 2, 3 and 4 and leads to 5.
    std::int64_t next = 2;
    const int shapes = 1 + static_cast<int>(random() % 4);
    blocks.push_back(block(1, entry, jump(next)));
    for (int i = 0; i < shapes; ++i) {
      const std::int64_t head = next;
      // A diamond: both branches go on to head + 3, so versions meet at the start of the next
      // shape or in the closing block.
      if (random() % 2) {
        blocks.push_back(block(head, assignments(), branch(head + 1, head + 2)));
        blocks.push_back(block(head + 1, assignments(), jump(head + 3)));
        blocks.push_back(block(head + 2, assignments(), jump(head + 3)));
        next = head + 3;
      } else {
        // A loop: head + 1 jumps back to the head, where its versions meet those from before the
        // loop, and head + 2 leaves it.
        blocks.push_back(block(head, assignments(), branch(head + 1, head + 2)));
        blocks.push_back(block(head + 1, assignments(), jump(head)));
        blocks.push_back(block(head + 2, assignments(), jump(head + 3)));
        next = head + 3;
      }
    }
    // The last shape already jumps to `next`, so this block must carry that label to close the
    // graph.
    blocks.push_back(block(next, {ret(read(1))}, exitNode()));
    // No identifiers are listed because only their uniqueness is checked, not their numbers.
    const auto result = convert(functionOf(graphOf(1, blocks), {}), {}, {});
    std::map<VarIdentSSA, int> definitions;
    for (const auto& [label, b] : result.graph.graph)
      for (const auto& m : b.middles) {
        // Only phis and stores are counted; the Enter has no pairs and so defines nothing. A
        // store's target is dereferenced without a check because `assign` always stores straight
        // to a variable.
        if (const auto* phi = std::get_if<Phi>(&m))
          ++definitions[phi->defined];
        else if (const auto* q = std::get_if<QuitExpr<Ctx, SSAT>>(&m))
          if (const auto store = matchStore(q->tree))
            ++definitions[std::get<2>(*matchRefVar(std::get<1>(*store)))];
      }
    // Versions made for undefined reads have no definition and never enter the map, so they can't
    // fail this check.
    for (const auto& [ident, count] : definitions)
      EXPECT_EQ(count, 1) << "round " << round << " identifier " << ident.ssaKey;
  }
}

} // namespace
} // namespace vornale::translator::compiler::il::single_assignment_form_test
