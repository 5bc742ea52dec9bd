/*
 * Checks the variable interference analysis from its small steps up to the whole pass. The first
 * tests feed hand-built trees and blocks to the scan that turns statements into read counts and
 * chains of Def and Use events. Later ones replay such chains backwards, join facts in the
 * lattice, query the resulting graph and run varAnalysis on complete functions. The last groups
 * convert plain functions to single assignment form, remove the phis, and compare the results with
 * fixed summaries, a Graphviz drawing and a brute-force computation. Most tests share one variable
 * table, in which identifiers 9 and 12 are the variables that are not automatic.
 */
#include "translator/compiler/analysis/var_interference.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/analysis/dominator.hpp"
#include "translator/compiler/analysis/var_interference_test_support.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/graphviz_test_support.hpp"
#include "translator/compiler/il/single_assignment_form.hpp"
#include "translator/compiler/il/single_assignment_form_test_support.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/il/structured_function_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::analysis::var_interference_analysis_test {
namespace {

namespace sg = il::statement_graph_test;
using sg::AttrSSA;
using sg::Ctx;
using type_test::intType;
using type_test::pointerTo;
using S = il::VarIdentSSA;
using TS = il::Tree<AttrSSA>;
using NS = il::Node<Ctx, S, TS>;
using MiddleS = il::MiddleNode<Ctx, S, TS>;
using LastS = il::LastNode<Ctx, TS>;
using CfgS = GenCFG<NS>;
using SSAFunction = Function<CfgS, il::VariablesSSA, int, int, cg::test_targets::PairReg>;
using Chain = std::vector<DefUse<S>>;
using Counts = std::map<S, std::int64_t>;
using Keys = std::set<S>;
using var_analysis_test::assign;
using var_analysis_test::at;
using var_analysis_test::block;
using var_analysis_test::branch;
using var_analysis_test::bruteForce;
using var_analysis_test::BruteForce;
using var_analysis_test::constant;
using var_analysis_test::enter;
using var_analysis_test::exitNode;
using var_analysis_test::graphOf;
using var_analysis_test::jump;
using var_analysis_test::plus;
using var_analysis_test::quit;
using var_analysis_test::read;
using var_analysis_test::ref;
using var_analysis_test::ret;
using var_analysis_test::store;
using var_analysis_test::v;

// Shorthands that let an expected chain be written in the order the events happen, such as
// {use(1), def(2)} for a copy of 1 into 2.
Def<S> def(std::int64_t n) { return {v(n)}; }
Use<S> use(std::int64_t n) { return {v(n)}; }

// Identifier n is a version of the plain variable n, except 21 to 23, the
// versions of plain variable 1. The plain variables 9 and 12 have a linker
// symbol: they are not automatic.
il::VariablesSSA table() {
  // Identifiers outside 1 to 12 and 21 to 23 are not in the table. Tests use 99 as a variable
  // without versions, so adding it here would change what they check.
  il::VariableTable plain;
  for (std::int64_t n = 1; n <= 12; ++n) {
    std::optional<common::Symbol> symbol;
    // The symbol alone sets these two apart; type, storage and the remaining fields are the same
    // for all twelve variables.
    if (n == 9 || n == 12)
      symbol = common::intern("g" + std::to_string(n));
    plain.emplace(il::VarIdent{n}, il::Variable{"v" + std::to_string(n),
                                                symbol,
                                                intType,
                                                Local{},
                                                false,
                                                {},
                                                common::Pos<>{"f.c", 1, 1}});
  }
  il::VarIdentSSAMap<il::VarIdent> versions;
  for (std::int64_t n = 1; n <= 12; ++n)
    versions.emplace(v(n), il::VarIdent{n});
  // Three extra versions give plain variable 1 four in total, so a test can take one away as a
  // parameter source and still see the others returned.
  for (std::int64_t n = 21; n <= 23; ++n)
    versions.emplace(v(n), il::VarIdent{1});
  return il::newVariablesSSA(plain, versions);
}

// Fills in just the graph and the variables; the remaining fields keep their value-initialised
// state. The variables come from table(), so a graph passed here should use identifiers that
// table() knows.
SSAFunction functionOf(CfgS cfg) {
  SSAFunction f{};
  f._funCFG = std::move(cfg);
  f._functionVariables = table();
  return f;
}

// A scan walks a block from its end to its start and appends as it goes, so the stored chain is
// backwards. Reading it in reverse gives program order: events added by a test come out before the
// use(8) that laterEvents() put there first.
Chain chainOf(const BlockScan& scan) {
  return {scan.reversedChain.rbegin(), scan.reversedChain.rend()};
}

// A scan whose chain already holds the events of later statements.
BlockScan laterEvents() { return BlockScan{{}, {}, {Use<S>{v(8)}}}; }

// --- Parameters and address-taken variables ----------------------------------------------

TEST(VarAnalysisParameters, TheAddressTakenSetOmitsParameterSourcesAndAsksForThemLate) {
  // The parameter keys are passed as a callback, not as a set, because computing them can fail.
  // The test pins down when that callback may run.
  const auto vars = table();
  // Fails the test as soon as it is called, which proves that the keys are not computed when no
  // version could be taken out of the result.
  const auto mustNotAsk = [] {
    ADD_FAILURE() << "the parameters were asked for";
    return il::VarIdentSSASet{};
  };
  // Two ways to have no candidates: an empty address-taken set, and variable 99, which has no
  // version in the table.
  EXPECT_TRUE(addressTakenSSA({}, vars, mustNotAsk).empty());
  EXPECT_TRUE(addressTakenSSA({il::VarIdent{99}}, vars, mustNotAsk).empty());
  // Plain variable 1 has the versions 1 and 21 to 23; 21 is a source.
  EXPECT_EQ(addressTakenSSA({il::VarIdent{1}}, vars, [] { return il::VarIdentSSASet{v(21)}; }),
            (Keys{v(1), v(22), v(23)}));

  // The entry block starts with a return where an Enter node is expected, so asking for its
  // parameters raises an internal error. Variable 99 has no versions and the error stays away;
  // variable 2 has one, which forces the callback and brings the error out.
  const CfgS noEnter = graphOf(1, {block(1, {ret(read(2))}, exitNode())});
  const auto parameterKeys = [&] { return entryParamKeys(entryParams(noEnter)); };
  EXPECT_TRUE(addressTakenSSA({il::VarIdent{99}}, vars, parameterKeys).empty());
  type_test::expectInternalError(
      [&] { addressTakenSSA({il::VarIdent{2}}, vars, parameterKeys); },
      "internal error: Translator/Compiler/Analysis/VarInterference:377:5-35: Irrefutable "
      "pattern failed for pattern Enter _ params");
  // Two copies from the same source give one key, and the targets 2 and 3 do not appear.
  EXPECT_EQ(entryParamKeys({{v(1), v(2)}, {v(1), v(3)}}), Keys{v(1)});
}

// --- The block scan --------------------------------------------------------------------

TEST(VarAnalysisBlockScan, ReadsCountEveryReferenceAndChainOnlyAutomaticOnes) {
  // The plain tree walk comes first: it lists variables left to right, and the chains expected
  // below rely on that order.
  const auto vars = table();
  EXPECT_EQ(treeVariables(plus(read(1), read(2))), (std::vector<S>{v(1), v(2)}));

  // Both reads of the same variable are kept as separate events and both are counted, so the count
  // is 2 and not a mere mark that the variable is read.
  BlockScan twice = laterEvents();
  recordUses(vars, twice, plus(read(1), read(1)));
  EXPECT_EQ(chainOf(twice), (Chain{use(1), use(1), use(8)}));
  EXPECT_EQ(twice.useCount, (Counts{{v(1), 2}}));

  // Variable 9 has a symbol. Its read is counted and it joins the set of seen variables, but it
  // adds no event to the chain, so it takes no part in liveness.
  BlockScan global = laterEvents();
  recordUses(vars, global, read(9));
  EXPECT_EQ(chainOf(global), (Chain{use(8)}));
  EXPECT_EQ(global.useCount, (Counts{{v(9), 1}}));
  EXPECT_EQ(global.variables, Keys{v(9)});
}

// The definition is appended to the reversed chain first, then the trees in the order given. In
// program order this puts the last tree in front: for trees reading 2 and 3 the chain is use(3),
// use(2), def(1). Reads inside a single tree keep their left-to-right order instead.
TEST(VarAnalysisBlockScan, ADefinitionReadsItsTreesLastFirstThenDefines) {
  const auto vars = table();
  struct Case {
    std::string name;
    std::int64_t defined;
    std::vector<TS> trees;
    Chain chain;
    Counts counts;
  };
  // When a tree reads the variable being defined, the Use must stand before the Def. Walking
  // backwards, the Def ends the life of the new value and the Use then makes the old one live; the
  // other order would lose the old value.
  const std::vector<Case> cases = {
      {"no trees", 1, {}, {def(1), use(8)}, {}},
      {"two trees",
       1,
       {read(2), read(3)},
       {use(3), use(2), def(1), use(8)},
       {{v(2), 1}, {v(3), 1}}},
      {"a tree reading the variable", 1, {read(1)}, {use(1), def(1), use(8)}, {{v(1), 1}}},
      {"a variable with a symbol", 9, {}, {use(8)}, {}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh scan, so counts do not add up across cases and use(8) shows that
    // events already present stay behind the new ones.
    BlockScan scan = laterEvents();
    recordDefinition(vars, scan, v(c.defined), c.trees);
    EXPECT_EQ(chainOf(scan), c.chain) << c.name;
    EXPECT_EQ(scan.useCount, c.counts) << c.name;
    // Checked for variable 9 as well: a definition that leaves no event in the chain still records
    // that the variable occurs.
    EXPECT_TRUE(scan.variables.contains(v(c.defined))) << c.name;
  }
}

TEST(VarAnalysisBlockScan, TheExitReadsTheAutomaticAddressTakenVariablesAscending) {
  // The given set holds 3, 7 and 12. Variable 12 has a symbol and is dropped; the other two come
  // out in ascending order.
  const SSABlockInfo exit = exitUses(table(), {v(7), v(3), v(12)});
  EXPECT_EQ(exit, (SSABlockInfo{{}, {use(3), use(7)}}));
  // The exit node hands over the reads prepared by exitUses. They keep variables live but are not
  // counted as usages, hence the empty counts.
  const BlockScan fromExit = lastNodeUses<Ctx, AttrSSA>(table(), exit, {}, exitNode());
  EXPECT_EQ(chainOf(fromExit), (Chain{use(3), use(7)}));
  EXPECT_TRUE(fromExit.useCount.empty());
  // A branch contributes the reads of its condition, counted as usual, and none of the exit reads.
  // The plain jump below contributes nothing.
  const BlockScan fromCondition =
      lastNodeUses<Ctx, AttrSSA>(table(), exit, {}, branch(plus(read(1), read(1)), 2, 3));
  EXPECT_EQ(chainOf(fromCondition), (Chain{use(1), use(1)}));
  EXPECT_EQ(fromCondition.useCount, (Counts{{v(1), 2}}));
  EXPECT_TRUE(chainOf(lastNodeUses<Ctx, AttrSSA>(table(), exit, {}, jump(2))).empty());
}

// Copies are laid out one after another, each as the Use of its source followed by the Def of its
// target. They are not one parallel step with all the reads in front.
TEST(VarAnalysisBlockScan, ParameterCopiesReadTheirSourcesAndDefineTheirTargets) {
  struct Case {
    std::string name;
    ParameterPairs pairs;
    Chain chain;
    Counts counts;
  };
  // Source and target are judged separately. With the pair (9, 2), the read of 9 is counted but
  // not chained, while the definition of 2 is chained. One source used by two pairs is counted
  // twice.
  const std::vector<Case> cases = {
      {"a source with a symbol, an automatic target",
       {{v(9), v(2)}},
       {def(2), use(8)},
       {{v(9), 1}}},
      {"neither automatic", {{v(9), v(12)}}, {use(8)}, {{v(9), 1}}},
      {"one source twice",
       {{v(1), v(2)}, {v(1), v(3)}},
       {use(1), def(2), use(1), def(3), use(8)},
       {{v(1), 2}}},
      {"a copy into itself", {{v(1), v(1)}}, {use(1), def(1), use(8)}, {{v(1), 1}}},
      {"no pairs", {}, {use(8)}, {}},
  };
  for (const auto& c : cases) {
    BlockScan scan = laterEvents();
    recordParameterCopies(table(), scan, c.pairs);
    EXPECT_EQ(chainOf(scan), c.chain) << c.name;
    EXPECT_EQ(scan.useCount, c.counts) << c.name;
    // Both ends of a pair are recorded as seen, even where neither is automatic and the chain
    // stays as it was.
    for (const auto& [s, t] : c.pairs)
      EXPECT_TRUE(scan.variables.contains(s) && scan.variables.contains(t)) << c.name;
  }
}

// Builds a call of the function f whose hidden marker and arguments the caller picks, so tests can
// vary just the two things that decide whether the first argument is a definition.
TS callWith(il::Hidden hidden, std::vector<TS> arguments) {
  return il::pattern::Call<AttrSSA>(intType, hidden, std::nullopt,
                                    il::pattern::RefFun<AttrSSA>(intType, sg::Function{"f"}),
                                    std::move(arguments));
}

TEST(VarAnalysisBlockScan, StatementsThatDefineInOtherWays) {
  const auto vars = table();
  // Scans a single tree as a statement, starting from a chain that holds use(8). The expected
  // chains below therefore end with that event.
  const auto scanned = [&](TS tree) {
    BlockScan scan = laterEvents();
    recordStatement(vars, scan, tree);
    return scan;
  };
  // Outputs given as plain variable references are definitions, and they appear in the order they
  // are listed.
  const auto assembly = il::pattern::InlineAssembly<AttrSSA>(
      intType, false, "nop", {{"=r", "", ref(1)}, {"=r", "", ref(2)}}, {}, {});
  EXPECT_EQ(chainOf(scanned(assembly)), (Chain{def(1), def(2), use(8)}));

  // With this marker the call writes its result to the variable that its first argument refers to.
  // The reference to 1 therefore becomes a Def and adds no count.
  const il::HasHidden hidden{il::HiddenVariant::TempHidden};
  const BlockScan call = scanned(callWith(hidden, {ref(1)}));
  EXPECT_EQ(chainOf(call), (Chain{def(1), use(8)}));
  EXPECT_TRUE(call.useCount.empty());
  EXPECT_TRUE(call.variables.contains(v(1)));
  // Both conditions are needed for a match: without the marker, or with a value loaded from the
  // variable in place of a reference to it, the call is not taken as a definition.
  EXPECT_FALSE(matchHiddenResultCall(callWith(il::NoHidden{}, {ref(1)})));
  EXPECT_FALSE(matchHiddenResultCall(callWith(hidden, {read(1)})));

  // The reads of the stored value come before the Def of the destination, so a variable read for
  // the last time here is already dead when the walk back has passed the Use.
  const BlockScan sum = scanned(store(ref(1), plus(read(2), read(3))));
  EXPECT_EQ(chainOf(sum), (Chain{use(2), use(3), def(1), use(8)}));
  EXPECT_EQ(sum.useCount, (Counts{{v(2), 1}, {v(3), 1}}));

  // Read as a whole: a store into an element or a field of a variable (the
  // rest of it stays live), a store through a pointer, a store of another
  // annotation.
  const TS element = il::pattern::AddPtr<AttrSSA>(
      pointerTo(intType), std::nullopt, il::pattern::Decay<AttrSSA>(pointerTo(intType), ref(4)),
      read(6));
  // The destination is read before the stored value: the array 4, its index 6, then the value 5.
  // Were 4 a Def here, the walk back would end its life, although its other elements may still be
  // needed from earlier stores.
  EXPECT_EQ(chainOf(scanned(store(element, read(5)))), (Chain{use(4), use(6), use(5), use(8)}));
  const TS field = il::pattern::FieldAccess<AttrSSA>(pointerTo(intType), ref(4), 2, false);
  EXPECT_EQ(chainOf(scanned(store(field, read(5)))), (Chain{use(4), use(5), use(8)}));
  // A bare decay with no offset still names the variable itself, so this store counts as a
  // definition, unlike the element store above it.
  const TS decayed = il::pattern::Decay<AttrSSA>(pointerTo(intType), ref(4));
  EXPECT_EQ(chainOf(scanned(store(decayed, read(5)))), (Chain{use(5), def(4), use(8)}));
  // Here the destination is the value held in 4, used as an address. Variable 4 is read and keeps
  // its value.
  EXPECT_EQ(chainOf(scanned(store(read(4), read(5)))), (Chain{use(4), use(5), use(8)}));
  const TS other{il::Binary<AttrSSA>{il::NodeLabel::Store, il::QT2<QualType>{intType, intType},
                                     ref(4), read(5)}};
  EXPECT_EQ(chainOf(scanned(other)), (Chain{use(4), use(5), use(8)}));

  // An output reached through the value of a variable is not a variable reference, and the scan
  // raises an internal error rather than treating it as a read.
  const auto dereferenced =
      il::pattern::InlineAssembly<AttrSSA>(intType, false, "nop", {{"=r", "", read(1)}}, {}, {});
  type_test::expectInternalError([&] { scanned(dereferenced); },
                                 "internal error: inline assembly output is not a variable");
}

TEST(VarAnalysisBlockScan, BlocksAreSummarisedInProgramOrder) {
  // Block 1 covers each source of events in one chain: the parameter copy from 21 to 22, the
  // assignment, the return and the exit read. Blocks 2 and 3 have no middle nodes, which leaves
  // just what their last nodes add.
  const CfgS cfg = graphOf(
      1, {block(1, {enter({{21, 22}}), assign(2, plus(read(22), constant(1))), ret(read(2))},
                exitNode()),
          block(2, {}, jump(1)), block(3, {}, exitNode())});
  const auto [variables, infos] = collectBlockInfos<Ctx, AttrSSA>(cfg, table(), {v(7)});
  // Variable 7 is missing although the chains read it: the reads at the exit come from the
  // address-taken set and do not mark a variable as seen.
  EXPECT_EQ(variables, (Keys{v(2), v(21), v(22)}));
  EXPECT_EQ(common::show(infos.at(sg::L(1))),
            "BlockInfo {_useCount = fromList [(varIdentSSA #2,1),(varIdentSSA #21,1),"
            "(varIdentSSA #22,1)], _defUseChain = [Use varIdentSSA #21,Def varIdentSSA #22,"
            "Use varIdentSSA #22,Def varIdentSSA #2,Use varIdentSSA #2,Use varIdentSSA #7]}");
  // A block without events still has an entry in the result, an empty one.
  EXPECT_EQ(infos.at(sg::L(2)), SSABlockInfo{});
  EXPECT_EQ(infos.at(sg::L(3)), (SSABlockInfo{{}, {use(7)}}));

  // The scan has no case for phi nodes, so phis must be eliminated before a graph reaches it.
  const CfgS withPhi =
      graphOf(1, {block(1, {enter({}), il::Phi{v(1), {{sg::L(1), v(2)}}}}, exitNode())});
  type_test::expectInternalError([&] { collectBlockInfos<Ctx, AttrSSA>(withPhi, table(), {}); },
                                 "internal error: var interference unexpected node type");
}

// --- Counts ---------------------------------------------------------------------------

TEST(VarAnalysisCounts, TotalsPerBlockAndUnreadParameterCopies) {
  // Wraps counts for blocks 1 and 2 with empty chains. The totals are worked out from the counts
  // and the parameter pairs.
  const auto infosOf = [](Counts entry, Counts other) {
    return BlockInfos{{sg::L(1), {std::move(entry), {}}}, {sg::L(2), {std::move(other), {}}}};
  };
  // Without parameter pairs the totals are plain sums, 2 + 1 = 3 for variable 1, and each block
  // keeps its own figures.
  const UsageCounts plain = countUsages(sg::L(1), {}, infosOf({{v(1), 2}}, {{v(1), 1}}));
  EXPECT_EQ(plain.usageCount, (Counts{{v(1), 3}}));
  EXPECT_EQ(plain.usageCountBlock.at(sg::L(1)), (Counts{{v(1), 2}}));
  EXPECT_EQ(plain.usageCountBlock.at(sg::L(2)), (Counts{{v(1), 1}}));

  // The target 2 is read in block 2, so the parameter copy is needed and the count that it gives
  // to its source 1 stays.
  const UsageCounts read = countUsages(sg::L(1), {{v(1), v(2)}}, infosOf({{v(1), 1}}, {{v(2), 1}}));
  EXPECT_EQ(read.usageCount, (Counts{{v(1), 1}, {v(2), 1}}));
  // Nothing reads the target 2, so the copy counts for nothing. Its source 1 leaves the totals and
  // the counts of the entry block, while block 2 keeps its own figure of 4.
  const UsageCounts unread =
      countUsages(sg::L(1), {{v(1), v(2)}}, infosOf({{v(1), 1}}, {{v(1), 4}}));
  EXPECT_TRUE(unread.usageCount.empty());
  EXPECT_TRUE(unread.usageCountBlock.at(sg::L(1)).empty());
  EXPECT_EQ(unread.usageCountBlock.at(sg::L(2)), (Counts{{v(1), 4}}));

  // t1 = s2: the second pair goes first and takes s2, then the first s1.
  const UsageCounts chained =
      countUsages(sg::L(1), {{v(1), v(2)}, {v(2), v(3)}}, infosOf({{v(1), 1}, {v(2), 1}}, {}));
  // The order of the pairs matters. Variable 3 is unread, which removes the count of 2; only then
  // does 2 look unread, which removes the count of 1. Taken first to last, the count of 2 would
  // still be there when the first pair is checked, and 1 would stay.
  EXPECT_TRUE(chained.usageCount.empty());
}

// --- The transfer, the lattice and the queries ------------------------------------------

TEST(VarAnalysisTransfer, TheChainReplayedBackwards) {
  using Graph = InterferenceGraph<S>;
  struct Case {
    std::string name;
    Chain chain;
    SSAFacts atEnd;
    SSAFacts atStart;
  };
  // The starting facts hold an edge between 6 and 7 that has nothing to do with most cases. It
  // shows that the transfer passes on edges it did not find itself.
  const SSAFacts end{{v(5)}, {{v(6), {v(7)}}}};
  // In "use then define" the Def comes first on the way back: 1 is linked with the live 5 in both
  // directions. The Use then makes 1 live, giving {1, 5}. In "define then use" 1 is live but
  // alone, so the Def removes it and leaves no entry, not even an empty one, in the graph.
  const std::vector<Case> cases = {
      {"an empty chain", {}, end, end},
      {"use then define",
       {use(1), def(1)},
       end,
       SSAFacts{{v(1), v(5)}, Graph{{v(1), {v(5)}}, {v(5), {v(1)}}, {v(6), {v(7)}}}}},
      {"define then use", {def(1), use(1)}, SSAFacts{{v(1)}, {}}, SSAFacts{{}, {}}},
      {"nothing live after the definition", {def(1)}, SSAFacts{}, SSAFacts{}},
      // An array or a struct keeps one version for all its definitions:
      // the edge (6, 7) that a later definition of 6 found stays.
      {"a definition adds to the entry",
       {def(6)},
       end,
       SSAFacts{{v(5)}, Graph{{v(5), {v(6)}}, {v(6), {v(5), v(7)}}}}},
  };
  for (const auto& c : cases) {
    const BlockInfos infos{{sg::L(1), {{}, c.chain}}};
    EXPECT_EQ(blockTransfer(infos, sg::L(1), c.atEnd), c.atStart) << c.name;
  }
  // A label without a block summary is an internal error, not an empty chain, so summaries must be
  // collected for a block before its transfer runs.
  type_test::expectInternalError(
      [] { blockTransfer({}, sg::L(1), SSAFacts{}); },
      "internal error: Translator/Compiler/Analysis/VarInterference:471:9-41: Irrefutable "
      "pattern failed for pattern Just info");
}

TEST(VarAnalysisTransfer, TheLatticeChangesOnlyWhenTheLiveSetGrows) {
  const auto lattice = interferenceLattice();
  EXPECT_EQ(lattice.name, "Variables interference graph");
  const SSAFacts some{{v(1)}, {{v(1), {v(2)}}}};
  // The second argument is the fact already held and the third the one arriving. Joining the empty
  // fact into something known leaves it as it was; the opposite direction two lines on reports a
  // change.
  const auto bottomIn = lattice.join(sg::L(1), some, emptyFacts<S>);
  EXPECT_FALSE(bottomIn.changed);
  EXPECT_EQ(bottomIn.fact, some);
  EXPECT_TRUE(lattice.join(sg::L(1), emptyFacts<S>, some).changed);
  // Both live sets are {1}, so no change is reported, yet the edges are merged: 1 ends up with 2
  // and 3. Callers must therefore use the joined fact even when changed is false.
  const auto maps = lattice.join(sg::L(1), some, SSAFacts{{v(1)}, {{v(1), {v(3)}}}});
  EXPECT_FALSE(maps.changed);
  EXPECT_EQ(maps.fact, (SSAFacts{{v(1)}, {{v(1), {v(2), v(3)}}}}));

  // There is no entry for label 4. A jump to it yields the empty fact instead of an error, as does
  // the exit, which has no successor.
  const FactBase<SSAFacts> facts{{sg::L(2), SSAFacts{{v(1), v(2)}, {}}},
                                 {sg::L(3), SSAFacts{{v(3)}, {}}}};
  EXPECT_EQ((lastNodeFacts<Ctx, TS>(jump(4), facts)), emptyFacts<S>);
  EXPECT_EQ((lastNodeFacts<Ctx, TS>(exitNode(), facts)), emptyFacts<S>);
  // A branch takes the union of what is live at its two targets: {1, 2} from block 2 and {3} from
  // block 3.
  EXPECT_EQ((lastNodeFacts<Ctx, TS>(branch(constant(1), 2, 3), facts))._alive,
            (Keys{v(1), v(2), v(3)}));
}

TEST(VarAnalysisQueries, PairsAreNormalisedAndQueriesSymmetric) {
  using Graph = InterferenceGraph<S>;
  // The graph stores the edge under 3, but the pair puts the smaller identifier first, giving (-1,
  // 3). An edge stored under both ends thus becomes one pair.
  EXPECT_EQ(interferencePairs(Graph{{v(3), {v(-1)}}}), (std::set<std::pair<S, S>>{{v(-1), v(3)}}));
  // This graph holds the edge under 1 alone. The queries must look under both variables, or the
  // answer would depend on the argument order.
  const auto queries = interferenceQueries(Graph{{v(1), {v(2)}}});
  EXPECT_FALSE(queries.interfers(v(1), v(1)));
  EXPECT_TRUE(queries.interfers(v(1), v(2)));
  EXPECT_TRUE(queries.interfers(v(2), v(1)));
  struct Case {
    std::string name;
    S x;
    std::vector<S> ys;
    Keys expected;
  };
  // The result holds the candidates that do not interfere with x. It is a set, so a repeated
  // candidate appears once; x itself and variables absent from the graph pass. In the last case 1
  // is rejected for 2 even though 2 has no entry of its own.
  const std::vector<Case> cases = {
      {"no candidates", v(1), {}, {}},
      {"the variable itself", v(1), {v(1)}, {v(1)}},
      {"a repeated candidate", v(1), {v(3), v(3)}, {v(3)}},
      {"a candidate the map does not know", v(1), {v(9)}, {v(9)}},
      {"an edge under the candidate's entry only", v(2), {v(1), v(3)}, {v(3)}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(queries.sharables(c.x, c.ys), c.expected) << c.name;
}

// --- The whole analysis ---------------------------------------------------------------

TEST(VarAnalysis, OneBlockAndUnreachableBlocks) {
  const SSAFunction f = functionOf(graphOf(
      1,
      {block(1, {enter({}), assign(1, constant(1)), assign(2, read(1)), ret(read(2))}, exitNode()),
       block(5, {assign(3, constant(1)), assign(4, read(3))}, jump(1))}));
  // Block 5 jumps to block 1, but nothing leads to block 5, so it cannot be reached from the
  // entry.
  const auto info = varAnalysis({}, f);
  // The unreachable block has no live-entry set, though it has an empty live-exit set. Code that
  // looks up a live-entry set by label has to allow for the missing one.
  EXPECT_EQ(info.liveEntryBlock, (LiveSets<S>{{sg::L(1), {}}}));
  EXPECT_EQ(info.liveExitBlock, (LiveSets<S>{{sg::L(1), {}}, {sg::L(5), {}}}));
  EXPECT_FALSE(info.interfers(v(3), v(4)));
  EXPECT_TRUE(info.interferenceGraph.empty());
  // Counts and the set of automatic variables come from the scan, which covers unreachable blocks
  // too: 3 is counted and 4 is listed even though block 5 is absent from the live-entry sets.
  EXPECT_EQ(info.usageCount, (Counts{{v(1), 1}, {v(2), 1}, {v(3), 1}}));
  EXPECT_EQ(info.allAutos, (Keys{v(1), v(2), v(3), v(4)}));
}

TEST(VarAnalysis, AnAddressTakenVariableLivesToTheExit) {
  // 6 is address-taken: defined first, it is live at the exit and
  // interferes with 2 and 3, defined after it; 2 dies at its read.
  const SSAFunction f = functionOf(
      graphOf(1, {block(1, {enter({}), assign(6, constant(1)), assign(2, constant(2))}, jump(2)),
                  block(2, {assign(3, read(2)), ret(read(3))}, exitNode())}));
  // Going back through block 2, the exit read makes 6 live. The definition of 3 then meets it and
  // gives the edge (3, 6), and the read of 2 leaves {2, 6} live at the block's start. In block 1
  // the definition of 2 gives the edge (2, 6) in the same way.
  const auto info = varAnalysis({il::VarIdent{6}}, f);
  EXPECT_EQ(info.addressTakenSetSSA, Keys{v(6)});
  EXPECT_EQ(info.liveEntryBlock.at(sg::L(2)), (Keys{v(2), v(6)}));
  EXPECT_EQ(info.liveExitBlock.at(sg::L(1)), (Keys{v(2), v(6)}));
  EXPECT_TRUE(info.interfers(v(6), v(2)));
  EXPECT_TRUE(info.interfers(v(6), v(3)));
  // Variable 2 is read for the last time in the statement that defines 3. Walking back, the Def of
  // 3 is handled before that read, so 2 is not yet live and the two may share a place.
  EXPECT_FALSE(info.interfers(v(2), v(3)));
}

// The loop's edge (3, 2) comes in either visiting order.
TEST(VarAnalysis, AnEdgeFoundOnlyOnALaterVisitOfALoopIsKept) {
  // The lattice reports a change when the live set grows, not when an edge is added. An edge that
  // turns up without such growth triggers no further visit, so it has to reach the final graph
  // some other way, whichever arm is walked first.
  for (const bool swapped : {false, true}) {
    const auto info = varAnalysis({}, functionOf(var_analysis_test::lostEdgeLoop(swapped)));
    EXPECT_TRUE(info.interfers(v(3), v(2))) << (swapped ? "swapped" : "in order");
  }
}

// --- Summaries of converted functions -------------------------------------------------

// Small bodies over plain variables, converted to single assignment form
// (identifiers from 100 up) and taken out of phi form.

sg::T pRef(std::int64_t n) {
  // The helpers starting with p build trees over plain variables, the input of the conversion,
  // whereas the ones imported above build trees over versions.
  return il::pattern::RefVar<sg::Attr>(pointerTo(intType), il::noRefIdent, il::VarIdent{n}, {});
}
sg::T pRead(std::int64_t n) { return il::pattern::Deref<sg::Attr>(intType, pRef(n)); }
sg::T pConstant(std::int64_t n) {
  return il::pattern::LoadConst<sg::Attr>(intType, expr::Value{n});
}
sg::Middle pAssign(std::int64_t n, sg::T value) {
  return il::QuitExpr<Ctx, sg::T>{at,
                                  il::pattern::Store<sg::Attr>(intType, pRef(n), std::move(value))};
}
sg::Middle pRet(sg::T tree) { return il::Return<Ctx, sg::T>{at, std::move(tree)}; }
// The copy names the same plain variable on both sides. The conversion gives each side its own
// version, which is why the summaries below begin with Use #100 and Def #101.
sg::Middle enterWith(std::int64_t parameter) {
  return il::Enter<Ctx, il::VarIdent>{at, {{il::VarIdent{parameter}, il::VarIdent{parameter}}}};
}

// The summary of every block, one line each.
std::string summaries(const sg::Cfg& cfg, const il::VarIdentSet& addressTaken) {
  using PlainFunction = Function<sg::Cfg, il::VariableTable, int, int, cg::test_targets::PairReg>;
  // Only the fields that the conversion needs for these bodies are set. Variable 1 is the
  // parameter, so a body given to this helper should enter with 1.
  PlainFunction f{};
  f._funCFG = cfg;
  f._functionVariables = il::structured_function_test::integerVariables(9, 9);
  f._funParamVars = {il::VarIdent{1}};
  // The conversion takes the dominance frontier, the dominance tree and the liveness of the plain
  // function, so these are computed on the graph as it is before any renaming.
  const auto relations = allDominanceRelations(cfg);
  const auto converted = il::singleAssignmentForm({}, f, relations.frontier, relations.tree,
                                                  varLive({}, f), Supply::from(100));
  // Must come before collectBlockInfos, which rejects phi nodes. Eliminating them turns each phi
  // into copies at the ends of the preceding blocks, and those copies show up in the summaries.
  const CfgS ssa = converted.eliminatePhis(converted.graph).first;
  // The set is built from the converted variables because one plain variable may have several
  // versions. Versions that are sources of the parameter copies in the entry block are left out.
  const auto addressTakenSet = addressTakenSSA(addressTaken, converted.variables,
                                               [&] { return entryParamKeys(entryParams(ssa)); });
  const auto infos =
      collectBlockInfos<Ctx, AttrSSA>(ssa, converted.variables, addressTakenSet).second;
  std::string out;
  for (const auto& [label, info] : infos)
    out += common::show(label) + ": " + common::show(info) + "\n";
  return out;
}

TEST(VarAnalysisSummaries, OfConvertedFunctions) {
  using sg::block;
  using sg::jump;
  struct Case {
    std::string name;
    sg::Cfg cfg;
    il::VarIdentSet addressTaken;
    std::string expected;
  };
  // The sense is fixed to true: control goes to the first label when the condition holds and to
  // the second otherwise.
  const auto condJump = [](sg::T condition, std::int64_t to, std::int64_t otherwise) {
    return sg::Last{
        il::CondJump<Ctx, sg::T>{at, true, std::move(condition), sg::L(to), sg::L(otherwise)}};
  };
  // The identifiers in the expected text follow the order in which the conversion hands out
  // numbers from 100, so a change in its renaming order alters these strings. In "if and else",
  // blocks 2 and 3 end by copying #102 and #103 into #104, each copy adding one Use, one Def and
  // one count. In the address-taken case #102 has three Uses but a count of 2, as the read at the
  // exit is not counted, and the store to the global leaves no Def.
  auto cases = std::vector<Case>{
      // int f(int x) { int y = x + 1; return y; }
      {"straight line",
       sg::graphOf(1,
                   {block(1,
                          {enterWith(1),
                           pAssign(2, il::pattern::Add<sg::Attr>(intType, pRead(1), pConstant(1))),
                           pRet(pRead(2))},
                          sg::exitNode())}),
       {},
       "L1: BlockInfo {_useCount = fromList [(varIdentSSA #100,1),(varIdentSSA #101,1),"
       "(varIdentSSA #102,1)], _defUseChain = [Use varIdentSSA #100,Def varIdentSSA #101,"
       "Use varIdentSSA #101,Def varIdentSSA #102,Use varIdentSSA #102]}\n"},
      // int f(int x) { int y; if (x) y = 1; else y = 2; return y; }
      {"if and else",
       sg::graphOf(1, {block(1, {enterWith(1)}, condJump(pRead(1), 2, 3)),
                       block(2, {pAssign(2, pConstant(1))}, jump(4)),
                       block(3, {pAssign(2, pConstant(2))}, jump(4)),
                       block(4, {pRet(pRead(2))}, sg::exitNode())}),
       {},
       "L1: BlockInfo {_useCount = fromList [(varIdentSSA #100,1),(varIdentSSA #101,1)], "
       "_defUseChain = [Use varIdentSSA #100,Def varIdentSSA #101,Use varIdentSSA #101]}\n"
       "L2: BlockInfo {_useCount = fromList [(varIdentSSA #102,1)], _defUseChain = "
       "[Def varIdentSSA #102,Use varIdentSSA #102,Def varIdentSSA #104]}\n"
       "L3: BlockInfo {_useCount = fromList [(varIdentSSA #103,1)], _defUseChain = "
       "[Def varIdentSSA #103,Use varIdentSSA #103,Def varIdentSSA #104]}\n"
       "L4: BlockInfo {_useCount = fromList [(varIdentSSA #104,1)], _defUseChain = "
       "[Use varIdentSSA #104]}\n"},
      // int f(int n) { int s = 0; while (n) { s = s + n; n = n - 1; } return s; }
      {"while loop",
       sg::graphOf(1,
                   {block(1, {enterWith(1), pAssign(2, pConstant(0))}, jump(2)),
                    block(2, {}, condJump(pRead(1), 3, 4)),
                    block(3,
                          {pAssign(2, il::pattern::Add<sg::Attr>(intType, pRead(2), pRead(1))),
                           pAssign(1, il::pattern::Sub<sg::Attr>(intType, pRead(1), pConstant(1)))},
                          jump(2)),
                    block(4, {pRet(pRead(2))}, sg::exitNode())}),
       {},
       "L1: BlockInfo {_useCount = fromList [(varIdentSSA #100,1),(varIdentSSA #101,1),"
       "(varIdentSSA #102,1)], _defUseChain = [Use varIdentSSA #100,Def varIdentSSA #101,"
       "Def varIdentSSA #102,Use varIdentSSA #101,Def varIdentSSA #104,Use varIdentSSA #102,"
       "Def varIdentSSA #103]}\n"
       "L2: BlockInfo {_useCount = fromList [(varIdentSSA #104,1)], _defUseChain = "
       "[Use varIdentSSA #104]}\n"
       "L3: BlockInfo {_useCount = fromList [(varIdentSSA #103,1),(varIdentSSA #104,2),"
       "(varIdentSSA #105,1),(varIdentSSA #106,1)], _defUseChain = [Use varIdentSSA #103,"
       "Use varIdentSSA #104,Def varIdentSSA #105,Use varIdentSSA #104,Def varIdentSSA #106,"
       "Use varIdentSSA #106,Def varIdentSSA #104,Use varIdentSSA #105,Def varIdentSSA #103]}\n"
       "L4: BlockInfo {_useCount = fromList [(varIdentSSA #103,1)], _defUseChain = "
       "[Use varIdentSSA #103]}\n"},
      // int f(int x) { int y = 0; switch (x) { case 1: y = 5; break; default: y = 7; }
      // return y; }
      {"switch",
       sg::graphOf(1, {block(1, {enterWith(1), pAssign(2, pConstant(0))},
                             il::Switch<Ctx, sg::T>{
                                 at, pRead(1),
                                 addCaseLabel(sg::L(2), 1,
                                              addDefaultLabel(sg::L(3), newSwitchData(sg::L(4))))}),
                       block(2, {pAssign(2, pConstant(5))}, jump(4)),
                       block(3, {pAssign(2, pConstant(7))}, jump(4)),
                       block(4, {pRet(pRead(2))}, sg::exitNode())}),
       {},
       "L1: BlockInfo {_useCount = fromList [(varIdentSSA #100,1),(varIdentSSA #101,1)], "
       "_defUseChain = [Use varIdentSSA #100,Def varIdentSSA #101,Def varIdentSSA #102,"
       "Use varIdentSSA #101]}\n"
       "L2: BlockInfo {_useCount = fromList [(varIdentSSA #103,1)], _defUseChain = "
       "[Def varIdentSSA #103,Use varIdentSSA #103,Def varIdentSSA #105]}\n"
       "L3: BlockInfo {_useCount = fromList [(varIdentSSA #104,1)], _defUseChain = "
       "[Def varIdentSSA #104,Use varIdentSSA #104,Def varIdentSSA #105]}\n"
       "L4: BlockInfo {_useCount = fromList [(varIdentSSA #105,1)], _defUseChain = "
       "[Use varIdentSSA #105]}\n"},
      // int g; int f(int x) { int a; a = x; g = a; return a; } with &a taken
      {"an address-taken local and a global",
       sg::graphOf(
           1, {block(1, {enterWith(1), pAssign(2, pRead(1)), pAssign(9, pRead(2)), pRet(pRead(2))},
                     sg::exitNode())}),
       {il::VarIdent{2}},
       "L1: BlockInfo {_useCount = fromList [(varIdentSSA #100,1),(varIdentSSA #101,1),"
       "(varIdentSSA #102,2)], _defUseChain = [Use varIdentSSA #100,Def varIdentSSA #101,"
       "Use varIdentSSA #101,Def varIdentSSA #102,Use varIdentSSA #102,Use varIdentSSA #102,"
       "Use varIdentSSA #102]}\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(summaries(c.cfg, c.addressTaken), c.expected) << c.name;
}

// A random structured function in single assignment, its phis eliminated.
SSAFunction randomSingleAssignmentFunction(std::mt19937& random) {
  // The generator is taken by reference and moves on, so successive calls give different functions
  // while a fixed seed repeats the same series.
  const auto generated = il::structured_function_test::randomStructuredFunction(random);
  using PlainFunction = Function<sg::Cfg, il::VariableTable, int, int, cg::test_targets::PairReg>;
  PlainFunction plain{};
  plain._funCFG = generated.cfg;
  plain._functionVariables = generated.variables;
  plain._funParamVars = generated.parameters;
  // Same preparation as in summaries(): dominance and liveness of the plain function go in, and a
  // graph without phis comes out.
  const auto relations = allDominanceRelations(plain._funCFG);
  const auto converted = il::singleAssignmentForm({}, plain, relations.frontier, relations.tree,
                                                  varLive({}, plain), Supply::from(100));
  SSAFunction f{};
  f._funCFG = converted.eliminatePhis(converted.graph).first;
  // The table has to be the converted one: the graph now names versions, which the generated plain
  // variables do not describe.
  f._functionVariables = converted.variables;
  return f;
}

// The interference graph of a random function as a Graphviz graph: one
// vertex per variable, one edge per interfering pair.
TEST(VarAnalysisGraph, DrawsWithGraphviz) {
  // The seed is fixed, so the same function is drawn on each run. Another seed might give a
  // function without interference, which the assertion on the pairs below would refuse.
  std::mt19937 random(2922);
  const SSAFunction f = randomSingleAssignmentFunction(random);
  const auto info = varAnalysis({}, f);
  graphviz_test::Graph g;
  std::set<S> vertices;
  // Takes both the keys and their neighbours, so both ends of an edge are listed as vertices
  // whichever side stores it.
  for (const auto& [x, others] : info.interferenceGraph) {
    vertices.insert(x);
    vertices.insert(others.begin(), others.end());
  }
  for (const S x : vertices)
    g.vertices.push_back({common::show(x), common::show(x), "black"});
  // The pairs are normalised, so an edge stored under both of its ends is drawn once and the edge
  // count can be compared with the number of pairs.
  const auto pairs = interferencePairs(info.interferenceGraph);
  for (const auto& [a, b] : pairs)
    g.edges.push_back({common::show(a), common::show(b)});
  // Stops here when there is no edge, since a drawing of an empty graph would pass the checks
  // below without showing anything.
  ASSERT_FALSE(pairs.empty());
  const auto drawing = graphviz_test::drawWithDot(g);
  EXPECT_EQ(drawing.status, 0);
  EXPECT_EQ(drawing.vertices, vertices.size());
  EXPECT_EQ(drawing.edges, pairs.size());
}

// --- Against a brute-force computation over random functions ---------------------------

// Every conditional jump with its arms swapped and its sense turned: the
// same function, walked in another order.
CfgS swappedArms(CfgS cfg) {
  // The graph was passed by value, so the caller's copy keeps its order. Blocks ending in another
  // kind of last node are left as they are.
  for (auto& [label, b] : cfg.graph)
    if (auto* c = std::get_if<il::CondJump<Ctx, TS>>(&b.last)) {
      // Both changes belong together: "if c go to 2, else 3" becomes "if not c go to 3, else 2".
      // Doing just one of them would turn it into a different function.
      c->sense = !c->sense;
      std::swap(c->target, c->fallThrough);
    }
  return cfg;
}

TEST(VarAnalysisRandomFunctions, TheGraphIsTheBruteForceOneInEitherOrder) {
  // One generator serves all 200 rounds, both for the functions and for the choice of
  // address-taken variable. An extra draw anywhere shifts what the later rounds see.
  std::mt19937 random(2921);
  for (int round = 0; round < 200; ++round) {
    const SSAFunction f = randomSingleAssignmentFunction(random);
    // Now and then the local 3 has its address taken.
    const il::VarIdentSet addressTaken =
        random() % 3 == 0 ? il::VarIdentSet{il::VarIdent{3}} : il::VarIdentSet{};
    // The brute-force run receives the address-taken set that the analysis itself worked out, so
    // this comparison covers liveness and edges, not the making of that set.
    const auto info = varAnalysis(addressTaken, f);
    const BruteForce expected =
        bruteForce(f._funCFG, f._functionVariables, info.addressTakenSetSSA);
    // With the fixed seed, the round number is enough to find a failing function again.
    const std::string where = "round " + std::to_string(round);
    EXPECT_EQ(info.liveEntryBlock, expected.liveEntry) << where;
    // Compared as normalised pairs, so the result does not depend on which end the analysis stores
    // an edge under.
    EXPECT_EQ(interferencePairs(info.interferenceGraph), expected.edges) << where;

    // Only the graph is replaced; identifiers, labels and variables stay the same. The two results
    // can therefore be compared directly, here down to the stored entries of the graph and not
    // just its pairs.
    SSAFunction other = f;
    other._funCFG = swappedArms(f._funCFG);
    const auto otherInfo = varAnalysis(addressTaken, other);
    EXPECT_EQ(otherInfo.interferenceGraph, info.interferenceGraph) << where;
    EXPECT_EQ(otherInfo.liveEntryBlock, info.liveEntryBlock) << where;
  }
}

} // namespace
} // namespace vornale::translator::compiler::analysis::var_interference_analysis_test
